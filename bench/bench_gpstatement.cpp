// The GP's monthly statement on a practice of realistic size: 2,000 patients and 3,000 sheets a month over
// five years (180,000 sheets with referrals and pregnancies). "Спецификация" pressed in the window until every
// count is in its grid, and the counting alone without the window.
//
// Run: build/bench/bench_gpstatement  (the practice is generated once and kept, see cachedDatabase).
#include <benchmark/benchmark.h>

#include "BenchMain.h"
#include "PracticeData.h"

#include <QDateEdit>
#include <QPushButton>
#include <QTableWidget>
#include <memory>

#include "fixtures/TestEnv.h"
#include "fundreports/StatementFigures.h"
#include "fundreports/StandReg.h"
#include "platform/db/Database.h"
#include "shell/CommonVar.h"
#include "shell/DataModule1.h"

namespace {

using namespace quorvel;
using bench::StatementPractice;

const QDate kFrom(StatementPractice::reportYear, StatementPractice::reportMonth, 1);
const QDate kTo = kFrom.addMonths(1).addDays(-1);

struct Fixture {
    TDataModule1 dm;
    std::unique_ptr<fundreports::TStandReg> window;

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
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        window->DateTimePicker2->setDate(kFrom);
        window->DateTimePicker3->setDate(kTo);
    }
};

Fixture* g_fixture = nullptr;

// "Спецификация" to every count written.
void BM_StatementButton(benchmark::State& state)
{
    Fixture& f = *g_fixture;
    for (auto _ : state) {
        fundreports::TStandReg::setCell(f.window->StringGrid1, 1, 32, QString());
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
        const auto counts = fundreports::StatementFigures(f.dm.SanvoroDB).count(kFrom, kTo, StatementPractice::doctor);
        benchmark::DoNotOptimize(counts.feeCount);
    }
}

BENCHMARK(BM_StatementButton)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_StatementCountsOnly)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

int main(int argc, char** argv)
{
    return bench::runOverFixture<Fixture>(argc, argv, "the statement practice (generated once, then kept)", g_fixture);
}
