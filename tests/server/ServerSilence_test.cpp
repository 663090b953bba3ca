// A network that stops passing packets without closing anything (a dropped Wi-Fi, a failed switch), made by a relay
// on 127.0.0.1 in front of the test's Firebird server that goes silent while both its sockets stay open: an action
// ends with the one message naming the server within its bound while the window repaints (and does nothing else),
// a connection that died while the server answers new ones is found dead, a busy server is given time, the start-up
// gets its one message naming the server with the reason in the log, a unit of work that locked a row is never run
// again without that lock after a loss, a lock the lost attachment held is gone once the workstation attaches
// again, and the documents database that silence kept from being attached comes back with the server.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDateEdit>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "fixtures/SilentProxy.h"
#include "platform/db/CallWatch.h"
#include "platform/db/ClosingThreads.h"
#include "platform/db/ConnectionLoss.h"
#include "examination/ExamWindow.h"
#include "examination/PatientSearch.h"
#include "patients/PeriodsForm.h"
#include "patients/PracticeFixture.h"
#include "platform/text/Cp1251.h"
#include "server/ServerFixture.h"
#include "shell/Application.h"
#include "shell/Backup.h"
#include "shell/CommonVar.h"
#include "shell/DataModule1.h"
#include "shell/DataModule2.h"
#include "shell/ErrorLog.h"
#include "shell/LocalCache.h"

using namespace quorvel;

