// The monthly report of newly registered patients on a practice of 100,000 patients, 600 of them registered in
// the month: "Отчет" pressed in the window through the file, the hand-off and the closing reminder, and the
// report run alone (the snapshot read and the file). The target is under 2 s for the whole press.
//
// Run: build/bench/bench_newpatients  (the practice is generated once and kept, see cachedDatabase).
#include <benchmark/benchmark.h>

#include "BenchMain.h"
#include "PracticeData.h"

#include <QComboBox>
#include <QDir>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include "fixtures/TestEnv.h"
#include "fundreports/NewPathReport.h"
#include "platform/db/Database.h"
#include "shell/CommonVar.h"

namespace {

using namespace quorvel;
using bench::NewPatientsPractice;

struct Fixture {
    QTemporaryDir out;
    db::Database db;
    fundreports::TNewPathReport window;

    Fixture()
    {
        const QString path = bench::cachedDatabase(QStringLiteral("newpatients"), bench::kNewPatientsPracticeVersion,
                                                   [](const QString& p) {
                                                       test::createTestDatabase(p);
                                                       db::Database fill;
                                                       fill.connect(p);
                                                       bench::fillNewPatientsPractice(fill);
                                                       fill.disconnect();
                                                   });
        db.connect(path);
        CommonVar.CurrentYear = NewPatientsPractice::reportYear;
        CommonVar.DoctorId = NewPatientsPractice::doctor;
        CommonVar.AppDataDir = out.path();
        window.setDatabase(&db);
        window.chooseReportFile = [this](const QString& proposed) { return QDir(out.path()).filePath(proposed); };
        window.ComboBox1->setCurrentIndex(NewPatientsPractice::month - 1);
    }
};

Fixture* g_fixture = nullptr;

// "Отчет" to the closing reminder: both lists, the file, BName.txt and the recoding check.
void BM_NewPatientsReport(benchmark::State& state)
{
    Fixture& f = *g_fixture;
    for (auto _ : state) {
        f.window.BitBtn1->click();
        state.counters["patients"] = f.window.Memo2->blockCount();
    }
    if (f.window.Memo2->blockCount() != NewPatientsPractice{}.inMonth) state.SkipWithError("not every patient of the month");
}

// The run alone: the snapshot read of the doctor and the month's patients, and the file written.
void BM_NewPatientsRunOnly(benchmark::State& state)
{
    Fixture& f = *g_fixture;
    for (auto _ : state) {
        int findings = 0;
        fundreports::NewPatientsReport report(f.db, [&findings](const QString&) { ++findings; }, {});
        const auto outcome = report.run({NewPatientsPractice::reportYear, NewPatientsPractice::month}, NewPatientsPractice::doctor,
                                        [&f](const QString& p) { return QDir(f.out.path()).filePath(p); });
        if (outcome != fundreports::NewPatientsReport::Outcome::Written) state.SkipWithError("the run failed");
        state.counters["patients"] = report.patientCount();
        state.counters["findings"] = findings;
    }
}

BENCHMARK(BM_NewPatientsReport)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_NewPatientsRunOnly)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

int main(int argc, char** argv)
{
    return bench::runOverFixture<Fixture>(argc, argv, "the new-patients practice (generated once, then kept)", g_fixture);
}
