/*
 * Checks two text helpers against exact strings: ageText counts whole years, then whole months,
 * then the days left over, and referralText joins the referral numbers that are present.
 */
#include <gtest/gtest.h>

#include "reports/ListText.h"

using namespace quorvel::reports;

TEST(ListText, AgeInYearsMonthsAndDays)
{
    struct Case {
        QDate born, on;
        const char* text;
    } cases[] = {
        {QDate(2003, 1, 20), QDate(2007, 9, 1), "4г.7м.12д."},
        {QDate(2003, 1, 20), QDate(2003, 1, 20), "0г.0м.0д."},
        {QDate(2003, 1, 20), QDate(2004, 1, 19), "0г.11м.30д."},
        {QDate(2003, 1, 20), QDate(2004, 1, 20), "1г.0м.0д."},
        // born on the 31st: a month without one counts from the 1st of the next
        {QDate(2007, 1, 31), QDate(2007, 2, 28), "0г.0м.28д."},
        {QDate(2007, 1, 31), QDate(2007, 3, 1), "0г.1м.0д."},
        {QDate(2007, 1, 31), QDate(2007, 3, 31), "0г.2м.0д."},
        {QDate(2007, 12, 31), QDate(2008, 1, 1), "0г.0м.1д."},
        // 29 February in a common and in a leap year
        {QDate(2020, 2, 29), QDate(2021, 2, 28), "0г.11м.30д."},
        {QDate(2020, 2, 29), QDate(2021, 3, 1), "1г.0м.0д."},
        {QDate(2020, 2, 29), QDate(2024, 2, 29), "4г.0м.0д."},
        {QDate(2020, 2, 29), QDate(2024, 2, 28), "3г.11м.30д."},
        {QDate(2020, 1, 29), QDate(2021, 3, 1), "1г.1м.0д."},
    };
    // In the first case four years lead to 20.01.2007, seven months to 20.08.2007, and twelve days
    // remain to 01.09.2007.
    for (const Case& c : cases)
        EXPECT_EQ(ageText(c.born, c.on), QString::fromUtf8(c.text))
            << c.born.toString(Qt::ISODate).toStdString() << " " << c.on.toString(Qt::ISODate).toStdString();
    // An invalid birth date, or one after the reference day, gives an empty text instead of a
    // negative age.
    EXPECT_EQ(ageText(QDate(), QDate(2007, 1, 1)), "");
    EXPECT_EQ(ageText(QDate(2007, 1, 2), QDate(2007, 1, 1)), "");
}

TEST(ListText, ReferralNumbersInOrder)
{
    const QVariant none;
    // Null slots vanish without a gap, and each number present brings its own leading blank.
    EXPECT_EQ(referralText({12, none, none, none, 7, none, none, none, none}), " МН 12 МН 7");
    EXPECT_EQ(referralText({none, none, none, none, none, none, none, none, none}), "");
    // A shorter list is accepted too. The number beyond 32 bits must stay whole, and 3.0 must lose
    // its decimals.
    EXPECT_EQ(referralText({QVariant(qlonglong(1234567890123)), QVariant(3.0), QVariant(QStringLiteral("44"))}),
              " МН 1234567890123 МН 3 МН 44");
}
