// The GP's monthly specification on a practice of realistic size: 2,000 patients and 3,000 sheets a month over
// five years (180,000 sheets with referrals and pregnancies). "Спецификация" pressed in the window until every
// count is in its grid, and the counting alone without the window.
//
// Run: build/bench/bench_specification  (the practice is generated once and kept, see cachedDatabase).
#include <benchmark/benchmark.h>

#include "BenchMain.h"
#include "PracticeData.h"

#include <QDateEdit>
#include <QPushButton>
#include <QTableWidget>
#include <memory>

#include "fixtures/TestEnv.h"
#include "fundreports/SpecFigures.h"
#include "fundreports/StandReg.h"
#include "platform/db/Database.h"
#include "shell/CommonVar.h"
#include "shell/DataModule1.h"

namespace {

using namespace quorvel;
using bench::SpecificationPractice;

const QDate kFrom(SpecificationPractice::reportYear, SpecificationPractice::reportMonth, 1);
const QDate kTo = kFrom.addMonths(1).addDays(-1);

struct Fixture {
    TDataModule1 dm;
    std::unique_ptr<fundreports::TStandReg> window;

    Fixture()
    {
        const QString path = bench::cachedDatabase(QStringLiteral("specification"), bench::kSpecificationPracticeVersion,
                                                   [](const QString& p) {
                                                       test::createTestDatabase(p);
                                                       db::Database fill;
                                                       fill.connect(p);
                                                       bench::fillSpecificationPractice(fill);
                                                       fill.disconnect();
                                                   });
        dm.connectDatabase(path);
        CommonVar.DoctorId = SpecificationPractice::doctor;
        window = std::make_unique<fundreports::TStandReg>(dm);
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        window->DateTimePicker2->setDate(kFrom);
        window->DateTimePicker3->setDate(kTo);
    }
};

Fixture* g_fixture = nullptr;

// "Спецификация" to every count written.
void BM_SpecificationButton(benchmark::State& state)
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
void BM_SpecificationCountsOnly(benchmark::State& state)
{
    Fixture& f = *g_fixture;
    for (auto _ : state) {
        const auto counts = fundreports::SpecFigures(f.dm.SanvoroDB).count(kFrom, kTo, SpecificationPractice::doctor);
        benchmark::DoNotOptimize(counts.feeCount);
    }
}

BENCHMARK(BM_SpecificationButton)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_SpecificationCountsOnly)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

int main(int argc, char** argv)
{
    return bench::runOverFixture<Fixture>(argc, argv, "the specification practice (generated once, then kept)", g_fixture);
}