namespace {

// A window whose paints are counted: what a frozen window would not do.
class PaintCounter : public QWidget {
public:
    std::atomic<bool> inCall{false};
    int paints = 0, paintsInCall = 0;

protected:
    void paintEvent(QPaintEvent*) override
    {
        ++paints;
        if (inCall) ++paintsInCall;
        QPainter(this).fillRect(rect(), paints % 2 ? Qt::white : Qt::lightGray);
    }
};

// The window while an action runs: the action's handler changes what it shows before its calls (so the window must
// repaint), and a timer of the program ticks; a tick during the action's calls would be code of the program
// running inside them.
struct WindowDuringCall {
    PaintCounter window;
    QTimer timer;
    int ticks = 0, ticksInCall = 0;
    WindowDuringCall()
    {
        window.resize(200, 100);
        window.show();
        QApplication::processEvents();
        timer.setInterval(100);
        QObject::connect(&timer, &QTimer::timeout, &window, [this] {
            ++ticks;
            if (window.inCall) ++ticksInCall;
        });
        timer.start();
    }
    // Runs one action of the user as the program delivers it, marked as the time of its calls.
    void action(const std::function<void()>& work)
    {
        window.inCall = true;
        deliverGuarded([&] {
            window.update();
            work();
            return true;
        });
        window.inCall = false;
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

// Renames the patient in a unit that waits up to two minutes for a row another workstation holds; the rows changed.
int renameWaitingForLock(db::Database& d, const QVariant& patientId)
{
    db::Transaction tra(d, db::TransactionParams::writer(120));
    db::TransactionGuard unit(tra);
    db::Query q(d, tra);
    q.setSql("UPDATE PATIENT SET NAME = 'Елена' WHERE PATIENT_ID = ?");
    q.setParams({patientId});
    q.open();
    const int changed = q.rowsAffected();
    q.close();
    unit.commit();
    return changed;
}

}  // namespace

TEST_F(ServerSilenceTest, AnActionOnASilentNetworkEndsWithOneMessageWithinTheBoundWhileTheWindowRepaints)
{
    const Practice p = practice("silent.fdb", 1);
    test::SilentProxy proxy(server().port());
    test::WatchEvents watch;
    TDataModule1 dm;
    int programEnds = 0;
    dm.closeMainWindow = [&] { ++programEnds; };
    dm.connectDatabase(behind(proxy, "silent.fdb"));
    ASSERT_TRUE(dm.CommonQuery("SELECT COUNT(*) FROM PATIENT"));

    proxy.setSilent(true);
    WindowDuringCall screen;
    bool saved = true;
    // "Запис" of a window: a change, then the reads its handler makes after it.
    screen.action([&] {
        saved = dm.CommonQuery("UPDATE PATIENT SET NAME = ? WHERE PATIENT_ID = ?", {QStringLiteral("Елена"), p.firstPatient});
        dm.CommonQuery("SELECT COUNT(*) FROM USERS");
        db::scalar(dm.SanvoroDB, "SELECT COUNT(*) FROM DOCTORS");
    });

    EXPECT_FALSE(saved);
    // On the watch's own clock: the call's start to its verdict, within the README's bound; and the server asked
    // only once the call had its time.
    EXPECT_LE(watch.span(test::WatchEvents::Kind::Unanswered), test::kSilenceToldWithinMs + test::kSpanMarginMs)
        << "the message comes within the bound";
    EXPECT_GE(watch.span(test::WatchEvents::Kind::Asked), db::callWatchTimes().silentMs)
        << "a call is given its time before the server is asked";
    EXPECT_EQ(watch.count(test::WatchEvents::Kind::Asked), 1) << "the other calls of the action met no silence of their own";
    EXPECT_EQ(watch.count(test::WatchEvents::Kind::Unanswered), 1);
    // The window repainted when the window system asked; the program's timer waited for the call.
    EXPECT_GT(screen.window.paintsInCall, 0);
    EXPECT_EQ(screen.ticksInCall, 0);
    EXPECT_TRUE(test::waitUntil([&] { return screen.ticks > 0; })) << "after it, the timer ticks again";
    ASSERT_EQ(messages.records.size(), 1u) << messages.texts().join(" / ").toStdString();
    EXPECT_TRUE(messages.records[0].text.contains(QStringLiteral("127.0.0.1/%1").arg(proxy.port())))
        << messages.records[0].text.toStdString();
    EXPECT_TRUE(messages.records[0].text.contains("запазено")) << messages.records[0].text.toStdString();
    EXPECT_EQ(programEnds, 0);
    EXPECT_FALSE(dm.fatalPathRan());
    EXPECT_TRUE(lanError().contains("не отговори")) << lanError().toStdString();
    EXPECT_EQ(peek(p.path, "SELECT NAME FROM PATIENT WHERE PATIENT_ID = ?", {p.firstPatient}).toString(), "Мария");

    // The network back: once the watch finds the server answering, the next action attaches again and stores.
    proxy.setSilent(false);
    ASSERT_TRUE(test::answersAgain(behind(proxy, "silent.fdb")));
    messages.records.clear();
    deliverGuarded([&] {
        saved = dm.CommonQuery("UPDATE PATIENT SET NAME = ? WHERE PATIENT_ID = ?", {QStringLiteral("Елена"), p.firstPatient});
        return true;
    });
    EXPECT_TRUE(saved);
    EXPECT_TRUE(messages.records.empty()) << messages.texts().join(" / ").toStdString();
    EXPECT_EQ(peek(p.path, "SELECT NAME FROM PATIENT WHERE PATIENT_ID = ?", {p.firstPatient}).toString(), "Елена");
}

// A router that forgot the connections it carried (or a laptop back on its Wi-Fi with a new address): the server
// answers every new connection, and the connection in use is dead. The watch asks the server about that connection,
// not only whether it is there.
TEST_F(ServerSilenceTest, AConnectionThatDiedWhileTheServerAnswersNewOnesEndsWithOneMessageWithinTheBound)
{
    const Practice p = practice("forgotten.fdb", 1);
    test::SilentProxy proxy(server().port());
    test::WatchEvents watch;
    TDataModule1 dm;
    int programEnds = 0;
    dm.closeMainWindow = [&] { ++programEnds; };
    dm.connectDatabase(behind(proxy, "forgotten.fdb"));
    ASSERT_TRUE(dm.CommonQuery("SELECT COUNT(*) FROM PATIENT"));

    proxy.silenceOpenConnections();
    // Should the watch leave the call waiting, the test ends it after a minute (and fails) instead of hanging.
    std::atomic<bool> over{false}, rescued{false};
    std::thread rescue([&] {
        for (int waited = 0; waited < 60000 && !over; waited += 50) QThread::msleep(50);
        if (over) return;
        rescued = true;
        db::abortCallsOf(&dm.SanvoroDB);
    });
    bool read = true;
    deliverGuarded([&] {
        read = dm.CommonQuery("SELECT NAME FROM PATIENT WHERE PATIENT_ID = ?", {p.firstPatient});
        return true;
    });
    over = true;
    rescue.join();

    EXPECT_FALSE(rescued) << "the watch left a dead connection waiting while its server answered new ones";
    EXPECT_FALSE(read);
    EXPECT_LE(watch.span(test::WatchEvents::Kind::Dead), test::kDeadConnectionToldWithinMs + test::kSpanMarginMs)
        << "the message comes within the bound";
    EXPECT_EQ(watch.count(test::WatchEvents::Kind::Dead), 1);
    EXPECT_EQ(watch.count(test::WatchEvents::Kind::Unanswered), 0);
    ASSERT_EQ(messages.records.size(), 1u) << messages.texts().join(" / ").toStdString();
    EXPECT_TRUE(messages.records[0].text.contains(QStringLiteral("127.0.0.1/%1").arg(proxy.port())))
        << messages.records[0].text.toStdString();
    EXPECT_EQ(programEnds, 0);

    // New connections pass: the next action attaches again and reads.
    QThread::msleep(db::kReattachQuietMs);
    messages.records.clear();
    deliverGuarded([&] {
        read = dm.CommonQuery("SELECT NAME FROM PATIENT WHERE PATIENT_ID = ?", {p.firstPatient});
        return true;
    });
    EXPECT_TRUE(read);
    EXPECT_EQ(dm.CommQu.field("NAME").toString(), "Мария");
    EXPECT_TRUE(messages.records.empty()) << messages.texts().join(" / ").toStdString();
}

// The connection in use dies while another connection of the workstation to the same server carries data the whole
// time (a search reading many rows on a slow line): what moves on the other one proves nothing of this one, which is
// found dead within the bound all the same.
TEST_F(ServerSilenceTest, AConnectionThatDiedIsFoundDeadWhileAnotherConnectionToTheServerCarriesData)
{
    db::setCallWatchTimes({1000, 4, 1000, 2000});
    const Practice p = practice("deadbeside.fdb", 1);
    test::SilentProxy proxy(server().port());
    const QString path = behind(proxy, "deadbeside.fdb");
    db::Database dying;
    dying.connect(path, server().account());
    db::scalar(dying, "SELECT COUNT(*) FROM PATIENT");
    proxy.silenceOpenConnections();
    // The other connection, made since, reads many rows slowly until the test is done.
    db::Database reading;
    reading.connect(path, server().account());
    proxy.setServerBytesPerSecond(20000);
    std::atomic<bool> over{false};
    std::atomic<int> rows{0};
    std::thread search([&] {
        try {
            db::Transaction tra(reading, db::TransactionParams::report());
            db::Query q(reading, tra);
            q.setSql("SELECT LPAD('', 1000, 'x') FROM RDB$RELATION_FIELDS A, RDB$RELATION_FIELDS B");
            q.open();
            for (; !q.eof() && !over; q.next()) ++rows;
        } catch (const db::DbError&) {
        }
    });
    ASSERT_TRUE(test::waitUntil([&] { return rows > 0; })) << "the other connection carries nothing";
    test::WatchEvents watch;
    // Should the watch leave the call waiting, the test ends it after the slow machine's margin (and fails).
    std::atomic<bool> rescued{false};
    std::thread rescue([&] {
        for (int waited = 0; waited < test::kSlowMachineMs && !over; waited += 50) QThread::msleep(50);
        if (over) return;
        rescued = true;
        db::abortCallsOf(&dying);
    });
    bool read = true;
    deliverGuarded([&] {
        try {
            db::scalar(dying, "SELECT NAME FROM PATIENT WHERE PATIENT_ID = ?", {p.firstPatient});
        } catch (const db::DbError&) {
            read = false;
        }
        return true;
    });
    over = true;
    rescue.join();
    db::abortCallsOf(&reading);
    search.join();
    watch.stop();

    EXPECT_FALSE(rescued) << "the dead connection was left waiting while another one carried data";
    EXPECT_FALSE(read);
    EXPECT_EQ(watch.count(test::WatchEvents::Kind::Dead), 1);
    const db::CallWatchTimes times = db::callWatchTimes();
    EXPECT_LE(watch.span(test::WatchEvents::Kind::Dead), times.silentMs + db::detail::kSecondLookMs + test::kSpanMarginMs)
        << "the dead connection was given time for what moved on another one";
}

TEST_F(ServerSilenceTest, ABusyServerIsGivenTimeAndOnlyASilentOneIsLeft)
{
    // The server is busy for as long as the test wants: the statement waits for a row another workstation holds,
    // and that workstation lets it go only once the watch has asked the server and heard that the statement runs.
    db::setCallWatchTimes({300, 4, 1000});
    const Practice p = practice("busy.fdb", 1);
    test::WatchEvents watch;
    db::Database other;
    other.connect(p.path, server().account());
    db::Transaction holding(other);
    {
        db::Query q(other, holding);
        q.setSql("SELECT NAME FROM PATIENT WHERE PATIENT_ID = ? WITH LOCK");
        q.setParams({p.firstPatient});
        q.open();
    }
    std::thread release([&] {
        watch.waitFor(test::WatchEvents::Kind::Busy);
        holding.rollback();
    });
    db::Database d;
    d.connect(p.path, server().account());
    WindowDuringCall screen;
    int changed = 0;
    screen.action([&] {
        changed = renameWaitingForLock(d, p.firstPatient);
    });
    watch.stop();
    release.join();

    EXPECT_EQ(changed, 1) << "a busy server's statement is not cut off";
    EXPECT_GE(watch.count(test::WatchEvents::Kind::Busy), 1);
    EXPECT_EQ(watch.count(test::WatchEvents::Kind::Dead) + watch.count(test::WatchEvents::Kind::Unanswered), 0);
    EXPECT_TRUE(messages.records.empty()) << messages.texts().join(" / ").toStdString();
    EXPECT_EQ(screen.ticksInCall, 0);
    EXPECT_TRUE(d.isConnected());
    EXPECT_FALSE(d.isLost());
    EXPECT_EQ(peek(p.path, "SELECT NAME FROM PATIENT WHERE PATIENT_ID = ?", {p.firstPatient}).toString(), "Елена");
}

// A network slow to make new connections (each one reaches the server seven seconds after it was made) under a call
// that waits for a row another workstation holds: the watch's fresh connection takes its time, within the program's
// connect time-out, and then hears that the call runs. The call is given its time, nothing is closed, nobody asked.
TEST_F(ServerSilenceTest, ACallWaitingForARowLockIsNotCutWhileNewConnectionsTakeSevenSeconds)
{
    // Asked after a second; the new connection has the watch's own time for it.
    db::CallWatchTimes times;
    times.silentMs = 1000;
    db::setCallWatchTimes(times);
    const Practice p = practice("slownew.fdb", 1);
    test::SilentProxy proxy(server().port());
    test::WatchEvents watch;
    db::Database d;
    d.connect(behind(proxy, "slownew.fdb"), server().account());
    db::Database other;
    other.connect(p.path, server().account());
    db::Transaction holding(other);
    db::scalar(holding, "SELECT NAME FROM PATIENT WHERE PATIENT_ID = ? WITH LOCK", {p.firstPatient});
    std::thread release([&] {
        watch.waitFor(test::WatchEvents::Kind::Busy);
        holding.rollback();
    });
    proxy.setNewConnectionDelayMs(7000);
    int changed = 0;
    deliverGuarded([&] {
        changed = renameWaitingForLock(d, p.firstPatient);
        return true;
    });
    watch.stop();
    release.join();

    EXPECT_EQ(changed, 1) << "the call was cut";
    EXPECT_GE(watch.count(test::WatchEvents::Kind::Busy), 1);
    EXPECT_EQ(watch.count(test::WatchEvents::Kind::Dead) + watch.count(test::WatchEvents::Kind::Unanswered) +
                  watch.count(test::WatchEvents::Kind::Undecided) + watch.count(test::WatchEvents::Kind::GivenUp),
              0);
    EXPECT_TRUE(messages.records.empty()) << messages.texts().join(" / ").toStdString();
    EXPECT_FALSE(d.isLost());
}

namespace {

qint64 watchClockMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The doctor as the wait asks him about a call that shows no sign: he reads the box and leaves it to close by itself
// (or, after the slow machine's margin, chooses to wait on), noting when it came and whether it closed by itself.
struct DoctorWhoWaits : ui::RecordingSink {
    std::atomic<qint64> askedAtMs{0}, settledAtMs{0};
    std::atomic<bool> settledByItself{false};
    bool giveUpWaiting(const QString& caption, const QString& text, const std::function<bool()>& settled) override
    {
        records.push_back({ui::MessageRecord::Kind::Question, caption, text});
        askedAtMs = watchClockMs();
        QElapsedTimer reading;
        reading.start();
        while (!settled() && reading.elapsed() < test::kSlowMachineMs) QThread::msleep(5);
        settledByItself = settled();
        settledAtMs = watchClockMs();
        return false;
    }
};

}  // namespace

// The call waits for a row another workstation holds, and the watch's questions get only part way (the network passes
// a few packets of each new connection): the doctor is asked. The other workstation lets the row go meanwhile and the
// call's answer comes: the box closes at once, and the save goes on to its end, stored; nothing is cut.
TEST_F(ServerSilenceTest, TheDoctorsBoxClosesWhenTheCallsAnswerComesAndTheSaveIsStoredUncut)
{
    db::setCallWatchTimes({500, 4, 1000, 1000});
    const Practice p = practice("answeredinbox.fdb", 1);
    test::SilentProxy proxy(server().port());
    test::WatchEvents watch;
    db::Database d;
    d.connect(behind(proxy, "answeredinbox.fdb"), server().account());
    db::Database other;
    other.connect(p.path, server().account());
    auto holding = std::make_unique<db::Transaction>(other);
    db::scalar(*holding, "SELECT NAME FROM PATIENT WHERE PATIENT_ID = ? WITH LOCK", {p.firstPatient});
    // The watch's fresh connections attach, and their look at the call never comes.
    proxy.setSilentAfterReplies(6);
    DoctorWhoWaits doctor;
    // The other workstation lets the row go once the doctor is asked (from its own thread: nothing of the program
    // runs on the window's thread while its call waits).
    std::atomic<qint64> releasedAtMs{0};
    std::thread release([&] {
        for (int waited = 0; doctor.askedAtMs == 0 && waited < test::kSlowMachineMs; waited += 5) QThread::msleep(5);
        holding->rollback();
        releasedAtMs = watchClockMs();
    });
    int changed = 0;
    bool stored = true;
    deliverGuarded([&] {
        try {
            changed = renameWaitingForLock(d, p.firstPatient);
        } catch (const db::DbError& e) {
            stored = false;
            ADD_FAILURE() << e.message().toStdString();
        }
        return true;
    });
    watch.stop();
    release.join();

    ASSERT_EQ(doctor.records.size(), 1u) << doctor.texts().join(" / ").toStdString();
    EXPECT_TRUE(doctor.settledByItself) << "the box stayed after the call's answer came";
    EXPECT_LE(doctor.settledAtMs - releasedAtMs, test::kSpanMarginMs) << "the box stayed after the call's answer came";
    EXPECT_TRUE(stored);
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(watch.count(test::WatchEvents::Kind::Dead) + watch.count(test::WatchEvents::Kind::Unanswered) +
                  watch.count(test::WatchEvents::Kind::GivenUp),
              0)
        << "the call that had its answer was cut";
    EXPECT_FALSE(d.isLost());
    EXPECT_EQ(peek(p.path, "SELECT NAME FROM PATIENT WHERE PATIENT_ID = ?", {p.firstPatient}).toString(), "Елена");
}

// The network falls silent under an idle workstation, which then closes its connection: the goodbye never comes, and
// the server, asked at once, gives no answer to a new connection either. The next action is told so at once, in the
// watch's words, without a wait of its own; the server is found again by itself once the network is back.
TEST_F(ServerSilenceTest, AGoodbyeThatNeverComesHasTheNextActionToldOfTheSilentServerAtOnce)
{
    db::setCallWatchTimes({1000, 1, 500});
    const Practice p = practice("nogoodbye.fdb", 1);
    test::SilentProxy proxy(server().port());
    test::WatchEvents watch;
    const QString path = behind(proxy, "nogoodbye.fdb");
    db::ConnectOptions account = server().account();
    account.connectTimeoutSeconds = 2;
    {
        db::Database d;
        d.connect(path, account);
        proxy.setSilent(true);
        d.disconnect();
    }
    ASSERT_TRUE(watch.waitFor(test::WatchEvents::Kind::ClosingCut));
    ASSERT_TRUE(watch.waitFor(test::WatchEvents::Kind::Unanswered));
    QString reason;
    EXPECT_TRUE(db::detail::serverFoundSilent(path, &reason)) << "the silent server is not known to the next action";

    db::Database next;
    try {
        next.connect(path, account);
        ADD_FAILURE() << "attached to a silent server";
    } catch (const db::DbError& e) {
        EXPECT_TRUE(e.isUnanswered()) << e.message().toStdString();
        EXPECT_TRUE(e.engineText().contains("затварянето")) << "the next action waited for the server on its own: "
                                                             << e.engineText().toStdString();
    }

    proxy.setSilent(false);
    ASSERT_TRUE(test::answersAgain(path));
    EXPECT_NO_THROW(next.connect(path, account));
}

// A commit the server works on without any statement of the connection running (it builds new indexes, as the
// program's own upgrade of a database's structure does) is work, not a lost request: the server touches pages for
// the connection between the watch's two looks, and the commit is given time instead of being cut off.
TEST_F(ServerSilenceTest, ACommitThatBuildsIndexesIsGivenTimeAsTheServersWork)
{
    const Practice p = practice("indexes.fdb", 1);
    db::Database owner;
    owner.connect(p.path, server().account());
    test::executeImmediate(owner, "CREATE TABLE WIDE (ID INTEGER, A VARCHAR(60), B VARCHAR(60), C VARCHAR(60))");
    test::executeImmediate(owner, "EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < 1500000) DO BEGIN "
                                  "INSERT INTO WIDE VALUES (:I, 'a' || (:I * 7919), 'b' || (:I * 104729), "
                                  "'c' || (:I * 1299709)); I = I + 1; END END");
    owner.disconnect();

    // Asked about after a tenth of a second: the index build outlasts the watch's first look and the look a moment
    // later.
    db::setCallWatchTimes({100, 4, 1000});
    test::WatchEvents watch;
    db::Database d;
    d.connect(p.path, server().account());
    db::Transaction tra(d, db::TransactionParams::writer(120));
    for (const char* index : {"CREATE INDEX WIDE_A ON WIDE (A)", "CREATE INDEX WIDE_B ON WIDE (B)",
                              "CREATE INDEX WIDE_C ON WIDE (C)", "CREATE DESCENDING INDEX WIDE_AD ON WIDE (A)",
                              "CREATE DESCENDING INDEX WIDE_BD ON WIDE (B)"}) {
        db::Query q(d, tra);
        q.setSql(index);
        q.open();
        q.close();
    }
    EXPECT_NO_THROW(tra.commit());
    watch.stop();

    EXPECT_EQ(watch.count(test::WatchEvents::Kind::Dead) + watch.count(test::WatchEvents::Kind::Unanswered), 0);
    EXPECT_TRUE(messages.records.empty()) << messages.texts().join(" / ").toStdString();
    EXPECT_TRUE(d.isConnected());
    EXPECT_FALSE(d.isLost());
    EXPECT_EQ(peek(p.path, "SELECT COUNT(*) FROM RDB$INDICES WHERE RDB$RELATION_NAME = 'WIDE'").toInt(), 5);
}

TEST_F(ServerSilenceTest, StartingAgainstASilentServerGivesOneMessageNamingItWithinTwentySecondsWithTheReasonLogged)
{
    const Practice p = practice("start.fdb", 1);
    test::SilentProxy proxy(server().port());
    proxy.setSilent(true);
    TDataModule1 dm;
    int programEnds = 0;
    dm.closeMainWindow = [&] { ++programEnds; };
    CommonVar.DbPath = behind(proxy, "start.fdb");
    WindowDuringCall screen;
    // What the user waits for: from the press to its message.
    QElapsedTimer press;
    qint64 toldAfterMs = -1;
    messages.onRecord = [&](const ui::MessageRecord&) {
        if (toldAfterMs < 0) toldAfterMs = press.elapsed();
    };
    press.start();
    screen.action([&] { dm.DataModuleInit(); });
    messages.onRecord = {};
    // How long the press tried, as the program logged it on its own clock, and the message that came with its end.
    EXPECT_LE(test::loggedTryingMs(lanError()), 20000 + test::kSpanMarginMs) << lanError().toStdString();
    EXPECT_LE(toldAfterMs, 20000 + test::kSpanMarginMs) << "the message came long after the press gave up";
    EXPECT_GT(screen.window.paintsInCall, 0);
    EXPECT_EQ(screen.ticksInCall, 0);
    ASSERT_EQ(messages.records.size(), 1u) << messages.texts().join(" / ").toStdString();
    // What is known: which server, and that it gave no answer; nothing said of its Firebird.
    const QString said = messages.records[0].text;
    EXPECT_TRUE(said.contains(QStringLiteral("127.0.0.1/%1").arg(proxy.port()))) << said.toStdString();
    EXPECT_TRUE(said.contains("не отговаря")) << said.toStdString();
    EXPECT_FALSE(said.contains("Firebird")) << said.toStdString();
    EXPECT_EQ(programEnds, 1);
    EXPECT_FALSE(dm.SanvoroDB.isConnected());
    const QString log = lanError();
    EXPECT_TRUE(log.contains(CommonVar.DbPath)) << log.toStdString();
    EXPECT_TRUE(log.contains("(сървърът не отговори)")) << log.toStdString();
}

// The periods window's edit had locked its period when the network fell silent. The server, which saw no socket
// close, keeps the workstation's old attachment and its lock: the workstation removes it when it attaches again,
// so that its own next edit and another workstation's go through.
TEST_F(ServerSilenceTest, ALockHeldWhenTheNetworkFellSilentIsGoneOnceTheWorkstationAttachesAgain)
{
    db::setCallWatchTimes({1000, 2, 1000});
    const Practice p = practice("held.fdb", 1);
    const int period = peek(p.path, "SELECT FIRST 1 PERIOD_ID FROM PERIODS").toInt();
    {
        db::Database d;
        d.connect(p.path, server().account());
        db::executeCommitted(d, "UPDATE PERIODS SET BEG_DATA = ?, END_DATA = ? WHERE PERIOD_ID = ?",
                             {QDate(2026, 1, 1), QDate(2026, 6, 30), period});
    }
    test::SilentProxy proxy(server().port());
    TDataModule1 dm;
    dm.closeMainWindow = [] {};
    dm.connectDatabase(behind(proxy, "held.fdb"));
    QWidget mainWindow;
    TPeriodsForm* form = TPeriodsForm::open(&mainWindow, dm);
    auto* grid = form->findChild<QTableWidget*>("PeriodsGrid");
    auto* end = form->findChild<QDateEdit*>("EndDatePicker");
    auto* edit = form->findChild<QPushButton*>("EditButton");
    ASSERT_TRUE(grid && end && edit);
    ASSERT_EQ(grid->rowCount(), 1);
    ASSERT_EQ(grid->currentRow(), 0);
    const qint64 oldAttachment = dm.SanvoroDB.attachmentId();
    ASSERT_GT(oldAttachment, 0);
    // The window's edit under way: its transaction holds the period locked.
    deliverGuarded([&] {
        db::scalar(dm.SanvoroTransaction, "SELECT END_DATA FROM PERIODS WHERE PERIOD_ID = ? WITH LOCK", {period});
        return true;
    });

    proxy.setSilent(true);
    end->setDate(QDate(2026, 7, 31));
    deliverGuarded([&] {
        edit->click();
        return true;
    });
    ASSERT_EQ(messages.records.size(), 1u) << messages.texts().join(" / ").toStdString();
    EXPECT_TRUE(messages.records[0].text.contains(QStringLiteral("127.0.0.1/%1").arg(proxy.port())))
        << messages.records[0].text.toStdString();
    // The server still holds the old attachment: nothing closed it on the server's side.
    const QString attachedThere = QStringLiteral("SELECT COUNT(*) FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = ?");
    EXPECT_EQ(peek(p.path, attachedThere, {oldAttachment}).toInt(), 1);

    // The network back: the same edit of the highlighted period goes through, told as nothing.
    proxy.setSilent(false);
    ASSERT_TRUE(test::answersAgain(behind(proxy, "held.fdb")));
    messages.records.clear();
    EXPECT_EQ(grid->currentRow(), 0);
    deliverGuarded([&] {
        edit->click();
        return true;
    });
    EXPECT_TRUE(messages.records.empty()) << messages.texts().join(" / ").toStdString();
    const QDate stored = peek(p.path, "SELECT END_DATA FROM PERIODS WHERE PERIOD_ID = ?", {period}).toDate();
    EXPECT_EQ(stored.toString(Qt::ISODate).toStdString(), "2026-07-31");
    EXPECT_EQ(peek(p.path, attachedThere, {oldAttachment}).toInt(), 0);

    // Another workstation's edit of the same period is not held up either.
    db::Database other;
    other.connect(p.path, server().account());
    db::Transaction tra(other, db::TransactionParams::writer(3));
    db::TransactionGuard unit(tra);
    db::Query q(other, tra);
    q.setSql("UPDATE PERIODS SET END_DATA = ? WHERE PERIOD_ID = ?");
    q.setParams({QDate(2026, 8, 31), period});
    EXPECT_NO_THROW(q.open());
    EXPECT_EQ(q.rowsAffected(), 1);
    q.close();
    unit.commit();
    delete form;
}

// The network falls silent as the log-in attaches the documents database: one message naming the server, and the
// database comes back with the server, at the next use of a window that needs it.
TEST_F(ServerSilenceTest, SilenceWhileTheDocumentsDatabaseAttachesIsToldAndTheDatabaseComesBack)
{
    const Practice p = practice("login.fdb", 1);
    server().createDatabase("logindocs.fdb", QStringLiteral("documents"));
    test::SilentProxy proxy(server().port());
    test::writeFile(home.file("AnkNast.txt"), test::crlf({behind(proxy, "logindocs.fdb")}));
    TDataModule2 docs;
    docs.createAtStart(nullptr, true);
    ASSERT_TRUE(docs.attachPending());

    proxy.setSilent(true);
    // What the log-in has run after a user passed it.
    deliverGuarded([&] {
        docs.attachDeferred();
        return true;
    });
    ASSERT_EQ(messages.records.size(), 1u) << messages.texts().join(" / ").toStdString();
    EXPECT_TRUE(messages.records[0].text.contains(QStringLiteral("127.0.0.1/%1").arg(proxy.port())))
        << messages.records[0].text.toStdString();
    EXPECT_FALSE(messages.records[0].text.contains(QString::fromUtf8(TDataModule2::kNotSetText)));
    EXPECT_FALSE(docs.MDocDatabase.isConnected());
    EXPECT_TRUE(docs.attachPending());
    EXPECT_TRUE(lanError().contains("logindocs.fdb")) << lanError().toStdString();

    // The server back: the next window that needs the documents gets them, brought up to date.
    proxy.setSilent(false);
    ASSERT_TRUE(test::answersAgain(behind(proxy, "logindocs.fdb")));
    messages.records.clear();
    db::Database* attached = nullptr;
    deliverGuarded([&] {
        attached = docs.documents();
        return true;
    });
    ASSERT_EQ(attached, &docs.MDocDatabase) << messages.texts().join(" / ").toStdString() << lanError().toStdString();
    EXPECT_TRUE(docs.MDocDatabase.isConnected());
    EXPECT_FALSE(docs.attachPending());
    EXPECT_TRUE(messages.records.empty()) << messages.texts().join(" / ").toStdString();
    EXPECT_NO_THROW(docs.CommonDocQuery("SELECT COUNT(*) FROM ANKETA"));
}

// The examination window's search meets a network that fell silent: the doctor is told (a search is no silent
// offer that never comes), and the window closes without waiting for the search's connection again.
TEST_F(ServerSilenceTest, ASearchCutBySilenceIsToldAndTheWindowClosesWithoutWaitingForIt)
{
    const Practice p = practice("search.fdb", 1);
    test::SilentProxy proxy(server().port());
    test::WatchEvents watch;
    TDataModule1 dm;
    dm.closeMainWindow = [] {};
    dm.connectDatabase(behind(proxy, "search.fdb"));
    TMDIChild* w = examinationWindow(dm, p);
    auto* egn = test::child<QLineEdit>(w, "Edit1");
    // A first search makes the window's own connection for its searches.
    test::typeInto(egn, "800101");
    ASSERT_TRUE(test::waitUntil([&] { return w->searchThread() && w->searchThread()->attachmentsMade() == 1; }));

    proxy.setSilent(true);
    egn->clear();
    test::typeInto(egn, "800101");
    ASSERT_TRUE(test::waitUntil([&] { return !messages.records.empty(); }))
        << "the lost search was never told";
    EXPECT_TRUE(messages.records[0].text.contains(QStringLiteral("127.0.0.1/%1").arg(proxy.port())))
        << messages.records[0].text.toStdString();
    // Within the README's bound, on the watch's own clock.
    EXPECT_EQ(watch.count(test::WatchEvents::Kind::Unanswered), 1);
    EXPECT_LE(watch.longest(test::WatchEvents::Kind::Unanswered), test::kSilenceToldWithinMs + test::kSpanMarginMs);

    // Closing the window waits for nothing, and its search thread, ending by itself, asks the silent server
    // nothing more and waits for no goodbye of its connection: the watch has nothing to say meanwhile.
    const int saidBefore = watch.count(test::WatchEvents::Kind::Asked) + watch.count(test::WatchEvents::Kind::ClosingCut);
    EXPECT_LT(closing(w), test::kSpanMarginMs) << "the window closed at once";
    EXPECT_EQ(w->searchThread(), nullptr);
    db::waitForBackgroundEnds();
    EXPECT_EQ(watch.count(test::WatchEvents::Kind::Asked) + watch.count(test::WatchEvents::Kind::ClosingCut), saidBefore)
        << "the search's connection was waited for once more";
    delete w;
}

// The exit copy or "Архив" of a server's database is made by the server's backup service: a network that is silent
// has the backup stopped as failed within the watch's bound, the earlier copy kept, instead of holding the program.
TEST_F(ServerSilenceTest, ABackupThroughTheServerOnASilentNetworkIsStoppedAsFailedInsteadOfHoldingTheProgram)
{
    db::setCallWatchTimes({1000, 2, 1000});
    const Practice p = practice("backupsilent.fdb", 1);
    test::SilentProxy proxy(server().port());
    const QString folder = server().dataFile("archive");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString target = folder + "/SILENT7.gdb";
    test::writeFile(target, "the earlier copy");

    proxy.setSilent(true);
    const backup::Result r =
        backup::backupDatabase(behind(proxy, "backupsilent.fdb"), target, db::ConnectOptions::fromSettings(), 0);
    EXPECT_FALSE(r.ok());
    // The silence the program measured before it stopped the tool: the server asked after silentMs, and given
    // probeSeconds to answer.
    const QRegularExpressionMatch said = QRegularExpression("не отговори (\\d+) s").match(r.error);
    ASSERT_TRUE(said.hasMatch()) << r.error.toStdString();
    const db::CallWatchTimes times = db::callWatchTimes();
    EXPECT_LE(said.captured(1).toInt() * 1000, times.silentMs + times.probeSeconds * 1000 + test::kSpanMarginMs)
        << r.error.toStdString();
    EXPECT_EQ(QString::fromLatin1(test::readFile(target)), "the earlier copy");
    EXPECT_FALSE(QFile::exists(target + ".part"));
}

// The exit copy or "Архив" through the server's backup service, and gbak's own connection dies on the way (a router
// that forgot it) while the server answers every new connection: the server shows nothing of gbak at work and
// nothing moves on its connection, so the backup is stopped as failed within the watch's bound, the earlier copy
// kept, instead of waiting for the system's keep-alive (about two hours).
TEST_F(ServerSilenceTest, ABackupWhoseOwnConnectionDiesWhileTheServerAnswersIsStoppedWithinTheBound)
{
    db::setCallWatchTimes({1000, 2, 1000, 1000});
    const Practice p = practice("backupdead.fdb", 1);
    test::SilentProxy proxy(server().port());
    const QString folder = server().dataFile("archive");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString target = folder + "/DEAD7.gdb";
    test::writeFile(target, "the earlier copy");

    QElapsedTimer sinceDeath;
    backup::Progress progress;
    progress.report = [&](int done, int, const QString&) {
        if (done != 1 || sinceDeath.isValid()) return;
        proxy.silenceOpenConnections();
        sinceDeath.start();
    };
    // A backup that waits on for good is stopped after the slow machine's margin, and the case fails.
    progress.cancelled = [&] { return sinceDeath.isValid() && sinceDeath.elapsed() > test::kSlowMachineMs; };
    const backup::Result r =
        backup::backupDatabase(behind(proxy, "backupdead.fdb"), target, db::ConnectOptions::fromSettings(), 0, progress);
    const qint64 tookMs = sinceDeath.isValid() ? sinceDeath.elapsed() : -1;
    ASSERT_TRUE(sinceDeath.isValid()) << "the backup ended before its connection died: " << r.error.toStdString();
    EXPECT_FALSE(r.ok());
    EXPECT_TRUE(r.error.contains("gbak е спряна")) << r.error.toStdString();
    EXPECT_TRUE(r.error.contains("прекъсната по пътя")) << "not the proof of a dead connection: " << r.error.toStdString();
    // Asked after silentMs without a line, looked at twice a second apart; then the tool is stopped at once.
    const db::CallWatchTimes times = db::callWatchTimes();
    EXPECT_LE(tookMs, times.silentMs + db::detail::kSecondLookMs + test::kSpanMarginMs) << r.error.toStdString();
    EXPECT_EQ(QString::fromLatin1(test::readFile(target)), "the earlier copy");
    EXPECT_FALSE(QFile::exists(target + ".part"));
}

// A backup through the server's backup service on a line that turns slow on the way: gbak prints nothing for a while
// as its lines trickle in. Asked about, the server shows data moving on gbak's own connection: the backup is given
// time, and the copy is made.
TEST_F(ServerSilenceTest, ABackupOnALineThatTurnsSlowIsGivenTimeWhileItsDataMoves)
{
    db::setCallWatchTimes({100, 2, 1000, 1000});
    const Practice p = practice("backupslow.fdb", 1);
    test::SilentProxy proxy(server().port());
    test::WatchEvents watch;
    const QString folder = server().dataFile("archive");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString target = folder + "/SLOW7.gdb";
    // Slow from the first table's data on, until the watch has been told that the backup is at work.
    std::thread line([&] {
        watch.waitFor(test::WatchEvents::Kind::Busy);
        proxy.setServerBytesPerSecond(0);
    });
    backup::Progress progress;
    progress.report = [&](int done, int, const QString&) {
        if (done == 1) proxy.setServerBytesPerSecond(500);
    };
    const backup::Result r =
        backup::backupDatabase(behind(proxy, "backupslow.fdb"), target, db::ConnectOptions::fromSettings(), 0, progress);
    watch.stop();
    line.join();
    EXPECT_TRUE(r.ok()) << r.error.toStdString();
    EXPECT_GE(watch.count(test::WatchEvents::Kind::Busy), 1) << "the server was never asked about the backup";
    EXPECT_EQ(watch.count(test::WatchEvents::Kind::Dead) + watch.count(test::WatchEvents::Kind::Unanswered) +
                  watch.count(test::WatchEvents::Kind::GivenUp),
              0);
    EXPECT_TRUE(QFile::exists(target));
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
