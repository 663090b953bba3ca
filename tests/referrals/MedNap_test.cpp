// The lab-test referral editor opened from the examination window's test slots, offscreen on a fresh database:
// opening, the second click, the checks of "Запис" in order, the stored row, the price and the text of tests,
// the link, re-saving, the rows' boxes (group change, right-click clearing, the typical set, code and name mode)
// and help mode.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>

#include "ReferralFixture.h"
#include "examination/ExamControls.h"
#include "referrals/TMedNap.h"
#include "shell/CommonVar.h"
#include "shell/ContextHelp.h"

using namespace quorvel;
using namespace quorvel::test;

namespace {

class MedNapTest : public ReferralTest {
protected:
    // The sheet with the tests switched on and test slot n opened.
    TMedNap* open(TMDIChild* w, int slot)
    {
        if (!child<QCheckBox>(w, "DBCheckBox24")->isChecked()) child<QCheckBox>(w, "DBCheckBox24")->click();
        const char* buttons[] = {"BitBtn15", "BitBtn16", "BitBtn19", "BitBtn20", "BitBtn25", "BitBtn26"};
        child<QPushButton>(w, buttons[slot - 1])->click();
        return editorOf<TMedNap>(w, 0, slot);
    }
    static void move(QWidget* w, int x)
    {
        QMouseEvent e(QEvent::MouseMove, QPointF(x, 3), w->mapToGlobal(QPointF(x, 3)), Qt::NoButton, Qt::NoButton,
                      Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    }
};

TEST_F(MedNapTest, OpensOnlyWithADiagnosisOfTheFirstSetAndOnceWhileOpen)
{
    TMDIChild* w = TMDIChild::CreateExamWindow(nullptr, &dm);
    typeInto(child<QLineEdit>(w, "Edit1"), kReferralEgn);
    EXPECT_FALSE(child<QPushButton>(w, "BitBtn15")->isEnabled());
    w->setFieldValue("SEC_LEAD_MKB", 12);
    EXPECT_EQ(open(w, 1), nullptr);
    EXPECT_EQ(messages.texts(), QStringList{"Няма избрано нито едно заболяване!"});
    EXPECT_EQ(messages.records.at(0).caption, "Внимание");

    messages.records.clear();
    w->setFieldValue("ATTEND_MKB_3", 11);
    w->DateTimePicker1->setDate(QDate(2024, 3, 5));
    TMedNap* e = open(w, 4);
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(" / ").toStdString();
    EXPECT_EQ(e->objectName(), "Napravl4");
    EXPECT_EQ(e->windowTitle(), "Направление за мед. диаг. дейност - 4");
    EXPECT_TRUE(e->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(e->windowFlags().testFlag(Qt::Tool));
    EXPECT_EQ(e->DateTimePicker1->date(), QDate(2024, 3, 5));
    EXPECT_EQ(e->row().value("PATIENT_ID").toInt(), 40);
    // The diagnosis boxes offer the record's diagnoses of their set.
    EXPECT_EQ(e->DBLookupComboBox12->count(), 2);
    EXPECT_EQ(e->DBLookupComboBox12->itemText(1), "J06.9");
    EXPECT_EQ(e->DBLookupComboBox23->count(), 2);
    EXPECT_EQ(e->DBLookupComboBox23->itemText(1), "I10");
    // The type lists the ten lab-test referral types.
    EXPECT_EQ(e->DBLookupComboBox28->count(), 11);

    // A second click changes nothing, also not the editor's date.
    e->DateTimePicker1->setDate(QDate(2024, 1, 1));
    child<QPushButton>(w, "BitBtn20")->click();
    EXPECT_EQ(editorOf<TMedNap>(w, 0, 4), e);
    EXPECT_EQ(w->findChildren<TMedNap*>().size(), 1);
    EXPECT_EQ(e->DateTimePicker1->date(), QDate(2024, 1, 1));

    // Without a patient nothing opens.
    e->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    w->setFieldValue("PATIENT_ID", QVariant());
    EXPECT_EQ(open(w, 4), nullptr);
    EXPECT_EQ(messages.texts(), QStringList{"Данните за пациента не са попълнени!"});
}

TEST_F(MedNapTest, SaveChecksInOrderThenStoresPricesLinksAndAddsTheTests)
{
    TMDIChild* w = sheet();
    w->DateTimePicker1->setDate(QDate(2024, 4, 2));
    TMedNap* e = open(w, 2);
    ASSERT_NE(e, nullptr);
    QPointer<TMedNap> guard(e);
    const QStringList refusals = {"Липсва заболяване!", "Липсва тип!", "Не е маркирано изследване!"};
    for (int step = 0; step < 3; ++step) {
        messages.records.clear();
        e->BitBtn2->click();
        ASSERT_EQ(messages.texts(), QStringList{refusals[step]});
        EXPECT_EQ(messages.records.at(0).caption, "Внимание!");
        if (step == 0) choose(e->DBLookupComboBox12, "J06.9");
        if (step == 1) choose(e->DBLookupComboBox28, "Хронично заболяване");
    }
    EXPECT_EQ(peek("SELECT COUNT(*) FROM MEDNAPRAVL").toInt(), 0);

    choose(e->rows[0].groupCode, "01");
    choose(e->rows[0].testCode, "01");
    choose(e->rows[2].groupCode, "02");  // a group without a test: warned of, stored, not priced
    choose(e->rows[3].groupCode, "02");
    choose(e->rows[3].testCode, "06");
    choose(e->DBLookupComboBox23, "I10");
    messages.records.clear();
    e->BitBtn2->click();
    EXPECT_EQ(messages.texts(), QStringList{"При изследване N: 3 е избран пакет изследвания, но не е избрано "
                                            "конкретното изследване от този пакет!"});
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull());

    const QVariantMap stored = [&] {
        QVariantMap m;
        db::Transaction tra(dm.SanvoroDB, db::TransactionParams::report());
        m = db::firstRow(tra, "SELECT * FROM MEDNAPRAVL");
        return m;
    }();
    const int key = stored.value("NAP_ID").toInt();
    EXPECT_GT(key, 0);
    EXPECT_EQ(w->fieldValue("OBS_MED_NAP2_ID").toInt(), key);  // the caption's digit names the column
    EXPECT_TRUE(w->fieldValue("OBS_MED_NAP1_ID").isNull());
    EXPECT_EQ(stored.value("NAP_DATE").toDate(), QDate(2024, 4, 2));
    EXPECT_EQ(stored.value("MKB_ID").toInt(), 11);
    EXPECT_EQ(stored.value("MKB_SEC_ID").toInt(), 12);
    EXPECT_EQ(stored.value("DOC_TYPE").toString(), "2");
    EXPECT_EQ(stored.value("PATIENT_ID").toInt(), 40);
    EXPECT_EQ(stored.value("DOC_ID").toInt(), 3);
    EXPECT_DOUBLE_EQ(stored.value("PRICE").toDouble(), 4.3);
    EXPECT_EQ(stored.value("OBSERV_ID3").toInt(), 2);
    EXPECT_TRUE(stored.value("OBS_SUB_CODE3").isNull());
    EXPECT_EQ(stored.value("OBS_SUB_CODE4").toString(), "06");
    EXPECT_EQ(stored.value("OBSERV_NAME").toString(), "01.01, 02.06,");
    EXPECT_EQ(w->fieldValue("OBSERV_DESCR").toString(), "Глюкоза; ПКК");
    EXPECT_EQ(child<QPlainTextEdit>(w, "DBMemo3")->toPlainText(), "Глюкоза; ПКК");

    // Reopened: the stored row with its date and price; a re-save by code adds only the new test, keeps the key.
    w->DateTimePicker1->setDate(QDate(2024, 4, 9));
    e = open(w, 2);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->DateTimePicker1->date(), QDate(2024, 4, 2));
    EXPECT_EQ(e->Label22->text(), "4,30 лв.");
    EXPECT_EQ(e->rows[3].testName->currentText(), "Глюкоза");
    CommonVar.MddNameCodeOn = true;
    choose(e->rows[4].groupCode, "01");
    choose(e->rows[4].testCode, "02");
    messages.records.clear();
    e->BitBtn2->click();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(peek("SELECT COUNT(*) FROM MEDNAPRAVL").toInt(), 1);
    EXPECT_EQ(w->fieldValue("OBS_MED_NAP2_ID").toInt(), key);
    EXPECT_EQ(w->fieldValue("OBSERV_DESCR").toString(), "01.02; 02.06; 01.01; Глюкоза; ПКК");
    EXPECT_DOUBLE_EQ(peek("SELECT PRICE FROM MEDNAPRAVL").toDouble(), 5.5);
    EXPECT_EQ(peek("SELECT OBSERV_NAME FROM MEDNAPRAVL").toString(), "01.01, 02.06, 01.02,");

