// The yearly report to the regional health centre on the register practice (bench/RegisterData.h): each
// appendix for the last full year, beside the one read of its period timed alone, and the two general counts.
//
// Run: build/bench/bench_rcz  (the first run makes the cached practice file; later runs copy it).
#include <benchmark/benchmark.h>

#include "BenchMain.h"
#include "RegisterData.h"

#include <QFile>
#include <QTemporaryDir>

#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "reports/RczCounts.h"

namespace {

using namespace quorvel;
using namespace quorvel::reports;

struct Fixture {
    QTemporaryDir dir;
    QString path;
    db::Database db;

    Fixture()
    {
        path = dir.filePath(QStringLiteral("main.fdb"));
        if (!QFile::copy(bench::registerPracticeFile(), path)) throw std::runtime_error("copy of the register practice");
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        db.connect(path);
    }
    ~Fixture() { db.disconnect(); }
};

Fixture* g_fixture = nullptr;

const int kYear = QDate::currentDate().year() - 1;
const QDate kFrom(kYear, 1, 1), kTo(kYear, 12, 31);

Appendix appendixOf(int64_t n)
{
    return n == 4 ? Appendix::Prophylactic : n == 5 ? Appendix::Children : Appendix::Adults;
}

void BM_Appendix(benchmark::State& state)
{
    RczCounter counter(g_fixture->db);
    const Appendix which = appendixOf(state.range(0));
    for (auto _ : state) {
        const AppendixGrid g = counter.appendix(which, kFrom, kTo);
        benchmark::DoNotOptimize(g.rows.size());
    }
}
BENCHMARK(BM_Appendix)->Arg(4)->Arg(5)->Arg(6)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// The appendix's statement alone: every row fetched and its values touched, nothing counted.
void BM_AppendixReadAlone(benchmark::State& state)
{
    const AppendixRead read = appendixRead(appendixOf(state.range(0)), kFrom, kTo);
    int64_t rows = 0;
    for (auto _ : state) {
        db::Transaction tra(g_fixture->db, db::TransactionParams::snapshotReport());
        tra.start();
        db::Query q(g_fixture->db, tra);
        q.setSql(read.sql);
        q.setParams(read.params);
        q.open();
        rows = 0;
        while (!q.eof()) {
            benchmark::DoNotOptimize(q.row().size());
            ++rows;
            q.next();
        }
        q.close();
        tra.rollback();
    }
    state.counters["sheets"] = double(rows);
}
BENCHMARK(BM_AppendixReadAlone)->Arg(4)->Arg(5)->Arg(6)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

void BM_GeneralVisits(benchmark::State& state)
{
    RczCounter counter(g_fixture->db);
    VisitsFilter f{kFrom, kTo, true, false, true, kYear};
    for (auto _ : state) benchmark::DoNotOptimize(counter.countVisits(f));
}
BENCHMARK(BM_GeneralVisits)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();

void BM_GeneralPatientsInRange(benchmark::State& state)
{
    RczCounter counter(g_fixture->db);
    PatientsFilter f;
    f.from = kFrom;
    f.to = kTo;
    f.codeFrom = QStringLiteral("A00");
    f.codeTo = QStringLiteral("J99");
    f.dispensary = true;
    for (auto _ : state) benchmark::DoNotOptimize(counter.countPatients(f));
}
BENCHMARK(BM_GeneralPatientsInRange)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    return bench::runOverFixture<Fixture>(argc, argv, "register practice (made once, then copied)", g_fixture);
}
