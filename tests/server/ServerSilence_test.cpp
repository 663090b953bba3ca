// A network that stops passing packets without closing anything (a dropped Wi-Fi, a failed switch), made by a relay
// on 127.0.0.1 in front of the test's Firebird server that goes silent while both its sockets stay open: an action
// ends with the one message naming the server within its bound while the window's event loop goes on (it
// repaints), the start-up gets its one message with the reason in the log, and a unit of work that locked a row
// is never run again without that lock after a loss.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include "fixtures/SilentProxy.h"
#include "platform/db/CallWatch.h"
#include "platform/db/ConnectionLoss.h"
#include "platform/text/Cp1251.h"
#include "server/ServerFixture.h"
#include "shell/Application.h"
#include "shell/CommonVar.h"
#include "shell/DataModule1.h"
#include "shell/ErrorLog.h"

using namespace quorvel;

namespace {

// A window whose paints are counted: what a frozen window would not do.
class PaintCounter : public QWidget {
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override
    {
        ++paints;
        QPainter(this).fillRect(rect(), paints % 2 ? Qt::white : Qt::lightGray);
    }
};

// The event loop while an action runs: a timer that ticks and asks the window to repaint.
struct EventLoopWatch {
    PaintCounter window;
    QTimer timer;
    int ticks = 0;
    EventLoopWatch()
    {
        window.resize(200, 100);
        window.show();
        QApplication::processEvents();
        timer.setInterval(100);
        QObject::connect(&timer, &QTimer::timeout, &window, [this] {
            ++ticks;
            window.update();
        });
        timer.start();
    }
};

class ServerSilenceTest : public test::ServerTestBase {
protected:
    void TearDown() override
    {
        db::setCallWatchTimes({});
        test::ServerTestBase::TearDown();
    }
    static QString lanError() { return text::fromCp1251(test::readFile(lanErrorPath())); }
    // The practice's database as a workstation names it behind the relay.
    QString behind(const test::SilentProxy& proxy, const QString& name)
    {
        return QStringLiteral("127.0.0.1/%1:%2").arg(proxy.port()).arg(server().dataFile(name));
    }
};

}  // namespace

TEST_F(ServerSilenceTest, AnActionOnASilentNetworkEndsWithOneMessageWithinTheBoundWhileTheWindowRepaints)
{
    const Practice p = practice("silent.fdb", 1);
    test::SilentProxy proxy(server().port());
    TDataModule1 dm;
    int programEnds = 0;
    dm.closeMainWindow = [&] { ++programEnds; };
    dm.connectDatabase(behind(proxy, "silent.fdb"));
    ASSERT_TRUE(dm.CommonQuery("SELECT COUNT(*) FROM PATIENT"));

    proxy.setSilent(true);
    EventLoopWatch loop;
    QElapsedTimer t;
    t.start();
    bool saved = true;
    // "Запис" of a window: a change, then the reads its handler makes after it.
    deliverGuarded([&] {
        saved = dm.CommonQuery("UPDATE PATIENT SET NAME = ? WHERE PATIENT_ID = ?", {QStringLiteral("Елена"), p.firstPatient});
        dm.CommonQuery("SELECT COUNT(*) FROM USERS");
        db::scalar(dm.SanvoroDB, "SELECT COUNT(*) FROM DOCTORS");
        return true;
    });
    const qint64 took = t.elapsed();
    loop.timer.stop();

    EXPECT_FALSE(saved);
    EXPECT_LT(took, 15000) << "the message comes within the bound";
    EXPECT_GE(took, db::callWatchTimes().silentMs) << "a call is given its time before the server is asked";
    // The event loop went on the whole time: the timer ticked and the window painted.
    EXPECT_GE(loop.ticks, int(took / 100) / 2) << loop.ticks << " ticks in " << took << " ms";
    EXPECT_GE(loop.window.paints, int(took / 100) / 4) << loop.window.paints << " paints in " << took << " ms";
    ASSERT_EQ(messages.records.size(), 1u) << messages.texts().join(" / ").toStdString();
    EXPECT_TRUE(messages.records[0].text.contains(QStringLiteral("127.0.0.1/%1").arg(proxy.port())))
        << messages.records[0].text.toStdString();
    EXPECT_TRUE(messages.records[0].text.contains("запазено")) << messages.records[0].text.toStdString();
    EXPECT_EQ(programEnds, 0);
    EXPECT_FALSE(dm.fatalPathRan());
    EXPECT_TRUE(lanError().contains("не отговори")) << lanError().toStdString();
    EXPECT_EQ(peek(p.path, "SELECT NAME FROM PATIENT WHERE PATIENT_ID = ?", {p.firstPatient}).toString(), "Мария");

    // The network back: the next action attaches again and stores.
    proxy.setSilent(false);
    QThread::msleep(db::kReattachQuietMs);
    messages.records.clear();
    deliverGuarded([&] {
        saved = dm.CommonQuery("UPDATE PATIENT SET NAME = ? WHERE PATIENT_ID = ?", {QStringLiteral("Елена"), p.firstPatient});
        return true;
    });
    EXPECT_TRUE(saved);
    EXPECT_TRUE(messages.records.empty()) << messages.texts().join(" / ").toStdString();
    EXPECT_EQ(peek(p.path, "SELECT NAME FROM PATIENT WHERE PATIENT_ID = ?", {p.firstPatient}).toString(), "Елена");
}

