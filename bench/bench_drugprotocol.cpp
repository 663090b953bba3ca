// The drug protocol on the prescription practice (100,000 patients, 500,000 sheets, 1,000,000 prescriptions):
// "Предходен" (the patient's latest earlier examination with a first protocol, and that protocol with its diagnosis
// and drug names) and the reading and filling of the protocol's first page, for a patient of 300 examinations that
// each hold a protocol; and "Предходна" of the prescription editor, the list of his earlier prescriptions.
// Each runs beside its bare statements, the same SQL without the program around it.
//
// Run: build/bench/bench_drugprotocol. The practice is the one bench_prescriptions generates (kept in
// bench-cache); the subject's protocols are added to this run's copy.
#include <benchmark/benchmark.h>

#include "BenchMain.h"
#include "PracticeData.h"

#include <QTemporaryDir>
#include <memory>

#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "prescriptions/DrugProtocol.h"
#include "prescriptions/OldRecept.h"
#include "prescriptions/ProtocolPrint.h"
#include "prescriptions/ProtocolReport.h"

namespace {

using namespace quorvel;

// The generator gets this object, and the subject's new sheet ids and drug ids are computed from
// the same one, so the two cannot disagree about the size.
const bench::PrescriptionPractice kSize;
constexpr int kSubject = 1;
// The total once the fixture is built, not the number added: the loop adds only the difference to
// kSize.subjectSheets.
constexpr int kSubjectSheets = 300;
// A fixed day instead of the clock, so every run selects the same earlier sheets. Even an added
// sheet with i = 300 would fall on 13 January 2025 (2016-01-01 plus 3300 days), still before it.
const QDate kToday(2026, 1, 1);

// Members are destroyed in reverse order, so the connection object goes before QTemporaryDir
// removes the directory that holds its file.
struct Fixture {
    QTemporaryDir dir;
    QString path;
    std::unique_ptr<db::Database> db;
    int lastProtocol = 0;

    Fixture()
    {
        path = dir.filePath(QStringLiteral("main.fdb"));
        bench::copyPractice(QStringLiteral("prescriptions"), bench::kPrescriptionPracticeVersion,
                            [](db::Database& d) { bench::fillPrescriptionPractice(d, kSize); }, path);
        db = std::make_unique<db::Database>();
        db->connect(path);
        addSubjectProtocols();
    }

