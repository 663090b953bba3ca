// The specialist and highly specialised referral editors opened from their slots: a chosen speciality opens the
// editor at once, the flags of a new or stored row, the checks with their messages, the types and their stored
// values, "Диагнози" and "Изпраща се за:" growing with the chosen names, right-click clearing, the link named by
// the caption's digit, re-saving a stored referral, and "Изход".
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTest>
#include <QTextCursor>

#include "ReferralFixture.h"
#include "examination/ExamControls.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/LengthLimit.h"
#include "referrals/TSimpNap.h"
#include "shell/ContextHelp.h"

using namespace quorvel;
using namespace quorvel::test;

namespace {

// Each test works through the examination sheet: chooseSpeciality ticks a group's switch and sends
// "05" to a slot's lookup, which opens the editor that is then driven like a user would. The
// helper returns what editorOf finds, so callers check it for null before use. After a save the
// slot's link field on the sheet gives the key, and stored() or peek() shows what reached the
// database.
class SpecialistEditorTest : public ReferralTest {
protected:
    // Ticks the group's switch and chooses the speciality of the slot's lookup, which opens its editor.
    template <class T>
    T* chooseSpeciality(TMDIChild* w, const char* switchName, const char* boxName, int group, int slot)
    {
        // A click toggles the box, so it is made only when the box is unchecked; a second call for
        // the same group would otherwise switch the group off again.
        auto* box = child<QCheckBox>(w, switchName);
        if (!box->isChecked()) box->click();
        child<TDBLookupComboBox>(w, boxName)->acceptKey(QStringLiteral("05"));
        return editorOf<T>(w, group, slot);
    }
    // Returns the first row of a query whose single placeholder is bound to the key. The names in
    // the map are the column names, so the statements can select everything.
    QVariantMap stored(const char* sql, const QVariant& key)
    {
        // The read has a transaction of its own, so it shows what the editor's save has committed
        // and not what the editor merely holds.
        db::Transaction tra(dm.SanvoroDB, db::TransactionParams::report());
        return db::firstRow(tra, QString::fromUtf8(sql), {key});
    }
};

// Follows one slot through its whole life: refused opening, new row, refused saves, save with
// link, reopening with a second save, and leaving without a save. The steps build on each other,
// so their order matters.
TEST_F(SpecialistEditorTest, ASpecialistReferralOpensWithItsSpecialityAndIsStoredAndLinkedInItsSlot)
{
    TMDIChild* w = sheet();
    // The sheet's date is set before the editor opens because a new referral takes its date from
    // it. Further down the sheet moves to 20 June and the stored referral must still show 3 June.
    w->DateTimePicker1->setDate(QDate(2024, 6, 3));
    // Without a speciality the button opens nothing.
    child<QCheckBox>(w, "DBCheckBox23")->click();
    child<QPushButton>(w, "BitBtn64")->click();
    EXPECT_EQ(w->referralEditor(1, 3), nullptr);

    // The switch is already ticked by the click above, so here the helper only chooses the
    // speciality.
    auto* e = chooseSpeciality<TSimpNap>(w, "DBCheckBox23", "DBLookupComboBox19", 1, 3);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->objectName(), "SIMPNap3");
    EXPECT_EQ(e->windowTitle(), "Направление към СИМП - 3");
    EXPECT_TRUE(e->isVisible());
    EXPECT_EQ(e->DateTimePicker1->date(), QDate(2024, 6, 3));
    // The values are compared as variants and not through toInt(), which would give 0 for an empty
    // field too. A new row must really hold zeros.
    for (const char* flag : {"VSD", "CONSULT_NO_DISP", "DISPANSERIZATION", "CONSULT_DISP", "PREDHOSIT_MIN", "WOMAN_HELT",
                             "CHILDE_HELT"})
        EXPECT_EQ(e->row().value(flag), QVariant(0)) << flag;
    // A new referral of this kind starts with this text already in "Изпраща се за:".
    EXPECT_EQ(e->DBMemo2->toPlainText(), "Консулт");
    // A second choice or click does nothing.
    child<QPushButton>(w, "BitBtn64")->click();
    EXPECT_EQ(w->findChildren<TSimpNap*>().size(), 1);

