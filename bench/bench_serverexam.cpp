// The examination's two waits on a practice of realistic size (100,000 patients, 500,000 sheets over five years),
// on the embedded engine and on a Firebird server of this machine side by side in one run: "Запис" of a new sheet
// (SheetSaver::save, every check answered OK) and the look-up of a typed personal number (patient row, hint,
// earlier examinations). The server is the distribution's, started by the benchmark from a private root on a
// free port of 127.0.0.1 (as the tests start it), with a small page cache.
//
// Run: build/bench/bench_serverexam. The practice is generated once into the build's bench cache; each run copies
// it twice, one copy for each engine. The summary at the end gives each pair and the server's ratio.
#include <benchmark/benchmark.h>

#include "BenchMain.h"
#include "PracticeData.h"

#include <QTemporaryDir>
#include <cstdio>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "examination/AmbSheet.h"
#include "examination/PatientLookup.h"
#include "examination/SheetSave.h"
#include "fixtures/FirebirdTestServer.h"
#include "fixtures/TestEnv.h"
#include "platform/core/Settings.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "shell/CommonVar.h"
#include "shell/DataModule1.h"

namespace {

using namespace quorvel;

constexpr int kPatients = bench::kExamPatients;


// One engine's copy of the practice, attached as the program attaches it.
struct Side {
    QString path;
    std::unique_ptr<TDataModule1> dm;
    std::vector<int> patientIds;
    int doctor = 0, mkb = 0;

    void open()
    {
        dm = std::make_unique<TDataModule1>();
        dm->connectDatabase(path);
        db::Transaction t(dm->SanvoroDB, db::TransactionParams::report());
        doctor = bench::firstValueOf(dm->SanvoroDB, t, "SELECT MIN(PROFF_ID) FROM DOCTORS").toInt();
        mkb = bench::firstValueOf(dm->SanvoroDB, t, "SELECT MIN(MKB_ID) FROM MKB_CODE").toInt();
        db::Query q(dm->SanvoroDB, t);
        q.setSql(QStringLiteral("SELECT PATIENT_ID FROM PATIENT ORDER BY PATIENT_ID"));
        q.open();
        for (; !q.eof(); q.next()) patientIds.push_back(q.field(0).toInt());
    }
};

struct Fixture {
    QTemporaryDir dir;
    test::FirebirdTestServer server;
    Side embedded, remote;

    Fixture()
    {
        QString why;
        if (!server.start(&why)) throw std::runtime_error("the Firebird server cannot start: " + why.toStdString());
        Settings::setValue(QString::fromLatin1(Settings::DbUser), QStringLiteral("SYSDBA"));
        Settings::setValue(QString::fromLatin1(Settings::DbPassword), server.password());
        embedded.path = dir.filePath(QStringLiteral("embedded.fdb"));
        bench::copyPractice(QStringLiteral("exam-practice"), bench::kExamPracticeVersion, bench::fillExamPractice, embedded.path);
        const QString onServer = server.dataFile(QStringLiteral("main.fdb"));
        bench::copyPractice(QStringLiteral("exam-practice"), bench::kExamPracticeVersion, bench::fillExamPractice, onServer);
        remote.path = server.remotePath(onServer);
        embedded.open();
        remote.open();
        if (embedded.patientIds.size() != size_t(kPatients) || remote.patientIds.size() != size_t(kPatients))
            throw std::runtime_error("the practice copies are not complete");
    }
};

Fixture* g_fixture = nullptr;

Side& sideOf(const benchmark::State& state) { return state.range(0) == 0 ? g_fixture->embedded : g_fixture->remote; }

void BM_SaveNewSheet(benchmark::State& state)
{
    Side& side = sideOf(state);
    state.SetLabel(state.range(0) == 0 ? "embedded" : "server");
    CommonVar.DoctorId = side.doctor;
    SheetContext ctx;
    ctx.doctorId = side.doctor;
    ctx.timeField = QTime::currentTime();
    static int n = 0;  // across runs and repetitions, so that no patient gets two sheets on one day
    for (auto _ : state) {
        SheetRecord s = AmbSheet::newSheetDefaults(QDate::currentDate());
        s.insert("PATIENT_ID", side.patientIds[static_cast<size_t>((n++ * 104729LL) % kPatients)]);
        s.insert("AMB_OBS_SUB", AmbSheet::kPrimaryVisit);
        s.insert("ANAMNEZA", QStringLiteral("Кашлица от три дни"));
        s.insert("REAL_CONDIT", QStringLiteral("Добро общо състояние"));
        s.insert("LEAD_MKB", side.mkb);
        const SaveOutcome out = SheetSaver(side.dm->SanvoroDB).save(s, ctx);
        if (!out.saved()) {
            state.SkipWithError(("save failed: " + out.error).toStdString().c_str());
            break;
        }
    }
}
BENCHMARK(BM_SaveNewSheet)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

void BM_PatientLookup(benchmark::State& state)
{
    Side& side = sideOf(state);
    state.SetLabel(state.range(0) == 0 ? "embedded" : "server");
    PatientLookup lookup(*side.dm);
    int n = 0;
    for (auto _ : state) {
        const QString egn = bench::patientEgn(static_cast<int>((n++ * 15485863LL) % kPatients));
        const auto p = lookup.find(egn);
        if (!p) {
            state.SkipWithError("no patient");
            break;
        }
        benchmark::DoNotOptimize(lookup.hint(p->id));
        benchmark::DoNotOptimize(lookup.earlierExams(egn));
    }
}
BENCHMARK(BM_PatientLookup)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

// Prints the runs as usual and keeps each one's time per iteration, for the side-by-side summary.
class SideBySide : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs)
            if (!r.error_occurred && r.iterations > 0) ms[r.run_name.function_name + "/" + r.run_name.args] = r.GetAdjustedRealTime();
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\n%-22s %12s %12s %8s\n", "", "embedded ms", "server ms", "ratio");
        for (const char* name : {"BM_SaveNewSheet", "BM_PatientLookup"}) {
            const auto e = ms.find(std::string(name) + "/0");
            const auto s = ms.find(std::string(name) + "/1");
            if (e == ms.end() || s == ms.end()) continue;
            std::printf("%-22s %12.2f %12.2f %7.2fx\n", name, e->second, s->second, s->second / e->second);
        }
    }
    std::map<std::string, double> ms;
};

}  // namespace

int main(int argc, char** argv)
{
    // runOverFixture runs the registered benchmarks with the default reporter; this program wants the summary too.
    static SideBySide reporter;
    return quorvel::bench::runOverFixture(argc, argv, "copying 100,000 patients and 500,000 sheets to both engines",
                                          g_fixture, {}, &reporter);
}
