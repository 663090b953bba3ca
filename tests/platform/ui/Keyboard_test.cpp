// The keyboard in every window: Return presses the button that has the keyboard, and in a one-line box the window's
// default button, in a window of its own as in a dialog (once); F10 opens the first menu on its first command; a
// window's first field is the first box that takes typing; a text area and a list that have the keyboard show it.
// Tab leaves a table (Ctrl+Tab too, from a cell typed into as well) and passes a date or time box in one stop; Return
// opens a table's row as the mouse does; a window shown takes the keyboard in its first field, shown again in its
// first field once more, what is typed before it is active reaches it, and once a window or dialog closes the
// keyboard is back in the window that had it, or, where that one has gone, in the one before; a window made active
// while a menu was open has it once the menu closes. F10 and Alt alone reach the main window's menus from another
// window, and the main window's menu bar can be given the keyboard as Alt gives it. Tab leaves a text of several
// lines without typing a tab.
#include "platform/ui/Keyboard.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QDialog>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyleOptionFrame>
#include <QTableWidget>
#include <QTextEdit>
#include <QTest>
#include <QTimeEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <memory>

#include "fixtures/Timing.h"
#include "platform/ui/DateEntry.h"
#include "platform/ui/PlainLook.h"

using namespace quorvel;

namespace {

// A window with a one-line box, a text of several lines, "Запис" (its default button) and another button; the
// presses of each button counted.
struct Form {
    explicit Form(QWidget* w) : window(w)
    {
        auto* v = new QVBoxLayout(window);
        for (QWidget* c : std::initializer_list<QWidget*>{line, text, save, other}) v->addWidget(c);
        save->setDefault(true);
        QObject::connect(save, &QPushButton::clicked, [this] { ++saved; });
        QObject::connect(other, &QPushButton::clicked, [this] { ++others; });
        window->show();
        window->activateWindow();
        test::waitUntil([this] { return window->isActiveWindow(); }, test::kSlowMachineMs);
    }
    QWidget* window;
    QLineEdit* line = new QLineEdit;
    QPlainTextEdit* text = new QPlainTextEdit;
    QPushButton* save = new QPushButton(QStringLiteral("Запис"));
    QPushButton* other = new QPushButton(QStringLiteral("Печат"));
    int saved = 0, others = 0;
};

class KeyboardTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ui::pressButtonsByReturn(*qApp);
        ui::tabFollowsTheScreen(*qApp);
        ui::keyboardFollowsWindows(*qApp);
    }
};

bool active(QWidget* window)
{
    return test::waitUntil([window] { return QApplication::activeWindow() == window; }, test::kSlowMachineMs);
}

// A window of boxes in a column, shown and active.
struct Column {
    explicit Column(std::initializer_list<QWidget*> boxes)
    {
        auto* v = new QVBoxLayout(&window);
        for (QWidget* b : boxes) v->addWidget(b);
        window.show();
        window.activateWindow();
        shown = active(&window);
    }
    QWidget window;
    bool shown = false;
};

