// The days of a drug line: the signature read as an expression, its value, the units of a package and the
// rounding of the days. Every table runs under a desktop whose decimal separator is a comma and under one whose
// separator is a point: the results must not change.
#include <gtest/gtest.h>

#include <QLocale>

#include "prescriptions/DosageDays.h"

namespace quorvel::test {
namespace {

class DosageDaysTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        saved_ = QLocale();
        QLocale::setDefault(QLocale(QString::fromLatin1(GetParam())));
    }
    void TearDown() override { QLocale::setDefault(saved_); }

private:
    QLocale saved_;
};

TEST_P(DosageDaysTest, SignatureReadsAsAnExpression)
{
    struct Case {
        QString signature, expression;
        double dose;
    };
    const Case cases[] = {
        {"2x1", "2*(1)", 2},
        {"1-0-1", "1+0+1", 2},
        {QStringLiteral("2 х 0,5"), "2*(0.5)", 1},  // Cyrillic х, decimal comma
        {QStringLiteral("2 Х 0.5"), "2*(0.5)", 1},  // capital Cyrillic Х, decimal point
        {"1x2x3x4", "1*(2*(3)*(4))", 24},           // the third x closes the group of the second
        {"1-1-1 x 2", "1+1+1*(2)", 4},
        {"3 x 1/2", "3*(1/2)", 1.5},                // the slash divides
        {"1/2-0-1/2", "1/2+0+1/2", 1},
        {"1,5,2", "1.5.2", 1.5},                    // a number ends at its second point
        {"5.", "5.", 5},
        {"0,0004", "0.0004", 0},                    // rounds to 0.000
        {"0,0005", "0.0005", 0.001},
        {QStringLiteral("по 1 таблетка 3 пъти"), "13", 13},
        {"", "", 0},                                // nothing to read
        {"x2", "*(2)", 0},                          // a group with nothing before it
        {"2xx", "2*(*())", 0},
        {"1-", "1+", 0},                            // a trailing hyphen
        {"1/0", "1/0", 0},                          // division by zero
        {"(2", "2", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.signature.toStdString());
        EXPECT_EQ(dosage::signatureExpression(c.signature), c.expression);
        EXPECT_DOUBLE_EQ(dosage::dailyDose(c.signature), c.dose);
    }
}

TEST_P(DosageDaysTest, EvaluatorFollowsTheGrammar)
{
    struct Case {
        QString expression;
        std::optional<double> value;
    };
    const Case cases[] = {
        {"8-2-1", 5},       {"8/2/2", 2},       {"-2*3", -6},        {"2--1", 3},        {"+4", 4},
        {"2*(3+1)", 8},     {"2*(3+1", 8},      {"1 0 + 1", 11},     {"1..5", 1},        {"1.2.3", 1.2},
        {"2*(1)7", 2},      {"2/(1-1)", {}},    {".5", {}},          {"*2", {}},         {"", {}},
        {"1e3", 1},         {"1\t+2", 1},  // a tab reads as the end
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expression.toStdString());
        const auto v = dosage::evaluateExpression(c.expression);
        ASSERT_EQ(v.has_value(), c.value.has_value());
        if (v) {
            EXPECT_DOUBLE_EQ(*v, *c.value);
        }
    }
    // Beyond double precision is an error, not an infinite dose.
    EXPECT_FALSE(dosage::evaluateExpression(QString(400, QLatin1Char('9')) + "*" + QString(400, QLatin1Char('9'))));
}

TEST_P(DosageDaysTest, UnitsAndDays)
{
    struct UnitsCase {
        QString pack;
        int units;
    };
    const UnitsCase units[] = {{"x30", 30}, {"2 x 14", 2}, {QStringLiteral("блистер"), 0}, {"", 0},
                               {"99999999999", 0}, {"010", 10}};
    for (const UnitsCase& c : units) EXPECT_EQ(dosage::unitsPerPackage(c.pack), c.units) << c.pack.toStdString();

    struct DaysCase {
        int units;
        QString packages;
        double dose;
        int days;
    };
    const DaysCase days[] = {
        {30, "2", 2, 30}, {30, "1", 4, 8},  // 7.5 to the even 8
        {10, "1", 4, 2},                    // 2.5 to the even 2
        {28, "1", 3, 9},  {30, "", 2, 0},   {30, "a", 2, 0}, {30, "1", 0, 0}, {0, "1", 2, 0},
        {2000000000, "2000", 0.001, 0},     // beyond the days field
    };
    for (const DaysCase& c : days) {
        SCOPED_TRACE(c.packages.toStdString() + " " + std::to_string(c.units));
        EXPECT_EQ(dosage::days(c.units, c.packages, c.dose), c.days);
    }
    // One signature, one result on every page and on every desktop.
    EXPECT_EQ(dosage::days(30, "1", dosage::dailyDose("1-0-1")), 15);
    EXPECT_EQ(dosage::days(30, "1", dosage::dailyDose(QStringLiteral("2 х 1,5"))), 10);
}

INSTANTIATE_TEST_SUITE_P(Separators, DosageDaysTest, ::testing::Values("bg_BG", "en_US"));

}  // namespace
}  // namespace quorvel::test
