// "Постави" of the fund's patient list: a list of 3,000 persons placed on the log-in's practice of 400,000
// patients (LoginPractice.h: a long history, 3,008 of them registered). 2,700 of the list are registered already,
// 150 come back from the practice's history and 150 are new to the register, so the run adds 150, registers 150
// again and unregisters the 308 registered patients the list leaves out; the 397,000 others are not touched.
//
// Beside it, the bare per-row work: for each row the look-up by personal number (all of them in one read-only
// transaction) and, for a person new to the register, the insert committed on its own; then in one transaction the
// listed patients not registered registered, the registered patients read through their index and those not listed
// unregistered; no check, no name splitting, no progress label, no question. Each iteration works on a fresh copy
// of the practice (untimed); the two are timed in turns, the order changing from one iteration to the next, and the
// placement should stay under 1.5 times the bare work. The window's worker thread, which hands the questions and the
// label to the window, is not part of the figure: the run is timed as the worker calls it, its questions answered
// at once on this thread.
//
// BM_UnchangedListAgain places the same list again on the register the first placement left (untimed), which
// changes nothing: beside it, its bare work, the look-ups and the read of the registered patients with no write;
// the placement should stay under 2 times those reads.
//
// Figures of two runs on the development machine (8 cores at 2 GHz; four other developers building and testing on
// it, load average 8 to 14), medians of 5: the placement 2,391 and 2,512 ms beside its bare work's 2,762 and 1,801 ms
// (0.87, 1.39); the same list placed again 1,043 and 264 ms beside its bare reads' 690 and 279 ms (1.51, 0.95). Both
// stay under their aims; their times swing with the machine's load by a factor of up to four.
//
// Run: build/bench/bench_patientlist  (the first run fills the practice, a few minutes).
#include <benchmark/benchmark.h>

#include "BenchMain.h"
#include "LoginPractice.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <set>
#include <stdexcept>
#include <unistd.h>

#include "fixtures/TestEnv.h"
#include "patients/PatientListImport.h"
#include "patients/PatientRules.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"

namespace {

using namespace quorvel;
using namespace quorvel::patients;

constexpr int kPractice = 400000;
constexpr int kList = 3000, kKept = 2700, kBack = 150, kNew = 150;
const int kRegistered = bench::loginPracticeRegistered(kPractice);

struct Fixture {
    QTemporaryDir work;
    PatientList list;

    Fixture()
    {
        // The cache is filled now, not in the first timed iteration.
        freshCopy();
        for (int k = 0; k < kList; ++k) {
            const int i = k < kKept ? k * bench::kRegisteredEvery                        // registered and listed
                          : k < kKept + kBack ? (k - kKept) * bench::kRegisteredEvery + 1  // back from the history
                                              : kPractice + (k - kKept - kBack);        // new to the register
            PatientListRow row;
            row[ListEgn] = bench::patientEgn(i);
            row[ListFullName] = QStringLiteral("Пациент%1 Петров Иванов").arg(k);
            row[ListOblast] = QStringLiteral("Пловдив");
            row[ListObshtina] = QStringLiteral("Пловдив");
            row[ListTown] = QStringLiteral("Пловдив");
            row[ListStreet] = QStringLiteral("ул. Главна %1").arg(k);
            row[ListPhone] = QStringLiteral("032/%1").arg(k);
            row[ListRzok] = QStringLiteral("16");
            row[ListRegion] = QStringLiteral("5");
            list.push_back(row);
        }
    }

