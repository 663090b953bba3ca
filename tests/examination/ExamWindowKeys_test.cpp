// The examination window by keyboard alone: a new sheet takes a personal number typed at once; the list of matching
// patients is entered with Down, left with Tab, closed with Escape, and a row is taken with Return or from the menu
// the menu key opens; Tab through the patient's boxes brings up no list; Ctrl+S asks before storing a sheet that lacks
// its texts, saves, and the cursor then goes to the text the save told missing; Escape and Ctrl+F4 close the sheet
// through its question about changes not saved.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <algorithm>

#include "examination/ExamFixture.h"
#include "examination/ExamWindow.h"
#include "examination/PatientSearch.h"
#include "fixtures/Timing.h"
#include "platform/ui/Keyboard.h"

using namespace quorvel;
using namespace quorvel::test;

namespace {

const QString kKnownEgn = QStringLiteral("8512151234");

class ExamWindowKeysTest : public ExamWindowTestBase {
protected:
    void SetUp() override
    {
        ExamWindowTestBase::SetUp();
        seedPracticeWithPatient(kKnownEgn);
    }
    // A new sheet shown and active, as "Нов преглед" leaves it.
    TMDIChild* newSheet()
    {
        TMDIChild* w = TMDIChild::CreateExamWindow(nullptr, &dm);
        w->resize(1060, 800);
        w->show();
        w->activateWindow();
        EXPECT_TRUE(waitUntil([w] { return w->isActiveWindow(); }, kSlowMachineMs));
        return w;
    }
    static QWidget* focused() { return QApplication::focusWidget(); }
    // Sends a key to what has the keyboard, as the window system would (shortcuts included).
    static void key(int k, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWidget* to = focused();
        ASSERT_NE(to, nullptr);
        QTest::keyClick(to, Qt::Key(k), modifiers);
    }
    static void type(const QString& text)
    {
        QWidget* to = focused();
        ASSERT_NE(to, nullptr);
        typeInto(to, text);
    }
};

TEST_F(ExamWindowKeysTest, ANewSheetTakesAPersonalNumberTypedAtOnce)
{
    TMDIChild* w = newSheet();
    type(kKnownEgn);
    EXPECT_EQ(child<QLineEdit>(w, "Edit1")->text(), kKnownEgn);
    EXPECT_EQ(child<QLineEdit>(w, "Edit2")->text(), QStringLiteral("ИВАН"));
}

TEST_F(ExamWindowKeysTest, TheListOfMatchingPatientsIsWorkedByKeys)
{
    TMDIChild* w = newSheet();
    auto* edit1 = child<QLineEdit>(w, "Edit1");
    auto* panel = child<QFrame>(w, "CommonPanel");
    auto* list = child<QTableView>(w, "StringGrid1");
    const std::vector<PatientSearchRow> rows{{"8512157777", "МАРИЯ", "ИВАНОВА", "ДИМОВА"},
                                             {kKnownEgn, "ИВАН", "ПЕТРОВ", "ИВАНОВ"}};
    const auto listShown = [&] {
        type(QStringLiteral("851215"));
        w->InsertDelayTimer->stop();  // the rows below stand for the search's answer
        w->SearchAndFill(rows, w->searchGeneration());
        ASSERT_TRUE(panel->isVisible());
        ASSERT_EQ(focused(), edit1);
    };
    // The caption no longer sends the doctor to the right button alone.
    EXPECT_FALSE(child<QLabel>(w, "Label117")->text().contains(QStringLiteral("десен бутон")));

    // Down goes into the list; Tab and Shift+Tab leave it for the boxes beside it.
    listShown();
    key(Qt::Key_Down);
    ASSERT_EQ(focused(), list);
    EXPECT_EQ(list->currentIndex().row(), 0);
    key(Qt::Key_Tab);
    EXPECT_FALSE(panel->isAncestorOf(focused())) << focused()->objectName().toStdString();
    list->setFocus();
    key(Qt::Key_Backtab);
    EXPECT_EQ(focused(), edit1);

    // Escape closes the list and gives the keyboard back to the box typed into.
    key(Qt::Key_Down);
    ASSERT_EQ(focused(), list);
    key(Qt::Key_Escape);
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(focused(), edit1);
    EXPECT_TRUE(w->isVisible()) << "Escape in the list closes the list, not the sheet";

    // Return takes the row the arrows chose.
    edit1->clear();
    listShown();
    key(Qt::Key_Down);
    key(Qt::Key_Down);
    key(Qt::Key_Return);
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(edit1->text(), kKnownEgn);
    EXPECT_EQ(focused(), edit1);

    // The menu key opens the list's menu at the chosen row; its first command takes that patient.
    edit1->clear();
    listShown();
    key(Qt::Key_Down);
    QStringList offered;
    QTimer::singleShot(0, [&] {
        ASSERT_TRUE(waitUntil([] { return QApplication::activePopupWidget() != nullptr; }, kSlowMachineMs));
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        for (QAction* a : menu->actions()) offered << a->text();
        // The first command is the one the menu opens on: Return chooses it.
        EXPECT_EQ(menu->activeAction(), menu->actions().first());
        QTest::keyClick(menu, Qt::Key_Return);
    });
    QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, QPoint(4, 4), list->mapToGlobal(QPoint(4, 4)));
    QApplication::sendEvent(list, &menuKey);
    EXPECT_EQ(offered, (QStringList{QStringLiteral("Избери МАРИЯ ДИМОВА"), QStringLiteral("Затвори списъка")}));
    EXPECT_EQ(edit1->text(), QStringLiteral("8512157777"));
    EXPECT_FALSE(panel->isVisible());

