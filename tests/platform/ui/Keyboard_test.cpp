// The keyboard in every window: Return presses the button that has the keyboard, and in a one-line box the window's
// default button, in a window of its own as in a dialog (once); F10 opens the first menu on its first command; a
// window's first field is the first box that takes typing; a text area and a list that have the keyboard show it.
#include "platform/ui/Keyboard.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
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
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <memory>

#include "fixtures/Timing.h"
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
    static void SetUpTestSuite() { ui::pressButtonsByReturn(*qApp); }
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
