// The registers on the register practice (bench/RegisterData.h): showing the dispensary register's editor (the
// entries read in its own transaction, the code lists of its lookups and the grid filled and painted) and its "^"
// search by the first digits of a personal number; showing the maternal, the child and the adult prophylaxis
// registers (filter, rows read, grid painted); and the registration of 1,200 unregistered adults at once, as the
// statement alone and as the whole "всички >18г" command with its two readings of the grid.
//
// Run: build/bench/bench_registers  (the first run makes the cached practice file; later runs copy it).
#include <benchmark/benchmark.h>

#include "BenchMain.h"
#include "RegisterData.h"

#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <memory>

#include "platform/db/Database.h"
#include "platform/ui/Messages.h"
#include "registers/RegChild.h"
#include "registers/RegDispans.h"
#include "registers/RegProfilakt.h"
#include "registers/WomReg.h"
#include "shell/CommonVar.h"

namespace {

using namespace quorvel;

const QDate kOthersRegistered(2000, 1, 2);

struct Fixture {
    QTemporaryDir dir;
    QString path;
    db::Database db;
    std::unique_ptr<TRegDispans> editor;
    std::unique_ptr<TWomReg> women;
    std::unique_ptr<TRegChild> children;
    std::unique_ptr<TRegProfilakt> adults;

