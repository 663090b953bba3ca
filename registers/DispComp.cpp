/*
 * Builds the window that exchanges the dispensary register with workbooks and turns its buttons
 * into work for DispExchange. An import or a comparison finds the database, has readList ask for a
 * file and turn it into rows, then hands the rows to DispExchange and prints the returned lines in
 * Memo1. The export reads no file: it takes the two dates and gets back a frame that knows the
 * path of the written workbook. Label3 carries the state of a run. A DbError thrown by the
 * exchange is caught here and ends as a message and a stopped status.
 */
#include "registers/DispComp.h"

#include <QApplication>
#include <QDateEdit>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/core/Settings.h"
#include "platform/db/Database.h"
#include "platform/office/WorkbookReader.h"
#include "platform/office/WorkbookWriter.h"
#include "platform/ui/Messages.h"
#include "platform/ui/NamedWidgets.h"
#include "registers/ImportStatus.h"
#include "registers/RegisterExport.h"
#include "shell/CommonVar.h"
#include "shell/DataModule1.h"
#include "shell/MainForm.h"
#include "shell/MainMenu.h"

namespace quorvel {

namespace {

const QString kAttention = QStringLiteral("Внимание!");
const QString kImportHeader =
    QStringLiteral("Обновяване на диспансеризираните в програмата и подадени от външен носител!");

// The contact part is put together from whichever of the two settings is filled after trimming.
// With both, the second is joined on with „или“; with one, that one stands alone; with neither,
// the text points to „Относно“. The pieces bring their own leading blank and the full stop is
// added after them, so the settings should hold neither.
QString instructions()
{
    const QString mail = Settings::text(QStringLiteral("Support/ContactEmail")).trimmed();
    const QString skype = Settings::text(QStringLiteral("Support/SkypeContact")).trimmed();
    QString contact;
    if (!mail.isEmpty()) contact += QStringLiteral(" на e-mail: ") + mail;
    if (!skype.isEmpty()) contact += (contact.isEmpty() ? QString() : QStringLiteral(" или")) + QStringLiteral(" по Skype: ") + skype;
    if (contact.isEmpty()) contact = QStringLiteral(" (данните за връзка са в „Относно“)");
    return QStringLiteral(
               "Диспансерният списък се обменя с РЗОК в два формата: във формата, в който лекарите го подават в РЗОК, "
               "и във формата, в който РЗОК го предоставя на лекарите.\n"
               "„Импорт на диспанс.“ от групата „Импорт на диспансерен списък във формат за подаване в РЗОК“ "
               "заменя диспансерния регистър в програмата със списък във формата за подаване.\n"
               "„Добавяне на диспанс.“ добавя записите от такъв списък, като запазва диспансеризираните, които вече "
               "са в програмата.\n"
               "„Импорт на диспанс.“ от групата „Импорт на диспансерен списък предоставен от РЗОК“ заменя регистъра "
               "в програмата със списъка, получен от РЗОК.\n"
               "„Сравняване Excel“ сравнява списък във формата за подаване с регистъра в програмата и изписва "
               "разликите в прозореца.\n"
               "„Експорт“ извлича диспансеризираните с дата на включване в периода „От“ - „До“.\n"
               "При въпроси се обърнете към поддръжката на програмата") +
           contact + QLatin1Char('.');
}

}  // namespace

// db may be null: database() then looks for the program's own at the time of a click, so the
// window can be built before a database is at hand. The pointer is borrowed and is not freed here.
TDispComp::TDispComp(QWidget* parent, db::Database* db) : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint), db_(db)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Сравняване на диспансерните списъци"));

    auto* submitted = new QGroupBox(QStringLiteral("Импорт на диспансерен списък във формат за подаване в РЗОК"), this);
    BitBtn3 = ui::button(submitted, "BitBtn3", QStringLiteral("Импорт на диспанс."));
    BitBtn5 = ui::button(submitted, "BitBtn5", QStringLiteral("Добавяне на диспанс."));
    auto* sl = new QHBoxLayout(submitted);
    sl->addWidget(BitBtn3);
    sl->addWidget(BitBtn5);

    auto* returned = new QGroupBox(QStringLiteral("Импорт на диспансерен списък предоставен от РЗОК"), this);
    BitBtn6 = ui::button(returned, "BitBtn6", QStringLiteral("Импорт на диспанс."));
    (new QHBoxLayout(returned))->addWidget(BitBtn6);

    auto* comparison = new QGroupBox(QStringLiteral("Сравняване на диспансерни списъци"), this);
    BitBtn4 = ui::button(comparison, "BitBtn4", QStringLiteral("Сравняване Excel"));
    (new QHBoxLayout(comparison))->addWidget(BitBtn4);

    auto* period = new QGroupBox(QStringLiteral("Извличане на диспансеризирани през период"), this);
    DateTimePicker1 = ui::datePicker(period, "DateTimePicker1");
    DateTimePicker2 = ui::datePicker(period, "DateTimePicker2");
    // Both ends start at today, so an export with the dates left alone asks for a single day.
    DateTimePicker1->setDate(QDate::currentDate());
    DateTimePicker2->setDate(QDate::currentDate());
    BitBtn1 = ui::button(period, "BitBtn1", QStringLiteral("Експорт"));
    auto* pl = new QHBoxLayout(period);
    pl->addWidget(new QLabel(QStringLiteral("От"), period));
    pl->addWidget(DateTimePicker1);
    pl->addWidget(new QLabel(QStringLiteral("До"), period));
    pl->addWidget(DateTimePicker2);
    pl->addWidget(BitBtn1);

    Label3 = new QLabel(this);
    Label3->setObjectName(QStringLiteral("Label3"));
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setMinimumSize(520, 220);
    Memo2 = new QPlainTextEdit(instructions(), this);
    Memo2->setObjectName(QStringLiteral("Memo2"));
    Memo2->setReadOnly(true);
    Memo2->setMinimumWidth(300);
    BitBtn2 = ui::button(this, "BitBtn2", QStringLiteral("Изход"));

    auto* groups = new QGridLayout;
    groups->addWidget(submitted, 0, 0);
    groups->addWidget(returned, 0, 1);
    groups->addWidget(comparison, 1, 0);
    groups->addWidget(period, 1, 1);
    auto* status = new QHBoxLayout;
    status->addWidget(new QLabel(QStringLiteral("Статус"), this));
    status->addWidget(Label3, 1);
    status->addWidget(BitBtn2);
    auto* memos = new QHBoxLayout;
    memos->addWidget(Memo1, 2);
    memos->addWidget(Memo2, 1);
    auto* box = new QVBoxLayout(this);
    box->addLayout(groups);
    box->addLayout(status);
    box->addLayout(memos, 1);

    chooseFile = [this] { return QFileDialog::getOpenFileName(this, QString()); };
    // With this as the context object the connections end together with the window, so the lambdas
    // cannot run on a freed form.
    connect(BitBtn3, &QPushButton::clicked, this, [this] { BitBtn3Click(); });
    connect(BitBtn5, &QPushButton::clicked, this, [this] { BitBtn5Click(); });
    connect(BitBtn6, &QPushButton::clicked, this, [this] { BitBtn6Click(); });
    connect(BitBtn4, &QPushButton::clicked, this, [this] { BitBtn4Click(); });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(BitBtn2, &QPushButton::clicked, this, &QWidget::close);
}

