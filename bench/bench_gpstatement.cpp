// The GP's monthly statement on a practice of realistic size: 2,000 patients and 3,000 sheets a month over
// five years (180,000 sheets with referrals and pregnancies). "Спецификация" pressed in the window until every
// count is in its grid, and the counting alone without the window. Beside it the correction's "Справка" and the
// referral-standards monitor over a year, each against the bare statements it runs.
//
// Run: build/bench/bench_gpstatement  (the practice is generated once and kept, see cachedDatabase).
#include <benchmark/benchmark.h>

#include "BenchMain.h"
#include "PracticeData.h"

#include <QDateEdit>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <memory>

#include "fixtures/TestEnv.h"
#include "fundreports/ImmunisationPlan.h"
#include "fundreports/PriceNap.h"
#include "fundreports/ReferralFigures.h"
#include "fundreports/StatementPeriod.h"
#include "platform/db/Query.h"
#include "shell/MainForm.h"
#include "shell/MainMenu.h"
#include "fundreports/StatementFigures.h"
#include "fundreports/StandReg.h"
#include "platform/db/Database.h"
#include "shell/CommonVar.h"
#include "shell/DataModule1.h"

namespace {

using namespace quorvel;
using bench::StatementPractice;

// Both ends belong to the period, unlike the half-open month window of bench_gplists.cpp: for
// March these are 1 March and 31 March, the last day found by going one month on and one day back.
const QDate kFrom(StatementPractice::reportYear, StatementPractice::reportMonth, 1);
const QDate kTo = kFrom.addMonths(1).addDays(-1);
// The default period is asked for as of the 8th of the report month, and only its quarter start is
// used; the quarter window itself ends at kTo.
const QDate kQuarterFrom = fundreports::StatementPeriod::byDefault(kFrom.addDays(7)).quarterFrom;
// The day is added before the year is taken off, so the start stays on the first of a month. From
// 28 February 2025 this goes to 1 March 2025 and then 1 March 2024; the other way round would give
// 29 February 2024.
const QDate kYearFrom = kTo.addDays(1).addYears(-1);

// The order of the members matters: `dm` is declared first and so destroyed last, after the
// windows that were given it. The two forms below it are made late in the constructor, once the
// database is connected and the standards are written.
struct Fixture {
    TDataModule1 dm;
    std::unique_ptr<fundreports::TStandReg> window;
    std::unique_ptr<TMainForm> main;
    std::unique_ptr<fundreports::TPriceNap> monitor;