    // The subject's sheets brought to 300, each with a first protocol of three drugs.
    void addSubjectProtocols()
    {
        db::Transaction tra(*db);
        tra.start();
        db::Query sheet(*db, tra), protocol(*db, tra), link(*db, tra);
        sheet.setSql(QStringLiteral("INSERT INTO AMBULATLIST (AMBULLIST_ID, PATIENT_ID, OBSERV_DATA) VALUES (?, ?, ?)"));
        // New ids continue directly above kSize.sheets, and the dates run 11 days apart: i = 1
        // gives id kSize.sheets + 1 on 12 January 2016. If the subject already has 300 sheets or
        // more, nothing is added and the count at the end decides.
        for (int i = 1; i <= kSubjectSheets - kSize.subjectSheets; ++i) {
            sheet.setParams({kSize.sheets + i, kSubject, QDate(2016, 1, 1).addDays(i * 11)});
            sheet.open();
        }
        sheet.close();
        protocol.setSql(QStringLiteral(
            "INSERT INTO MED_PROT (PROT_ID, PROT_NUM, PROT_DATE, FOR_PERIOD, DIAG_ID, MED1_ID, MED2_ID, MED3_ID, "
            "DAY_DOZE1, MONTH_DOZE1, MED_PERIOD1, TOTAL_MED_1, ALL_QUALITY) VALUES (0, ?, ?, 6, 1, ?, ?, ?, '2x1', "
            "'60', '6 (шест)', '12', '36') RETURNING PROT_ID"));
        link.setSql(QStringLiteral("UPDATE AMBULATLIST SET MED_PROTOK = ? WHERE AMBULLIST_ID = ?"));
        QVariantList sheets;
        db::Query ids(*db, tra);
        ids.setSql(QStringLiteral("SELECT AMBULLIST_ID, OBSERV_DATA FROM AMBULATLIST WHERE PATIENT_ID = ?"));
        ids.setParams({kSubject});
        // All ids are gathered before the first update, because the loop below changes the very
        // table this cursor reads. The query has no ORDER BY, so n follows the order of fetching
        // and not the dates.
        for (ids.open(); !ids.eof(); ids.next()) sheets << ids.field(0);
        ids.close();
        int n = 0;
        for (const QVariant& s : sheets) {
            ++n;
            // The three drug ids are consecutive and move with n, so one protocol never names the
            // same drug twice: with more than one drug in the practice, n = 1 gives 2, 3 and 4.
            protocol.setParams({n, QDate(2016, 1, 1), 1 + n % kSize.drugs, 2 + n % kSize.drugs, 3 + n % kSize.drugs});
            protocol.open();
            lastProtocol = protocol.field(0).toInt();
            protocol.close();
            link.setParams({lastProtocol, s});
            link.open();
            link.close();
        }
        tra.commit();
        if (n != kSubjectSheets) throw std::runtime_error("the subject has not 300 sheets");
    }
};

// The benchmarks dereference this without a check, so it must be set before the first of them
// runs.
Fixture* g_fixture = nullptr;

void BM_PreviousProtocol(benchmark::State& state)
{
    for (auto _ : state) {
        const auto p = drugprotocol::previous(*g_fixture->db, kSubject, kToday);
        // An empty answer would be quick and look like a good time, so it is reported as an error.
        // After SkipWithError a range-for loop over state must be left by hand, hence the break.
        if (!p || p->protocol.isEmpty()) {
            state.SkipWithError("no previous protocol");
            break;
        }
    }
}
// Real time counts the waiting for the disk and the database, which the thread's CPU time leaves
// out.
BENCHMARK(BM_PreviousProtocol)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

void BM_PreviousProtocolBare(benchmark::State& state)
{
    for (auto _ : state) {
        db::Transaction tra(*g_fixture->db, db::TransactionParams::report());
        tra.start();
        // Adding 0 leaves the date as it is but turns the column into an expression, so a plain
        // index on OBSERV_DATA cannot serve this comparison. The comparison is strict, so a sheet
        // of kToday itself is left out, and AMBULLIST_ID decides between sheets of one day.
        const QVariantMap sheet = db::firstRow(
            tra,
            QStringLiteral("SELECT FIRST 1 AMBULLIST_ID, MED_PROTOK FROM AMBULATLIST WHERE PATIENT_ID = ? "
                           "AND MED_PROTOK IS NOT NULL AND OBSERV_DATA + 0 < ? ORDER BY OBSERV_DATA DESC, AMBULLIST_ID DESC"),
            {kSubject, kToday});
        // LEFT JOIN keeps the protocol's row even where the diagnosis or a drug has no match. If
        // no sheet was found, value() yields an invalid QVariant as the id.
        const QVariantMap row = db::firstRow(
            tra,
            QStringLiteral("SELECT P.*, K.MKB_CODE AS DIAG_CODE, D1.SELL_NAME AS DRUG_NAME1, D2.SELL_NAME AS DRUG_NAME2, "
                           "D3.SELL_NAME AS DRUG_NAME3 FROM MED_PROT P LEFT JOIN MKB_CODE K ON K.MKB_ID = P.DIAG_ID "
                           "LEFT JOIN MEDLIST D1 ON D1.MED_ID = P.MED1_ID LEFT JOIN MEDLIST D2 ON D2.MED_ID = P.MED2_ID "
                           "LEFT JOIN MEDLIST D3 ON D3.MED_ID = P.MED3_ID WHERE P.PROT_ID = ?"),
            {sheet.value(QStringLiteral("MED_PROTOK"))});
        tra.commit();
        if (row.isEmpty()) {
            state.SkipWithError("no previous protocol");
            break;
        }
    }
}
BENCHMARK(BM_PreviousProtocolBare)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

void BM_ProtocolFirstPage(benchmark::State& state)
{
    for (auto _ : state) {
        const auto data = protocolprint::read(*g_fixture->db, g_fixture->lastProtocol, kSubject, 1);
        // A fresh form for each round, so building and destroying it is timed together with the
        // reading and filling.
        TLekProtRep page;
        protocolprint::fill(page, data, kToday, false);
        benchmark::DoNotOptimize(page.form().element(QStringLiteral("QRLabel8")));
        if (data.protocol.isEmpty()) {
            state.SkipWithError("no protocol");
            break;
        }
    }
}
BENCHMARK(BM_ProtocolFirstPage)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

void BM_ProtocolFirstPageBare(benchmark::State& state)
{
    for (auto _ : state) {
        db::Transaction tra(*g_fixture->db, db::TransactionParams::report());
        tra.start();
        db::firstRow(tra, QStringLiteral("SELECT * FROM DOCTORS WHERE PROFF_ID = ?"), {1});
        db::firstRow(tra, QStringLiteral("SELECT * FROM PATIENT WHERE PATIENT_ID = ?"), {kSubject});
        const QVariantMap p = db::firstRow(tra,
                                           QStringLiteral("SELECT P.*, K.MKB_CODE, K.DESEAS_NAME FROM MED_PROT P "
                                                          "LEFT JOIN MKB_CODE K ON K.MKB_ID = P.DIAG_ID WHERE P.PROT_ID = ?"),
                                           {g_fixture->lastProtocol});
        // The column names double as keys into the protocol's row, which must therefore be read
        // first. One look-up per drug makes six statements a round in all.
        for (const char* c : {"MED1_ID", "MED2_ID", "MED3_ID"})
            db::firstRow(tra,
                         QStringLiteral("SELECT SELL_NAME, MED_FORM, QUANT_MED_MAT, PACK, NZOK_COD FROM MEDLIST WHERE MED_ID = ?"),
                         {p.value(QLatin1String(c))});
        tra.commit();
        if (p.isEmpty()) {
            state.SkipWithError("no protocol");
            break;
        }
    }
}
BENCHMARK(BM_ProtocolFirstPageBare)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// "Предходна": the subject's earlier prescriptions (three on each of his first 100 sheets), up to the row limit.
void BM_PreviousPrescriptions(benchmark::State& state)
{
    for (auto _ : state) {
        const auto rows = oldprescriptions::list(*g_fixture->db, kSubject, kToday);
        // Forty is the floor here and in the bare twin, a little under the 45 rows at which that
        // one stops; a shorter list would make the time look better than it is.
        if (rows.size() < 40) {
            state.SkipWithError("the list is short");
            break;
        }
    }
}
BENCHMARK(BM_PreviousPrescriptions)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// The same rows in one joined query, read as far as the list goes.
void BM_PreviousPrescriptionsBare(benchmark::State& state)
{
    for (auto _ : state) {
        db::Transaction tra(*g_fixture->db, db::TransactionParams::report());
        tra.start();
        db::Query q(*g_fixture->db, tra);
        // A sheet keeps its prescriptions in nine id columns, so the IN join gives one row for
        // each prescription named in them, and null columns match nothing. The LEFT JOINs keep a
        // prescription that has fewer than three drugs.
        q.setSql(QStringLiteral(
            "SELECT A.OBSERV_DATA, F.RPFORM_ID, K1.MKB_CODE, M1.SELL_NAME, L1.DAYS, K2.MKB_CODE, M2.SELL_NAME, L2.DAYS, "
            "K3.MKB_CODE, M3.SELL_NAME, L3.DAYS FROM AMBULATLIST A JOIN RPFORM F ON F.RPFORM_ID IN (A.FIRSTRC_ID, "
            "A.SECONDRC_ID, A.THIRDRC_ID, A.FORTHRC_ID, A.FIFTHRC_ID, A.SIXTRC_ID, A.SEVENRC_ID, A.EITHRC_ID, A.NINERC_ID) "
            "LEFT JOIN RPMED L1 ON L1.RPMED_ID = F.MED1_ID LEFT JOIN MEDLIST M1 ON M1.MED_ID = L1.MED_ID "
            "LEFT JOIN MKB_CODE K1 ON K1.MKB_ID = L1.MKB_ID "
            "LEFT JOIN RPMED L2 ON L2.RPMED_ID = F.MED2_ID LEFT JOIN MEDLIST M2 ON M2.MED_ID = L2.MED_ID "
            "LEFT JOIN MKB_CODE K2 ON K2.MKB_ID = L2.MKB_ID "
            "LEFT JOIN RPMED L3 ON L3.RPMED_ID = F.MED3_ID LEFT JOIN MEDLIST M3 ON M3.MED_ID = L3.MED_ID "
            "LEFT JOIN MKB_CODE K3 ON K3.MKB_ID = L3.MKB_ID "
            "WHERE A.PATIENT_ID = ? AND A.OBSERV_DATA + 0 < ? ORDER BY A.OBSERV_DATA DESC, A.AMBULLIST_ID DESC"));
        q.setParams({kSubject, kToday});
        int n = 0;
        // At three prescriptions a sheet, 45 rows are used up after 15 sheets that hold any. Rows
        // beyond that are not counted.
        for (q.open(); !q.eof() && n < 45; q.next()) ++n;
        q.close();
        tra.commit();
        if (n < 40) {
            state.SkipWithError("the list is short");
            break;
        }
    }
}
BENCHMARK(BM_PreviousPrescriptionsBare)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    return quorvel::bench::runOverFixture(argc, argv, "opening the generated practice and adding the protocols",
                                          g_fixture);
}
