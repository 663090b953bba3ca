// "Запис" of a three-drug prescription on a practice of realistic size (100,000 patients, 500,000 sheets,
// 1,000,000 prescriptions) with full-size drug files (7,000 lines of Drugs.NDU, 2,000 of Drugs-presc.DPU): the
// prescribing rules with every check switched on and a protocol to look up in the patient's 300 prescriptions,
// the unit of work (three drug lines, the prescription row, the number) and the therapy line. The parts are
// measured on their own as well, to show where the time goes.
//
// Run: build/bench/bench_prescriptionsave. The practice is the one bench_prescriptions generates (bench-cache).
#include <benchmark/benchmark.h>

#include "BenchMain.h"
#include "PracticeData.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>

#include "examination/LocalCodes.h"
#include "fixtures/TestEnv.h"
#include "platform/core/Folders.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/localdb/LocalTable.h"
#include "platform/text/Cp1251.h"
#include "prescriptions/DrugFiles.h"
#include "prescriptions/PrescriptionSave.h"
#include "shell/CommonVar.h"
#include "shell/LocalCache.h"

namespace {

using namespace quorvel;

constexpr int kDrugs = 7000;
constexpr int kNduLines = 7000;
constexpr int kDpuLines = 2000;
const bench::PrescriptionPractice kSize;
// The three drugs of the prescription: the last lines of Drugs.NDU, so that its reading goes to the end.
constexpr int kPrescribed[] = {kDrugs - 2, kDrugs - 1, kDrugs};

QString drugCode(int i) { return QStringLiteral("D%1").arg(i, 5, 10, QLatin1Char('0')); }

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
        fillDrugList();
        fillCache();
        writeDrugFiles();
        CommonVar.ReceptCheckOn = true;
        CommonVar.DocMedControlOn = true;
        CommonVar.DoctorId = 1;
    }

    // The drug list, a cardiologist allowed the three drugs, and the patient's protocol on his first sheet.
    void fillDrugList()
    {
        db::Transaction tra(*db);
        db::Query q(*db, tra);
        q.setSql(QStringLiteral("INSERT INTO MEDLIST (MED_ID, NZOK_COD, ATC, SELL_NAME, PACK, ACTIVE_MED, SINGLERP) "
                                "VALUES (?, ?, ?, ?, 'x30', ?, '0')"));
        for (int i = 1; i <= kDrugs; ++i) {
            q.setParams({i, drugCode(i), QStringLiteral("%1AA").arg(i, 5, 10, QLatin1Char('0')), QStringLiteral("Drug %1").arg(i),
                         kActiveFlag});
            q.open();
        }
        q.close();
        const auto exec = [&](const QString& sql, const QVariantList& p = {}) {
            q.setSql(sql);
            q.setParams(p);
            q.open();
            q.close();
        };
        exec(QStringLiteral("INSERT INTO CODEDOCTORS (DOCT_ID, DOCT_CODE, DOCTSPEC_NAME) VALUES (1, '05', 'Card')"));
        exec(QStringLiteral("INSERT INTO DOCTORS (PROFF_ID, SIMP_ID) VALUES (1, 1)"));
        for (int m : kPrescribed) exec(QStringLiteral("INSERT INTO MED_DOC_RELATION (MED_ID, DOCT_ID) VALUES (?, 1)"), {m});
        // The generator writes its rows with their keys; the database hands out the next ones.
        exec(QStringLiteral("SELECT GEN_ID(GEN_RPMED_ID, (SELECT MAX(RPMED_ID) FROM RPMED) - GEN_ID(GEN_RPMED_ID, 0)) "
                            "FROM RDB$DATABASE"));
        exec(QStringLiteral("SELECT GEN_ID(GEN_RPFORM_ID, (SELECT MAX(RPFORM_ID) FROM RPFORM) - GEN_ID(GEN_RPFORM_ID, 0)) "
                            "FROM RDB$DATABASE"));
        exec(QStringLiteral("UPDATE RPFORM SET PROTOK_NUM = 5, PROTOK_DATE = ?, PROTOK_DUR = 6 WHERE RPFORM_ID = 1"),
             {QDate(2015, 1, 1)});
        tra.commit();
    }

    static void fillCache()
    {
        if (!localcache::prepareWorkstationTables()) throw std::runtime_error("local tables");
        const localcache::Mirror& m = *localcache::mirror(QStringLiteral("LocMedLi.db"));
        localdb::LocalTable table;
        QString why;
        if (!table.open(localcache::cachePath(QStringLiteral("LocMedLi.db")), m.local, localdb::OpenMode::Exclusive, &why))
            throw std::runtime_error(why.toStdString());
        int i = 0;
        table.replaceRows([&](QVariantList& r) {
            if (i >= kDrugs) return false;
            ++i;
            r = {i, QStringLiteral("Substantia"), drugCode(i), QStringLiteral("Drug %1").arg(i), QStringLiteral("10 mg"),
                 QStringLiteral("x30"), QStringLiteral("По протокол."), QStringLiteral("таблетки"), QStringLiteral("12.50"),
                 QStringLiteral("100"), QStringLiteral("C09AA"), QStringLiteral("0"), kActiveFlag};
            return true;
        });
        table.close();
    }

    // Full-size files: the prescribed drugs stand last in Drugs.NDU and nowhere in Drugs-presc.DPU, so both
    // files are read to their ends.
    static void writeDrugFiles()
    {
        QDir().mkpath(Folders::localDir());
        QFile ndu(drugfiles::nduPath()), dpu(drugfiles::dpuPath());
        if (!ndu.open(QIODevice::WriteOnly) || !dpu.open(QIODevice::WriteOnly)) throw std::runtime_error("drug files");
        for (int i = 1; i <= kNduLines; ++i)
            ndu.write(text::toCp1251(QStringLiteral("C09AA01|Substantia %1|%2|Лекарство %1 филмирани таблетки|x|10 mg|x|"
                                                    "x30|таблетки|x|x|x|2|x|100|x|x|Предписва се по протокол от "
                                                    "специалист.\r\n")
                                         .arg(i)
                                         .arg(drugCode(i))));
        for (int i = 1; i <= kDpuLines; ++i) dpu.write(QStringLiteral("X%1|1\r\n").arg(i, 5, 10, QLatin1Char('0')).toLatin1());
    }
};

