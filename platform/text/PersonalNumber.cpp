#include "platform/text/PersonalNumber.h"

#include "platform/text/Digits.h"

namespace quorvel::text {

namespace {

int digitAt(const QString& s, int i) { return s[i].unicode() - u'0'; }
int twoDigitsAt(const QString& s, int i) { return digitAt(s, i) * 10 + digitAt(s, i + 1); }

}  // namespace

bool isTenDigitNumber(const QString& egn) { return egn.size() == 10 && allAsciiDigits(egn); }

std::optional<EgnDateParts> egnDateParts(const QString& egn)
{
    if (egn.size() < 6 || !allAsciiDigits(QStringView(egn).left(6))) return std::nullopt;
    const int yy = twoDigitsAt(egn, 0);
    const int mm = twoDigitsAt(egn, 2);
    EgnDateParts p;
    p.day = twoDigitsAt(egn, 4);
    // Forty added to the month marks a birth in the 2000s; any other month digits stand for the 1900s as they
    // are, so 13 to 39 (and a third digit of 6 to 9) name no month and the number gives no date.
    if (mm >= 40) {
        p.year = 2000 + yy;
        p.month = mm < 60 ? mm - 40 : 0;
    } else if (mm >= 1) {
        p.year = 1900 + yy;
        p.month = mm;
    } else {
        p.year = 2000 + yy;
        p.month = 0;
    }
    return p;
}

QDate egnBirthDate(const QString& egn)
{
    const auto p = egnDateParts(egn);
    if (!p || p->month == 0) return {};
    // QDate refuses day 0, days past the month's end and 29 February of common years.
    return QDate(p->year, p->month, p->day);
}

QString egnSex(const QString& egn)
{
    if (egn.size() < 9 || !isAsciiDigit(egn[8])) return {};
    return digitAt(egn, 8) % 2 ? QStringLiteral("Ж") : QStringLiteral("М");
}

bool egnCheckDigitValid(const QString& egn)
{
    if (!isTenDigitNumber(egn)) return false;
    static constexpr int weights[9] = {2, 4, 8, 5, 10, 9, 7, 3, 6};
    int sum = 0;
    for (int i = 0; i < 9; ++i) sum += weights[i] * digitAt(egn, i);
    return digitAt(egn, 9) == sum % 11 % 10;
}

}  // namespace quorvel::text
