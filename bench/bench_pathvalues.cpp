// The measurements window on a PATHVALUES of 1,000,000 rows, for a patient followed monthly for twenty years (240
// rows): the window made and shown with its latest values, beside the bare read of those values; and one chart
// (weight) drawn, beside its bare history query. Targets: the window under 200 ms and within 1.5x of its bare
// statements; the chart under 200 ms and within 2x of its bare query.
//
// Run: build/bench/bench_pathvalues  (the practice is generated once and kept, see cachedDatabase).
#include <benchmark/benchmark.h>

#include "BenchMain.h"
#include "PracticeData.h"

#include <QApplication>
#include <QChartView>
#include <QLabel>
#include <QLineSeries>
#include <QPushButton>

#include "patients/PathValues.h"
#include "patients/PersDataForm.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"

namespace {

using namespace quorvel;

constexpr int kSubject = 1;

struct Fixture {
    db::Database db;
    QWidget owner;

    Fixture()
    {
        const QString path = bench::cachedDatabase(QStringLiteral("pathvalues"), bench::kPathValuesPracticeVersion,
                                                   [](const QString& p) {
                                                       test::createTestDatabase(p);
                                                       db::Database fill;
                                                       fill.connect(p);
                                                       bench::fillPathValuesPractice(fill);
                                                       fill.disconnect();
                                                   });
        db.connect(path);
        owner.resize(1000, 700);
        owner.show();
    }

    TPersDataForm* form()
    {
        auto* f = new TPersDataForm(db, &owner);
        f->PatientId = QString::number(kSubject);
        f->ObservDate = QStringLiteral("15.12.2026");
        return f;
    }
};

Fixture* g_fixture = nullptr;

// The press to the painted window: made, its latest values read and shown, painted.
void BM_WindowShow(benchmark::State& state)
{
    Fixture& f = *g_fixture;
    for (auto _ : state) {
        TPersDataForm* w = f.form();
        w->show();
        QApplication::processEvents();  // laid out and painted
        state.PauseTiming();
        if (w->findChild<QLabel*>(QStringLiteral("Outant2"))->text().startsWith(QLatin1Char('0')))
            state.SkipWithError("the latest weight is missing");
        delete w;
        state.ResumeTiming();
    }
}

// Its parts: the window made only, and made and shown without painting.
void BM_WindowBuildOnly(benchmark::State& state)
{
    Fixture& f = *g_fixture;
    for (auto _ : state) delete f.form();
}

// The bare read behind it: the patient's rows in one read-only transaction, the first value of each column taken.
void BM_LatestValuesBare(benchmark::State& state)
{
    Fixture& f = *g_fixture;
    PathValues values(f.db);
    for (auto _ : state) {
        const PathValues::Latest latest = values.latest(kSubject);
        benchmark::DoNotOptimize(latest);
        if (!latest.value[PathValues::Systolic]) state.SkipWithError("no blood pressure");
    }
}

// For comparison: one statement a value, newest first, as a read of single columns would do it.
void BM_LatestValuesColumnByColumn(benchmark::State& state)
{
    Fixture& f = *g_fixture;
    for (auto _ : state) {
        db::Transaction tra(f.db, db::TransactionParams::report());
        int found = 0;
        for (int i = 0; i < PathValues::Diastolic; ++i) {
            const QString c = QLatin1String(PathValues::values()[size_t(i)].column);
            found += db::scalar(tra, QStringLiteral("SELECT FIRST 1 %1 FROM PATHVALUES WHERE %1 IS NOT NULL AND PATIENT_ID = ? "
                                                    "ORDER BY OBSERV_DATA DESC").arg(c),
                                {kSubject})
                         .isValid();
        }
        found += !db::firstRow(tra, QStringLiteral("SELECT FIRST 1 RR_DOWN, RR_UP FROM PATHVALUES WHERE RR_DOWN IS NOT NULL "
                                                   "AND PATIENT_ID = ? ORDER BY OBSERV_DATA DESC"),
                               {kSubject})
                      .isEmpty();
        tra.commit();
        if (found != PathValues::Diastolic + 1) state.SkipWithError("a value is missing");
    }
}

// The weight's chart button to the painted chart, on a shown window (its chart area already made).
void BM_WeightChart(benchmark::State& state)
{
    Fixture& f = *g_fixture;
    TPersDataForm* w = f.form();
    w->show();
    w->BitBtn1Click();
    auto* button = w->findChild<QPushButton*>(QStringLiteral("BitBtn45"));
    button->click();
    for (auto _ : state) {
        button->click();
        QApplication::processEvents();  // the chart's scene updated and painted
    }
    if (w->Series1->count() != 240) state.SkipWithError("not every month charted");
    state.counters["points"] = w->Series1->count();
    delete w;
}

// The first chart of a window: the chart area made as well.
void BM_FirstChart(benchmark::State& state)
{
    Fixture& f = *g_fixture;
    for (auto _ : state) {
        state.PauseTiming();
        TPersDataForm* w = f.form();
        w->show();
        auto* button = w->findChild<QPushButton*>(QStringLiteral("BitBtn45"));
        state.ResumeTiming();
        button->click();
        QApplication::processEvents();
        state.PauseTiming();
        delete w;
        state.ResumeTiming();
    }
}

// The bare history query behind the chart.
void BM_WeightHistoryBare(benchmark::State& state)
{
    Fixture& f = *g_fixture;
    PathValues values(f.db);
    for (auto _ : state) {
        const auto points = values.history(kSubject, QStringLiteral("WEIGHT"));
        if (points.size() != 240) state.SkipWithError("not every month read");
    }
}

BENCHMARK(BM_WindowShow)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_WindowBuildOnly)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_LatestValuesBare)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_LatestValuesColumnByColumn)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_WeightChart)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_FirstChart)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_WeightHistoryBare)->Unit(benchmark::kMillisecond)->Iterations(30);

}  // namespace

int main(int argc, char** argv)
{
    return bench::runOverFixture<Fixture>(argc, argv, "the measurements practice (generated once, then kept)", g_fixture);
}
