// The window's thread while a call waits: nothing the program queued runs meanwhile, and a call made by a window
// that is being deleted (a window that closes its own connection in its destructor, deleted with the main window it
// belongs to: the program's end, a test's tear-down) delivers nothing to the half-deleted window. Qt may have queued a
// polish for the main window, which walks its children; some of them are gone by then.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <atomic>
#include <chrono>
#include <csignal>
#include <functional>
#include <memory>
#include <thread>

#include "fixtures/LoopTurned.h"
#include "fixtures/Timing.h"
#include "platform/db/CallWatch.h"
#include "platform/db/ConnectionLoss.h"
#include "platform/db/DbError.h"
#include "platform/os/TerminationSignals.h"
#include "platform/ui/CallWait.h"
#include "platform/ui/HeldPostedEvents.h"
#include "platform/ui/Messages.h"

using namespace quorvel;

namespace {

// A window with a connection of its own, closed when the window is deleted: the closing is a call that lasts
// until the wait has handled the window thread's events at least once.
class ClosesItsConnection : public QWidget {
public:
    ClosesItsConnection(QWidget* parent, test::LoopTurned& turned) : QWidget(parent), turned_(turned) {}
    ~ClosesItsConnection() override
    {
        turned_.arm();
        db::runAsCall([this] { handled = turned_.waitReached(); });
    }
    static inline bool handled = false;

private:
    test::LoopTurned& turned_;
};

}  // namespace

TEST(CallWait, ACallMadeWhileAWindowIsDeletedDeliversNothingQueuedToTheHalfDeletedWindow)
{
    test::LoopTurned turned;
    auto* main = new QMainWindow;
    main->setCentralWidget(new QWidget);
    new ClosesItsConnection(main, turned);
    main->show();
    ASSERT_TRUE(test::waitUntil([&] { return main->isVisible(); }));
    QCoreApplication::processEvents();
    // What Qt queues when a window's children change: a polish of the window, walking its children.
    QCoreApplication::postEvent(main, new QEvent(QEvent::PolishRequest));

    ClosesItsConnection::handled = false;
    delete main;  // the process ends here if the polish reaches the half-deleted window
    EXPECT_TRUE(ClosesItsConnection::handled) << "the wait never handled the window thread's events";
    EXPECT_FALSE(ui::callUnderWay());
}

// What the program queues on the window's thread before or while a call waits there runs once the call has ended, in
// the order it was queued, and not inside the wait: a zero-time timer, a queued call, a worker's end, a call through
// afterCalls. Each tries the database as well: inside the wait that would be refused as a program fault.
TEST(CallWait, QueuedWorkOfTheProgramRunsOnlyAfterTheCallInItsOrder)
{
    QObject context;
    QStringList ran;
    const auto note = [&ran](const char* what) {
        QString line = QString::fromLatin1(what);
        if (ui::callUnderWay()) line += QStringLiteral(" (during the call)");
        try {
            db::runAsCall([] {});
        } catch (const db::DbError&) {
            line += QStringLiteral(" (its read refused)");
        }
        ran << line;
    };
    QTimer::singleShot(0, &context, [&] { note("zero-time timer"); });
    QMetaObject::invokeMethod(&context, [&] { note("queued call"); }, Qt::QueuedConnection);
    std::atomic<bool> go{false};
    std::unique_ptr<QThread> worker(QThread::create([&go] {
        while (!go) QThread::msleep(1);
    }));
    QObject::connect(worker.get(), &QThread::finished, &context, [&] { note("worker's end"); });
    worker->start();
    test::LoopTurned turned;
    bool sawEveryTurn = true;
    db::runAsCall([&] {
        // The wait turns with the timer and the queued call in the queue, then with the worker's end in it too.
        turned.arm();
        sawEveryTurn = turned.waitReached();
        go = true;
        worker->wait();
        ui::afterCalls(&context, [&] { note("afterCalls"); });
        turned.arm();
        sawEveryTurn = turned.waitReached() && sawEveryTurn;
    });
    ran << QStringLiteral("after the call");
    EXPECT_TRUE(sawEveryTurn) << "the wait did not turn";
    EXPECT_TRUE(test::waitUntil([&] { return ran.size() == 5; })) << ran.join(" / ").toStdString();
    EXPECT_EQ(ran.join(" / ").toStdString(), "after the call / zero-time timer / queued call / worker's end / afterCalls");
}

