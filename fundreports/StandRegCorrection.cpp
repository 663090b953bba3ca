// The tab "Корекция" of the GP's statement window: the correction's figures and its paper.

#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTableWidget>

#include "fundreports/CorrectionPaper.h"
#include "fundreports/ReferralFigures.h"
#include "fundreports/StandReg.h"
#include "platform/db/DbError.h"
#include "platform/text/Formats.h"
#include "platform/ui/Messages.h"
#include "shell/DataModule1.h"

#include <QDateEdit>

namespace quorvel::fundreports {

// Computes a correction over two date ranges, fills the tab's two grids with it and prints them.
// BitBtn6Click hands all four dates to ReferralFigures and passes the result to writeCorrection;
// BitBtn5Click later reads the grids back as text, so what is printed is what the cells hold then,
// not the figures computed. The month's name travels between the two clicks in CorrectionMonth.
void TStandReg::BitBtn6Click()
{
    CorrectionMonth = correctionMonthName(DateTimePicker4->date());
    Label28->setText(QStringLiteral("Внимание обработката не е завършила!"));
    // repaint() draws the warning at once; a queued update could wait until the blocking count is
    // over.
    Label28->repaint();
    ui::showMessage(QStringLiteral("Внимание"), QStringLiteral("Внимание! При голям брой прегледи обработката може да "
                                                                "отнеме 6-7 мин.! За да продължите натиснете Enter."));
    CorrectionFigures figures;
    try {
        figures = ReferralFigures(dm_.SanvoroDB)
                      .correction(DateTimePicker4->date(), DateTimePicker5->date(), DateTimePicker6->date(),
                                  DateTimePicker7->date());
    } catch (const db::DbError& e) {
        // Nothing written: the cells keep what they held and the red line says the work did not finish.
        ui::showMessage(QStringLiteral("Внимание"),
                        QStringLiteral("Корекцията не е изчислена!\n%1").arg(QString::fromUtf8(e.what())));
        return;
    }
    writeCorrection(figures);
    Label28->clear();
}

void TStandReg::writeCorrection(const CorrectionFigures& f)
{
    for (const auto& [row, n] : f.persons) setCell(StringGrid2, 1, row, numbers_.count(n));
    // Column 1 takes the month and column 2 the quarter; rows absent from the figures keep their
    // text.
    int column = 1;
    for (const ReferralColumn* c : {&f.month, &f.quarter}) {
        for (const auto& [row, n] : c->counts) setCell(StringGrid3, column, row, numbers_.count(n));
        for (const auto& [row, v] : c->money) setCell(StringGrid3, column, row, numbers_.money(v));
        ++column;
    }
}

void TStandReg::BitBtn5Click(const QObject* sender)
{
    CorrectionPaperData d;
    // Only the address of BitBtn9 selects the inventory's annex; any other sender, null included,
    // gives the specification's.
    d.inventory = sender == static_cast<const QObject*>(BitBtn9);
    d.month = CorrectionMonth;
    d.periodFrom = text::shortDate(DateTimePicker4->date());
    d.periodTo = text::shortDate(DateTimePicker5->date());
    d.capitation = texts(StringGrid2);
    d.referrals = texts(StringGrid3);
    present(CorrectionPaper::build(d));
}

}  // namespace quorvel::fundreports