    // A fresh copy of the practice for one run, on the disk before the run starts: otherwise the run's first
    // commit (the database is written with forced writes) would wait for the whole copy to reach the disk.
    QString freshCopy()
    {
        const QString path = work.filePath(QStringLiteral("practice.fdb"));
        bench::copyLoginPractice(kPractice, path);
        QFile copy(path);
        if (!copy.open(QIODevice::ReadWrite) || ::fsync(copy.handle()) != 0)
            throw std::runtime_error("the copy of the practice cannot be written to the disk");
        return path;
    }
};

Fixture* g_fixture = nullptr;

// Whether the register ended in line with the list: everyone listed registered, nobody else, the new ones added.
bool inLine(db::Database& db)
{
    const int active = db::scalar(db, QStringLiteral("SELECT COUNT(*) FROM PATIENT WHERE PAT_ACTIV = 1")).toInt();
    const int all = db::scalar(db, QStringLiteral("SELECT COUNT(*) FROM PATIENT")).toInt();
    return active == kList && all == kPractice + kNew;
}

// What the window gives the placement: every question answered yes, its progress on the window's label.
PatientListHooks listHooks(QLabel& label)
{
    PatientListHooks hooks;
    hooks.ask = [](const QString&) { return true; };
    hooks.message = [](const QString&) {};
    hooks.status = [](const QString&) {};
    hooks.progressShown = [&label](bool on) { label.setVisible(on); };
    hooks.progress = [&label](const QString& t) { label.setText(t); };
    return hooks;
}

// The placement as the window's worker runs it; its seconds, or a negative number when it went wrong.
double placeList(Fixture& f, QLabel& label)
{
    const PatientListHooks hooks = listHooks(label);
    db::Database db;
    db.connect(f.freshCopy());
    QElapsedTimer t;
    t.start();
    const PatientListOutcome out = PatientListImport::run(db, f.list, hooks);
    const double seconds = t.nsecsElapsed() / 1e9;
    const bool ok = out.result == PatientListOutcome::Result::Done && out.added == kNew &&
                    out.unregistered == kRegistered - kKept && inLine(db);
    db.disconnect();
    return ok ? seconds : -1;
}

// The same database work, bare; its seconds, or a negative number when the register did not end in line.
double bareWork(Fixture& f)
{
    QStringList columns{QStringLiteral("PATIENT_ID"), QStringLiteral("PAT_ACTIV")};
    columns << immunisationColumns();
    QStringList values{QStringLiteral("0"), QStringLiteral("1")};
    for (int i = 2; i < columns.size(); ++i) values << QStringLiteral("0");
    columns << QStringList{"DISPANS", "EGN_ENCH", "ZOSL", "LOC_RZOK", "HELT_REGION", "OBSHTINA", "TOWN", "OBLAST",
                           "STREET", "PHONE", "EGN", "SEX", "BORN_DATE", "REG_DATE", "NAME", "SECOND_NAME", "FAMILI_NAME"};
    values << "0" << "0" << "1";
    for (int i = 0; i < 14; ++i) values << "?";
    const QString insert = QStringLiteral("INSERT INTO PATIENT (%1) VALUES (%2) RETURNING PATIENT_ID")
                               .arg(columns.join(','), values.join(','));
    const QDate today = QDate::currentDate();
    db::Database db;
    db.connect(f.freshCopy());
    QElapsedTimer t;
    t.start();
    std::set<qlonglong> listed;
    std::vector<qlonglong> registerAgain;
    {
        db::Transaction lookup(db, db::TransactionParams::report());
        db::Query q(db, lookup);
        q.setSql(QStringLiteral("SELECT PATIENT_ID, PAT_ACTIV FROM PATIENT WHERE EGN = ?"));
        for (const PatientListRow& row : f.list) {
            q.setParams({row[ListEgn]});
            q.open();
            if (!q.eof()) {
                const qlonglong id = q.field(0).toLongLong();
                listed.insert(id);
                if (q.field(1).toInt() != 1) registerAgain.push_back(id);
                q.close();
                continue;
            }
            q.close();
            db::Transaction tra(db);
            listed.insert(db::scalar(tra, insert,
                                     {row[ListRzok], "05", row[ListObshtina], row[ListTown], row[ListOblast],
                                      row[ListStreet], row[ListPhone], row[ListEgn], "М", QDate(1970, 1, 1), today,
                                      "ПАЦИЕНТ", "ПЕТРОВ", "ИВАНОВ"})
                              .toLongLong());
            tra.commit();
        }
        lookup.commit();
    }
    {
        db::Transaction tra(db);
        db::Query q(db, tra);
        q.setSql(QStringLiteral("UPDATE PATIENT SET PAT_ACTIV = 1 WHERE PATIENT_ID = ?"));
        for (const qlonglong id : registerAgain) {
            q.setParams({id});
            q.open();
            q.close();
        }
        std::vector<qlonglong> unlisted;
        q.setSql(QStringLiteral("SELECT PATIENT_ID FROM PATIENT WHERE NULLIF(PAT_ACTIV, 0) > 0 OR NULLIF(PAT_ACTIV, 0) < 0"));
        for (q.open(); !q.eof(); q.next())
            if (!listed.count(q.field(0).toLongLong())) unlisted.push_back(q.field(0).toLongLong());
        q.close();
        q.setSql(QStringLiteral("UPDATE PATIENT SET PAT_ACTIV = 0 WHERE PATIENT_ID = ?"));
        for (const qlonglong id : unlisted) {
            q.setParams({id});
            q.open();
            q.close();
        }
        tra.commit();
    }
    const double seconds = t.nsecsElapsed() / 1e9;
    const bool ok = inLine(db);
    db.disconnect();
    return ok ? seconds : -1;
}

// The placement and the bare work in turns. The time shown is the placement's; the counters are medians in ms and
// "over_bare" the placement over the bare work.
void BM_PatientListSideBySide(benchmark::State& state)
{
    Fixture& f = *g_fixture;
    QLabel label;  // the window's progress label
    std::vector<double> placed, bare;
    for (auto _ : state) {
        double p = 0, b = 0;
        if (placed.size() % 2 == 0) p = placeList(f, label), b = bareWork(f);
        else b = bareWork(f), p = placeList(f, label);
        if (p < 0 || b < 0) {
            state.SkipWithError(p < 0 ? "the placement did not bring the register in line with the list"
                                      : "the bare work did not bring the register in line with the list");
            return;
        }
        state.SetIterationTime(p);
        placed.push_back(p * 1000);
        bare.push_back(b * 1000);
    }
    const double mp = bench::median(placed), mb = bench::median(bare);
    state.counters["rows"] = kList;
    state.counters["place_ms"] = mp;
    state.counters["bare_ms"] = mb;
    state.counters["over_bare"] = mp / mb;
    std::printf("the list of %d placed on %d patients (medians of %zu): %.1f ms, the bare per-row work %.1f ms; "
                "placement over bare: %.2f (floor 1.5)\n",
                kList, kPractice, placed.size(), mp, mb, mp / mb);
}
BENCHMARK(BM_PatientListSideBySide)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

// The list placed again on the register the first placement left, which changes nothing, beside the bare look-ups
// (in one read-only transaction) and the read of the registered patients. The time shown is the placement's; the
// counters are medians in ms, "over_bare" the placement over the bare reads.
void BM_UnchangedListAgain(benchmark::State& state)
{
    Fixture& f = *g_fixture;
    QLabel label;
    const PatientListHooks hooks = listHooks(label);
    std::vector<double> placed, bare;
    for (auto _ : state) {
        db::Database db;
        db.connect(f.freshCopy());
        if (PatientListImport::run(db, f.list, hooks).result != PatientListOutcome::Result::Done) {
            state.SkipWithError("the first placement did not end");
            return;
        }
        const auto again = [&] {
            QElapsedTimer t;
            t.start();
            const PatientListOutcome out = PatientListImport::run(db, f.list, hooks);
            const double seconds = t.nsecsElapsed() / 1e9;
            return out.result == PatientListOutcome::Result::Done && out.added == 0 && out.unregistered == 0 ? seconds : -1;
        };
        const auto reads = [&] {
            QElapsedTimer t;
            t.start();
            db::Transaction tra(db, db::TransactionParams::report());
            db::Query q(db, tra);
            q.setSql(QStringLiteral("SELECT PATIENT_ID FROM PATIENT WHERE EGN = ?"));
            int found = 0;
            for (const PatientListRow& row : f.list) {
                q.setParams({row[ListEgn]});
                q.open();
                found += q.eof() ? 0 : 1;
                q.close();
            }
            q.setSql(QStringLiteral("SELECT PATIENT_ID FROM PATIENT WHERE NULLIF(PAT_ACTIV, 0) > 0 OR NULLIF(PAT_ACTIV, 0) < 0"));
            for (q.open(); !q.eof(); q.next()) benchmark::DoNotOptimize(q.field(0));
            q.close();
            tra.commit();
            const double seconds = t.nsecsElapsed() / 1e9;
            return found == kList ? seconds : -1;
        };
        double p = 0, b = 0;
        if (placed.size() % 2 == 0) p = again(), b = reads();
        else b = reads(), p = again();
        const bool ok = inLine(db);
        db.disconnect();
        if (p < 0 || b < 0 || !ok) {
            state.SkipWithError("the list placed again changed the register or did not end");
            return;
        }
        state.SetIterationTime(p);
        placed.push_back(p * 1000);
        bare.push_back(b * 1000);
    }
    const double mp = bench::median(placed), mb = bench::median(bare);
    state.counters["place_again_ms"] = mp;
    state.counters["bare_reads_ms"] = mb;
    state.counters["over_bare"] = mp / mb;
    std::printf("the same list of %d placed again on %d patients (medians of %zu): %.1f ms, its bare reads %.1f ms; "
                "placement over bare: %.2f (aim: under 2)\n",
                kList, kPractice, placed.size(), mp, mb, mp / mb);
}
BENCHMARK(BM_UnchangedListAgain)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    return bench::runOverFixture<Fixture>(argc, argv, "the practice of 400,000 patients (generated once, then kept)",
                                          g_fixture);
}
