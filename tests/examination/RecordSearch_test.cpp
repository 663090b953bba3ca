// Finding saved sheets: the statement made from the conditions, its rows on a real database, the word search, and
// the two printouts read back from PDF.
#include <gtest/gtest.h>

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "examination/RecordSearch.h"
#include "examination/RecordSearchPrint.h"
#include "fixtures/MainDatabaseTest.h"
#include "fixtures/Timing.h"
#include "platform/report/ReportPainter.h"

using namespace quorvel;
using namespace quorvel::recordsearch;

namespace {

// Checks the search in stages: build() turns Conditions, a doctor's id and a period's id into a
// Statement, run() executes it, and the report functions lay the rows out for printing. The
// statement tests need no database; RecordSearchDbTest seeds one and compares sheet numbers, for
// run() as well as for wordSearch(). The print tests make their rows in memory and read the PDF
// back as text, which needs the pdftotext tool. Conditions mostly start from withColumns(),
// because build() returns nothing unless at least one output column is chosen.
Conditions withColumns(std::initializer_list<Column> cols)
{
    Conditions c;
    for (Column col : cols) c.columns[size_t(col)] = true;
    return c;
}

// Keeps the order of the statement's columns, so comparing the whole list also checks their order.
QStringList titles(const Statement& s)
{
    QStringList t;
    for (const GridColumn& g : s.columns) t << g.title;
    return t;
}

}  // namespace

TEST(RecordSearchStatement, EachConditionAddsItsFragmentItsBoundValueAndItsWords)
{
    // One condition set on its own and what it must add. A null fragment means the input is
    // expected to be ignored, leaving neither a bound value nor any words.
    struct Case {
        const char* what;
        std::function<void(Conditions&)> set;
        const char* fragment;
        QVariantList params;  // after the doctor's id
        const char* words;    // appended to "Условия: "
    };
    const QDate d(2025, 3, 1), e(2025, 4, 1);
    const std::vector<Case> cases = {
        {"name", [](Conditions& c) { c.name = "ИВАН"; }, "PATIENT.NAME = ?", {"ИВАН"}, ", име на пациента = ИВАН"},
        {"second", [](Conditions& c) { c.secondName = " ПЕТРОВ "; }, "PATIENT.SECOND_NAME = ?", {"ПЕТРОВ"},
         " ,презиме на пациента = ПЕТРОВ"},
        {"family", [](Conditions& c) { c.familyName = "ИВАНОВ"; }, "PATIENT.FAMILI_NAME = ?", {"ИВАНОВ"},
         ", фамилия на пациента = ИВАНОВ"},
        {"number", [](Conditions& c) { c.sheetNumber = "17"; }, "A.AMBULATLIST_NUM = ?", {17}, " ,N: на АЛ = 17"},
        {"not a number", [](Conditions& c) { c.sheetNumber = "1x"; }, nullptr, {}, ""},
        {"egn", [](Conditions& c) { c.egn = "8512151234"; }, "PATIENT.EGN = ?", {"8512151234"},
         " ,ЕГН на пациента = 8512151234"},
        {"day",
         [&](Conditions& c) {
             // A single day is also tied to the period passed to build(), so 5 is bound after the
             // date: the full list is 3, 01.03.2025, 5.
             c.dateMode = DateMode::Day;
             c.day = d;
         },
         "A.OBSERV_DATA = ? AND A.PERIOD_ID = ?", {d, 5}, ", дата на прегледа = 01.03.2025"},
        {"period",
         [&](Conditions& c) {
             // The range is half open: 1 March is included and 1 April is not, so a whole month is
             // given as its first day and the first day of the next.
             c.dateMode = DateMode::Period;
             c.from = d;
             c.to = e;
         },
         "A.OBSERV_DATA >= ? AND A.OBSERV_DATA < ?", {d, e}, ", дата на прегледа > 01.03.2025 и < 01.04.2025"},
        {"dispensary", [](Conditions& c) { c.kinds[Dispensary] = true; }, "A.DISP_OBS = 1", {}, ""},
        {"not dispensary", [](Conditions& c) { c.kinds[NonDispensary] = true; }, "COALESCE(A.DISP_OBS, 0) <> 1", {},
         ""},
        {"prophylactic", [](Conditions& c) { c.kinds[Prophylactic] = true; }, "A.PROFILAKT_OBS = 1", {}, ""},
        {"maternal", [](Conditions& c) { c.kinds[Maternal] = true; }, "A.COMMPROG_NUM = '01'", {}, ""},
        {"child", [](Conditions& c) { c.kinds[ChildHealth] = true; }, "A.COMMPROG_NUM = '02'", {}, ""},
        {"primary", [](Conditions& c) { c.kinds[Primary] = true; }, "A.AMB_OBS_SUB = 'първичен'", {}, ""},
        {"secondary", [](Conditions& c) { c.kinds[Secondary] = true; }, "A.AMB_OBS_SUB = 'вторичен'", {}, ""},
        {"consultative", [](Conditions& c) { c.kinds[Consultative] = true; }, "A.KONSULT_OBS = 1", {}, ""},
        {"vsd", [](Conditions& c) { c.kinds[Vsd] = true; }, "A.VSD = 1", {}, ""},
    };
    for (const Case& k : cases) {
        // One column has to be ticked or build() would return nothing; beyond that, only the
        // case's own condition is set.
        Conditions c = withColumns({Date});
        k.set(c);
        const auto s = build(c, 3, 5);
        ASSERT_TRUE(s) << k.what;
        // The doctor's id is bound first whatever the conditions are, and the order of the rest
        // must follow the placeholders in the SQL. The "period" case expects 3, 01.03.2025,
        // 01.04.2025.
        QVariantList expected{3};
        expected += k.params;
        EXPECT_EQ(s->params, expected) << k.what;
        if (k.fragment) EXPECT_TRUE(s->sql.contains(QString::fromUtf8(k.fragment))) << k.what << " " << s->sql.toStdString();
        else EXPECT_FALSE(s->sql.contains(QStringLiteral("AMBULATLIST_NUM = ?"))) << k.what;
        EXPECT_EQ(s->conditionsText, QStringLiteral("Условия: ") + QString::fromUtf8(k.words)) << k.what;
        // Nothing typed ever reaches the statement's text.
        for (const QVariant& p : k.params)
            if (p.typeId() == QMetaType::QString) {
                EXPECT_FALSE(s->sql.contains(p.toString().trimmed())) << k.what;
            }
    }
}