// A database given to the constructor or to setDatabase wins; otherwise the one inside the main
// window's data module is used. Null comes back when there is no main window or it has no data
// module, so callers must check before they build a DispExchange.
db::Database* TDispComp::database() const
{
    if (db_) return db_;
    TMainForm* main = mainmenu::mainWindow();
    TDataModule1* dm = main ? main->dataModule1() : nullptr;
    return dm ? &dm->SanvoroDB : nullptr;
}

void TDispComp::addLines(const QStringList& lines)
{
    for (const QString& line : lines) Memo1->appendPlainText(line);
}

// True means that *rows holds the list. On false *rows is untouched and the status already tells a
// cancelled choice from a workbook that did not open, so the caller has nothing left to report.
bool TDispComp::readList(DispListLayout layout, std::vector<DispListRow>* rows)
{
    // The file first: a choice given up begins nothing, and the window says so.
    const QString path = chooseFile ? chooseFile() : QString();
    if (path.isEmpty()) {
        Label3->setText(importstatus::kImportNoFile);
        return false;
    }
    Label3->setText(importstatus::kImportRunning);
    // setText only schedules a paint, and the reading that follows keeps the event loop waiting,
    // so the label is painted at once.
    Label3->repaint();
    office::Workbook book;
    QString error;
    if (!book.open(path, &error)) {
        ui::showMessage(kAttention, error);
        Label3->setText(importstatus::kImportStopped);
        return false;
    }
    *rows = readDispList(book, layout);
    return true;
}

