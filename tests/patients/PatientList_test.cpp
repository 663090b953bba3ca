// The fund's list before anything is stored: the workbook's rows (digits of cell A, the zeros a number cell lost,
// the wholly empty row that ends the list, the doctor's codes), pasted cells with and without the last line end, the cell cleaning, names, codes and the
// check of every row, which names each row that cannot be stored.
#include <gtest/gtest.h>

#include "BuildInfo.h"
#include "patients/PatientList.h"
#include "platform/office/WorkbookReader.h"

using namespace quorvel;
using namespace quorvel::patients;

namespace {

PatientListRow row(const QString& egn, const QString& name, const QString& rzok = "22", const QString& region = "7")
{
    PatientListRow r;
    r[ListEgn] = egn;
    r[ListFullName] = name;
    r[ListRzok] = rzok;
    r[ListRegion] = region;
    return r;
}

class ListFromWorkbook : public ::testing::TestWithParam<const char*> {};

TEST_P(ListFromWorkbook, TakesRowFiveOnUpToTheFirstWhollyEmptyRow)
{
    office::Workbook book;
    ASSERT_TRUE(book.open(QStringLiteral(QUORVEL_SOURCE_DIR "/tests/patients/data/") + GetParam()));
    const PatientList rows = listFromWorkbook(book, "22", "07");
    // Sheet rows 5 to 14: the wholly empty row 15 ends the list, and the row after it is not read.
    ASSERT_EQ(rows.size(), 10u);
    EXPECT_EQ(rows[0][ListEgn], "7501011234");
    EXPECT_EQ(rows[0][ListFullName], "Иван Петров Иванов");
    EXPECT_EQ(rows[0][ListOblast], "София-град");   // column D: C is not read
    EXPECT_EQ(rows[0][ListObshtina], "Столична");
    EXPECT_EQ(rows[0][ListTown], "София");
    EXPECT_EQ(rows[0][ListStreet], "ул.  Витоша  1");  // quotes blanked
    EXPECT_EQ(rows[0][ListPhone], "0888123456");
    EXPECT_EQ(rows[0][ListRzok], "22");
    EXPECT_EQ(rows[0][ListRegion], "07");
    EXPECT_EQ(rows[1][ListEgn], "7502022345");        // "75-02-02 2345"
    EXPECT_EQ(rows[1][ListStreet], "бул.  Марица    5");
    EXPECT_EQ(rows[3][ListEgn], "8001011234");        // a number cell
    EXPECT_EQ(rows[3][ListFullName], "Петър Петров");
    EXPECT_EQ(rows[3][ListPhone], "");

    // Every row is in the list with its cells, the personal number as the sheet shows it: ten digits, the
    // leading zeros of a number cell included, or the cell as it is, so that the check names the row.
    const struct {
        size_t row;
        const char *egn, *name;
    } kept[] = {{2, "75O3033457", "Буква Вместо Нула"},
                {4, "няма", "Без Номер"},
                {5, "", "Без ЕГН"},                            // no number: a row all the same, not the list's end
                {6, "9001011234", "След Реда Без ЕГН"},
                {7, "0541010016", "Родена Две Хиляди И Пета"},  // 541010016 under "0000000000" (.xls: no format)
                {8, "0041010018", "Роден Две Хилядна"},         // 41010018 without a format
                {9, "541010017", "Сгрешен Номер"}};             // no personal number with zeros before it either
    for (const auto& k : kept) {
        EXPECT_EQ(rows[k.row][ListEgn], QString::fromUtf8(k.egn)) << k.row;
        EXPECT_EQ(rows[k.row][ListFullName], QString::fromUtf8(k.name)) << k.row;
        EXPECT_EQ(rows[k.row][ListRzok], "22") << k.row;
    }
    EXPECT_EQ(rows[2][ListStreet], "ул. Рила 3");
    EXPECT_EQ(rows[7][ListTown], "Русе");
    const ListCheck check = checkPatientList(rows);
    EXPECT_EQ(check.valid, (std::vector<size_t>{0, 1, 3, 6, 7, 8}));
    EXPECT_EQ(check.bad, (std::vector<size_t>{2, 4, 5, 9}));
    for (const char* line : {"ред 3: Грешно ЕГН „75O3033457“! ЕГН трябва да съдържа точно 10 цифри.", "ред 6: Липсва ЕГН.",
                             "ред 10: Грешно ЕГН „541010017“! ЕГН трябва да съдържа точно 10 цифри."})
        EXPECT_TRUE(check.message.contains(QString::fromUtf8(line))) << check.message.toStdString();
}

INSTANTIATE_TEST_SUITE_P(BothFormats, ListFromWorkbook, ::testing::Values("patient_list.xls", "patient_list.xlsx"));

// Rows that hold formulas the workbook keeps no result of: each row is read or named, none is dropped unseen. An
// .xlsx file tells such a formula, which goes into the grid as written and names its row; an .xls file does not,
// so its list ends there and the doctor is told which rows after it were not read.
TEST(PatientList, RowsOfFormulasWithoutTheirResultAreReadOrNamed)
{
    office::Workbook xlsx;
    ASSERT_TRUE(xlsx.open(QStringLiteral(QUORVEL_SOURCE_DIR "/tests/patients/data/patient_list_formulas.xlsx")));
    const PatientList rows = listFromWorkbook(xlsx, "22", "07");
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[1][ListEgn].toStdString(), "=\"80\"&\"01011234\"");
    EXPECT_EQ(rows[2][ListEgn], "8001011234");
    EXPECT_EQ(rows[3][ListFullName].toStdString(), "=CONCATENATE(\"Петър\",\" \",\"Петров\")");
    EXPECT_EQ(rows[4][ListEgn], "6001011236");
    const ListCheck check = checkPatientList(rows);
    EXPECT_EQ(check.valid, (std::vector<size_t>{0, 2, 4}));
    EXPECT_EQ(check.bad, (std::vector<size_t>{1, 3}));
    for (const char* line :
         {"ред 2: В колона „ЕГН/ЛНЧ“ има формула без изчислена стойност (=\"80\"&\"01011234\"). Отворете файла в Excel "
          "или LibreOffice Calc, запишете го и заредете листата отново.",
          "ред 4: В колона „Име, презиме и фамилия“ има формула без изчислена стойност"})
        EXPECT_TRUE(check.message.contains(QString::fromUtf8(line))) << check.message.toStdString();
    EXPECT_TRUE(unreadRowsNotice(xlsx).isEmpty()) << unreadRowsNotice(xlsx).toStdString();

