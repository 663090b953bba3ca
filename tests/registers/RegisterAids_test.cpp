// The examination window's way to the registers: a mouse release over "диспансерен" shows the dispensary activities
// list and rebuilds the hidden control window, a second release closes the list; "Подробно>>" brings the control
// window up; the limit warning of DispControl.txt; a prophylactic lead code opens the standard check, and the check
// never disturbs the sheet.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QStandardItemModel>

#include "RegisterFixture.h"
#include "examination/ExamControls.h"
#include "platform/text/Cp1251.h"
#include "platform/text/Formats.h"
#include "registers/DispControlForm.h"
#include "registers/ProfStandForm.h"
#include "shell/CommonVar.h"
#include "shell/ControlFileReader.h"

using namespace quorvel;
using namespace quorvel::test;

namespace {

const QString kEgn = QStringLiteral("8512151234");

class RegisterAidsTest : public RegisterTest {
protected:
    void SetUp() override
    {
        RegisterTest::SetUp();
        execute("INSERT INTO MKB_CODE (MKB_ID, MKB_CODE, ACTIVE_MKB) VALUES (31, 'Z00.0', 'Д')");
        seedPracticeWithPatient(kEgn);
        execute("UPDATE PATIENT SET BORN_DATE = ?, SEX = ? WHERE PATIENT_ID = 40", {QDate(1985, 12, 15), QStringLiteral("М")});
        CommonVar.SpecialtyCode = 5;
        const QDate begin = QDate::currentDate().addYears(-2);
        entry(40, 11, 1, begin);
        writeFile(ControlFileReader::path(QStringLiteral("DispSIMP_Old.txt")),
                  text::toCp1251(QStringLiteral("J06.9\t05\t12\t4\tОглед на гърлото\r\n")));
        writeFile(ControlFileReader::path(QStringLiteral("DispSIMP_Childe.txt")), QByteArray());
        writeFile(ControlFileReader::path(QStringLiteral("DispControl.txt")),
                  text::toCp1251(QStringLiteral("J06.9\tгорни пътища\t3\r\n")));
    }
    void TearDown() override
    {
        CommonVar.SpecialtyCode = 0;
        RegisterTest::TearDown();
    }
    TMDIChild* sheetWithLead()
    {
        TMDIChild* w = TMDIChild::CreateExamWindow(nullptr, &dm);
        typeInto(child<QLineEdit>(w, "Edit1"), kEgn);
        auto* lead = child<QComboBox>(w, "DBLookupComboBox14");
        lead->setCurrentIndex(lead->findText(QStringLiteral("J06.9")));
        messages.records.clear();
        return w;
    }
    int dispensarySheetThisYear(int number)
    {
        return execute("INSERT INTO AMBULATLIST (AMBULLIST_ID, PATIENT_ID, LEAD_MKB, OBSERV_DATA, AMBULATLIST_NUM, "
                       "DISP_OBS, SIMP_NUM_1) VALUES (0, 40, 11, ?, ?, 1, '08') RETURNING AMBULLIST_ID",
                       {QDate(QDate::currentDate().year(), 1, 1), number})
            .toInt();
    }
    static void release(QWidget* w, Qt::MouseButton button)
    {
        QMouseEvent e(QEvent::MouseButtonRelease, QPointF(4, 4), w->mapToGlobal(QPointF(4, 4)), button, Qt::NoButton,
                      Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    }
    static QWidget* owned(TMDIChild* w, const char* name)
    {
        return w->findChild<QWidget*>(QLatin1String(name), Qt::FindDirectChildrenOnly);
    }
};

TEST_F(RegisterAidsTest, ReleasingTheDispensaryBoxTogglesTheListAndRebuildsTheControlWindow)
{
    dispensarySheetThisYear(301);
    dispensarySheetThisYear(302);
    TMDIChild* w = sheetWithLead();
    auto* box = child<QCheckBox>(w, "DBCheckBox9");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), QStringLiteral("диспансерен"));

    release(box, Qt::RightButton);  // any button
    auto* list = qobject_cast<TDispIzsledv*>(owned(w, "DispSpr"));
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->isVisible());
    EXPECT_EQ(list->windowTitle(), QStringLiteral("Дейности по програма Диспансерно наблюдение"));
    EXPECT_EQ(list->model->rowCount(), 2);
    EXPECT_EQ(list->model->index(0, 0).data().toString(), QStringLiteral("301"));
    EXPECT_EQ(list->model->index(0, 2).data().toString(), QStringLiteral("08"));
    EXPECT_EQ(list->Label3->text(), text::shortDate(QDate::currentDate().addYears(-2)));
    EXPECT_EQ(list->Label4->text(), QStringLiteral("J06.9"));
    EXPECT_FALSE(list->Label1->isVisible());  // two in the grid and this one: within the three allowed
    EXPECT_EQ(list->pos().x(), 20);
    QPointer<QWidget> control = owned(w, "DispSt");
    ASSERT_TRUE(control);
    EXPECT_FALSE(control->isVisible());
    auto* form = qobject_cast<TDispControlForm*>(control.data());
    EXPECT_EQ(form->Memo1->toPlainText(), QStringLiteral("Оглед на гърлото"));
    EXPECT_EQ(form->ComboBox1->currentText(), QStringLiteral("J06.9"));
    EXPECT_EQ(form->ListBox2->count(), 2);

    release(box, Qt::LeftButton);
    EXPECT_FALSE(list->isVisible());
    EXPECT_EQ(owned(w, "DispSpr"), nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(control);  // the old control window went, a new one stands in its place
    ASSERT_NE(owned(w, "DispSt"), nullptr);
    EXPECT_TRUE(messages.records.empty()) << messages.texts().join(" / ").toStdString();

    // A third examination reaches the limit; "Подробно>>" shows the control window in place of the list.
    dispensarySheetThisYear(303);
    release(box, Qt::LeftButton);
    list = qobject_cast<TDispIzsledv*>(owned(w, "DispSpr"));
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->Label1->isVisible());
    list->BitBtn1->click();
    EXPECT_FALSE(list->isVisible());
    EXPECT_TRUE(owned(w, "DispSt")->isVisible());
}

