// The log-in press: from the click on "Вход" to the main window's menus enabled, in the program as quorveldesk
// starts it: every part registered as the program registers it (app/DeskParts.h), the long-lived objects made from
// the registry as the start-up makes them (the main window, the data modules, the log-in window, the help panel),
// on a practice folder prepared as on first use, over main databases of 100,000 and 400,000 patients
// (LoginPractice.h: a long history, about one patient in 133 registered, code lists of a few thousand rows).
//
// The press is measured whole (BM_LoginPress, at each size) and in its larger parts: the connection with the
// schema upgrade and the log-in's repairs (BM_DataModuleInit), the refill of the workstation cache
// (BM_LoadLokalDB), and the verification of the password (BM_PasswordVerify), which is slow on purpose (PBKDF2,
// 600,000 rounds) and is part of every press. BM_LoginPressSideBySide presses on both practices and verifies the
// password in turns within each iteration: the press beside the hash at each size, and the larger practice's
// press beside the smaller one's, on the clock and in processor time (which other programs on the machine hardly
// change).
//
// What the press does that is not timed here is printed at the start: the workstation is off line (the update
// check's two requests are timed by bench_updates), the doctor has no UIN (so the mailbox check is not started),
// and what the press leaves to the event loop (the documents database's attach) runs after the timer stops. The
// announcement of the connection goes to a socket of this program on 127.0.0.1.
//
// Figures of runs on the development machine (8 cores at 2 GHz; four other developers building and testing on it),
// BM_LoginPressSideBySide, medians of 9: the hash 404-605 ms; the press beyond it 84 / 106 ms at 100,000 / 400,000
// patients under a load average of 6.5 (in processor time 79 / 99 ms), 180-190 ms under one of 10, 280-320 ms under
// one of 11 to 12; the larger practice's press over the smaller one's 0.96-1.05. The processor time is the figure a
// rerun reproduces; the clock's grows with the other work on the machine.
//
// Run: build/bench/bench_login  (the first run fills the two practices, a few minutes).
#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>
#include <vector>

#include "BenchMain.h"
#include "DeskSession.h"
#include "platform/core/PasswordHash.h"
#include "platform/db/Query.h"

namespace {

using namespace quorvel;

constexpr int kSmall = 100000, kLarge = 400000;  // patients of the two practices

struct Fixture : bench::DeskSession {
    QString storedPassword;

