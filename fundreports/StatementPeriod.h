#pragma once
// The report period of the monthly statement: the default month and quarter, and the birth-date bounds of
// the age bands.

#include <QDate>

namespace quorvel::fundreports {

struct StatementPeriod {
    QDate from;          // first day of the report month
    QDate to;            // last day of the report month
    QDate quarterFrom;   // first day of that month's calendar quarter

    // The previous month during the first six days of a month, the current month from the 7th on.
    static StatementPeriod byDefault(const QDate& today);

    // B(n): the 1st of the period end's month n years earlier. A person is from a to b years old when
    // B(b) <= born < B(a); only the end's year and month matter.
    static QDate bound(const QDate& periodEnd, int years);
};

}  // namespace quorvel::fundreports
