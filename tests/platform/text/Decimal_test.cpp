// Exact decimals: the statements' products and sums keep every digit, and the general 7-digit format writes them
// as the fund's papers do (rounded half away from nought, no trailing zeros, exponent form only beyond seven
// integer digits or below 0,00001), and reads its own texts back.
#include <gtest/gtest.h>

#include "platform/text/Decimal.h"

#include <cmath>
#include <limits>

namespace quorvel::text {
namespace {

const QString kComma = QStringLiteral(",");

Decimal d(const char* text) { return *Decimal::parse(QString::fromLatin1(text), kComma); }

TEST(Decimal, GeneralFormatOfSevenDigits)
{
    const struct {
        const char* value;
        const char* text;
    } cases[] = {
        {"0", "0"},
        {"1,995", "1,995"},
        {"0,005", "0,005"},
        {"12,50", "12,5"},
        {"180", "180"},
        {"-5,3", "-5,3"},
        {"123456,78", "123456,8"},           // a hundred thousand or more loses the second decimal
        {"1234567,89", "1234568"},
        {"99999,995", "100000"},             // the rounding carries into a new digit
        {"9999999,4", "9999999"},
        {"9999999,5", "1E07"},               // ... and into exponent form
        {"12345678", "1,234568E07"},
        {"3456790092000", "3,45679E12"},
        {"-12345678", "-1,234568E07"},
        {"0,00001", "0,00001"},
        {"0,000001", "1E-06"},
        {"0,0000123456789", "0,00001234568"},
        {"0,00000123456789", "1,234568E-06"},
        {"2,0000004", "2"},
        {"2,0000005", "2,000001"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(d(c.value).general(7, kComma), QString::fromLatin1(c.text));
        // What the format writes reads back as the written value.
        EXPECT_EQ(Decimal::parse(QString::fromLatin1(c.text), kComma)->general(7, kComma), QString::fromLatin1(c.text));
    }
}

TEST(Decimal, ReadsOnlyNumbersWithItsSeparator)
{
    EXPECT_EQ(d(" 1,2 ").plain(), "1.2");
    EXPECT_EQ(d(",5").plain(), "0.5");
    EXPECT_EQ(d("+7").plain(), "7");
    EXPECT_EQ(d("1,234568E07").plain(), "12345680");
    EXPECT_EQ(d("1E-06").plain(), "0.000001");
    EXPECT_EQ(d("2e3").plain(), "2000");
    EXPECT_EQ(d("0,0000000000005").plain(), "0.000000000001");  // beyond the twelfth decimal: half away from nought
    EXPECT_EQ(d("-0,0000000000004").plain(), "0");
    for (const char* bad : {"", " ", "abc", "12.5", "1,2,3", "12 5", ",", "-", "1 000", "1E", "1E+", "1E1234", "5лв",
                            "1000000000000000000000000000"})
        EXPECT_FALSE(Decimal::parse(QString::fromUtf8(bad), kComma).has_value()) << bad;
    EXPECT_EQ(Decimal::parse(QStringLiteral("12.5"), QStringLiteral("."))->plain(), "12.5");
}

TEST(Decimal, ExactArithmetic)
{
    EXPECT_EQ(d("7").times(d("0,285"))->general(7, kComma), "1,995");  // 1,99499999... in binary
    EXPECT_EQ(d("1").times(d("0,005"))->general(7, kComma), "0,005");
    EXPECT_EQ(d("3").times(d("0,333333"))->plain(), "0.999999");
    EXPECT_EQ(d("1234567").times(d("2345"))->plain(), "2895059615");
    EXPECT_EQ(d("-1,5").times(d("0,1"))->plain(), "-0.15");
    EXPECT_FALSE(d("100000000000000000000000").times(d("100000000000000000000000")).has_value());
    EXPECT_EQ((d("0,1") + d("0,2")).plain(), "0.3");
    EXPECT_EQ((d("0,1") - d("0,3")).plain(), "-0.2");
    EXPECT_EQ(d("-7,9").truncated(), -7);
    EXPECT_EQ(d("7,9").truncated(), 7);
    EXPECT_EQ(d("0,005").rounded(2).plain(), "0.01");
    EXPECT_EQ(d("-0,005").rounded(2).plain(), "-0.01");
    EXPECT_EQ(d("0,004").rounded(2).plain(), "0");
    EXPECT_TRUE(d("0,10") == d("0,1"));
    EXPECT_TRUE(d("-1") < d("0,001"));
}

TEST(Decimal, FromTheDatabase)
{
    EXPECT_EQ(Decimal::fromDatabase(QStringLiteral("12.50"))->plain(), "12.5");
    EXPECT_EQ(Decimal::fromDatabase(QStringLiteral("-0.05"))->plain(), "-0.05");
    EXPECT_EQ(Decimal::fromDatabase(7)->plain(), "7");
    EXPECT_EQ(Decimal::fromDatabase(QVariant(qlonglong(1234567890123)))->plain(), "1234567890123");
    EXPECT_EQ(Decimal::fromDatabase(12.34)->plain(), "12.34");
    EXPECT_FALSE(Decimal::fromDatabase(QVariant()).has_value());
    EXPECT_FALSE(Decimal::fromDatabase(QStringLiteral("n/a")).has_value());
}


// A double is the decimal it was typed as, whatever its binary value: 0.285 rounds half up to 0.29.
TEST(Decimal, FromADoubleAsTyped)
{
    const struct {
        double v;
        const char* plain;
        const char* toStotinki;
    } cases[] = {{0.285, "0.285", "0.29"}, {1.005, "1.005", "1.01"}, {12.34, "12.34", "12.34"},
                 {-0.285, "-0.285", "-0.29"}, {1e-7, "0.0000001", "0"}, {1234567.125, "1234567.125", "1234567.13"}};
    for (const auto& c : cases) {
        const std::optional<Decimal> d = Decimal::fromDouble(c.v);
        ASSERT_TRUE(d.has_value()) << c.plain;
        EXPECT_EQ(d->plain().toStdString(), c.plain);
        EXPECT_EQ(d->rounded(2).plain().toStdString(), c.toStotinki);
    }
    EXPECT_FALSE(Decimal::fromDouble(std::nan("")).has_value());
    EXPECT_FALSE(Decimal::fromDouble(std::numeric_limits<double>::infinity()).has_value());
}
}  // namespace
}  // namespace quorvel::text