TEST_F(KeyboardTest, ReturnPressesTheFocusedButtonAndInAOneLineBoxTheDefaultOne)
{
    struct Case {
        const char* name;
        bool dialog;
        const char* focus;  // line, text, save, other
        int saved, others;
    };
    const Case cases[] = {
        {"a button of a window of its own", false, "other", 0, 1},
        {"a one-line box of a window of its own", false, "line", 1, 0},
        {"a text of several lines takes Return for a new line", false, "text", 0, 0},
        {"a dialog's button, pressed once", true, "other", 0, 1},
        {"a dialog's one-line box, its default pressed once", true, "line", 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<QWidget> window(c.dialog ? new QDialog : new QWidget);
        Form f(window.get());
        QWidget* focus = QString::fromLatin1(c.focus) == QLatin1String("line")   ? static_cast<QWidget*>(f.line)
                         : QString::fromLatin1(c.focus) == QLatin1String("text") ? static_cast<QWidget*>(f.text)
                         : QString::fromLatin1(c.focus) == QLatin1String("save") ? static_cast<QWidget*>(f.save)
                                                                                  : static_cast<QWidget*>(f.other);
        focus->setFocus();
        ASSERT_TRUE(test::waitUntil([&] { return focus->hasFocus(); }, test::kSlowMachineMs));
        QTest::keyClick(focus, Qt::Key_Return);
        EXPECT_EQ(f.saved, c.saved);
        EXPECT_EQ(f.others, c.others);
    }
}

TEST_F(KeyboardTest, ReturnInABoxOfAWindowWithoutADefaultButtonPressesNothing)
{
    QWidget window;
    Form f(&window);
    f.save->setDefault(false);
    f.line->setFocus();
    ASSERT_TRUE(test::waitUntil([&] { return f.line->hasFocus(); }, test::kSlowMachineMs));
    QTest::keyClick(f.line, Qt::Key_Return);
    EXPECT_EQ(f.saved + f.others, 0);
}

TEST_F(KeyboardTest, TheFirstFieldIsTheFirstBoxThatTakesTyping)
{
    QWidget window;
    auto* v = new QVBoxLayout(&window);
    auto* button = new QPushButton(QStringLiteral("Запис"));
    auto* check = new QCheckBox(QStringLiteral("активен"));
    auto* shown = new QLineEdit;
    shown->setReadOnly(true);
    auto* hidden = new QLineEdit;
    auto* typed = new QLineEdit;
    for (QWidget* w : std::initializer_list<QWidget*>{button, check, shown, hidden, typed}) v->addWidget(w);
    hidden->hide();
    window.show();
    EXPECT_EQ(ui::firstField(&window), typed);
    typed->setEnabled(false);
    EXPECT_EQ(ui::firstField(&window), button) << "nothing takes typing: the first that takes Tab";
}

TEST_F(KeyboardTest, F10OpensTheFirstMenuOnItsFirstCommand)
{
    QMainWindow main;
    QMenu* off = main.menuBar()->addMenu(QStringLiteral("&Създаване"));
    off->setEnabled(false);
    QMenu* first = main.menuBar()->addMenu(QStringLiteral("&Редактиране"));
    first->addAction(QStringLiteral("Вземи"))->setEnabled(false);
    first->addSeparator();
    QAction* copy = first->addAction(QStringLiteral("Копирай"));
    first->addAction(QStringLiteral("Постави"));
    main.setCentralWidget(new QLineEdit);
    ui::reachMenusByKeyboard(main);
    main.show();
    main.activateWindow();
    ASSERT_TRUE(test::waitUntil([&] { return main.isActiveWindow(); }, test::kSlowMachineMs));
    main.centralWidget()->setFocus();
    int copied = 0;
    QObject::connect(copy, &QAction::triggered, [&] { ++copied; });

    QTest::keyClick(main.centralWidget(), Qt::Key_F10);
    ASSERT_TRUE(test::waitUntil([&] { return QApplication::activePopupWidget() == first; }, test::kSlowMachineMs));
    EXPECT_EQ(first->activeAction(), copy);
    QTest::keyClick(first, Qt::Key_Return);
    EXPECT_EQ(copied, 1);
}

TEST_F(KeyboardTest, TabShiftTabAndCtrlTabLeaveATableAlsoFromACellTypedInto)
{
    struct Case {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool typing;      // from a cell being typed into
        bool forward;     // to the box after the table, else to the one before
    };
    const Case cases[] = {
        {"Tab", Qt::Key_Tab, Qt::NoModifier, false, true},
        {"Shift+Tab", Qt::Key_Backtab, Qt::ShiftModifier, false, false},
        {"Ctrl+Tab", Qt::Key_Tab, Qt::ControlModifier, false, true},
        {"Ctrl+Shift+Tab", Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, false, false},
        {"Tab from a cell typed into", Qt::Key_Tab, Qt::NoModifier, true, true},
        {"Ctrl+Tab from a cell typed into", Qt::Key_Tab, Qt::ControlModifier, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* before = new QLineEdit;
        auto* table = new QTableWidget(3, 2);
        auto* after = new QLineEdit;
        Column w{before, table, after};
        ASSERT_TRUE(w.shown);
        table->setFocus();
        table->setCurrentCell(1, 0);
        QWidget* from = table;
        if (c.typing) {
            table->editItem(table->item(1, 0) ? table->item(1, 0) : (table->setItem(1, 0, new QTableWidgetItem), table->item(1, 0)));
            from = QApplication::focusWidget();
            ASSERT_TRUE(from && from != table && table->isAncestorOf(from));
            QTest::keyClicks(from, QStringLiteral("42"));
        }
        QTest::keyClick(from, c.key, c.modifiers);
        EXPECT_EQ(QApplication::focusWidget(), c.forward ? after : before);
        if (c.typing) {
            EXPECT_EQ(table->item(1, 0)->text(), QLatin1String("42")) << "what was typed is kept";
        }
    }
}

// A text of several lines is left as a table is, by Tab and its kin; none of them types a tab character into it.
TEST_F(KeyboardTest, TabAndItsKinLeaveATextOfSeveralLinesWithoutTypingATab)
{
    const struct {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool forward;
    } cases[] = {
        {"Tab", Qt::Key_Tab, Qt::NoModifier, true},
        {"Shift+Tab", Qt::Key_Backtab, Qt::ShiftModifier, false},
        {"Ctrl+Tab", Qt::Key_Tab, Qt::ControlModifier, true},
        {"Ctrl+Shift+Tab", Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto* before = new QLineEdit;
        auto* plain = new QPlainTextEdit;
        auto* rich = new QTextEdit;
        auto* after = new QLineEdit;
        Column w{before, plain, rich, after};
        ASSERT_TRUE(w.shown);
        for (QWidget* text : std::initializer_list<QWidget*>{plain, rich}) {
            text->setFocus(Qt::TabFocusReason);
            QTest::keyClicks(text, QStringLiteral("I10 J06"));
            QTest::keyClick(text, c.key, c.modifiers);
            QWidget* expected = text == plain ? (c.forward ? static_cast<QWidget*>(rich) : before)
                                              : (c.forward ? after : static_cast<QWidget*>(plain));
            EXPECT_EQ(QApplication::focusWidget(), expected) << text->metaObject()->className();
        }
        EXPECT_EQ(plain->toPlainText(), QLatin1String("I10 J06"));
        EXPECT_EQ(rich->toPlainText(), QLatin1String("I10 J06"));
    }
}

TEST_F(KeyboardTest, ReturnOnARowOpensItAsTheMouseDoes)
{
    for (const ui::OpensBy by : {ui::OpensBy::DoubleClick, ui::OpensBy::Click}) {
        SCOPED_TRACE(by == ui::OpensBy::Click ? "click" : "double click");
        auto* table = new QTableWidget(3, 2);
        auto* other = new QPushButton(QStringLiteral("Изход"));
        Column w{table, other};
        ASSERT_TRUE(w.shown);
        ui::openRowsByReturn(table, by);
        std::vector<int> opened;
        QObject::connect(table, by == ui::OpensBy::Click ? &QTableWidget::cellClicked : &QTableWidget::cellDoubleClicked,
                         [&](int row, int) { opened.push_back(row); });
        table->setFocus();
        table->setCurrentCell(2, 1);
        QTest::keyClick(table, Qt::Key_Return);
        QTest::keyClick(table, Qt::Key_Enter, Qt::KeypadModifier);
        EXPECT_EQ(opened, (std::vector<int>{2, 2}));
        // A cell typed into takes Return for itself: the cell is taken, nothing opens.
        opened.clear();
        table->setItem(0, 0, new QTableWidgetItem);
        table->editItem(table->item(0, 0));
        QWidget* cell = QApplication::focusWidget();
        ASSERT_NE(cell, table);
        QTest::keyClicks(cell, QStringLiteral("7"));
        QTest::keyClick(cell, Qt::Key_Return);
        QCoreApplication::processEvents();  // the cell is taken once the key is handled
        EXPECT_TRUE(opened.empty());
        EXPECT_EQ(table->item(0, 0)->text(), QLatin1String("7"));
    }
}

TEST_F(KeyboardTest, ADateOrTimeBoxIsOneStopOfTab)
{
    auto* date = new QDateEdit(QDate(2026, 3, 1));
    date->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    ui::takeTypedDates(date);
    auto* time = new QTimeEdit(QTime(9, 30));
    auto* line = new QLineEdit;
    Column w{date, time, line};
    ASSERT_TRUE(w.shown);
    date->setFocus(Qt::TabFocusReason);
    // A date typed in part is taken as the box is left.
    QTest::keyClicks(date, QStringLiteral("1504"));
    QTest::keyClick(date, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), time);
    EXPECT_EQ(date->date(), QDate(2026, 4, 15));
    QTest::keyClick(time, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), line);
    QTest::keyClick(line, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), time);
    QTest::keyClick(time, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), date);
}