    // Checks in order.
    const QStringList refusals = {"Не е маркиран типа на бланката!", "Липсва водещо заболяване!"};
    choose(e->DBLookupComboBox1, "I10");  // the second set's lead does not count
    // At step 0 both the type and the leading diagnosis are missing, yet only the first message
    // may come: a check that fails ends the save. Marking type 2 then lets step 1 get as far as
    // the second check.
    for (int step = 0; step < 2; ++step) {
        messages.records.clear();
        e->BitBtn1->click();
        ASSERT_EQ(messages.texts(), QStringList{refusals[step]});
        EXPECT_EQ(messages.records.at(0).caption, "Внимание!");
        if (step == 0) e->typeItem(2)->click();
    }
    // "Диагнози" grows with the first set's names only; two blanks between entries.
    choose(e->DBLookupComboBox2, "J06.9");
    // Boxes 2 and 3 belong to the first set and boxes 1 and 6 to the second. The same diagnosis in
    // boxes 2 and 3 is written twice, so repeated names are not merged, and the two I10 choices
    // add nothing.
    choose(e->DBLookupComboBox3, "J06.9");
    choose(e->DBLookupComboBox1, "I10");
    choose(e->DBLookupComboBox6, "I10");
    EXPECT_EQ(e->DBMemo1->toPlainText(), "Остра инфекция.  Остра инфекция. ");
    // The right click empties only the field of the box it lands on: MKB_SECDOP2_ID becomes null
    // while MKB_SEC_ID keeps 12.
    press(e->DBLookupComboBox6, Qt::RightButton);
    EXPECT_TRUE(e->row().value("MKB_SECDOP2_ID").isNull());
    EXPECT_EQ(e->row().value("MKB_SEC_ID").toInt(), 12);

    messages.records.clear();
    // A successful save closes and destroys the editor. QPointer turns null when that happens,
    // while e is left dangling and must not be used until it is assigned again.
    QPointer<TSimpNap> guard(e);
    e->BitBtn1->click();
    // The deletion is deferred and no event loop runs here, so the pending delete events are sent
    // by hand. Without this the editor would still exist at the next check.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull());
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(" / ").toStdString();
    // The 3 in the field name is the slot's number: slot 3 of group 1 receives the new referral's
    // key.
    const QVariant key = w->fieldValue("SIMP_NAP3_ID");
    ASSERT_FALSE(key.isNull());
    const QVariantMap row = stored("SELECT * FROM NAP_TO_SIMP WHERE SIMP_NAP_ID = ?", key);
    EXPECT_EQ(row.value("CONSULT_NO_DISP").toInt(), 2);
    EXPECT_EQ(row.value("NAP_DATE").toDate(), QDate(2024, 6, 3));
    EXPECT_EQ(row.value("SEND_FOR").toString(), "Консулт");
    EXPECT_EQ(row.value("MKB_ID").toInt(), 11);
    EXPECT_EQ(row.value("MKB_DOP1_ID").toInt(), 11);
    EXPECT_TRUE(row.value("MKB_SECDOP2_ID").isNull());

