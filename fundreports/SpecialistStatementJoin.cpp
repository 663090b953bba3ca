// The window's saved sums ("Запис", "Обединяване на отчети") and the joint figures of a group practice.

#include <QDateEdit>
#include <QFileDialog>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <cmath>

#include "fundreports/SpecialistStatement.h"
#include "fundreports/SpecialistStatementGroup.h"
#include "fundreports/SpecialistStatementSums.h"
#include "fundreports/StandReg.h"
#include "platform/db/DbError.h"
#include "platform/text/Cp1251.h"
#include "platform/ui/Messages.h"
#include "shell/CommonVar.h"
#include "shell/ControlFileReader.h"
#include "shell/DataModule1.h"

namespace quorvel::fundreports {

namespace {

const QString kCaption = QStringLiteral("Внимание");

// Arguments go column first, then row. A cell without an item reads as an empty string, which the
// save below takes for an empty cell.
QString cellText(const QTableWidget* g, int column, int row) { return TStandReg::cell(g, column, row); }

}  // namespace

// Records go out by position: the rows of StringGrid1 from row 1 down, then those of StringGrid2.
// BitBtn9Click relies on that order when SavedSumLayout splits the first file between the grids
// and picks out the money rows, so swapping the loops would put figures in the wrong grid.
void TSpecZaMed::BitBtn8Click()
{
    // Every value cell is read before anything is written: a cell that is no number names its row, and the file
    // on disk, old or new, is left as it was.
    QList<SavedSumRecord> records;
    // Doubles as the stop signal: it stays empty while the cells read well and otherwise holds the
    // finished message.
    QString bad;
    auto read = [&](const QTableWidget* g, int column, int row, double& out) {
        const QString text = cellText(g, column, row).trimmed();
        if (text.isEmpty()) {
            // Empty is kept apart from zero: the marker comes back from a file as no value, while
            // a typed 0 comes back as 0.
            out = SpecSumFile::kEmpty;
            return true;
        }
        const auto v = numbers_.value(text);
        // The bound is the one decode() applies, so a file saved here is not refused later for its
        // size of number. 1e12 itself still passes.
        if (!v || std::abs(v->toDouble()) > SpecSumFile::kLargest) {
            bad = QStringLiteral("Стойността „%1“ на ред „%2“ не е число.\nФайлът не е записан.")
                      .arg(text, cellText(g, 0, row).trimmed());
            return false;
        }
        // Only typed numbers go through cellValue(). The marker set above must not, since it would
        // be moved off −1.0 and load as a count.
        out = SpecSumFile::cellValue(v->toDouble());
        return true;
    };
    for (int r = 1; r < StringGrid1->rowCount(); ++r) {
        double first = 0;
        if (!read(StringGrid1, 1, r, first)) break;
        // The payment kinds have one value column, so the second double is a plain 0 that
        // BitBtn9Click does not show for these rows.
        records << SpecSumFile::record(cellText(StringGrid1, 0, r), first, 0.0);
    }
    // The break above leaves just its own loop. Without the test on bad this loop would still run
    // and could replace the message with one about a later row.
    for (int r = 1; bad.isEmpty() && r < StringGrid2->rowCount(); ++r) {
        double first = 0, second = 0;
        if (!read(StringGrid2, 1, r, first) || !read(StringGrid2, 2, r, second)) break;
        records << SpecSumFile::record(cellText(StringGrid2, 0, r), first, second);
    }
    if (!bad.isEmpty()) {
        ui::showMessage(kCaption, bad);
        return;
    }

    // A set askSaveFile takes the place of the dialog. An empty path ends the click with nothing
    // written.
    const QString path = askSaveFile ? askSaveFile() : QFileDialog::getSaveFileName(this, QStringLiteral("Запис"));
    if (path.isEmpty()) return;
    QString reason;
    if (!SpecSumFile::save(path, records, &reason))
        ui::showMessage(kCaption, QStringLiteral("Файлът „%1“ не е записан!\n%2").arg(path, reason));
}

// The path is not opened or compared here: a file listed twice is added twice, and the first in
// the list supplies the captions of the joint table.
void TSpecZaMed::BitBtn7Click()
{
    const QString path =
        askOpenFile ? askOpenFile() : QFileDialog::getOpenFileName(this, QStringLiteral("Добавяне"));
    if (!path.isEmpty()) ListBox1->addItem(path);
}

void TSpecZaMed::BitBtn10Click()
{
    const QList<QListWidgetItem*> chosen = ListBox1->selectedItems();
    if (chosen.isEmpty()) return;
    // takeItem() hands the item over to the caller, so it has to be deleted here.
    delete ListBox1->takeItem(ListBox1->row(chosen.first()));
}

void TSpecZaMed::BitBtn9Click()
{
    if (ListBox1->count() == 0) {
        ui::showMessage(kCaption, QStringLiteral("Няма добавени файлове за обединяване."));
        return;
    }
    // Every file is read and checked before a cell changes.
    QList<QList<SavedSumRecord>> files;
    for (int i = 0; i < ListBox1->count(); ++i) {
        const QString path = ListBox1->item(i)->text();
        QString reason;
        const auto records = SpecSumFile::load(path, &reason);
        if (!records) {
            ui::showMessage(kCaption,
                            QStringLiteral("Файлът „%1“ не е файл със записани суми: %2.\nСумите не са променени.").arg(path, reason));
            return;
        }
        files << *records;
    }
    // Row 0 is not part of a file, hence the minus one: a grid of 51 rows gives 50 records.
    const SavedSumLayout layout{StringGrid1->rowCount() - 1, StringGrid2->rowCount() - 1};
    const QList<JointSumEntry> table = joinSavedSums(files, layout);
    // Needs a value to be present, which the tests at the calls ensure. Counts lose their fraction
    // only here, after adding: 2.5 and 1.25 make 3.75 and show as 3.
    auto text = [&](const std::optional<Decimal>& v, bool money) {
        return money ? numbers_.money(*v) : numbers_.count(v->truncated());
    };
    // With 50 statement rows, entry 0 goes to row 1 of StringGrid1, entry 49 to row 50, and entry
    // 50 to row 1 of StringGrid2. Entries past both grids are not shown.
    for (int k = 0; k < table.size(); ++k) {
        const JointSumEntry& e = table[k];
        const bool money = layout.money(k);
        const QString caption = text::fromCp1251(e.label);
        if (k < layout.statementRows) {
            TStandReg::setCell(StringGrid1, 0, k + 1, caption);
            if (e.first) TStandReg::setCell(StringGrid1, 1, k + 1, text(e.first, money));
        } else if (k < layout.statementRows + layout.standardsRows) {
            const int row = k - layout.statementRows + 1;
            TStandReg::setCell(StringGrid2, 0, row, caption);
            if (e.first) TStandReg::setCell(StringGrid2, 1, row, text(e.first, money));
            if (e.second) TStandReg::setCell(StringGrid2, 2, row, text(e.second, money));
        }
    }
    // A failed price read is reported but does not stop the work: the joined counts are already in
    // the grids and BitBtn2Click still runs on them.
    try {
        SetPriceSimp();
    } catch (const db::DbError& e) {
        ui::showMessage(kCaption, QStringLiteral("Цените не са прочетени!\n%1").arg(QString::fromUtf8(e.what())));
    }
    BitBtn2Click();
}

void TSpecZaMed::BitBtn5Click()
{
    Label7->show();
    // The run below holds up the event loop, so the label has to be painted now to be seen during
    // the wait.
    Label7->repaint();
    const auto lines = ControlFileReader::read(QStringLiteral("nastr.txt"));
    // An unreadable file and a file that names no database both end as an empty list; lines tells
    // them apart for the message.
    const QStringList paths = lines ? SpecialistGroupRun::databases(*lines) : QStringList();
    if (paths.isEmpty()) {
        ui::showMessage(kCaption, lines ? QStringLiteral("Файлът nastr.txt не посочва нито една база данни.")
                                        : QStringLiteral("Файлът nastr.txt липсва или не може да бъде прочетен."));
        return;
    }
    const SpecialistPeriod period{DateTimePicker1->date(), DateTimePicker2->date(), DateTimePicker4->date(),
                                  DateTimePicker5->date()};
    SpecialistCounts sums;
    try {
        // The result is assigned only when every listed database has been read, so a failure
        // leaves the grids with their earlier figures and not with a partial sum.
        sums = SpecialistGroupRun::run(paths, period, CommonVar.DoctorId, db::ConnectOptions::fromSettings());
    } catch (const GroupRunError& e) {
        ui::showMessage(kCaption, QStringLiteral("Справката не е изчислена: базата данни „%1“ не може да бъде прочетена!\n%2")
                                      .arg(e.path, e.reason));
        return;
    }
    writeCounts(sums, true);
    try {
        SetPriceSimp();
    } catch (const db::DbError& e) {
        ui::showMessage(kCaption, QStringLiteral("Цените не са прочетени!\n%1").arg(QString::fromUtf8(e.what())));
        return;
    }
    Label7->hide();
    // Shown last, once the grid is filled, because the figures on screen lack these codes and the
    // user has to know which.
    if (!sums.beyondRows.isEmpty())
        ui::showMessage(kCaption, QStringLiteral("Високоспециализираните дейности са повече от редовете на спецификацията."
                                                 " Не са включени:\n%1")
                                      .arg(sums.beyondRows.join(QLatin1Char('\n'))));
}

}  // namespace quorvel::fundreports
