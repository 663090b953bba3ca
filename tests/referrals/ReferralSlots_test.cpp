// The examination window's referral slots: the captions, the switches (also on a shown record), clearing, the
// save's numbering while a switch is ticked and the numbers a re-tick gives back, the hover marks, help mode, and
// two workstations saving referrals at once, each linking its own row.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QEnterEvent>
#include <QRadioButton>

#include "ReferralFixture.h"
#include "examination/ExamControls.h"
#include "referrals/TMedNap.h"
#include "referrals/TSimpNap.h"
#include "shell/ContextHelp.h"

using namespace quorvel;
using namespace quorvel::test;

namespace {

// Adds a stored sheet and a simulated hover to the referral fixture. The cases drive the window
// through its own controls and then look at the record's fields or, after a save, at the stored
// rows.
class ReferralSlotsTest : public ReferralTest {
protected:
    // Stores one specialist referral (31) and one highly specialised referral (21), with a sheet
    // that links both in slot 1 of their groups, numbered 8 and 3. The ВСД and СИМП switches are
    // on and МДД is off. The referral keys are fixed, so a second call in the same test would
    // insert them again; the sheet's own key is read back as the highest one.
    int savedSheet()
    {
        execute("INSERT INTO NAP_TO_SIMP (SIMP_NAP_ID, CONSULT_NO_DISP) VALUES (31, 1)");
        execute("INSERT INTO NAP_TO_VSD (VSD_NAP_ID, CONSULT_NO_DISP) VALUES (21, 1)");
        execute("INSERT INTO AMBULATLIST (AMBULLIST_ID, AMBULATLIST_NUM, PATIENT_ID, OBSERV_DATA, LEAD_MKB, VSD_NAP, "
                "CONSULT_SIMP, OBSERV_YN, SIMP_NUM_3, VSD_NAP1_ID, MED_NAP_3, SIMP_NUM_1, SIMP_NAP1_ID, MED_NAP_1) "
                "VALUES (0, 7, 40, '2024-03-05', 11, 1, 1, 0, '05', 21, 3, '05', 31, 8)");
        return peek("SELECT MAX(AMBULLIST_ID) FROM AMBULATLIST").toInt();
    }
    static void enter(QWidget* w)
    {
        // The event is delivered directly and handled before sendEvent returns, so the real mouse
        // pointer plays no part and the event can live on the stack.
        QEnterEvent e(QPointF(2, 2), QPointF(2, 2), w->mapToGlobal(QPointF(2, 2)));
        QApplication::sendEvent(w, &e);
    }
};

TEST_F(ReferralSlotsTest, TheSlotsCarryTheirCaptionsAndFollowTheirSwitchesAlsoOnAShownRecord)
{
    TMDIChild* w = TMDIChild::OpenSavedSheet(savedSheet(), nullptr, &dm);
    for (const char* b : {"BitBtn15", "BitBtn26", "BitBtn12", "BitBtn65", "BitBtn14", "BitBtn50"})
        EXPECT_TRUE(child<QPushButton>(w, b)->text().startsWith("направление ")) << b;
    EXPECT_EQ(child<QPushButton>(w, "BitBtn65")->text(), "направление 4");
    for (const char* l : {"Label41", "Label44", "Label101", "Label104", "Label53", "Label51"}) {
        EXPECT_EQ(child<QLabel>(w, l)->text(), "премахване") << l;
        EXPECT_EQ(child<QLabel>(w, l)->toolTip(),
                  "За да премахнете документа, щракнете два пъти върху надписа „премахване“");
    }
    EXPECT_EQ(child<QCheckBox>(w, "DBCheckBox15")->text(), "Направления за ВСД");
    EXPECT_EQ(child<QCheckBox>(w, "DBCheckBox24")->text(), "направления за МДД");
    // Shown with ВСД and СИМП ticked and МДД unticked.
    for (const char* n : {"BitBtn14", "BitBtn50", "DBLookupComboBox17", "DBLookupComboBox34", "BitBtn12",
                          "DBLookupComboBox21"})
        EXPECT_TRUE(child<QWidget>(w, n)->isEnabled()) << n;
    EXPECT_FALSE(child<QWidget>(w, "BitBtn15")->isEnabled());

    // Unticking ВСД empties the numbers only; ticking again gives them back and the links stayed.
    child<QCheckBox>(w, "DBCheckBox15")->click();
    EXPECT_FALSE(child<QWidget>(w, "BitBtn14")->isEnabled());
    // The record loses the number, so the window itself has to remember the 3 for the next tick.
    // Speciality and link stay in the record meanwhile.
    EXPECT_TRUE(w->fieldValue("MED_NAP_3").isNull());
    EXPECT_EQ(w->fieldValue("SIMP_NUM_3").toString(), "05");
    EXPECT_EQ(w->fieldValue("VSD_NAP1_ID").toInt(), 21);
    child<QCheckBox>(w, "DBCheckBox15")->click();
    EXPECT_TRUE(child<QWidget>(w, "BitBtn14")->isEnabled());
    EXPECT_EQ(w->fieldValue("MED_NAP_3").toInt(), 3);

    // Clearing: the specialist slot keeps its number; the test slot clears only while its switch is ticked.
    child<TClickLabel>(w, "Label44")->clicked();
    EXPECT_TRUE(w->fieldValue("SIMP_NUM_1").isNull());
    EXPECT_TRUE(w->fieldValue("SIMP_NAP1_ID").isNull());
    // Clearing drops the speciality and the link but keeps number 8 with the slot.
    EXPECT_EQ(w->fieldValue("MED_NAP_1").toInt(), 8);
    child<TClickLabel>(w, "Label53")->clicked();
    EXPECT_TRUE(w->fieldValue("VSD_NAP1_ID").isNull());
    EXPECT_EQ(w->fieldValue("MED_NAP_3").toInt(), 3);
    // МДД is still unticked here, so the clear label must leave the values alone.
    w->setFieldValue("OBS_MED_NAP3_ID", 5);
    w->setFieldValue("NAP_OBSERV_3", 9);
    child<TClickLabel>(w, "Label86")->clicked();
    EXPECT_EQ(w->fieldValue("OBS_MED_NAP3_ID").toInt(), 5);
    child<QCheckBox>(w, "DBCheckBox24")->click();
    // Both fields are set again after the tick, so the check does not depend on what the switch
    // itself does to them.
    w->setFieldValue("OBS_MED_NAP3_ID", 5);
    w->setFieldValue("NAP_OBSERV_3", 9);
    child<TClickLabel>(w, "Label86")->clicked();
    EXPECT_TRUE(w->fieldValue("OBS_MED_NAP3_ID").isNull());
    EXPECT_TRUE(w->fieldValue("NAP_OBSERV_3").isNull());
}

TEST_F(ReferralSlotsTest, TheSaveNumbersSpecialistAndHighlySpecialisedSlotsOnlyWhileTheirSwitchIsTicked)
{
    TMDIChild* w = sheet();
    child<QCheckBox>(w, "DBCheckBox23")->click();
    // Choosing a speciality can open the slot's editor, which is closed at once without saving a
    // referral. The slot then has a speciality and no link, and the sheet's save still has to
    // number it.
    child<TDBLookupComboBox>(w, "DBLookupComboBox16")->acceptKey(QStringLiteral("05"));
    if (QWidget* e = w->referralEditor(1, 2)) e->close();
    child<QCheckBox>(w, "DBCheckBox15")->click();
    child<TDBLookupComboBox>(w, "DBLookupComboBox17")->acceptKey(QStringLiteral("05"));
    if (QWidget* e = w->referralEditor(2, 1)) e->close();
    child<QCheckBox>(w, "DBCheckBox15")->click();  // ВСД off again before the save
    w->BitBtn1Click();
    ASSERT_GT(w->sheetId(), 0) << messages.texts().join(" / ").toStdString();
    // Specialist slot 2 gets number 1 although slot 1 is empty, so numbers are given to used slots
    // and not by position.
    EXPECT_EQ(peek("SELECT MED_NAP_2 FROM AMBULATLIST").toInt(), 1);
    EXPECT_TRUE(peek("SELECT MED_NAP_3 FROM AMBULATLIST").isNull());
    // Unticking leaves the ВСД speciality in the record, so the save has to look at the switch and
    // not just at the filled field. The counter must stay untouched too, or a number would be
    // lost.
    EXPECT_TRUE(peek("SELECT HIGH_SPEC_NUM FROM COUNTERS").isNull());
}

TEST_F(ReferralSlotsTest, HoverMarksAndHelpMode)
{
    TMDIChild* w = TMDIChild::OpenSavedSheet(savedSheet(), nullptr, &dm);
    for (const auto& [label, icon] : {std::pair{"Label101", "Image26"}, std::pair{"Label104", "Image27"}}) {
        QWidget* image = child<QWidget>(w, icon);
        // Visibility is asked relative to the sheet, which works even when the sheet itself is not
        // on screen. Entering the label shows the mark, and entering the mark hides it again.
        EXPECT_FALSE(image->isVisibleTo(w));
        enter(child<QWidget>(w, label));
        EXPECT_TRUE(image->isVisibleTo(w)) << label;
        enter(image);
        EXPECT_FALSE(image->isVisibleTo(w)) << icon;
    }
    setHelpMode(true);
    // The ВСД switch plays its video and stays as it was; the specialist clear labels clear all the same.
    press(child<QWidget>(w, "DBCheckBox15"), Qt::LeftButton);
    EXPECT_TRUE(child<QCheckBox>(w, "DBCheckBox15")->isChecked());
    // In help mode the button must not open the editor of specialist slot 1.
    child<QPushButton>(w, "BitBtn12")->click();
    EXPECT_EQ(w->referralEditor(1, 1), nullptr);
    child<TClickLabel>(w, "Label44")->clicked();
    EXPECT_TRUE(w->fieldValue("SIMP_NAP1_ID").isNull());
    // Unlike the specialist label just before, the ВСД clear label obeys help mode, so link 21
    // survives.
    child<TClickLabel>(w, "Label53")->clicked();
    EXPECT_EQ(w->fieldValue("VSD_NAP1_ID").toInt(), 21);
}

TEST_F(ReferralSlotsTest, TwoWorkstationsSavingAtOnceLinkTheirOwnRows)
{
    TMDIChild* first = sheet();
    TMDIChild* second = sheet();
    // Brings a sheet to an open editor for specialist slot 1 with a type and a diagnosis chosen.
    // Both sheets get the same input, so the text typed afterwards is what tells the two referrals
    // apart.
    auto open = [&](TMDIChild* w) {
        child<QCheckBox>(w, "DBCheckBox23")->click();
        child<TDBLookupComboBox>(w, "DBLookupComboBox15")->acceptKey(QStringLiteral("05"));
        auto* e = editorOf<TSimpNap>(w, 1, 1);
        EXPECT_NE(e, nullptr);
        e->typeItem(1)->click();
        choose(e->DBLookupComboBox2, "J06.9");
        return e;
    };
    TSimpNap* a = open(first);
    TSimpNap* b = open(second);
    ASSERT_TRUE(a && b);
    a->DBMemo3->setPlainText(QStringLiteral("първи"));
    b->DBMemo3->setPlainText(QStringLiteral("втори"));
    // The editor opened second saves first, while the other is still open with its referral
    // unsaved.
    b->BitBtn1->click();
    a->BitBtn1->click();
    // Deferred deletions wait for an event loop, which does not run here, so they are carried out
    // by hand before the fields are read.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const QVariant ka = first->fieldValue("SIMP_NAP1_ID"), kb = second->fieldValue("SIMP_NAP1_ID");
    EXPECT_NE(ka, kb);
    // Different keys alone would not reveal swapped links. Reading the text through each sheet's
    // own link does.
    EXPECT_EQ(peek("SELECT APPLAIED_DOCUM FROM NAP_TO_SIMP WHERE SIMP_NAP_ID = ?", {ka}).toString(), "първи");
    EXPECT_EQ(peek("SELECT APPLAIED_DOCUM FROM NAP_TO_SIMP WHERE SIMP_NAP_ID = ?", {kb}).toString(), "втори");
}

}  // namespace