Fixture* g_fixture = nullptr;

PrescriptionDraft threeDrugs()
{
    PrescriptionDraft d;
    d.copy = PrescriptionCopy::fresh(false);
    d.fillDate = QDate(2025, 3, 1);
    d.patientId = 1;  // the patient with 300 prescriptions
    d.protocolTicked = true;
    d.protocolDate = QDate(2025, 1, 10);
    d.copy.form[QStringLiteral("PROTOK_NUM")] = 5;
    d.copy.form[QStringLiteral("PROTOK_DUR")] = 6;
    d.copy.form[QStringLiteral("PROTOK_DATE")] = d.protocolDate;
    for (int i = 0; i < 3; ++i) {
        d.copy.lines[i] = {{QStringLiteral("RPMED_ID"), 0},      {QStringLiteral("MED_ID"), kPrescribed[i]},
                           {QStringLiteral("MKB_ID"), 11},       {QStringLiteral("PACK_NUM"), 2},
                           {QStringLiteral("SIGNATURE"), "1x1"}, {QStringLiteral("DAYS"), 60},
                           {QStringLiteral("GENZAM"), 0}};
        d.shown[i] = {drugCode(kPrescribed[i]), QStringLiteral("I10"), QStringLiteral("2"), QStringLiteral("1x1"),
                      QStringLiteral("60")};
    }
    return d;
}

// The whole "Запис": rules, unit of work, therapy line.
void BM_SaveThreeDrugPrescription(benchmark::State& state)
{
    PrescriptionSaver saver(*g_fixture->db);
    const PrescriptionDraft d = threeDrugs();
    for (auto _ : state) {
        const PrescriptionSaveOutcome out = saver.save(d);
        if (!out.saved() || out.therapyLine.size() < 40) {
            state.SkipWithError(("not saved: " + out.error.toStdString()).c_str());
            break;
        }
    }
}
BENCHMARK(BM_SaveThreeDrugPrescription)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// The parts on their own.
void BM_RulesOnly(benchmark::State& state)
{
    PrescribingRules rules(*g_fixture->db, drugfiles::nduPath(), drugfiles::dpuPath());
    const PrescriptionDraft d = threeDrugs();
    for (auto _ : state)
        if (!rules.check(d)) {
            state.SkipWithError("refused");
            break;
        }
}
BENCHMARK(BM_RulesOnly)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();

void BM_DrugFilesOnly(benchmark::State& state)
{
    const QStringList codes{drugCode(kPrescribed[0]), drugCode(kPrescribed[1]), drugCode(kPrescribed[2])};
    for (auto _ : state) {
        benchmark::DoNotOptimize(drugfiles::restrictions(drugfiles::dpuPath(), codes));
        if (drugfiles::paymentLevels(drugfiles::nduPath(), codes).size() != 3) {
            state.SkipWithError("levels not found");
            break;
        }
    }
}
BENCHMARK(BM_DrugFilesOnly)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();

void BM_UnitOfWorkOnly(benchmark::State& state)
{
    PrescriptionSaver saver(*g_fixture->db);
    PrescriptionDraft d = threeDrugs();
    d.shown = {};  // no therapy line look-ups
    for (auto _ : state) {
        const PrescriptionSaveOutcome out = saver.store(d);
        if (!out.saved()) {
            state.SkipWithError(("not stored: " + out.error.toStdString()).c_str());
            break;
        }
    }
}
BENCHMARK(BM_UnitOfWorkOnly)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();

void BM_TherapyLineOnly(benchmark::State& state)
{
    const PrescriptionDraft d = threeDrugs();
    for (auto _ : state) benchmark::DoNotOptimize(PrescriptionSaver::therapyLine(42, d));
}
BENCHMARK(BM_TherapyLineOnly)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    return quorvel::bench::runOverFixture(argc, argv, "opening the generated practice and writing the drug files",
                                          g_fixture);
}
