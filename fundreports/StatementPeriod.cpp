/*
 * Works out the default report month and quarter and the age-band bounds by plain calendar
 * arithmetic.
 */
#include "fundreports/StatementPeriod.h"

namespace quorvel::fundreports {

StatementPeriod StatementPeriod::byDefault(const QDate& today)
{
    QDate first(today.year(), today.month(), 1);
    if (today.day() < 7) first = first.addMonths(-1);
    StatementPeriod p;
    p.from = first;
    p.to = first.addMonths(1).addDays(-1);
    // Integer division: August gives 7 / 3 * 3 + 1 = 7, July.
    p.quarterFrom = QDate(first.year(), (first.month() - 1) / 3 * 3 + 1, 1);
    return p;
}

QDate StatementPeriod::bound(const QDate& periodEnd, int years)
{
    return QDate(periodEnd.year() - years, periodEnd.month(), 1);
}

}  // namespace quorvel::fundreports
