// The specialist's monthly statement on a surgeon's practice of realistic size: 2,000 patients and 3,000
// sheets a month over five years (180,000 sheets with procedures and referrals). "Справка инд. практ." pressed in
// the window until every figure and price is in its grid, and the figures alone without the window.
//
// Run: build/bench/bench_specialiststatement  (the practice is generated once and kept, see cachedDatabase).
#include <benchmark/benchmark.h>

#include "BenchMain.h"
#include "PracticeData.h"

#include <QDateEdit>
#include <QPushButton>
#include <QTableWidget>
#include <memory>

#include "fixtures/TestEnv.h"
#include "fundreports/SpecialistStatement.h"
#include "fundreports/SpecialistFigures.h"
#include "fundreports/StandReg.h"
#include "platform/db/Database.h"
#include "platform/ui/Messages.h"
#include "shell/CommonVar.h"
#include "shell/DataModule1.h"

namespace {

using namespace quorvel;
using bench::SpecialistPractice;

const QDate kFrom(SpecialistPractice::reportYear, SpecialistPractice::reportMonth, 1);
const QDate kTo = kFrom.addMonths(1).addDays(-1);
const QDate kQuarter(SpecialistPractice::reportYear, 1, 1);

struct Fixture {
    TDataModule1 dm;
    ui::RecordingSink messages;  // the note on procedures beyond the seventh row
    std::unique_ptr<fundreports::TSpecZaMed> window;

    Fixture()
    {
        const QString path = bench::cachedDatabase(QStringLiteral("specialistspec"), bench::kSpecialistPracticeVersion,
                                                   [](const QString& p) {
                                                       test::createTestDatabase(p);
                                                       db::Database fill;
                                                       fill.connect(p);
                                                       bench::fillSpecialistPractice(fill);
                                                       fill.disconnect();
                                                   });
        dm.connectDatabase(path);
        CommonVar.DoctorId = SpecialistPractice::doctor;
        CommonVar.SpecialtyCode = 25;
        window = std::make_unique<fundreports::TSpecZaMed>(dm);
        window->DateTimePicker1->setDate(kFrom);
        window->DateTimePicker2->setDate(kTo);
        window->DateTimePicker4->setDate(kQuarter);
        window->DateTimePicker5->setDate(kTo);
    }
};

Fixture* g_fixture = nullptr;

// "Справка инд. практ." to every figure and price written.
void BM_SpecialistButton(benchmark::State& state)
{
    Fixture& f = *g_fixture;
    for (auto _ : state) {
        fundreports::TStandReg::setCell(f.window->StringGrid3, 1, 8, QString());
        f.window->BitBtn1->click();
        if (fundreports::TStandReg::cell(f.window->StringGrid3, 1, 8).isEmpty()) state.SkipWithError("no figures");
    }
    state.counters["visits"] = fundreports::TStandReg::cell(f.window->StringGrid3, 1, 8).toDouble();  // for the log
}

// The figures alone.
void BM_SpecialistFiguresOnly(benchmark::State& state)
{
    Fixture& f = *g_fixture;
    for (auto _ : state) {
        const auto counts = fundreports::SpecialistFigures(f.dm.SanvoroDB)
                                .count({kFrom, kTo, kQuarter, kTo}, SpecialistPractice::doctor, 25);
        benchmark::DoNotOptimize(counts.feeCount);
    }
}

BENCHMARK(BM_SpecialistButton)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_SpecialistFiguresOnly)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

int main(int argc, char** argv)
{
    return bench::runOverFixture<Fixture>(argc, argv, "the specialist practice (generated once, then kept)", g_fixture);
}