    // The boxes typed into keep their own menu (cut, copy, paste), the list shown or not.
    for (const bool listUp : {true, false}) {
        SCOPED_TRACE(listUp ? "list shown" : "list hidden");
        // The keyboard back in the box, as a closed menu leaves it on a window system.
        w->activateWindow();
        ASSERT_TRUE(waitUntil([w] { return w->isActiveWindow() && !QApplication::activePopupWidget(); }, kSlowMachineMs));
        edit1->setFocus();
        edit1->clear();
        listShown();
        if (!listUp) key(Qt::Key_Escape);
        QContextMenuEvent boxMenu(QContextMenuEvent::Keyboard, QPoint(4, 4), edit1->mapToGlobal(QPoint(4, 4)));
        QApplication::sendEvent(edit1, &boxMenu);
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr) << "the box's own menu did not open";
        for (QAction* a : menu->actions()) EXPECT_FALSE(a->text().startsWith(QStringLiteral("Избери"))) << a->text().toStdString();
        menu->close();
        EXPECT_EQ(edit1->text(), QStringLiteral("851215"));
    }
}

// Tab through the patient's boxes searches for nothing (the key is let go in the box it went to); a letter typed
// there does.
TEST_F(ExamWindowKeysTest, PassingThroughThePatientsBoxesBringsUpNoList)
{
    TMDIChild* w = newSheet();
    ASSERT_EQ(focused(), w->Edit1);
    QTest::keyPress(w->Edit1, Qt::Key_Tab);
    ASSERT_EQ(focused(), w->Edit2);
    QTest::keyRelease(w->Edit2, Qt::Key_Tab);
    EXPECT_FALSE(w->InsertDelayTimer->isActive());
    type(QStringLiteral("И"));
    EXPECT_TRUE(w->InsertDelayTimer->isActive());
    EXPECT_EQ(w->SearchField, PatientSearch::ByName);
}

TEST_F(ExamWindowKeysTest, CtrlSSavesAndTheCursorGoesToTheTextToldMissing)
{
    TMDIChild* w = newSheet();
    type(kKnownEgn);
    auto* lead = child<QComboBox>(w, "DBLookupComboBox14");
    lead->setCurrentIndex(lead->findText(QStringLiteral("J06.9")));
    child<QLineEdit>(w, "Edit1")->setFocus();

    key(Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(peek("SELECT COUNT(*) FROM AMBULATLIST").toInt(), 1) << messages.texts().join(" / ").toStdString();
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Липсва анамнеза!\nЛипсва обективно състояние!\n\nДа се "
                                                           "запише ли листът въпреки това?")});
    EXPECT_EQ(focused(), child<QPlainTextEdit>(w, "DBMemo1"));

    // With the anamnesis typed, the objective condition is the one told missing, and the cursor goes there.
    messages.records.clear();
    type(QStringLiteral("Кашлица"));
    key(Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(messages.texts(),
              QStringList{QStringLiteral("Липсва обективно състояние!\n\nДа се запише ли листът въпреки това?")});
    EXPECT_EQ(focused(), child<QPlainTextEdit>(w, "DBMemo2"));
    EXPECT_EQ(peek("SELECT ANAMNEZA FROM AMBULATLIST").toString(), QStringLiteral("Кашлица"));
}