    // Reopened: the stored date, the stored type; a re-save keeps the key and the link.
    w->DateTimePicker1->setDate(QDate(2024, 6, 20));
    // The speciality is still chosen on the sheet, so the button alone is enough to open the
    // linked referral.
    child<QPushButton>(w, "BitBtn64")->click();
    e = editorOf<TSimpNap>(w, 1, 3);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->DateTimePicker1->date(), QDate(2024, 6, 3));
    EXPECT_TRUE(e->typeItem(2)->isChecked());
    // Type 12 replaces the stored 2. One row in the table and an unchanged link show that the
    // second save updated the row and did not insert another.
    e->typeItem(12)->click();
    e->BitBtn1->click();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(peek("SELECT COUNT(*) FROM NAP_TO_SIMP").toInt(), 1);
    EXPECT_EQ(peek("SELECT CONSULT_NO_DISP FROM NAP_TO_SIMP").toInt(), 12);
    EXPECT_EQ(w->fieldValue("SIMP_NAP3_ID"), key);

    // "Изход" after changes stores nothing.
    child<QPushButton>(w, "BitBtn64")->click();
    e = editorOf<TSimpNap>(w, 1, 3);
    ASSERT_NE(e, nullptr);
    // The change from 12 to 1 lives only in the editor's row, so leaving through BitBtn2 must keep
    // 12 in the table.
    e->typeItem(1)->click();
    e->BitBtn2->click();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(peek("SELECT CONSULT_NO_DISP FROM NAP_TO_SIMP").toInt(), 12);
}

// "Диагнози", "Изпраща се за:" and "Приложени документи" are left by Tab, as the program's keyboard has it: what the
// specialist receives holds no tab character.
TEST_F(SpecialistEditorTest, TabLeavesEachTextOfTheReferralWithoutTypingATab)
{
    // A QPlainTextEdit by default takes Tab as a character to type. This call changes that for the
    // whole application, so it comes before the editor is made and used.
    ui::tabFollowsTheScreen(*qApp);
    TMDIChild* w = sheet();
    auto* e = chooseSpeciality<TSimpNap>(w, "DBCheckBox23", "DBLookupComboBox19", 1, 3);
    ASSERT_NE(e, nullptr);
    for (QPlainTextEdit* memo : {e->DBMemo1, e->DBMemo2, e->DBMemo3}) {
        SCOPED_TRACE(memo->objectName().toStdString());
        memo->setFocus(Qt::TabFocusReason);
        // The text is remembered because the boxes do not all start empty: DBMemo2 already holds
        // "Консулт".
        const QString before = memo->toPlainText();
        QTest::keyClick(memo, Qt::Key_Tab);
        // The editor is asked for its own focus child, which does not depend on its window being
        // the active one.
        EXPECT_NE(e->focusWidget(), memo);
        EXPECT_EQ(memo->toPlainText(), before);
        // The row is checked besides the box, since the row is what a save writes. The nested
        // choice maps each memo to its field.
        EXPECT_FALSE(e->row().value(memo == e->DBMemo1 ? "DIAGNOSE" : memo == e->DBMemo2 ? "SEND_FOR" : "APPLAIED_DOCUM")
                         .toString()
                         .contains(QLatin1Char('\t')));
    }
}

// The stored code is not the position of the button: the first list has no 5, 6 or 8 and the
// second no 3 or 5. Renumbering them would change the meaning of rows already stored.
TEST_F(SpecialistEditorTest, TheTypesStoreTheirCodes)
{
    TMDIChild* w = sheet();
    auto* simp = chooseSpeciality<TSimpNap>(w, "DBCheckBox23", "DBLookupComboBox15", 1, 1);
    auto* vsd = chooseSpeciality<TVSDNap>(w, "DBCheckBox15", "DBLookupComboBox17", 2, 1);
    ASSERT_NE(simp, nullptr);
    ASSERT_NE(vsd, nullptr);
    QList<int> simpCodes, vsdCodes;
    // The buttons are clicked in the order the group holds them, and the row is read after each
    // click, so the lists below fix both the order and the codes.
    for (QRadioButton* b : simp->DBRadioGroup1->findChildren<QRadioButton*>()) {
        b->click();
        simpCodes << simp->row().value("CONSULT_NO_DISP").toInt();
    }
    for (QRadioButton* b : vsd->DBRadioGroup1->findChildren<QRadioButton*>()) {
        b->click();
        vsdCodes << vsd->row().value("CONSULT_NO_DISP").toInt();
    }
    EXPECT_EQ(simpCodes, QList<int>({1, 2, 3, 4, 7, 9, 10, 11, 12}));
    EXPECT_EQ(vsdCodes, QList<int>({1, 2, 4, 6, 7}));
    // typeItem takes the stored code and not a position: typeItem(10) is the seventh button of its
    // group, and typeItem(6) below is the fourth of the other.
    EXPECT_EQ(simp->typeItem(10)->text(), "Първоначален избор на специалист педиатър - „Детско здравеопазване“");
    EXPECT_EQ(vsd->typeItem(6)->text(), "медицинска експертиза");
}