TEST_F(RegisterAidsTest, TheControlWindowWithoutPatientOrLeadAndForAnAttendingDiagnosis)
{
    TMDIChild* empty = TMDIChild::CreateExamWindow(nullptr, &dm);
    messages.records.clear();
    empty->DetailDispControl();
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Не е избран пациент!")});
    EXPECT_FALSE(owned(empty, "DispSt")->isVisible());

    TMDIChild* w = TMDIChild::CreateExamWindow(nullptr, &dm);
    typeInto(child<QLineEdit>(w, "Edit1"), kEgn);
    w->setFieldValue(QStringLiteral("ATTEND_MKB_2"), 11);
    messages.records.clear();
    w->DetailDispControl();
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Не е избрано водещо заболяване!")});
    auto* form = qobject_cast<TDispControlForm*>(owned(w, "DispSt"));
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->ComboBox1->count(), 1);
    // The attending diagnosis chosen: filled for it with no second code, for the patient of the window.
    form->PatientId = 40;
    form->ComboBox1Change();
    EXPECT_EQ(form->Memo1->toPlainText(), QStringLiteral("Оглед на гърлото"));
}

TEST_F(RegisterAidsTest, APreventiveCodeOpensTheStandardCheckAndItsFailureLeavesTheSheet)
{
    TMDIChild* w = sheetWithLead();
    child<TDBLookupComboBox>(w, "DBLookupComboBox14")->acceptKey(31);
    auto* check = qobject_cast<TProfilaktStandart*>(owned(w, "ProfilaktSt"));
    ASSERT_NE(check, nullptr);
    EXPECT_TRUE(check->isVisible());
    EXPECT_EQ(check->windowTitle(), QStringLiteral("Дейности по профилактични програми"));
    EXPECT_EQ(check->Label12->text(), QStringLiteral("1"));
    EXPECT_EQ(check->Memo1->toPlainText().split(QLatin1Char('\n')).size(), 6);  // a man: no seventh line
    EXPECT_TRUE(check->Label14->isVisible());
    EXPECT_EQ(w->fieldValue(QStringLiteral("PROFILAKT_OBS")).toInt(), 1);

    // Choosing it again puts a new check in place of the old one.
    QPointer<QWidget> old = check;
    child<TDBLookupComboBox>(w, "DBLookupComboBox14")->acceptKey(31);
    EXPECT_FALSE(old);
    ASSERT_NE(owned(w, "ProfilaktSt"), nullptr);

    // Without a sex: the message, the window stays with its design texts; the sheet keeps the chosen code.
    execute("UPDATE PATIENT SET SEX = NULL WHERE PATIENT_ID = 40");
    messages.records.clear();
    child<TDBLookupComboBox>(w, "DBLookupComboBox14")->acceptKey(31);
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Не е попълнен пола на пациента в личните данни на пациента!")});
    check = qobject_cast<TProfilaktStandart*>(owned(w, "ProfilaktSt"));
    EXPECT_EQ(check->Label2->text(), QStringLiteral("0 г."));
    EXPECT_EQ(w->fieldValue(QStringLiteral("LEAD_MKB")).toInt(), 31);

    // A database that cannot answer: nothing shows and the sheet goes on.
    for (const char* index : {"IX_PATIENT_LATIN_SEX", "IX_PATIENT_INCOMPLETE"})  // they name the column
        executeImmediate(dm.SanvoroDB, QStringLiteral("DROP INDEX ") + QLatin1String(index));
    executeImmediate(dm.SanvoroDB, "ALTER TABLE PATIENT ALTER COLUMN SEX TO SEX_GONE");
    messages.records.clear();
    w->CheckProfilakt();
    EXPECT_EQ(w->fieldValue(QStringLiteral("LEAD_MKB")).toInt(), 31);
}

TEST_F(RegisterAidsTest, TheLastVisitsDispensaryMarkOpensBothWindows)
{
    TMDIChild* w = sheetWithLead();
    Q_EMIT w->dispensaryViewsDue();
    ASSERT_NE(owned(w, "DispSpr"), nullptr);
    EXPECT_TRUE(owned(w, "DispSpr")->isVisible());
    ASSERT_NE(owned(w, "DispSt"), nullptr);
    EXPECT_FALSE(owned(w, "DispSt")->isVisible());
}

}  // namespace
