// The patient's earlier examinations and the months strip: the lists per programme, the texts of a chosen date,
// a refill for another patient, the months of this and last year as a table, and the dispensary line.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QPlainTextEdit>

#include "fixtures/MainDatabaseTest.h"
#include "platform/db/StatementPlans.h"
#include "referrals/HistoryWindows.h"
#include "referrals/PatientHistory.h"

using namespace quorvel;

namespace {

// Seeds two patients with dated sheets and checks what the history windows and the query functions
// behind them return. The dates, programmes and prophylactic or dispensary flags in SetUp are the
// source of the expected values below, so a changed sheet shifts lists, combo indexes and month
// sets together. The windows are filled more than once on one object, which shows that a later
// fill replaces what an earlier one left. The last test listens to the database's statement plans
// instead of the results, to hold the queries to the patient's index.
class PatientHistoryTest : public test::MainDatabaseTest {
protected:
    void SetUp() override
    {
        MainDatabaseTest::SetUp();
        execute("INSERT INTO MKB_CODE (MKB_ID, MKB_CODE, ACTIVE_MKB) VALUES (11, 'E11', 'Д')");
        execute("INSERT INTO MKB_CODE (MKB_ID, MKB_CODE, ACTIVE_MKB) VALUES (12, 'I10', 'Д')");
        // Patient 41 gets a NULL birth date on purpose: the window must then show an empty date
        // text instead of a made-up one.
        for (const auto& [id, name] : {std::pair{40, "Иван"}, std::pair{41, "Мария"}})
            execute("INSERT INTO PATIENT (PATIENT_ID, EGN, NAME, SECOND_NAME, FAMILI_NAME, BORN_DATE, PAT_ACTIV) "
                    "VALUES (?, ?, ?, NULL, ?, ?, 1)",
                    {id, QStringLiteral("85121512%1").arg(id), QString::fromUtf8(name), QStringLiteral("Петрова"),
                     id == 40 ? QVariant(QDate(1985, 12, 15)) : QVariant()});
        const struct {
            int patient;
            QDate date;
            const char* programme;
            int prophylactic, dispensary;
            const char* text;
        } sheets[] = {
            {40, {2024, 3, 4}, "02", 1, 0, "март"},      {40, {2024, 11, 20}, nullptr, 1, 1, "ноември"},
            {40, {2024, 3, 28}, "01", 0, 1, "края на март"}, {40, {2023, 6, 1}, "02", 0, 1, "юни миналата"},
            {40, {2022, 1, 5}, nullptr, 1, 0, "преди две години"}, {41, {2024, 5, 5}, "02", 1, 0, "друг пациент"},
        };
        // The sheets go in out of date order (November 2024 before 28 March, then 2023 and 2022),
        // so the ascending lists expected below can't come from insertion order. A null programme
        // is stored as NULL; such sheets turn up under All but under neither Children nor Mothers.
        for (const auto& s : sheets)
            execute("INSERT INTO AMBULATLIST (AMBULLIST_ID, PATIENT_ID, OBSERV_DATA, COMMPROG_NUM, PROFILAKT_OBS, "
                    "DISP_OBS, LEADING_DIAG, ANAMNEZA, REAL_CONDIT, OBSERV_DESCR, TERAPY) "
                    "VALUES (0, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                    {s.patient, s.date, s.programme ? QVariant(QString::fromUtf8(s.programme)) : QVariant(), s.prophylactic,
                     s.dispensary, QStringLiteral("диагноза ") + QString::fromUtf8(s.text),
                     QStringLiteral("анамнеза ") + QString::fromUtf8(s.text), QStringLiteral("състояние"),
                     QStringLiteral("изследвания"), QStringLiteral("терапия")});
        execute("INSERT INTO DISP_PATIENTS (DISP_ID, PATH_ID, MKB_ID, BEGDATE) VALUES (0, 40, 11, ?)", {QDate(2020, 2, 3)});
        execute("INSERT INTO DISP_PATIENTS (DISP_ID, PATH_ID, MKB_ID, BEGDATE) VALUES (0, 40, 12, ?)", {QDate(2021, 7, 8)});
    }
    // Reads the entries in display order, so comparing the result checks the sorting as well as
    // the content.
    static QStringList items(const QComboBox* box)
    {
        QStringList l;
        for (int i = 0; i < box->count(); ++i) l << box->itemText(i);
        return l;
    }
};

}  // namespace