TEST_F(KeyboardTest, AWindowShownAgainStartsInItsFirstField)
{
    QWidget window;
    auto* v = new QVBoxLayout(&window);
    auto* button = new QPushButton(QStringLiteral("Запис"));
    auto* first = new QLineEdit;
    auto* second = new QLineEdit;
    for (QWidget* w : std::initializer_list<QWidget*>{button, first, second}) v->addWidget(w);
    window.show();
    ASSERT_TRUE(active(&window));
    EXPECT_TRUE(test::waitUntil([&] { return first->hasFocus(); }, test::kSlowMachineMs)) << "shown, it takes the keyboard";
    second->setFocus();
    window.close();
    QCoreApplication::processEvents();
    window.show();
    ASSERT_TRUE(active(&window));
    EXPECT_TRUE(test::waitUntil([&] { return first->hasFocus(); }, test::kSlowMachineMs)) << "not in the field left last";
    // The code that shows it may give the keyboard to a field of its choice.
    window.close();
    QCoreApplication::processEvents();
    second->setFocus();
    window.show();
    ASSERT_TRUE(active(&window));
    QCoreApplication::processEvents();
    EXPECT_TRUE(second->hasFocus());
}

TEST_F(KeyboardTest, TheKeyboardGoesBackToTheWindowThatHadItWhenADialogOrWindowCloses)
{
    Column main{new QLineEdit};
    ASSERT_TRUE(main.shown);
    // A tool window of the main window has the keyboard when it opens a dialog, then a window of its own.
    QWidget tool(&main.window, Qt::Tool);
    auto* field = new QLineEdit;
    (new QVBoxLayout(&tool))->addWidget(field);
    tool.show();
    ASSERT_TRUE(active(&tool));
    for (const bool modal : {true, false}) {
        SCOPED_TRACE(modal ? "a dialog" : "a window");
        QDialog opened(&tool);
        (new QVBoxLayout(&opened))->addWidget(new QLineEdit);
        if (modal) {
            QTimer::singleShot(0, &opened, [&] {
                if (active(&opened)) opened.reject();
            });
            opened.exec();
        } else {
            opened.show();
            ASSERT_TRUE(active(&opened));
            opened.close();
        }
        EXPECT_TRUE(active(&tool));
        EXPECT_TRUE(field->hasFocus());
    }
}

