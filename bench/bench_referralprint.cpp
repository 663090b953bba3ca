// The printed referrals on a practice of 500,000 sheets and 300,000 referrals of each kind: from the click on
// "П-т МДД1", "П-т СИМП1", "П-т ВСД 1", "Хоспитализация" or the panel's "Клинична процедура" to the filled page
// handed to the printer or the preview (both replaced by a recorder), the specialist's with its record for the web
// service; beside each of the last three, the bare reads its print runs; and the PDF of one empty blank. With
// 100,000 sick-leave sheets linked: "Копиране на предходен" of the sheet's dialog, "Болничен" and "П-т ЛКК", each
// beside the bare reads it runs.
// Aim: under 100 ms a form and within 1.5 times its bare reads, under 300 ms a PDF.
//
// Run: build/bench/bench_referralprint. The practice is generated once into the build folder (bench-cache) and
// kept there; the first run reports how long the generation took.
#include <benchmark/benchmark.h>

#include "BenchMain.h"
#include "PracticeData.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>
#include <stdexcept>

#include "examination/AmbListPrint.h"
#include "examination/ExamWindow.h"
#include "fixtures/TestEnv.h"
#include "platform/core/Folders.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/os/NetworkProbe.h"
#include "platform/report/ReportPainter.h"
#include "referrals/ClinicProcReport.h"
#include "referrals/HospitReport.h"
#include "referrals/LKKReport.h"
#include "referrals/SickLeaveReport.h"
#include "referrals/SickLeaveSheet.h"
#include "referrals/TBolnichenF.h"
#include "examination/ReferralHooks.h"
#include "referrals/MedNapReport.h"
#include "referrals/Registration.h"
#include "referrals/SimpNapReport.h"
#include "referrals/VSDNapReport.h"
#include "shell/CommonVar.h"
#include "shell/DataModule1.h"
#include "shell/LocUser.h"
#include "shell/LocalCache.h"
#include "shell/Seams.h"

namespace {

using namespace quorvel;

constexpr int kPatients = 100000;
constexpr int kSheets = 500000;
constexpr int kReferrals = 300000;
constexpr int kSickLeaveSheets = 100000;

// The doctor, his speciality, the diagnoses and the test group the generated referrals name.
void seed(const QString& path)
{
    db::Database d;
    d.connect(path);
    db::Transaction tra(d);
    const auto run = [&](const char* sql, const QVariantList& params = {}) {
        db::Query q(d, tra);
        q.setSql(QString::fromUtf8(sql));
        q.setParams(params);
        q.open();
        q.close();
    };
    run("INSERT INTO USERS (USER_ID, USER_NAME) VALUES (1, 'doc')");
    run("INSERT INTO CODEDOCTORS (DOCT_ID, DOCT_CODE, DOCTSPEC_NAME) VALUES (1, '00', ?)", {QStringLiteral("ОПЛ")});
    run("INSERT INTO CODEDOCTORS (DOCT_ID, DOCT_CODE, DOCTSPEC_NAME) VALUES (2, '05', ?)", {QStringLiteral("Кардиология")});
    run("INSERT INTO DOCTORS (PROFF_ID, USER_ID, SIMP_ID, REG_PROFF_NUM, UNIC_DOC_ID, FIRST_NAME, FAMILI_NAME, LOC_RZOK, "
        "HELT_REG) VALUES (1, 1, 1, '2300000001', '1800000011', ?, ?, '22', '07')",
        {QStringLiteral("Георги"), QStringLiteral("Стоянов")});
    run("INSERT INTO PERIODS (PERIOD_ID, PERIOD_STATUS) VALUES (0, ?)", {QStringLiteral("активен")});
    for (int i = 1; i <= 1000; ++i) {
        const bench::IcdCode c = bench::icdCode(i);
        run("INSERT INTO MKB_CODE (MKB_ID, MKB_CODE, DESEAS_NAME, ACTIVE_MKB) VALUES (?, ?, ?, ?)",
            {i, c.code, c.name, QStringLiteral("Д")});
    }
    run("INSERT INTO CODEOBSERVPACKET (OBSERV_ID, OBSERV_CODE, OBSERV_NAME, ENABLED_YN) VALUES (1, '01', ?, 'Д')",
        {QStringLiteral("Клинична лаборатория")});
    tra.commit();
}

struct Fixture {
    QTemporaryDir dir;
    std::unique_ptr<TDataModule1> dm;
    TMDIChild* window = nullptr;
    int printed = 0;
    int posted = 0;
    QString lastPatient;

