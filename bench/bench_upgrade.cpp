// The upgrade of an older practice's database at its first log-in with this version, beside its floor, at 100,000
// and 400,000 patients (LoginPractice.h: the log-in's practice, its patients written into a database that lacks the
// newer objects on PATIENT, forced writes on, as a practice's database is).
//
// BM_UpgradeAtLogIn/<patients> times the upgrade as the log-in runs it (SchemaUpgrade::run on the practice's
// attachment, the background service's registration left out), on a fresh copy of the older practice each time;
// beside it, on another fresh copy, its floor: the bare statements that make the same objects, as the engine runs them
// (the column, the function and the trigger added, one UPDATE that fills every patient's searched name, committed,
// then each missing index made by its CREATE INDEX, committed). The two alternate in each iteration, so that other
// work on the machine weighs on both alike. The counters are medians in seconds (on the clock, and the process's
// processor time, the embedded engine's included) and the upgrade's time over its floor's, which should stay within
// kAim.
//
// Figures of runs on the development machine (8 cores at 2 GHz; other developers building and testing on it, load
// average 2 to 10), medians of 3: at 100,000 patients the upgrade 3.2 s beside its floor 3.0 s (1.08 times); at
// 400,000 patients 20.0 s beside 20.6 s (0.97) and, on a quieter turn, 12.6 s beside 12.6 s (1.00), the floor's UPDATE
// 6.6 s and its eight CREATE INDEX 5.8 s together; in a whole `make bench` (load average about 10) 4.0 s beside 3.9 s
// (1.03) and 15.9 s beside 15.5 s (1.02).
//
// Run: build/bench/bench_upgrade  (the first run generates the two older practices, several minutes; they are kept in
// the bench cache).
#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cstdio>
#include <vector>

#include "BenchMain.h"
#include "LoginPractice.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/db/SchemaScript.h"
#include "shell/DataModule1.h"
#include "shell/SchemaUpgrade.h"

namespace {

using namespace quorvel;
using bench::median;
using bench::processorSeconds;

constexpr double kAim = 1.5;

struct Timed {
    double clock = 0, processor = 0;
};

template <class Work>
Timed timed(Work&& work)
{
    const double cpu = processorSeconds();
    QElapsedTimer t;
    t.start();
    work();
    return {t.nsecsElapsed() / 1e9, processorSeconds() - cpu};
}

// The upgrade the log-in runs, on its own attachment; the changes it reports.
Timed upgradeAtLogIn(const QString& path, QStringList* changes)
{
    TDataModule1 dm;
    dm.connectDatabase(path);
    SchemaUpgrade upgrade(dm);
    upgrade.registration.serviceProgram.clear();  // the service's registration is not the database's upgrade
    const Timed t = timed([&] { upgrade.run(); });
    *changes = upgrade.report().changes;
    dm.SanvoroDB.disconnect();
    return t;
}

// The same objects made by their bare statements; the statements run. fill and indexes: the clock's seconds of the
// UPDATE and of the CREATE INDEX statements together.
Timed floorStatements(const QString& path, QStringList* statements, double* fill, double* indexes)
{
    const db::SchemaScript script = db::SchemaScript::shipped(QStringLiteral("main"));
    db::Database db;
    db.connect(path);
    const auto run = [&](const QStringList& sqls) {
        db::Transaction tra(db);
        for (const QString& sql : sqls) {
            db.executeImmediate(tra, sql);
            *statements << sql;
        }
        tra.commit();
    };
    const Timed t = timed([&] {
        run({QStringLiteral("ALTER TABLE PATIENT ADD NAME_NORM %1")
                 .arg(script.columnDefinition(QStringLiteral("PATIENT"), QStringLiteral("NAME_NORM"))),
             script.function(QStringLiteral("NORMAL_NAME")), script.trigger(QStringLiteral("PATIENT_NAME_NORM"))});
        *fill = timed([&] { run({QStringLiteral("UPDATE PATIENT SET NAME_NORM = NORMAL_NAME(NAME) WHERE NAME IS NOT NULL")}); }).clock;
        *indexes = timed([&] {
                       for (const QString& index : bench::olderPracticeIndexes()) run({script.index(index)});
                   }).clock;
    });
    db.disconnect();
    return t;
}

constexpr int kSmall = 100000, kLarge = 400000;

// The older practices, made once; the copies' folder.
struct Fixture {
    QTemporaryDir copies;
    Fixture()
    {
        for (int patients : {kSmall, kLarge}) bench::olderPracticeFile(patients);
    }
};
Fixture* g_fixture = nullptr;

void BM_UpgradeAtLogIn(benchmark::State& state)
{
    const int patients = int(state.range(0));
    const QString upgraded = g_fixture->copies.filePath(QStringLiteral("upgraded.fdb"));
    const QString bare = g_fixture->copies.filePath(QStringLiteral("bare.fdb"));
    std::vector<double> upgrade, upgradeCpu, floor, floorCpu, floorFill, floorIndexes;
    QStringList changes, statements;
    int turn = 0;
    for (auto _ : state) {
        bench::copyOlderPractice(patients, upgraded);
        bench::copyOlderPractice(patients, bare);
        changes.clear();
        statements.clear();
        Timed u, f;
        double fill = 0, indexes = 0;
        if (turn++ % 2 == 0) {
            u = upgradeAtLogIn(upgraded, &changes);
            f = floorStatements(bare, &statements, &fill, &indexes);
        } else {
            f = floorStatements(bare, &statements, &fill, &indexes);
            u = upgradeAtLogIn(upgraded, &changes);
        }
        floorFill.push_back(fill);
        floorIndexes.push_back(indexes);
        state.SetIterationTime(u.clock);
        upgrade.push_back(u.clock);
        upgradeCpu.push_back(u.processor);
        floor.push_back(f.clock);
        floorCpu.push_back(f.processor);
        QFile::remove(upgraded);
        QFile::remove(bare);
    }
    // An upgrade that made fewer objects than its floor measured something else. (A list matches a pattern whole.)
    for (const QString& index : bench::olderPracticeIndexes())
        if (!changes.contains(QRegularExpression(QStringLiteral("CREATE .*INDEX %1 .*").arg(index)))) {
            state.SkipWithError(qPrintable(QStringLiteral("the upgrade did not make %1").arg(index)));
            return;
        }
    if (!changes.contains(QRegularExpression(QStringLiteral("PATIENT\\.NAME_NORM filled: [1-9]\\d*")))) {
        state.SkipWithError("the upgrade filled no searched name");
        return;
    }
    const double u = median(upgrade), f = median(floor);
    state.counters["upgrade_s"] = u;
    state.counters["floor_s"] = f;
    state.counters["over_floor"] = u / f;
    state.counters["upgrade_cpu_s"] = median(upgradeCpu);
    state.counters["floor_cpu_s"] = median(floorCpu);
    std::printf("  %d patients: the upgrade at the log-in %.1f s beside its floor %.1f s: %.2f times (aim %.1f)%s; the "
                "floor's UPDATE %.1f s, its %d CREATE INDEX %.1f s\n",
                patients, u, f, u / f, kAim, u / f > kAim ? "  over the aim" : "", median(floorFill),
                int(bench::olderPracticeIndexes().size()), median(floorIndexes));
    std::fflush(stdout);
}
BENCHMARK(BM_UpgradeAtLogIn)->Arg(kSmall)->Arg(kLarge)->Iterations(3)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv)
{
    return bench::runOverFixture<Fixture>(argc, argv, "the older practices (generated once, then kept)", g_fixture);
}