// Where the window that had the keyboard has gone meanwhile, the keyboard goes back to the one that had it before.
TEST_F(KeyboardTest, TheKeyboardGoesBackPastAWindowThatHasGone)
{
    auto* field = new QLineEdit;
    Column report{field};
    ASSERT_TRUE(report.shown);
    field->setFocus();
    // A file dialog of the report closes, and its board comes up at once, before the window server has said which
    // window is active now: Qt still counts the closed dialog as active.
    QDialog dialog(&report.window);
    dialog.show();
    ASSERT_TRUE(active(&dialog));
    QWidget board(&report.window, Qt::Tool);
    (new QVBoxLayout(&board))->addWidget(new QPushButton(QStringLiteral("Изход")));
    dialog.hide();
    board.show();
    ASSERT_TRUE(active(&board));
    // The board closed, the report has the keyboard again, in its field.
    board.close();
    EXPECT_TRUE(active(&report.window));
    EXPECT_TRUE(field->hasFocus());

    // An opener closed while the window it opened is still up: that window, closed, gives the keyboard to the
    // opener's opener.
    QWidget second(&report.window, Qt::Tool);
    (new QVBoxLayout(&second))->addWidget(new QLineEdit);
    second.show();
    ASSERT_TRUE(active(&second));
    QWidget third(&report.window, Qt::Tool);
    (new QVBoxLayout(&third))->addWidget(new QLineEdit);
    third.show();
    ASSERT_TRUE(active(&third));
    second.hide();
    QCoreApplication::processEvents();
    third.close();
    EXPECT_TRUE(active(&report.window));
}

