// "Постави" of the fund's patient list: a list of 3,000 persons against a register of 3,000, half of the list
// already registered and half new (so 1,500 registered patients are not listed and end unregistered). Beside it,
// the same per-row work run bare: the look-up by personal number, the mark or the insert, the commit of each row,
// and the two closing statements, with no check, no name splitting and no progress label. Each iteration works on
// a fresh copy of the register. The target is under 10 s and within 1.5x of the bare work.
//
// Run: build/bench/bench_patientlist
#include <benchmark/benchmark.h>

#include "BenchMain.h"
#include "PracticeData.h"

#include <QFile>
#include <QLabel>
#include <QTemporaryDir>

#include "fixtures/TestEnv.h"
#include "patients/PatientListImport.h"
#include "patients/PatientRules.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"

namespace {

using namespace quorvel;
using namespace quorvel::patients;

constexpr int kRegister = 3000;
constexpr int kList = 3000;

QString egn(int i) { return QString::number(7001010000LL + i); }

struct Fixture {
    QTemporaryDir work;
    QString pristine;
    PatientList list;

    Fixture()
    {
        pristine = bench::cachedDatabase(QStringLiteral("patientlist"), 1, [](const QString& p) {
            test::createTestDatabase(p);
            db::Database fill;
            fill.connect(p);
            db::Transaction tra(fill);
            db::Query q(fill, tra);
            q.setSql(QStringLiteral("INSERT INTO PATIENT (PATIENT_ID, EGN, NAME, FAMILI_NAME, PAT_ACTIV, ZOSL) "
                                    "VALUES (0, ?, ?, ?, 1, 1)"));
            for (int i = 0; i < kRegister; ++i) {
                q.setParams({egn(i), QStringLiteral("ПАЦИЕНТ"), QStringLiteral("РЕГИСТЪР%1").arg(i)});
                q.open();
                q.close();
            }
            tra.commit();
            fill.disconnect();
        });
        // Half of the list is the first half of the register, half is new.
        for (int i = 0; i < kList; ++i) {
            PatientListRow row;
            row[ListEgn] = egn(i < kList / 2 ? i : kRegister + i);
            row[ListFullName] = QStringLiteral("Пациент%1 Петров Иванов").arg(i);
            row[ListOblast] = QStringLiteral("Пловдив");
            row[ListObshtina] = QStringLiteral("Пловдив");
            row[ListTown] = QStringLiteral("Пловдив");
            row[ListStreet] = QStringLiteral("ул. Главна %1").arg(i);
            row[ListPhone] = QStringLiteral("032/%1").arg(i);
            row[ListRzok] = QStringLiteral("16");
            row[ListRegion] = QStringLiteral("5");
            list.push_back(row);
        }
    }

    // A fresh copy of the register for one iteration.
    QString freshCopy()
    {
        const QString path = work.filePath(QStringLiteral("register.fdb"));
        QFile::remove(path);
        QFile::copy(pristine, path);
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        return path;
    }
};

Fixture* g_fixture = nullptr;

void checkResult(benchmark::State& state, db::Database& db)
{
    const int active = db::scalar(db, QStringLiteral("SELECT COUNT(*) FROM PATIENT WHERE PAT_ACTIV = 1")).toInt();
    const int all = db::scalar(db, QStringLiteral("SELECT COUNT(*) FROM PATIENT")).toInt();
    if (active != kList || all != kRegister + kList / 2) state.SkipWithError("the register is not in line with the list");
}

void BM_PatientListImport(benchmark::State& state)
{
    Fixture& f = *g_fixture;
    QLabel label;  // the window's progress label
    int moves = 0;
    PatientListHooks hooks;
    hooks.ask = [](const QString&) { return true; };
    hooks.message = [](const QString&) {};
    hooks.status = [](const QString&) {};
    hooks.progressShown = [&label](bool on) { label.setVisible(on); };
    hooks.progress = [&](const QString& t) {
        label.setText(t);
        ++moves;
    };
    for (auto _ : state) {
        state.PauseTiming();
        const QString path = f.freshCopy();
        db::Database db;
        db.connect(path);
        moves = 0;
        state.ResumeTiming();
        const PatientListOutcome out = PatientListImport::run(db, f.list, hooks);
        state.PauseTiming();
        if (out.result != PatientListOutcome::Result::Done || out.added != kList / 2) state.SkipWithError("run failed");
        checkResult(state, db);
        db.disconnect();
        state.ResumeTiming();
    }
    state.counters["rows"] = kList;
    state.counters["label_moves"] = moves;
}

// The same database work per row, bare.
void BM_BareRowWork(benchmark::State& state)
{
    Fixture& f = *g_fixture;
    QStringList columns{QStringLiteral("PATIENT_ID"), QStringLiteral("PAT_ACTIV")};
    columns << immunisationColumns();
    QStringList values{QStringLiteral("0"), QStringLiteral("3")};
    for (int i = 2; i < columns.size(); ++i) values << QStringLiteral("0");
    columns << QStringList{"DISPANS", "EGN_ENCH", "ZOSL", "LOC_RZOK", "HELT_REGION", "OBSHTINA", "TOWN", "OBLAST",
                           "STREET", "PHONE", "EGN", "SEX", "BORN_DATE", "REG_DATE", "NAME", "SECOND_NAME", "FAMILI_NAME"};
    values << "0" << "0" << "1";
    for (int i = 0; i < 14; ++i) values << "?";
    const QString insert = QStringLiteral("INSERT INTO PATIENT (%1) VALUES (%2)").arg(columns.join(','), values.join(','));
    const QDate today = QDate::currentDate();
    for (auto _ : state) {
        state.PauseTiming();
        const QString path = f.freshCopy();
        db::Database db;
        db.connect(path);
        state.ResumeTiming();
        for (const PatientListRow& row : f.list) {
            db::Transaction tra(db);
            const QVariant id =
                db::scalar(tra, QStringLiteral("SELECT PATIENT_ID FROM PATIENT WHERE EGN = ?"), {row[ListEgn]});
            db::Query q(db, tra);
            if (id.isValid()) {
                q.setSql(QStringLiteral("UPDATE PATIENT SET PAT_ACTIV = 3 WHERE PATIENT_ID = ?"));
                q.setParams({id});
            } else {
                q.setSql(insert);
                q.setParams({row[ListRzok], "05", row[ListObshtina], row[ListTown], row[ListOblast], row[ListStreet],
                             row[ListPhone], row[ListEgn], "М", QDate(1970, 1, 1), today, "ПАЦИЕНТ", "ПЕТРОВ",
                             "ИВАНОВ"});
            }
            q.open();
            q.close();
            tra.commit();
        }
        db::Transaction tra(db);
        db::Query q(db, tra);
        q.setSql(QStringLiteral("UPDATE PATIENT SET PAT_ACTIV = 0 WHERE PAT_ACTIV <> 3"));
        q.open();
        q.close();
        q.setSql(QStringLiteral("UPDATE PATIENT SET PAT_ACTIV = 1 WHERE PAT_ACTIV = 3"));
        q.open();
        q.close();
        tra.commit();
        state.PauseTiming();
        checkResult(state, db);
        db.disconnect();
        state.ResumeTiming();
    }
    state.counters["rows"] = kList;
}

BENCHMARK(BM_PatientListImport)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_BareRowWork)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv)
{
    return bench::runOverFixture<Fixture>(argc, argv, "a register of 3,000 patients (generated once, then kept)",
                                          g_fixture);
}
