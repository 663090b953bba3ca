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

constexpr int kPatients = 100000;
constexpr int kSheets = 500000;
constexpr int kYears = 5;
constexpr int kPracticeVersion = 1;

QVariant one(db::Database& db, db::Transaction& tra, const QString& sql, const QVariantList& params = {})
{
    db::Query q(db, tra);
    q.setSql(sql);
    q.setParams(params);
    q.open();
    const QVariant v = q.eof() || q.fieldCount() == 0 ? QVariant() : q.field(0);
    q.close();
    return v;
}

// The examination practice: one doctor, an active period, one diagnosis, the patients and five years of sheets
// ending today (numbers from 1 within each year, every third sheet with a lead diagnosis).
void fillExamPractice(db::Database& db)
{
    db::Transaction tra(db);
    const int user = one(db, tra, "INSERT INTO USERS (USER_ID, USER_NAME) VALUES (0, 'doc') RETURNING USER_ID").toInt();
    one(db, tra,
        "INSERT INTO DOCTORS (PROFF_ID, USER_ID, REG_PROFF_NUM, LOC_RZOK, HELT_REG) VALUES (0, ?, '2300000001', '22', "
        "'07')",
        {user});
    one(db, tra, "INSERT INTO PERIODS (PERIOD_ID, PERIOD_STATUS) VALUES (0, ?)", {QStringLiteral("активен")});
    const int mkb =
        one(db, tra, "INSERT INTO MKB_CODE (MKB_ID, MKB_CODE, ACTIVE_MKB) VALUES (0, 'J06.9', 'Д') RETURNING MKB_ID").toInt();
    std::vector<int> ids;
    {
        db::Query ins(db, tra);
        ins.setSql(QStringLiteral("INSERT INTO PATIENT (PATIENT_ID, EGN, NAME, FAMILI_NAME, PAT_ACTIV, ZOSL) "
                                  "VALUES (0, ?, ?, ?, 1, 1) RETURNING PATIENT_ID"));
        for (int i = 0; i < kPatients; ++i) {
            ins.setParams({bench::patientEgn(i), QStringLiteral("Иван"), QStringLiteral("Петров") + QString::number(i % 1000)});
            ins.open();
            ids.push_back(ins.field(0).toInt());
            ins.close();
        }
    }
    db::Query ins(db, tra);
    ins.setSql(QStringLiteral("INSERT INTO AMBULATLIST (AMBULLIST_ID, PATIENT_ID, OBSERV_DATA, AMBULATLIST_NUM, LEAD_MKB) "
                              "VALUES (0, ?, ?, ?, ?)"));
    const QDate last = QDate::currentDate();
    const QDate first = last.addYears(-kYears);
    const qint64 days = first.daysTo(last) + 1;
    int year = 0, number = 0;
    for (int i = 0; i < kSheets; ++i) {
        const QDate d = first.addDays(qint64(i) * days / kSheets);
        if (d.year() != year) year = d.year(), number = 0;
        ins.setParams({ids[static_cast<size_t>((i * 7919LL) % kPatients)], d, ++number, i % 3 == 0 ? QVariant(mkb) : QVariant()});
        ins.open();
    }
    ins.close();
    one(db, tra, "UPDATE COUNTERS SET AMBLIST_NUM = ?", {number});
    tra.commit();
}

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
        doctor = one(dm->SanvoroDB, t, "SELECT MIN(PROFF_ID) FROM DOCTORS").toInt();
        mkb = one(dm->SanvoroDB, t, "SELECT MIN(MKB_ID) FROM MKB_CODE").toInt();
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
        bench::copyPractice(QStringLiteral("exam-practice"), kPracticeVersion, fillExamPractice, embedded.path);
        const QString onServer = server.dataFile(QStringLiteral("main.fdb"));
        bench::copyPractice(QStringLiteral("exam-practice"), kPracticeVersion, fillExamPractice, onServer);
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
    int n = 0;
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