TEST(RecordSearchStatement, ColumnsComeInTheGridsOrderAndOnlyTheSheetNumberOrdersTheRows)
{
    // With no output column there is nothing to select, so no statement comes back.
    EXPECT_FALSE(build(Conditions{}, 3, 5));

    const auto onlyFamily = build(withColumns({PatientFamilyName}), 3, 5);
    ASSERT_TRUE(onlyFamily);
    EXPECT_EQ(titles(*onlyFamily), QStringList{"Пациент-Фамилия"});
    // Without the sheet number among the columns the rows are left unordered.
    EXPECT_FALSE(onlyFamily->sql.contains("ORDER BY"));
    EXPECT_EQ(onlyFamily->title, kReportTitle);

    Conditions all;
    all.columns.fill(true);
    const auto every = build(all, 3, 5);
    ASSERT_TRUE(every);
    EXPECT_EQ(titles(*every),
              (QStringList{"Номер", "Дата", "Час", "Вид на прегледа", "Пациент-Име", "Пациент-Презиме",
                           "Пациент-Фамилия", "Пациент-ЕГН", "Град", "Улица", "N:", "Ж.к", "Блок", "Вход", "Етаж",
                           "Ап.", "Диагноза", "ОПЛ-Име", "ОПЛ-Фамилия"}));
    // Newest day first, and within one day the higher sheet number first.
    EXPECT_TRUE(every->sql.endsWith("ORDER BY A.OBSERV_DATA DESC, A.AMBULATLIST_NUM DESC"));
}

