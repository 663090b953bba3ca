// On an X server with a window manager, what the user does while a call to the database waits on the window's
// thread: clicks and keys (made through the X server, as a user's are) reach their widgets in their order once the
// call has ended, with nothing more from the user, and after a box that the code of the call opens is answered, never
// in it; a window shown again from the taskbar meanwhile runs its show handler after the call; a question that code
// running meanwhile asks is answered by keyboard and mouse.
#include <gtest/gtest.h>

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>
#include <QWindow>
#include <atomic>
#include <functional>
#include <thread>
#include <xcb/xcb.h>

#include "app/WindowManager.h"
#include "fixtures/LoopTurned.h"
#include "platform/db/CallWatch.h"
#include "platform/db/DbError.h"
#include "platform/ui/CallWait.h"
#include "platform/ui/Messages.h"

using namespace quorvel;

namespace {

// Runs xdotool, the X server's stand-in for the user (from any thread); true when it did what it was asked.
bool xdotool(const QStringList& args)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("LD_PRELOAD"));  // the test programs' own library is not xdotool's
    p.setProcessEnvironment(env);
    p.start(QStringLiteral("xdotool"), args);
    return p.waitForFinished(test::kSlowMachineMs) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

QString id(const QWidget& w) { return QString::number(w.winId()); }

// Notes when the program has read from the X server a change of a window's name made after the user's input: the
// X server sends a client its events in their order, so the input has reached the program by then.
class NameChangeSeen : public QAbstractNativeEventFilter {
public:
    explicit NameChangeSeen(WId window) : window_(window) { qApp->installNativeEventFilter(this); }
    ~NameChangeSeen() override { qApp->removeNativeEventFilter(this); }
    std::atomic<bool> seen{false};

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        if (type != "xcb_generic_event_t") return false;
        const auto* e = static_cast<const xcb_generic_event_t*>(message);
        if ((e->response_type & ~0x80) != XCB_PROPERTY_NOTIFY) return false;
        const auto* p = static_cast<const xcb_property_notify_event_t*>(message);
        if (p->window == window_ && p->atom == XCB_ATOM_WM_NAME) seen = true;
        return false;
    }

private:
    WId window_;
};

// Waits on another thread than the window's until done holds, at most the slow machine's margin.
bool meanwhileUntil(const std::function<bool()>& done)
{
    for (int waited = 0; !done() && waited < test::kSlowMachineMs; waited += 5) QThread::msleep(5);
    return done();
}

// A call of the window's thread during which the user does what input does through the X server; the call lasts
// until the program has read it all from the X server.
::testing::AssertionResult callWithInput(QWidget& window, const std::function<bool()>& input)
{
    NameChangeSeen marker(window.winId());
    bool made = false, reached = false;
    db::runAsCall([&] {
        made = input();
        made = xdotool({QStringLiteral("set_window"), QStringLiteral("--name"), QStringLiteral("marker"), id(window)}) &&
               made;
        reached = meanwhileUntil([&marker] { return marker.seen.load(); });
    });
    if (!made) return ::testing::AssertionFailure() << "xdotool failed";
    if (!reached) return ::testing::AssertionFailure() << "the input did not reach the program";
    return ::testing::AssertionSuccess();
}

// Shows window active, as after the user's click on it.
::testing::AssertionResult showActive(QWidget& window)
{
    window.show();
    if (!test::wm::settle(&window)) return ::testing::AssertionFailure() << "the window was not framed";
    window.activateWindow();
    if (!test::waitUntil([&window] { return QApplication::activeWindow() == &window; }))
        return ::testing::AssertionFailure() << "the window did not become active";
    return ::testing::AssertionSuccess();
}

QStringList typing(const char* text) { return {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), QString::fromLatin1(text)}; }

// The point is taken within the widget's window as the X server has it, not from where the program last heard the
// window was: a box the window manager is still placing may not have told its new place yet.
QStringList clickOn(const QWidget& w)
{
    const QPoint at = w.mapTo(w.window(), w.rect().center());
    return {QStringLiteral("mousemove"), QStringLiteral("--window"), id(*w.window()), QStringLiteral("--sync"),
            QString::number(at.x()), QString::number(at.y()), QStringLiteral("click"), QStringLiteral("1")};
}