TEST_F(ServerSilenceTest, ABusyServerIsGivenTimeAndOnlyASilentOneIsLeft)
{
    // Short bounds, so that a statement of the server's own outlasts them: the server answers the watch's question,
    // and the statement ends with its result.
    db::setCallWatchTimes({300, 4});
    const Practice p = practice("busy.fdb", 1);
    db::Database d;
    d.connect(p.path, server().account());
    EventLoopWatch loop;
    QElapsedTimer t;
    t.start();
    bool done = false;
    deliverGuarded([&] {
        // A statement the server works on for a second or two.
        const QVariant n = db::scalar(d, "WITH RECURSIVE R (N) AS (SELECT 1 FROM RDB$DATABASE UNION ALL "
                                         "SELECT N + 1 FROM R WHERE N < 1000) "
                                         "SELECT COUNT(*) FROM R A, R B WHERE A.N + B.N > 0");
        done = n.toLongLong() > 0;
        return true;
    });
    EXPECT_TRUE(done) << "a busy server's statement is not cut off";
    EXPECT_GT(t.elapsed(), 600) << "the statement outlasted the bound, so the server was asked";
    EXPECT_TRUE(messages.records.empty()) << messages.texts().join(" / ").toStdString();
    EXPECT_GT(loop.ticks, 0);
    EXPECT_TRUE(d.isConnected());
    EXPECT_FALSE(d.isLost());
}

TEST_F(ServerSilenceTest, StartingAgainstASilentServerGivesOneMessageWithinTwentySecondsWithTheReasonLogged)
{
    const Practice p = practice("start.fdb", 1);
    test::SilentProxy proxy(server().port());
    proxy.setSilent(true);
    TDataModule1 dm;
    int programEnds = 0;
    dm.closeMainWindow = [&] { ++programEnds; };
    CommonVar.DbPath = behind(proxy, "start.fdb");
    EventLoopWatch loop;
    QElapsedTimer t;
    t.start();
    deliverGuarded([&] {
        dm.DataModuleInit();
        return true;
    });
    const qint64 took = t.elapsed();
    EXPECT_LT(took, 20000);
    EXPECT_GE(loop.ticks, int(took / 100) / 2) << loop.ticks << " ticks in " << took << " ms";
    ASSERT_EQ(messages.records.size(), 1u) << messages.texts().join(" / ").toStdString();
    EXPECT_TRUE(messages.records[0].text.startsWith("Не е стартирана програмата Firebird / Interbase!"));
    EXPECT_EQ(programEnds, 1);
    EXPECT_FALSE(dm.SanvoroDB.isConnected());
    const QString log = lanError();
    EXPECT_TRUE(log.contains(CommonVar.DbPath)) << log.toStdString();
    EXPECT_TRUE(log.contains("(сървърът не отговори)")) << log.toStdString();
}

TEST_F(ServerSilenceTest, AUnitOfWorkThatLockedARowIsNotRunAgainWithoutItsLockAfterALoss)
{
    const Practice p = practice("locked.fdb", 1);
    db::Database d;
    d.connect(p.path, server().account());
    db::Transaction unit(d);
    // The save's pattern: the row locked and compared, then written.
    EXPECT_EQ(db::scalar(unit, "SELECT NAME FROM PATIENT WHERE PATIENT_ID = ? WITH LOCK", {p.firstPatient}).toString(),
              "Мария");
    server().stop();
    QString why;
    ASSERT_TRUE(server().start(&why)) << why.toStdString();
    // Meanwhile another workstation changes the row.
    db::Database other;
    other.connect(p.path, server().account());
    db::executeCommitted(other, "UPDATE PATIENT SET NAME = 'Ана' WHERE PATIENT_ID = ?", {p.firstPatient});
    try {
        db::executeCommitted(d, "SELECT 1 FROM RDB$DATABASE");  // the workstation finds the loss elsewhere first
    } catch (const db::DbError&) {
    }
    try {
        db::Query q(d, unit);
        q.setSql("UPDATE PATIENT SET NAME = 'Елена' WHERE PATIENT_ID = ?");
        q.setParams({p.firstPatient});
        q.open();
        ADD_FAILURE() << "the write ran again without the lock its unit had taken";
    } catch (const db::DbError& e) {
        EXPECT_TRUE(e.isConnectionLost()) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains("127.0.0.1")) << e.message().toStdString();
    }
    unit.rollback();
    EXPECT_EQ(peek(p.path, "SELECT NAME FROM PATIENT WHERE PATIENT_ID = ?", {p.firstPatient}).toString(), "Ана");
}
