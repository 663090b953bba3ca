// The month's counts of the GP's statement: persons on and beside every age bound, sheets in and out of the
// period, pregnancies, exempt and other-region patients, and "Изчисли" on the grids' texts.

#include "fixtures/EdgePatients.h"
#include "fixtures/FormerPatients.h"
#include "fixtures/RecordReads.h"
#include "fundreports/ReportFixture.h"
#include "fundreports/StatementFigures.h"
#include "fundreports/StatementNumber.h"
#include "fundreports/StatementPeriod.h"
#include "fundreports/StatementSums.h"
#include "platform/db/Query.h"
#include "platform/db/StatementPlans.h"

namespace quorvel::test {
namespace {

using fundreports::StatementCounts;
using fundreports::StatementFigures;
using fundreports::StatementNumber;
using fundreports::StatementPeriod;
using fundreports::StatementSums;
using fundreports::TextGrid;

TEST(StatementPeriod, DefaultMonthAndQuarterAndBounds)
{
    struct Case {
        QDate today, from, to, quarter;
    } cases[] = {
        {QDate(2024, 1, 6), QDate(2023, 12, 1), QDate(2023, 12, 31), QDate(2023, 10, 1)},
        {QDate(2024, 1, 7), QDate(2024, 1, 1), QDate(2024, 1, 31), QDate(2024, 1, 1)},
        {QDate(2024, 3, 3), QDate(2024, 2, 1), QDate(2024, 2, 29), QDate(2024, 1, 1)},
        {QDate(2023, 3, 3), QDate(2023, 2, 1), QDate(2023, 2, 28), QDate(2023, 1, 1)},
        {QDate(2024, 12, 31), QDate(2024, 12, 1), QDate(2024, 12, 31), QDate(2024, 10, 1)},
        {QDate(2024, 7, 1), QDate(2024, 6, 1), QDate(2024, 6, 30), QDate(2024, 4, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.today.toString(Qt::ISODate).toStdString());
        const StatementPeriod p = StatementPeriod::byDefault(c.today);
        EXPECT_EQ(p.from, c.from);
        EXPECT_EQ(p.to, c.to);
        EXPECT_EQ(p.quarterFrom, c.quarter);
    }
    // Only the end's month counts: 1 and 31 March give the same bound.
    EXPECT_EQ(StatementPeriod::bound(QDate(2024, 3, 31), 18), QDate(2006, 3, 1));
    EXPECT_EQ(StatementPeriod::bound(QDate(2024, 3, 1), 18), QDate(2006, 3, 1));
}

TEST(StatementNumber, WritesAndReadsGridTexts)
{
    const StatementNumber n(QStringLiteral(","));
    for (const char* text : {"0", "12,5", "180", "0,05", "-5,3", "1,995", "0,005", "123456,8", "1,234568E07"})
        EXPECT_EQ(n.money(*n.value(QString::fromUtf8(text))), QString::fromUtf8(text)) << text;
    EXPECT_EQ(n.money(*n.value(QStringLiteral("123456,78"))), QStringLiteral("123456,8"));
    for (const char* bad : {"", " ", "abc", "12.5", "1,2,3", "12 5", ",", "-", "1 000"})
        EXPECT_FALSE(n.value(QString::fromUtf8(bad)).has_value()) << bad;
    EXPECT_EQ(StatementNumber::fromDatabase(QStringLiteral("12.50"))->plain(), QStringLiteral("12.5"));
    EXPECT_FALSE(StatementNumber::fromDatabase(QVariant()).has_value());
    EXPECT_EQ(n.count(-3), QStringLiteral("-3"));
}

TextGrid emptyGrid(int columns, int rows)
{
    TextGrid g;
    for (int r = 0; r < rows; ++r) g << QStringList(columns, QString());
    return g;
}

TEST(StatementSums, ProductsTotalsAndTypedRows)
{
    const StatementNumber n(QStringLiteral(","));
    TextGrid g = emptyGrid(4, 34), g7 = emptyGrid(4, 4);
    auto set = [&](int row, const char* count, const char* price) {
        g[row][1] = QString::fromUtf8(count);
        g[row][2] = QString::fromUtf8(price);
    };
    set(2, "1500", "2,73");       // 4095
    set(3, "40", "");             // counts only: keeps its sum
    g[3][3] = QStringLiteral("старо");
    set(7, "2800", "12,35");      // 34580
    set(8, "abc", "5");           // not a number: keeps its text, 0 in the total
    g[8][3] = QStringLiteral("7,5");
    set(9, "1501", "100,01");     // 150115,01, written with seven digits: 150115
    set(13, "150", "1,2");        // 180
    set(15, "3", "0,333");        // 0,999 exactly
    set(16, "7", "");             // price emptied: old sum stays and is added
    g[16][3] = QStringLiteral("20,25");
    set(22, "2", "10,5");         // 21
    set(25, "12345678", "1");     // 12 345 678: exponent form
    g[29][3] = QStringLiteral("100");
    g[30][3] = QStringLiteral("0,01");
    g[31][2] = QStringLiteral("55,55");
    g[31][3] = QStringLiteral("old");
    g[32][2] = QStringLiteral("-3");
    g7[1][1] = QStringLiteral("3"), g7[1][2] = QStringLiteral("2,40");
    g7[2][1] = QStringLiteral("7"), g7[2][2] = QStringLiteral("0,285");
    g7[3][1] = QStringLiteral("x"), g7[3][2] = QStringLiteral("1,40");

    StatementSums(n).calculate(g, g7);

    EXPECT_EQ(g[2][3], QStringLiteral("4095"));
    EXPECT_EQ(g[3][3], QStringLiteral("старо"));
    EXPECT_EQ(g[7][3], QStringLiteral("34580"));
    EXPECT_EQ(g[8][3], QStringLiteral("7,5"));
    EXPECT_EQ(g[9][3], QStringLiteral("150115"));
    EXPECT_EQ(g[10][3], QStringLiteral("188797,5"));  // 4095 + 34580 + 7,5 + 150115 as the cells read
    EXPECT_EQ(g[13][3], QStringLiteral("180"));
    EXPECT_EQ(g[15][3], QStringLiteral("0,999"));
    EXPECT_EQ(g[16][3], QStringLiteral("20,25"));
    EXPECT_EQ(g[19][3], QStringLiteral("201,249"));   // 180 + 0,999 + 20,25
    EXPECT_EQ(g[22][3], QStringLiteral("21"));
    EXPECT_EQ(g[25][3], QStringLiteral("1,234568E07"));
    EXPECT_EQ(g[31][3], QStringLiteral("55,55"));
    EXPECT_EQ(g[32][3], QStringLiteral("-3"));
    // 188797,5 + 201,249 + 21 + 12345680 + 100 + 0,01 + 55,55 = 12534855,309: seven digits in exponent form
    EXPECT_EQ(g[33][3], QStringLiteral("1,253486E07"));
    EXPECT_EQ(g7[1][3], QStringLiteral("7,2"));
    EXPECT_EQ(g7[2][3], QStringLiteral("1,995"));
    EXPECT_EQ(g7[3][3], QStringLiteral("0"));
}

// May 2024: B(1) = 1.5.2023, B(2) = 1.5.2022, B(7) = 1.5.2017, B(18) = 1.5.2006, B(60) = 1.5.1964,
// B(63) = 1.5.1961, B(65) = 1.5.1959.
class StatementFiguresTest : public ReportTest {
protected:
    void SetUp() override
    {
        ReportTest::SetUp();
        execute("INSERT INTO CODEIMMUNIZATIONS (IMMUNPROG_ID, IMMUNPROG_CODE) VALUES (1, '01')");
        execute("INSERT INTO CODEIMMUNIZATIONS (IMMUNPROG_ID, IMMUNPROG_CODE) VALUES (2, '35')");
        execute("INSERT INTO CODEIMMUNIZATIONS (IMMUNPROG_ID, IMMUNPROG_CODE) VALUES (3, '40')");
    }

    int person(const QDate& born, const QVariantMap& more = {})
    {
        const int id = ++lastPatient;
        QVariantMap row{{"PATIENT_ID", id}, {"EGN", QString::number(7000000000LL + id)}, {"BORN_DATE", born},
                        {"PAT_ACTIV", 1}, {"ZOSL", 1}};
        insert("PATIENT", row, more);
        return id;
    }
    void sheet(int patient, const QDate& date, const QVariantMap& extra = {}) { addSheet(patient, ++number, date, extra); }
    // A sheet outside every programme, not paid by the patient.
    static QVariantMap plain(QVariantMap more = {})
    {
        QVariantMap m{{"PROFILAKT_OBS", 0}, {"DISP_OBS", 0}, {"PAY_OBSERV", 0}};
        for (auto it = more.begin(); it != more.end(); ++it) m[it.key()] = it.value();
        return m;
    }

    void seedPractice()
    {
        const QDate in(2024, 5, 15);
        const QVariantMap prof{{"PROFILAKT_OBS", 1}};
        const QVariantMap childReg{{"CH_REG_DATE", QDate(2023, 6, 1)}};
        const int p1 = person(QDate(2023, 5, 1), childReg);            // on B(1): 0-1
        sheet(p1, in, {{"PROFILAKT_OBS", 1}, {"IMMUNTYPE_ID1", 1}, {"IMMUNTYPE_ID", 1}});
        sheet(p1, QDate(2024, 4, 30), prof);                          // before the period
        sheet(p1, QDate(2024, 6, 1), prof);                           // after it
        const int p2 = person(QDate(2023, 4, 30), childReg);          // beside B(1): 1-2
        sheet(p2, QDate(2024, 5, 1), prof);
        person(QDate(2022, 5, 1));                                    // on B(2): 1-2
        person(QDate(2022, 4, 30), {{"CH_REG_DATE", QDate(2022, 6, 1)}, {"CH_UNREG_DATE", QDate(2023, 1, 1)}});  // 2-7
        const int p4 = person(QDate(2017, 5, 1));                     // on B(7): 2-7
        sheet(p4, QDate(2024, 5, 31), prof);
        const int p5 = person(QDate(2006, 5, 1));                     // on B(18): 7-18
        sheet(p5, in, prof);
        sheet(p5, in, {{"NOT_DISPANS_18", 1}});                       // a child: not adult prophylaxis
        const int p6 = person(QDate(2006, 4, 30));                    // beside B(18): 18-65
        sheet(p6, in, {{"NOT_DISPANS_18", 1}});
        sheet(p6, in, {{"DISP_OBS", 1}});
        const int p7 = person(QDate(1964, 4, 30), {{"SEX", QStringLiteral("Ж")}});  // a woman over 60
        sheet(p7, in);
        sheet(p7, in);
        const int p8 = person(QDate(1964, 5, 1), {{"SEX", QStringLiteral("ж")}});   // on B(60): not yet 60
        sheet(p8, in);
        const int p9 = person(QDate(1961, 4, 30), {{"SEX", QStringLiteral("M")}, {"FREE_OFCHARGE", 1}});  // Latin M, 63
        sheet(p9, in);
        const int p10 = person(QDate(1963, 1, 1), {{"SEX", QStringLiteral("М")}, {"FREE_OFCHARGE", 1}});  // a man of 61
        sheet(p10, in);
        const int p11 = person(QDate(1959, 4, 30), {{"SEX", QStringLiteral("Ж")}, {"FREE_OFCHARGE", 1}});  // over 65
        sheet(p11, in);
        const int p12 = person(QDate(1959, 5, 1), {{"SEX", QStringLiteral("м")}});  // on B(65): still 18-65
        sheet(p12, in);
        const int p13 = person(QDate(1940, 1, 1), {{"SEX", QStringLiteral("М")}, {"ZOSL", 0}});  // not insured
        sheet(p13, in);
        // Struck off, from another region: counted as a visit from another region all the same.
        const int p14 = person(QDate(1990, 1, 1), {{"PAT_ACTIV", 0}, {"LOC_RZOK", QStringLiteral("02")},
                                                    {"HELT_REGION", QStringLiteral("05")}});
        sheet(p14, in, plain());
        const int p15 = person(QDate(1980, 2, 2), {{"DISPANS", 1}});
        insert("PREGAN", {{"PREG_ID", 1}, {"PATIENT_ID", p15}, {"INCL_REGISTER_DATE", QDate(2024, 1, 1)}}, {});
        insert("PREGAN", {{"PREG_ID", 2}, {"PATIENT_ID", p15}, {"INCL_REGISTER_DATE", QDate(2022, 1, 1)}}, {});
        sheet(p15, in, {{"COMMPROG_NUM", QStringLiteral("01")}, {"PROFILAKT_OBS", 1}});
        sheet(p15, in, plain({{"IMMUNTYPE_ID2", 2}, {"IMMUNTYPE_ID3", 3}}));  // two adult immunisations, one sheet
        sheet(p15, in, plain());
        sheet(p15, in, plain({{"PAY_OBSERV", 1}}));                          // paid by the patient
        const int p16 = person(QDate(1985, 1, 1));
        insert("PREGAN", {{"PREG_ID", 3}, {"PATIENT_ID", p16}, {"INCL_REGISTER_DATE", QDate(2023, 1, 1)},
                          {"EXCL_REGISTER_DATE", QDate(2023, 9, 1)}},
               {});
        const int p17 = person(QDate(1970, 1, 1), {{"LOC_RZOK", QStringLiteral("22")}, {"HELT_REGION", QStringLiteral("01")}});
        sheet(p17, in, plain());  // the doctor's own region
    }

    StatementCounts run() { return StatementFigures(dm.SanvoroDB).count(QDate(2024, 5, 1), QDate(2024, 5, 31), 3); }

    int number = 0;
};

TEST_F(StatementFiguresTest, EveryCellOfTheMonth)
{
    seedDoctor({{"LOC_RZOK", QStringLiteral("22")}, {"HELT_REG", QStringLiteral("01")}});
    seedPractice();
    const StatementCounts c = run();
    // Row 32: X = 14 sheets outside the programmes and unpaid (every sheet of the period but the five
    // prophylactic ones, the dispensary one, the maternal one and the paid one; null flags read "no"), less the
    // 2 adult immunisations and the 1 other-region visit: 11.
    const std::map<int, qint64> grid1{{2, 6},  {3, 1},  {4, 2},  {5, 2},  {6, 1},  {7, 9},  {8, 1},  {9, 16},
                                      {12, 1}, {13, 1}, {14, 1}, {15, 1}, {16, 1}, {17, 1}, {18, 2}, {21, 1},
                                      {22, 1}, {24, 1}, {25, 1}, {26, 1}, {27, 2}, {28, 1}, {32, 11}};
    EXPECT_EQ(c.grid1, grid1);
    // The exempt of 60 to 65: the Latin-M man of 63 and the man of 61, either sex.
    const std::map<int, qint64> grid6{{1, 9}, {2, 4}, {3, 2}, {4, 2}, {5, 2}, {6, 1}, {7, 1}, {8, 1}, {9, 0}, {10, 1}};
    EXPECT_EQ(c.grid6, grid6);
    EXPECT_EQ(c.feeCount, 2);  // 2 + 2 + 1 + 0 - 2 - 1
    // Running twice gives the same figures.
    EXPECT_EQ(run().grid1, grid1);
}

TEST_F(StatementFiguresTest, EachPatientsPregnanciesAreFoundThroughTheirIndex)
{
    // The persons' count asks about every patient's pregnancies: read whole for each patient, the statement costs
    // the square of the practice.
    seedDoctor();
    dm.SanvoroDB.clearStatementCache();  // every statement prepared again, and so seen here
    QStringList plans;
    db::setPlanObserver(dm.SanvoroDB, [&plans](const QString& sql, const QString& plan) {
        if (sql.contains(QLatin1String("PREGAN"))) plans << plan;
    });
    run();
    db::setPlanObserver(dm.SanvoroDB, {});
    ASSERT_FALSE(plans.isEmpty());
    for (const QString& plan : std::as_const(plans)) {
        EXPECT_TRUE(plan.contains(QLatin1String("G INDEX (IX_PREGAN_PATIENT)"))) << plan.toStdString();
        EXPECT_FALSE(plan.contains(QLatin1String("G NATURAL"))) << plan.toStdString();
    }
}

TEST_F(StatementFiguresTest, DoctorWithoutRegionCodesLeavesTheRegionRow)
{
    seedDoctor({{"LOC_RZOK", QVariant()}, {"HELT_REG", QStringLiteral("01")}});
    seedPractice();
    const StatementCounts c = run();
    EXPECT_EQ(c.grid1.count(28), 0u);
    EXPECT_EQ(c.grid1.at(32), 12);  // 14 - 2: nothing is taken off for other regions
    EXPECT_EQ(c.grid1.at(27), 2);
}

TEST_F(StatementFiguresTest, PeriodBackwardsCountsNoSheets)
{
    seedDoctor();
    seedPractice();
    const StatementCounts c = StatementFigures(dm.SanvoroDB).count(QDate(2024, 5, 31), QDate(2024, 5, 1), 3);
    EXPECT_EQ(c.grid1.at(2), 6);
    EXPECT_EQ(c.grid1.at(13), 0);
    EXPECT_EQ(c.grid1.at(32), 0);
    EXPECT_EQ(c.feeCount, 0);
}

// A month of five sheets in which each counting rule of the statement moves a figure, worked out by hand from the
// steps (May 2024: B(60) = 1.5.1964, B(63) = 1.5.1961, B(65) = 1.5.1959; the doctor's region is 22/01):
//   A  a man of 44 from region 02/05, an adult immunisation (code 35), flags 0, unpaid
//   B  an exempt man of 61 ("М", born 1.1.1963), every flag and PAY_OBSERV null
//   C  a woman of 61 ("Ж", born 1.1.1963), flags 0
//   D  a man of 64 written with a Latin "M" (born 1.3.1960), flags 0
//   E  a woman of 34 from region 05/16, every flag and PAY_OBSERV null
TEST_F(StatementFiguresTest, OneMonthWhereEveryRuleCounts)
{
    seedDoctor({{"LOC_RZOK", QStringLiteral("22")}, {"HELT_REG", QStringLiteral("01")}});
    const QDate day(2024, 5, 15);
    const QVariantMap nulls{{"PROFILAKT_OBS", QVariant()}, {"DISP_OBS", QVariant()}, {"PAY_OBSERV", QVariant()}};
    sheet(person(QDate(1980, 1, 1), {{"SEX", QStringLiteral("М")}, {"LOC_RZOK", QStringLiteral("02")},
                                     {"HELT_REGION", QStringLiteral("05")}}),
          day, plain({{"IMMUNTYPE_ID", 2}}));
    sheet(person(QDate(1963, 1, 1), {{"SEX", QStringLiteral("М")}, {"FREE_OFCHARGE", 1}}), day, nulls);
    sheet(person(QDate(1963, 1, 1), {{"SEX", QStringLiteral("Ж")}}), day, plain());
    sheet(person(QDate(1960, 3, 1), {{"SEX", QStringLiteral("M")}}), day, plain());
    sheet(person(QDate(1990, 1, 1), {{"SEX", QStringLiteral("Ж")}, {"LOC_RZOK", QStringLiteral("05")},
                                     {"HELT_REGION", QStringLiteral("16")}}),
          day, nulls);
    const StatementCounts c = run();

    // Step 7, women of 60 to 65: C.                                    1
    // Step 8, men of 63 to 65: D, a Latin "M" is a man.                 1
    // Step 9, the exempt of 60 to 65 of either sex: B.                  1
    // Steps 11 to 13, over 65: nobody.                                  0
    EXPECT_EQ(c.grid6.at(3), 1);
    EXPECT_EQ(c.grid6.at(4), 1);
    EXPECT_EQ(c.grid6.at(5), 1);
    // Step 13a: 1 + 1 + 0 + 0 - 1 - 0.                                  1
    EXPECT_EQ(c.feeCount, 1);
    // Step 21, adult immunisations: A.                                  1
    EXPECT_EQ(c.grid1.at(27), 1);
    // Step 27, R: sheets from other regions not paid: A, and E whose null PAY_OBSERV is "not paid".   2
    EXPECT_EQ(c.grid1.at(28), 2);
    // Step 28: X = A, B, C, D, E (null flags are "no") = 5; 5 - 1 - 2, A taken off in both counts.   2
    EXPECT_EQ(c.grid1.at(32), 2);

    // "Изчисли" on these counts with prices of three decimals: row 27, 1 x 0,005 = 0,005; row 28,
    // 2 x 0,285 = 0,57; the total of row 33 is 0,575, nothing rounded to the stotinka on the way.
    const StatementNumber n(QStringLiteral(","));
    TextGrid g = emptyGrid(4, 34), g7 = emptyGrid(4, 4);
    for (int row : {27, 28}) g[row][1] = n.count(c.grid1.at(row));
    g[27][2] = QStringLiteral("0,005");
    g[28][2] = QStringLiteral("0,285");
    StatementSums(n).calculate(g, g7);
    EXPECT_EQ(g[27][3], QStringLiteral("0,005"));
    EXPECT_EQ(g[28][3], QStringLiteral("0,57"));
    EXPECT_EQ(g[33][3], QStringLiteral("0,575"));
}

TEST_F(StatementFiguresTest, ExactDecimalsFromTheDatabase)
{
    execute("UPDATE COMMONDATA SET OPL_NIGHT_PRICE = 1234567890123.45, OPL_CAPITAC_0_PRICE = 0.1");
    db::Transaction tra(dm.SanvoroDB, db::TransactionParams::report());
    db::Query q(dm.SanvoroDB, tra);
    q.setExactDecimals(true);
    q.setSql(QStringLiteral("SELECT OPL_NIGHT_PRICE, OPL_CAPITAC_0_PRICE, -OPL_CAPITAC_0_PRICE, OPL_MAICHINO_PRICE,"
                            " CAST(-0.05 AS NUMERIC(9,2)) FROM COMMONDATA"));
    q.open();
    EXPECT_EQ(q.field(0), QVariant(QStringLiteral("1234567890123.45")));
    EXPECT_EQ(q.field(1), QVariant(QStringLiteral("0.10")));
    EXPECT_EQ(q.field(2), QVariant(QStringLiteral("-0.10")));
    EXPECT_FALSE(q.field(3).isValid());
    EXPECT_EQ(q.field(4), QVariant(QStringLiteral("-0.05")));
}

// The persons on the practice's list are counted over the registered patients alone, as the earlier statement
// counted them (it read every patient in storage order): the figures of the edge patients and of those born on and
// beside every bound stay the same once everyone else is gone, and no patient is read in storage order.
TEST_F(StatementFiguresTest, ThePersonsAreThoseOfTheEarlierStatementReadAlongAnIndex)
{
    seedDoctor();
    const QDate to(2024, 5, 31);
    QList<QDate> bounds;
    for (int years : {1, 2, 7, 18, 65}) bounds << StatementPeriod::bound(to, years);
    addEdgePatients(dm.SanvoroDB, 100, {bounds, {}, {}});
    addFormerPatients(dm.SanvoroDB, 300, 5000, QDate(2023, 6, 1));
    // Pregnancies on the register of a registered patient and of one who left.
    execute("INSERT INTO PREGAN (PREG_ID, PATIENT_ID, INCL_REGISTER_DATE) SELECT PATIENT_ID, PATIENT_ID, DATE '2024-01-01' "
            "FROM PATIENT WHERE PATIENT_ID IN (100, 101)");
    const std::vector<int> persons{2, 3, 4, 5, 6, 7, 8, 12, 14, 21, 24};
    const auto personsOf = [&persons](const StatementCounts& c) {
        std::map<int, qint64> out;
        for (int row : persons) out[row] = c.grid1.count(row) ? c.grid1.at(row) : 0;
        return out;
    };
    const TableReads before = tableReads(dm.SanvoroDB, "PATIENT");
    const std::map<int, qint64> all = personsOf(run());
    const TableReads read = tableReads(dm.SanvoroDB, "PATIENT") - before;
    EXPECT_EQ(read.sequential, 0);
    for (int row : persons) EXPECT_GT(all.at(row), 0) << "row " << row << " counts nobody: the edges miss it";

    execute("DELETE FROM PREGAN WHERE PATIENT_ID IN (SELECT PATIENT_ID FROM PATIENT WHERE PAT_ACTIV IS DISTINCT FROM 1)");
    execute("DELETE FROM PATIENT WHERE PAT_ACTIV IS DISTINCT FROM 1");
    EXPECT_EQ(personsOf(run()), all);
}

}  // namespace
}  // namespace quorvel::test
