// "вторичен" on a practice of realistic size (100,000 patients, 500,000 sheets): the look-up of the primary
// visit that a secondary visit continues, for a patient with 100 sheets of one lead diagnosis and referring
// doctor, beside the bare call of the procedure it starts with.
//
// Run: build/bench/bench_secondaryvisit. The practice is the prescription benchmarks' (generated once into the
// build folder and kept there).
#include <benchmark/benchmark.h>

#include "BenchMain.h"
#include "PracticeData.h"

#include <QTemporaryDir>
#include <memory>

#include "examination/CommittedRead.h"
#include "examination/ReceivedReferral.h"
#include "platform/db/Database.h"

namespace {

using namespace quorvel;

const bench::PrescriptionPractice kSize;

struct Fixture {
    QTemporaryDir dir;
    QString path;
    std::unique_ptr<db::Database> db;
    receivedreferral::VisitQuery query;

    Fixture()
    {
        path = dir.filePath(QStringLiteral("main.fdb"));
        bench::copyPractice(QStringLiteral("prescriptions"), bench::kPrescriptionPracticeVersion,
                            [](db::Database& d) { bench::fillPrescriptionPractice(d, kSize); }, path);
        db = std::make_unique<db::Database>();
        db->connect(path);
        // Patient 1's sheets: one lead diagnosis, a referring doctor and a referral, primary visits.
        db::Transaction tra(*db);
        const QVariant mkb = bench::firstValueOf(
            *db, tra, QStringLiteral("INSERT INTO MKB_CODE (MKB_ID, MKB_CODE) VALUES (0, 'I10') RETURNING MKB_ID"));
        const QVariant opl = bench::firstValueOf(
            *db, tra,
            QStringLiteral("INSERT INTO OPL (PROFF_ID, UNIC_PROFF_NUM, REG_PROFF_NUM, PROFF_EGN, CODE_SIMP) "
                           "VALUES (0, '1800000011', '2301234567', '0000000000', '00') RETURNING PROFF_ID"));
        db::Query update(*db, tra);
        update.setSql(QStringLiteral("UPDATE AMBULATLIST SET LEAD_MKB = ?, OPL_DOC_ID = ?, OPL_NUM = '0000001', "
                                     "OBSERV_TIME = '09:00', AMB_OBS_SUB = ? WHERE PATIENT_ID = 1"));
        update.setParams({mkb, opl, QStringLiteral("първичен")});
        update.open();
        update.close();
        tra.commit();
        query.patientId = 1;
        query.date = QDate(2030, 1, 1);
        query.time = QTime(12, 0);
        query.leadMkb = mkb;
        // Both measurements start from the same warm page cache.
        receivedreferral::findPrimaryVisit(*db, query);
    }
};

Fixture* g_fixture = nullptr;

// What "вторичен" reads: the primary visit with its date.
void BM_SecondaryVisit(benchmark::State& state)
{
    for (auto _ : state) {
        const auto v = receivedreferral::findPrimaryVisit(*g_fixture->db, g_fixture->query);
        if (!v.takesOver() || v.firstVisitDate.isNull()) {
            state.SkipWithError("no primary visit found");
            break;
        }
    }
}
BENCHMARK(BM_SecondaryVisit)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// The bare procedure call, in a read transaction of its own as well.
void BM_BareLastAmbList(benchmark::State& state)
{
    const receivedreferral::VisitQuery& q = g_fixture->query;
    for (auto _ : state) {
        CommittedRead r(*g_fixture->db, QStringLiteral("SELECT LIST_ID, OPL_ID FROM LAST_AMB_LIST(?, ?, ?, ?, ?, ?)"),
                        {q.patientId, q.date, q.time, QVariant(), QVariant(), q.leadMkb});
        if (r.q().eof() || r.q().field(1).isNull()) {
            state.SkipWithError("no primary visit found");
            break;
        }
    }
}
BENCHMARK(BM_BareLastAmbList)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    return quorvel::bench::runOverFixture(argc, argv, "opening the generated practice", g_fixture);
}
