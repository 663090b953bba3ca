#pragma once
// Cell texts shared by the lists for the regional health centre: the patient's age on the day of an
// examination and the numbers of the referrals issued with it.

#include <QDate>
#include <QString>
#include <QVariantList>

namespace quorvel::reports {

// "4г.7м.12д.": completed years, then completed months, then the remaining days. A day of birth that the month
// reached lacks (the 31st, 29 February) counts from the next month's first day, as the completed years do.
// Empty when a date is missing or the examination comes before the birth.
QString ageText(const QDate& born, const QDate& on);

// " МН 12 МН 7": each present number, in the order given, after " МН ".
QString referralText(const QVariantList& numbers);

}  // namespace quorvel::reports