// A window made active while a menu is open (Qt takes no word of it then) has the keyboard once the menu closes.
TEST_F(KeyboardTest, AWindowMadeActiveWhileAMenuWasOpenHasTheKeyboardOnceItCloses)
{
    auto* first = new QLineEdit;
    Column opener{first};
    ASSERT_TRUE(opener.shown);
    QMenu menu;
    menu.addAction(QStringLiteral("Изход"));
    menu.popup(opener.window.mapToGlobal(QPoint(10, 10)));
    ASSERT_TRUE(test::waitUntil([&] { return QApplication::activePopupWidget() == &menu; }, test::kSlowMachineMs));
    QWidget welcome(nullptr, Qt::Tool);
    auto* tree = new QListWidget;
    (new QVBoxLayout(&welcome))->addWidget(tree);
    welcome.show();
    welcome.activateWindow();
    QCoreApplication::processEvents();
    menu.close();
    EXPECT_TRUE(active(&welcome));
    EXPECT_TRUE(test::waitUntil([&] { return tree->hasFocus(); }, test::kSlowMachineMs));
}

// F10 and Alt alone in a window of the program's other than the main window open the main window's first menu; the
// window keeps the keyboard once the menu closes. Alt with a letter opens nothing.
TEST_F(KeyboardTest, F10AndAltAloneInAnotherWindowOpenTheMainWindowsMenus)
{
    QMainWindow main;
    QMenu* file = main.menuBar()->addMenu(QStringLiteral("&Създаване"));
    file->addAction(QStringLiteral("Нов преглед"));
    main.setCentralWidget(new QLineEdit);
    ui::reachMenusByKeyboard(main);
    main.show();
    auto* name = new QLineEdit;
    Column page{name};
    ASSERT_TRUE(page.shown);
    name->setFocus();
    const auto altAlone = [](QWidget* w, Qt::Key other = Qt::Key_unknown) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Alt, Qt::AltModifier);
        QApplication::sendEvent(w, &press);
        if (other != Qt::Key_unknown) QTest::keyClick(w, other, Qt::AltModifier);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Alt, Qt::NoModifier);
        QApplication::sendEvent(w, &release);
    };
    for (const char* how : {"F10", "Alt"}) {
        SCOPED_TRACE(how);
        if (QString::fromLatin1(how) == QLatin1String("F10")) QTest::keyClick(name, Qt::Key_F10);
        else altAlone(name);
        ASSERT_TRUE(test::waitUntil([&] { return QApplication::activePopupWidget() == file; }, test::kSlowMachineMs));
        QTest::keyClick(file, Qt::Key_Escape);
        ASSERT_TRUE(test::waitUntil([&] { return !QApplication::activePopupWidget(); }, test::kSlowMachineMs));
        EXPECT_TRUE(active(&page.window));
        EXPECT_TRUE(name->hasFocus());
    }
    altAlone(name, Qt::Key_N);
    QCoreApplication::processEvents();
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << "Alt with a letter is the window's own";
}

