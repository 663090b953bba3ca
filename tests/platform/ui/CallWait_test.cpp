// The window's thread while a call waits: nothing the program queued runs meanwhile, and a call made by a window
// that is being deleted (a window that closes its own connection in its destructor, deleted with the main window it
// belongs to: the program's end, a test's tear-down) delivers nothing to the half-deleted window. Qt may have queued a
// polish for the main window, which walks its children; some of them are gone by then.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMainWindow>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <memory>

#include "fixtures/LoopTurned.h"
#include "fixtures/Timing.h"
#include "platform/db/CallWatch.h"
#include "platform/db/DbError.h"
#include "platform/ui/CallWait.h"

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