    Fixture()
    {
        const QString path = bench::cachedDatabase(QStringLiteral("statement"), bench::kStatementPracticeVersion,
                                                   [](const QString& p) {
                                                       test::createTestDatabase(p);
                                                       db::Database fill;
                                                       fill.connect(p);
                                                       bench::fillStatementPractice(fill);
                                                       fill.disconnect();
                                                   });
        dm.connectDatabase(path);
        CommonVar.DoctorId = StatementPractice::doctor;
        window = std::make_unique<fundreports::TStandReg>(dm);
        // The unique_ptr owns the window. With this attribute on, closing the window would make Qt
        // delete it too, and it would be freed twice.
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        // Three pairs of first and last day follow: the report month twice, then the quarter up to
        // the same last day. The month and the quarter are also the two windows that
        // BM_CorrectionBareStatements runs over, so a change here has to be made there as well.
        window->DateTimePicker2->setDate(kFrom);
        window->DateTimePicker3->setDate(kTo);
        window->DateTimePicker4->setDate(kFrom);
        window->DateTimePicker5->setDate(kTo);
        window->DateTimePicker6->setDate(kQuarterFrom);
        window->DateTimePicker7->setDate(kTo);

        // A year of standards ending with the report month; the period is written each run, the practice kept.
        db::Transaction tra(dm.SanvoroDB);
        db::Query q(dm.SanvoroDB, tra);
        // There is no WHERE, so each row of COMMONDATA gets these values. They are constants, so
        // writing them again over a kept practice leaves the same contents.
        q.setSql(QStringLiteral("UPDATE COMMONDATA SET STANDBEGPERIOD = ?, STANDENDPERIOD = ?, STANDBL3_1_2 = 5000,"
                                " STANDBL3_4 = 1000, STANDBL3_7 = 1000, STANDBL4_1_13 = 50000, STANDBL4_4 = 9000,"
                                " STANDBL4_7 = 9000, STANDBL4_9 = 9000, STANDBL4_10 = 9000, STANDBL3A_4 = 100,"
                                " STANDBL3A_7 = 100, STANDBL3A_DIFF47 = 100"));
        // The two dates fill the period's first and last day. The bare monitor benchmarks bind the
        // same pair as F and T, which keeps them on the same year of referrals as the window.
        q.setParams({kYearFrom, kTo});
        q.open();
        q.close();
        // The period is committed before the monitor is made, so transactions started later can
        // see it.
        tra.commit();
        main = std::make_unique<TMainForm>();
        // The main window is given the data module and registered first, because the monitor is
        // constructed with no database or data module of its own passed in.
        main->setDataModules(&dm, nullptr);
        mainmenu::setMainWindow(main.get());
        monitor = std::make_unique<fundreports::TPriceNap>();
    }
    // This body runs before the members are destroyed, so the registered pointer is cleared while
    // the main form still exists and is never left pointing at a freed one.
    ~Fixture() { mainmenu::setMainWindow(nullptr); }
};

// Set through runOverFixture in main; the benchmarks use it unchecked and share the one fixture,
// so what one leaves in the grids is still there for the next.
Fixture* g_fixture = nullptr;

// "Спецификация" to every count written.
void BM_StatementButton(benchmark::State& state)
{
    Fixture& f = *g_fixture;
    for (auto _ : state) {
        // The cell is emptied first so that a value found after the click must come from this
        // turn; otherwise the figures of the turn before would pass the check.
        fundreports::TStandReg::setCell(f.window->StringGrid1, 1, 32, QString());
        // click() calls directly connected handlers before it returns, and the check on the next
        // line depends on that: the counts have to be in the grid by then.
        f.window->BitBtn3->click();
        if (fundreports::TStandReg::cell(f.window->StringGrid1, 1, 32).isEmpty()) state.SkipWithError("no counts");
    }
    state.counters["dispensary_visits"] =
        fundreports::TStandReg::cell(f.window->StringGrid1, 1, 25).toDouble();  // one figure, for the log
}

// The counting alone.
void BM_StatementCountsOnly(benchmark::State& state)
{
    Fixture& f = *g_fixture;
    for (auto _ : state) {
        // This takes the report month's dates and the doctor directly, not from the pickers, so
        // the difference from BM_StatementButton is the cost of the window around the counting.
        const auto counts = fundreports::StatementFigures(f.dm.SanvoroDB).count(kFrom, kTo, StatementPractice::doctor);
        benchmark::DoNotOptimize(counts.feeCount);
    }
}

// "Справка" of the correction to every figure written.
void BM_CorrectionButton(benchmark::State& state)
{
    Fixture& f = *g_fixture;
    for (auto _ : state) {
        // Emptied for the same reason as in BM_StatementButton: only a figure written in this turn
        // can fill it again.
        fundreports::TStandReg::setCell(f.window->StringGrid3, 2, 25, QString());
        f.window->BitBtn6->click();
        if (fundreports::TStandReg::cell(f.window->StringGrid3, 2, 25).isEmpty()) state.SkipWithError("no figures");
    }
    state.counters["quarter_referrals_3"] = fundreports::TStandReg::cell(f.window->StringGrid3, 2, 1).toDouble();
}

// The same statements run bare in one snapshot: persons, then sheets and laboratory money of each window.
void BM_CorrectionBareStatements(benchmark::State& state)
{
    Fixture& f = *g_fixture;
    using fundreports::ReferralFigures;
    for (auto _ : state) {
        // One snapshot covers all five statements of a turn, one for persons and two for each of
        // two windows, so they see the same state of the data.
        db::Transaction tra(f.dm.SanvoroDB, db::TransactionParams::snapshotReport());
        tra.start();
        db::Query q(f.dm.SanvoroDB, tra);
        q.setSql(ReferralFigures::personsStatement());
        // The parameters are named after the ages, B1, B2, B7, B18 and B65, and each is bound to
        // the birth-date limit for that age on the period's last day. The names must match those
        // in personsStatement().
        for (int n : {1, 2, 7, 18, 65}) q.bind(QStringLiteral("B%1").arg(n), fundreports::StatementPeriod::bound(kTo, n));
        q.open();
        benchmark::DoNotOptimize(q.field(0));
        q.close();
        // Only the first day changes between the two rounds, the month's and then the quarter's.
        // The one query object is given new text each time, so its parameters are bound again
        // after every setSql.
        for (const QDate& from : {kFrom, kQuarterFrom}) {
            q.setSql(ReferralFigures::sheetStatement());
            q.bind(QStringLiteral("F"), from);
            q.bind(QStringLiteral("T"), kTo);
            q.bind(QStringLiteral("CHILD"), fundreports::StatementPeriod::bound(kTo, 18));
            q.open();
            benchmark::DoNotOptimize(q.field(0));
            q.close();
            // Here the rows are read to the end, while for the other two statements the first row
            // is enough.
            q.setSql(ReferralFigures::testsStatement());
            q.bind(QStringLiteral("F"), from);
            q.bind(QStringLiteral("T"), kTo);
            q.open();
            while (!q.eof()) q.next();
            q.close();
        }
        tra.commit();
    }
}

// The monitor over a year of standards, as when it is shown.
void BM_RegStandYear(benchmark::State& state)
{
    Fixture& f = *g_fixture;
    for (auto _ : state) f.monitor->RegStand();
    // Read once after the loop, from the text the last turn put in the first row; a text that is
    // not a number would be logged as 0.
    state.counters["used_types_1_2"] = f.monitor->rows[0].used->text().toDouble();
}

// The monitor's three statements run bare.
void BM_RegStandBareStatements(benchmark::State& state)
{
    Fixture& f = *g_fixture;
    using fundreports::ReferralFigures;
    for (auto _ : state) {
        db::Transaction tra(f.dm.SanvoroDB, db::TransactionParams::snapshotReport());
        tra.start();
        db::Query q(f.dm.SanvoroDB, tra);
        // The three statements take the same two parameters, so one loop binds and runs them all,
        // and one row is read from each.
        for (const QString& sql : {ReferralFigures::usedSpecialistStatement(), ReferralFigures::usedTestsStatement(),
                                   ReferralFigures::usedSpecialisedStatement()}) {
            q.setSql(sql);
            q.bind(QStringLiteral("F"), kYearFrom);
            q.bind(QStringLiteral("T"), kTo);
            q.open();
            benchmark::DoNotOptimize(q.field(0));
            q.close();
        }
        tra.commit();
    }
}

// The eleven statements one per figure, each joining the sheets to one referral table on any of its links.
void BM_RegStandElevenStatements(benchmark::State& state)
{
    Fixture& f = *g_fixture;
    // The %1 at the end is replaced by the condition of a single figure. The texts are put
    // together before the loop, so building them is not timed.
    const QString simp = QStringLiteral(
        "SELECT COUNT(*) AS Ans1 FROM AMBULATLIST A JOIN NAP_TO_SIMP R ON (A.SIMP_NAP1_ID = R.SIMP_NAP_ID OR"
        " A.SIMP_NAP2_ID = R.SIMP_NAP_ID OR A.SIMP_NAP3_ID = R.SIMP_NAP_ID OR A.SIMP_NAP4_ID = R.SIMP_NAP_ID)"
        " WHERE R.NAP_DATE >= :F AND R.NAP_DATE <= :T AND %1");
    // Laboratory referrals are summed by price, while the other two templates count rows.
    const QString lab = QStringLiteral(
        "SELECT SUM(R.PRICE) AS Ans1 FROM AMBULATLIST A JOIN MEDNAPRAVL R ON (A.OBS_MED_NAP1_ID = R.NAP_ID OR"
        " A.OBS_MED_NAP2_ID = R.NAP_ID OR A.OBS_MED_NAP3_ID = R.NAP_ID OR A.OBS_MED_NAP4_ID = R.NAP_ID OR"
        " A.OBS_MED_NAP5_ID = R.NAP_ID OR A.OBS_MED_NAP6_ID = R.NAP_ID) WHERE R.NAP_DATE >= :F AND R.NAP_DATE <= :T AND %1");
    const QString vsd = QStringLiteral(
        "SELECT COUNT(*) AS Ans1 FROM AMBULATLIST A JOIN NAP_TO_VSD R ON (A.VSD_NAP1_ID = R.VSD_NAP_ID OR"
        " A.VSD_NAP2_ID = R.VSD_NAP_ID) WHERE R.NAP_DATE >= :F AND R.NAP_DATE <= :T AND %1");
    // Three figures come from the first template, five from the second and three from the third,
    // eleven in all. The last one takes what is neither 4 nor 7; a null CONSULT_NO_DISP makes that
    // condition unknown in SQL, so such a referral is left out.
    const QStringList statements{
        simp.arg(QStringLiteral("R.CONSULT_NO_DISP IN (1, 2)")), simp.arg(QStringLiteral("R.CONSULT_NO_DISP = 4")),
        simp.arg(QStringLiteral("R.CONSULT_NO_DISP = 7")),
        lab.arg(QStringLiteral("R.DOC_TYPE IN ('1', '2', '6', '8', '13')")), lab.arg(QStringLiteral("R.DOC_TYPE = '4'")),
        lab.arg(QStringLiteral("R.DOC_TYPE = '7'")), lab.arg(QStringLiteral("R.DOC_TYPE = '9'")),
        lab.arg(QStringLiteral("R.DOC_TYPE = '10'")), vsd.arg(QStringLiteral("R.CONSULT_NO_DISP = 4")),
        vsd.arg(QStringLiteral("R.CONSULT_NO_DISP = 7")),
        vsd.arg(QStringLiteral("NOT (R.CONSULT_NO_DISP = 7 OR R.CONSULT_NO_DISP = 4)"))};
    for (auto _ : state) {
        // As in BM_RegStandBareStatements, a turn is one snapshot with the same year bound, so the
        // two differ only in the statements they run.
        db::Transaction tra(f.dm.SanvoroDB, db::TransactionParams::snapshotReport());
        tra.start();
        db::Query q(f.dm.SanvoroDB, tra);
        for (const QString& sql : statements) {
            q.setSql(sql);
            q.bind(QStringLiteral("F"), kYearFrom);
            q.bind(QStringLiteral("T"), kTo);
            q.open();
            benchmark::DoNotOptimize(q.field(0));
            q.close();
        }
        tra.commit();
    }
}

// "Справка" of the immunisation plan to every cell written, and the plan's statements without the window.
void BM_ImmunisationButton(benchmark::State& state)
{
    Fixture& f = *g_fixture;
    // The plan has a pair of pickers of its own, which the fixture does not set. They are set
    // before the loop, outside the time measured.
    f.window->DateTimePicker8->setDate(kFrom);
    f.window->DateTimePicker9->setDate(kTo);
    for (auto _ : state) {
        // The check watches a cell of StringGrid5, while the logged figure comes from StringGrid4,
        // so the one click is expected to fill both grids.
        fundreports::TStandReg::setCell(f.window->StringGrid5, 4, 7, QString());
        f.window->BitBtn7->click();
        if (fundreports::TStandReg::cell(f.window->StringGrid5, 4, 7).isEmpty()) state.SkipWithError("no figures");
    }
    state.counters["due_hepatitis_b"] = fundreports::TStandReg::cell(f.window->StringGrid4, 2, 1).toDouble();
}

void BM_ImmunisationStatements(benchmark::State& state)
{
    Fixture& f = *g_fixture;
    for (auto _ : state) {
        // The same dates as the pickers above, passed directly, so the two benchmarks can be
        // compared.
        const auto figures = fundreports::ImmunisationPlan(f.dm.SanvoroDB).count(kFrom, kTo);
        benchmark::DoNotOptimize(figures.kinds[0][0]);
    }
}

// The number of turns is fixed rather than found by the library, which bounds the length of a run;
// the correction pair gets five and the eleven statements three. Each pair to be compared has the
// same number.
BENCHMARK(BM_StatementButton)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_ImmunisationButton)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_ImmunisationStatements)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_CorrectionButton)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_CorrectionBareStatements)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_RegStandYear)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_RegStandBareStatements)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_RegStandElevenStatements)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_StatementCountsOnly)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

// The benchmarks registered above are run by runOverFixture, which is given the fixture's type and
// the pointer they read it through.
int main(int argc, char** argv)
{
    return bench::runOverFixture<Fixture>(argc, argv, "the statement practice (generated once, then kept)", g_fixture);
}
