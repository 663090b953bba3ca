// The examination window's remaining actions: immunisations written into the therapy, the sick-leave length
// warning, the foreigner's substitute number and the pregnancy buttons.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include "examination/ExamControls.h"
#include "examination/ExamFixture.h"
#include "examination/ExamWindow.h"
#include "examination/PregnancyHooks.h"
#include "fixtures/RecordReads.h"
#include "patients/PatientForm.h"
#include "shell/CommonVar.h"
#include "shell/Seams.h"

using namespace quorvel;
using namespace quorvel::test;

namespace {

const QString kEgn = QStringLiteral("8512151234");

class ExamWindowActionsTest : public ExamWindowTestBase {
protected:
    void SetUp() override
    {
        ExamWindowTestBase::SetUp();
        execute("INSERT INTO CODEIMMUNIZATIONS (IMMUNPROG_ID, IMMUNPROG_CODE, IMMUNPROG_NAME, ENABLED_YN) "
                "VALUES (1, '01', 'Морбили', 'Д')");
        seedPracticeWithPatient(kEgn);
        FormRegistry::instance().registerFactory("PatientForm", [this] { return new TPatientForm(&dm); });
        ASSERT_NE(FormRegistry::instance().createRow(3), nullptr);
    }
    void TearDown() override
    {
        pregnancyhooks::OpenPregnancy = nullptr;
        ExamWindowTestBase::TearDown();
    }
    TMDIChild* sheet(bool withPatient = true)
    {
        TMDIChild* w = TMDIChild::CreateExamWindow(nullptr, &dm);
        if (withPatient) typeInto(child<QLineEdit>(w, "Edit1"), kEgn);
        return w;
    }
};

TEST_F(ExamWindowActionsTest, AnImmunisationIsAppendedToTheTherapy)
{
    struct Case {
        const char* box;
        QVariant therapy;
        const char* expected;
        bool reminded;
    };
    const Case cases[] = {{"DBLookupComboBox6", QVariant(), " Имунизация : Морбили. ", true},
                          {"DBLookupComboBox30", QStringLiteral("Парацетамол."), "Парацетамол. Имунизация : Морбили. ",
                           false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.box);
        TMDIChild* w = sheet();
        w->setFieldValue("TERAPY", c.therapy);
        messages.records.clear();
        auto* box = child<TDBLookupComboBox>(w, c.box);
        box->setCurrentIndex(box->findText("Морбили"));
        ASSERT_GE(box->currentIndex(), 0);
        emit box->closeUp();
        EXPECT_EQ(w->fieldValue("TERAPY").toString(), c.expected);
        EXPECT_EQ(messages.texts().contains("Имунизацията трябва да бъде отбелязана и в личните данни на пациента!"),
                  c.reminded);
    }
}

TEST_F(ExamWindowActionsTest, MoreThanTenSickLeaveDaysOnANewSheetWarn)
{
    struct Case {
        int sickLeave;
        const char* days;
        bool warned;
    };
    const Case cases[] = {{1, "11", true}, {1, "10", false}, {0, "11", false}, {1, "x", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.days);
        TMDIChild* w = sheet();
        w->setFieldValue("ILL_LIST", c.sickLeave);
        messages.records.clear();
        auto* days = child<QLineEdit>(w, "DBEdit15");
        days->setText(QString::fromLatin1(c.days));
        emit days->textEdited(days->text());
        EXPECT_EQ(messages.texts().contains("Внимание! Опит за издаване на болничен лист за повече от 10 дни!"),
                  c.warned);
    }
}

// "чужденци": a substitute number from a generator of its own (never the patients' keys), never one handed out
// before or held by a patient, and no patient read for it; the card shows without a word about a number the doctor
// cannot see, and a card closed unsaved gives the personal-number field back; a stored foreigner is taken. "X" after
// him gives the field back empty: the substitute number is looked up nowhere, shown nowhere and asked about at no
// service, and the next "чужденци" is another foreigner.
TEST_F(ExamWindowActionsTest, AForeignerGetsAFreshHiddenSubstituteNumber)
{
    execute("ALTER SEQUENCE GEN_FOREIGNER_NUM RESTART WITH 122");
    execute("ALTER SEQUENCE GEN_PATIENT_ID RESTART WITH 122");
    // A foreigner an earlier version stored under the number the generator gives next.
    execute("INSERT INTO PATIENT (PATIENT_ID, EGN, NAME, PAT_ACTIV) VALUES (0, '0000000123', 'ДЖЕЙН', 1)");
    int checks = 0;
    seams::CheckHealthStatusNow = [&](const seams::HealthStatusRequest&) {
        ++checks;
        return QStringList{};
    };
    CommonVar.AutoHealthStatusCheck = true;
    auto* card = FormRegistry::instance().get<TPatientForm>("PatientForm");
    TMDIChild* w = sheet(false);
    auto* egn = child<QLineEdit>(w, "Edit1");
    messages.records.clear();

    const test::TableReads before = test::tableReads(dm.SanvoroDB, "PATIENT");
    child<QPushButton>(w, "BitBtn70")->click();
    const test::TableReads read = test::tableReads(dm.SanvoroDB, "PATIENT") - before;
    EXPECT_EQ(read.sequential, 0);
    EXPECT_EQ(egn->text(), "0000000124");
    EXPECT_FALSE(egn->isVisibleTo(w));
    ASSERT_TRUE(card->isVisible());
    EXPECT_FALSE(card->DBEdit1->isVisibleTo(card));
    EXPECT_FALSE(child<QLabel>(card, "BornDateHint")->isVisibleTo(card));
    EXPECT_TRUE(messages.records.empty()) << messages.texts().join('|').toStdString();

    // "Отказ": nothing stored, the number gone and the field back for the next patient.
    child<QPushButton>(card, "CancelButton")->click();
    QCoreApplication::processEvents();
    EXPECT_TRUE(egn->isVisibleTo(w));
    EXPECT_TRUE(egn->text().isEmpty());
    EXPECT_FALSE(peek("SELECT 1 FROM PATIENT WHERE EGN = '0000000124'").isValid());

    // The next foreigner gets the next number, and his card stored is the sheet's patient; his key is no number
    // of his.
    child<QPushButton>(w, "BitBtn70")->click();
    EXPECT_EQ(egn->text(), "0000000125");
    typeInto(child<QLineEdit>(card, "NameEdit"), QStringLiteral("ДЖОН"));
    typeInto(child<QLineEdit>(card, "IdentNumEdit"), QStringLiteral("DE123456"));
    child<QComboBox>(card, "CountryCombo")->setEditText("DE");
    child<QToolButton>(card, "SexMaleButton")->click();  // nothing else gives a foreigner's sex
    child<QPushButton>(card, "SaveButton1")->click();
    QCoreApplication::processEvents();
    EXPECT_FALSE(card->isVisible());
    const QVariant john = peek("SELECT PATIENT_ID FROM PATIENT WHERE EGN = '0000000125'");
    EXPECT_EQ(w->fieldValue("PATIENT_ID"), john);
    EXPECT_NE(john.toInt(), 125);
    EXPECT_EQ(child<QLineEdit>(w, "Edit2")->text(), "ДЖОН");
    EXPECT_FALSE(egn->isVisibleTo(w));
    // "X": the field back empty, the foreigner off the sheet, nothing looked up or asked about his number.
    child<QPushButton>(w, "BitBtn10")->click();
    QCoreApplication::processEvents();
    EXPECT_TRUE(egn->isVisibleTo(w));
    EXPECT_TRUE(egn->text().isEmpty());
    EXPECT_TRUE(w->fieldValue("PATIENT_ID").isNull());
    EXPECT_TRUE(child<QLineEdit>(w, "Edit2")->text().isEmpty());
    // The next "чужденци" is another foreigner.
    child<QPushButton>(w, "BitBtn70")->click();
    EXPECT_EQ(egn->text(), "0000000126");
    EXPECT_FALSE(egn->isVisibleTo(w));
    child<QPushButton>(card, "CancelButton")->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(checks, 0) << "no service was asked about a substitute number";
    EXPECT_TRUE(messages.records.empty()) << messages.texts().join('|').toStdString();
    seams::CheckHealthStatusNow = nullptr;
    CommonVar.AutoHealthStatusCheck = false;
}

// A saved sheet of a foreigner opened again keeps his substitute number hidden.
TEST_F(ExamWindowActionsTest, ASavedSheetOfAForeignerKeepsHisSubstituteNumberHidden)
{
    execute("INSERT INTO PATIENT (PATIENT_ID, EGN, NAME, PAT_ACTIV) VALUES (0, '0000000077', 'ДЖЕЙН', 1)");
    const QVariant jane = peek("SELECT PATIENT_ID FROM PATIENT WHERE EGN = '0000000077'");
    execute("INSERT INTO AMBULATLIST (AMBULLIST_ID, PATIENT_ID, OBSERV_DATA) VALUES (0, ?, ?)",
            {jane, QDate::currentDate()});
    const int sheetId = peek("SELECT AMBULLIST_ID FROM AMBULATLIST WHERE PATIENT_ID = ?", {jane}).toInt();
    TMDIChild* w = TMDIChild::OpenSavedSheet(sheetId, nullptr, &dm);
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(child<QLineEdit>(w, "Edit1")->isVisibleTo(w));
    EXPECT_EQ(child<QLineEdit>(w, "Edit2")->text(), "ДЖЕЙН");
    EXPECT_EQ(w->fieldValue("PATIENT_ID"), jane);
}

TEST_F(ExamWindowActionsTest, PregnancyButtonsOpenOneWindowForTheChosenPregnancy)
{
    TMDIChild* before = sheet();
    EXPECT_FALSE(child<QPushButton>(before, "BitBtn44")->isEnabled());  // nothing to open yet

    std::vector<QVariant> opened;
    pregnancyhooks::OpenPregnancy = [&](TMDIChild& owner, int patientId, const QVariant& pregId) -> QWidget* {
        EXPECT_EQ(patientId, 40);
        opened.push_back(pregId);
        return new QWidget(&owner, Qt::Window);
    };
    TMDIChild* none = sheet(false);
    child<QPushButton>(none, "BitBtn44")->click();
    EXPECT_EQ(messages.texts(), QStringList{"Първо изберете пациентка!"});
    EXPECT_TRUE(opened.empty());

    execute("INSERT INTO PREGAN (PREG_ID, PATIENT_ID, DATE_REG_PREGAN) VALUES (5, 40, ?)", {QDate(2024, 2, 1)});
    execute("INSERT INTO PREGAN (PREG_ID, PATIENT_ID, DATE_REG_PREGAN) VALUES (6, 40, ?)", {QDate(2026, 1, 10)});
    TMDIChild* w = sheet();
    EXPECT_TRUE(child<QPushButton>(w, "BitBtn44")->isEnabled());
    child<QPushButton>(w, "BitBtn44")->click();
    child<QPushButton>(w, "BitBtn44")->click();  // one window per examination window
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_TRUE(opened[0].isNull());
    QWidget* pregun = w->findChild<QWidget*>("Pregun");
    ASSERT_NE(pregun, nullptr);
    EXPECT_EQ(pregun->windowTitle(), "Бременна - " + w->windowTitle());
    delete pregun;

    w->Cbox1CloseUp(nullptr);  // refreshes the list of registered pregnancies
    QComboBox* list = w->DBLookupComboBox32;
    const int row = list->findData(6);
    ASSERT_GE(row, 0);
    list->setCurrentIndex(row);
    emit list->activated(row);
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[1].toInt(), 6);  // the pregnancy chosen, not the patient's first
}

}  // namespace