    Fixture() : DeskSession({kSmall, kLarge})
    {
        db::Database db;
        db.connect(paths[kSmall]);
        storedPassword = db::scalar(db, QStringLiteral("SELECT U_PASSWORD FROM USERS")).toString();
        db.disconnect();
        std::printf("The press is timed in the program's start-up with every part registered. Not timed: the "
                    "update check's two requests (this workstation is off line; bench_updates times them), the "
                    "mailbox check (the practice's doctor has no UIN), and the documents database's attach, which the "
                    "press leaves to the event loop.\n");
    }
};

using quorvel::bench::median;

Fixture* g_fixture = nullptr;

// The press of "Вход" to the main window's menus enabled, whole: the figure the user waits for. Arg: patients.
void BM_LoginPress(benchmark::State& state)
{
    Fixture& f = *g_fixture;
    const int patients = int(state.range(0));
    std::vector<double> times;
    for (auto _ : state) {
        const double seconds = f.press(patients);
        if (seconds < 0) {
            state.SkipWithError("the log-in did not open the menus");
            break;
        }
        state.SetIterationTime(seconds);
        times.push_back(seconds);
    }
    // The first press of the run is the one a user waits for after starting the program (the database file and
    // the cache files are opened for the first time); the later ones show the steady cost.
    if (times.size() > 1) {
        state.counters["first_ms"] = times.front() * 1000;
        state.counters["later_median_ms"] = median({times.begin() + 1, times.end()}) * 1000;
    }
}
BENCHMARK(BM_LoginPress)->Arg(kSmall)->Arg(kLarge)->Iterations(8)->UseManualTime()->Unit(benchmark::kMillisecond);

// The press on each practice and the password's verification, in turns within each iteration (the order changes
// from one iteration to the next). The workstation's cache of the code lists holds one practice's lists at a
// time, so each timed press follows an untimed one on the same practice: the figure is a log-in's, not a
// switch of practice's. The time shown is the smaller practice's press; the counters are medians in ms: each
// press, the hash, each press less the hash, and "large_over_small" the larger practice's press over the smaller
// one's.
void BM_LoginPressSideBySide(benchmark::State& state)
{
    Fixture& f = *g_fixture;
    std::vector<double> small, large, hash, cpuSmall, cpuLarge, cpuHash;
    // Each step's processor time goes to cpu.
    const auto verify = [&f](double* cpu) {
        QElapsedTimer t;
        const double cpuStart = bench::processorSeconds();
        t.start();
        const bool ok = verifyPassword(QStringLiteral("2859"), f.storedPassword);
        *cpu = bench::processorSeconds() - cpuStart;
        return ok ? t.nsecsElapsed() / 1e9 : -1;
    };
    const auto settledPress = [&f](int patients, double* cpu) {
        if (f.press(patients) < 0) return -1.0;
        const double cpuStart = bench::processorSeconds();
        const double seconds = f.press(patients);
        *cpu = bench::processorSeconds() - cpuStart;
        return seconds;
    };
    for (auto _ : state) {
        double s = 0, l = 0, h = 0, cs = 0, cl = 0, ch = 0;
        switch (small.size() % 3) {
        case 0: s = settledPress(kSmall, &cs), l = settledPress(kLarge, &cl), h = verify(&ch); break;
        case 1: l = settledPress(kLarge, &cl), h = verify(&ch), s = settledPress(kSmall, &cs); break;
        default: h = verify(&ch), s = settledPress(kSmall, &cs), l = settledPress(kLarge, &cl); break;
        }
        if (s < 0 || l < 0 || h < 0) {
            state.SkipWithError("the log-in did not open the menus");
            return;
        }
        state.SetIterationTime(s);
        small.push_back(s * 1000);
        large.push_back(l * 1000);
        hash.push_back(h * 1000);
        cpuSmall.push_back(cs * 1000);
        cpuLarge.push_back(cl * 1000);
        cpuHash.push_back(ch * 1000);
    }
    const double ms = median(small), ml = median(large), mh = median(hash);
    const double cs = median(cpuSmall), cl = median(cpuLarge), ch = median(cpuHash);
    state.counters["cpu_beyond_hash_100k_ms"] = cs - ch;
    state.counters["cpu_beyond_hash_400k_ms"] = cl - ch;
    state.counters["press_100k_ms"] = ms;
    state.counters["press_400k_ms"] = ml;
    state.counters["hash_ms"] = mh;
    state.counters["beyond_hash_100k_ms"] = ms - mh;
    state.counters["beyond_hash_400k_ms"] = ml - mh;
    state.counters["large_over_small"] = ml / ms;
    std::printf("log-in press (medians of %zu): 100,000 patients %.1f ms, 400,000 patients %.1f ms, the password's "
                "hash %.1f ms; beyond the hash %.1f ms and %.1f ms (floor 200 ms); 400,000 over 100,000: %.2f "
                "(floor 1.2); in processor time: the presses %.1f ms and %.1f ms, the hash %.1f ms, beyond it %.1f ms "
                "and %.1f ms\n",
                small.size(), ms, ml, mh, ms - mh, ml - mh, ml / ms, cs, cl, ch, cs - ch, cl - ch);
}
BENCHMARK(BM_LoginPressSideBySide)->Iterations(9)->UseManualTime()->Unit(benchmark::kMillisecond);

// The connection at log-in: attach, schema upgrade and patient repairs (DataModuleInit). Arg: patients.
void BM_DataModuleInit(benchmark::State& state)
{
    Fixture& f = *g_fixture;
    CommonVar.DbPath = f.paths.at(int(state.range(0)));
    for (auto _ : state) {
        f.dm->DataModuleInit();
        if (!f.dm->SanvoroDB.isConnected()) {
            state.SkipWithError("not connected");
            break;
        }
    }
}
BENCHMARK(BM_DataModuleInit)->Arg(kSmall)->Arg(kLarge)->Iterations(8)->Unit(benchmark::kMillisecond);

// The refill of the workstation's cache of the twelve code lists from the main database.
void BM_LoadLokalDB(benchmark::State& state)
{
    Fixture& f = *g_fixture;
    f.dm->connectDatabase(f.paths.at(kSmall));
    for (auto _ : state) {
        if (!f.dm->LoadLokalDB()) {
            state.SkipWithError("the cache refill failed");
            break;
        }
    }
}
BENCHMARK(BM_LoadLokalDB)->Iterations(8)->Unit(benchmark::kMillisecond);

// The check of the typed password against the stored hash (PBKDF2, slow on purpose).
void BM_PasswordVerify(benchmark::State& state)
{
    Fixture& f = *g_fixture;
    for (auto _ : state) benchmark::DoNotOptimize(verifyPassword(QStringLiteral("2859"), f.storedPassword));
}
BENCHMARK(BM_PasswordVerify)->Iterations(8)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    // Read once, before their first use.
    QTemporaryDir units;
    bench::deskEnvironment(units.path());
    const QByteArray filling = QStringLiteral("the practices of %1 and %2 patients (%3 rows per code list)")
                                   .arg(kSmall)
                                   .arg(kLarge)
                                   .arg(bench::kLoginCodes)
                                   .toUtf8();
    return quorvel::bench::runOverFixture(argc, argv, filling.constData(), g_fixture, bench::prepareDeskBenchmark);
}