TEST_F(PatientHistoryTest, TheListsFollowTheProgrammeAndTheChosenDate)
{
    TChWomCons w;
    const struct {
        history::Programme programme;
        QStringList dates;
        bool dispensaryShown;
    } cases[] = {
        {history::Programme::Children, {"01.06.2023", "04.03.2024"}, false},
        {history::Programme::Mothers, {"28.03.2024"}, false},
        {history::Programme::All, {"05.01.2022", "01.06.2023", "04.03.2024", "28.03.2024", "20.11.2024"}, true},
    };
    // One window serves the three programmes in turn. All comes last because the checks after the
    // loop, and the indexes 2 and 4, rely on its five dates.
    for (const auto& c : cases) {
        w.fill(dm.SanvoroDB, 40, c.programme);
        EXPECT_EQ(items(w.DBLookupComboBox1), c.dates);
        EXPECT_EQ(w.DBLookupComboBox2->isVisibleTo(&w), c.dispensaryShown);
    }
    EXPECT_EQ(w.Label1->text(), "Иван Петрова");
    EXPECT_EQ(w.Label2->text(), "15.12.1985");
    // These are the sheets with the dispensary flag set, whatever their programme: June 2023 has
    // \"02\", 28 March \"01\" and November none.
    EXPECT_EQ(items(w.DBLookupComboBox2), (QStringList{"01.06.2023", "28.03.2024", "20.11.2024"}));

    // setCurrentIndex alone doesn't emit activated, the signal for a user's choice, so the test
    // emits it by hand. Index 2 of the five dates is 04.03.2024, whose texts end in \"март\".
    w.DBLookupComboBox1->setCurrentIndex(2);
    Q_EMIT w.DBLookupComboBox1->activated(2);
    EXPECT_EQ(w.DBMemo5->toPlainText(), "диагноза март");
    EXPECT_EQ(w.DBMemo4->toPlainText(), "анамнеза март");
    EXPECT_EQ(w.DBMemo2->toPlainText(), "терапия");
    w.DBLookupComboBox1->setCurrentIndex(4);
    Q_EMIT w.DBLookupComboBox1->activated(4);
    EXPECT_EQ(w.DBMemo5->toPlainText(), "диагноза ноември");

    // Another patient: nothing of the first one stays; no birth date, no date shown.
    w.fill(dm.SanvoroDB, 41, history::Programme::Mothers);
    // Patient 41's single sheet is of programme \"02\", so Mothers finds no date, and with nothing
    // chosen the memos must lose the November texts.
    EXPECT_TRUE(items(w.DBLookupComboBox1).isEmpty());
    EXPECT_TRUE(w.DBMemo5->toPlainText().isEmpty());
    EXPECT_TRUE(w.DBMemo4->toPlainText().isEmpty());
    EXPECT_TRUE(w.Label2->text().isEmpty());
    EXPECT_EQ(w.Label1->text(), "Мария Петрова");
}

TEST_F(PatientHistoryTest, TheMonthsOfThisAndLastYear)
{
    // Turns the twelve flags, indexed from 0, into calendar months: a set flag at index 2 becomes
    // 3, March.
    const auto red = [](const history::Months& m) {
        std::vector<int> months;
        for (int i = 0; i < 12; ++i)
            if (m[static_cast<size_t>(i)]) months.push_back(i + 1);
        return months;
    };
    // For dispensary 2024 the working row takes 28 March and 20 November, and the previous row
    // takes June 2023. For prophylactic 2023 the working row also holds both 2024 sheets, while
    // January comes from 2022.
    const struct {
        history::Kind kind;
        int year;
        std::vector<int> working, previous;
    } cases[] = {
        {history::Kind::Prophylactic, 2024, {3, 11}, {}},
        {history::Kind::Dispensary, 2024, {3, 11}, {6}},
        {history::Kind::Prophylactic, 2023, {3, 11}, {1}},  // the working row runs on from its first day
        {history::Kind::Prophylactic, 2026, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.year);
        const history::YearMonths m = history::months(dm.SanvoroDB, 40, c.kind, c.year);
        EXPECT_EQ(red(m.working), c.working);
        EXPECT_EQ(red(m.previous), c.previous);
    }

    TProfVisF strip;
    strip.fill(dm.SanvoroDB, 40, history::Kind::Dispensary, 2024);
    EXPECT_TRUE(TProfVisF::isRed(strip.working[2]));
    EXPECT_FALSE(TProfVisF::isRed(strip.working[3]));
    EXPECT_TRUE(TProfVisF::isRed(strip.previous[5]));
    EXPECT_EQ(strip.windowTitle(), "Диспансерни прегледи");
    // Both dispensary entries of the patient are joined in one line, each closed by a slash, the
    // last one included.
    EXPECT_EQ(strip.Label27->text(), "Дата на диспансеризиране:  МКБ: E11, Дата:  03.02.2020 / МКБ: I10, Дата:  08.07.2021 / ");
    // Refilled for prophylaxis: the marks and the line of the last fill go.
    strip.fill(dm.SanvoroDB, 40, history::Kind::Prophylactic, 2024);
    // June was red because of the dispensary sheet of 2023; no prophylactic sheet falls in that
    // year, so the mark has to be cleared.
    EXPECT_FALSE(TProfVisF::isRed(strip.previous[5]));
    EXPECT_TRUE(strip.Label27->text().isEmpty());
    EXPECT_EQ(strip.windowTitle(), "Месеци през който са извършени профилактични прегледи");
}

TEST_F(PatientHistoryTest, APatientsSheetsAreReadThroughThePatientsIndex)
{
    // On a practice of many years, a date index would have the engine read or walk every sheet since the date for
    // one patient's handful.
    QStringList plans;
    // The observer holds a reference to the local list, so it is removed below before the checks,
    // where a failing ASSERT would leave the test early.
    db::setPlanObserver(dm.SanvoroDB, [&plans](const QString& sql, const QString& plan) {
        if (sql.contains(QLatin1String("AMBULATLIST"))) plans << plan;
    });
    const auto dates = history::dispensaryDates(dm.SanvoroDB, 40);
    const auto months = history::months(dm.SanvoroDB, 40, history::Kind::Dispensary, 2024);
    db::setPlanObserver(dm.SanvoroDB, {});
    EXPECT_EQ(dates.size(), 3u);
    EXPECT_TRUE(months.working[2]);
    // Two plans for two calls: months() reads the working and the previous year with a single
    // statement on the sheets.
    ASSERT_EQ(plans.size(), 2);
    for (const QString& plan : plans) {
        EXPECT_TRUE(plan.contains(QLatin1String("FK_AMBL_PATIENT_ID"))) << plan.toStdString();
        EXPECT_FALSE(plan.contains(QLatin1String("OBSERV_DATA")) || plan.contains(QLatin1String("DAY_TIME")))
            << plan.toStdString();
    }
}
