// One call at a time, against the test's Firebird server: while a call made on the window's thread waits for the
// server, no other code of the program runs there. A timer, a worker's result and input that come meanwhile run
// after the call (and after the code that made it has returned), the call's result is whole, and a call that code
// running meanwhile would make (a paint) is refused. The server is kept busy for as long as the test wants: the
// call waits for a row another workstation holds, which is let go only once the watch has asked the server about
// the call and heard that it runs.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <functional>
#include <thread>
#include <utility>
#include <vector>

#include "fixtures/LoopTurned.h"
#include "platform/db/CallWatch.h"
#include "platform/ui/CallWait.h"
#include "server/ServerFixture.h"
#include "shell/Application.h"
#include "shell/DataModule1.h"

using namespace quorvel;

namespace {

using Kind = test::WatchEvents::Kind;

// A row another workstation holds locked. Once the watch has said that the call waiting for it runs on the server,
// meanwhile posts to the window's thread what the test has come during the call; once the waiting thread has turned
// after that, the row is let go (rolled back, so that the waiting statement goes on with the row as it was).
class RowHeldUntilAsked {
public:
    RowHeldUntilAsked(const QString& path, const db::ConnectOptions& account, int patientId, test::WatchEvents& watch,
                      std::function<void()> meanwhile = {})
        : watch_(watch), holding_(other_)
    {
        other_.connect(path, account);
        db::Query q(other_, holding_);
        q.setSql("SELECT NAME FROM PATIENT WHERE PATIENT_ID = ? WITH LOCK");
        q.setParams({patientId});
        q.open();
        q.close();
        release_ = std::thread([this, meanwhile = std::move(meanwhile)] {
            if (watch_.waitFor(Kind::Busy)) {
                if (meanwhile) meanwhile();
                turned_.arm();
                turned_.waitReached();
            }
            holding_.rollback();
        });
    }
    ~RowHeldUntilAsked()
    {
        watch_.stop();
        release_.join();
    }

private:
    test::WatchEvents& watch_;
    test::LoopTurned turned_;
    db::Database other_;
    db::Transaction holding_;
    std::thread release_;
};

class OneCallAtATimeTest : public test::ServerTestBase {
protected:
    void SetUp() override
    {
        test::ServerTestBase::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        db::setCallWatchTimes({300, 4, 1000});
        p = practice("onecall.fdb", 1);
        dm.closeMainWindow = [] {};
        dm.connectDatabase(p.path);
    }
    void TearDown() override
    {
        db::setCallWatchTimes({});
        test::ServerTestBase::TearDown();
    }
    // The call of the tests: it waits for the held row, then reads it.
    bool readHeldRow()
    {
        return dm.CommonQuery("SELECT NAME FROM PATIENT WHERE PATIENT_ID = ? WITH LOCK", {p.firstPatient}) &&
               !dm.CommQu.eof() && dm.CommQu.field("NAME").toString() == QStringLiteral("Мария");
    }

    Practice p;
    TDataModule1 dm;
    test::WatchEvents watch;
};

}  // namespace

TEST_F(OneCallAtATimeTest, ATimerAndAWorkersResultDuringALongStatementRunOnlyAfterItAndItsResultIsWhole)
{
    QWidget window;
    QStringList order;
    QString usersCounted, doctorsCounted;
    // A timer of the program, due a moment into the call, and a worker's result that comes while it waits: each
    // runs a statement of its own on the same connection.
    QTimer::singleShot(100, &window, [&] {
        order << "timer";
        if (dm.CommonQuery("SELECT COUNT(*) FROM USERS")) usersCounted = dm.CommQu.field(0).toString();
    });
    RowHeldUntilAsked held(p.path, server().account(), p.firstPatient, watch, [&] {
        ui::afterCalls(&window, [&] {
            order << "worker";
            if (dm.CommonQuery("SELECT COUNT(*) FROM DOCTORS")) doctorsCounted = dm.CommQu.field(0).toString();
        });
    });
    bool whole = false;
    deliverGuarded([&] {
        whole = readHeldRow();
        order << "call";
        return true;
    });
    EXPECT_TRUE(whole) << "the call's rows are its own";
    EXPECT_TRUE(test::waitUntil([&] { return order.size() == 3; })) << order.join(", ").toStdString();
    ASSERT_FALSE(order.isEmpty());
    EXPECT_EQ(order.first().toStdString(), "call") << order.join(", ").toStdString();
    EXPECT_EQ(usersCounted.toStdString(), "1");
    EXPECT_EQ(doctorsCounted.toStdString(), "1");
    EXPECT_GE(watch.count(Kind::Busy), 1);
    EXPECT_TRUE(messages.records.empty()) << messages.texts().join(" / ").toStdString();
}

