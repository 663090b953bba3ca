// The joint figures of a group practice of four surgeons, each with a practice of realistic size (2,000 patients,
// 180,000 sheets over five years): the group run over the four databases that nastr.txt would list, side by side
// with four bare runs of the figures on the same files over attachments already open. The group run opens an
// attachment of its own per database, so it is also set beside four runs that each open their file first.
//
// Run: build/bench/bench_specialistgroup  (the practice is generated once and kept, see cachedDatabase).
#include <benchmark/benchmark.h>

#include "BenchMain.h"
#include "PracticeData.h"

#include <QTemporaryDir>
#include <memory>
#include <vector>

#include "fixtures/TestEnv.h"
#include "fundreports/SpecialistFigures.h"
#include "fundreports/SpecialistStatementGroup.h"
#include "platform/db/Database.h"

namespace {

using namespace quorvel;
using bench::SpecialistPractice;
using fundreports::SpecialistFigures;

constexpr int kDoctors = 4;
const QDate kFrom(SpecialistPractice::reportYear, SpecialistPractice::reportMonth, 1);
const QDate kTo = kFrom.addMonths(1).addDays(-1);
const QDate kQuarter(SpecialistPractice::reportYear, 1, 1);
const fundreports::SpecialistPeriod kPeriod{kFrom, kTo, kQuarter, kTo};

struct Fixture {
    QTemporaryDir folder;
    QStringList paths;
    std::vector<std::unique_ptr<db::Database>> open;

    Fixture()
    {
        for (int i = 0; i < kDoctors; ++i) {
            const QString path = folder.filePath(QStringLiteral("doctor%1.fdb").arg(i + 1));
            bench::copyPractice(QStringLiteral("specialistspec"), bench::kSpecialistPracticeVersion,
                                [](db::Database& d) { bench::fillSpecialistPractice(d); }, path);
            paths << path;
            open.push_back(std::make_unique<db::Database>());
            open.back()->connect(path, db::ConnectOptions::fromSettings());
        }
    }
};

Fixture* g_fixture = nullptr;

// Four bare runs of the figures, one per database, on attachments that stay open.
void BM_FourBareCounts(benchmark::State& state)
{
    for (auto _ : state)
        for (auto& d : g_fixture->open) {
            const auto c = SpecialistFigures(*d).count(kPeriod, SpecialistPractice::doctor, 25,
                                                       SpecialistFigures::Physiotherapy::Never);
            benchmark::DoNotOptimize(c.grid1.size());
        }
}

// Where the difference goes: the same four runs one after another, each on a fresh attachment (the engine
// prepares its statements and reads the practice's structure anew for every attachment).
void BM_FourCountsFreshAttachments(benchmark::State& state)
{
    for (auto _ : state)
        for (const QString& path : g_fixture->paths) {
            db::Database d;
            d.connect(path, db::ConnectOptions::fromSettings());
            const auto c = SpecialistFigures(d).count(kPeriod, SpecialistPractice::doctor, 25,
                                                      SpecialistFigures::Physiotherapy::Never);
            benchmark::DoNotOptimize(c.grid1.size());
            d.disconnect();
        }
}

// The group run: an attachment per listed database, the figures, the sums.
void BM_GroupRun(benchmark::State& state)
{
    qint64 consultations = 0;
    for (auto _ : state) {
        const auto sums = fundreports::SpecialistGroupRun::run(g_fixture->paths, kPeriod, SpecialistPractice::doctor,
                                                               db::ConnectOptions::fromSettings());
        consultations = sums.grid1.count(2) ? sums.grid1.at(2) : 0;
    }
    state.counters["row2"] = double(consultations);  // for the log: four times one practice's
}

BENCHMARK(BM_FourBareCounts)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3);
BENCHMARK(BM_FourCountsFreshAttachments)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3);
BENCHMARK(BM_GroupRun)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3);

}  // namespace

int main(int argc, char** argv)
{
    return bench::runOverFixture<Fixture>(argc, argv, "four copies of the specialist practice (generated once, then kept)",
                                          g_fixture);
}
