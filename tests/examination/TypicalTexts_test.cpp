// Typical examinations and typical test sets: the windows that keep them, the store underneath with its guard
// against another workstation's change, the sheet's four typical-text buttons and the larger text editor.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTextCursor>

#include "examination/ExamControls.h"
#include "examination/ExamFixture.h"
#include "examination/ExamWindow.h"
#include "examination/TextBufForm.h"
#include "examination/TipObs.h"
#include "examination/TipicDiag.h"
#include "examination/TypicalTexts.h"
#include "platform/os/KeyboardLayout.h"
#include "platform/ui/LengthLimit.h"
#include "shell/CommonVar.h"

using namespace quorvel;
using namespace quorvel::test;

namespace {

// Seeded as the practice's patient and typed into the sheets by sheetWithLead; the two must be the
// same number for the sheet to find the patient.
const QString kEgn = QStringLiteral("8512151234");

// Every test here starts with exactly one stored template, that of diagnosis 14, while 12 has a
// code but no template. Tests use 14 for "has one" and 12 for "has none", so a second seeded
// template would break their counts.
class TypicalTextsTest : public ExamWindowTestBase {
protected:
    void SetUp() override
    {
        ExamWindowTestBase::SetUp();
        seedPracticeWithPatient(kEgn);
        // Two groups: J06.9 (key 11, no group) is joined by two diagnoses of group 5 and one of group 6.
        execute("INSERT INTO MKB_GROUP (GROUP_ID, GROUP_NAME, ACTIVE_GR) VALUES (5, 'Дихателна', 'Д')");
        execute("INSERT INTO MKB_GROUP (GROUP_ID, GROUP_NAME, ACTIVE_GR) VALUES (6, 'Кръвообращение', 'Д')");
        execute("INSERT INTO MKB_CODE (MKB_ID, MKB_CODE, DESEAS_NAME, GROUP_ID, ACTIVE_MKB) "
                "VALUES (12, 'J20.9', 'Бронхит', 5, 'Д')");
        execute("INSERT INTO MKB_CODE (MKB_ID, MKB_CODE, DESEAS_NAME, GROUP_ID, ACTIVE_MKB) "
                "VALUES (13, 'J18.9', 'Пневмония', 5, 'Д')");
        execute("INSERT INTO MKB_CODE (MKB_ID, MKB_CODE, DESEAS_NAME, GROUP_ID, ACTIVE_MKB) "
                "VALUES (14, 'I10', 'Хипертония', 6, 'Д')");
        // The texts differ from each other, so a value landing in the wrong memo or sheet column
        // shows up at once.
        execute("INSERT INTO TIPIC_DIAG (TIP_ID, MKB_ID, ANAMNEZA, REAL_CONDIT, TERAPY, IZSLEDV) "
                "VALUES (0, 14, 'главоболие', 'RR 160/95', 'еналаприл', 'ЕКГ')");
        // Comes after all the inserts, so that the local cache is refilled with the new groups and
        // diagnoses in it.
        refillLocalCache();
    }
    // The windows were built on the fixture's database, so they go before the base tears it down.
    // This also covers a window that a failed test left behind.
    void TearDown() override
    {
        deleteTopLevelWindows<TTipicDiag>();
        deleteTopLevelWindows<TTipObs>();
        ExamWindowTestBase::TearDown();
    }
    // Picks a row as a user would. QComboBox emits activated only for a user's choice, not for
    // setCurrentIndex, so the signal is sent by hand. The value is looked up in the row's data,
    // which makes this serve the group picker too, with a group id. A failed ASSERT leaves only
    // this helper; the calling test goes on.
    static void choose(QComboBox* box, int mkbId)
    {
        const int row = box->findData(mkbId);
        ASSERT_GE(row, 0) << mkbId;
        box->setCurrentIndex(row);
        emit box->activated(row);
    }
    // Counts the stored rows directly in the table, so a test sees what was saved and not what a
    // window shows.
    int templates(int mkbId) { return peek("SELECT COUNT(*) FROM TIPIC_DIAG WHERE MKB_ID = ?", {mkbId}).toInt(); }
};

// One window is taken through the whole life of a template: shown, refused, started, dropped,
// stored, changed and refused for length. Each step relies on the state the one before left, so
// the order matters.
TEST_F(TypicalTextsTest, ChoosingADiagnosisStartsOrShowsItsTemplateAndSavesOnlyAChange)
{
    TTipicDiag w(dm.SanvoroDB);
    // Before a choice: the first template, and "Запис" refuses.
    EXPECT_EQ(w.memos[0]->toPlainText(), "главоболие");
    // The first template is on show although no diagnosis is picked; the save looks at the choice,
    // not at the filled memos, and refuses.
    EXPECT_EQ(w.DBLookupComboBox1->currentIndex(), -1);
    w.BitBtn1->click();
    EXPECT_EQ(messages.texts(),
              QStringList{"Не сте избрали за кое заболяване е типизирания преглед! Записа е отхвърлен!"});

    // A diagnosis without a template starts an empty one; another choice drops it unsaved.
    choose(w.DBLookupComboBox1, 12);
    EXPECT_EQ(w.memos[0]->toPlainText(), "");
    w.memos[0]->setPlainText("кашлица");
    // Moving to another diagnosis discards the typed "кашлица" without a question and without a
    // row for diagnosis 12.
    choose(w.DBLookupComboBox1, 14);
    EXPECT_EQ(w.memos[2]->toPlainText(), "еналаприл");
    EXPECT_EQ(templates(12), 0);

    // Nothing typed: nothing stored.
    messages.records.clear();
    w.BitBtn1->click();
    EXPECT_EQ(messages.texts(), QStringList{"Няма направени промени! Записа е отхвърлен!"});
    choose(w.DBLookupComboBox1, 12);
    w.BitBtn1->click();
    // Two refusals since the records were cleared: one for the unchanged template of 14, one for
    // the new, still empty template of 12. An empty template is not stored.
    EXPECT_EQ(messages.texts().size(), 2);
    EXPECT_EQ(templates(12), 0);

    // Typed and stored; the "X" of the therapy empties only its memo.
    w.memos[0]->setPlainText("кашлица");
    w.memos[2]->setPlainText("сироп");
    // Pressed before the save, so the "сироп" typed above must not reach the table; the emptied
    // therapy is stored as NULL, not as an empty string.
    child<QPushButton>(&w, "BitBtn4")->click();
    EXPECT_EQ(w.memos[2]->toPlainText(), "");
    messages.records.clear();
    w.BitBtn1->click();
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join("|").toStdString();
    EXPECT_EQ(peek("SELECT ANAMNEZA FROM TIPIC_DIAG WHERE MKB_ID = 12").toString(), "кашлица");
    EXPECT_TRUE(peek("SELECT TERAPY FROM TIPIC_DIAG WHERE MKB_ID = 12").isNull());
    // The edit goes on on the stored row, not a second one.
    w.memos[1]->setPlainText("везикуларно дишане");
    w.BitBtn1->click();
    // After the first save the window must treat the template as an existing one; inserting again
    // would run into the rule of one template per diagnosis.
    EXPECT_EQ(templates(12), 1);
    EXPECT_EQ(peek("SELECT REAL_CONDIT FROM TIPIC_DIAG WHERE MKB_ID = 12").toString(), "везикуларно дишане");

    // A text longer than its column holds is refused whole, the field named, never cut.
    messages.records.clear();
    // The memo holds the 18 characters of "везикуларно дишане", so 340 more make 358, ten over the
    // 348 allowed. The whole insertion is taken back, and the message gives the length the text
    // would have had.
    w.memos[1]->insertPlainText(QString(340, QChar(u'а')));
    QCoreApplication::processEvents();
    EXPECT_EQ(w.memos[1]->toPlainText(), "везикуларно дишане");
    EXPECT_EQ(messages.texts(), QStringList{"Полето „Обективно състояние“ побира най-много 348 знака. Текст от 358 знака "
                                            "не е приет: проверете го (например за излишни интервали) и го въведете "
                                            "отново."});
}

// A save takes the template as it was read and as it is now, and writes only if the stored row
// still matches the first. On a mismatch it reports Conflict and leaves the row alone, so a caller
// must keep the copy it read.
TEST_F(TypicalTextsTest, AnotherWorkstationsChangeIsNotOverwritten)
{
    TypicalTexts store(dm.SanvoroDB);
    const TypicalTemplate read = *store.find(14);
    // The other workstation changes the therapy while this one edits the first text. The save is
    // still refused: the check covers the template as a whole, not just the field being edited.
    execute("UPDATE TIPIC_DIAG SET TERAPY = 'амлодипин' WHERE MKB_ID = 14");
    TypicalTemplate mine = read;
    mine.texts[0] = "световъртеж";
    EXPECT_EQ(store.save(read, mine), SaveResult::Conflict);
    EXPECT_EQ(peek("SELECT TERAPY FROM TIPIC_DIAG WHERE MKB_ID = 14").toString(), "амлодипин");
    EXPECT_EQ(peek("SELECT ANAMNEZA FROM TIPIC_DIAG WHERE MKB_ID = 14").toString(), "главоболие");

    // Two windows starting a template of one diagnosis: the second finds the first one's.
    TypicalTemplate fresh;
    fresh.mkbId = 12;
    // Both start from the same unsaved template. After a is stored, "nothing there yet" is no
    // longer true for b, so the second save is a conflict and not a second row.
    TypicalTemplate a = fresh, b = fresh;
    a.texts[0] = "а";
    b.texts[0] = "б";
    EXPECT_EQ(store.save(fresh, a), SaveResult::Saved);
    EXPECT_EQ(store.save(fresh, b), SaveResult::Conflict);
    EXPECT_EQ(templates(12), 1);
    // The schema itself holds one template per diagnosis.
    EXPECT_ANY_THROW(execute("INSERT INTO TIPIC_DIAG (TIP_ID, MKB_ID) VALUES (0, 12)"));
}

TEST_F(TypicalTextsTest, TheGroupPickerJumpsToTheGroupsFirstDiagnosisAndTheLabelsSwitch)
{
    TTipicDiag w(dm.SanvoroDB);
    // The window is never shown, so isVisible would be false for both pickers; isVisibleTo tells
    // which one would appear if it were.
    EXPECT_FALSE(w.DBLookupComboBox2->isVisibleTo(&w));
    w.Label1Click();
    EXPECT_EQ(w.Label1->text(), "Група МКБ");
    EXPECT_TRUE(w.DBLookupComboBox2->isVisibleTo(&w));
    EXPECT_FALSE(w.DBLookupComboBox1->isVisibleTo(&w));
    // Choosing a group picks a diagnosis in the other picker and swaps the pickers back, label
    // included. Group 6 has only diagnosis 14.
    choose(w.DBLookupComboBox2, 6);
    EXPECT_EQ(w.Label1->text(), "МКБ");
    EXPECT_TRUE(w.DBLookupComboBox1->isVisibleTo(&w));
    EXPECT_EQ(w.DBLookupComboBox1->currentData().toInt(), 14);
    // The group picker is hidden again by now; choose still works because it sets the row and
    // sends the signal itself.
    choose(w.DBLookupComboBox2, 5);
    EXPECT_EQ(w.DBLookupComboBox1->currentText(), "Пневмония");  // J18.9 before J20.9 within the group

    // Switches the picker from names to codes without changing the choice: "Пневмония" and "J18.9"
    // are the same diagnosis.
    w.Label2Click();
    EXPECT_EQ(w.Label2->text(), "Код");
    EXPECT_EQ(w.DBLookupComboBox1->currentText(), "J18.9");
}

TEST_F(TypicalTextsTest, EnteringThePickersSwitchesToLatinAndTheTextsToCyrillic)
{
    TTipicDiag w(dm.SanvoroDB);
    CommonVar.AutoKeyboardOn = true;
    CommonVar.KbLayout = 2;  // BDS
    const quint32 bulgarian = os::makeKeyboardLayout(0x0402, 0x0402);
    // Sends the focus event straight to the field, so the test needs neither a shown window nor
    // real focus, and returns the layout in force right after.
    const auto enter = [](QWidget* field) {
        QFocusEvent e(QEvent::FocusIn, Qt::TabFocusReason);
        QApplication::sendEvent(field, &e);
        return os::currentKeyboardLayout();
    };
    os::activateKeyboardLayout(os::UsEnglishKeyboardLayout);
    for (QPlainTextEdit* memo : w.memos) {
        EXPECT_EQ(enter(memo), bulgarian) << memo->objectName().toStdString();
        // Back to the opposite layout before the next memo; otherwise one memo that switches would
        // make all the following ones pass.
        os::activateKeyboardLayout(os::UsEnglishKeyboardLayout);
    }
    for (QComboBox* picker : {w.DBLookupComboBox1, w.DBLookupComboBox2}) {
        // The reverse starting point: from Bulgarian, a picker that did nothing would be caught.
        os::activateKeyboardLayout(bulgarian);
        EXPECT_EQ(enter(picker), os::UsEnglishKeyboardLayout) << picker->objectName().toStdString();
    }
}

// Adds two enabled packages and a disabled one. Package 2 has two tests and package 1 has one, so
// the content of a test list shows which package filled it.
class TestSetsTest : public TypicalTextsTest {
protected:
    void SetUp() override
    {
        TypicalTextsTest::SetUp();
        execute("INSERT INTO CODEOBSERVPACKET (OBSERV_ID, OBSERV_CODE, OBSERV_NAME, ENABLED_YN) VALUES (1, '01', 'Хематология', 'Д')");
        execute("INSERT INTO CODEOBSERVPACKET (OBSERV_ID, OBSERV_CODE, OBSERV_NAME, ENABLED_YN) VALUES (2, '02', 'Биохимия', 'Д')");
        execute("INSERT INTO CODEOBSERVPACKET (OBSERV_ID, OBSERV_CODE, OBSERV_NAME, ENABLED_YN) VALUES (3, '03', 'Стар', 'Н')");
        execute("INSERT INTO SUB_OBS_CODE (SUB_ID, OBS_ID, OBS_SUB_CODE, OBS_NAME) VALUES (1, 1, '01.01', 'ПКК')");
        execute("INSERT INTO SUB_OBS_CODE (SUB_ID, OBS_ID, OBS_SUB_CODE, OBS_NAME) VALUES (2, 2, '02.01', 'Глюкоза')");
        execute("INSERT INTO SUB_OBS_CODE (SUB_ID, OBS_ID, OBS_SUB_CODE, OBS_NAME) VALUES (3, 2, '02.02', 'Креатинин')");
    }
    // Returns the entries in the order shown, the empty first one included, so comparisons cover
    // both order and content.
    static QStringList listOf(QComboBox* box)
    {
        QStringList out;
        for (int i = 0; i < box->count(); ++i) out << box->itemText(i);
        return out;
    }
};

// The first window fills a set and is closed unsaved; the second builds one, empties parts by
// right click, saves it and adds another. Setting a field from code doesn't send the signals of a
// user's edit, so each change is followed by its textEdited or activated.
TEST_F(TestSetsTest, ASetIsStoredOnlyByItsSaveAndRightClicksEmptyARow)
{
    auto* w = new TTipObs(dm.SanvoroDB);
    // Closing may delete the window, so the pointer is guarded: after close the test accepts
    // either a deleted window or a hidden one.
    QPointer<TTipObs> guard(w);
    // Only enabled packages are offered.
    EXPECT_EQ(listOf(w->packets[0]), (QStringList{"", "Биохимия", "Хематология"}));
    w->DBEdit1->setText("Диабет");
    emit w->DBEdit1->textEdited("Диабет");
    w->packets[0]->setCurrentIndex(w->packets[0]->findData(2));
    emit w->packets[0]->activated(w->packets[0]->currentIndex());
    // The test list follows the package chosen in the same row: package 2 offers its two tests
    // after the empty entry, so index 2 is "Креатинин".
    EXPECT_EQ(listOf(w->tests[0]), (QStringList{"", "Глюкоза", "Креатинин"}));
    w->tests[0]->setCurrentIndex(2);
    emit w->tests[0]->activated(2);
    // Rows 5 and 6 share one list: a package of row 6 fills row 5's list too.
    w->packets[5]->setCurrentIndex(w->packets[5]->findData(1));
    emit w->packets[5]->activated(w->packets[5]->currentIndex());
    // The arrays count from 0: packets[5] is row 6, and tests[4] is the list of row 5, where no
    // package was chosen.
    EXPECT_EQ(listOf(w->tests[4]), (QStringList{"", "ПКК"}));
    w->tests[5]->setCurrentIndex(1);
    emit w->tests[5]->activated(1);
    // Closing without "Запис" keeps nothing.
    w->close();
    EXPECT_TRUE(guard.isNull() || !guard->isVisible());
    EXPECT_EQ(peek("SELECT COUNT(*) FROM TIPIZ_OBSEV").toInt(), 0);

    TTipObs again(dm.SanvoroDB);
    again.DBEdit1->setText("Диабет");
    emit again.DBEdit1->textEdited("Диабет");
    again.packets[0]->setCurrentIndex(again.packets[0]->findData(2));
    emit again.packets[0]->activated(again.packets[0]->currentIndex());
    again.tests[0]->setCurrentIndex(2);
    emit again.tests[0]->activated(2);
    again.packets[1]->setCurrentIndex(again.packets[1]->findData(1));
    emit again.packets[1]->activated(again.packets[1]->currentIndex());
    again.tests[1]->setCurrentIndex(1);
    emit again.tests[1]->activated(1);
    // A right click on the test empties the test; on the package, the package and its test.
    press(again.tests[1], Qt::RightButton);
    // An emptied test is an empty string while an emptied package is a null value; code reading
    // current() has to tell the two apart.
    EXPECT_EQ(again.current().tests[1], "");
    EXPECT_EQ(again.current().packages[1].toInt(), 1);
    press(again.packets[0], Qt::RightButton);
    EXPECT_TRUE(again.current().packages[0].isNull());
    EXPECT_EQ(again.current().tests[0], "");
    // The right click took the package and its test away, so both are chosen anew, this time with
    // index 1, "Глюкоза", whose code 02.01 must be the one stored.
    again.packets[0]->setCurrentIndex(again.packets[0]->findData(2));
    emit again.packets[0]->activated(again.packets[0]->currentIndex());
    again.tests[0]->setCurrentIndex(1);
    emit again.tests[0]->activated(1);
    again.BitBtn2->click();
    EXPECT_EQ(peek("SELECT GROUP_NAME FROM TIPIZ_OBSEV").toString(), "Диабет");
    EXPECT_EQ(peek("SELECT OBS_SUB_CODE1 FROM TIPIZ_OBSEV").toString(), "02.01");
    // Row 2 kept its package after its test was emptied, and is stored that way: a package without
    // a test is allowed, and the empty test is written as NULL.
    EXPECT_TRUE(peek("SELECT OBSERV_ID2 FROM TIPIZ_OBSEV").toInt() == 1);
    EXPECT_TRUE(peek("SELECT OBS_SUB_CODE2 FROM TIPIZ_OBSEV").isNull());

    // "Нов", a second set, and the moves between them.
    again.BitBtn1->click();
    again.DBEdit1->setText("Бъбреци");
    emit again.DBEdit1->textEdited("Бъбреци");
    again.BitBtn2->click();
    EXPECT_EQ(again.setCount(), 2);
    // Saving the second set leaves it current, so one step back shows "Диабет" with its test, and
    // BitBtn3 steps forward again.
    again.BitBtn4->click();
    EXPECT_EQ(again.DBEdit1->text(), "Диабет");
    EXPECT_EQ(again.tests[0]->currentText(), "Глюкоза");
    again.BitBtn3->click();
    EXPECT_EQ(again.DBEdit1->text(), "Бъбреци");
}

TEST_F(TestSetsTest, AnotherWorkstationsChangeOfASetIsNotOverwritten)
{
    execute("INSERT INTO TIPIZ_OBSEV (TPOB_ID, GROUP_NAME, OBSERV_ID1, OBS_SUB_CODE1) VALUES (0, 'Диабет', 2, '02.01')");
    TTipObs w(dm.SanvoroDB);
    // Changed after the window has read the set, so the copy it compares on saving is out of date.
    // The name it edits is not the column changed here, yet the save must be refused.
    execute("UPDATE TIPIZ_OBSEV SET OBS_SUB_CODE1 = '02.02'");
    w.DBEdit1->setText("Захарен диабет");
    emit w.DBEdit1->textEdited("Захарен диабет");
    w.BitBtn2->click();
    EXPECT_EQ(messages.texts().size(), 1);
    EXPECT_EQ(peek("SELECT GROUP_NAME FROM TIPIZ_OBSEV").toString(), "Диабет");
    EXPECT_EQ(w.tests[0]->currentText(), "Креатинин");  // the stored set is shown again
}

// The sheet's typical-text buttons and the text buffer.
class SheetTextsTest : public TypicalTextsTest {
protected:
    // Opens a sheet for the seeded patient. A null lead leaves LEAD_MKB untouched, which gives a
    // sheet with no diagnosis chosen.
    TMDIChild* sheetWithLead(const QVariant& lead)
    {
        TMDIChild* w = TMDIChild::CreateExamWindow(nullptr, &dm);
        typeInto(child<QLineEdit>(w, "Edit1"), kEgn);
        if (!lead.isNull()) w->setFieldValue(QStringLiteral("LEAD_MKB"), lead);
        return w;
    }
};

// Three sheets are open together: one whose diagnosis has a template, one whose diagnosis has
// none, and one without a diagnosis. Only the first may change; the second keeps its text, and the
// third says that no diagnosis is chosen.
TEST_F(SheetTextsTest, TheTypicalButtonsReplaceTheirTextOnlyFromATemplate)
{
    struct Case {
        const char* button;
        const char* column;
        const char* expected;
    };
    // The last pair differs in name between the tables: the template's IZSLEDV goes into the
    // sheet's OBSERV_DESCR.
    const Case cases[] = {{"BitBtn31", "ANAMNEZA", "главоболие"},
                          {"BitBtn32", "REAL_CONDIT", "RR 160/95"},
                          {"BitBtn34", "TERAPY", "еналаприл"},
                          {"BitBtn46", "OBSERV_DESCR", "ЕКГ"}};
    TMDIChild* withTemplate = sheetWithLead(14);
    TMDIChild* without = sheetWithLead(12);
    TMDIChild* noLead = sheetWithLead({});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        without->setFieldValue(c.column, "свой текст");
        withTemplate->setFieldValue(c.column, "свой текст");
        child<QPushButton>(withTemplate, c.button)->click();
        EXPECT_EQ(withTemplate->fieldValue(c.column).toString(), c.expected);
        child<QPushButton>(without, c.button)->click();
        EXPECT_EQ(without->fieldValue(c.column).toString(), "свой текст");
        // Cleared just before the click, so the comparison holds exactly one message, that of this
        // button.
        messages.records.clear();
        child<QPushButton>(noLead, c.button)->click();
        EXPECT_EQ(messages.texts(), QStringList{"Няма избрано заболяване!"});
    }
    // The memo must show the new text as well, not just the field behind it.
    EXPECT_EQ(child<QPlainTextEdit>(withTemplate, "DBMemo3")->toPlainText(), "ЕКГ");
}