namespace {

// A call of the window's thread to a server whose fresh connections attach but never answer a look (the test's own
// answer to the watch's questions) until the test says otherwise: nothing proves its connection dead or alive.
class CallNobodyCanJudge {
public:
    CallNobodyCanJudge()
    {
        db::setCallWatchTimes({100, 1, 1000, 200});
        db::detail::setServerAskerForTests([answers = answers_](const QString&, const db::detail::ServerQuestion&,
                                                                std::atomic<bool>& attached) {
            attached = true;
            while (!*answers) QThread::msleep(10);
            return db::detail::ServerAnswer::Busy;
        });
        db::setCallWatchObserver([this](const db::CallWatchEvent& e) {
            if (e.kind == db::CallWatchEvent::Kind::GivenUp) givenUp = true;
        });
    }
    ~CallNobodyCanJudge()
    {
        *answers_ = true;
        db::setCallWatchObserver({});
        db::detail::setServerAskerForTests({});
        db::setCallWatchTimes({});
    }
    // The server answers the watch's questions from now on: it works for the call.
    void serverAnswers() { *answers_ = true; }

    // Makes the call: it lasts until the watch closes it, or until over() says so; whether the watch closed it.
    bool call(const QString& path, const std::function<bool()>& over)
    {
        db::detail::WatchedCall watched(nullptr, nullptr, 0, path, {}, db::detail::CallKind::Work);
        db::runAsCall([&] {
            while (!watched.aborted() && !over()) QThread::msleep(10);
            watched.ended();  // as every call of the data layer tells it, the moment its work returns
        });
        return watched.aborted();
    }

