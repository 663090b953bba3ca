// The maternal register's import on the register practice (bench/RegisterData.h): a workbook of 300 women among its
// 2,000 patients read and the register replaced, beside reading the same workbook and running the bare statements
// (the clearing, then per row the look-up and the update) in one transaction, in one run.
//
// Run: build/bench/bench_maternalimport
#include <benchmark/benchmark.h>

#include "BenchMain.h"
#include "RegisterData.h"

#include <QFile>
#include <QTemporaryDir>

#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/office/WorkbookReader.h"
#include "platform/office/WorkbookWriter.h"
#include "registers/MaternalImport.h"

namespace {

using namespace quorvel;

// Must keep (kWomen - 1) * 6 within the register practice's patients: the last woman is patient
// index 299 * 6 = 1794 of 2,000.
constexpr int kWomen = 300;

// Members are destroyed in reverse order, so db goes before dir removes the folder that holds its
// file.
struct Fixture {
    QTemporaryDir dir;
    QString path, book;
    db::Database db;

    Fixture()
    {
        path = dir.filePath(QStringLiteral("main.fdb"));
        if (!QFile::copy(bench::registerPracticeFile(), path)) throw std::runtime_error("copy of the register practice");
        // QFile::copy carries the source's permissions over, so a read-only practice file would
        // otherwise give a copy that the updates cannot write.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        db.connect(path);
        office::WorkbookWriter w;
        office::Worksheet& s = w.sheet(0);
        // Data starts at row 7, where the bare loop also starts reading. For i = 10 the row is 17:
        // patient index 60, week 18, registered on 11 January 2026, and, as every tenth woman,
        // with an end date and a reason. Registrations run to 19 July at the latest, so each end
        // date of 1 September falls after its registration.
        for (int i = 0; i < kWomen; ++i) {
            const int r = 7 + i;
            s.setText(r, 1, bench::registerEgn(i * 6));
            s.setText(r, 4, QStringLiteral("Z34.0"));
            s.setText(r, 5, QString::number(8 + i % 30));
            s.setDate(r, 6, QDate(2026, 1, 1).addDays(i % 200));
            if (i % 10 == 0) s.setDate(r, 7, QDate(2026, 9, 1));
            s.setText(r, 8, i % 10 == 0 ? QStringLiteral("раждане") : QString());
        }
        book = dir.filePath(QStringLiteral("register.xlsx"));
        if (!w.save(book)) throw std::runtime_error("workbook not written");
    }
};
// Null until main passes it to runOverFixture; the benchmarks dereference it unchecked.
Fixture* g_fixture = nullptr;

void BM_MaternalImport(benchmark::State& state)
{
    Fixture& f = *g_fixture;
    int skipped = 0;
    for (auto _ : state) {
        office::Workbook book;
        if (!book.open(f.book)) state.SkipWithError("workbook not read");
        const auto rows = patientregisters::maternalRows(book, patientregisters::MaternalLayout::GeneralPractitioner);
        // The returned list is counted in pairs, so 4 entries make 2 skipped. The counter shows
        // the last iteration's figure.
        skipped = patientregisters::replaceMaternalRegister(f.db, rows).size() / 2;
    }
    state.counters["skipped"] = skipped;
}
// Real time decides when the minimum is reached, so waiting on the disk counts as well as
// processor time.
BENCHMARK(BM_MaternalImport)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();

void BM_MaternalBareReadAndUpdates(benchmark::State& state)
{
    Fixture& f = *g_fixture;
    for (auto _ : state) {
        office::Workbook book;
        if (!book.open(f.book)) state.SkipWithError("workbook not read");
        db::Transaction t(f.db);
        db::Query clear(f.db, t);
        // The condition limits the write to patients with at least one register column filled;
        // from the second iteration on these include the women stored by the previous one.
        clear.setSql(QStringLiteral("UPDATE PATIENT SET WOMREG_DATE = NULL, WOM_UNREG_DATE = NULL, WOMREG_MKB = NULL, "
                                    "WOMREG_GESTAC = NULL, WOM_UNREG_REASON = NULL WHERE WOMREG_DATE IS NOT NULL OR "
                                    "WOM_UNREG_DATE IS NOT NULL OR WOMREG_MKB IS NOT NULL OR WOMREG_GESTAC IS NOT NULL "
                                    "OR WOM_UNREG_REASON IS NOT NULL"));
        clear.open();
        clear.close();
        db::Query find(f.db, t), store(f.db, t);
        find.setSql(QStringLiteral("SELECT FIRST 1 PATIENT_ID FROM PATIENT WHERE EGN = ? ORDER BY PATIENT_ID"));
        store.setSql(QStringLiteral("UPDATE PATIENT SET WOMREG_MKB = ?, WOMREG_GESTAC = ?, WOMREG_DATE = ?, "
                                    "WOM_UNREG_DATE = ?, WOM_UNREG_REASON = ? WHERE PATIENT_ID = ?"));
        // Stops at the first row without a number in column 1: rows 7 to 306 are read, 307 ends
        // the loop.
        for (int r = 7; !book.cell(r, 1).isEmpty(); ++r) {
            find.setParams({book.cell(r, 1)});
            find.open();
            // The key is taken out before the cursor closes, since the update below needs it.
            const QVariant id = find.field(0);
            find.close();
            // The two dates are constants, so columns 6 and 7 are not read here; the update still
            // sets all five register columns.
            store.setParams({book.cell(r, 4), book.cell(r, 5), QDate(2026, 1, 1), QVariant(), book.cell(r, 8), id});
            store.open();
            store.close();
        }
        t.commit();
    }
}
BENCHMARK(BM_MaternalBareReadAndUpdates)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    return bench::runOverFixture<Fixture>(argc, argv, "register practice (made once, then copied)", g_fixture);
}
