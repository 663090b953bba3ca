// The drug list window over 7,000 active drugs (the full-column rows of bench/PracticeData.h): opening it (its own
// transaction, every active drug read, the grid and find box filled, shown and painted, closed again) beside the
// bare SELECT of the same rows; and finding a drug as its trade name or code is typed, per key, each key's grid
// move painted.
//
// Run: build/bench/bench_medicine  (the first run makes the cached practice file; later runs copy it).
#include <benchmark/benchmark.h>

#include "BenchMain.h"
#include "PracticeData.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTableView>
#include <QTemporaryDir>
#include <memory>

#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "prescriptions/MedForm.h"

namespace {

using namespace quorvel;

constexpr int kActiveDrugs = 7000;
constexpr int kDrugRows = bench::drugRowsFor(kActiveDrugs);

struct Fixture {
    QTemporaryDir dir;
    QString path;
    db::Database db;

    Fixture()
    {
        path = dir.filePath(QStringLiteral("main.fdb"));
        bench::copyPractice(QStringLiteral("druglist"), 1,
                            [](db::Database& d) {
                                db::Transaction t(d);
                                bench::fillDrugs(d, t, kDrugRows);
                                t.commit();
                            },
                            path);
        db.connect(path);
        const int active = db::scalar(db, QStringLiteral("SELECT COUNT(*) FROM MEDLIST WHERE ACTIVE_MED = ?"),
                                      {QStringLiteral("Д")})
                               .toInt();
        if (active != kActiveDrugs) throw std::runtime_error("the practice does not hold 7,000 active drugs");
    }
    ~Fixture() { db.disconnect(); }
};

Fixture* g_fixture = nullptr;

// The rows the window reads, as one bare statement: every column of the active drugs, fetched whole.
void BM_BareSelect(benchmark::State& state)
{
    db::Database& db = g_fixture->db;
    for (auto _ : state) {
        db::Transaction t(db, db::TransactionParams::writer(1));
        std::vector<QVariantList> rows;
        {
            db::Query q(db, t);
            q.setSql(QStringLiteral("SELECT * FROM MEDLIST WHERE ACTIVE_MED = ? ORDER BY MED_ID"));
            q.setParams({QStringLiteral("Д")});
            q.open();
            rows = q.fetchAll();
        }
        t.commit();
        if (int(rows.size()) != kActiveDrugs) state.SkipWithError("wrong row count");
    }
}
BENCHMARK(BM_BareSelect)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// The menu command's work: the window made, read, shown and painted once, then closed and freed.
void BM_OpenWindow(benchmark::State& state)
{
    for (auto _ : state) {
        auto* w = new TMedicine(nullptr, &g_fixture->db);
        w->show();
        w->repaint();
        QCoreApplication::processEvents();
        if (w->model()->rowCount() != kActiveDrugs) state.SkipWithError("wrong row count");
        w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
BENCHMARK(BM_OpenWindow)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// Keys typed into the find box, one by one, each moving the grid and painting it. The names share a long prefix
// and the sought drug is near the end of the list, so every key scans most rows.
void typeInto(benchmark::State& state, bool byCode)
{
    std::unique_ptr<TMedicine> w(new TMedicine(nullptr, &g_fixture->db));
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    w->show();
    QCoreApplication::processEvents();
    if (byCode) w->Label2Click();
    const int target = kDrugRows - 2;
    const QString text = byCode ? bench::drugCode(target) : QStringLiteral("Търговско име на лекарство %1").arg(target);
    QLineEdit* edit = w->DBLookupComboBox1->lineEdit();
    int keys = 0;
    qint64 ns = 0;
    QElapsedTimer clock;
    for (auto _ : state) {
        state.PauseTiming();
        edit->clear();
        w->DBGrid1->setCurrentIndex(w->model()->index(0, 0));
        QCoreApplication::processEvents();
        state.ResumeTiming();
        clock.start();
        for (const QChar c : text) {
            bench::pressKey(edit, c);
            w->DBGrid1->viewport()->repaint();
        }
        ns += clock.nsecsElapsed();
        keys += int(text.size());
        if (w->cell(w->currentRow(), byCode ? "NZOK_COD" : "SELL_NAME") != text) state.SkipWithError("not found");
    }
    if (keys > 0) state.counters["per_key_ms"] = double(ns) / 1e6 / keys;
}
void BM_FindByNamePerKey(benchmark::State& state) { typeInto(state, false); }
void BM_FindByCodePerKey(benchmark::State& state) { typeInto(state, true); }
BENCHMARK(BM_FindByNamePerKey)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_FindByCodePerKey)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    return bench::runOverFixture<Fixture>(argc, argv, "drug list practice (made once, then copied)", g_fixture);
}
