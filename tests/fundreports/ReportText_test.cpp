// The text routines of the report file.

#include <gtest/gtest.h>

#include "fundreports/ReportText.h"

namespace quorvel::fundreports {
namespace {

// Runs the report's text helpers over tables of input and expected output: where a leading token
// ends, which number a text starts with, which characters are blanked and how a value is escaped
// for the file. The calls need no database or file, and the table loops print the input with a
// mismatch, so that the failing row can be told.
TEST(ReportText, LeadingTokenLength)
{
    // Only a blank ends the token; a tab or line break counts as part of it, so "ab\tc d" gives 4.
    // A leading blank gives 0.
    const std::vector<std::pair<QString, int>> cases = {
        {QString(), 0},
        {QStringLiteral(" "), 0},
        {QStringLiteral("89.03     "), 5},
        {QStringLiteral("2300000001"), 10},
        {QStringLiteral("2300000001 x"), 10},
        {QStringLiteral("ab\tc d"), 4},
        {QStringLiteral("a\nb c"), 3},
        {QStringLiteral(" 12"), 0},
    };
    for (const auto& [text, n] : cases) EXPECT_EQ(LeadingTokenLength(text), n) << text.toStdString();
    EXPECT_EQ(leadingToken(QStringLiteral("05        ")), QStringLiteral("05"));
}

TEST(ReportText, LeadingNumber)
{
    // The first run of ASCII digits counts wherever it starts, and a minus before it is skipped.
    // The result is 1 when there is no digit or the value exceeds 2147483647; leading zeros do not
    // make it overflow.
    const std::vector<std::pair<QString, int>> cases = {
        {QString(), 1},
        {QStringLiteral("таблетки"), 1},
        {QStringLiteral("30 таблетки"), 30},
        {QStringLiteral("1x20"), 1},
        {QStringLiteral("x20 мг"), 20},
        {QStringLiteral("007"), 7},
        {QStringLiteral("0"), 0},
        {QStringLiteral("2147483647"), 2147483647},
        {QStringLiteral("2147483648"), 1},
        {QStringLiteral("99999999999999999999"), 1},
        {QStringLiteral("00000000002147483647"), 2147483647},
        {QStringLiteral("-5 бр"), 5},
        {QStringLiteral("\u0663\u0664 7"), 7},  // Arabic-Indic digits are not decimal digits here
    };
    for (const auto& [text, n] : cases) EXPECT_EQ(LeadingNumber(text), n) << text.toStdString();
}

TEST(ReportText, CheckUncorrectSign)
{
    // Each of the five characters becomes one blank, so the length stays the same.
    EXPECT_EQ(CheckUncorrectSign(QStringLiteral("\"&'<>")), QStringLiteral("     "));
    EXPECT_EQ(CheckUncorrectSign(QStringLiteral("Без промяна\r\nред 2")), QStringLiteral("Без промяна\r\nред 2"));
    EXPECT_EQ(CheckUncorrectSign(QStringLiteral("a<b>c")), QStringLiteral("a b c"));
    EXPECT_EQ(CheckUncorrectSign(QString()), QString());
}

// Values in the file: entities for the three markup characters, blanks for what XML forbids, CR LF inside.
TEST(ReportText, XmlText)
{
    // A lone CR or LF becomes CR LF, while an existing pair is not doubled. An unpaired surrogate
    // gives one blank.
    const std::vector<std::pair<QString, QString>> cases = {
        {QStringLiteral("ИППМП \"Здраве\" & син <1>"), QStringLiteral("ИППМП \"Здраве\" &amp; син &lt;1&gt;")},
        {QStringLiteral("ред 1\nред 2"), QStringLiteral("ред 1\r\nред 2")},
        {QStringLiteral("ред 1\r\nред 2\r"), QStringLiteral("ред 1\r\nред 2\r\n")},
        {QStringLiteral("a\tb"), QStringLiteral("a\tb")},
        {QString::fromUtf16(u"a\u0001b\u001Fc\uFFFEd\uFFFF"), QStringLiteral("a b c d ")},
        {QString::fromUtf16(u"x\xD800y"), QStringLiteral("x y")},
        {QString(), QString()},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(xmlText(in), out) << in.toStdString();
}

}  // namespace
}  // namespace quorvel::fundreports
