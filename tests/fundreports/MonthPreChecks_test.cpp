// The checks of the reporting month before the file: each check on a small month of its own, in both practice
// modes, and the stop for a sheet without a number in a whole run.

#include <QTime>
#include <functional>

#include "fundreports/MonthPreChecks.h"
#include "fundreports/ReportFixture.h"
#include "platform/db/Database.h"
#include "platform/db/StatementPlans.h"

namespace quorvel::test {
namespace {

using fundreports::MonthPreChecks;
using fundreports::MonthReportWriter;
using fundreports::PreCheckOptions;
using fundreports::ReportFindings;
using fundreports::ReportMonth;

class MonthPreCheck : public ReportTest {
protected:
    void SetUp() override
    {
        ReportTest::SetUp();
        seedDoctor();
        patient = addPatient(QStringLiteral("8001011234"));
    }
    // The checks of March 2026 on a snapshot of their own, into fresh findings.
    MonthPreChecks::Result check(const PreCheckOptions& options)
    {
        found = ReportFindings();
        db::Transaction tra(dm.SanvoroDB, db::TransactionParams::snapshotReport());
        tra.start();
        MonthPreChecks checks(dm.SanvoroDB, tra, found, options);
        const auto result = checks.run(ReportMonth::of(3, 2026));
        tra.rollback();
        return result;
    }
    void sheet(int number, const QDate& date, const QVariantMap& extra = {}) { addSheet(patient, number, date, extra); }
    void clearSheets()
    {
        execute("DELETE FROM AMBULATLIST");
        execute("DELETE FROM MEDNAPRAVL");
    }
    static QStringList heads(const QStringList& lines, const QString& start)
    {
        QStringList out;
        for (const QString& l : lines)
            if (l.startsWith(start)) out << l;
        return out;
    }

