// The ICD-10 list as a table the practice has: workbooks and text files in either encoding become the same cells,
// the list is taken from the columns and the first row the user names, and a row that is no entry is named.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "BuildInfo.h"
#include "fixtures/TestEnv.h"
#include "online/CodeListTable.h"
#include "platform/office/WorkbookWriter.h"
#include "platform/text/Cp1251.h"

using namespace quorvel;
using namespace quorvel::online;

namespace {

const QStringList kHeading{"Международна класификация на болестите", "", ""};

class CodeListTableTest : public ::testing::Test {
protected:
    QString file(const QString& name) const { return dir.filePath(name); }
    CodeTable table(const QString& path)
    {
        CodeTable t;
        QString error;
        EXPECT_TRUE(readCodeTable(path, &t, &error)) << error.toStdString();
        return t;
    }
    QTemporaryDir dir;
};

TEST_F(CodeListTableTest, WorkbookAndTextFilesGiveTheSameCells)
{
    office::WorkbookWriter book;
    office::Worksheet& sheet = book.sheet();
    sheet.setText("A1", "Международна класификация на болестите");
    sheet.setText("A3", "№");
    sheet.setText("B3", "Код");
    sheet.setText("C3", "Наименование");
    sheet.setNumber("A4", 1);
    sheet.setText("B4", "J20.9");
    sheet.setText("C4", "Остър бронхит, неуточнен");
    sheet.setNumber("A5", 2);
    sheet.setText("B5", "M54.5");
    sheet.setText("C5", "Болка в долната част на гърба");
    ASSERT_TRUE(book.save(file("list.xlsx")));

    const QString text = QStringLiteral("Международна класификация на болестите\n\n№;Код;Наименование\n"
                                        "1;J20.9;\"Остър бронхит, неуточнен\"\n2;M54.5;Болка в долната част на гърба\n");
    test::writeFile(file("list-utf8.csv"), text.toUtf8());
    test::writeFile(file("list-1251.csv"), text::toCp1251(QString(text).replace("\n", "\r\n")));
    QString tabbed = text;
    tabbed.replace(';', '\t').replace("\"", "");
    test::writeFile(file("list.txt"), tabbed.toUtf8());

    for (const char* name : {"list.xlsx", "list-utf8.csv", "list-1251.csv", "list.txt"}) {
        SCOPED_TRACE(name);
        const CodeTable t = table(file(name));
        ASSERT_EQ(t.rows.size(), 5u);
        EXPECT_EQ(t.columns, 3);
        EXPECT_EQ(t.workbook, QString(name).endsWith("xlsx"));
        EXPECT_EQ(t.rows[3], (QStringList{"1", "J20.9", "Остър бронхит, неуточнен"}));
        EXPECT_EQ(t.rows[4].value(2), "Болка в долната част на гърба");
        const IcdColumns guess = guessIcdColumns(t);
        EXPECT_EQ(guess.code, 1);
        EXPECT_EQ(guess.name, 2);
        EXPECT_EQ(guess.firstRow, 4);
    }
    // An Excel 97-2003 workbook is told by its first bytes as well.
    const CodeTable xls = table(QStringLiteral(QUORVEL_SOURCE_DIR "/tests/patients/data/patient_list.xls"));
    EXPECT_TRUE(xls.workbook);
    EXPECT_EQ(xls.rows.at(4).value(0), "7501011234");
}

TEST_F(CodeListTableTest, TheListIsTakenFromTheNamedColumnsAndRows)
{
    CodeTable t;
    t.rows = {{"Код", "Наименование"},
              {"", "Глава X Болести на дихателната система"},
              {"J20–J22", "Други остри респираторни инфекции"},
              {" j20.9 ", "Остър  бронхит, неуточнен"},
              {"", ""},
              {"G01*", "Менингит при бактериални болести"},
              {"M54.56", "Болка в кръста"}};
    t.columns = 2;
    codelists::List list;
    QString error;
    ASSERT_TRUE(icdFromTable(t, {0, 1, 2}, "list.xlsx", &list, &error)) << error.toStdString();
    ASSERT_EQ(list.rows.size(), 3u);
    EXPECT_EQ(list.rows[0].code, "J20.9");
    EXPECT_EQ(list.rows[0].name, "Остър бронхит, неуточнен");
    EXPECT_EQ(list.rows[0].line, 4);
    EXPECT_EQ(list.rows[1].code, "G01*");
    EXPECT_TRUE(list.groups.empty());
}

TEST_F(CodeListTableTest, ARowThatIsNoEntryIsNamedAndNothingIsTaken)
{
    CodeTable t;
    t.rows = {{"J20.9", "Остър бронхит, неуточнен"}, {"M54.5", "Болка в долната част на гърба"},
              {"J20.9", "Пак бронхит"},              {"N39.0", ""},
              {"Бронхит", "J20.9"}};
    t.columns = 2;
    struct Case {
        const char* what;
        IcdColumns columns;
        const char* error;
    };
    const Case cases[] = {
        {"a code twice", {0, 1, 1}, "list.xlsx, ред 3: кодът J20.9 е повторен (вече е на ред 1)"},
        {"no name", {0, 1, 4}, "list.xlsx, ред 4: кодът N39.0 е без наименование в колона B"},
        {"no code", {0, 1, 5}, "list.xlsx, ред 5: „Бронхит“ в колона A не е код от МКБ-10"},
        {"the columns swapped", {1, 0, 1}, "list.xlsx, ред 1: „Остър бронхит, неуточнен“ в колона B не е код от МКБ-10"},
        {"one column for both", {0, 0, 1}, "list.xlsx, ред 1: кодът и наименованието трябва да са в различни колони"},
        {"an empty column", {2, 1, 1}, "Във файла list.xlsx няма нито един код от МКБ-10 в колона C от ред 1 нататък."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        codelists::List list;
        QString error;
        EXPECT_FALSE(icdFromTable(t, c.columns, "list.xlsx", &list, &error));
        EXPECT_EQ(error, QString::fromUtf8(c.error));
        EXPECT_TRUE(list.rows.empty());
    }
}

TEST(IcdCode, TheFormsOfACode)
{
    for (const char* code : {"A09", "J20.9", "M54.56", "G01*", "A17.0+", "A17.0†"}) EXPECT_TRUE(isIcdCode(code)) << code;
    for (const char* code : {"", "J2", "J20.", "J20.123", "20.9", "J209", "А09" /* Cyrillic А */, "J20-J22"})
        EXPECT_FALSE(isIcdCode(QString::fromUtf8(code))) << code;
    EXPECT_EQ(columnLetters(0), "A");
    EXPECT_EQ(columnLetters(25), "Z");
    EXPECT_EQ(columnLetters(26), "AA");
}

}  // namespace
