#pragma once
// What a Bulgarian personal number (ЕГН) itself tells, with no register behind it: the birth date of its first
// six digits, the sex of its ninth and whether its tenth is the check digit. patients/PatientRules is the place
// the program asks; the rule lives down here so that the start-up repairs, which sit below the patient register,
// apply the very same one.

#include <QDate>
#include <QString>
#include <optional>

namespace quorvel::text {

// Exactly ten ASCII digits.
bool isTenDigitNumber(const QString& egn);

// The first six digits read as YY MM DD, the century taken from the month part: forty added to the month marks the
// 2000s, any other month part stands for the 1900s as it is (so 13-39 come back as read and form no date). month is
// 0 for the month parts 00, 40 and 60-99; the parts are not checked against the
// calendar (day 0 or 31 April come back as read). Nothing when the text is shorter than six characters or one of
// the six is no ASCII digit.
struct EgnDateParts {
    int year = 0;
    int month = 0;
    int day = 0;
};
std::optional<EgnDateParts> egnDateParts(const QString& egn);

// The birth date those parts give; an invalid date when they give none (no month, day 0, a day past the month's
// end, 29 February outside leap years). Callers apply their own fallback.
QDate egnBirthDate(const QString& egn);

// "Ж" (Cyrillic) when the ninth character is an odd digit, "М" when it is an even one; empty when the text is
// shorter than nine characters or the ninth is no ASCII digit. Only the ninth character is read.
QString egnSex(const QString& egn);

// Ten ASCII digits whose tenth is the weighted sum of the first nine (weights 2, 4, 8, 5, 10, 9, 7, 3, 6) modulo
// 11, a remainder of 10 counting as 0.
bool egnCheckDigitValid(const QString& egn);

}  // namespace quorvel::text
