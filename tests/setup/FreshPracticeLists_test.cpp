// A fresh practice does the day's work with the lists that ship with the program: the first-use step loads the
// sample drug list, the health programmes and the immunisation calendar; the log-in's cache fills the pickers;
// a sample drug is prescribed through the prescription save against the installed drug files; a maternal
// programme visit with an immunisation is saved, and the woman stands in the maternal register.
#include <gtest/gtest.h>

#include <QFileInfo>

#include "examination/AmbSheet.h"
#include "examination/ExamControls.h"
#include "examination/ExamFixture.h"
#include "examination/SheetSave.h"
#include "patients/DrugSample.h"
#include "patients/UserAdmin.h"
#include "platform/db/Query.h"
#include "prescriptions/DrugFiles.h"
#include "prescriptions/DrugLists.h"
#include "prescriptions/PrescriptionSave.h"
#include "prescriptions/Registration.h"
#include "registers/WomReg.h"
#include "shell/CommonVar.h"

namespace quorvel::test {
namespace {

class FreshPracticeTest : public ExamWindowTestBase {
protected:
    void SetUp() override
    {
        ExamWindowTestBase::SetUp();
        // What the first-use step does to a new database and workstation.
        UserAdmin::loadShippedLists(dm.SanvoroDB);
        ASSERT_TRUE(DrugSample::installFiles());
        user = execute("INSERT INTO USERS (USER_ID, USER_NAME) VALUES (0, 'doctor') RETURNING USER_ID").toInt();
        doctor = execute("INSERT INTO DOCTORS (PROFF_ID, USER_ID, REG_PROFF_NUM, LOC_RZOK, HELT_REG, SIMP_ID) "
                         "SELECT 0, ?, '2300000001', '22', '07', DOCT_ID FROM CODEDOCTORS WHERE DOCT_CODE = '00' "
                         "RETURNING PROFF_ID",
                         {user})
                     .toInt();
        execute("INSERT INTO PERIODS (PERIOD_ID, PERIOD_STATUS) VALUES (0, ?)", {QStringLiteral("активен")});
        woman = execute("INSERT INTO PATIENT (PATIENT_ID, EGN, NAME, SECOND_NAME, FAMILI_NAME, SEX, BORN_DATE, "
                        "PAT_ACTIV, ZOSL, DISPANS, LOC_RZOK) VALUES (0, '9501104431', 'МАРИЯ', 'ИВАНОВА', 'ПЕТРОВА', ?, "
                        "DATE '1995-01-10', 1, 1, 0, '22') RETURNING PATIENT_ID",
                        {QStringLiteral("Ж")})
                    .toInt();
        CommonVar.UserId = user;
        CommonVar.DoctorId = doctor;
        CommonVar.MedControlOn = true;
        registerPrescriptionsObjects();
        refillLocalCache();  // the log-in mirrors the main database's lists
    }
    int mkbId(const char* code)
    {
        return peek("SELECT MKB_ID FROM MKB_CODE WHERE MKB_CODE = ?", {QString::fromLatin1(code)}).toInt();
    }
    int user = 0, doctor = 0, woman = 0;
};

TEST_F(FreshPracticeTest, ListsShipAndFillTheCacheAndThePickers)
{
    EXPECT_EQ(peek("SELECT COUNT(*) FROM MEDLIST WHERE ACTIVE_MED = ?", {QStringLiteral("Д")}).toInt(), 12);
    EXPECT_EQ(peek("SELECT COUNT(*) FROM CODECOMMONPROGRAMS").toInt(), 2);
    EXPECT_EQ(peek("SELECT COUNT(*) FROM CODEIMMUNIZATIONS WHERE ENABLED_YN = ?", {QStringLiteral("Д")}).toInt(), 19);
    // A drug as the fund's list describes it: international name, pack, group 1A from the fund's "2", price.
    const QVariantMap enalapril =
        db::firstRow(dm.SanvoroDB, "SELECT * FROM MEDLIST WHERE NZOK_COD = ?", {QStringLiteral("ОБ001")});
    EXPECT_EQ(enalapril.value("INTER_NAME").toString(), "Enalapril");
    EXPECT_EQ(enalapril.value("ATC").toString(), "C09AA02");
    EXPECT_EQ(enalapril.value("PACK").toString(), "x 20");
    EXPECT_EQ(enalapril.value("PREDPIS_GROUP").toString(), "1A");
    EXPECT_EQ(enalapril.value("PAY_NZOK_LEVEL").toString(), "100");
    EXPECT_EQ(enalapril.value("MAX_PRICE").toString(), "2.40");
    EXPECT_EQ(enalapril.value("SINGLERP").toString(), "0");
    EXPECT_TRUE(QFileInfo(drugfiles::nduPath()).size() > 0);
    EXPECT_EQ(drugfiles::restrictions(drugfiles::dpuPath(), {"ОБ012"}).value("ОБ012"), 1);

    // The prescription editor's lists: every active drug, and those related to a diagnosis, from the cache.
    EXPECT_EQ(druglists::activeDrugs(dm.SanvoroDB).size(), 12u);
    MkbMedQuery forI10;
    forI10.setMkbPId(mkbId("I10"));
    forI10.reopen();
    QStringList names;
    for (const DrugRow& d : forI10.rows()) names << d.nzokCod;
    names.sort();
    EXPECT_EQ(names, (QStringList{"ОБ001", "ОБ002", "ОБ003", "ОБ004"}));

    // The examination window's programme box and immunisation slots offer the lists.
    TMDIChild* w = TMDIChild::CreateExamWindow(nullptr, &dm);
    auto* programme = w->findChild<QComboBox*>("Cbox1");
    auto* immunisation = w->findChild<QComboBox*>("DBLookupComboBox6");
    ASSERT_NE(programme, nullptr);
    ASSERT_NE(immunisation, nullptr);
    EXPECT_GE(programme->findText(QStringLiteral("Майчино здравеопазване"), Qt::MatchContains), 0);
    EXPECT_GE(immunisation->count(), 19);

    // The lists are a new database's only: a second load changes nothing.
    UserAdmin::loadShippedLists(dm.SanvoroDB);
    EXPECT_EQ(peek("SELECT COUNT(*) FROM MEDLIST").toInt(), 12);
    EXPECT_EQ(peek("SELECT COUNT(*) FROM CODEIMMUNIZATIONS").toInt(), 19);
}

TEST_F(FreshPracticeTest, PrescribesASampleDrugAndRecordsAMaternalVisitWithAnImmunisation)
{
    // "Запис" of a new one-month prescription of enalapril for hypertension, checked against the drug files.
    const int med = peek("SELECT MED_ID FROM MEDLIST WHERE NZOK_COD = ?", {QStringLiteral("ОБ001")}).toInt();
    PrescriptionDraft draft;
    draft.copy = PrescriptionCopy::fresh(false);
    draft.fillDate = QDate::currentDate();
    draft.patientId = woman;
    QVariantMap& line = draft.copy.lines[0];
    line["MED_ID"] = med;
    line["MKB_ID"] = mkbId("I10");
    line["PACK_NUM"] = 1;
    line["SIGNATURE"] = QStringLiteral("1x1");
    line["DAYS"] = 20;
    draft.shown[0] = {QStringLiteral("ОБ001"), QStringLiteral("I10"), "1", "1x1", "20"};
    const PrescriptionSaveOutcome out = PrescriptionSaver(dm.SanvoroDB).save(draft);
    ASSERT_TRUE(out.saved()) << out.error.toStdString();
    EXPECT_TRUE(messages.records.empty()) << messages.texts().join(" / ").toStdString();  // no "files missing"
    EXPECT_EQ(peek("SELECT COUNT(*) FROM RPMED WHERE MED_ID = ?", {med}).toInt(), 1);
    EXPECT_TRUE(out.therapyLine.contains(QStringLiteral("ОБ001")));

    // A primary maternal-programme visit in the 12th week with a tetanus-diphtheria immunisation; the offer of
    // the maternal register is accepted.
    const int immunisation =
        peek("SELECT IMMUNPROG_ID FROM CODEIMMUNIZATIONS WHERE IMMUNPROG_CODE = '34'").toInt();
    SheetRecord s = AmbSheet::newSheetDefaults(QDate::currentDate());
    s.insert("PATIENT_ID", woman);
    s.insert("AMB_OBS_SUB", AmbSheet::kPrimaryVisit);
    s.insert("ANAMNEZA", QStringLiteral("Първа бременност"));
    s.insert("REAL_CONDIT", QStringLiteral("Добро общо състояние"));
    s.insert("LEAD_MKB", mkbId("Z34.0"));
    s.insert("COMMPROG_NUM", AmbSheet::kMaternalProgramme);
    s.insert("PROFILAKT_OBS", 1);
    s.insert("GESTAC_WEEK", 12);
    s.insert("IMMUNTYPE_ID", immunisation);
    SheetContext c;
    c.doctorId = doctor;
    c.timeField = QTime(10, 0);
    c.referralDate = QDate::currentDate();
    c.today = QDate::currentDate();
    c.leadDiagnosisCode = QStringLiteral("Z34.0");
    messages.records.clear();
    messages.answers = {true, true, true, true};
    const SaveOutcome saved = SheetSaver(dm.SanvoroDB).save(s, c);
    ASSERT_TRUE(saved.saved()) << messages.texts().join(" / ").toStdString();
    EXPECT_EQ(peek("SELECT IMMUNTYPE_ID FROM AMBULATLIST WHERE PATIENT_ID = ?", {woman}).toInt(), immunisation);
    EXPECT_FALSE(peek("SELECT WOMREG_DATE FROM PATIENT WHERE PATIENT_ID = ?", {woman}).isNull());

    // The maternal register lists her.
    TWomReg reg(nullptr, &dm.SanvoroDB);
    reg.show();
    QCoreApplication::processEvents();
    ASSERT_EQ(reg.rowCount(), 1);
    EXPECT_EQ(reg.cell(0, "EGN"), "9501104431");
}

}  // namespace
}  // namespace quorvel::test
