// The joint figures of a group practice: nastr.txt naming the logged-in doctor's own database gives that
// doctor's month, two databases add up with their procedures merged by code, blank lines are skipped, a database
// that cannot be read is named and changes nothing, and the main connection stays on the doctor's database.

#include <QFile>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTableWidget>

#include "fundreports/ReportFixture.h"
#include "fundreports/SpecialistFigures.h"
#include "fundreports/SpecialistStatement.h"
#include "fundreports/SpecialistStatementGroup.h"
#include "fundreports/StandReg.h"

namespace quorvel::test {
namespace {

using fundreports::Decimal;
using fundreports::HighlySpecialised;
using fundreports::SpecialistCounts;
using fundreports::SpecialistGroupRun;
using fundreports::SpecialistPeriod;
using fundreports::TSpecZaMed;
using fundreports::TStandReg;

// These strings are stored as they stand in AMB_OBS_SUB, so a change of spelling here would move
// the seeded visits out of the kinds the report counts.
const QString kFirst = QStringLiteral("първичен");
const QString kSecond = QStringLiteral("вторичен");

// Each test starts with one seeded practice at dbPath, which is also the database the main
// connection has open. Tests that need a second practice build it with secondDatabase(), list the
// paths in nastr.txt and compare the joint window with a window computed for the doctor alone.
class GroupRunTest : public ReportTest {
protected:
    void SetUp() override
    {
        ReportTest::SetUp();
        // The expected cells are written with a decimal comma, such as "24,68" and "10,5", so the
        // grids must format under the Bulgarian locale. The default locale belongs to the whole
        // process, which is why TearDown() puts the C locale back.
        QLocale::setDefault(QLocale(QLocale::Bulgarian, QLocale::Bulgaria));
        // The code agrees with the CODEDOCTORS row and the SIMP_ID that seedPractice() writes. The
        // first test changes it later, to show that the joint run does not depend on it.
        CommonVar.SpecialtyCode = 25;
        seedPractice({"10.01", "10.02"});
        // These prices go into the doctor's own database only, as secondDatabase() calls
        // seedPractice() without repeating this update.
        execute("UPDATE COMMONDATA SET PRICE_CONSULT = 12.5, PRICE_SURGERY = 20");
    }
    void TearDown() override
    {
        QLocale::setDefault(QLocale::c());
        ReportTest::TearDown();
    }