// Takes the keyboard and notes the keys it gets, with no timer of its own (a blinking cursor would wake the event
// loop and hide a loop that waits for a further event).
class KeyTaker : public QWidget {
public:
    explicit KeyTaker(QWidget* parent) : QWidget(parent)
    {
        setFocusPolicy(Qt::StrongFocus);
        setMinimumSize(300, 60);
    }
    QStringList seen;
    int duringCall = 0;

protected:
    void keyPressEvent(QKeyEvent* e) override
    {
        if (ui::callUnderWay()) ++duringCall;
        seen << e->text();
    }
};

}  // namespace

TEST(WindowManager, ClicksAndKeysMadeDuringACallReachTheirWidgetsInOrderOnceItHasEndedWithNothingMore)
{
    ASSERT_TRUE(test::wm::running());
    QWidget window;
    auto* keys = new KeyTaker(&window);
    auto* button = new QPushButton(QStringLiteral("Запис"), &window);
    button->setFocusPolicy(Qt::NoFocus);  // the keys typed after the click stay with the key taker
    auto* column = new QVBoxLayout(&window);
    column->addWidget(keys);
    column->addWidget(button);
    window.resize(400, 200);
    ASSERT_TRUE(showActive(window));
    keys->setFocus();
    QObject::connect(button, &QPushButton::clicked, keys, [keys] {
        if (ui::callUnderWay()) ++keys->duringCall;
        keys->seen << QStringLiteral("click");
    });

    ASSERT_TRUE(callWithInput(window, [&] { return xdotool(typing("ab")) && xdotool(clickOn(*button)) && xdotool(typing("12")); }));
    // The user does nothing more: the next turns of the event loop bring what was clicked and typed.
    for (int turn = 0; turn < 5; ++turn) QCoreApplication::processEvents();
    EXPECT_EQ(keys->seen.join(",").toStdString(), "a,b,click,1,2");
    EXPECT_EQ(keys->duringCall, 0) << "input reached the window while the call waited";
}

TEST(WindowManager, ClicksAndKeysMadeDuringACallReachTheirWindowAfterABoxOpenedByTheCallsCodeIsAnswered)
{
    ASSERT_TRUE(test::wm::running());
    ui::setMessageSink(nullptr);  // the real boxes
    QWidget window;
    auto* edit = new QLineEdit(&window);
    auto* exit = new QPushButton(QStringLiteral("Изход"), &window);
    auto* column = new QVBoxLayout(&window);
    column->addWidget(edit);
    column->addWidget(exit);
    window.resize(400, 200);
    ASSERT_TRUE(showActive(window));
    edit->setFocus();
    int returns = 0, exits = 0;
    QObject::connect(edit, &QLineEdit::returnPressed, &window, [&returns] { ++returns; });
    QObject::connect(exit, &QPushButton::clicked, &window, [&exits] { ++exits; });

    ASSERT_TRUE(callWithInput(window, [&] {
        return xdotool(typing("abc")) && xdotool({QStringLiteral("key"), QStringLiteral("Return")}) && xdotool(clickOn(*exit));
    }));
    // Nothing has moved under the code that made the call: the click on the button has not taken the focus yet.
    EXPECT_EQ(QApplication::focusWidget(), edit);
    // What the call came to is asked in a box at once, as a lost connection is told; the user answers it with
    // Escape once it holds the keyboard. The Return typed for the window must not answer it.
    bool escaped = false;
    const QMetaObject::Connection answer =
        QObject::connect(qApp, &QGuiApplication::focusWindowChanged, &window, [&escaped](QWindow* focus) {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (escaped || !box || !focus || box->windowHandle() != focus) return;
            escaped = true;
            QProcess::startDetached(QStringLiteral("env"), {QStringLiteral("-u"), QStringLiteral("LD_PRELOAD"),
                                                            QStringLiteral("xdotool"), QStringLiteral("key"),
                                                            QStringLiteral("Escape")});
        });
    const bool yes = ui::ask(QStringLiteral("Внимание!"), QStringLiteral("Да се запише ли прегледът?"));
    QObject::disconnect(answer);
    EXPECT_TRUE(escaped) << "the box never held the keyboard";
    EXPECT_FALSE(yes) << "a key typed for the window answered the box";
    EXPECT_TRUE(test::waitUntil([&exits] { return exits > 0; })) << "the click on \"Изход\" was lost";
    EXPECT_EQ(exits, 1);
    EXPECT_EQ(edit->text().toStdString(), "abc");
    EXPECT_EQ(returns, 1);
}

