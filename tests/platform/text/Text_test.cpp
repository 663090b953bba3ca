#include <QStringDecoder>
#include <gtest/gtest.h>

#include "platform/text/Cp1251.h"
#include "platform/text/Formats.h"

using namespace quorvel::text;

TEST(Cp1251, CyrillicRoundTripsAndForeignCharactersBecomeQuestionMarks)
{
    const QString bg = QStringLiteral("Амбулаторен лист №5 – ЁёЪъ «цитат»");
    const QByteArray bytes = toCp1251(bg);
    EXPECT_EQ(bytes.size(), bg.size());  // one byte a character
    EXPECT_EQ(fromCp1251(bytes), bg);
    EXPECT_EQ(toCp1251(QStringLiteral("a漢b😀")), QByteArray("a?b??"));  // the emoji is two UTF-16 units
    EXPECT_EQ(static_cast<unsigned char>(toCp1251(QStringLiteral("Д"))[0]), 0xC4);
}

TEST(Cp1251, EveryByteMeansWhatTheSystemsCodecSaysAndComesBack)
{
    // The codec's own table against ICU's windows-1251: a byte without a character reads as '?'.
    QStringDecoder system("windows-1251");
    ASSERT_TRUE(system.isValid());
    for (int b = 0x80; b <= 0xFF; ++b) {
        SCOPED_TRACE(b);
        const QByteArray byte(1, static_cast<char>(b));
        const QString expected = system(byte);
        const bool mapped = expected.size() == 1 && expected[0] != QChar::ReplacementCharacter;
        EXPECT_EQ(fromCp1251(byte), mapped ? expected : QStringLiteral("?"));
        if (mapped) {
            EXPECT_EQ(toCp1251(expected), byte);
        }
    }
}

// The rule an outside file's text is kept by in a Windows-1251 column when the code page lacks a character: a letter
// takes its plain form (without its mark, or as it is written without one; a letter and its mark written apart as the
// letter), any other character becomes "?" and is among those without a plain form; what the code page has stays as it
// is, and the result reads back unchanged. The characters it lacks are found each once.
TEST(Cp1251, ALetterWithAMarkTheCodePageLacksIsKeptWithoutIt)
{
    const struct {
        const char* given;
        const char* kept;
        QStringList lacking;
        QStringList withoutPlainForm;
    } cases[] = {
        {"Макроглобулинемия на Waldenström", "Макроглобулинемия на Waldenstrom", {QStringLiteral("ö")}, {}},
        {"Guillain-Barré, Škoda, Çağ, Şişli", "Guillain-Barre, Skoda, Cag, Sisli",
         {QStringLiteral("é"), QStringLiteral("Š"), QStringLiteral("Ç"), QStringLiteral("ğ"), QStringLiteral("Ş"),
          QStringLiteral("ş")},
         {}},
        {"Ёж № 5 – «§» ±", "Ёж № 5 – «§» ±", {}, {}},  // in the code page
        {"Straße, Łódź, Søren, 漢, 😀, ≠", "Strasse, Lodz, Soren, ?, ?, ?",
         {QStringLiteral("ß"), QStringLiteral("Ł"), QStringLiteral("ó"), QStringLiteral("ź"), QStringLiteral("ø"),
          QStringLiteral("漢"), QStringLiteral("😀"), QStringLiteral("≠")},
         {QStringLiteral("漢"), QStringLiteral("😀"), QStringLiteral("≠")}},
        // Written apart, as some systems write a letter with a mark: the letter with its mark, and a mark after no
        // letter that takes it.
        {"Mu\u0308ller, и\u0306, 1\u0308", "Muller, й, 1?", {QStringLiteral("\u0308"), QStringLiteral("\u0306")},
         {QStringLiteral("\u0308")}},
    };
    for (const auto& c : cases) {
        const QString given = QString::fromUtf8(c.given);
        const QString kept = cp1251Fallback(given);
        EXPECT_EQ(kept.toStdString(), c.kept);
        EXPECT_EQ(fromCp1251(toCp1251(kept)), kept);
        EXPECT_EQ(charactersWithoutCp1251Form(given), c.lacking) << c.given;
        EXPECT_EQ(charactersWithoutPlainForm(given), c.withoutPlainForm) << c.given;
    }
    EXPECT_EQ(namedCharacters({QStringLiteral("ü"), QStringLiteral("😀"), QStringLiteral("\u200B"), QStringLiteral("\u0301")}),
              QStringLiteral("„ü“, „😀“, „U+200B“, „U+0301“"));
}

TEST(Formats, DelphiSerialsAndShortDates)
{
    struct Case {
        QDateTime dt;
        double serial;
    };
    const Case cases[] = {
        {QDateTime(QDate(1899, 12, 30), QTime(0, 0)), 0.0},
        {QDateTime(QDate(1900, 1, 1), QTime(12, 0)), 2.5},
        {QDateTime(QDate(2026, 12, 14), QTime(6, 0)), 46370.25},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(toDelphiSerial(c.dt), c.serial);
        EXPECT_EQ(fromDelphiSerial(c.serial), c.dt);
    }
    EXPECT_EQ(shortDate(QDate(2026, 3, 7)), "07.03.2026");
}

TEST(Formats, ADateIsTakenAsPeopleTypeIt)
{
    const struct {
        const char* text;
        QDate date;  // invalid: no date
    } cases[] = {
        {"29.02.2024", QDate(2024, 2, 29)}, {"5.3.2024", QDate(2024, 3, 5)},  {"05.3.2024", QDate(2024, 3, 5)},
        {"5.03.2024", QDate(2024, 3, 5)},   {" 31.12.2025 ", QDate(2025, 12, 31)},
        {"29.02.2023", {}}, {"31.04.2024", {}}, {"5.3.24", {}}, {"05.03.24 г.", {}}, {"5/3/2024", {}},
        {"2024-03-05", {}}, {"5.3.20245", {}}, {"123.3.2024", {}}, {"", {}}, {"0.3.2024", {}}, {"5.13.2024", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(parseShortDate(QString::fromUtf8(c.text)), c.date) << c.text;
}
