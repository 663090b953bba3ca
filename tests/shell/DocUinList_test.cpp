// DocUIN.txt: a line belongs to a UIN by its UIN field only, its names are read to the end of the line, and a
// missing file finds nobody.
#include <gtest/gtest.h>

#include <QFile>

#include "fixtures/TestEnv.h"
#include "platform/text/Cp1251.h"
#include "shell/ControlFileReader.h"
#include "shell/DocUinList.h"

using namespace quorvel;

TEST(DocUinList, ALineGivesFirstAndFamilyNameByItsUinField)
{
    struct Case {
        const char* line;
        const char* uin;
        bool found;
        const char* first;
        const char* family;
        const char* second;
        const char* full;
    };
    const Case cases[] = {
        {"1800000011 Петър Иванов Димов", "1800000011", true, "Петър", "Димов", "Иванов", "Петър Иванов Димов"},
        // two: the second is the family name and there is no second name
        {"1800000011 Петър Димов", "1800000011", true, "Петър", "Димов", "", "Петър Димов"},
        {"1800000011   Петър    Иванов   Димов  ", "1800000011", true, "Петър", "Димов", "Иванов",
         "Петър Иванов Димов"},  // runs of blanks
        {"1800000011 Петър Иванов Димов София 22", "1800000011", true, "Петър", "Димов", "Иванов",
         "Петър Иванов Димов"},  // more after the names
        {"1800000011 Ана", "1800000011", true, "Ана", "", "", "Ана"},
        {"2180000001 Петър Иванов Димов", "1800000001", false, "", "", "", ""},  // the UIN inside another number
        {"1900000017 Мария 1800000011 Колева", "1800000011", false, "", "", "", ""},  // the UIN among the names
        {"18000000112 Петър Иванов Димов", "1800000011", false, "", "", "", ""},
        {"", "1800000011", false, "", "", "", ""},
        {"1800000011 Петър Иванов Димов", "", false, "", "", "", ""},
    };
    for (const Case& c : cases) {
        const auto names = DocUinList::parseLine(QString::fromUtf8(c.line), QString::fromUtf8(c.uin));
        ASSERT_EQ(names.has_value(), c.found) << c.line;
        if (!names) continue;
        EXPECT_EQ(names->firstName, QString::fromUtf8(c.first)) << c.line;
        EXPECT_EQ(names->familyName, QString::fromUtf8(c.family)) << c.line;
        EXPECT_EQ(names->secondName, QString::fromUtf8(c.second)) << c.line;
        EXPECT_EQ(names->fullName(), QString::fromUtf8(c.full)) << c.line;
    }
}

TEST(DocUinList, TheFileIsReadInWindows1251AndItsFirstMatchingLineCounts)
{
    test::TempHome home;
    EXPECT_FALSE(DocUinList::find("1800000011"));  // no file: nobody

    QFile f(ControlFileReader::path(DocUinList::fileName()));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text::toCp1251(QStringLiteral("1900000017 Мария Колева\r\n"
                                          "1800000011 Петър Иванов Димов\r\n"
                                          "1800000011 Друг Лекар Същият\r\n"
                                          "1700000005 Стоян Петров Вълчев")));  // the last line without its end
    f.close();
    const auto first = DocUinList::find("1800000011");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->firstName, "Петър");
    EXPECT_EQ(first->familyName, "Димов");
    const auto last = DocUinList::find("1700000005");
    ASSERT_TRUE(last);
    EXPECT_EQ(last->familyName, "Вълчев");  // the last letter of the file is read
    EXPECT_EQ(last->fullName(), "Стоян Петров Вълчев");
    EXPECT_FALSE(DocUinList::find("1600000000"));
}