    office::Workbook xls;
    ASSERT_TRUE(xls.open(QStringLiteral(QUORVEL_SOURCE_DIR "/tests/patients/data/patient_list_formulas.xls")));
    EXPECT_EQ(listFromWorkbook(xls, "22", "07").size(), 1u);
    EXPECT_EQ(unreadRowsNotice(xls).toStdString(),
              "Листата свършва на празния ред 6 на листа, но след него има още попълнени редове (от 7 до 9), които не "
              "са прочетени: пациентите в тях няма да бъдат поставени, но и няма да бъдат отписани. Ако в тях има "
              "пациенти, премахнете празния ред или, ако той съдържа формули, отворете файла в Excel или LibreOffice "
              "Calc, запишете го и го заредете отново.");
    const PatientList unread = unreadWorkbookRows(xls, "22", "07");
    ASSERT_EQ(unread.size(), 3u);  // rows 7 to 9, read as the list's own rows are
    EXPECT_EQ(unread[0][ListRzok], "22");

    // The fund's list with a filled row after its wholly empty row names that row too.
    office::Workbook fund;
    ASSERT_TRUE(fund.open(QStringLiteral(QUORVEL_SOURCE_DIR "/tests/patients/data/patient_list.xlsx")));
    EXPECT_TRUE(unreadRowsNotice(fund).startsWith("Листата свършва на празния ред 15 на листа, но след него има още "
                                                  "попълнени редове (от 16 до 16)"))
        << unreadRowsNotice(fund).toStdString();
}

TEST(PatientList, CellTextAndEgnDigits)
{
    EXPECT_EQ(listCellText("a\r\nb\"c&d'e<f>g"), "a  b c d e f g");
    EXPECT_EQ(listCellText("Обикновен текст"), "Обикновен текст");
    const struct {
        const char* cell;
        const char* egn;
    } cases[] = {{"7501011234", "7501011234"}, {"750101 1234", "7501011234"}, {"75-01-01-1234", "7501011234"},
                 {"ЕГН: 7501011234.", "7501011234"}, {"76020220241", ""}, {"7703033032 / 7804044040", ""},
                 {"750101123", ""}, {"", ""}, {"няма", ""}, {"７５０１０１１２３４", ""}};
    for (const auto& c : cases) EXPECT_EQ(listEgnDigits(QString::fromUtf8(c.cell)), QString::fromUtf8(c.egn)) << c.cell;
}

// A number cell of fewer than ten digits gets its zeros back only when they make a personal number.
TEST(PatientList, ZerosAreGivenBackToANumberOnlyWhenTheyMakeAPersonalNumber)
{
    const struct {
        const char* shown;
        const char* egn;
    } cases[] = {{"541010016", "0541010016"},  // born 01.01.2005
                 {"41010018", "0041010018"},   // born 01.01.2000
                 {"541010017", ""},            // the check digit is wrong
                 {"553010012", ""},            // the check digit is right, but month 53 is no month
                 {"7501011232", ""},           // ten digits need nothing
                 {"", ""},
                 {"-541010016", ""},
                 {"5.4E8", ""}};
    for (const auto& c : cases) EXPECT_EQ(egnOfNumberCell(c.shown), QString::fromUtf8(c.egn)) << c.shown;
}

