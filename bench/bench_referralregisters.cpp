// The commission coupons and the patient's history windows on the register practice (bench/RegisterData.h) with
// 50,000 kept coupons added over five years: a year's coupons listed by "Справка", a patient's earlier
// examinations ("Предходни прегледи") and the months strip of dispensary examinations ("Дп"), each beside the
// bare statements it runs. Aim: under 50 ms each and within 1.5 times its bare statements.
//
// Run: build/bench/bench_referralregisters  (the register practice is made once, then copied).
#include <benchmark/benchmark.h>

#include "BenchMain.h"
#include "RegisterData.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <memory>

#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "referrals/CutTalonForms.h"
#include "referrals/CutTalons.h"
#include "referrals/HistoryWindows.h"
#include "referrals/PatientHistory.h"
#include "shell/CommonVar.h"
#include "shell/DataModule1.h"

namespace {

using namespace quorvel;

constexpr int kCoupons = 50000;
// Must be a year that the generated coupons cover completely, because the coupon benchmark expects
// a full year's count.
constexpr int kYear = 2023;

// Holds one private copy of the practice and the three windows under test, built once so that the
// loops time only the filling of windows and not their creation.
struct Fixture {
    QTemporaryDir dir;
    QString path;
    std::unique_ptr<TDataModule1> dm;
    std::unique_ptr<TSprTalLKK> list;
    std::unique_ptr<TChWomCons> earlier;
    std::unique_ptr<TProfVisF> months;
    int patient = 0;