namespace {

// Seeds sheets on both sides of each limit that the searches use: the days just inside and just
// outside March, two doctors, two patients, two periods and one dispensary sheet. A changed row
// here shifts the expected number lists in the tests below.
class RecordSearchDbTest : public test::MainDatabaseTest {
protected:
    void SetUp() override
    {
        MainDatabaseTest::SetUp();
        execute("INSERT INTO USERS (USER_ID, USER_NAME) VALUES (7, 'doc')");
        execute("INSERT INTO DOCTORS (PROFF_ID, USER_ID) VALUES (3, 7)");
        execute("INSERT INTO DOCTORS (PROFF_ID, USER_ID) VALUES (4, 7)");
        // The ids are taken from RETURNING because the rows are inserted with 0; the tests speak
        // of period 1 and 2 and the helpers translate.
        period1 = execute("INSERT INTO PERIODS (PERIOD_ID) VALUES (0) RETURNING PERIOD_ID").toInt();
        period2 = execute("INSERT INTO PERIODS (PERIOD_ID) VALUES (0) RETURNING PERIOD_ID").toInt();
        execute("INSERT INTO OPL (PROFF_ID, FIRST_NAME, FAMILI_NAME) VALUES (9, 'МАРИЯ', 'ДИМОВА')");
        execute("INSERT INTO PATIENT (PATIENT_ID, EGN, NAME, SECOND_NAME, FAMILI_NAME, TOWN) "
                "VALUES (40, '8512151234', 'ИВАН', 'ПЕТРОВ', 'ИВАНОВ', 'БУРГАС')");
        execute("INSERT INTO PATIENT (PATIENT_ID, EGN, NAME, SECOND_NAME, FAMILI_NAME) "
                "VALUES (41, '9001011234', 'ПЕТЪР', 'ИВАНОВ', 'ПЕТРОВ')");
        // Doctor 3: four sheets of patient 40 around March, one of patient 41; doctor 4 has one too.
        sheet(3, 40, 10, QDate(2025, 2, 28), 1, "кашлица");
        sheet(3, 40, 11, QDate(2025, 3, 1), 1, "Кашлица суха");
        // The odd one out: the only sheet in the second period, the only one with the dispensary
        // flag, and the only one with a percent sign in its text.
        sheet(3, 40, 12, QDate(2025, 3, 31), 2, "100% ясно");
        sheet(3, 40, 13, QDate(2025, 4, 1), 1, "хрема");
        sheet(3, 41, 14, QDate(2025, 3, 15), 1, "КАШЛИЦА");
        sheet(4, 41, 15, QDate(2025, 3, 16), 1, "кашлица");
    }
    int period1 = 0, period2 = 0;
    // The period argument is 1 or 2, not a PERIOD_ID. DISP_OBS is 1 for sheet 12 and NULL for the
    // others, so that the search for non-dispensary sheets meets real NULLs.
    void sheet(int doc, int patient, int number, const QDate& day, int period, const char* therapy)
    {
        execute("INSERT INTO AMBULATLIST (AMBULLIST_ID, DOC_ID, PATIENT_ID, AMBULATLIST_NUM, OBSERV_DATA, "
                "OBSERV_TIME, PERIOD_ID, TERAPY, OPL_DOC_ID, DISP_OBS) VALUES (0, ?, ?, ?, ?, '09:15:00', ?, ?, 9, ?)",
                {doc, patient, number, day, period == 1 ? period1 : period2, QString::fromUtf8(therapy), number == 12 ? 1 : QVariant()});
    }
    // Runs the conditions for doctor 3 and reduces the rows to their sheet numbers, in the order
    // returned. The caller must tick SheetNumber, both to have that field in the result and to get
    // an order. The period only matters in Day mode.
    std::vector<int> numbers(const Conditions& c, int period = 1)
    {
        const auto s = build(c, 3, period == 1 ? period1 : period2);
        const ResultList r = run(dm.SanvoroDB, s->sql, s->params);
        std::vector<int> n;
        const int k = r.fieldIndex("AMBULATLIST_NUM");
        for (const auto& row : r.rows) n.push_back(row.value(k).toInt());
        return n;
    }
};

}  // namespace

