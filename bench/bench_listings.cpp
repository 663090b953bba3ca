// The listings on the prescription practice (1,000,000 prescriptions, 2,000 patients with a prescription book and
// a diagnosis on every drug line): the prescribed-drug list of the subject drug over a year, and the transfer of
// the book holders' diagnoses; each beside its bare statements, timed in the same run.
//
// Run: build/bench/bench_listings. The practice is generated once into the build folder (bench-cache).
#include <benchmark/benchmark.h>

#include "BenchMain.h"
#include "PracticeData.h"

#include <QTemporaryDir>
#include <memory>

#include "fixtures/TestEnv.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "reports/PrescribedDrugs.h"
#include "reports/RecBooks.h"

namespace {

using namespace quorvel;

const bench::PrescriptionPractice kSize;
constexpr int kBookHolders = 2000;
constexpr int kCodes = 40;
// The diagnoses of the drug lines: keys of their own, above those the prescription practice gives its full
// sheet's diagnoses (900001 on).
constexpr int kFirstCode = 910001;
const QDate kYearFrom(2015, 1, 1), kYearTo(2015, 12, 31);

void addBooks(db::Database& d)
{
    db::Transaction tra(d);
    tra.start();
    db::Query q(d, tra);
    q.setSql(QStringLiteral("INSERT INTO MKB_CODE (MKB_ID, MKB_CODE) VALUES (?, ?)"));
    for (int i = 1; i <= kCodes; ++i) {
        q.setParams({kFirstCode - 1 + i, QStringLiteral("E%1.%2").arg(10 + i / 10).arg(i % 10)});
        q.open();
    }
    q.setSql(QStringLiteral("UPDATE RPMED SET MKB_ID = ? + MOD(RPMED_ID, ?)"));
    q.setParams({kFirstCode, kCodes});
    q.open();
    q.setSql(QStringLiteral("UPDATE PATIENT SET RP_BOOK_NUM = LPAD(PATIENT_ID, 7, '0') WHERE PATIENT_ID <= ?"));
    q.setParams({kBookHolders});
    q.open();
    q.close();
    tra.commit();
}

struct Fixture {
    QTemporaryDir dir;
    QString path;
    std::unique_ptr<db::Database> db;

    Fixture()
    {
        path = dir.filePath(QStringLiteral("main.fdb"));
        bench::copyPractice(QStringLiteral("listings"), bench::kPrescriptionPracticeVersion * 100 + 2,
                            [](db::Database& d) {
                                bench::fillPrescriptionPractice(d, kSize);
                                addBooks(d);
                            },
                            path);
        db = std::make_unique<db::Database>();
        db->connect(path);
    }
};

Fixture* g_fixture = nullptr;

void BM_PrescribedDrugYear(benchmark::State& state)
{
    for (auto _ : state) {
        const auto list = reports::readPrescribedDrug(*g_fixture->db, kSize.subjectDrug, kYearFrom, kYearTo, 1);
        if (list.lines.empty()) {
            state.SkipWithError("no lines");
            break;
        }
    }
}
BENCHMARK(BM_PrescribedDrugYear)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

void BM_PrescribedDrugYearBare(benchmark::State& state)
{
    for (auto _ : state) {
        db::Transaction tra(*g_fixture->db, db::TransactionParams::snapshotReport());
        tra.start();
        db::Query q(*g_fixture->db, tra);
        q.setSql(reports::prescribedLineStatement());
        q.setParams({kSize.subjectDrug, kYearFrom, kYearTo});
        q.open();
        benchmark::DoNotOptimize(q.fetchAll());
        tra.rollback();
    }
}
BENCHMARK(BM_PrescribedDrugYearBare)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

void BM_BookTransfer(benchmark::State& state)
{
    for (auto _ : state) {
        const auto result = reports::transferBookCodes(*g_fixture->db);
        if (result.patients == 0) {
            state.SkipWithError("no book holder written");
            break;
        }
    }
}
BENCHMARK(BM_BookTransfer)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// The codes statement and one update per holder, with nothing around them.
void BM_BookTransferBare(benchmark::State& state)
{
    for (auto _ : state) {
        db::Transaction tra(*g_fixture->db);
        tra.start();
        db::Query q(*g_fixture->db, tra), u(*g_fixture->db, tra);
        q.setSql(reports::bookCodesStatement());
        q.open();
        const auto rows = q.fetchAll();
        u.setSql(QStringLiteral("UPDATE PATIENT SET KNMKB = ? WHERE EGN = ?"));
        QString last;
        for (const auto& r : rows) {
            if (r.at(0).toString() == last) continue;
            last = r.at(0).toString();
            u.setParams({r.at(1), last});
            u.open();
            u.close();
        }
        tra.commit();
    }
}
BENCHMARK(BM_BookTransferBare)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    return quorvel::bench::runOverFixture(argc, argv, "opening the generated practice", g_fixture);
}