// Keys typed into one window, then a click into a box of another window and keys typed there, all during one call:
// each key reaches the window and the box it was typed into, in its order, once the call has ended.
TEST(WindowManager, KeysTypedIntoTwoWindowsDuringACallReachTheBoxesTheyWereTypedInto)
{
    ASSERT_TRUE(test::wm::running());
    QWidget sheet;
    sheet.setWindowTitle(QStringLiteral("Амбулаторен лист"));
    auto* history = new QLineEdit(&sheet);
    history->setObjectName(QStringLiteral("Анамнеза"));
    (new QVBoxLayout(&sheet))->addWidget(history);
    sheet.resize(400, 120);
    sheet.move(20, 20);
    QWidget card;
    card.setWindowTitle(QStringLiteral("Пациент"));
    auto* name = new QLineEdit(&card);
    auto* phone = new QLineEdit(&card);
    auto* column = new QVBoxLayout(&card);
    column->addWidget(name);
    column->addWidget(phone);
    card.resize(400, 160);
    card.move(480, 300);
    card.show();
    ASSERT_TRUE(test::wm::settle(&card));
    name->setFocus();
    ASSERT_TRUE(showActive(sheet));
    history->setFocus();

    ASSERT_TRUE(callWithInput(sheet, [&] { return xdotool(typing("abc")) && xdotool(clickOn(*phone)) && xdotool(typing("123")); }));
    for (int turn = 0; turn < 5; ++turn) QCoreApplication::processEvents();
    EXPECT_EQ(history->text().toStdString(), "abc");
    EXPECT_EQ(phone->text().toStdString(), "123");
    EXPECT_EQ(name->text().toStdString(), "");
}

// Clicks on a window's buttons during a call act once each after it, in their order: one whose handler makes a call of
// its own ("Създаване"), then "Изход", which closes the window.
TEST(WindowManager, ClicksOnCreateAndExitDuringACallActOnceEachAfterItAndTheWindowCloses)
{
    ASSERT_TRUE(test::wm::running());
    QWidget window;
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    auto* create = new QPushButton(QStringLiteral("Създаване"), &window);
    auto* exit = new QPushButton(QStringLiteral("Изход"), &window);
    auto* column = new QVBoxLayout(&window);
    column->addWidget(create);
    column->addWidget(exit);
    window.resize(400, 200);
    ASSERT_TRUE(showActive(window));
    QStringList done;
    QObject::connect(create, &QPushButton::clicked, &window, [&] {
        done << QStringLiteral("create");
        db::pauseAsCall(300);  // the new sheet's reads
    });
    QObject::connect(exit, &QPushButton::clicked, &window, [&] {
        done << QStringLiteral("exit");
        window.close();
    });

    ASSERT_TRUE(callWithInput(window, [&] { return xdotool(clickOn(*create)) && xdotool(clickOn(*exit)); }));
    EXPECT_TRUE(test::waitUntil([&] { return !window.isVisible(); })) << done.join(", ").toStdString();
    EXPECT_EQ(done.join(", ").toStdString(), "create, exit");
}

