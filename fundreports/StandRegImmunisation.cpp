// The tab "Имунизации" of the GP's statement window: the immunisation plan and its paper.

#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QTableWidget>

#include "fundreports/ImmunisationPlan.h"
#include "fundreports/ImmunisationPaper.h"
#include "fundreports/StandReg.h"
#include "platform/db/DbError.h"
#include "platform/text/Formats.h"
#include "platform/ui/Messages.h"
#include "shell/CommonVar.h"
#include "shell/DataModule1.h"

namespace quorvel::fundreports {

namespace {

// The sum of the whole numbers among the cells; anything else (empty, typed text) adds nothing.
qint64 total(const QTableWidget* g, int column, std::initializer_list<int> rows)
{
    // Cells "3", "", " 4 " and "x" give 7: the spaces are trimmed, and the empty and the typed
    // cell fail the conversion.
    qint64 sum = 0;
    for (int r : rows) {
        bool ok = false;
        const qint64 n = TStandReg::cell(g, column, r).trimmed().toLongLong(&ok);
        if (ok) sum += n;
    }
    return sum;
}

}  // namespace

// Counts the plan between the two dates, writes the counted rows and then derives the total rows
// by reading the cells back. The text from numbers_.count must therefore stay readable to
// toLongLong, or total() skips that cell.
void TStandReg::BitBtn7Click()
{
    Label29->setText(QStringLiteral("Внимание обработката не е завършила!"));
    Label29->repaint();
    ui::showMessage(QStringLiteral("Внимание"), QStringLiteral("Внимание! При голям брой прегледи обработката може да "
                                                                "отнеме 6-7 мин.! За да продължите натиснете Enter."));
    ImmunisationFigures f;
    try {
        f = ImmunisationPlan(dm_.SanvoroDB).count(DateTimePicker8->date(), DateTimePicker9->date());
    } catch (const db::DbError& e) {
        // Nothing written: both grids keep what they held and the red line stays.
        ui::showMessage(QStringLiteral("Внимание"),
                        QStringLiteral("Имунизационният план не е изчислен!\n%1").arg(QString::fromUtf8(e.what())));
        return;
    }
    // The first index of kinds is the row and the second the column, shifted past the headings:
    // kinds[9][3] lands in column 5, row 10.
    for (int c = 0; c < 4; ++c)
        for (int k = 0; k < 10; ++k) setCell(StringGrid4, c + 2, k + 1, numbers_.count(f.kinds[k][c]));
    // Rows 5 and 7 are left out because they are totals, filled below; row 6 takes bands[5], and
    // bands[4] is not read.
    for (int row : {1, 2, 3, 4, 6})
        for (int c = 0; c < 4; ++c) setCell(StringGrid5, c + 1, row, numbers_.count(f.bands[row - 1][c]));
    // Totals from the cells as they now stand.
    for (int c = 2; c <= 5; ++c) setCell(StringGrid4, c, 11, numbers_.count(total(StringGrid4, c, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10})));
    for (int c = 1; c <= 4; ++c) {
        // Row 5 must be written before row 7, which adds it to row 6: 1, 2, 3 and 4 give 10, and
        // with 5 in row 6 the last row shows 15.
        setCell(StringGrid5, c, 5, numbers_.count(total(StringGrid5, c, {1, 2, 3, 4})));
        setCell(StringGrid5, c, 7, numbers_.count(total(StringGrid5, c, {5, 6})));
    }
    Label29->clear();
}

void TStandReg::BitBtn8Click()
{
    ImmunisationPaperData d;
    try {
        // Read first, so that a database error ends the click before any paper is built.
        d.practice.readPractice(dm_.SanvoroDB, CommonVar.DoctorId);
    } catch (const db::DbError& e) {
        ui::showMessage(QStringLiteral("Внимание"),
                        QStringLiteral("Данните за отчетите не са прочетени!\n%1").arg(QString::fromUtf8(e.what())));
        return;
    }
    d.practice.invoice = Edit2->text();
    d.practice.periodFrom = text::shortDate(DateTimePicker8->date());
    d.practice.periodTo = text::shortDate(DateTimePicker9->date());
    // Both grids go out as they stand, with hand-typed cells kept and no total recomputed here.
    d.immunisations = texts(StringGrid4);
    d.prophylaxis = texts(StringGrid5);
    present(ImmunisationPaper::build(d));
}

}  // namespace quorvel::fundreports