// Runs the other kind of editor from slot 2 of group 2. Unlike the first kind it starts with an
// empty "Изпраща се за:", and its "Изход" is refused while no type is marked.
TEST_F(SpecialistEditorTest, AHighlySpecialisedReferralAddsTheActivityAndGuardsItsExit)
{
    TMDIChild* w = sheet();
    auto* e = chooseSpeciality<TVSDNap>(w, "DBCheckBox15", "DBLookupComboBox34", 2, 2);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->objectName(), "VSDNap2");
    EXPECT_EQ(e->windowTitle(), "Направление за ВСД - 2");
    EXPECT_EQ(e->row().value("CONSULT_NO_DISP"), QVariant(0));
    EXPECT_EQ(e->row().value("BOLNICHNA"), QVariant(0));
    EXPECT_TRUE(e->DBMemo2->toPlainText().isEmpty());

    // "Изход" and "Запис" refuse while no type is marked.
    for (QPushButton* b : {e->BitBtn2, e->BitBtn1}) {
        // Cleared in each round, so that each button has to give its own single message.
        messages.records.clear();
        b->click();
        EXPECT_EQ(messages.texts(), QStringList{"Не е маркиран типа на бланката!"});
    }
    EXPECT_EQ(editorOf<TVSDNap>(w, 2, 2), e);

    // Two activities are chosen one after the other in the same box. The text gathers both names,
    // while the row keeps only the last code, 05.31, as the stored row shows further down.
    choose(e->DBLookupComboBox6, "02.13");
    choose(e->DBLookupComboBox6, "05.31");
    EXPECT_EQ(e->DBMemo2->toPlainText(), "Ехокардиография Холтер");
    // A diagnosis of the second set, even its first box, leaves "Диагнози" empty here as well.
    choose(e->DBLookupComboBox1, "I10");
    EXPECT_TRUE(e->DBMemo1->toPlainText().isEmpty());
    choose(e->DBLookupComboBox5, "I10");
    choose(e->DBLookupComboBox7, "I10");
    choose(e->DBLookupComboBox3, "J06.9");
    // Box 5 fills MKB_SECDOP1_ID and box 7 MKB_SECDOP2_ID in this editor. Clearing the first must
    // not touch MKB_DOP1_ID, the similarly named field of the first set.
    press(e->DBLookupComboBox5, Qt::RightButton);
    EXPECT_TRUE(e->row().value("MKB_SECDOP1_ID").isNull());
    EXPECT_EQ(e->row().value("MKB_DOP1_ID").toInt(), 11);
    press(e->DBLookupComboBox7, Qt::RightButton);
    EXPECT_TRUE(e->row().value("MKB_SECDOP2_ID").isNull());
    e->DBCheckBox1->click();
    e->typeItem(4)->click();
    choose(e->DBLookupComboBox2, "J06.9");
    messages.records.clear();
    e->BitBtn1->click();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(" / ").toStdString();
    const QVariant key = w->fieldValue("VSD_NAP2_ID");
    ASSERT_FALSE(key.isNull());
    const QVariantMap row = stored("SELECT * FROM NAP_TO_VSD WHERE VSD_NAP_ID = ?", key);
    EXPECT_EQ(row.value("OBS_VSDCODE").toString(), "05.31");
    EXPECT_EQ(row.value("BOLNICHNA").toInt(), 1);
    EXPECT_EQ(row.value("CONSULT_NO_DISP").toInt(), 4);
    EXPECT_EQ(row.value("SEND_FOR").toString(), "Ехокардиография Холтер");
    // The key went to slot 2 alone; the link of slot 1 in the same group stays empty.
    EXPECT_TRUE(w->fieldValue("VSD_NAP1_ID").isNull());
}