    // A surgeon's February on the database at dbPath: consultations, surgical procedures (two on one sheet),
    // dispensary and maternal visits of both kinds, commission work, a laboratory referral and the highly
    // specialised procedures of the codes given, each done once.
    void seedPractice(std::initializer_list<const char*> highlySpecialised)
    {
        execute("INSERT INTO CODEDOCTORS (DOCT_ID, DOCT_CODE) VALUES (25, '25')");
        seedDoctor({{"SIMP_ID", 25}});
        insert("CODEPROCEDURE", {{"PROCEDURE_ID", 1}},
               {{"PROCEDURE_CODE", QStringLiteral("01.01")}, {"PROCEDURE_NAME", QStringLiteral("Шев")}, {"SURGERPROCED", 1}, {"VSD", 0}});
        insert("CODEPROCEDURE", {{"PROCEDURE_ID", 2}},
               {{"PROCEDURE_CODE", QStringLiteral("01.02")}, {"PROCEDURE_NAME", QStringLiteral("Превръзка")}, {"SURGERPROCED", 1}, {"VSD", 0}});
        // Procedure ids start at 101, clear of the two surgical procedures with ids 1 and 2. The
        // last id used is needed again at the end, to give each code its sheet.
        int id = 100;
        for (const char* code : highlySpecialised) {
            ++id;
            // The price follows the position in the list and not the code: id 101 costs 10.5 and
            // id 102 costs 11.5. The same code can therefore carry different prices in two
            // databases, which the merging test relies on.
            insert("CODEPROCEDURE", {{"PROCEDURE_ID", id}},
                   {{"PROCEDURE_CODE", QString::fromLatin1(code)}, {"PROCEDURE_NAME", QStringLiteral("Дейност %1").arg(id)},
                    {"VSD", 1}, {"PRICE", id - 90.5}});
        }
        // The patients are an adult and a child on the day of the visits, aged 44 and 9. In the
        // second number the month is written as 41, that is 1 + 40, the usual mark of a birth
        // after 1999.
        insert("PATIENT", {{"PATIENT_ID", 1}, {"EGN", QStringLiteral("8001010000")}},
               {{"BORN_DATE", QDate(1980, 1, 1)}, {"PAT_ACTIV", 1}, {"ZOSL", 1}, {"SEX", QStringLiteral("Ж")}});
        insert("PATIENT", {{"PATIENT_ID", 2}, {"EGN", QStringLiteral("1541010000")}},
               {{"BORN_DATE", QDate(2015, 1, 1)}, {"PAT_ACTIV", 1}, {"ZOSL", 1}, {"SEX", QStringLiteral("М")}});
        // This is the only priced referral, and it hangs on the first sheet through
        // OBS_MED_NAP1_ID. Its 12.34 is the amount that becomes 24.68 when two databases are
        // added.
        execute("INSERT INTO MEDNAPRAVL (NAP_ID, DOC_TYPE, NAP_DATE, PRICE) VALUES (1, '4', '2024-02-10', 12.34)");
        const auto consult = [](const QString& kind) {
            return QVariantMap{{"AMB_OBS_SUB", kind}, {"KONSULT_OBS", 1}, {"DISP_OBS", 0}, {"PROFILAKT_OBS", 0}, {"PAY_OBSERV", 0}};
        };
        // The map is taken by value, so the columns of a plain consultation stay as they were. On
        // a column present in both, the value from the second map wins.
        const auto with = [](QVariantMap m, const QVariantMap& more) {
            for (auto it = more.begin(); it != more.end(); ++it) m[it.key()] = it.value();
            return m;
        };
        const QDate day(2024, 2, 10);
        // Sheet numbers restart at 1 for each database. The same ids in both practices do not
        // clash, since each database is a file of its own.
        int n = 0;
        addSheet(1, ++n, day, with(consult(kFirst), {{"OBS_MED_NAP1_ID", 1}}));
        addSheet(2, ++n, day, consult(kFirst));
        // This sheet and the next carry both surgical procedures at once, one for each kind of
        // visit, so that counting procedures and counting sheets give different results.
        addSheet(1, ++n, day, with(consult(kFirst), {{"C_SIMP_1_ID", 1}, {"C_SIMP_2_ID", 2}}));
        addSheet(1, ++n, day, with(consult(kSecond), {{"C_SIMP_1_ID", 1}, {"C_SIMP_2_ID", 2}}));
        addSheet(1, ++n, day, consult(kSecond));
        for (const QString& kind : {kFirst, kSecond}) {
            addSheet(1, ++n, day, {{"AMB_OBS_SUB", kind}, {"DISP_OBS", 1}, {"PAY_OBSERV", 0}});
            addSheet(1, ++n, day, {{"AMB_OBS_SUB", kind}, {"PROFILAKT_OBS", 1}, {"COMMPROG_NUM", QStringLiteral("01")}, {"PAY_OBSERV", 0}});
        }
        addSheet(1, ++n, day, {{"DOC_TYPE", QStringLiteral("6")}, {"VISIT_TYPE", QStringLiteral("61")}, {"PAY_OBSERV", 0}});
        addSheet(1, ++n, day, {{"DOC_TYPE", QStringLiteral("6")}, {"VISIT_TYPE", QStringLiteral("5")}, {"PAY_OBSERV", 0}});
        addSheet(1, ++n, day, {{"AMB_OBS_SUB", kFirst}, {"PAY_OBSERV", 1}});
        // One sheet for each code, so each count is 1 in this database. With an empty list id is
        // still 100 and the loop does not run. Two codes bring the practice to 12 + 2 = 14 sheets.
        for (int k = 101; k <= id; ++k) addSheet(1, ++n, day, {{"C_SIMP_1_ID", k}});
    }

    // Another doctor's database beside the first, filled the same way.
    QString secondDatabase(std::initializer_list<const char*> highlySpecialised, const char* name = "Second.gdb")
    {
        // The seeding helpers write to whatever dbPath names, so the path is switched for the time
        // of the seeding and the doctor's own is kept here.
        const QString own = dbPath, other = home.file(QString::fromLatin1(name));
        createTestDatabase(other);
        dbPath = other;
        seedPractice(highlySpecialised);
        // The tests go on to use dbPath as the doctor's own database, both when they write
        // nastr.txt and when they check the main connection, so it must be back before returning.
        dbPath = own;
        return other;
    }