    Fixture()
    {
        const int version = (bench::kReferralPracticeVersion * 100 + bench::kReferralSheetsVersion) * 100 +
                            bench::kSickLeaveSheetsVersion;
        const QString cached = bench::cachedDatabase(QStringLiteral("referralprint"), version, [](const QString& p) {
            QElapsedTimer t;
            t.start();
            test::createTestDatabase(p);
            seed(p);
            db::Database d;
            d.connect(p);
            bench::fillReferralPractice(d, kReferrals);
            bench::fillReferralSheets(d, kPatients, kSheets, kReferrals);
            bench::fillSickLeaveSheets(d, kSickLeaveSheets, kSheets);
            d.disconnect();
            std::printf("generated the practice in %.1f s\n", t.elapsed() / 1000.0);
        });
        const QString path = dir.filePath(QStringLiteral("practice.fdb"));
        if (!QFile::copy(cached, path)) throw std::runtime_error("cannot copy the generated practice");
        CommonVar.UserId = 1;
        CommonVar.DoctorId = 1;
        CommonVar.DirectPrint = true;
        CommonVar.MddAnsOn = true;
        registerReferralsObjects();
        dm = std::make_unique<TDataModule1>();
        dm->connectDatabase(path);
        if (!localcache::prepareWorkstationTables() || !dm->LoadLokalDB()) throw std::runtime_error("local cache");
        if (!Folders::ensure(Folders::localDir()) || !LocUser().create(1)) throw std::runtime_error("workstation table");
        // The page goes to a recorder instead of a printer; the record to a counter instead of the network.
        AmbListPrint::printFunction() = [this](const report::ReportForm& form, const QString&, int) {
            ++printed;
            // The patient's name of the last page, to tell a filled page from a blank one.
            lastPatient.clear();
            // the name's label on the blanks (the sick-leave sheet's and the talon's last)
            for (const char* label : {"QRDBText1", "QRLabel3", "QRLabel17", "QRLabel9", "QRLabel10"})
                if (const report::Element* e = form.element(QLatin1String(label))) lastPatient += e->text + u' ';
            return true;
        };
        AmbListPrint::previewFunction() = [this](const report::ReportForm& form, const QString& printer, QWidget*) {
            AmbListPrint::printFunction()(form, printer, 1);
        };
        seams::PostSimpNapRecord = [this](const QString&) { ++posted; };
        os::NetworkProbe::setOverride(true);
        window = TMDIChild::OpenSavedSheet(kSheets / 2, nullptr, dm.get());
        if (!window || window->sheetId() != kSheets / 2) throw std::runtime_error("the sheet did not open");
    }
};

Fixture* g_fixture = nullptr;

void clickPrint(benchmark::State& state, const char* button)
{
    auto* b = g_fixture->window->findChild<QPushButton*>(QLatin1String(button));
    const int before = g_fixture->printed;
    g_fixture->lastPatient.clear();
    for (auto _ : state) b->click();
    if (g_fixture->printed - before != int(state.iterations())) state.SkipWithError("not every click printed");
    else if (!g_fixture->lastPatient.contains(QStringLiteral("ИВАН"))) state.SkipWithError("the page was not filled");
}

// "П-т МДД1": the sheet's and the slot's checks, the referral with its patient, doctor and codes read, the blank
// filled with the results strip.
void BM_TestReferralPrint(benchmark::State& state) { clickPrint(state, "BitBtn21"); }
BENCHMARK(BM_TestReferralPrint)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// "П-т СИМП1": the same for the specialist's form, with the record for the web service built and handed over.
void BM_SpecialistReferralPrint(benchmark::State& state)
{
    const int before = g_fixture->posted;
    clickPrint(state, "BitBtn27");
    if (g_fixture->posted - before != int(state.iterations())) state.SkipWithError("not every print posted");
}
BENCHMARK(BM_SpecialistReferralPrint)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// "П-т ВСД 1": the slot's checks, the referral with its patient, doctor and codes read, the blank 3A filled.
void BM_HighSpecReferralPrint(benchmark::State& state) { clickPrint(state, "BitBtn29"); }
BENCHMARK(BM_HighSpecReferralPrint)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// The reads alone: the workstation's printer and offsets, the slot as stored, then in one read-only transaction the
// referral's row and its lookups.
void BM_HighSpecReferralReads(benchmark::State& state)
{
    db::Database& d = g_fixture->dm->SanvoroDB;
    const int sheet = g_fixture->window->sheetId();
    const VSDNapSlot slot{1, QStringLiteral("05"), {}};
    for (auto _ : state) {
        benchmark::DoNotOptimize(LocUser().placement(DocKind::SIMPNap));
        db::firstRow(d, QStringLiteral("SELECT MED_NAP_3, VSD_NAP1_ID FROM AMBULATLIST WHERE AMBULLIST_ID = ?"), {sheet});
        db::Transaction t(d, db::TransactionParams::report());
        const QVariantMap row = db::firstRow(t, TVSDNapQuRep::sql(slot), {sheet});
        db::scalar(t, QStringLiteral("SELECT DOCT_CODE FROM CODEDOCTORS WHERE DOCT_ID = ?"), {row.value("SIMP_ID")});
        for (const char* c : {"MKB_SEC_ID", "MKB_DOP1_ID", "MKB_DOP2_ID", "MKB_SECDOP1_ID", "MKB_SECDOP2_ID"})
            if (!row.value(QLatin1String(c)).isNull())
                db::scalar(t, QStringLiteral("SELECT MKB_CODE FROM MKB_CODE WHERE MKB_ID = ?"), {row.value(QLatin1String(c))});
        t.commit();
        benchmark::DoNotOptimize(row);
    }
}
BENCHMARK(BM_HighSpecReferralReads)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// "Хоспитализация": the sheet as stored, its patient, doctor and lead diagnosis read, the whole blank filled.
void BM_HospitalisationPrint(benchmark::State& state) { clickPrint(state, "BitBtn47"); }
BENCHMARK(BM_HospitalisationPrint)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

void BM_HospitalisationReads(benchmark::State& state)
{
    db::Database& d = g_fixture->dm->SanvoroDB;
    const int sheet = g_fixture->window->sheetId();
    for (auto _ : state) {
        benchmark::DoNotOptimize(LocUser().placement(DocKind::Hospit));
        db::firstRow(d, QStringLiteral("SELECT CLINIC_PATH, EMERG_HOSPIT, PLAN_HOSPIT, LEAD_MKB FROM AMBULATLIST "
                                       "WHERE AMBULLIST_ID = ?"),
                     {sheet});
        db::Transaction t(d, db::TransactionParams::report());
        benchmark::DoNotOptimize(db::firstRow(t, THospitRep::sql(), {sheet}));
        t.commit();
    }
}
BENCHMARK(BM_HospitalisationReads)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// The panel's "Клинична процедура": the link as stored, the logged-in doctor and the talon read, the form filled.
void BM_ClinicProcedurePrint(benchmark::State& state) { clickPrint(state, "BitBtn74"); }
BENCHMARK(BM_ClinicProcedurePrint)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

void BM_ClinicProcedureReads(benchmark::State& state)
{
    db::Database& d = g_fixture->dm->SanvoroDB;
    const int sheet = g_fixture->window->sheetId();
    for (auto _ : state) {
        db::firstRow(d, QStringLiteral("SELECT CLINICPROCED_ID FROM AMBULATLIST WHERE AMBULLIST_ID = ?"), {sheet});
        db::Transaction t(d, db::TransactionParams::report());
        benchmark::DoNotOptimize(db::firstRow(t, TClinicProcQuRep::doctorSql(), {CommonVar.DoctorId}));
        benchmark::DoNotOptimize(db::firstRow(t, TClinicProcQuRep::talonSql(), {sheet}));
        t.commit();
    }
}
BENCHMARK(BM_ClinicProcedureReads)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// "Болничен": the sheet as stored, the sick-leave sheet with its patient, doctor and diagnosis read, the blank
// filled.
void BM_SickLeavePrint(benchmark::State& state) { clickPrint(state, "BitBtn63"); }
BENCHMARK(BM_SickLeavePrint)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

void BM_SickLeaveReads(benchmark::State& state)
{
    db::Database& d = g_fixture->dm->SanvoroDB;
    const int sheet = g_fixture->window->sheetId();
    for (auto _ : state) {
        benchmark::DoNotOptimize(LocUser().placement(DocKind::Bol));
        db::firstRow(d, QStringLiteral("SELECT BOL_LIST_ID FROM AMBULATLIST WHERE AMBULLIST_ID = ?"), {sheet});
        benchmark::DoNotOptimize(TBolnichQRep::read(d, sheet));
    }
}
BENCHMARK(BM_SickLeaveReads)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// "П-т ЛКК": the sheet's printed columns as stored, the examination with its patient, doctor and diagnosis codes
// read, the whole talon filled.
void BM_CommissionTalonPrint(benchmark::State& state) { clickPrint(state, "BitBtn24"); }
BENCHMARK(BM_CommissionTalonPrint)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

void BM_CommissionTalonReads(benchmark::State& state)
{
    db::Database& d = g_fixture->dm->SanvoroDB;
    const int sheet = g_fixture->window->sheetId();
    for (auto _ : state) {
        benchmark::DoNotOptimize(LocUser().placement(DocKind::LKK));
        db::firstRow(d,
                     QStringLiteral("SELECT PATIENT_ID, LKK_NUM, AMBULATLIST_NUM, LKK_OSTRO_ZAB, LKK, REQUESTLKK, "
                                    "PREPARELKK, LKK_SIMP_1, LKK_SIMP_2, LKK_SIMP_3, LKK_SIMP_4, LKK_SIMP_5, LEAD_MKB, "
                                    "SEC_LEAD_MKB, ATTEND_MKB_1, ATTEND_MKB_2, OBSERV_DATA FROM AMBULATLIST "
                                    "WHERE AMBULLIST_ID = ?"),
                     {sheet});
        benchmark::DoNotOptimize(TLKKRep::read(d, sheet));
    }
}
BENCHMARK(BM_CommissionTalonReads)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// "Копиране на предходен" in the open sick-leave dialog: the patient's latest other sheet read and its 17 columns
// shown in the dialog.
void BM_CopyPreviousSickLeave(benchmark::State& state)
{
    auto* dialog = g_fixture->window->findChild<TBolnichenF*>();
    if (!dialog) {
        referralhooks::OpenSickLeave(*g_fixture->window);
        dialog = g_fixture->window->findChild<TBolnichenF*>();
    }
    if (!dialog) {
        state.SkipWithError("the sick-leave dialog did not open");
        return;
    }
    dialog->DBEdit2->clear();
    for (auto _ : state) dialog->BitBtn2Click();
    if (dialog->DBEdit2->text().isEmpty()) state.SkipWithError("nothing was copied");
}
BENCHMARK(BM_CopyPreviousSickLeave)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

void BM_CopyPreviousSickLeaveReads(benchmark::State& state)
{
    SickLeaveSheet sheet(g_fixture->dm->SanvoroDB);
    sheet.open(g_fixture->window->fieldValue(QStringLiteral("BOL_LIST_ID")), QDate::currentDate());
    const QVariant patient = g_fixture->window->fieldValue(QStringLiteral("PATIENT_ID"));
    for (auto _ : state) benchmark::DoNotOptimize(sheet.previous(patient));
}
BENCHMARK(BM_CopyPreviousSickLeaveReads)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// One empty blank written as a PDF (arg 0: tests, 1: specialist).
void BM_BlankPdf(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("blank.pdf"));
    for (auto _ : state) {
        const auto form = state.range(0) == 0 ? TNapDiagRep::blank() : TSimpNapQuRep::blank();
        if (!report::ReportPainter::writePdf(*form, path)) {
            state.SkipWithError("no PDF");
            break;
        }
    }
}
BENCHMARK(BM_BlankPdf)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    return quorvel::bench::runOverFixture(argc, argv, "opening the generated practice", g_fixture);
}