// What the program itself closes while a call waits (code running meanwhile: a box's button) is closed at once, and
// the window manager's close asked for meanwhile closes its window once the call has ended.
TEST(WindowManager, TheProgramsOwnCloseDuringACallIsDoneAtOnceAndTheWindowManagersAfterIt)
{
    ASSERT_TRUE(test::wm::running());
    QWidget byProgram, byManager;
    byProgram.setWindowTitle(QStringLiteral("Справка"));
    byManager.setWindowTitle(QStringLiteral("Пациенти"));
    for (QWidget* w : {&byProgram, &byManager}) {
        w->resize(300, 150);
        w->show();
        ASSERT_TRUE(test::wm::settle(w));
    }
    ASSERT_TRUE(showActive(byManager));
    struct Closer : QObject {
        QWidget* window = nullptr;
        std::atomic<bool> closed{false};
        bool event(QEvent* e) override
        {
            if (e->type() != QEvent::UpdateRequest) return QObject::event(e);
            window->close();
            closed = !window->isVisible();
            return true;
        }
    } closer;
    closer.window = &byProgram;
    bool closedAtOnce = false, managerHeld = false;
    ASSERT_TRUE(callWithInput(byManager, [&] {
        QCoreApplication::postEvent(&closer, new QEvent(QEvent::UpdateRequest));
        closedAtOnce = meanwhileUntil([&closer] { return closer.closed.load(); });
        // Alt+F4 through the X server to the active window, as the user presses it: the window manager asks it to close.
        const bool asked = xdotool({QStringLiteral("key"), QStringLiteral("alt+F4")});
        QThread::msleep(300);
        managerHeld = byManager.isVisible();
        return asked;
    }));
    EXPECT_TRUE(closedAtOnce) << "the program's own close waited for the call";
    EXPECT_TRUE(managerHeld) << "the window manager's close came inside the call";
    EXPECT_TRUE(test::waitUntil([&] { return !byManager.isVisible(); })) << "the window manager's close was lost";
}

TEST(WindowManager, AWindowShownAgainFromTheTaskbarDuringACallRunsItsShowHandlerAfterTheCall)
{
    ASSERT_TRUE(test::wm::running());
    // A window whose show handler reads the database (as the patient list and the users' window do).
    struct ReadsOnShow : QWidget {
        struct Shown {
            bool duringCall, spontaneous, read;
        };
        std::vector<Shown> shown;
        void showEvent(QShowEvent* e) override
        {
            bool read = true;
            try {
                db::runAsCall([] {});
            } catch (const db::DbError&) {
                read = false;
            }
            shown.push_back({ui::callUnderWay(), e->spontaneous(), read});
        }
    } window;
    window.setWindowTitle(QStringLiteral("Пациенти"));
    window.resize(400, 200);
    ASSERT_TRUE(showActive(window));
    ASSERT_TRUE(xdotool({QStringLiteral("windowminimize"), QStringLiteral("--sync"), id(window)}));
    ASSERT_TRUE(test::waitUntil([&window] { return window.isMinimized(); })) << "the window was not minimized";
    window.shown.clear();

    // The window manager shows it again while the call waits; the call lasts until the program has read that.
    std::atomic<bool> restored{false};
    QObject::connect(window.windowHandle(), &QWindow::windowStateChanged, &window,
                     [&restored](Qt::WindowState state) { restored = state != Qt::WindowMinimized; });
    bool made = false, reached = false;
    db::runAsCall([&] {
        made = xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), id(window)});
        reached = meanwhileUntil([&restored] { return restored.load(); });
    });
    ASSERT_TRUE(made) << "xdotool failed";
    ASSERT_TRUE(reached) << "the window was not shown again";
    ASSERT_TRUE(test::waitUntil([&window] { return !window.shown.empty(); })) << "the show handler never ran";
    EXPECT_FALSE(window.shown.front().duringCall) << "the show handler ran inside the call";
    EXPECT_TRUE(window.shown.front().read) << "the show handler's read was refused";
    EXPECT_TRUE(window.shown.front().spontaneous) << "the handler can no longer tell a window shown again";
}