TEST_F(RecordSearchDbTest, FindsTheDoctorsSheetsByPeriodDayPatientAndKind)
{
    Conditions c = withColumns({SheetNumber, Date});
    // Sheet 12 belongs to the second period and is still listed, since without a day the period
    // does not limit the search.
    EXPECT_EQ(numbers(c), (std::vector<int>{13, 12, 14, 11, 10}));  // newest first, only doctor 3's

    c.dateMode = DateMode::Period;  // March, 1 April excluded
    c.from = QDate(2025, 3, 1);
    c.to = QDate(2025, 4, 1);
    // Sheet 10 of 28 February and sheet 13 of 1 April fall just outside the range.
    EXPECT_EQ(numbers(c), (std::vector<int>{12, 14, 11}));

    c.egn = "8512151234";
    // The conditions add up: sheet 14 is in March but belongs to the other patient.
    EXPECT_EQ(numbers(c), (std::vector<int>{12, 11}));
    c.kinds[NonDispensary] = true;  // a sheet without the flag is not a dispensary one
    // Sheet 12 carries the flag and drops out. Sheet 11 has NULL there, and a bare "<> 1" would
    // lose it as well; COALESCE turns the NULL into 0 first.
    EXPECT_EQ(numbers(c), (std::vector<int>{11}));

    Conditions day = withColumns({SheetNumber});
    day.dateMode = DateMode::Day;
    day.day = QDate(2025, 3, 31);
    EXPECT_EQ(numbers(day, 2), (std::vector<int>{12}));
    EXPECT_TRUE(numbers(day, 1).empty());  // the sheet belongs to another contract period

    // Every output column at once, the referring doctor joined and a quote in a name harmless.
    Conditions all;
    all.columns.fill(true);
    // The name is bound, so it is compared as one odd string that no patient has. Pasted into the
    // SQL, the quote would end the literal and the OR would widen the search.
    all.name = "ИВАН' OR '1'='1";
    EXPECT_TRUE(numbers(all).empty());
    all.name = "ИВАН";
    const auto s = build(all, 3, period1);
    const ResultList r = run(dm.SanvoroDB, s->sql, s->params);
    // Sheets 10 to 13 of patient 40, from both periods; no date is set.
    ASSERT_EQ(r.rows.size(), 4u);
    EXPECT_EQ(r.rows[0].value(r.fieldIndex("DOC_FN")).toString(), "ДИМОВА");
    EXPECT_EQ(r.rows[0].value(r.fieldIndex("TOWN")).toString(), "БУРГАС");
    // A grid column whose field is not in the result would have no data to show, so each one is
    // looked up by name.
    for (const GridColumn& g : s->columns) EXPECT_GE(r.fieldIndex(g.field), 0) << g.field.toStdString();
}

TEST_F(RecordSearchDbTest, WordSearchIgnoresCaseTakesWildcardsLiterallyAndCountsEverySheet)
{
    // Here the last day is given as 31 March itself, unlike the half-open period of the sheet
    // search.
    const QDate from(2025, 3, 1), to(2025, 3, 31);
    WordResult r = wordSearch(dm.SanvoroDB, "кашлица", TextField::Therapy, from, to);
    // 11 "Кашлица суха", 14 "КАШЛИЦА", 15 "кашлица" (any doctor); 28 Feb is outside, both ends inside.
    EXPECT_EQ(r.list.rows.size(), 3u);
    EXPECT_EQ(r.count, 3);
    // As a wildcard, "%" would match all four March sheets: 11, 12, 14 and 15.
    EXPECT_EQ(wordSearch(dm.SanvoroDB, "%", TextField::Therapy, from, to).count, 1);  // only "100% ясно"
    // No text contains an underscore; taken as "any one character" it would have matched these
    // sheets too.
    EXPECT_EQ(wordSearch(dm.SanvoroDB, "_", TextField::Therapy, from, to).count, 0);
    // sheet() fills only the therapy, so the same word finds nothing in another field.
    EXPECT_EQ(wordSearch(dm.SanvoroDB, "кашлица", TextField::Anamnesis, from, to).count, 0);

    // Two sheets with one number and one text are listed once and counted twice.
    sheet(3, 40, 14, QDate(2025, 3, 20), 1, "КАШЛИЦА");
    r = wordSearch(dm.SanvoroDB, "кашлица", TextField::Therapy, from, to);
    EXPECT_EQ(r.list.rows.size(), 3u);
    // The new sheet repeats number 14 and its text, so the list keeps 3 rows while the count goes
    // from 3 to 4.
    EXPECT_EQ(r.count, 4);
}