    int patient = 0;
    ReportFindings found;
    const PreCheckOptions gp{false, false}, specialist{true, false};
};

TEST_F(MonthPreCheck, SheetWithoutNumberStopsBeforeAnyOtherCheck)
{
    // Paid, unsigned and another doctor's sheet alike: any sheet of the month without a number stops.
    struct Case {
        const char* name;
        QVariantMap marks;
        QDate date;
        bool stops;
    } cases[] = {
        {"plain", {}, QDate(2026, 3, 10), true},
        {"paid and unsigned", {{"PAY_OBSERV", 1}, {"PAT_SIGN", 0}}, QDate(2026, 3, 31), true},
        {"another doctor", {{"DOC_ID", 4}}, QDate(2026, 3, 1), true},
        {"previous month", {}, QDate(2026, 2, 28), false},
        {"next month", {}, QDate(2026, 4, 1), false},
    };
    insert("DOCTORS", {{"PROFF_ID", 4}, {"SIMP_ID", 1}}, {});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearSheets();
        sheet(1, QDate(2026, 3, 2), {{"PAY_OBSERV", 1}});  // a finding the later checks would report
        QVariantMap marks = c.marks;
        marks["AMBULATLIST_NUM"] = QVariant();
        addSheet(patient, 2, c.date, marks);
        for (const PreCheckOptions& mode : {gp, specialist}) {
            EXPECT_EQ(check(mode), c.stops ? MonthPreChecks::Result::SheetWithoutNumber : MonthPreChecks::Result::Passed);
            EXPECT_EQ(found.paidLines().isEmpty(), c.stops);
            EXPECT_TRUE(found.criticalLines().isEmpty());
        }
    }
}

// The stop in a whole run: nothing offered, nothing written.
TEST_F(MonthPreCheck, RunStopsWithoutAskingForTheFile)
{
    sheet(1, QDate(2026, 3, 2), {{"PAY_OBSERV", 1}});
    addSheet(patient, 2, QDate(2026, 3, 3), {{"AMBULATLIST_NUM", QVariant()}});
    bool asked = false;
    writer = std::make_unique<MonthReportWriter>(dm.SanvoroDB, findings);
    const auto outcome = writer->run(ReportMonth::of(3, 2026), CommonVar.DoctorId, [&](const QString& p) {
        asked = true;
        return QDir(folder).filePath(p);
    });
    EXPECT_EQ(outcome, MonthReportWriter::Outcome::Stopped);
    EXPECT_FALSE(asked);
    EXPECT_TRUE(folderFiles().isEmpty());
    EXPECT_TRUE(findings.paidLines().isEmpty());
    EXPECT_EQ(MonthPreChecks::sheetWithoutNumberMessage(),
              QStringLiteral("Има амбулаторен лист без номер! Отстранете проблема, преди да пуснете отново електронния отчет!"));
}

TEST_F(MonthPreCheck, GeneralPractitionersReferralThirtyDaysOrOlder)
{
    const QDate day(2026, 3, 20);
    const QString line = QStringLiteral("Времето между датата на направлението от ОПЛ и датата на прегледа е над 30 дни амб. лист N: 7!");
    struct Case {
        const char* name;
        QVariantMap marks;
        bool reported;
    } cases[] = {
        {"30 days", {{"NAPOPLDATA", day.addDays(-30)}}, true},
        {"a year", {{"NAPOPLDATA", day.addDays(-365)}}, true},
        {"29 days", {{"NAPOPLDATA", day.addDays(-29)}}, false},
        {"no referral date", {}, false},
        {"home visit primary", {{"AMB_OBS_SUB", QVariant()}, {"DOM_OBS_SUB", QStringLiteral("първичен")}, {"NAPOPLDATA", day.addDays(-30)}}, true},
        {"secondary", {{"AMB_OBS_SUB", QStringLiteral("вторичен")}, {"NAPOPLDATA", day.addDays(-30)}}, false},
        {"paid", {{"PAY_OBSERV", 1}, {"NAPOPLDATA", day.addDays(-30)}}, false},
        {"payment 0 is unpaid", {{"PAY_OBSERV", 0}, {"NAPOPLDATA", day.addDays(-40)}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearSheets();
        QVariantMap marks{{"AMB_OBS_SUB", QStringLiteral("първичен")}};
        for (auto it = c.marks.begin(); it != c.marks.end(); ++it) marks[it.key()] = it.value();
        sheet(7, day, marks);
        check(specialist);
        EXPECT_EQ(heads(found.criticalLines(), QStringLiteral("Времето")), c.reported ? QStringList{line} : QStringList{});
        EXPECT_EQ(found.criticalFound(), c.reported);
        check(gp);
        EXPECT_TRUE(found.criticalLines().isEmpty());
    }
}

class DuplicateTests : public MonthPreCheck {
public:
    // The key the next sheet gets: a referral names its sheet before the sheet's slots can name the referral.
    int nextSheet() const { return lastSheet + 1; }
    // A referral of sheet `owner` with its tests as (group, code) pairs in slots 1.. (a null group or code leaves
    // the slot's test out).
    void referral(int nap, int owner, const QList<std::pair<QVariant, QVariant>>& tests)
    {
        QVariantMap row{{"NAP_ID", nap}, {"AMBLIST_ID", owner}, {"DOC_TYPE", QStringLiteral("1")}};
        for (int i = 0; i < tests.size(); ++i) {
            row.insert(QStringLiteral("OBSERV_ID%1").arg(i + 1), tests[i].first);
            row.insert(QStringLiteral("OBS_SUB_CODE%1").arg(i + 1), tests[i].second);
        }
        insert("MEDNAPRAVL", row, {});
    }
    int labSheet(int number, const QVariantList& naps, const QVariantMap& extra = {})
    {
        QVariantMap marks{{"OBSERV_YN", 1}};
        for (int i = 0; i < naps.size(); ++i) marks.insert(QStringLiteral("OBS_MED_NAP%1_ID").arg(i + 1), naps[i]);
        for (auto it = extra.begin(); it != extra.end(); ++it) marks[it.key()] = it.value();
        sheet(number, QDate(2026, 3, 5), marks);
        return lastSheet;
    }
    QStringList lines(bool ticked)
    {
        check({false, ticked});
        EXPECT_FALSE(found.criticalFound());  // the duplicate lines leave the flag alone
        return heads(found.criticalLines(), QStringLiteral("Дублирани"));
    }
    static QStringList times(int n, int number)
    {
        return QStringList(n, QStringLiteral("Дублирани изследвания /кодове в нап. за МДД/ в амб. лист N: %1!").arg(number));
    }
};

TEST_F(DuplicateTests, TestsOrderedTwiceInOneSheet)
{
    const QVariant none;
    struct Case {
        const char* name;
        std::function<void(DuplicateTests&)> month;
        int lines;
    } cases[] = {
        {"one test in two referrals",
         [](DuplicateTests& t) {
             t.referral(1, t.nextSheet(), {{1, "01"}, {2, "05"}});
             t.referral(2, t.nextSheet(), {{3, "01"}, {1, "01"}});
             t.labSheet(5, {1, 2});
         },
         1},
        {"three times, one referral with a gap",
         [none](DuplicateTests& t) {
             t.referral(1, t.nextSheet(), {{1, "01"}, {none, none}, {1, "01"}});
             t.referral(2, t.nextSheet(), {{1, "01"}});
             t.labSheet(5, {none, 1, none, 2});
         },
         3},
        {"codes compared as whole numbers",
         [](DuplicateTests& t) {
             t.referral(1, t.nextSheet(), {{1, "01"}, {2, " 7"}, {3, "A1"}});
             t.referral(2, t.nextSheet(), {{1, "1"}, {2, "007"}, {3, "a1"}, {3, "A1"}});
             t.labSheet(5, {1, 2});
         },
         3},
        {"the same code of two groups, a group without a code",
         [none](DuplicateTests& t) {
             t.referral(1, t.nextSheet(), {{1, "01"}, {2, "01"}, {1, none}, {1, none}});
             t.labSheet(5, {1});
         },
         0},
        {"a referral a second sheet also names",
         [](DuplicateTests& t) {
             t.referral(1, t.nextSheet(), {{1, "01"}, {2, "02"}});
             t.labSheet(5, {1});
             t.labSheet(6, {1});
         },
         0},
        {"the sheet's referral not in its slots, another's in them",
         [](DuplicateTests& t) {
             const int s = t.nextSheet();
             t.referral(1, s, {{1, "01"}});
             t.referral(2, s + 1, {{1, "01"}});
             t.referral(3, s, {{1, "01"}});
             t.labSheet(5, {2});
         },
         0},
        {"one referral in two slots of its sheet",
         [](DuplicateTests& t) {
             t.referral(1, t.nextSheet(), {{1, "01"}, {2, "02"}});
             t.labSheet(5, {1, 1});
         },
         0},
        {"paid sheet",
         [](DuplicateTests& t) {
             t.referral(1, t.nextSheet(), {{1, "01"}, {1, "01"}});
             t.labSheet(5, {1}, {{"PAY_OBSERV", 1}});
         },
         0},
        {"no laboratory mark",
         [](DuplicateTests& t) {
             t.referral(1, t.nextSheet(), {{1, "01"}, {1, "01"}});
             t.labSheet(5, {1}, {{"OBSERV_YN", 0}});
         },
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearSheets();
        c.month(*this);
        EXPECT_EQ(lines(true), times(c.lines, 5));
        EXPECT_TRUE(lines(false).isEmpty());
    }
}

TEST_F(DuplicateTests, EachSheetHasItsOwnList)
{
    referral(1, nextSheet(), {{1, "01"}, {1, "01"}});
    labSheet(5, {1});
    referral(2, nextSheet(), {{1, "01"}});  // the test of sheet 5 once more, on another sheet
    labSheet(6, {2});
    referral(3, nextSheet(), {{4, "02"}});
    referral(4, nextSheet(), {{4, "02"}});
    labSheet(7, {3, 4});
    EXPECT_EQ(lines(true), times(1, 5) + times(1, 7));
}

TEST_F(MonthPreCheck, ReferralTypeAgainstTheKindOfExamination)
{
    execute("INSERT INTO CODEPROCEDURE (PROCEDURE_ID, PROCEDURE_CODE) VALUES (500, '89.03')");
    const QString line = QStringLiteral("Разлика между типа на направлението от ОПЛ и типа на прегледа за амб. лист N: 4!");
    struct Case {
        const char* name;
        QVariantMap marks;
        bool reported;
    } cases[] = {
        {"type 3, no dispensary mark", {{"VISIT_TYPE", "3"}}, true},
        {"type 3, dispensary 0", {{"VISIT_TYPE", "3"}, {"DISP_OBS", 0}}, true},
        {"type 3, dispensary", {{"VISIT_TYPE", "3"}, {"DISP_OBS", 1}}, false},
        {"type 1", {{"VISIT_TYPE", "1"}}, false},
        {"type 3, secondary", {{"VISIT_TYPE", "3"}, {"AMB_OBS_SUB", QStringLiteral("вторичен")}}, false},
        {"type 3, paid", {{"VISIT_TYPE", "3"}, {"PAY_OBSERV", 1}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearSheets();
        QVariantMap marks{{"AMB_OBS_SUB", QStringLiteral("първичен")}, {"C_SIMP_1_ID", 500}};
        for (auto it = c.marks.begin(); it != c.marks.end(); ++it) marks[it.key()] = it.value();
        sheet(4, QDate(2026, 3, 9), marks);
        check(specialist);
        EXPECT_EQ(found.warnings(), c.reported ? QStringList{line} : QStringList{});
        check(gp);
        EXPECT_TRUE(found.warnings().isEmpty());
    }
}

TEST_F(MonthPreCheck, ExaminationProceduresAgainstTheCodeList)
{
    const auto kindLine = [](int n) {
        return QStringLiteral("Не е попълнен вида на извършената процедура за СИМП /първичен или вторичен/ за амб. лист N: %1!").arg(n);
    };
    const auto noneLine = [](int n) { return QStringLiteral("Не е попълнен вида на извършената процедура за СИМП за амб. лист N: %1!").arg(n); };
    // The primary and the secondary examination's codes (padded as the column stores them) and another one.
    execute("INSERT INTO CODEPROCEDURE (PROCEDURE_ID, PROCEDURE_CODE) VALUES (5, '88.01')");
    execute("INSERT INTO CODEPROCEDURE (PROCEDURE_ID, PROCEDURE_CODE) VALUES (12, '89.03     ')");
    execute("INSERT INTO CODEPROCEDURE (PROCEDURE_ID, PROCEDURE_CODE) VALUES (21, '89.09')");
    execute("INSERT INTO CODEPROCEDURE (PROCEDURE_ID, PROCEDURE_CODE) VALUES (22, '89.091')");
    sheet(1, QDate(2026, 3, 2), {{"VSD", 0}, {"C_SIMP_3_ID", 12}});                       // primary
    sheet(2, QDate(2026, 3, 2), {{"VSD", 0}, {"C_SIMP_4_ID", 21}});                       // secondary
    sheet(3, QDate(2026, 3, 2), {{"VSD", 0}, {"C_SIMP_1_ID", 5}, {"C_SIMP_2_ID", 22}});   // neither
    sheet(5, QDate(2026, 3, 2), {{"VSD", 0}});                                            // nothing: both lines
    sheet(6, QDate(2026, 3, 2), {{"C_SIMP_1_ID", 5}});                                    // VSD null: not selected
    sheet(7, QDate(2026, 3, 2), {{"VSD", 1}, {"C_SIMP_1_ID", 5}});                        // highly specialised
    sheet(8, QDate(2026, 3, 2));                                                          // VSD null, nothing: no procedure
    sheet(9, QDate(2026, 3, 2), {{"VSD", 2}, {"C_SIMP_2_ID", 12}});                       // VSD set and not 1
    sheet(10, QDate(2026, 3, 2), {{"VSD", 0}, {"PAY_OBSERV", 1}});                        // paid
    check(specialist);
    EXPECT_EQ(found.warnings(), (QStringList{kindLine(3), kindLine(5), noneLine(5), noneLine(8)}));

    // Without a secondary code in the list, and without either: every selected sheet is reported.
    execute("UPDATE CODEPROCEDURE SET PROCEDURE_CODE = '89.08' WHERE PROCEDURE_ID = 21");
    check(specialist);
    EXPECT_EQ(found.warnings(), (QStringList{kindLine(2), kindLine(3), kindLine(5), noneLine(5), noneLine(8)}));
    execute("UPDATE CODEPROCEDURE SET PROCEDURE_CODE = '89.02' WHERE PROCEDURE_ID = 12");
    check(specialist);
    EXPECT_EQ(found.warnings(), (QStringList{kindLine(1), kindLine(2), kindLine(3), kindLine(5), kindLine(9), noneLine(5), noneLine(8)}));
    check(gp);
    EXPECT_TRUE(found.warnings().isEmpty());
}

// Checks 7 to 9 across the signature and payment marks: unsigned sheets are warned of and left out of the time
// check; paid ones are listed apart whatever their signature and left out of both.
TEST_F(MonthPreCheck, SignatureAndPaymentMarks)
{
    const QVariant null;
    struct Case {
        QVariant sign, pay;
        bool unsignedLine, paidLine, timed;
    } cases[] = {
        {null, null, false, false, true}, {null, 0, false, false, true}, {null, 1, false, true, false},
        {0, null, true, false, false},    {0, 0, true, false, false},    {0, 1, false, true, false},
        {1, null, false, false, true},    {1, 0, false, false, true},    {1, 1, false, true, false},
        {2, null, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("sign %1, pay %2").arg(c.sign.toString(), c.pay.toString()).toStdString());
        clearSheets();
        // A signed primary examination at 09:00, then the sheet of the case at 09:05 and a primary one at 09:10.
        sheet(1, QDate(2026, 3, 3), {{"OBSERV_TIME", QTime(9, 0)}, {"AMB_OBS_SUB", QStringLiteral("първичен")}});
        sheet(2, QDate(2026, 3, 3),
              {{"OBSERV_TIME", QTime(9, 5)}, {"AMB_OBS_SUB", QStringLiteral("вторичен")}, {"PAT_SIGN", c.sign}, {"PAY_OBSERV", c.pay}});
        sheet(3, QDate(2026, 3, 3), {{"OBSERV_TIME", QTime(9, 10)}, {"AMB_OBS_SUB", QStringLiteral("първичен")}});
        for (const PreCheckOptions& mode : {gp, specialist}) {
            check(mode);
            EXPECT_EQ(heads(found.warnings(), QStringLiteral("Не е подписан")),
                      c.unsignedLine ? QStringList{QStringLiteral("Не е подписан от пациента амб. лист N: 2!")} : QStringList{});
            EXPECT_EQ(found.paidLines(), c.paidLine ? QStringList{QStringLiteral("Платен преглед амб. лист N: 2!")} : QStringList{});
            // With sheet 2 counted, 1 is reported as primary and 2 (secondary, 5 minutes) too; without it, 1 alone.
            const QString first = QStringLiteral("Недостатъчно време за първичен преглед при амбулаторен лист: 1!");
            const QString second = QStringLiteral("Недостатъчно време за вторичен преглед при амбулаторен лист: 2!");
            EXPECT_EQ(found.criticalLines(), c.timed ? QStringList({first, second}) : QStringList{first});
        }
    }
}

struct Visit {
    QTime time;
    const char* surgery;  // AMB_OBS_SUB, or null
    const char* home;     // DOM_OBS_SUB, or null
    int dispensary = 0;
    int day = 3;
    int number = 0;       // 0: its place in the case, from 1
};

class TimeBetweenExaminations : public MonthPreCheck {
protected:
    QStringList lines(const QList<Visit>& visits, const QVariantList& limits = {QVariant(), QVariant(), QVariant()})
    {
        clearSheets();
        execute("UPDATE COMMONDATA SET OBSERV_TIME_DEL = ?, SEC_TIME_DEL = ?, DISP_TIME_DEL = ?", limits);
        int place = 0;
        for (const Visit& v : visits) {
            ++place;
            QVariantMap marks{{"OBSERV_TIME", v.time.isValid() ? QVariant(v.time) : QVariant()},
                              {"AMB_OBS_SUB", v.surgery ? QVariant(QString::fromUtf8(v.surgery)) : QVariant()},
                              {"DOM_OBS_SUB", v.home ? QVariant(QString::fromUtf8(v.home)) : QVariant()}, {"DISP_OBS", v.dispensary}};
            sheet(v.number ? v.number : place, QDate(2026, 3, v.day), marks);
        }
        check(gp);
        return found.criticalLines();
    }
    static QString line(const char* kind, int number)
    {
        return QStringLiteral("Недостатъчно време за %1 преглед при амбулаторен лист: %2!").arg(QString::fromUtf8(kind)).arg(number);
    }
};

TEST_F(TimeBetweenExaminations, LimitsByTheKindOfTheEarlierExamination)
{
    const char* p = "първичен";
    const char* s = "вторичен";
    struct Case {
        const char* name;
        QList<Visit> visits;
        QStringList expected;
    } cases[] = {
        {"primary, 19 minutes", {{QTime(9, 0), p, nullptr}, {QTime(9, 19), s, nullptr}}, {line(p, 1)}},
        {"primary, 20 minutes", {{QTime(9, 0), p, nullptr}, {QTime(9, 20), s, nullptr}}, {}},
        {"secondary, 14 minutes", {{QTime(9, 0), s, nullptr}, {QTime(9, 14), p, nullptr}}, {line(s, 1)}},
        {"secondary, 15 minutes", {{QTime(9, 0), s, nullptr}, {QTime(9, 15), p, nullptr}}, {}},
        {"dispensary, 19 minutes", {{QTime(9, 0), s, nullptr, 1}, {QTime(9, 19), s, nullptr}}, {line("дисп", 1)}},
        {"dispensary, 20 minutes", {{QTime(9, 0), s, nullptr, 1}, {QTime(9, 20), s, nullptr}}, {}},
        {"the home visit's kind wins", {{QTime(9, 0), s, p}, {QTime(9, 17), s, nullptr}}, {line(p, 1)}},
        {"home visit alone", {{QTime(9, 0), nullptr, p}, {QTime(9, 17), nullptr, s}}, {line(p, 1)}},
        {"same minute, seconds apart", {{QTime(9, 0, 59), s, nullptr}, {QTime(9, 0, 1), s, nullptr}}, {line(s, 2)}},
        {"seconds dropped", {{QTime(9, 0, 59), s, nullptr}, {QTime(9, 15, 0), s, nullptr}}, {}},
        {"two days", {{QTime(23, 55), p, nullptr, 0, 3}, {QTime(0, 5), p, nullptr, 0, 4}}, {}},
        {"the first of the month alone", {{QTime(9, 0), p, nullptr}}, {}},
        {"a chain names each earlier sheet",
         {{QTime(9, 0), p, nullptr}, {QTime(9, 10), s, nullptr}, {QTime(9, 20), s, nullptr}, {QTime(10, 0), s, nullptr}},
         {line(p, 1), line(s, 2)}},
        {"without time: skipped, its neighbours compared",
         {{QTime(9, 0), p, nullptr}, {QTime(), p, nullptr}, {QTime(9, 10), s, nullptr}},
         {line(p, 1)}},
        {"without kind: skipped",
         {{QTime(9, 0), s, nullptr}, {QTime(9, 5), nullptr, nullptr}, {QTime(9, 30), s, nullptr}},
         {}},
        {"ordered by time, not by number",
         {{QTime(9, 10), s, nullptr, 0, 3, 1}, {QTime(9, 0), p, nullptr, 0, 3, 2}},
         {line(p, 2)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(lines(c.visits), c.expected);
        EXPECT_EQ(found.criticalFound(), !c.expected.isEmpty());
    }
}

TEST_F(TimeBetweenExaminations, PracticeLimits)
{
    const char* p = "първичен";
    const char* s = "вторичен";
    // Primary 30, secondary 5, dispensary 0.
    const QVariantList limits{30, 5, 0};
    EXPECT_EQ(lines({{QTime(9, 0), p, nullptr}, {QTime(9, 29), s, nullptr}}, limits), QStringList{line(p, 1)});
    EXPECT_EQ(lines({{QTime(9, 0), p, nullptr}, {QTime(9, 30), s, nullptr}}, limits), QStringList{});
    EXPECT_EQ(lines({{QTime(9, 0), s, nullptr}, {QTime(9, 4), s, nullptr}}, limits), QStringList{line(s, 1)});
    EXPECT_EQ(lines({{QTime(9, 0), s, nullptr}, {QTime(9, 5), s, nullptr}}, limits), QStringList{});
    // A limit of 0 reports nothing, not even two examinations at one minute.
    EXPECT_EQ(lines({{QTime(9, 0), s, nullptr, 1}, {QTime(9, 0), s, nullptr}}, limits), QStringList{});
    // Only the null ones take their defaults.
    EXPECT_EQ(lines({{QTime(9, 0), s, nullptr}, {QTime(9, 10), s, nullptr}}, {QVariant(), 11, QVariant()}), QStringList{line(s, 1)});
    EXPECT_EQ(lines({{QTime(9, 0), p, nullptr}, {QTime(9, 19), s, nullptr}}, {QVariant(), 11, QVariant()}), QStringList{line(p, 1)});
}

// The month's sheets are found by their date in every check, however many years the practice keeps; each
// referral of the duplicate-test check by its key.
TEST_F(MonthPreCheck, EachCheckReadsTheMonthThroughTheDateIndex)
{
    QStringList plans;
    db::setPlanObserver(dm.SanvoroDB, [&](const QString& sql, const QString& plan) {
        if (sql.contains(QLatin1String("AMBULATLIST"))) plans << plan;
    });
    check({true, true});
    db::setPlanObserver(dm.SanvoroDB, {});
    ASSERT_EQ(plans.size(), 10);
    EXPECT_TRUE(plans[2].contains(QLatin1String("M INDEX (PK_MEDNAPRAVL")));
    for (const QString& plan : plans) {
        SCOPED_TRACE(plan.toStdString());
        EXPECT_TRUE(plan.contains(QLatin1String("A INDEX (IX_AMBULATLIST_OBSERV_DATA")));
        EXPECT_FALSE(plan.contains(QLatin1String("NATURAL")));
        EXPECT_FALSE(plan.contains(QLatin1String("FK_AMBL")));
        EXPECT_FALSE(plan.contains(QLatin1String("PK_AMBULATLIST")));
    }
}

// A drug of the program's sample list in a prescription of a sheet the file carries is a critical finding that
// names the drug, once a sheet, whether the code is the sample's or an earlier sample's; the fund's codes and the
// sheets the file leaves out give nothing.
TEST_F(MonthPreCheck, SampleDrugsAreCriticalAndNamed)
{
    const std::pair<int, const char*> drugs[] = {{1, "ОБ003"}, {2, "SA0005"}, {3, "AB101"}};
    const char* const names[] = {"АМЛОДИПИН ОБРАЗЕЦ 5 mg таблетки", "АТОРВАСТАТИН ОБРАЗЕЦ", "Zetamol"};
    for (const auto& [id, code] : drugs)
        insert("MEDLIST", {{"MED_ID", id}}, {{"NZOK_COD", QString::fromUtf8(code)}, {"SELL_NAME", QString::fromUtf8(names[id - 1])}});
    // Drug lines 11 to 14 of drugs 1, 3, 2, 1; blanks of the lines 12, 11, 14 (the sample twice), of 13, of 11.
    const std::pair<int, int> lines[] = {{11, 1}, {12, 3}, {13, 2}, {14, 1}};
    for (const auto& [line, med] : lines) insert("RPMED", {{"RPMED_ID", line}}, {{"MED_ID", med}});
    insert("RPFORM", {{"RPFORM_ID", 21}}, {{"MED1_ID", 12}, {"MED2_ID", 11}, {"MED3_ID", 14}});
    insert("RPFORM", {{"RPFORM_ID", 22}}, {{"MED1_ID", 13}});
    insert("RPFORM", {{"RPFORM_ID", 23}}, {{"MED1_ID", 11}});
    insert("RPFORM", {{"RPFORM_ID", 24}}, {{"MED1_ID", 12}});
    sheet(5, QDate(2026, 3, 10), {{"SEVENRC_ID", 21}, {"FIRSTRC_ID", 24}, {"RECEPT_VISIT", 1}});
    sheet(6, QDate(2026, 3, 11), {{"NINERC_ID", 22}});  // no "рецепта" mark: its therapy still lists the drugs
    sheet(7, QDate(2026, 3, 12), {{"THIRDRC_ID", 23}, {"PAT_SIGN", 0}});  // unsigned: not in the file
    sheet(8, QDate(2026, 2, 27), {{"THIRDRC_ID", 23}});

    for (const PreCheckOptions& mode : {gp, specialist}) {
        check(mode);
        EXPECT_EQ(heads(found.criticalLines(), QStringLiteral("Лекарство от образеца")),
                  QStringList({"Лекарство от образеца на програмата, не от списъка на НЗОК: АМЛОДИПИН ОБРАЗЕЦ 5 mg "
                               "таблетки (код ОБ003) в амб. лист N: 5!",
                               "Лекарство от образеца на програмата, не от списъка на НЗОК: АТОРВАСТАТИН ОБРАЗЕЦ (код "
                               "SA0005) в амб. лист N: 6!"}));
        EXPECT_TRUE(found.criticalFound());
    }
}

}  // namespace
}  // namespace quorvel::test
