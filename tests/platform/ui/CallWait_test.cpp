// The window's thread while a call waits, when the call is made by a window that is being deleted: a window that
// closes its own connection in its destructor, deleted with the main window it belongs to (the program's end, a
// test's tear-down). Qt may have queued a polish for the main window, which walks its children; some of them are
// gone by then, and the window itself is half deleted.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QMainWindow>
#include <QThread>
#include <atomic>

#include "fixtures/Timing.h"
#include "platform/db/CallWatch.h"
#include "platform/ui/CallWait.h"

using namespace quorvel;

namespace {

// Notes when an event posted to it has been delivered: the wait has then handled what was posted before it.
class Marker : public QObject {
public:
    std::atomic<bool> reached{false};
    bool event(QEvent* e) override
    {
        if (e->type() != QEvent::User) return QObject::event(e);
        reached = true;
        return true;
    }
};

// A window with a connection of its own, closed when the window is deleted: the closing is a call that lasts
// until the wait has handled the window thread's events at least once.
class ClosesItsConnection : public QWidget {
public:
    ClosesItsConnection(QWidget* parent, Marker& marker) : QWidget(parent), marker_(marker) {}
    ~ClosesItsConnection() override
    {
        QCoreApplication::postEvent(&marker_, new QEvent(QEvent::User));
        db::runAsCall([this] {
            const QDeadlineTimer deadline(test::kSlowMachineMs);
            while (!marker_.reached && !deadline.hasExpired()) QThread::msleep(2);
            handled = marker_.reached;
        });
    }
    static inline bool handled = false;

private:
    Marker& marker_;
};

}  // namespace

TEST(CallWait, ACallMadeWhileAWindowIsDeletedDeliversNothingQueuedToTheHalfDeletedWindow)
{
    Marker marker;
    auto* main = new QMainWindow;
    main->setCentralWidget(new QWidget);
    new ClosesItsConnection(main, marker);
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
