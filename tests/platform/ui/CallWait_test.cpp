// The window's thread while a call waits, when the call is made by a window that is being deleted: a window that
// closes its own connection in its destructor, deleted with the main window it belongs to (the program's end, a
// test's tear-down). Qt may have queued a polish for the main window, which walks its children; some of them are
// gone by then, and the window itself is half deleted.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMainWindow>

#include "fixtures/LoopTurned.h"
#include "fixtures/Timing.h"
#include "platform/db/CallWatch.h"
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