TEST(PatientList, PastedCells)
{
    const struct {
        const char* text;
        std::vector<std::vector<const char*>> rows;  // the first cells of each row
    } cases[] = {
        {"7501011234\tИван Иванов\r\n7502022345\tМария\r\n", {{"7501011234", "Иван Иванов"}, {"7502022345", "Мария"}}},
        // No line end after the last row: its last cell is kept.
        {"7501011234\tИван Иванов\r\n7502022345\tМария", {{"7501011234", "Иван Иванов"}, {"7502022345", "Мария"}}},
        {"7501011234\tИван\n7502022345\tМария\n", {{"7501011234", "Иван"}, {"7502022345", "Мария"}}},
        // Cells as they are: a letter in the number stays, an empty cell keeps the columns in place.
        {"75O1011234\t\tСофия\r\n", {{"75O1011234", "", "София"}}},
        {"", {}},
        {"\r\n\r\n", {}},
    };
    for (const auto& c : cases) {
        const PatientList rows = listFromClipboard(QString::fromUtf8(c.text));
        ASSERT_EQ(rows.size(), c.rows.size()) << c.text;
        for (size_t r = 0; r < rows.size(); ++r)
            for (size_t i = 0; i < c.rows[r].size(); ++i)
                EXPECT_EQ(rows[r][i], QString::fromUtf8(c.rows[r][i])) << c.text << " row " << r << " cell " << i;
    }
    // All nine columns; a tenth is dropped.
    const PatientList nine = listFromClipboard("1\t2\t3\t4\t5\t6\t7\t8\t9\t10\r\n");
    ASSERT_EQ(nine.size(), 1u);
    EXPECT_EQ(nine[0][ListRzok], "8");
    EXPECT_EQ(nine[0][ListRegion], "9");
}

TEST(PatientList, NamesAndCodes)
{
    const struct {
        const char *full, *name, *second, *family;
    } names[] = {{"Иван Петров Иванов", "ИВАН", "ПЕТРОВ", "ИВАНОВ"},
                 {"Иван Иванов", "ИВАН", "ИВАНОВ", ""},
                 {"Иван  Иванов", "ИВАН", "", "ИВАНОВ"},
                 {"Мария Анна Петрова Георгиева", "МАРИЯ", "АННА", "ПЕТРОВА"},
                 {"", "", "", ""}};
    for (const auto& n : names) {
        const ListName s = splitListName(QString::fromUtf8(n.full));
        EXPECT_EQ(s.name, QString::fromUtf8(n.name)) << n.full;
        EXPECT_EQ(s.secondName, QString::fromUtf8(n.second)) << n.full;
        EXPECT_EQ(s.familyName, QString::fromUtf8(n.family)) << n.full;
    }
    EXPECT_EQ(listCode("7"), QString("07"));
    EXPECT_EQ(listCode("22"), QString("22"));
    EXPECT_EQ(listCode(""), std::nullopt);
    EXPECT_EQ(listCode("123"), std::nullopt);
}

TEST(PatientList, TheCheckGoesThroughEveryRowAndNamesEachBadOne)
{
    const struct {
        PatientList rows;
        std::vector<size_t> valid, bad;
        QStringList lines;  // the named rows, in order
    } cases[] = {
        {{row("7501011234", "А"), row("7502022345", "Б")}, {0, 1}, {}, {}},
        // A blank line among pasted cells is passed over; a row with a name and no number is a bad row.
        {{row("7501011234", "А"), PatientListRow{}, row("", "Б"), row("7502022345", "В")},
         {0, 3},
         {2},
         {"ред 3: Липсва ЕГН."}},
        {{row("7501011234", "А"), row("75O1011234", "Б"), row("7502022345", "В"), row("750101123", "Г")},
         {0, 2},
         {1, 3},
         {"ред 2: Грешно ЕГН „75O1011234“! ЕГН трябва да съдържа точно 10 цифри.",
          "ред 4: Грешно ЕГН „750101123“! ЕГН трябва да съдържа точно 10 цифри."}},
        {{row("7501011234", "А", ""), row("7502022345", "Б", "22", ""), row("7503033456", "В", "223"),
          row("7504044567", "Г", "22", "007")},
         {},
         {0, 1, 2, 3},
         {"ред 1: Грешен код на РЗОК!", "ред 2: Грешен код на здравен район!",
          "ред 3: Грешен код на РЗОК! Брой символи различен от 2.",
          "ред 4: Грешен код на здравен район! Брой символи различен от 2."}},
    };
    for (const auto& c : cases) {
        const ListCheck check = checkPatientList(c.rows);
        EXPECT_EQ(check.valid, c.valid);
        EXPECT_EQ(check.bad, c.bad);
        if (c.lines.isEmpty()) {
            EXPECT_TRUE(check.message.isEmpty()) << check.message.toStdString();
            continue;
        }
        for (const QString& line : c.lines) EXPECT_TRUE(check.message.contains(line + "\n")) << check.message.toStdString();
        EXPECT_TRUE(check.message.endsWith("Тези редове няма да бъдат поставени."));
    }

    // A list with hundreds of bad rows names the first thirty and counts the rest.
    PatientList many;
    for (int i = 0; i < 45; ++i) many.push_back(row("123", "Кратко"));
    const ListCheck check = checkPatientList(many);
    EXPECT_EQ(check.bad.size(), 45u);
    EXPECT_TRUE(check.message.contains("ред 30: "));
    EXPECT_FALSE(check.message.contains("ред 31: "));
    EXPECT_TRUE(check.message.contains("... и още 15 реда с грешки."));
}

}  // namespace
