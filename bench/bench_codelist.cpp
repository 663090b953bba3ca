// The full ICD-10 list (kFullIcdCodes codes of the shared generator) applied by the code-list update to the
// examination practice (100,000 patients, 500,000 sheets, a third of them with a diagnosis), beside the same codes
// written by one bare prepared INSERT in one transaction. The goal: within 1.5 times the bare inserts and under 5 s.
//
// Each iteration times the bare inserts and then the update on the same database, side by side, so that a busy
// machine slows both alike; after each the database is put back as it was (not timed). The iteration's time is the
// update's; the counters give the bare floor and the ratio.
//
// Run: build/bench/bench_codelist  (the practice is generated once and kept, see cachedDatabase).
#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "BenchMain.h"
#include "PracticeData.h"
#include "online/CodeListUpdate.h"

namespace {

using namespace quorvel;

const QString kUsable = QStringLiteral("Д");

struct Fixture {
    Fixture()
    {
        path = QDir(dir.path()).filePath(QStringLiteral("practice.fdb"));
        bench::copyPractice(QStringLiteral("exam-practice"), bench::kExamPracticeVersion, bench::fillExamPractice, path);
        database.connect(path);
        codelists::List list;
        list.kind = codelists::Kind::Icd;
        for (int i = 0; i < bench::kFullIcdCodes; ++i) {
            const bench::IcdCode c = bench::icdCode(i);
            list.rows.push_back({i + 1, c.code, c.name, {}, {}, {}});
        }
        update = std::make_unique<online::CodeListUpdate>(std::move(list));
        db::Transaction tra(database);
        lastCode = bench::firstValueOf(database, tra, QStringLiteral("SELECT MAX(MKB_ID) FROM MKB_CODE")).toInt();
        lastGroup = bench::firstValueOf(database, tra, QStringLiteral("SELECT COALESCE(MAX(GROUP_ID), 0) FROM MKB_GROUP")).toInt();
        tra.commit();
    }

    // The codes and groups an iteration added go, the practice's own code is as it was; the old versions are swept
    // away by a read before the clock starts again.
    void restore()
    {
        db::Transaction tra(database);
        db::Query q(database, tra);
        const std::pair<const char*, QVariantList> steps[] = {
            {"DELETE FROM MKB_CODE WHERE MKB_ID > ?", {lastCode}},
            {"UPDATE MKB_CODE SET DESEAS_NAME = NULL, GROUP_ID = NULL, ACTIVE_MKB = ? WHERE MKB_ID <= ?", {kUsable, lastCode}},
            {"DELETE FROM MKB_GROUP WHERE GROUP_ID > ?", {lastGroup}},
        };
        for (const auto& [sql, params] : steps) {
            q.setSql(QString::fromLatin1(sql));
            q.setParams(params);
            q.open();
            q.close();
        }
        tra.commit();
        db::Transaction read(database);
        bench::firstValueOf(database, read, QStringLiteral("SELECT COUNT(*) FROM MKB_CODE"));
        bench::firstValueOf(database, read, QStringLiteral("SELECT COUNT(*) FROM MKB_GROUP"));
        read.commit();
    }

    // The floor: every code of the list inserted by one prepared statement in one transaction, in one group.
    double bareSeconds()
    {
        QElapsedTimer clock;
        clock.start();
        db::Transaction tra(database);
        const QVariant group = bench::firstValueOf(
            database, tra,
            QStringLiteral("INSERT INTO MKB_GROUP (GROUP_ID, GROUP_NAME, IN_GROUP, ACTIVE_GR) VALUES (0, ?, -1, ?) RETURNING GROUP_ID"),
            {QStringLiteral("Група"), kUsable});
        db::Query q(database, tra);
        q.setSql(QStringLiteral(
            "INSERT INTO MKB_CODE (MKB_ID, MKB_CODE, DESEAS_NAME, GROUP_ID, ACTIVE_MKB) VALUES (0, ?, ?, ?, ?)"));
        for (const codelists::Row& r : update->list().rows) {
            q.setParams({r.code, r.name, group, kUsable});
            q.open();
            q.close();
        }
        tra.commit();
        return clock.nsecsElapsed() / 1e9;
    }

    QTemporaryDir dir;
    QString path;
    db::Database database;
    std::unique_ptr<online::CodeListUpdate> update;
    int lastCode = 0, lastGroup = 0;
    std::vector<double> bare, applied;
};

Fixture* fixture = nullptr;

void BM_IcdListApply(benchmark::State& state)
{
    for (auto _ : state) {
        const double floor = fixture->bareSeconds();
        fixture->restore();
        QElapsedTimer clock;
        clock.start();
        const online::CodeListCounts counts = fixture->update->apply(fixture->database);
        const double seconds = clock.nsecsElapsed() / 1e9;
        state.SetIterationTime(seconds);
        fixture->restore();
        if (counts.added != bench::kFullIcdCodes - 1) state.SkipWithError("the list did not go in whole");
        fixture->bare.push_back(floor);
        fixture->applied.push_back(seconds);
    }
    const double bare = bench::median(fixture->bare), applied = bench::median(fixture->applied);
    state.counters["bare_ms"] = bare * 1000;
    state.counters["ratio"] = bare > 0 ? applied / bare : 0;
    std::printf("%d codes on 500,000 sheets: update %.0f ms, bare inserts %.0f ms, ratio %.2f (goal: at most 1.5 and "
                "under 5000 ms)\n",
                bench::kFullIcdCodes, applied * 1000, bare * 1000, bare > 0 ? applied / bare : 0.0);
    std::fflush(stdout);
}

BENCHMARK(BM_IcdListApply)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

}  // namespace

int main(int argc, char** argv)
{
    return quorvel::bench::runOverFixture(argc, argv, "copying the examination practice (500,000 sheets)", fixture);
}