// Common path of the three import buttons. The layout matters to the reading alone and replace to
// the writing alone: past readList the rows have one form for both layouts. The database is
// checked first, and the short-circuit keeps the file dialog from opening without one.
void TDispComp::runImport(DispListLayout layout, bool replace)
{
    db::Database* db = database();
    std::vector<DispListRow> rows;
    if (!db || !readList(layout, &rows)) return;
    // Cleared only once a list has been read, so a cancelled dialog or a workbook that does not
    // open leaves the earlier findings on view.
    Memo1->clear();
    addLines({kImportHeader, QStringLiteral(" ")});
    // Override cursors stack, so this one needs exactly one restore: after importRows when it
    // succeeds, or in the handler, where it comes before the message so that the box does not
    // appear under a wait cursor.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        DispExchange exchange(*db);
        const QStringList lines = exchange.importRows(rows, replace);
        QApplication::restoreOverrideCursor();
        addLines(lines);
    } catch (const db::DbError& e) {
        QApplication::restoreOverrideCursor();
        // Nothing of the list went in: the register is as it was before.
        ui::showMessage(kAttention, QStringLiteral("Грешка в базата данни. Диспансерният регистър не е променен.\n") +
                                        e.message());
        Label3->setText(importstatus::kImportStopped);
        return;
    }
    Label3->setText(importstatus::kImportDone);
}

void TDispComp::BitBtn3Click() { runImport(DispListLayout::Submitted, true); }
void TDispComp::BitBtn5Click() { runImport(DispListLayout::Submitted, false); }
void TDispComp::BitBtn6Click() { runImport(DispListLayout::Returned, true); }

// Reads the submitted layout only. The differences take the place of the former text in Memo1,
// without the heading that the imports print.
void TDispComp::BitBtn4Click()
{
    db::Database* db = database();
    std::vector<DispListRow> rows;
    if (!db || !readList(DispListLayout::Submitted, &rows)) return;
    Memo1->clear();
    try {
        addLines(DispExchange(*db).compare(rows));
    } catch (const db::DbError& e) {
        ui::showMessage(kAttention, QStringLiteral("Грешка в базата данни:\n") + e.message());
        Label3->setText(importstatus::kImportStopped);
        return;
    }
    Label3->setText(importstatus::kImportDone);
}

void TDispComp::BitBtn1Click()
{
    // The running status is set here because readList, which sets it for the other buttons, has no
    // part in an export.
    Label3->setText(importstatus::kImportRunning);
    Label3->repaint();
    db::Database* db = database();
    if (!db) return;
    // The frame brings the result out of exportPeriod: outputPath() is read after a success and
    // error() after a failure, so it has to outlive the call.
    RegisterExportFrame frame(nullptr, nullptr);
    bool missingTemplate = false;
    try {
        if (DispExchange(*db).exportPeriod(frame, DateTimePicker1->date(), DateTimePicker2->date(), CommonVar.UserId,
                                           &missingTemplate)) {
            office::WorkbookWriter::openInDesktop(frame.outputPath());  // says where the file is when it cannot
        } else {
            // missingTemplate separates an absent source workbook, which has its own text, from
            // other failures, for which the frame's error is shown. This branch returns, so the
            // done status at the end is reached only when exportPeriod reported success.
            ui::showMessage(kAttention, missingTemplate ? QStringLiteral("Източника на файла с диспансерни липсва!")
                                                        : frame.error());
            Label3->setText(importstatus::kImportStopped);
            return;
        }
    } catch (const db::DbError& e) {
        ui::showMessage(kAttention, QStringLiteral("Грешка в базата данни:\n") + e.message());
        Label3->setText(importstatus::kImportStopped);
        return;
    }
    Label3->setText(importstatus::kImportDone);
}

}  // namespace quorvel