// One buffer form serves all four texts and every sheet, so it has to remember which sheet and
// column it was opened for. The text is loaded by the button and written back on close.
TEST_F(SheetTextsTest, TheBufferWritesBackIntoItsOwnSheetOnlyWhileItLives)
{
    FormRegistry::instance().registerFactory(QStringLiteral("TextBufForm"), [] { return new TTextBufForm; });
    FormRegistry::instance().createRow(57);
    auto* buffer = FormRegistry::instance().get<TTextBufForm>(QStringLiteral("TextBufForm"));
    // Everything below goes through this pointer, so the test stops here if the registry gives no
    // form.
    ASSERT_NE(buffer, nullptr);
    struct Case {
        const char* button;
        const char* memo;
        const char* column;
        const char* caption;
    };
    const Case cases[] = {{"BitBtn75", "DBMemo2", "REAL_CONDIT", "Обективно състояние"},
                          {"BitBtn76", "DBMemo1", "ANAMNEZA", "Анамнеза"},
                          {"BitBtn77", "DBMemo4", "TERAPY", "Терапия"},
                          {"BitBtn78", "DBMemo3", "OBSERV_DESCR", "Изследвания"}};
    // This sheet has no diagnosis, which the buffer, unlike the typical-text buttons, doesn't ask
    // for.
    TMDIChild* w = sheetWithLead({});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        w->setFieldValue(c.column, "начало");
        child<QPushButton>(w, c.button)->click();
        EXPECT_TRUE(buffer->isVisible());
        EXPECT_EQ(buffer->windowTitle(), c.caption);
        EXPECT_EQ(buffer->Memo1->toPlainText(), "начало");
        // The larger editor holds no more than the sheet's column: a longer change is taken back with a word.
        messages.records.clear();
        buffer->Memo1->moveCursor(QTextCursor::End);
        // "начало" has 6 characters, so 348 more make 354, over the column's 348. The cursor is
        // moved to the end first so that the text is appended.
        buffer->Memo1->insertPlainText(QString(348, QChar(u'я')));
        QApplication::processEvents();
        EXPECT_EQ(buffer->Memo1->toPlainText(), "начало");
        EXPECT_EQ(messages.texts(), QStringList{ui::tooLongMessage(QString::fromUtf8(c.caption), 348, 354)});
        buffer->Memo1->setPlainText("начало и край");
        buffer->close();
        // Written back by the close alone; no save button is pressed in the buffer.
        EXPECT_EQ(w->fieldValue(c.column).toString(), "начало и край");
        EXPECT_EQ(child<QPlainTextEdit>(w, c.memo)->toPlainText(), "начало и край");
    }
    // The sheet closes while its text is in the buffer: closing the buffer touches nothing.
    TMDIChild* other = sheetWithLead({});
    child<QPushButton>(w, "BitBtn76")->click();
    // Plain delete, so the sheet is already gone when the buffer closes. The buffer must notice
    // this and not write through its old pointer.
    delete w;
    buffer->Memo1->setPlainText("изгубен");
    buffer->close();
    // The second sheet is open all this time, so a buffer that fell back to any sheet at hand
    // would leave its text here.
    EXPECT_TRUE(other->fieldValue("ANAMNEZA").isNull());
}

}  // namespace