    std::atomic<bool> givenUp{false};

private:
    std::shared_ptr<std::atomic<bool>> answers_ = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace

// The doctor decides about a call that nothing proves dead or alive, in a box shown during the wait: giving up closes
// the connection (the call ends as a lost one). Where the wait cannot show a box (an event loop whose posted events
// cannot be held), the call is given up without one.
TEST(CallWait, TheDoctorDecidesAboutACallNothingProvesDeadOrAliveInABoxDuringTheWait)
{
    ui::RecordingSink messages;  // gives the connection up
    CallNobodyCanJudge server;
    // Bounded: a doctor never asked (and a call never given up) fails here instead of waiting for good.
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(server.call(QStringLiteral("192.0.2.31/3050:/data/decided.fdb"),
                            [&clock] { return clock.elapsed() > test::kSlowMachineMs; }));
    EXPECT_TRUE(server.givenUp);
    if (!ui::detail::postedEventsCanBeHeld()) {
        EXPECT_TRUE(messages.records.empty()) << messages.texts().join(" / ").toStdString();
        return;
    }
    ASSERT_EQ(messages.records.size(), 1u) << messages.texts().join(" / ").toStdString();
    EXPECT_EQ(messages.records[0].kind, ui::MessageRecord::Kind::Question);
    EXPECT_TRUE(messages.records[0].text.contains("192.0.2.31")) << messages.records[0].text.toStdString();
}

namespace {

// The real box of the doctor, seen from the outside: when it came and went (by the wait's own clock), and a rescue that
// closes it after the slow machine's margin, so that a box that never closes by itself fails the case instead of
// holding it.
struct DoctorsBox : QObject {
    std::atomic<bool> seen{false}, gone{false}, forced{false};
    std::atomic<qint64> goneAtMs{0};
    DoctorsBox() { qApp->installEventFilter(this); }
    ~DoctorsBox() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* o, QEvent* e) override
    {
        auto* box = qobject_cast<QMessageBox*>(o);
        if (!box) return false;
        if (e->type() == QEvent::Show && !seen) {
            seen = true;
            // A timer of the box's own reaches it while everything else waits.
            auto* rescue = new QTimer(box);
            rescue->setSingleShot(true);
            QObject::connect(rescue, &QTimer::timeout, box, [this, box] {
                forced = true;
                box->reject();
            });
            rescue->start(test::kSlowMachineMs);
        }
        if (e->type() == QEvent::Hide && seen && !gone) {
            goneAtMs = monotonicMs();
            gone = true;
        }
        return false;
    }
    static qint64 monotonicMs()
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
};

}  // namespace

// The box that asks closes by itself, as if waiting on had been chosen, when the server answers meanwhile: the call
// goes on to its end, nothing closed.
TEST(CallWait, TheDoctorsBoxClosesByItselfWhenTheServerAnswersMeanwhile)
{
    if (!ui::detail::postedEventsCanBeHeld()) GTEST_SKIP() << "no box is shown where posted events cannot be held";
    ui::setMessageSink(nullptr);  // the real box
    CallNobodyCanJudge server;
    DoctorsBox box;
    std::thread answer([&] {
        for (int waited = 0; !box.seen && waited < test::kSlowMachineMs; waited += 10) QThread::msleep(10);
        server.serverAnswers();
    });
    QElapsedTimer clock;
    clock.start();
    const bool closed = server.call(QStringLiteral("192.0.2.32/3050:/data/answered.fdb"), [&] {
        return box.gone.load() || clock.elapsed() > 2 * test::kSlowMachineMs;
    });
    answer.join();
    EXPECT_TRUE(box.seen) << "the doctor was never asked";
    EXPECT_TRUE(box.gone) << "the box stayed";
    EXPECT_FALSE(box.forced) << "the box did not close by itself";
    EXPECT_FALSE(closed) << "the call was closed";
    EXPECT_FALSE(server.givenUp);
}

// The call's own answer comes while the doctor's box is up: the box closes the moment the call has ended, and nothing
// of the watch acts on the call any more (a call that got its answer is never cut), however long the server goes on
// saying nothing to the watch's questions.
TEST(CallWait, TheDoctorsBoxClosesTheMomentTheCallsOwnAnswerComesAndTheCallIsNeverCut)
{
    if (!ui::detail::postedEventsCanBeHeld()) GTEST_SKIP() << "no box is shown where posted events cannot be held";
    ui::setMessageSink(nullptr);  // the real box
    CallNobodyCanJudge server;    // the watch's questions stay unanswered throughout
    DoctorsBox box;
    std::atomic<qint64> answeredAtMs{0};
    QElapsedTimer clock;
    clock.start();
    const bool closed = server.call(QStringLiteral("192.0.2.34/3050:/data/answereditself.fdb"), [&] {
        // The answer comes once the doctor is asked (or, where he never is, after the slow machine's margin).
        if (!box.seen && clock.elapsed() < test::kSlowMachineMs) return false;
        answeredAtMs = DoctorsBox::monotonicMs();
        return true;
    });
    EXPECT_TRUE(box.seen) << "the doctor was never asked";
    EXPECT_TRUE(box.gone) << "the box stayed after the call";
    EXPECT_FALSE(box.forced) << "the box did not close by itself once the call had ended";
    if (box.gone && !box.forced) {
        EXPECT_LE(box.goneAtMs - answeredAtMs, test::kSpanMarginMs) << "the box stayed after the call's answer";
    }
    EXPECT_FALSE(closed) << "the call that got its answer was cut";
    EXPECT_FALSE(server.givenUp);
}

// The program asked to end while the doctor's box of a call that shows no sign is open: the box closes, the call is
// given up, and the request reaches the program (which then ends as it always does on it).
TEST(CallWait, AnEndAskedForWhileTheDoctorsBoxIsOpenClosesItAndGivesTheCallUp)
{
    if (!ui::detail::postedEventsCanBeHeld()) GTEST_SKIP() << "no box is shown where posted events cannot be held";
    ui::setMessageSink(nullptr);  // the real box
    int told = 0;
    {
        os::TerminationSignals termination;
        QObject::connect(&termination, &os::TerminationSignals::terminationRequested, [&told] { ++told; });
        CallNobodyCanJudge server;
        // The end is asked for once the box is up.
        struct AskToEnd : QObject {
            bool eventFilter(QObject* o, QEvent* e) override
            {
                if (qobject_cast<QMessageBox*>(o) && e->type() == QEvent::Show) ::raise(SIGTERM);
                return false;
            }
        } ask;
        qApp->installEventFilter(&ask);
        QElapsedTimer clock;
        clock.start();
        const bool closed = server.call(QStringLiteral("192.0.2.33/3050:/data/ending.fdb"),
                                        [&] { return clock.elapsed() > test::kSlowMachineMs; });
        qApp->removeEventFilter(&ask);
        EXPECT_TRUE(closed) << "the call went on waiting";
        EXPECT_TRUE(server.givenUp);
        EXPECT_TRUE(test::waitUntil([&told] { return told == 1; }));
        // What the program then says of the connection it gave up: the windows close, and nothing typed is kept.
        const QString said = db::connectionLostText(QStringLiteral("192.0.2.33/3050:/data/ending.fdb"));
        EXPECT_FALSE(said.contains("запазено")) << said.toStdString();
        EXPECT_TRUE(said.contains("Програмата се затваря")) << said.toStdString();
    }
    // The process goes on with the next tests: the request is forgotten again.
    const os::TerminationSignals forget;
    ::signal(SIGTERM, SIG_DFL);
}

// Input as the window system hands it to the program: a mouse button handed over at once, and a key queued for the
// program's next turn of its event loop (Qt's own entries for them; a window system's keys are queued so).
Q_GUI_EXPORT void qt_handleMouseEvent(QWindow* window, const QPointF& local, const QPointF& global,
                                      Qt::MouseButtons state, Qt::MouseButton button, QEvent::Type type,
                                      Qt::KeyboardModifiers mods, int timestamp);
class QWindowSystemInterface {
public:
    struct AsynchronousDelivery {};
    template <typename Delivery>
    static bool handleKeyEvent(QWindow* window, QEvent::Type t, int k, Qt::KeyboardModifiers mods,
                               const QString& text = QString(), bool autorep = false, ushort count = 1);
};

namespace {

// Code that runs on the window's thread while a call waits there (the repaint requests the wait hands out): what the
// user does meanwhile, as the window system and the input method deliver it.
class DuringTheCall : public QObject {
public:
    explicit DuringTheCall(std::function<void()> input) : input_(std::move(input)) {}
    // From the call's thread: runs the input on the window's thread, and returns once it has run.
    bool run()
    {
        done_ = false;
        QCoreApplication::postEvent(this, new QEvent(QEvent::UpdateRequest));
        for (int waited = 0; !done_ && waited < test::kSlowMachineMs; waited += 2) QThread::msleep(2);
        return done_;
    }

protected:
    bool event(QEvent* e) override
    {
        if (e->type() != QEvent::UpdateRequest) return QObject::event(e);
        input_();
        done_ = true;
        return true;
    }

private:
    std::function<void()> input_;
    std::atomic<bool> done_{false};
};

void click(QWidget& w, int timestamp)
{
    QWindow* window = w.window()->windowHandle();
    const QPointF local = w.mapTo(w.window(), w.rect().center());
    const QPointF global = w.mapToGlobal(w.rect().center());
    qt_handleMouseEvent(window, local, global, Qt::LeftButton, Qt::LeftButton, QEvent::MouseButtonPress, {}, timestamp);
    qt_handleMouseEvent(window, local, global, {}, Qt::LeftButton, QEvent::MouseButtonRelease, {}, timestamp + 1);
}

void typeQueued(QWidget& window, Qt::Key key, const QString& text)
{
    QWindow* handle = window.windowHandle();
    using Async = QWindowSystemInterface::AsynchronousDelivery;
    QWindowSystemInterface::handleKeyEvent<Async>(handle, QEvent::KeyPress, key, Qt::NoModifier, text);
    QWindowSystemInterface::handleKeyEvent<Async>(handle, QEvent::KeyRelease, key, Qt::NoModifier, text);
}

}  // namespace

// During a call the doctor clicks into another box of the window and types a letter with a dead key (´ then e, as
// the us-intl layout and the compose input method make é): the input method sends the composed letter to the box
// that has the focus as it composes, and the click that will move the focus is held until the call has ended. The
// letter reaches the box it was typed into, after the click, never the box the focus was in when the call began.
TEST(CallWait, AComposedLetterTypedDuringACallReachesTheBoxItWasTypedIntoAfterTheClickThere)
{
    QWidget window;
    auto* history = new QLineEdit(&window);
    auto* name = new QLineEdit(&window);
    auto* column = new QVBoxLayout(&window);
    column->addWidget(history);
    column->addWidget(name);
    window.resize(300, 120);
    window.show();
    ASSERT_TRUE(test::waitUntil([&] { return window.windowHandle() && window.windowHandle()->isExposed(); }));
    QApplication::setActiveWindow(&window);
    history->setFocus();
    ASSERT_TRUE(test::waitUntil([&] { return QApplication::focusWidget() == history; }));

    DuringTheCall doctor([&] {
        click(*name, 1000);
        // What the compose input method does with the letter it made: it sends it to the focus object.
        QInputMethodEvent composed;
        composed.setCommitString(QStringLiteral("é"));
        QCoreApplication::sendEvent(QGuiApplication::focusObject(), &composed);
    });
    bool typed = false;
    db::runAsCall([&] { typed = doctor.run(); });
    ASSERT_TRUE(typed) << "the wait never ran the window's code";
    EXPECT_TRUE(test::waitUntil([&] { return !name->text().isEmpty() || !history->text().isEmpty(); }));
    EXPECT_EQ(name->text().toStdString(), "é");
    EXPECT_EQ(history->text().toStdString(), "");
    EXPECT_EQ(QApplication::focusWidget(), name);
}

// Keys typed during a call whose code then tells what it came to in a box (a lost connection's message): the keys
// reach the window's box once the box is answered, never the box, never lost. Without glib the wait cannot read the
// window system during the call, and the box's own event loop would read them first and drop them (its window
// blocked by the box): they are taken for the window before the box blocks it.
TEST(CallWait, KeysTypedDuringACallThatEndsInABoxReachTheirWindowAfterTheBox)
{
    ui::setMessageSink(nullptr);  // the real box
    QWidget window;
    auto* edit = new QLineEdit(&window);
    (new QVBoxLayout(&window))->addWidget(edit);
    window.resize(300, 80);
    window.show();
    ASSERT_TRUE(test::waitUntil([&] { return window.windowHandle() && window.windowHandle()->isExposed(); }));
    QApplication::setActiveWindow(&window);
    edit->setFocus();
    ASSERT_TRUE(test::waitUntil([&] { return QApplication::focusWidget() == edit; }));

    DuringTheCall doctor([&] {
        typeQueued(window, Qt::Key_A, QStringLiteral("а"));
        typeQueued(window, Qt::Key_B, QStringLiteral("б"));
    });
    bool typed = false;
    db::runAsCall([&] { typed = doctor.run(); });
    ASSERT_TRUE(typed) << "the wait never ran the window's code";
    // The box is answered a moment after it is up (by a timer of its own, which reaches it in its loop).
    struct AnswerTheBox : QObject {
        bool shown = false;
        bool eventFilter(QObject* o, QEvent* e) override
        {
            auto* box = qobject_cast<QMessageBox*>(o);
            if (!box || e->type() != QEvent::Show || shown) return false;
            shown = true;
            QTimer::singleShot(300, box, &QMessageBox::reject);
            return false;
        }
    } answer;
    qApp->installEventFilter(&answer);
    ui::showMessage(QStringLiteral("Внимание!"), QStringLiteral("Няма връзка със сървъра на базата данни."));
    qApp->removeEventFilter(&answer);
    EXPECT_TRUE(answer.shown) << "no box was shown";
    EXPECT_TRUE(test::waitUntil([&] { return edit->text().size() >= 2; })) << edit->text().toStdString();
    EXPECT_EQ(edit->text().toStdString(), "аб");
}

// A button pressed during a call and let go a moment after it ended, before the program is back in its event loop
// (the press held, the release read straight from the window system): the click acts once, after the call, as the
// press and the release come in their order.
TEST(CallWait, AButtonPressedDuringACallAndLetGoJustAfterItClicksOnce)
{
    QWidget window;
    auto* create = new QPushButton(QStringLiteral("Създаване"), &window);
    (new QVBoxLayout(&window))->addWidget(create);
    window.resize(300, 80);
    window.show();
    ASSERT_TRUE(test::waitUntil([&] { return window.windowHandle() && window.windowHandle()->isExposed(); }));
    QApplication::setActiveWindow(&window);
    int clicks = 0;
    QObject::connect(create, &QPushButton::clicked, [&clicks] { ++clicks; });
    QWindow* handle = window.windowHandle();
    const QPointF local = create->mapTo(&window, create->rect().center());
    const QPointF global = create->mapToGlobal(create->rect().center());

    DuringTheCall doctor([&] {
        qt_handleMouseEvent(handle, local, global, Qt::LeftButton, Qt::LeftButton, QEvent::MouseButtonPress, {}, 2000);
    });
    bool pressed = false;
    db::runAsCall([&] { pressed = doctor.run(); });
    ASSERT_TRUE(pressed) << "the wait never ran the window's code";
    qt_handleMouseEvent(handle, local, global, {}, Qt::LeftButton, QEvent::MouseButtonRelease, {}, 2001);
    EXPECT_TRUE(test::waitUntil([&] { return clicks > 0; })) << "the click was lost";
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(create->isDown());
}
