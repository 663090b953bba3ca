#include "platform/text/Age.h"

namespace quorvel::text {

namespace {

// The day of `year` on which a person born on `born` has a birthday.
QDate birthdayIn(const QDate& born, int year)
{
    if (born.month() == 2 && born.day() == 29 && !QDate::isLeapYear(year)) return QDate(year, 3, 1);
    return QDate(year, born.month(), born.day());
}

}  // namespace

std::optional<int> completedYears(const QDate& born, const QDate& on)
{
    if (!born.isValid() || !on.isValid() || on <= born) return std::nullopt;
    int years = on.year() - born.year();
    if (on < birthdayIn(born, on.year())) --years;
    return years;
}

}  // namespace quorvel::text
