// The specialist's window "Спецификация" as the doctor uses it: its controls and vocabulary, the default period,
// the prices, "Изчисли" on typed cells, "Справка инд. практ." into the grids, a failed run, and the menu command.

#include <QCoreApplication>
#include <QCheckBox>
#include <optional>
#include <QDateEdit>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>

#include "fundreports/Registration.h"
#include "fundreports/ReportFixture.h"
#include "fundreports/ReportsMainWindow.h"
#include "fundreports/SpecialistStatement.h"
#include "fundreports/StandReg.h"
#include "shell/FormRegistry.h"
#include "shell/MainForm.h"
#include "shell/MainMenu.h"

namespace quorvel::test {
namespace {

using fundreports::StatementNumber;
using fundreports::TextGrid;
using fundreports::TSpecZaMed;
using fundreports::TStandReg;

// Both helpers take the column first and the row second, as TStandReg does, while the TextGrid
// used with calculate() is indexed [row][column]. Swapping them reads another cell without a
// compile error.
QString cell(const QTableWidget* g, int column, int row) { return TStandReg::cell(g, column, row); }
void put(QTableWidget* g, int column, int row, const QString& text) { TStandReg::setCell(g, column, row, text); }

// Base for the tests that need a database. Each test builds its window from the fixture's dm and
// holds it in a local unique_ptr, so the window is gone before TearDown starts.
class SpecZaMedTest : public ReportTest {
protected:
    void SetUp() override
    {
        ReportTest::SetUp();
        // The expected texts carry a decimal comma, as in "12,5", which is the Bulgarian form.
        QLocale::setDefault(QLocale(QLocale::Bulgarian, QLocale::Bulgaria));
    }
    void TearDown() override
    {
        // Qt keeps one default locale for the whole process, so it is set to C again here;
        // otherwise tests that run later would inherit the Bulgarian number format.
        QLocale::setDefault(QLocale::c());
        ReportTest::TearDown();
    }
    // The day is handed in rather than read from the clock, so the default period, which is worked
    // out from it, is the same on every run.
    std::unique_ptr<TSpecZaMed> make(const QDate& today = QDate(2024, 3, 10))
    {
        return std::make_unique<TSpecZaMed>(dm, nullptr, today);
    }
    // Looks through all descendants, not just direct children, and gives null when no object has
    // both this name and this type. A renamed control or one of another class therefore fails in
    // the same way.
    template <class T>
    static T* find(QWidget* w, const char* name)
    {
        return w->findChild<T*>(QString::fromLatin1(name));
    }
};

TEST_F(SpecZaMedTest, WindowHasEveryControlAndCaption)
{
    auto w = make();
    // Needed before the visibility checks: a child of a window that was not shown reports
    // isVisible() as false whatever its own state, so the checks on BitBtn5 and Label7 would prove
    // nothing.
    w->show();
    EXPECT_EQ(w->objectName(), QStringLiteral("SpecZaMed"));
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Спецификация"));
    EXPECT_EQ(find<QGroupBox>(w.get(), "GroupBox1")->title(), QStringLiteral("Условия"));
    for (const char* name : {"DateTimePicker1", "DateTimePicker2", "DateTimePicker3", "DateTimePicker4", "DateTimePicker5"})
        EXPECT_NE(find<QDateEdit>(w.get(), name), nullptr) << name;
    for (const char* name : {"Edit1", "Edit2", "Edit3"}) EXPECT_NE(find<QLineEdit>(w.get(), name), nullptr) << name;
    const struct {
        const char* name;
        const char* caption;
    } boxes[] = {{"CheckBox3", "текуща"}, {"CheckBox1", "дебитно"}, {"CheckBox2", "кредитно"}};
    for (const auto& b : boxes) EXPECT_EQ(find<QCheckBox>(w.get(), b.name)->text(), QString::fromUtf8(b.caption));
    const struct {
        const char* name;
        const char* caption;
        bool enabled;
    } buttons[] = {{"BitBtn1", "Справка инд. практ.", true}, {"BitBtn2", "Изчисли", true}, {"BitBtn4", "Изход", true},
                   {"BitBtn3", "Печат - Спецификация", true}, {"BitBtn6", "Печат - Опис", true},
                   {"BitBtn11", "Печат Финансов отчет", true}, {"BitBtn8", "Запис", true}};
    for (const auto& b : buttons) {
        auto* button = find<QPushButton>(w.get(), b.name);
        // ASSERT leaves the test here when the button is missing, because the next lines
        // dereference the pointer.
        ASSERT_NE(button, nullptr) << b.name;
        EXPECT_EQ(button->text(), QString::fromUtf8(b.caption));
        EXPECT_EQ(button->isEnabled(), b.enabled) << b.name;
    }
    EXPECT_FALSE(find<QPushButton>(w.get(), "BitBtn5")->isVisible());
    EXPECT_EQ(find<QPushButton>(w.get(), "BitBtn5")->text(), QStringLiteral("Справка гр. практ."));
    auto* label7 = find<QLabel>(w.get(), "Label7");
    EXPECT_FALSE(label7->isVisible());
    EXPECT_EQ(label7->text(), QStringLiteral("Внимание! Обработката не е приключила!"));

    auto* tabs = find<QTabWidget>(w.get(), "PageControl1");
    ASSERT_EQ(tabs->count(), 3);
    EXPECT_EQ(tabs->tabText(0), QStringLiteral("Видове плащания"));
    EXPECT_EQ(tabs->tabText(1), QStringLiteral("Рег. стандарти за направл."));
    EXPECT_EQ(tabs->tabText(2), QStringLiteral("Финансов отчет"));

    // The sizes include the heading row 0, so in StringGrid1 the rows run from 0 to 50. The tests
    // and calculate() address rows by fixed numbers, so inserting a row shifts the meaning of
    // every number after it.
    const struct {
        const char* name;
        int columns, rows;
    } grids[] = {{"StringGrid1", 4, 51}, {"StringGrid2", 3, 23}, {"StringGrid3", 2, 13}, {"StringGrid4", 4, 4}};
    for (const auto& g : grids) {
        auto* grid = find<QTableWidget>(w.get(), g.name);
        ASSERT_NE(grid, nullptr) << g.name;
        EXPECT_EQ(grid->columnCount(), g.columns);
        EXPECT_EQ(grid->rowCount(), g.rows);
    }
    EXPECT_EQ(cell(w->StringGrid1, 3, 0), QStringLiteral("Сума"));
    EXPECT_EQ(cell(w->StringGrid1, 0, 3), QStringLiteral("На  ЗЗОЛ от 0-14 г. при специалист \"Детски болести\""));
    EXPECT_EQ(cell(w->StringGrid1, 0, 29), QStringLiteral("Високоспециализирани медицински дейности"));
    // Rows 30 to 36 have no fixed caption: "Справка инд. практ." writes the names of the
    // procedures there. Before a run the cell must be empty.
    EXPECT_TRUE(cell(w->StringGrid1, 0, 30).isEmpty());
    // Cyrillic І and Х where they look Latin.
    EXPECT_EQ(cell(w->StringGrid1, 0, 37), QString::fromUtf8("Общо по \xD0\x86X"));
    // The letters are spelled as UTF-8 bytes because QString compares code points. Retyping the
    // caption with look-alike letters would make the comparison fail though both texts look the
    // same.
    EXPECT_EQ(cell(w->StringGrid1, 0, 47),
              QString::fromUtf8("Всичко по спецификация (I+II+III+\xD0\x86V+V\xD0\x86+V\xD0\x86\xD0\x86+V\xD0\x86\xD0\x86\xD0\x86+"
                                "\xD0\x86\xD0\xA5+\xD0\xA5):"));
    EXPECT_EQ(cell(w->StringGrid1, 0, 50), QStringLiteral("Вторични посещения"));
    EXPECT_EQ(cell(w->StringGrid2, 2, 0), QStringLiteral("тримесечие"));
    EXPECT_EQ(cell(w->StringGrid2, 0, 22), QStringLiteral("Издадени талони  бланка МЗ-НЗОК № 6 за медицинска експертиза"));
    EXPECT_EQ(cell(w->StringGrid3, 0, 12), QStringLiteral("От тях освободени от потребителска такса"));
    EXPECT_EQ(cell(w->StringGrid4, 0, 0), QStringLiteral("Суми по чл. 37 от ЗЗО"));
    // The first pair is written out in full to give the list its element type; the other braces
    // are then converted to it.
    for (auto [row, price] : {std::pair{1, "2,40"}, {2, "1,00"}, {3, "1,40"}})
        EXPECT_EQ(cell(w->StringGrid4, 2, row), QString::fromLatin1(price));
    // This picker follows the real clock and not the day given to make(), which is 10 March 2024
    // here.
    EXPECT_EQ(w->DateTimePicker3->date(), QDate::currentDate());  // set when shown

    w->BitBtn4->click();
    EXPECT_FALSE(w->isVisible());  // "Изход" hides; the next menu command frees it
}

// The cases put the switch between the 6th and the 7th: on 6 March 2024 the period is still
// February, on 7 May it is already May, up to the 31st. The quarter is that of the period's month
// and not of today, so 1 October 2024 gives September and a quarter from 1 July. Both ranges end
// on the same day.
TEST_F(SpecZaMedTest, DefaultPeriodAndQuarterByToday)
{
    struct {
        QDate today, from, to, quarterFrom;
    } cases[] = {
        {QDate(2024, 1, 3), QDate(2023, 12, 1), QDate(2023, 12, 31), QDate(2023, 10, 1)},
        {QDate(2024, 5, 7), QDate(2024, 5, 1), QDate(2024, 5, 31), QDate(2024, 4, 1)},
        {QDate(2024, 3, 6), QDate(2024, 2, 1), QDate(2024, 2, 29), QDate(2024, 1, 1)},
        {QDate(2023, 3, 6), QDate(2023, 2, 1), QDate(2023, 2, 28), QDate(2023, 1, 1)},
        {QDate(2024, 12, 31), QDate(2024, 12, 1), QDate(2024, 12, 31), QDate(2024, 10, 1)},
        {QDate(2024, 10, 1), QDate(2024, 9, 1), QDate(2024, 9, 30), QDate(2024, 7, 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.today.toString(Qt::ISODate).toStdString());
        auto w = make(c.today);
        EXPECT_EQ(w->DateTimePicker1->date(), c.from);
        EXPECT_EQ(w->DateTimePicker2->date(), c.to);
        EXPECT_EQ(w->DateTimePicker4->date(), c.quarterFrom);
        EXPECT_EQ(w->DateTimePicker5->date(), c.to);
    }
}

TEST_F(SpecZaMedTest, PricesFromSettingsAndANullKeepsItsCell)
{
    execute("UPDATE COMMONDATA SET PRICE_CONSULT = 12.5, PRICE_DISPANS = 1234567.89, PRICE_END_OBSERV = 0.05,"
            " PRICE_LKK = NULL, PRICE_PROCED_3 = 7, PRICE_WOM_FIRST = 30");
    auto w = make();
    // Must come after make() and before SetPriceSimp(): row 25 takes PRICE_LKK, which is NULL, so
    // the second filling has to leave this text as it is.
    put(w->StringGrid1, 2, 25, QStringLiteral("9,99"));  // typed by hand
    w->SetPriceSimp();
    const struct {
        int row;
        const char* text;
    } cells[] = {{2, "12,5"}, {6, "1234568"}, {45, "0,05"}, {25, "9,99"}, {43, "7"}, {5, "30"}, {26, ""}, {9, ""}};
    for (const auto& c : cells) EXPECT_EQ(cell(w->StringGrid1, 2, c.row), QString::fromUtf8(c.text)) << c.row;
}

// Works on plain text grids, with no window and no database. Column 1 is the count, 2 the price
// and 3 the sum.
TEST(SpecZaMedSums, ProductsSubtotalsAndTotals)
{
    const StatementNumber n(QStringLiteral(","));
    // As many rows as StringGrid1 has, since calculate() addresses the rows by number up to the
    // total in row 47.
    auto blank = [] {
        TextGrid g;
        for (int r = 0; r < 51; ++r) g << QStringList(4, QString());
        return g;
    };
    auto blank4 = [] {
        TextGrid g;
        for (int r = 0; r < 4; ++r) g << QStringList(4, QString());
        return g;
    };
    // Only the listed cells are typed and checked; the rest start empty. The order is row, column,
    // text, the reverse of cell() and put().
    struct Case {
        const char* name;
        std::vector<std::tuple<int, int, const char*>> typed;  // row, column, text
        std::vector<std::tuple<int, int, const char*>> expected;
    };
    // Subtotals show "0" when nothing is typed, while an ordinary row's sum stays empty. A count
    // of "2,7" enters the subtotal as 2, so with 1 it gives 3. If the count is empty or no number,
    // the row's sum is left alone, and a numeric one still enters the totals: the 20 in row 9
    // reaches rows 14 and 47. In the physiotherapy case row 44 has 11 + 10 = 21, row 46 adds 20
    // from row 45 to make 41, and row 37 has 99,99 + 0,01 = 100.
    const std::vector<Case> cases = {
        {"all empty", {}, {{7, 1, "0"}, {7, 3, "0"}, {14, 1, "0"}, {14, 3, "0"}, {28, 1, "0"}, {28, 3, "0"}, {37, 1, "0"},
                           {37, 3, "0"}, {44, 1, "0"}, {44, 3, "0"}, {46, 3, "0"}, {47, 3, "0"}, {2, 3, ""}}},
        {"count times price with a comma", {{2, 1, "3"}, {2, 2, "12,5"}}, {{2, 3, "37,5"}, {7, 1, "3"}, {7, 3, "37,5"}, {47, 3, "37,5"}}},
        {"fractional counts are cut", {{2, 1, "2,7"}, {3, 1, "1"}}, {{7, 1, "3"}, {7, 3, "0"}}},
        {"a typed price outside the totals", {{39, 1, "4"}, {39, 2, "2,5"}}, {{39, 3, "10"}, {47, 3, "0"}}},
        {"an erased count keeps its sum", {{9, 1, ""}, {9, 2, "5"}, {9, 3, "20"}}, {{9, 3, "20"}, {14, 1, "0"}, {14, 3, "20"}, {47, 3, "20"}}},
        {"non-numbers are skipped", {{25, 1, "abc"}, {25, 2, "3"}, {25, 3, "x"}, {26, 1, "2"}, {26, 2, "1,5"}},
         {{25, 3, "x"}, {26, 3, "3"}, {28, 1, "2"}, {28, 3, "3"}}},
        {"physiotherapy and every total",
         {{41, 1, "10"}, {41, 2, "1,1"}, {42, 1, "5"}, {42, 2, "2"}, {45, 1, "2"}, {45, 2, "10"}, {15, 1, "1"}, {15, 2, "0,01"},
          {16, 1, "1"}, {16, 2, "100000,01"}, {30, 1, "3"}, {30, 2, "33,33"}, {36, 1, "1"}, {36, 2, "0,01"}},
         {{44, 1, "15"}, {44, 3, "21"}, {46, 3, "41"}, {37, 1, "4"}, {37, 3, "100"}, {47, 3, "100141"}}},  // 100000,01 is written "100000" and the total as 7 digits
        {"a subtotal row's own product is replaced", {{7, 1, "5"}, {7, 2, "5"}, {2, 1, "1"}, {2, 2, "1"}},
         {{7, 1, "1"}, {7, 3, "1"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh grids for every case, because calculate() writes its results into the grids it is
        // given and old sums could be added again.
        TextGrid g = blank(), g4 = blank4();
        for (const auto& [r, col, text] : c.typed) g[r][col] = QString::fromUtf8(text);
        TSpecZaMed::calculate(n, g, g4);
        for (const auto& [r, col, text] : c.expected) EXPECT_EQ(g[r][col], QString::fromUtf8(text)) << r << "," << col;
    }
    // The fee sums: a count of 10 in every row, and a count that is no number.
    TextGrid g = blank(), g4 = blank4();
    const char* prices[] = {"2,40", "1,00", "1,40"};
    for (int r = 1; r <= 3; ++r) {
        g4[r][1] = QStringLiteral("10");
        g4[r][2] = QString::fromLatin1(prices[r - 1]);
    }
    // The sums lose their trailing zeros: 10 times "2,40" is written "24", not "24,00".
    TSpecZaMed::calculate(n, g, g4);
    EXPECT_EQ(g4[1][3], QStringLiteral("24"));
    EXPECT_EQ(g4[2][3], QStringLiteral("10"));
    EXPECT_EQ(g4[3][3], QStringLiteral("14"));
    // The same grid is used again, so the row still holds "24" from the first call. Here a count
    // that is no number turns the sum into "0", unlike the main grid, where the old sum stays.
    g4[1][1] = QStringLiteral("много");
    TSpecZaMed::calculate(n, g, g4);
    EXPECT_EQ(g4[1][3], QStringLiteral("0"));
}

TEST_F(SpecZaMedTest, FiguresWrittenIntoTheGrids)
{
    execute("INSERT INTO CODEDOCTORS (DOCT_ID, DOCT_CODE) VALUES (17, '17')");
    seedDoctor({{"SIMP_ID", 17}});
    // The same 17 as the SIMP_ID of the doctor seeded above; the two have to agree.
    CommonVar.SpecialtyCode = 17;
    execute("UPDATE COMMONDATA SET PRICE_CONSULT = 12.5, PRICE_CHILDREN = 20");
    // One procedure more than the seven rows 30 to 36 can take. Number i has the price i * 10 +
    // 0,25, so row 30 expects 10,25 and row 36 expects 70,25.
    for (int i = 1; i <= 8; ++i)
        insert("CODEPROCEDURE", {{"PROCEDURE_ID", 100 + i}},
               {{"PROCEDURE_CODE", QStringLiteral("10.0%1").arg(i)}, {"PROCEDURE_NAME", QStringLiteral("Дейност %1").arg(i)},
                {"VSD", 1}, {"PRICE", i * 10 + 0.25}});
    // Born on 1 March 2010, so still 13 at the visit of 29 February 2024 and counted in row 3, for
    // ages 0 to 14. The second patient is an adult and goes to row 2.
    insert("PATIENT", {{"PATIENT_ID", 1}, {"EGN", QStringLiteral("1041010000")}},
           {{"BORN_DATE", QDate(2010, 3, 1)}, {"PAT_ACTIV", 1}, {"ZOSL", 1}, {"SEX", QStringLiteral("М")}});
    insert("PATIENT", {{"PATIENT_ID", 2}, {"EGN", QStringLiteral("5002010000")}},
           {{"BORN_DATE", QDate(1950, 2, 1)}, {"PAT_ACTIV", 1}, {"ZOSL", 1}, {"SEX", QStringLiteral("Ж")}});
    // Dated inside both February and the quarter, so its price must turn up in both columns of
    // StringGrid2. The adult's sheet refers to it through OBS_MED_NAP1_ID.
    execute("INSERT INTO MEDNAPRAVL (NAP_ID, DOC_TYPE, NAP_DATE, PRICE) VALUES (1, '4', '2024-02-10', 12.34)");
    const QVariantMap consult{{"AMB_OBS_SUB", QStringLiteral("първичен")}, {"KONSULT_OBS", 1}, {"DISP_OBS", 0},
                              {"PROFILAKT_OBS", 0}, {"PAY_OBSERV", 0}};
    // The last day of the period, which shows that the end date itself is counted.
    addSheet(1, 1, QDate(2024, 2, 29), consult);
    QVariantMap adultSheet = consult;
    adultSheet["C_SIMP_1_ID"] = 101;
    adultSheet["OBS_MED_NAP1_ID"] = 1;
    addSheet(2, 2, QDate(2024, 2, 10), adultSheet);
    // Carries no consultation fields, so rows 2 and 3 stay at 1. It is there only for the eighth
    // procedure, which leads to the message checked below.
    addSheet(2, 3, QDate(2024, 2, 11), {{"C_SIMP_1_ID", 108}});

    auto w = make(QDate(2024, 3, 6));  // February, and the quarter from January
    // An earlier run left a ninth procedure's name and a sum on row 36; hand edits elsewhere.
    put(w->StringGrid1, 0, 36, QStringLiteral("99.99 Стара"));
    put(w->StringGrid1, 2, 36, QStringLiteral("5"));
    put(w->StringGrid1, 3, 36, QStringLiteral("50"));
    // Counts typed by hand do not survive a run: this text and the "4" in row 43 must both become
    // "0".
    put(w->StringGrid1, 1, 40, QStringLiteral("typed"));
    put(w->StringGrid1, 1, 43, QStringLiteral("4"));
    // Has to exist before the click, so that the message raised during the run is collected in
    // records.
    ui::RecordingSink sink;
    bool labelShown = false;
    sink.onRecord = [&](const ui::MessageRecord&) { labelShown = w->Label7->isVisible(); };
    w->BitBtn1->click();

    EXPECT_EQ(cell(w->StringGrid1, 1, 2), QStringLiteral("1"));
    EXPECT_EQ(cell(w->StringGrid1, 1, 3), QStringLiteral("1"));
    EXPECT_EQ(cell(w->StringGrid1, 1, 43), QStringLiteral("0"));
    EXPECT_EQ(cell(w->StringGrid1, 1, 40), QStringLiteral("0"));
    EXPECT_EQ(cell(w->StringGrid1, 2, 2), QStringLiteral("12,5"));
    EXPECT_EQ(cell(w->StringGrid1, 2, 3), QStringLiteral("20"));
    EXPECT_EQ(cell(w->StringGrid1, 0, 30), QStringLiteral("10.01 Дейност 1"));
    EXPECT_EQ(cell(w->StringGrid1, 1, 30), QStringLiteral("1"));
    EXPECT_EQ(cell(w->StringGrid1, 2, 30), QStringLiteral("10,25"));
    EXPECT_EQ(cell(w->StringGrid1, 0, 36), QStringLiteral("10.07 Дейност 7"));
    EXPECT_EQ(cell(w->StringGrid1, 2, 36), QStringLiteral("70,25"));
    // The old 50 must go. Row 36 gets no count in this run, and calculate() keeps the sum of a row
    // without a count, so the 50 would be added to the subtotal in row 37.
    EXPECT_TRUE(cell(w->StringGrid1, 3, 36).isEmpty());
    EXPECT_EQ(cell(w->StringGrid2, 1, 12), QStringLiteral("12,34"));
    EXPECT_EQ(cell(w->StringGrid2, 1, 15), QStringLiteral("12,34"));
    EXPECT_EQ(cell(w->StringGrid2, 2, 15), QStringLiteral("12,34"));
    EXPECT_EQ(cell(w->StringGrid2, 1, 13), QStringLiteral("0"));
    // Not every row is filled by the run: this one stays empty, while row 13 gets a "0".
    EXPECT_TRUE(cell(w->StringGrid2, 1, 21).isEmpty());
    EXPECT_EQ(cell(w->StringGrid3, 1, 1), QStringLiteral("2"));
    EXPECT_EQ(cell(w->StringGrid3, 1, 6), QStringLiteral("1"));
    EXPECT_EQ(cell(w->StringGrid3, 1, 8), QStringLiteral("3"));
    EXPECT_EQ(cell(w->StringGrid3, 1, 10), QStringLiteral("2"));
    EXPECT_EQ(cell(w->StringGrid3, 1, 9), QStringLiteral("2"));
    for (int r = 1; r <= 3; ++r) EXPECT_EQ(cell(w->StringGrid4, 1, r), QStringLiteral("2"));
    EXPECT_FALSE(w->Label7->isVisible());
    // The eighth procedure was done in the period: the doctor is told it has no row.
    ASSERT_EQ(sink.records.size(), 1u);
    EXPECT_TRUE(sink.records[0].text.contains(QStringLiteral("10.08 Дейност 8")));
    EXPECT_FALSE(labelShown);

    // Sums come only from this second button, out of the counts and prices the first one wrote:
    // 12,5 + 20 = 32,5 in row 7, and 2 times 2,40 = "4,8" in the fee grid.
    w->BitBtn2->click();
    EXPECT_EQ(cell(w->StringGrid1, 3, 2), QStringLiteral("12,5"));
    EXPECT_EQ(cell(w->StringGrid1, 3, 7), QStringLiteral("32,5"));
    EXPECT_EQ(cell(w->StringGrid1, 3, 37), QStringLiteral("10,25"));  // only row 30 has a count
    EXPECT_EQ(cell(w->StringGrid4, 3, 1), QStringLiteral("4,8"));
}

TEST_F(SpecZaMedTest, DatabaseErrorLeavesTheGridsAndTheWarning)
{
    seedDoctor();
    auto w = make();
    // Label7 can only report itself visible inside a shown window.
    w->show();
    put(w->StringGrid1, 1, 2, QStringLiteral("77"));
    // Makes the run fail on a missing table. The 77 typed before and the empty cell in row 3 then
    // show that no count was written before the error.
    execute("DROP TABLE CUT_TALON_LKK");
    ui::RecordingSink sink;
    w->BitBtn1->click();
    ASSERT_EQ(sink.records.size(), 1u);
    EXPECT_EQ(sink.records[0].caption, QStringLiteral("Внимание"));
    EXPECT_TRUE(sink.records[0].text.startsWith(QStringLiteral("Справката не е изчислена!")));
    EXPECT_TRUE(w->Label7->isVisible());
    EXPECT_EQ(cell(w->StringGrid1, 1, 2), QStringLiteral("77"));
    EXPECT_TRUE(cell(w->StringGrid1, 1, 3).isEmpty());
}

// calculate() alone would put "0" in the totals of an empty grid, so the button has to stop before
// it when no count is there, leaving rows 7 and 47 empty.
TEST_F(SpecZaMedTest, SumsBeforeAnyCountSayTheFiguresAreNotComputed)
{
    auto w = make();
    ui::RecordingSink sink;
    w->BitBtn2->click();
    ASSERT_EQ(sink.records.size(), 1u);
    EXPECT_TRUE(sink.records[0].text.startsWith(QStringLiteral("Бройките не са изчислени!")));
    EXPECT_TRUE(cell(w->StringGrid1, 3, 47).isEmpty()) << "no total of nothing to print";
    EXPECT_TRUE(cell(w->StringGrid1, 3, 7).isEmpty());

    // A count typed by hand is summed.
    put(w->StringGrid1, 1, 2, QStringLiteral("5"));
    put(w->StringGrid1, 2, 2, QStringLiteral("2,5"));
    // Drops the first message, so that an empty list after the second click means no new one came.
    sink.records.clear();
    w->BitBtn2->click();
    EXPECT_TRUE(sink.records.empty());
    EXPECT_EQ(cell(w->StringGrid1, 3, 2), QStringLiteral("12,5"));
}

// The menu command makes a new window behind the documents guard.
class SpecZaMedMenu : public SpecZaMedTest {
protected:
    void SetUp() override
    {
        SpecZaMedTest::SetUp();
        // Built here and not as a plain member, because it takes the address of dm and the base
        // SetUp has to run first. TearDown destroys it before the base does its own cleaning up.
        menu.emplace(&dm);
    }
    void TearDown() override
    {
        menu.reset();
        SpecZaMedTest::TearDown();
    }
    // Finds windows by class and object name, hidden ones included, so a window closed with
    // "Изход" still counts until it is deleted.
    QList<TSpecZaMed*> windows() const { return menu->windows<TSpecZaMed>(QStringLiteral("SpecZaMed")); }
    std::optional<ReportsMainWindow> menu;
};

TEST_F(SpecZaMedMenu, OpensANewWindowOnlyWithoutDocuments)
{
    EXPECT_TRUE(mainmenu::run(QStringLiteral("N19")));
    ASSERT_EQ(windows().size(), 1);
    EXPECT_TRUE(windows()[0]->isVisible());
    windows()[0]->BitBtn4->click();
    EXPECT_TRUE(mainmenu::run(QStringLiteral("N19")));
    // No event loop runs in the test, so a deletion put off with deleteLater() happens only when
    // its event is delivered by hand. Without this the old window could still be in the list.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(windows().size(), 1);  // the hidden older one is freed
    EXPECT_TRUE(windows()[0]->isVisible());

    // Any subwindow in the workspace stands for an open document; the QMdiArea takes ownership of
    // the widget. With it open the command must return false and tell the user why.
    auto* doc = menu->main->workspace()->addSubWindow(new QWidget);
    doc->show();
    EXPECT_FALSE(mainmenu::run(QStringLiteral("N19")));
    // back() may not be called on an empty list, so the test stops here if no message came.
    ASSERT_FALSE(messages.records.empty());
    EXPECT_EQ(messages.records.back().text, QStringLiteral("Затворете всички документи!"));
}

}  // namespace
}  // namespace quorvel::test
