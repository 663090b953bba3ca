// Cells as a user reads them in the sheet: the fund's lists come with personal numbers stored as numbers (some
// programs write them with an exponent, a format of ten zeros shows the leading zero of those born 2000-2009),
// dates as numbers under a date format, and texts in the shared table.
#include <gtest/gtest.h>

#include <minizip/zip.h>

#include <QFile>

#include "fixtures/TestEnv.h"
#include "platform/office/WorkbookReader.h"

using namespace quorvel;

namespace {

void writeXlsx(const QString& path, const QByteArray& sheet, const QByteArray& workbookPr = {})
{
    const std::vector<std::pair<const char*, QByteArray>> parts = {
        {"[Content_Types].xml", "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>"},
        {"xl/workbook.xml", "<workbook xmlns:r=\"r\">" + workbookPr + "<sheets><sheet name=\"Лист1\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
        {"xl/_rels/workbook.xml.rels",
         "<Relationships><Relationship Id=\"rId1\" Target=\"worksheets/sheet1.xml\"/></Relationships>"},
        {"xl/styles.xml",
         "<styleSheet><numFmts count=\"5\"><numFmt numFmtId=\"164\" formatCode=\"dd/mm/yyyy;@\"/>"
         "<numFmt numFmtId=\"165\" formatCode=\"[h]:mm&quot;d&quot;\"/>"
         "<numFmt numFmtId=\"166\" formatCode=\"0000000000\"/>"
         "<numFmt numFmtId=\"167\" formatCode=\"[Blue]000000;[Red]-000000\"/>"
         "<numFmt numFmtId=\"168\" formatCode=\"0000000000&quot; лв.&quot;\"/></numFmts>"
         "<cellXfs count=\"9\"><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/><xf numFmtId=\"164\"/><xf numFmtId=\"165\"/>"
         "<xf numFmtId=\"49\"/><xf numFmtId=\"166\"/><xf numFmtId=\"167\"/><xf numFmtId=\"168\"/>"
         "<xf numFmtId=\"1\"/></cellXfs></styleSheet>"},
        {"xl/sharedStrings.xml", "<sst><si><t>0541010002</t></si><si><t xml:space=\"preserve\">I10 E11 </t></si></sst>"},
        {"xl/worksheets/sheet1.xml", sheet},
    };
    zipFile z = zipOpen64(QFile::encodeName(path).constData(), APPEND_STATUS_CREATE);
    ASSERT_NE(z, nullptr);
    for (const auto& [name, data] : parts) {
        zip_fileinfo info{};
        zipOpenNewFileInZip64(z, name, &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 6, 0);
        zipWriteInFileInZip(z, data.constData(), unsigned(data.size()));
        zipCloseFileInZip(z);
    }
    zipClose(z, nullptr);
}

TEST(WorkbookReaderText, DatesNumbersSharedStringsAndEmptyCells)
{
    test::TempHome home;
    const QString path = home.file("list.xlsx");
    writeXlsx(path,
              "<worksheet><sheetData><row r=\"5\">"
              "<c r=\"A5\"><v>7.501011234E9</v></c>"            // a personal number written with an exponent
              "<c r=\"B5\" t=\"s\"><v>0</v></c>"                 // a text of digits keeps its zero
              "<c r=\"C5\" s=\"1\"><v>45356</v></c>"             // built-in date format
              "<c r=\"D5\" s=\"2\"><v>45356.75</v></c>"          // the file's own date format, with a time
              "<c r=\"E5\" t=\"s\"><v>1</v></c>"
              "<c r=\"F5\"><v>12.0</v></c>"
              "<c r=\"G5\"><v>12.5</v></c>"
              "<c r=\"H5\" s=\"3\"><v>1.5</v></c>"               // a duration: its quoted d is no day
              "<c r=\"I5\" s=\"4\"><v>100</v></c>"               // text format over a number
              "<c r=\"J5\"/>"
              "</row><row r=\"7\">"                              // numbers under formats of zeros
              "<c r=\"A7\" s=\"5\"><v>541010016</v></c>"          // a personal number that begins with 0
              "<c r=\"B7\" s=\"5\"><v>75010112345</v></c>"        // more digits than the format
              "<c r=\"C7\" s=\"6\"><v>12</v></c>"                 // colours in brackets
              "<c r=\"D7\" s=\"7\"><v>5</v></c>"                  // zeros and a text: no padding of ours
              "<c r=\"E7\" s=\"5\"><v>12.5</v></c>"               // not a whole number
              "<c r=\"F7\" s=\"8\"><v>7</v></c>"                  // the built-in \"0\"
              "<c r=\"G7\" s=\"5\" t=\"s\"><v>0</v></c>"          // a text under the format stays as it is
              "</row></sheetData></worksheet>");
    office::Workbook book;
    QString error;
    ASSERT_TRUE(book.open(path, &error)) << error.toStdString();
    const struct {
        const char* address;
        const char* text;
        const char* raw;
    } cases[] = {
        {"A5", "7501011234", "7.501011234E9"}, {"B5", "0541010002", "0541010002"}, {"C5", "05.03.2024", "45356"},
        {"D5", "05.03.2024", "45356.75"},      {"E5", "I10 E11 ", "I10 E11 "},    {"F5", "12", "12.0"},
        {"G5", "12.5", "12.5"},                {"H5", "1.5", "1.5"},              {"I5", "100", "100"},
        {"J5", "", ""},                        {"K5", "", ""},                    {"A6", "", ""},
        {"A7", "0541010016", "541010016"},     {"B7", "75010112345", "75010112345"}, {"C7", "000012", "12"},
        {"D7", "5", "5"},                      {"E7", "12.5", "12.5"},            {"F7", "7", "7"},
        {"G7", "0541010002", "0541010002"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(book.text(c.address), QString::fromUtf8(c.text)) << c.address;
        EXPECT_EQ(book.cell(c.address), QString::fromUtf8(c.raw)) << c.address;  // the raw text is unchanged
    }
    EXPECT_TRUE(book.isNumber(7, 0));
    EXPECT_FALSE(book.isNumber(7, 6));
    EXPECT_FALSE(book.rowIsBlank(7));
    EXPECT_TRUE(book.rowIsBlank(6));
}

TEST(WorkbookReaderText, DatesOfAWorkbookCountedFrom1904)
{
    test::TempHome home;
    const QString path = home.file("mac.xlsx");
    writeXlsx(path, "<worksheet><sheetData><row r=\"1\"><c r=\"A1\" s=\"1\"><v>0</v></c></row></sheetData></worksheet>",
              "<workbookPr date1904=\"1\"/>");
    office::Workbook book;
    ASSERT_TRUE(book.open(path));
    EXPECT_EQ(book.text("A1"), "01.01.1904");
}

}  // namespace
