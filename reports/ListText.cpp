#include "reports/ListText.h"

#include "platform/text/Age.h"

namespace quorvel::reports {

namespace {

// The day in the given month that stands for the day of birth: the same day, or the first of the next month
// when that month is too short for it.
QDate anchor(const QDate& born, int year, int month)
{
    const QDate same(year, month, born.day());
    return same.isValid() ? same : QDate(year, month, 1).addMonths(1);
}

}  // namespace

QString ageText(const QDate& born, const QDate& on)
{
    if (!born.isValid() || !on.isValid() || on < born) return {};
    const int years = on == born ? 0 : text::completedYears(born, on).value_or(0);
    int months = 0;
    QDate from = anchor(born, born.year() + years, born.month());
    for (int m = 1; m < 12; ++m) {
        const QDate first = QDate(born.year() + years, born.month(), 1).addMonths(m);
        const QDate next = anchor(born, first.year(), first.month());
        if (next > on) break;
        months = m;
        from = next;
    }
    return QStringLiteral("%1г.%2м.%3д.").arg(years).arg(months).arg(from.daysTo(on));
}

QString referralText(const QVariantList& numbers)
{
    QString out;
    for (const QVariant& n : numbers)
        if (n.isValid() && !n.isNull()) out += QStringLiteral(" МН ") + QString::number(n.toLongLong());
    return out;
}

}  // namespace quorvel::reports
