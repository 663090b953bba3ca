// The window's thread while a call waits: nothing the program queued runs meanwhile, and a call made by a window
// that is being deleted (a window that closes its own connection in its destructor, deleted with the main window it
// belongs to: the program's end, a test's tear-down) delivers nothing to the half-deleted window. Qt may have queued a
// polish for the main window, which walks its children; some of them are gone by then.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <csignal>
#include <functional>
#include <memory>
#include <thread>

#include "fixtures/LoopTurned.h"
#include "fixtures/Timing.h"
#include "platform/db/CallWatch.h"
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
    EXPECT_TRUE(server.call(QStringLiteral("192.0.2.31/3050:/data/decided.fdb"), [] { return false; }));
    EXPECT_TRUE(server.givenUp);
    if (!ui::detail::postedEventsCanBeHeld()) {
        EXPECT_TRUE(messages.records.empty()) << messages.texts().join(" / ").toStdString();
        return;
    }
    ASSERT_EQ(messages.records.size(), 1u) << messages.texts().join(" / ").toStdString();
    EXPECT_EQ(messages.records[0].kind, ui::MessageRecord::Kind::Question);
    EXPECT_TRUE(messages.records[0].text.contains("192.0.2.31")) << messages.records[0].text.toStdString();
}

// The box that asks closes by itself, as if waiting on had been chosen, when the server answers meanwhile: the call
// goes on to its end, nothing closed.
TEST(CallWait, TheDoctorsBoxClosesByItselfWhenTheServerAnswersMeanwhile)
{
    if (!ui::detail::postedEventsCanBeHeld()) GTEST_SKIP() << "no box is shown where posted events cannot be held";
    ui::setMessageSink(nullptr);  // the real box
    CallNobodyCanJudge server;
    // The box's own events, which reach it while everything else waits.
    struct BoxWatch : QObject {
        std::atomic<bool> seen{false}, gone{false};
        bool eventFilter(QObject* o, QEvent* e) override
        {
            if (!qobject_cast<QMessageBox*>(o)) return false;
            if (e->type() == QEvent::Show) seen = true;
            if (e->type() == QEvent::Hide && seen) gone = true;
            return false;
        }
    } box;
    qApp->installEventFilter(&box);
    std::atomic<bool>& boxSeen = box.seen;
    std::atomic<bool>& boxGone = box.gone;
    std::thread answer([&] {
        for (int waited = 0; !boxSeen && waited < test::kSlowMachineMs; waited += 10) QThread::msleep(10);
        server.serverAnswers();
    });
    const bool closed = server.call(QStringLiteral("192.0.2.32/3050:/data/answered.fdb"), [&] { return boxGone.load(); });
    answer.join();
    qApp->removeEventFilter(&box);
    EXPECT_TRUE(boxSeen) << "the doctor was never asked";
    EXPECT_TRUE(boxGone) << "the box stayed";
    EXPECT_FALSE(closed) << "the call was closed";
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
    }
    // The process goes on with the next tests: the request is forgotten again.
    const os::TerminationSignals forget;
    ::signal(SIGTERM, SIG_DFL);
}