TEST(WindowManager, AQuestionAskedWhileACallWaitsIsAnsweredByKeyboardAndMouse)
{
    ASSERT_TRUE(test::wm::running());
    ui::setMessageSink(nullptr);  // the real boxes
    struct Case {
        const char* what;
        std::function<bool()> ask;
        std::function<QStringList(QMessageBox&)> answer;  // what the user does, seen from the box
        bool expected;
    } cases[] = {
        {"Enter takes the default", [] { return ui::ask(QStringLiteral("Внимание!"), QStringLiteral("Продължаване?")); },
         [](QMessageBox&) { return QStringList{QStringLiteral("key"), QStringLiteral("Return")}; }, true},
        {"Escape cancels", [] { return ui::ask(QStringLiteral("Внимание!"), QStringLiteral("Продължаване?")); },
         [](QMessageBox&) { return QStringList{QStringLiteral("key"), QStringLiteral("Escape")}; }, false},
        {"a click on Cancel", [] { return ui::ask(QStringLiteral("Внимание!"), QStringLiteral("Продължаване?")); },
         [](QMessageBox& box) { return clickOn(*box.button(QMessageBox::Cancel)); }, false},
        {"a bare box, Enter takes its default",
         [] {
             QMessageBox box(QMessageBox::Question, QStringLiteral("Внимание!"), QStringLiteral("Продължаване?"),
                             QMessageBox::Ok | QMessageBox::Cancel);
             box.setDefaultButton(QMessageBox::Ok);
             return box.exec() == QMessageBox::Ok;
         },
         [](QMessageBox&) { return QStringList{QStringLiteral("key"), QStringLiteral("Return")}; }, true},
        {"a click on the button that throws work away",
         [] {
             return ui::keepOrDiscard(QStringLiteral("Внимание!"), QStringLiteral("Да се запази ли написаното?"),
                                      QStringLiteral("Не запазвай"));
         },
         [](QMessageBox& box) {
             for (QAbstractButton* b : box.buttons())
                 if (box.buttonRole(b) == QMessageBox::DestructiveRole) return clickOn(*b);
             return QStringList{};
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QWidget window;
        window.resize(400, 200);
        ASSERT_TRUE(showActive(window));
        // Code that runs while the call waits (here on the update request the windows' repainting gets) asks.
        struct Asker : QObject {
            std::function<bool()> ask;
            std::atomic<bool> answered{false};
            bool answer = false;
            bool event(QEvent* e) override
            {
                if (e->type() != QEvent::UpdateRequest) return QObject::event(e);
                answer = ask();
                answered = true;
                return true;
            }
        } asker;
        asker.ask = c.ask;
        // The user answers once the box holds the keyboard (the box's window has the focus).
        QStringList doing;
        std::atomic<bool> ready{false};
        QPointer<QMessageBox> shown;
        const QMetaObject::Connection watch =
            QObject::connect(qApp, &QGuiApplication::focusWindowChanged, &window, [&](QWindow* focus) {
                auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                if (ready || !box || !focus || box->windowHandle() != focus) return;
                shown = box;
                doing = c.answer(*box);
                ready = true;
            });
        bool made = false, answeredInTime = false;
        std::atomic<bool> forced{false};
        db::runAsCall([&] {
            QCoreApplication::postEvent(&asker, new QEvent(QEvent::UpdateRequest));
            if (meanwhileUntil([&ready] { return ready.load(); })) made = xdotool(doing);
            answeredInTime = meanwhileUntil([&asker] { return asker.answered.load(); });
            if (!answeredInTime) {
                // A box nobody can answer would keep the call from ever ending.
                forced = true;
                QMetaObject::invokeMethod(shown.data(), "reject", Qt::QueuedConnection);
                meanwhileUntil([&asker] { return asker.answered.load(); });
            }
        });
        QObject::disconnect(watch);
        EXPECT_TRUE(ready) << "the box never held the keyboard";
        EXPECT_TRUE(made) << "xdotool failed";
        EXPECT_FALSE(forced) << "the box could not be answered";
        EXPECT_EQ(asker.answer, c.expected);
    }
}