// The main window's menus take the keyboard as Alt alone gives them: the first menu marked, none opened.
TEST_F(KeyboardTest, TheMenuBarTakesTheKeyboardAsAltAloneGivesIt)
{
    QMainWindow main;
    QMenu* file = main.menuBar()->addMenu(QStringLiteral("&Създаване"));
    file->addAction(QStringLiteral("Нов преглед"));
    main.menuBar()->addMenu(QStringLiteral("&Прозорци"));
    auto* workspace = new QWidget;
    workspace->setFocusPolicy(Qt::StrongFocus);
    main.setCentralWidget(workspace);
    main.show();
    main.activateWindow();
    ASSERT_TRUE(active(&main));
    workspace->setFocus();
    ui::keyboardToMenuBar(main);
    EXPECT_TRUE(main.menuBar()->hasFocus());
    EXPECT_EQ(main.menuBar()->activeAction(), file->menuAction());
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    // Escape lets it go, to where the keyboard was.
    QTest::keyClick(main.menuBar(), Qt::Key_Escape);
    EXPECT_EQ(main.menuBar()->activeAction(), nullptr);
    EXPECT_TRUE(workspace->hasFocus());
}

TEST_F(KeyboardTest, WhatIsTypedBeforeAWindowAskedForIsActiveReachesIt)
{
    auto* typedBefore = new QLineEdit;
    Column old{typedBefore};
    ASSERT_TRUE(old.shown);
    typedBefore->setFocus();
    QWidget card;
    auto* egn = new QLineEdit;
    (new QVBoxLayout(&card))->addWidget(egn);
    card.show();
    ui::takeKeyboard(&card);
    // Keys of the old window's box, before the new window is made active.
    QTest::keyClicks(typedBefore, QStringLiteral("7501"));
    EXPECT_TRUE(typedBefore->text().isEmpty());
    EXPECT_EQ(egn->text(), QLatin1String("7501"));
    ASSERT_TRUE(active(&card));
    QTest::keyClicks(egn, QStringLiteral("01"));
    EXPECT_EQ(egn->text(), QLatin1String("750101"));
    // Once it is active, the old window's keys are its own again.
    QTest::keyClicks(typedBefore, QStringLiteral("x"));
    EXPECT_EQ(typedBefore->text(), QLatin1String("x"));
}

// The frame drawn around a box as the style draws it with and without the keyboard's focus.
QImage frameOf(QWidget* box, bool focused)
{
    QStyleOptionFrame option;
    option.initFrom(box);
    option.rect = QRect(0, 0, 120, 60);
    option.lineWidth = 1;
    option.frameShape = QFrame::StyledPanel;
    option.state.setFlag(QStyle::State_HasFocus, focused);
    QImage image(120, 60, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    box->style()->drawPrimitive(QStyle::PE_Frame, &option, &p, box);
    return image;
}

TEST_F(KeyboardTest, ATextAreaAndAListShowThatTheyHaveTheKeyboard)
{
    ui::showFocusOnEveryBox(*qApp);
    QPlainTextEdit text;
    QListWidget list;
    QLineEdit line;
    for (QWidget* box : std::initializer_list<QWidget*>{&text, &list}) {
        SCOPED_TRACE(box->metaObject()->className());
        EXPECT_NE(frameOf(box, true), frameOf(box, false));
    }
    // As a one-line box shows it.
    QStyleOptionFrame option;
    option.initFrom(&line);
    option.rect = QRect(0, 0, 120, 60);
    option.state |= QStyle::State_HasFocus;
    QImage lineFrame(120, 60, QImage::Format_ARGB32);
    lineFrame.fill(Qt::white);
    {
        QPainter p(&lineFrame);
        line.style()->drawPrimitive(QStyle::PE_FrameLineEdit, &option, &p, &line);
    }
    EXPECT_EQ(frameOf(&text, true), lineFrame);
}

}  // namespace