    // The bytes are written without text translation, so a test decides the line ends itself.
    // Opening for writing truncates the file, so a second call replaces the earlier list, and the
    // file is closed on return, before a window reads it.
    void writeNastr(const QByteArray& text)
    {
        QFile f(home.file(QStringLiteral("nastr.txt")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }

    std::unique_ptr<TSpecZaMed> window()
    {
        // The seeded sheets are dated 10 February 2024 and so fall into the month this date
        // selects. Each call gives a new window with its own grids, which lets a test hold two
        // results side by side.
        auto w = std::make_unique<TSpecZaMed>(dm, nullptr, QDate(2024, 3, 6));  // February, the quarter from January
        return w;
    }
    // The column comes before the row, the reverse of QTableWidget::item(). In StringGrid1 column
    // 0 is the caption, 1 the count and 2 the price.
    static QString cell(const QTableWidget* g, int column, int row) { return TStandReg::cell(g, column, row); }

    // The first pair of dates is the month and the second runs from the start of the quarter to
    // the end of that month. February ends on the 29th because 2024 is a leap year. It is needed
    // only where run() is called without a window.
    static inline const SpecialistPeriod kFebruary{QDate(2024, 2, 1), QDate(2024, 2, 29), QDate(2024, 1, 1),
                                                   QDate(2024, 2, 29)};
};

TEST_F(GroupRunTest, OwnDatabaseAloneGivesTheDoctorsOwnMonth)
{
    auto own = window();
    // The reference figures must be computed before the specialty code is changed below, as they
    // are meant to be the surgeon's.
    own->BitBtn1->click();
    ASSERT_TRUE(messages.records.empty()) << messages.texts().join(QLatin1Char('|')).toStdString();

    // Blank lines, a CR LF file and spaces around the path change nothing; a physiotherapist's log-in bills
    // nothing as physiotherapy in the joint figures.
    writeNastr("\r\n  \r\n" + QFile::encodeName(dbPath) + "  \r\n\r\n");
    CommonVar.SpecialtyCode = 23;
    auto group = window();
    // A leftover figure is planted in row 41, so the "0" expected there later shows that the run
    // writes the cell and does not merely leave it empty.
    TStandReg::setCell(group->StringGrid1, 1, 41, QStringLiteral("9"));
    group->BitBtn5Click();
    ASSERT_TRUE(messages.records.empty()) << messages.texts().join(QLatin1Char('|')).toStdString();
    // The label is hidden once a run has finished; the test of an unreadable database checks that
    // it stays visible after a failure.
    EXPECT_TRUE(group->Label7->isHidden());

    // Without these three checks the comparison below could pass on two windows full of noughts.
    ASSERT_NE(cell(own->StringGrid1, 1, 4), QStringLiteral("0"));  // the fixture reaches the surgeons' rows
    ASSERT_NE(cell(own->StringGrid1, 1, 11), QStringLiteral("0"));
    ASSERT_NE(cell(own->StringGrid1, 1, 6), QStringLiteral("0"));
    for (int r = 1; r <= 50; ++r) {
        // The seven procedure rows, 30 to 36, are captioned differently in the two windows and are
        // checked on their own below.
        if (r >= 30 && r <= 36) continue;
        EXPECT_EQ(cell(group->StringGrid1, 1, r), cell(own->StringGrid1, 1, r)) << "row " << r;
        EXPECT_EQ(cell(group->StringGrid1, 2, r), cell(own->StringGrid1, 2, r)) << "price row " << r;
    }
    EXPECT_EQ(cell(group->StringGrid1, 1, 41), QStringLiteral("0"));
    for (int r = 1; r <= 22; ++r)
        for (int c : {1, 2}) EXPECT_EQ(cell(group->StringGrid2, c, r), cell(own->StringGrid2, c, r)) << r << "/" << c;
    // Procedure rows by code alone; nothing of the financial report.
    EXPECT_EQ(cell(own->StringGrid1, 0, 30), QStringLiteral("10.01 Дейност 101"));
    EXPECT_EQ(cell(group->StringGrid1, 0, 30), QStringLiteral("10.01"));
    EXPECT_EQ(cell(group->StringGrid1, 1, 31), QStringLiteral("1"));
    EXPECT_EQ(cell(group->StringGrid1, 2, 31), cell(own->StringGrid1, 2, 31));
    // Only two codes were seeded, so row 32 is the first spare procedure row: it has no caption
    // but still shows a count of nought.
    EXPECT_TRUE(cell(group->StringGrid1, 0, 32).isEmpty());
    EXPECT_EQ(cell(group->StringGrid1, 1, 32), QStringLiteral("0"));
    for (int r = 1; r <= 12; ++r) EXPECT_TRUE(cell(group->StringGrid3, 1, r).isEmpty()) << r;
    EXPECT_TRUE(cell(group->StringGrid4, 1, 1).isEmpty());
}

TEST_F(GroupRunTest, TwoDatabasesAddUpWithProceduresMergedByCode)
{
    // Here 10.02 comes first in the list and costs 10.5, while in the doctor's own database it
    // comes second and costs 11.5.
    const QString other = secondDatabase({"10.02", "20.01"});
    auto own = window();
    own->BitBtn1->click();
    // The order of the lines matters: the second database is read later, so its price is the one
    // kept for a code found in both.
    writeNastr(QFile::encodeName(dbPath) + "\n" + QFile::encodeName(other) + "\n");
    auto group = window();
    group->BitBtn5->click();
    ASSERT_TRUE(messages.records.empty()) << messages.texts().join(QLatin1Char('|')).toStdString();
    // These rows come from the sheets that are the same in both practices, so the joint count must
    // be twice the doctor's own. Procedure rows cannot be checked this way, as the code lists
    // differ.
    for (int r : {2, 4, 5, 6, 9, 11, 12, 13, 27}) {
        const qint64 one = cell(own->StringGrid1, 1, r).toLongLong();
        EXPECT_EQ(cell(group->StringGrid1, 1, r), QString::number(2 * one)) << "row " << r;
    }
    // The one referral of 12.34 in each database gives 12.34 + 12.34 = 24.68, in the month's row
    // 12 and again in column 2 of row 15.
    EXPECT_EQ(cell(group->StringGrid2, 1, 12), QStringLiteral("24,68"));
    EXPECT_EQ(cell(group->StringGrid2, 2, 15), QStringLiteral("24,68"));
    // 10.01 from the first only, 10.02 in both (the later price), 20.01 from the second.
    const struct {
        int row;
        const char* code;
        const char* count;
        const char* price;
    } rows[] = {{30, "10.01", "1", "10,5"}, {31, "10.02", "2", "10,5"}, {32, "20.01", "1", "11,5"}};
    for (const auto& r : rows) {
        EXPECT_EQ(cell(group->StringGrid1, 0, r.row), QString::fromLatin1(r.code)) << r.row;
        EXPECT_EQ(cell(group->StringGrid1, 1, r.row), QString::fromLatin1(r.count)) << r.row;
        EXPECT_EQ(cell(group->StringGrid1, 2, r.row), QString::fromLatin1(r.price)) << r.row;
    }
    // Four seeded codes take only three rows, as the second 10.02 joins the first.
    EXPECT_TRUE(cell(group->StringGrid1, 0, 33).isEmpty());
}

// The addition works on plain figures, so this test needs neither a database nor a window.
TEST(SpecialistGroupAdd, SevenRowsOverAllDatabases)
{
    auto counts = [](std::initializer_list<std::pair<const char*, int>> procedures) {
        SpecialistCounts c;
        c.grid1[2] = 3;
        c.grid3[1] = 5;
        c.feeCount = 4;
        c.moneyMonth[12] = *Decimal::parse(QStringLiteral("0.1"), QStringLiteral("."));
        // Each code gets the name "Д" and no price. The number is its count of sheets, and nought
        // is allowed.
        for (auto [code, sheets] : procedures)
            c.highlySpecialised << HighlySpecialised{QString::fromLatin1(code), QStringLiteral("Д"), std::nullopt, sheets};
        return c;
    };
    SpecialistCounts sums;
    SpecialistGroupRun::add(sums, counts({{"a", 1}, {"b", 0}, {"c", 2}, {"d", 0}, {"e", 0}}));
    // The first five codes hold places 0 to 4. Here "c" joins its place with 2 + 3 = 5 sheets, "f"
    // takes place 5 although it was not done, "g" takes the last, and "h" and "i" find none left.
    SpecialistGroupRun::add(sums, counts({{"c", 3}, {"f", 0}, {"g", 1}, {"h", 2}, {"i", 0}}));
    ASSERT_EQ(sums.highlySpecialised.size(), 7);
    EXPECT_EQ(sums.highlySpecialised[2].code, QStringLiteral("c"));
    EXPECT_EQ(sums.highlySpecialised[2].sheets, 5);
    EXPECT_EQ(sums.highlySpecialised[6].code, QStringLiteral("g"));
    EXPECT_EQ(sums.beyondRows, QStringList{QStringLiteral("h Д")});  // "i" was not done: nothing to tell
    EXPECT_EQ(sums.grid1[2], 6);
    EXPECT_EQ(sums.moneyMonth[12], *Decimal::parse(QStringLiteral("0.2"), QStringLiteral(".")));
    // The figures behind the financial report are not summed: the 5 in grid3 and the fee count of
    // 4 were given in both sets, yet the totals keep their starting values.
    EXPECT_TRUE(sums.grid3.empty());
    EXPECT_EQ(sums.feeCount, 0);
}

TEST_F(GroupRunTest, ADatabaseThatCannotBeReadIsNamedAndChangesNothing)
{
    const QString missing = home.file(QStringLiteral("Missing.gdb"));
    // The readable database comes first, so there are already figures at hand when the second one
    // fails, and none of them may reach the grid.
    writeNastr(QFile::encodeName(dbPath) + "\n" + QFile::encodeName(missing) + "\n");
    auto w = window();
    // Row 2 holds a typed figure and row 3 is left empty, so both overwriting and filling in would
    // be noticed.
    TStandReg::setCell(w->StringGrid1, 1, 2, QStringLiteral("77"));
    w->BitBtn5->click();
    ASSERT_EQ(messages.records.size(), 1u);
    EXPECT_TRUE(messages.records[0].text.contains(missing));
    EXPECT_EQ(cell(w->StringGrid1, 1, 2), QStringLiteral("77"));
    EXPECT_TRUE(cell(w->StringGrid1, 1, 3).isEmpty());
    EXPECT_FALSE(w->Label7->isHidden());  // the run did not finish
    // The main connection never left the doctor's database.
    EXPECT_EQ(dm.SanvoroDB.path(), dbPath);
    // A query shows that the connection still works, beyond having the right path. The seeded
    // doctor has PROFF_ID 3, the same number the next test passes to run().
    EXPECT_EQ(db::scalar(dm.SanvoroDB, QStringLiteral("SELECT COUNT(*) FROM DOCTORS WHERE PROFF_ID = 3")).toInt(), 1);

    // No nastr.txt, or one without a path: said so, nothing computed.
    QFile::remove(home.file(QStringLiteral("nastr.txt")));
    w->BitBtn5->click();
    writeNastr("\r\n\r\n");
    w->BitBtn5->click();
    // The messages are not cleared between the runs, so the failed database is record 0, the
    // absent file record 1 and the file of blank lines record 2.
    ASSERT_EQ(messages.records.size(), 3u);
    EXPECT_TRUE(messages.records[1].text.contains(QStringLiteral("nastr.txt")));
    EXPECT_TRUE(messages.records[2].text.contains(QStringLiteral("nastr.txt")));
    EXPECT_EQ(cell(w->StringGrid1, 1, 2), QStringLiteral("77"));
}

TEST_F(GroupRunTest, TheMainConnectionServesOtherWindowsDuringTheRun)
{
    const QString other = secondDatabase({"10.01"});
    int calls = 0;
    // run() is called without a window so that the test can supply its own progress callback and
    // act between the databases.
    const SpecialistCounts sums = SpecialistGroupRun::run(
        {dbPath, other}, kFebruary, 3, db::ConnectOptions::fromSettings(), [&](int done, int total) {
            // The callback comes once for each database with the number done so far, starting at
            // 1, so done must agree with this counter.
            ++calls;
            EXPECT_EQ(done, calls);
            EXPECT_EQ(total, 2);
            EXPECT_EQ(dm.SanvoroDB.path(), dbPath);
            // Another window's read and write on the main connection while the run is between databases.
            EXPECT_EQ(db::scalar(dm.SanvoroDB, QStringLiteral("SELECT COUNT(*) FROM PATIENT")).toInt(), 2);
            // The statement is committed during the run, so it would fail here if the run held the
            // main connection or blocked writing to the doctor's database.
            EXPECT_GE(db::executeCommitted(dm.SanvoroDB, QStringLiteral("UPDATE COMMONDATA SET PRICE_RISKGR = ?"), {done}), 1);
        });
    // The checks inside the callback prove nothing unless it was called, hence the count.
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(sums.highlySpecialised.size(), 2);  // 10.01 in both, 10.02 in the first
    EXPECT_EQ(sums.highlySpecialised[0].sheets, 2);
}

}  // namespace
}  // namespace quorvel::test
