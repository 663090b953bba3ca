// The one workbook reader: the fund's list as .xls and as .xlsx gives the same cells (shared, rich and inline
// strings, numbers as their text, the first worksheet only), "A1" addresses, and files it cannot read.
#include <gtest/gtest.h>

#include <QFile>

#include "BuildInfo.h"
#include "fixtures/TestEnv.h"
#include "platform/office/WorkbookReader.h"

using namespace quorvel;

namespace {

QString fixture(const char* name) { return QStringLiteral(QUORVEL_SOURCE_DIR "/tests/patients/data/") + name; }

class WorkbookReaderTest : public ::testing::TestWithParam<const char*> {};

TEST_P(WorkbookReaderTest, ReadsTheFirstSheetOfTheFundsList)
{
    office::Workbook book;
    QString error;
    ASSERT_TRUE(book.open(fixture(GetParam()), &error)) << error.toStdString();
    EXPECT_EQ(book.cell("A1"), "Списък на лицата, регистрирани при ОПЛ");  // not the second sheet's text
    EXPECT_EQ(book.cell("A4"), "ЕГН");
    EXPECT_EQ(book.cell("A5"), "7501011234");
    EXPECT_EQ(book.cell("B5"), "Иван Петров Иванов");  // rich text runs joined, the phonetic hint left out
    EXPECT_EQ(book.cell("G5"), "ул. \"Витоша\" 1");
    EXPECT_EQ(book.cell("H5"), "0888123456");       // a text of digits keeps its leading zero
    EXPECT_EQ(book.cell("A6"), "75-02-02 2345");
    EXPECT_EQ(book.cell("B6"), "Мария Георгиева  Колева");
    EXPECT_EQ(book.cell("A8"), "8001011234");       // a number cell, as its text
    EXPECT_EQ(book.cell(8, 0), "8001011234");
    EXPECT_TRUE(book.isNumber(8, 0));
    EXPECT_FALSE(book.isNumber(5, 0));              // digits in a text cell
    EXPECT_FALSE(book.isNumber(5, 1));
    EXPECT_EQ(book.cell("A10"), "");                // a row without a personal number
    EXPECT_EQ(book.cell("B10"), "Без ЕГН");
    EXPECT_FALSE(book.rowIsBlank(10));
    EXPECT_EQ(book.cell("A11"), "9001011234");
    EXPECT_EQ(book.cell("A12"), "541010016");       // the number as the file holds it
    EXPECT_TRUE(book.isNumber(12, 0));
    EXPECT_TRUE(book.rowIsBlank(15));               // the wholly empty row
    EXPECT_EQ(book.cell("A16"), "9101011231");
    EXPECT_TRUE(book.rowIsBlank(17));
    EXPECT_EQ(book.cell("Z99"), "");
    EXPECT_EQ(book.lastRow(), 16);
}

INSTANTIATE_TEST_SUITE_P(BothFormats, WorkbookReaderTest, ::testing::Values("patient_list.xls", "patient_list.xlsx"));

// A formula the file keeps no result of (written by a program that does not calculate) is no empty cell: the row
// holding it is no blank row and the rows after it are there. An .xls file's formula record holds an empty result
// in its place, which the reader cannot tell from an empty cell; the rows after it are there all the same.
TEST(WorkbookReader, AFormulaWithoutItsResultIsNoEmptyCell)
{
    for (const char* file : {"patient_list_formulas.xlsx", "patient_list_formulas.xls"}) {
        SCOPED_TRACE(file);
        const bool xlsx = QByteArray(file).endsWith(".xlsx");
        office::Workbook book;
        QString error;
        ASSERT_TRUE(book.open(fixture(file), &error)) << error.toStdString();
        EXPECT_EQ(book.cell("A5"), "7501011234");
        EXPECT_EQ(book.cell("A6"), "");
        EXPECT_EQ(book.cell("A7"), "8001011234");
        EXPECT_EQ(book.cell("B8"), "");
        EXPECT_EQ(book.lastRow(), 9);
        EXPECT_EQ(book.rowIsBlank(6), !xlsx);
        EXPECT_FALSE(book.uncalculatedFormula(5, 0).has_value());
        EXPECT_FALSE(book.uncalculatedFormula(7, 1).has_value());
        if (!xlsx) continue;
        EXPECT_EQ(book.uncalculatedFormula(6, 0).value_or("none").toStdString(), "\"80\"&\"01011234\"");
        EXPECT_EQ(book.uncalculatedFormula(8, 1).value_or("none").toStdString(),
                  "CONCATENATE(\"Петър\",\" \",\"Петров\")");
    }
}

TEST(WorkbookReader, Addresses)
{
    struct Case {
        const char* address;
        bool ok;
        int row, column;
    } cases[] = {{"A1", true, 1, 0},    {"b12", true, 12, 1}, {"Z3", true, 3, 25}, {"AA3", true, 3, 26},
                 {"XFD1", true, 1, 16383}, {"A0", false, 0, 0}, {"12", false, 0, 0}, {"A", false, 0, 0},
                 {"A-1", false, 0, 0}, {"", false, 0, 0},     {"XFE1", false, 0, 0}};
    for (const Case& c : cases) {
        int row = 0, column = 0;
        EXPECT_EQ(office::Workbook::parseAddress(c.address, &row, &column), c.ok) << c.address;
        if (c.ok) {
            EXPECT_EQ(row, c.row) << c.address;
            EXPECT_EQ(column, c.column) << c.address;
        }
    }
}

TEST(WorkbookReader, AFileThatIsNoWorkbookIsToldNotRead)
{
    test::TempHome home;
    const QString text = home.file("list.xls");
    QFile f(text);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("ЕГН;Име\n7501011234;Иван\n");
    f.close();
    const QString brokenZip = home.file("list.xlsx");
    QFile z(brokenZip);
    ASSERT_TRUE(z.open(QIODevice::WriteOnly));
    z.write("PK\x03\x04 not really a zip archive");
    z.close();

    for (const QString& path : {text, brokenZip, home.file("missing.xlsx")}) {
        office::Workbook book;
        QString error;
        EXPECT_FALSE(book.open(path, &error)) << path.toStdString();
        EXPECT_TRUE(error.contains(path)) << error.toStdString();
        EXPECT_EQ(book.lastRow(), 0);
    }
}

}  // namespace
