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
    EXPECT_EQ(parseShortDate("29.02.2024"), QDate(2024, 2, 29));
    EXPECT_FALSE(parseShortDate("29.02.2023").isValid());
}