    Fixture()
    {
        path = dir.filePath(QStringLiteral("main.fdb"));
        if (!QFile::copy(bench::registerPracticeFile(), path)) throw std::runtime_error("copy of the register practice");
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        db.connect(path);
        editor = std::make_unique<TRegDispans>(nullptr, &db);
        // The children belong to the doctor's fund; 1,200 adults are registered today and every other patient on a
        // day of its own, so that each registration benchmark, taking out today's, finds exactly 1,200 to do.
        CommonVar.CurrentYear = quint16(QDate::currentDate().year());
        CommonVar.DoctorRzok = QStringLiteral("22");
        {
            db::Transaction t(db);
            db::Query q(db, t);
            q.setSql(QStringLiteral("UPDATE PATIENT SET LOC_RZOK = ?"));
            q.setParams({QStringLiteral("22")});
            q.open();
            q.setSql(QStringLiteral("UPDATE PATIENT SET PROFILAK_REG_DATE = ?"));
            q.setParams({kOthersRegistered});
            q.open();
            q.setSql(QStringLiteral("UPDATE PATIENT SET PROFILAK_REG_DATE = ? WHERE PATIENT_ID IN (SELECT FIRST (?) "
                                    "PATIENT_ID FROM PATIENT WHERE PAT_ACTIV = ? AND BORN_DATE < ? ORDER BY PATIENT_ID)"));
            q.setParams({QDate::currentDate(), bench::kRegisterAdults, 1, patientregisters::adultBound(CommonVar.CurrentYear)});
            q.open();
            q.close();
            t.commit();
        }
        women = std::make_unique<TWomReg>(nullptr, &db);
        children = std::make_unique<TRegChild>(nullptr, &db);
        adults = std::make_unique<TRegProfilakt>(nullptr, &db);
        women->setAttribute(Qt::WA_DeleteOnClose, false);
        children->setAttribute(Qt::WA_DeleteOnClose, false);
    }
    ~Fixture()
    {
        women.reset();
        children.reset();
        adults.reset();
        editor.reset();
        db.disconnect();
    }
};

Fixture* g_fixture = nullptr;

// Takes the register's adults out again (committed), for the next registration.
void unregisterAdults(db::Database& db)
{
    db::Transaction t(db);
    db::Query q(db, t);
    q.setSql(QStringLiteral("UPDATE PATIENT SET PROFILAK_REG_DATE = NULL WHERE PROFILAK_REG_DATE = ?"));
    q.setParams({QDate::currentDate()});
    q.open();
    q.close();
    t.commit();
}

int registeredAdults(db::Database& db)
{
    return db::scalar(db, QStringLiteral("SELECT COUNT(*) FROM PATIENT WHERE PROFILAK_REG_DATE = ?"),
                      {QDate::currentDate()})
        .toInt();
}

// The menu command on a hidden editor: read, fill, show, paint the grid once.
void BM_ShowDispensaryRegister(benchmark::State& state)
{
    TRegDispans& e = *g_fixture->editor;
    for (auto _ : state) {
        e.hide();
        e.open();
        e.DBGrid1->viewport()->grab();
        if (e.DispQu->rowCount() != bench::kRegisterDispensaryEntries) {
            state.SkipWithError("the grid does not hold every entry");
            break;
        }
    }
    e.hide();
}
BENCHMARK(BM_ShowDispensaryRegister)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// "^" with the first six digits of a personal number, taken from all over the register.
void BM_SearchByEgnPrefix(benchmark::State& state)
{
    TRegDispans& e = *g_fixture->editor;
    e.open();
    int n = 0;
    for (auto _ : state) {
        const int i = int((n++ * 7919LL) % bench::kRegisterDispensaryEntries);
        e.Edit1->setText(bench::registerEgn(i).left(6));
        e.BitBtn9->click();
        if (e.currentRow() < 0) {
            state.SkipWithError("nothing found");
            break;
        }
    }
    e.hide();
}
BENCHMARK(BM_SearchByEgnPrefix)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// The menu command on a hidden register window: filter, read, fill, show, paint the grid once.
template <class W>
void showRegister(benchmark::State& state, W& w)
{
    for (auto _ : state) {
        w.hide();
        if constexpr (std::is_same_v<W, TRegProfilakt>)
            w.open();
        else
            w.show();
        w.DBGrid1->viewport()->grab();
        if (w.rowCount() == 0) {
            state.SkipWithError("the register shows nobody");
            break;
        }
    }
    state.counters["rows"] = w.rowCount();
    w.hide();
}
void BM_ShowMaternalRegister(benchmark::State& state) { showRegister(state, *g_fixture->women); }
void BM_ShowChildRegister(benchmark::State& state) { showRegister(state, *g_fixture->children); }
void BM_ShowProphylaxisRegister(benchmark::State& state) { showRegister(state, *g_fixture->adults); }
BENCHMARK(BM_ShowMaternalRegister)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();
BENCHMARK(BM_ShowChildRegister)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();
BENCHMARK(BM_ShowProphylaxisRegister)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();

// "всички >18г" as its one statement in one transaction, over the 1,200 adults of the register.
void BM_RegisterAllAdults(benchmark::State& state)
{
    db::Database& db = g_fixture->db;
    for (auto _ : state) {
        state.PauseTiming();
        unregisterAdults(db);
        state.ResumeTiming();
        patientregisters::registerAllAdults(db, QDate::currentDate(), patientregisters::workingYear());
    }
    const int n = registeredAdults(db);
    state.counters["registered"] = n;
    if (n != bench::kRegisterAdults) state.SkipWithError("not 1,200 adults registered");
}
BENCHMARK(BM_RegisterAllAdults)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();

// The whole command as the doctor runs it: every adult shown, the question answered OK, the registration and the
// register read again.
void BM_RegisterAllAdultsFromWindow(benchmark::State& state)
{
    db::Database& db = g_fixture->db;
    TRegProfilakt& w = *g_fixture->adults;
    ui::RecordingSink answers;
    w.open();
    for (auto _ : state) {
        state.PauseTiming();
        unregisterAdults(db);
        answers.answers = {true};
        state.ResumeTiming();
        w.BitBtn2->click();
    }
    const int n = registeredAdults(db);
    state.counters["registered"] = n;
    if (n != bench::kRegisterAdults) state.SkipWithError("not 1,200 adults registered");
    w.hide();
}
BENCHMARK(BM_RegisterAllAdultsFromWindow)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    return bench::runOverFixture<Fixture>(argc, argv, "register practice (made once, then copied)", g_fixture);
}