TEST_F(SpecialistEditorTest, AStoredRowKeepsItsFlagsAndOnlyItsEmptyFlagsBecomeZero)
{
    // The row mixes a set flag, a null flag and type 3. The key used afterwards is the one the
    // database returns, not the 0 in the statement.
    const int key = execute("INSERT INTO NAP_TO_SIMP (SIMP_NAP_ID, NAP_DATE, VSD, WOMAN_HELT, CONSULT_NO_DISP) "
                            "VALUES (0, '2024-02-01', 1, NULL, 3) RETURNING SIMP_NAP_ID")
                        .toInt();
    TMDIChild* w = sheet();
    // The link must be in place before the speciality is chosen, because that choice opens the
    // editor at once and it then loads the linked row.
    w->setFieldValue("SIMP_NAP1_ID", key);
    auto* e = chooseSpeciality<TSimpNap>(w, "DBCheckBox23", "DBLookupComboBox15", 1, 1);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->row().value("VSD").toInt(), 1);
    EXPECT_EQ(e->row().value("WOMAN_HELT"), QVariant(0));
    EXPECT_EQ(e->DateTimePicker1->date(), QDate(2024, 2, 1));
    EXPECT_TRUE(e->typeItem(3)->isChecked());
    EXPECT_TRUE(e->DBMemo2->toPlainText().isEmpty());  // a stored row gets no "Консулт"
}

TEST_F(SpecialistEditorTest, ASaveTheDatabaseRefusesIsToldAndTheEditorKeepsItsInput)
{
    executeImmediate(dm.SanvoroDB, "CREATE EXCEPTION VSD_REFUSED 'refused'");
    // The trigger raises the exception before each insert, so the save fails inside the database
    // and not in the editor's own checks.
    executeImmediate(dm.SanvoroDB, "CREATE TRIGGER NAP_TO_VSD_REFUSE FOR NAP_TO_VSD ACTIVE BEFORE INSERT POSITION 5 "
                                   "AS BEGIN EXCEPTION VSD_REFUSED; END");
    TMDIChild* w = sheet();
    auto* e = chooseSpeciality<TVSDNap>(w, "DBCheckBox15", "DBLookupComboBox17", 2, 1);
    ASSERT_NE(e, nullptr);
    // A type and a leading diagnosis are given so that the save gets past the checks and reaches
    // the trigger.
    e->typeItem(1)->click();
    choose(e->DBLookupComboBox2, "J06.9");
    e->DBMemo3->setPlainText(QStringLiteral("изследвания"));
    messages.records.clear();
    e->BitBtn1->click();
    // Any pending deletion is carried out here, so an editor that had closed itself after the
    // failure would be gone before the next checks.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(messages.records.size(), 1u);
    EXPECT_TRUE(messages.records[0].text.startsWith("Направлението не е записано")) << messages.records[0].text.toStdString();
    EXPECT_EQ(editorOf<TVSDNap>(w, 2, 1), e);
    EXPECT_EQ(e->DBMemo3->toPlainText(), "изследвания");
    // The row still counts as new and the slot has no link, so the failed attempt leaves no trace
    // of a key that was never stored.
    EXPECT_TRUE(e->row().isNew());
    EXPECT_TRUE(w->fieldValue("VSD_NAP1_ID").isNull());
    EXPECT_EQ(peek("SELECT COUNT(*) FROM NAP_TO_VSD").toInt(), 0);
}

