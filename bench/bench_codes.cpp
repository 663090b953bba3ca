// Closing the window "Кодове" on a main database that holds the full ICD-10 code list (12,000 codes, generated)
// and a practice's procedure list taken from the shipped catalogue: the save of the row being typed and the refill
// of the workstation's code-list cache that follows, until the window has said that the changes take effect after
// a restart. The aim is under 2 s. BM_LoadLokalDB is the refill alone.
//
// Run: build/bench/bench_codes  (the fill takes a few seconds).
#include <benchmark/benchmark.h>

#include "BenchMain.h"
#include "PracticeData.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QTemporaryDir>
#include <memory>
#include <stdexcept>

#include "fixtures/TestEnv.h"
#include "patients/CodesForm.h"
#include "patients/ProcedureCatalogue.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/ui/Messages.h"
#include "shell/CommonVar.h"
#include "shell/DataModule1.h"
#include "shell/LocalCache.h"

namespace {

using namespace quorvel;

using bench::icdCode;
constexpr int kCodes = bench::kFullIcdCodes;


struct Fixture {
    QTemporaryDir dir;
    QString path;
    std::unique_ptr<TDataModule1> dm;
    std::unique_ptr<QWidget> main;
    ui::RecordingSink messages;
    int procedures = 0;
    int typed = 0;  // rows typed so far: every run and repetition types codes no earlier one did

    Fixture()
    {
        path = dir.filePath(QStringLiteral("main.fdb"));
        test::createTestDatabase(path);
        fill();
        if (!localcache::prepareWorkstationTables()) throw std::runtime_error("workstation tables");
        dm = std::make_unique<TDataModule1>();
        dm->connectDatabase(path);
        if (!dm->LoadLokalDB()) throw std::runtime_error("the first cache refill failed");
        main = std::make_unique<QWidget>();
        main->resize(1200, 800);
        main->show();
    }

    void fill()
    {
        db::Database db;
        db.connect(path);
        db::Transaction tra(db);
        db::Query q(db, tra);

        // A00.0 to L99.9 in order, one group a letter, names made of real words.
        q.setSql(QStringLiteral("INSERT INTO MKB_GROUP (GROUP_ID, GROUP_NAME, IN_GROUP, ACTIVE_GR) VALUES (0, ?, -1, ?) "
                                "RETURNING GROUP_ID"));
        std::vector<int> groups;
        for (int letter = 0; letter * 1000 < kCodes; ++letter) {
            q.setParams({QStringLiteral("Група %1").arg(QChar(u'A' + letter)), QStringLiteral("Д")});
            q.open();
            groups.push_back(q.field(0).toInt());
            q.close();
        }
        q.setSql(QStringLiteral(
            "INSERT INTO MKB_CODE (MKB_ID, MKB_CODE, DESEAS_NAME, GROUP_ID, ACTIVE_MKB) VALUES (0, ?, ?, ?, ?)"));
        for (int i = 0; i < kCodes; ++i) {
            const auto [code, name, letter] = icdCode(i);
            q.setParams({code, name, groups[letter], QStringLiteral("Д")});
            q.open();
        }
        q.close();

        // The practice's list: every code of the catalogue once.
        q.setSql(QStringLiteral("INSERT INTO CODEPROCEDURE (PROCEDURE_ID, PROCEDURE_CODE, PROCEDURE_NAME, VSD, "
                                "SURGERPROCED) VALUES (0, ?, ?, ?, ?)"));
        QSet<QString> seen;
        for (const QString& row : ProcedureCatalogue::load()) {
            const auto e = ProcedureCatalogue::parse(row);
            if (!e || seen.contains(e->code)) continue;
            seen.insert(e->code);
            q.setParams({e->code, e->name, e->kind == ProcedureKind::HighlySpecialised ? 1 : 0,
                         e->kind == ProcedureKind::SurgeryPackage ? 1 : 0});
            q.open();
            ++procedures;
        }
        q.close();
        tra.commit();
        db.disconnect();
    }
};

Fixture* g_fixture = nullptr;

// The close as the user makes it: a new row typed into the editor, then the window closed.
void BM_CloseCodesWithPendingRow(benchmark::State& state)
{
    Fixture& f = *g_fixture;
    CommonVar.FirstSetup = false;
    for (auto _ : state) {
        TCodesForm* form = TCodesForm::open(f.main.get(), *f.dm);
        form->BitBtn14->click();
        const int n = f.typed++;
        form->DBEdit14->setText(QStringLiteral("Процедура на практиката %1").arg(n));
        form->DBEdit15->setText(QStringLiteral("B%1").arg(n));
        form->DBEdit16->setText(QStringLiteral("25,00"));
        f.messages.records.clear();

        QElapsedTimer t;
        t.start();
        const bool closed = form->close();
        state.SetIterationTime(t.nsecsElapsed() / 1e9);

        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (!closed || f.messages.records.size() != 1) {
            state.SkipWithError("the close did not go through");
            break;
        }
    }
    state.counters["icd_codes"] = kCodes;
    state.counters["procedures"] = f.procedures;
}
BENCHMARK(BM_CloseCodesWithPendingRow)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

// The refill of the workstation's code-list cache from the main database alone, without the save before it.
void BM_LoadLokalDB(benchmark::State& state)
{
    Fixture& f = *g_fixture;
    for (auto _ : state) {
        if (!f.dm->LoadLokalDB()) {
            state.SkipWithError("the cache refill failed");
            break;
        }
    }
}
BENCHMARK(BM_LoadLokalDB)->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    return quorvel::bench::runOverFixture(argc, argv, "filling 12,000 diagnosis codes and the procedure list", g_fixture);
}