TEST_F(OneCallAtATimeTest, InputThatComesDuringACallReachesTheWindowOnlyAfterIt)
{
    QWidget window;
    auto* edit = new QLineEdit(&window);
    auto* button = new QPushButton(QStringLiteral("Запис"), &window);
    auto* column = new QVBoxLayout(&window);
    column->addWidget(edit);
    column->addWidget(button);
    window.show();
    QApplication::processEvents();
    edit->setFocus();
    QStringList order;
    QObject::connect(edit, &QLineEdit::textEdited, &window, [&] { order << "key"; });
    QObject::connect(button, &QPushButton::clicked, &window, [&] { order << "click"; });
    // A key and a click that reach the program while the call waits (made here: an input event belongs to the
    // window's thread).
    std::vector<std::pair<QObject*, QEvent*>> input{
        {edit, new QKeyEvent(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"))},
        {edit, new QKeyEvent(QEvent::KeyRelease, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"))},
        {button, new QMouseEvent(QEvent::MouseButtonPress, QPointF(10, 10), button->mapToGlobal(QPointF(10, 10)),
                                 Qt::LeftButton, Qt::LeftButton, Qt::NoModifier)},
        {button, new QMouseEvent(QEvent::MouseButtonRelease, QPointF(10, 10), button->mapToGlobal(QPointF(10, 10)),
                                 Qt::LeftButton, Qt::NoButton, Qt::NoModifier)},
    };
    RowHeldUntilAsked held(p.path, server().account(), p.firstPatient, watch, [&input] {
        for (const auto& [to, event] : std::exchange(input, {})) QCoreApplication::postEvent(to, event);
    });
    bool whole = false;
    deliverGuarded([&] {
        whole = readHeldRow();
        order << "call";
        return true;
    });
    EXPECT_TRUE(whole);
    // Nothing is lost: the key and the click come, in their order, after the call.
    EXPECT_TRUE(test::waitUntil([&] { return order.size() == 3; })) << order.join(", ").toStdString();
    EXPECT_EQ(order.join(", ").toStdString(), "call, key, click");
    EXPECT_EQ(edit->text().toStdString(), "x");
}

TEST_F(OneCallAtATimeTest, ACallThatPaintCodeAttemptsWhileACallWaitsIsRefusedAndTheWaitingCallGoesOn)
{
    // A window whose paint reads the database: a fault of the program, which the data layer refuses to carry out
    // on a thread that waits for its own call.
    struct ReadingWindow : QWidget {
        db::Database* db = nullptr;
        std::function<bool()> inCall;
        int refused = 0, carriedOut = 0;
        void paintEvent(QPaintEvent*) override
        {
            QPainter(this).fillRect(rect(), Qt::white);
            if (!inCall || !inCall()) return;
            try {
                db::scalar(*db, "SELECT COUNT(*) FROM RDB$DATABASE");
                ++carriedOut;
            } catch (const db::DbError& e) {
                if (!e.isServerError()) ++refused;
            }
        }
    } window;
    db::Database other;
    other.connect(p.path, server().account());
    bool calling = false;
    window.db = &other;
    window.inCall = [&] { return calling; };
    window.resize(200, 100);
    window.show();
    QApplication::processEvents();
    RowHeldUntilAsked held(p.path, server().account(), p.firstPatient, watch);
    bool whole = false;
    calling = true;
    deliverGuarded([&] {
        // The handler changed what the window shows before its call: the window repaints while the call waits.
        window.update();
        whole = readHeldRow();
        return true;
    });
    calling = false;
    EXPECT_TRUE(whole);
    EXPECT_GE(window.refused, 1) << "the window did not repaint during the call";
    EXPECT_EQ(window.carriedOut, 0);
}