namespace {

// Writes the form to a temporary PDF and returns what pdftotext reads from it. An empty string
// means that the tool was not found, the PDF could not be written or nothing was read; the callers
// fail on it. The directory is removed on return, so the output is read before that.
QString pdfText(const report::ReportForm& form)
{
    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (pdftotext.isEmpty()) return {};
    QTemporaryDir tmp;
    const QString pdf = tmp.filePath(QStringLiteral("list.pdf"));
    if (!report::ReportPainter::writePdf(form, pdf)) return {};
    QProcess p;
    // "-layout" keeps the words of a printed row together on one line, and the final "-" sends the
    // text to standard output.
    p.start(pdftotext, {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    p.waitForFinished(test::kSlowMachineMs);
    return QString::fromUtf8(p.readAllStandardOutput());
}

}  // namespace

TEST(RecordSearchPrint, TheListRepeatsItsHeadsOnEveryPageAndEndsWithTheTotalAndSignature)
{
    ResultList rows;
    rows.fields = {"AMBULATLIST_NUM", "OBSERV_DATA", "P_FAMNAME"};
    // The numbers run from 1000 to 1119, so the first and the last row can be recognised in the
    // text, and 120 rows are enough for several pages.
    for (int i = 0; i < 120; ++i) rows.rows.push_back({1000 + i, QDate(2025, 3, 1), QStringLiteral("ИВАНОВ")});
    // The second value of each column is its share of the width; the three add up to 1.
    const std::vector<PrintColumn> cols = {{{"AMBULATLIST_NUM", "Номер"}, 0.2},
                                           {{"OBSERV_DATA", "Дата"}, 0.3},
                                           {{"P_FAMNAME", "Пациент-Фамилия"}, 0.5}};
    const report::ReportForm form = listReport(kReportTitle, "Условия: , име на пациента = ИВАН", cols, rows, 120);
    ASSERT_GE(form.pageCount(), 3);
    const QString text = pdfText(form);
    // Without the text nothing below could be checked, so a machine lacking the tool fails the
    // test instead of passing it unnoticed.
    if (text.isEmpty()) FAIL() << "pdftotext is not installed (scripts/install-deps.sh installs poppler-utils)";
    // pdftotext ends each page with a form feed, so the split leaves an empty piece after the last
    // one; skipping it makes the pieces match the pages.
    const QStringList pages = text.split(QLatin1Char('\f'), Qt::SkipEmptyParts);
    ASSERT_EQ(pages.size(), form.pageCount());
    for (const QString& page : pages) {
        EXPECT_TRUE(page.contains(kReportTitle));
        EXPECT_TRUE(page.contains("Условия: , име на пациента = ИВАН"));
        EXPECT_TRUE(page.contains("Пациент-Фамилия"));
    }
    EXPECT_TRUE(pages.first().contains("1000"));
    EXPECT_TRUE(pages.first().contains("01.03.2025"));
    // The total belongs after the last row, so it must not show up where the list merely
    // continues.
    EXPECT_FALSE(pages.first().contains("Общ брой"));
    EXPECT_TRUE(pages.last().contains("1119"));
    EXPECT_TRUE(pages.last().contains("Общ брой : 120"));
    EXPECT_TRUE(pages.last().contains("Подпис и печат на лекаря: ........."));
}

TEST(RecordSearchPrint, WordLinesStartAtTheThirdLineAndBreakOntoNewPages)
{
    ResultList rows;
    rows.fields = {"AMBULATLIST_NUM", "TERAPY"};
    // The line break inside the text is deliberate: the check further down expects it to be
    // printed as one line, "1 - кашлица ред 1".
    for (int i = 0; i < 70; ++i) rows.rows.push_back({i + 1, QStringLiteral("кашлица\r\nред %1").arg(i + 1)});
    const report::ReportForm form = wordReport(rows);
    ASSERT_EQ(form.pageCount(), 2);
    const auto& first = form.elements(0);
    // A line is 120 units high at 600 units to the inch, which is 5.08 mm. The first page starts
    // three lines down, at 15.24 mm, and the next page starts one line down, at 5.08 mm.
    EXPECT_NEAR(first.front().rect.top(), 3 * 120 * 25.4 / 600, 0.01);
    EXPECT_NEAR(form.elements(1).front().rect.top(), 120 * 25.4 / 600, 0.01);
    // No line may run past the lower edge; the break to a new page has to come before that.
    for (const auto& e : first) EXPECT_LE(e.rect.bottom(), form.pageSizeMm().height());
    EXPECT_EQ(first.front().font.pointSize, 10);
    const QString text = pdfText(form);
    if (text.isEmpty()) FAIL() << "pdftotext is not installed (scripts/install-deps.sh installs poppler-utils)";
    EXPECT_TRUE(text.contains("1 - кашлица ред 1"));
    // value(1) is the second page's text, or an empty string if there is none, so a missing page
    // fails the check instead of reading out of range.
    EXPECT_TRUE(text.split(QLatin1Char('\f')).value(1).contains("70 - кашлица ред 70"));
}