// A sheet holding only the patient's number: Ctrl+S asks before storing it without its texts and diagnosis. "Не"
// stores nothing; "Да" stores it, and closing the sheet then finds nothing left unsaved.
TEST_F(ExamWindowKeysTest, ASheetLackingItsTextsIsStoredOnlyWhenTheDoctorSaysSo)
{
    QPointer<TMDIChild> w = newSheet();
    type(kKnownEgn);
    const QString asked = QStringLiteral("Липсва анамнеза!\nЛипсва обективно състояние!\nЛипсва водещо заболяване!\n\n"
                                         "Да се запише ли листът въпреки това?");

    messages.answers = {false};
    key(Qt::Key_S, Qt::ControlModifier);
    ASSERT_EQ(messages.records.size(), 1u) << messages.texts().join(" / ").toStdString();
    EXPECT_EQ(messages.records[0].kind, ui::MessageRecord::Kind::Question);
    EXPECT_EQ(messages.records[0].text, asked);
    EXPECT_EQ(peek("SELECT COUNT(*) FROM AMBULATLIST").toInt(), 0);
    EXPECT_EQ(focused(), child<QPlainTextEdit>(w, "DBMemo1"));

    messages.records.clear();
    messages.answers = {true};
    key(Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(messages.texts(), QStringList{asked});
    EXPECT_EQ(peek("SELECT COUNT(*) FROM AMBULATLIST").toInt(), 1);
    EXPECT_EQ(focused(), child<QPlainTextEdit>(w, "DBMemo1"));

    messages.records.clear();
    key(Qt::Key_Escape);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(w.isNull() || !w->isVisible());
    EXPECT_TRUE(messages.records.empty()) << messages.texts().join(" / ").toStdString();
    EXPECT_EQ(peek("SELECT COUNT(*) FROM AMBULATLIST").toInt(), 1);
}

TEST_F(ExamWindowKeysTest, EscapeAndCtrlF4CloseTheSheetThroughItsQuestion)
{
    QPointer<TMDIChild> w = newSheet();
    type(kKnownEgn);
    child<QPlainTextEdit>(w, "DBMemo1")->setFocus();
    type(QStringLiteral("Кашлица"));

    // Escape asks, and "Да" (as Escape on the question) goes back to the sheet with what was typed.
    messages.answers = {true};
    key(Qt::Key_Escape);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(w.isNull());
    EXPECT_TRUE(w->isVisible());
    ASSERT_EQ(messages.records.size(), 1u);
    EXPECT_TRUE(messages.records[0].text.contains(QStringLiteral("не са записани")));

    // Ctrl+F4 asks the same; the discarding answer closes the sheet.
    messages.records.clear();
    messages.answers = {false};
    key(Qt::Key_F4, Qt::ControlModifier);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(messages.records.size(), 1u);
    EXPECT_TRUE(w.isNull() || !w->isVisible());

    // A sheet with nothing typed closes on Escape without a question.
    messages.records.clear();
    QPointer<TMDIChild> empty = newSheet();
    key(Qt::Key_Escape);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(empty.isNull() || !empty->isVisible());
    EXPECT_TRUE(messages.records.empty()) << messages.texts().join(" / ").toStdString();
}

// Tab goes through the buttons below the sheet as they stand, row by row from the left, and from the last one on to
// the sheet's first box, with no stop between that shows nothing and the box scrolled into sight; "Болничен" follows
// "Бланка".
TEST_F(ExamWindowKeysTest, TabGoesThroughTheButtonsRowByRowAndOnToTheFirstBox)
{
    ui::tabFollowsTheScreen(*qApp);  // as the program has it from its start
    TMDIChild* w = newSheet();
    type(kKnownEgn);
    std::vector<QPushButton*> buttons;
    for (QPushButton* b : w->BtnPanel->findChildren<QPushButton*>())
        if (b->isVisible() && b->isEnabled()) buttons.push_back(b);
    const auto at = [w](const QWidget* b) { return b->mapTo(w, QPoint(0, 0)); };
    std::sort(buttons.begin(), buttons.end(), [&](const QWidget* a, const QWidget* b) {
        const QPoint pa = at(a), pb = at(b);
        return pa.y() + a->height() / 2 < pb.y() ? true : pb.y() + b->height() / 2 < pa.y() ? false : pa.x() < pb.x();
    });
    ASSERT_GT(buttons.size(), 20u);
    // The sheet scrolled to its end, as after Tab through it.
    auto* area = qobject_cast<QScrollArea*>(child<QWidget>(w, "SheetContent")->parentWidget()->parentWidget());
    ASSERT_NE(area, nullptr);
    area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
    ASSERT_GT(area->verticalScrollBar()->value(), 0);
    buttons.front()->setFocus(Qt::TabFocusReason);
    for (size_t i = 1; i < buttons.size(); ++i) {
        key(Qt::Key_Tab);
        ASSERT_EQ(focused(), buttons[i]) << "after " << buttons[i - 1]->text().toStdString() << ": "
                                         << (focused() ? focused()->objectName().toStdString() : "nothing");
    }
    // On from the last button to the sheet's first box, brought into sight.
    key(Qt::Key_Tab);
    auto* first = child<QLineEdit>(w, "DBEdit16");
    EXPECT_EQ(focused(), first) << (focused() ? focused()->metaObject()->className() : "nothing");
    EXPECT_FALSE(first->visibleRegion().isEmpty()) << "the first box is out of sight";

    auto* blank = child<QPushButton>(w, "BitBtn62");
    blank->setFocus(Qt::TabFocusReason);
    key(Qt::Key_Tab);
    EXPECT_EQ(focused(), child<QPushButton>(w, "BitBtn63"));
}

}  // namespace