// The referral's texts hold any length, in the characters the database holds: a foreign letter is pasted as its plain
// form and said, a character without one is refused whole with its name, and what is stored is what the boxes show.
TEST_F(SpecialistEditorTest, TheTextsTakeAForeignLetterAsItsPlainFormAndStoreWhatTheyShow)
{
    TMDIChild* w = sheet();
    auto* e = chooseSpeciality<TSimpNap>(w, "DBCheckBox23", "DBLookupComboBox15", 1, 1);
    ASSERT_NE(e, nullptr);
    e->show();
    e->typeItem(1)->click();
    choose(e->DBLookupComboBox2, "J06.9");
    // The text goes through the clipboard and Ctrl+V because setPlainText would not pass through
    // the paste handling under test. The queued events run before the box is read.
    const auto paste = [](QPlainTextEdit* memo, const QString& text) {
        QGuiApplication::clipboard()->setText(text);
        memo->setFocus();
        QTest::keyClick(memo, Qt::Key_V, Qt::ControlModifier);
        QApplication::processEvents();
    };
    messages.records.clear();
    // The cursor goes to the end so that the paste is appended to what the box holds.
    e->DBMemo3->moveCursor(QTextCursor::End);
    // 400 letters and the 10 characters after them show that nothing is cut, while ó comes out as
    // o.
    paste(e->DBMemo3, QString(400, QChar(u'д')) + QStringLiteral(" Dr. Gómez"));
    EXPECT_EQ(e->DBMemo3->toPlainText(), QString(400, QChar(u'д')) + QStringLiteral(" Dr. Gomez"));
    EXPECT_EQ(messages.texts(), QStringList{ui::plainFormMessage(QStringLiteral("Приложени документи"),
                                                                 {QStringLiteral("ó")}, {QStringLiteral("o")})});
    messages.records.clear();
    e->DBMemo2->moveCursor(QTextCursor::End);
    // The blank before the sign is refused with it, so the box keeps exactly "Консулт", without a
    // blank at the end.
    paste(e->DBMemo2, QStringLiteral(" ✓"));
    EXPECT_EQ(e->DBMemo2->toPlainText(), "Консулт");
    EXPECT_EQ(messages.texts(), QStringList{ui::refusedCharactersMessage(QStringLiteral("Изпраща се за"), {QStringLiteral("✓")})});

    messages.records.clear();
    e->BitBtn1->click();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(" / ").toStdString();
    const QVariantMap row = stored("SELECT * FROM NAP_TO_SIMP WHERE SIMP_NAP_ID = ?", w->fieldValue("SIMP_NAP1_ID"));
    EXPECT_EQ(row.value("APPLAIED_DOCUM").toString(), QString(400, QChar(u'д')) + QStringLiteral(" Dr. Gomez"));
    EXPECT_EQ(row.value("SEND_FOR").toString(), "Консулт");
}

TEST_F(SpecialistEditorTest, HelpModePlaysTheVideosAndDoesNothingElse)
{
    TMDIChild* w = sheet();
    auto* simp = chooseSpeciality<TSimpNap>(w, "DBCheckBox23", "DBLookupComboBox15", 1, 1);
    auto* vsd = chooseSpeciality<TVSDNap>(w, "DBCheckBox15", "DBLookupComboBox17", 2, 1);
    ASSERT_TRUE(simp && vsd);
    // Help mode is switched on only after both editors are open, since the open buttons do not
    // open anything while it is on.
    setHelpMode(true);
    messages.records.clear();
    // A type item plays its video and stays unmarked; "Запис" and the guarded "Изход" play theirs and do nothing.
    press(simp->typeItem(2), Qt::LeftButton);
    EXPECT_EQ(simp->row().value("CONSULT_NO_DISP"), QVariant(0));
    // Neither editor has a type marked, so outside help mode this call and the next would give the
    // message about the type. No message shows that the checks were not reached.
    simp->BitBtn1Click();
    vsd->BitBtn2Click();
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(" / ").toStdString();
    EXPECT_EQ(editorOf<TSimpNap>(w, 1, 1), simp);
    EXPECT_EQ(editorOf<TVSDNap>(w, 2, 1), vsd);
    // The ВСД open button plays its video: with the editor closed nothing opens.
    vsd->close();
    // The closed editor is destroyed here, so vsd must not be used below, and the slot is free for
    // the button to be tried.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    child<QPushButton>(w, "BitBtn14")->click();
    EXPECT_EQ(w->referralEditor(2, 1), nullptr);
}

}  // namespace