    // The sheet's save numbers the linked slot and fills the referral's sheet columns.
    w->BitBtn1Click();
    EXPECT_EQ(peek("SELECT NAP_NUM FROM MEDNAPRAVL").toInt(), 1);
    EXPECT_EQ(peek("SELECT AMBLIST_ID FROM MEDNAPRAVL").toInt(), w->sheetId());

    // A saved sheet whose link's row has gone opens the slot on a new row, never another one.
    execute("INSERT INTO MEDNAPRAVL (NAP_ID, OBSERV_NAME) VALUES (0, 'чужд')");
    w->setFieldValue("OBS_MED_NAP5_ID", 9999);
    e = open(w, 5);
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(e->row().isNew());
    EXPECT_TRUE(e->row().value("OBSERV_NAME").isNull());
}

TEST_F(MedNapTest, TheRowBoxesClearChangeApplySetsAndSwitchMode)
{
    TMDIChild* w = sheet();
    TMedNap* e = open(w, 1);
    ASSERT_NE(e, nullptr);
    auto& r1 = e->rows[0];
    choose(r1.groupCode, "01");
    EXPECT_EQ(r1.testCode->count(), 3);  // the empty entry and the two enabled tests
    choose(r1.testCode, "02");
    EXPECT_EQ(r1.testName->currentText(), "СУЕ");
    // Another group clears the test.
    choose(r1.groupName, "Биохимия");
    EXPECT_EQ(r1.groupCode->currentText(), "02");
    EXPECT_TRUE(e->row().value("OBS_SUB_CODE1").isNull());
    EXPECT_EQ(r1.testCode->currentIndex(), 0);
    // Right click on the test box, then on the group box.
    choose(r1.testCode, "06");
    press(r1.testCode, Qt::RightButton);
    EXPECT_TRUE(e->row().value("OBS_SUB_CODE1").isNull());
    EXPECT_EQ(r1.testCode->count(), 1);
    press(r1.groupCode, Qt::RightButton);
    EXPECT_TRUE(e->row().value("OBSERV_ID1").isNull());
    choose(e->DBLookupComboBox23, "I10");
    press(e->DBLookupComboBox23, Qt::RightButton);
    EXPECT_TRUE(e->row().value("MKB_SEC_ID").isNull());
    choose(e->DBLookupComboBox12, "J06.9");  // the referring diagnosis has no clearing
    press(e->DBLookupComboBox12, Qt::RightButton);
    EXPECT_EQ(e->row().value("MKB_ID").toInt(), 11);

    // The typical set replaces all six rows.
    choose(e->rows[5].groupCode, "01");
    choose(e->rows[5].testCode, "01");
    choose(e->DBLookupComboBox1, "Профилактика");
    e->BitBtn3->click();
    EXPECT_EQ(e->rows[0].testName->currentText(), "ПКК");
    EXPECT_EQ(e->rows[1].testName->currentText(), "Глюкоза");
    EXPECT_TRUE(e->row().value("OBSERV_ID6").isNull());
    EXPECT_EQ(e->rows[5].groupCode->currentIndex(), 0);

    // Modes: every row starts by code; a label click toggles; the pointer's half of a box chooses.
    EXPECT_TRUE(r1.codeMode);
    EXPECT_TRUE(r1.groupCode->isVisibleTo(e));
    EXPECT_FALSE(r1.groupName->isVisibleTo(e));
    r1.label->clicked();
    EXPECT_FALSE(r1.codeMode);
    EXPECT_TRUE(r1.groupName->isVisibleTo(e));
    move(r1.groupName, 40);  // left half of a 161-pixel box
    EXPECT_TRUE(r1.codeMode);
    EXPECT_EQ(r1.groupIndicator->text(), "код");
    EXPECT_EQ(e->FlashLabelIndex, 1);
    EXPECT_TRUE(e->FlashTimer->isActive());
    move(e->rows[2].testCode, 193 / 2);  // exactly half: by name
    EXPECT_FALSE(e->rows[2].codeMode);
    EXPECT_EQ(e->FlashLabelIndex, 6);
    EXPECT_EQ(e->rows[2].testIndicator->text(), "наименование");
    const bool before = e->rows[2].testIndicator->isVisibleTo(e);
    e->FlashTimerTimer();
    EXPECT_NE(e->rows[2].testIndicator->isVisibleTo(e), before);
    move(e, 5);
    EXPECT_FALSE(e->FlashTimer->isActive());
    EXPECT_FALSE(e->rows[2].testIndicator->isVisibleTo(e));
}

TEST_F(MedNapTest, TheGeneralPractitionerIsWarnedOfAnyRowsHighlySpecialisedGroupAndTheChoiceStands)
{
    TMDIChild* w = sheet();
    TMedNap* e = open(w, 1);
    ASSERT_NE(e, nullptr);
    choose(e->rows[1].groupCode, "10");
    EXPECT_EQ(messages.texts(), QStringList{"ОПЛ не може да издава направления за високоспециализирана медицинска "
                                            "дейност или за нуклеарна медицина"});
    EXPECT_EQ(e->row().value("OBSERV_ID2").toInt(), 3);
    // A specialist is not warned.
    execute("UPDATE DOCTORS SET SIMP_ID = 2 WHERE PROFF_ID = 3");
    messages.records.clear();
    choose(e->rows[2].groupCode, "10");
    EXPECT_TRUE(messages.texts().isEmpty());
}

TEST_F(MedNapTest, HelpModePlaysTheVideosAndDoesNothingElse)
{
    TMDIChild* w = sheet();
    TMedNap* e = open(w, 1);
    ASSERT_NE(e, nullptr);
    e->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    setHelpMode(true);
    child<QPushButton>(w, "BitBtn15")->click();
    EXPECT_EQ(editorOf<TMedNap>(w, 0, 1), nullptr);
    w->setFieldValue("OBS_MED_NAP1_ID", 5);
    child<TClickLabel>(w, "Label41")->clicked();
    EXPECT_EQ(w->fieldValue("OBS_MED_NAP1_ID").toInt(), 5);
    setHelpMode(false);
    child<TClickLabel>(w, "Label41")->clicked();
    EXPECT_TRUE(w->fieldValue("OBS_MED_NAP1_ID").isNull());

    e = open(w, 1);
    ASSERT_NE(e, nullptr);
    setHelpMode(true);
    press(e->BitBtn2, Qt::LeftButton);
    e->BitBtn2Click();
    EXPECT_TRUE(messages.texts().isEmpty());
    EXPECT_EQ(editorOf<TMedNap>(w, 0, 1), e);
}

}  // namespace
