#pragma once
// The correction of the capitation with its referral quotas on one A4 page, as an annex to the statement or to
// the inventory. Every print builds a fresh page model from the window's cells as they stand (typed corrections
// included); nothing is recomputed here.

#include <QDate>
#include <QString>

#include "fundreports/StatementSums.h"
#include "platform/report/ReportForm.h"

namespace quorvel::fundreports {

struct CorrectionPaperData {
    bool inventory = false;  // annex to the inventory rather than to the statement
    QString month;           // the month's name, empty before the first computation
    QString periodFrom, periodTo;  // already in the workstation's short date format
    TextGrid capitation;     // the capitation grid's texts by [row][column]
    TextGrid referrals;      // the referral grid's texts by [row][column]
};

class CorrectionPaper {
public:
    static report::ReportForm build(const CorrectionPaperData& d);
};

// The month's name as the correction prints it ("Януари" .. "Декември"); empty for an invalid date.
QString correctionMonthName(const QDate& date);

}  // namespace quorvel::fundreports
