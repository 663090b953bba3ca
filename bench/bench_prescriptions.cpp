// The prescription editor on a practice of realistic size (100,000 patients, 500,000 sheets, 1,000,000
// prescriptions): reading a stored slot's prescription with its drug lines as the editor opens it, and
// "За последно?" for a patient with 300 prescriptions; and one diagnosis's drug list from a workstation cache of
// 7,000 drugs and 50,000 diagnosis-drug pairs.
//
// Run: build/bench/bench_prescriptions. The practice is generated once into the build folder (bench-cache) and
// kept there; the first run reports how long the generation took.
#include <benchmark/benchmark.h>

#include "BenchMain.h"
#include "PracticeData.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>

#include "examination/LocalCodes.h"
#include "fixtures/TestEnv.h"
#include "platform/db/Database.h"
#include "platform/localdb/LocalTable.h"
#include "prescriptions/DrugLists.h"
#include "prescriptions/PrescriptionRecords.h"
#include "shell/LocalCache.h"

namespace {

using namespace quorvel;

constexpr int kCacheDrugs = 7000;
constexpr int kCachePairs = 50000;
constexpr int kDiagnoses = 2000;
const bench::PrescriptionPractice kSize;

struct Fixture {
    QTemporaryDir dir;
    QString path;
    std::unique_ptr<db::Database> db;

    Fixture()
    {
        path = dir.filePath(QStringLiteral("main.fdb"));
        bench::copyPractice(QStringLiteral("prescriptions"), bench::kPrescriptionPracticeVersion,
                            [](db::Database& d) { bench::fillPrescriptionPractice(d, kSize); }, path);
        db = std::make_unique<db::Database>();
        db->connect(path);
        fillCache();
    }

    // 7,000 drugs, one in seven inactive, and 50,000 pairs over 2,000 diagnoses (25 drugs a diagnosis).
    static void fillCache()
    {
        if (!localcache::prepareWorkstationTables()) throw std::runtime_error("local tables");
        const auto fill = [](const QString& file, const std::function<bool(int, QVariantList&)>& row) {
            const localcache::Mirror& m = *localcache::mirror(file);
            localdb::LocalTable table;
            QString why;
            if (!table.open(localcache::cachePath(file), m.local, localdb::OpenMode::Exclusive, &why))
                throw std::runtime_error(why.toStdString());
            int i = 0;
            table.replaceRows([&](QVariantList& r) { return row(i++, r); });
            table.close();
        };
        fill(QStringLiteral("LocMedLi.db"), [](int i, QVariantList& r) {
            if (i >= kCacheDrugs) return false;
            const QString code = QStringLiteral("D%1").arg(i + 1, 5, 10, QLatin1Char('0'));
            r = {i + 1, QStringLiteral("Substantia %1").arg(i % 900), code,
                 QString::fromUtf8(bench::kNouns[i % std::size(bench::kNouns)]) + QStringLiteral(" %1").arg(i + 1),
                 QStringLiteral("10 mg"), QStringLiteral("x30"), QStringLiteral("По протокол."), QStringLiteral("таблетки"),
                 QStringLiteral("12.50"), QStringLiteral("100"), QStringLiteral("C09AA"), QStringLiteral("0"),
                 i % 7 == 3 ? QStringLiteral("Н") : kActiveFlag};
            return true;
        });
        fill(QStringLiteral("LockMKBMed.db"), [](int i, QVariantList& r) {
            if (i >= kCachePairs) return false;
            const int mkb = 1 + i % kDiagnoses;
            const int med = 1 + (i * 7919) % kCacheDrugs;
            r = {mkb, med, QStringLiteral("I%1").arg(mkb), QStringLiteral("D%1").arg(med)};
            return true;
        });
    }
};

Fixture* g_fixture = nullptr;

// A stored slot of the patient with 300 prescriptions: the blank and its drug lines, as the editor reads them.
void BM_OpenStoredSlot(benchmark::State& state)
{
    PrescriptionStore store(*g_fixture->db);
    int n = 0;
    for (auto _ : state) {
        const auto copy = store.load(1 + (n++ * 37) % (3 * kSize.subjectSheets));
        if (!copy || !copy->lineStored[0]) {
            state.SkipWithError("the prescription is not there");
            break;
        }
    }
}
BENCHMARK(BM_OpenStoredSlot)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// "За последно?" for that patient's most frequent drug (100 of his 300 prescriptions).
void BM_LastPrescribed(benchmark::State& state)
{
    PrescriptionStore store(*g_fixture->db);
    for (auto _ : state) {
        const auto last = store.lastPrescribed(1, kSize.subjectDrug);
        if (!last) {
            state.SkipWithError("no prescription found");
            break;
        }
    }
}
BENCHMARK(BM_LastPrescribed)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// One diagnosis's active drugs by trade name, from the workstation cache.
void BM_DrugListOfDiagnosis(benchmark::State& state)
{
    MkbMedQuery query;
    int n = 0;
    for (auto _ : state) {
        query.close();
        query.setMkbPId(1 + (n++ * 13) % kDiagnoses);
        query.reopen();
        if (query.rows().empty()) {
            state.SkipWithError("empty drug list");
            break;
        }
    }
}
BENCHMARK(BM_DrugListOfDiagnosis)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    return quorvel::bench::runOverFixture(argc, argv, "opening the generated practice and filling the drug cache",
                                          g_fixture);
}