    Fixture()
    {
        path = dir.filePath(QStringLiteral("main.fdb"));
        if (!QFile::copy(bench::registerPracticeFile(), path)) throw std::runtime_error("copy of the register practice");
        // QFile::copy carries the source's permissions over, so a read-only source would give a
        // copy that the inserts below could not write to.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        dm = std::make_unique<TDataModule1>();
        dm->connectDatabase(path);
        db::Database& d = dm->SanvoroDB;
        {
            db::Transaction t(d);
            db::Query q(d, t);
            q.setSql(QStringLiteral("INSERT INTO CUT_TALON_LKK (TALON_ID, TALON_NUM, TALON_DATE) VALUES (0, ?, ?)"));
            // The dates go round 1,826 days from 2020-01-01, ending on 2024-12-30. 50,000 coupons
            // make 27 full rounds and 698 more, so the first 698 days get 28 coupons and the
            // others 27. All of 2023 lies in the later part, which gives 365 * 27 = 9,855 coupons.
            for (int i = 0; i < kCoupons; ++i) {
                // The statement text is set once before the loop; each round only changes the
                // parameters and executes it again.
                q.setParams({QString::number(100000 + i), QDate(2020, 1, 1).addDays(i % 1826)});
                q.open();
            }
            q.close();
            t.commit();
        }
        // The patient with the most sheets.
        patient = db::scalar(d, QStringLiteral("SELECT FIRST 1 PATIENT_ID FROM AMBULATLIST GROUP BY PATIENT_ID "
                                               "ORDER BY COUNT(*) DESC"))
                      .toInt();
        // The list is given a plain pointer to the data module, which therefore has to outlive it.
        list = std::make_unique<TSprTalLKK>(nullptr, dm.get());
        // The handler behind "Справка" is called without arguments, so the period is put in the
        // window's own date fields. These are the same two dates that the bare statement receives
        // as parameters.
        list->DateTimePicker1->setDate(QDate(kYear, 1, 1));
        list->DateTimePicker2->setDate(QDate(kYear, 12, 31));
        earlier = std::make_unique<TChWomCons>();
        months = std::make_unique<TProfVisF>();
    }
    // The windows go first and the data module last, because the list was built with a pointer to
    // it. The temporary directory is a member, so it is removed only after this body has released
    // the database.
    ~Fixture()
    {
        list.reset();
        earlier.reset();
        months.reset();
        dm.reset();
    }
};

Fixture* g_fixture = nullptr;

// Runs one statement in a reporting transaction of its own and fetches every row, so a comparison
// made of several calls also pays for several transactions.
std::vector<QVariantList> bare(const QString& sql, const QVariantList& params)
{
    db::Database& d = g_fixture->dm->SanvoroDB;
    db::Transaction t(d, db::TransactionParams::report());
    db::Query q(d, t);
    q.setSql(sql);
    q.setParams(params);
    q.open();
    std::vector<QVariantList> rows = q.fetchAll();
    t.commit();
    return rows;
}

// "Справка" for a year: the coupons read and put in the grid.
void BM_CouponYear(benchmark::State& state)
{
    // Calls the button's handler directly, so the time includes the read and the filling of the
    // grid but no event handling for a click.
    for (auto _ : state) g_fixture->list->BitBtn2Click();
    state.counters["coupons"] = g_fixture->list->rowCount();
    // A floor somewhat below the 9,855 coupons generated for 2023, so that a nearly empty list is
    // reported as an error and not as a fast result.
    if (g_fixture->list->rowCount() < 9000) state.SkipWithError("the year's coupons are missing");
}
BENCHMARK(BM_CouponYear)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

void BM_CouponYearStatement(benchmark::State& state)
{
    // Uses the window's own SQL and the same two dates, which leaves the work done around the
    // statement as the difference between the two timings.
    for (auto _ : state) benchmark::DoNotOptimize(bare(CutTalons::listSql(), {QDate(kYear, 1, 1), QDate(kYear, 12, 31)}));
}
BENCHMARK(BM_CouponYearStatement)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// "Предходни прегледи": the patient, the examinations and the dispensary ones read, the lists filled.
void BM_EarlierExaminations(benchmark::State& state)
{
    // The same window is filled again each round, so replacing the previous round's contents is
    // part of the time. The patient is the one with the most sheets, which makes the lists long.
    for (auto _ : state) g_fixture->earlier->fill(g_fixture->dm->SanvoroDB, g_fixture->patient, history::Programme::All);
    state.counters["examinations"] = g_fixture->earlier->DBLookupComboBox1->count();
}
BENCHMARK(BM_EarlierExaminations)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// Three reads for the same patient: the name and birth date, all examinations in date order, and
// the dispensary dates. They are written out here, so a change to what the window reads has to be
// repeated by hand to keep the comparison fair.
void BM_EarlierExaminationsStatements(benchmark::State& state)
{
    const int p = g_fixture->patient;
    for (auto _ : state) {
        benchmark::DoNotOptimize(db::firstRow(g_fixture->dm->SanvoroDB,
                                              QStringLiteral("SELECT NAME, SECOND_NAME, FAMILI_NAME, BORN_DATE FROM PATIENT "
                                                             "WHERE PATIENT_ID = ?"),
                                              {p}));
        benchmark::DoNotOptimize(bare(QStringLiteral("SELECT AMBULLIST_ID, OBSERV_DATA FROM AMBULATLIST WHERE PATIENT_ID = ? "
                                                     "ORDER BY OBSERV_DATA, AMBULLIST_ID"),
                                      {p}));
        benchmark::DoNotOptimize(bare(QStringLiteral("SELECT OBSERV_DATA FROM AMBULATLIST WHERE PATIENT_ID = ? AND "
                                                     "DISP_OBS = 1 ORDER BY OBSERV_DATA"),
                                      {p}));
    }
}
BENCHMARK(BM_EarlierExaminationsStatements)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// "Дп": the months of this and last year marked, the dispensary registrations listed.
void BM_DispensaryMonths(benchmark::State& state)
{
    for (auto _ : state)
        g_fixture->months->fill(g_fixture->dm->SanvoroDB, g_fixture->patient, history::Kind::Dispensary, kYear);
}
BENCHMARK(BM_DispensaryMonths)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

void BM_DispensaryMonthsStatements(benchmark::State& state)
{
    const int p = g_fixture->patient;
    for (auto _ : state) {
        // With kYear 2023 the lower bound is 2022-01-01, covering that year and the one before.
        // DISTINCT reduces several examinations in one month to a single row, and there is no
        // upper bound, so later months would be returned too.
        benchmark::DoNotOptimize(bare(QStringLiteral("SELECT DISTINCT EXTRACT(YEAR FROM OBSERV_DATA), EXTRACT(MONTH FROM "
                                                     "OBSERV_DATA) FROM AMBULATLIST WHERE PATIENT_ID = ? AND DISP_OBS = 1 "
                                                     "AND OBSERV_DATA >= ?"),
                                      {p, QDate(kYear - 1, 1, 1)}));
        // The left join keeps a registration whose diagnosis has no matching code; its code then
        // comes back null. The patient's key is compared with PATH_ID in this table.
        benchmark::DoNotOptimize(bare(QStringLiteral("SELECT M.MKB_CODE, D.BEGDATE FROM DISP_PATIENTS D LEFT JOIN MKB_CODE M "
                                                     "ON M.MKB_ID = D.MKB_ID WHERE D.PATH_ID = ? ORDER BY D.BEGDATE, D.DISP_ID"),
                                      {p}));
    }
}
BENCHMARK(BM_DispensaryMonthsStatements)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    // The fixture is built from inside this call, and the text names the practice being opened.
    return bench::runOverFixture<Fixture>(argc, argv, "register practice with 50,000 coupons", g_fixture);
}
