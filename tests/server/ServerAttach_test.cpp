// The making of an attachment on a network that fails in the middle of the handshake (a relay in front of the
// test's Firebird server that passes the server's first answer and then swallows everything, as a VPN that drops
// every large packet does): the log-in, an attempt to attach again after a loss and an examination window's
// search each end with the one message within their bound and the window closes at once after it. Also: no lost
// attachment of the workstation stays on the server once it has attached again, for any of its databases; and a
// server at work for a connection (a commit that builds the indexes of an older database with many patients,
// a fetch and a blob on a slow line) is never taken for a dead connection. An attachment off the window's thread
// ends within its time-out whatever earlier attempts did; a program's start removes what its own earlier run left,
// never a live attachment of another computer that carries the same workstation's mark.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryDir>
#include <QLineEdit>
#include <QProcess>
#include <QThread>
#include <atomic>
#include <cstdio>
#include <memory>
#include <thread>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include "examination/ExamWindow.h"
#include "examination/PatientSearch.h"
#include "fixtures/SilentProxy.h"
#include "patients/PracticeFixture.h"
#include "platform/db/CallWatch.h"
#include "platform/db/ClosingThreads.h"
#include "platform/db/ConnectionLoss.h"
#include "platform/db/ProcessMark.h"
#include "platform/db/ServerSockets.h"
#include "platform/os/TcpConnections.h"
#include "platform/text/Cp1251.h"
#include "server/ServerFixture.h"
#include "shell/Application.h"
#include "shell/CommonVar.h"
#include "shell/DataModule1.h"
#include "shell/DataModule2.h"
#include "shell/ErrorLog.h"
#include "shell/LocalCache.h"

using namespace quorvel;

namespace {

// The left-behind case's child learns the database from this variable (never from its command line).
const char* const kLeftBehindPath = "QUORVEL_LEFT_BEHIND_PATH";
const char* const kLeftBehindChild = "ServerLeftBehindChild.AttachesOnAHalfSilentNetworkAndEnds";

// Should an attachment wait on for good (as it did when only the server's first answer was bounded), the relay is
// closed after the slow-machine margin: the attachment then returns, and the case fails instead of hanging.
class RelayRescue {
public:
    explicit RelayRescue(std::unique_ptr<test::SilentProxy>& relay)
        : thread_([this, &relay] {
              for (int waited = 0; waited < test::kSlowMachineMs && !over_; waited += 50) QThread::msleep(50);
              if (over_) return;
              rescued_ = true;
              relay.reset();
          })
    {
    }
    ~RelayRescue() { done(); }
    RelayRescue(const RelayRescue&) = delete;
    RelayRescue& operator=(const RelayRescue&) = delete;
    // What the case waited for has come (or will not come any more); whether the relay had to be closed for it.
    bool done()
    {
        over_ = true;
        if (thread_.joinable()) thread_.join();
        return rescued_;
    }

private:
    std::atomic<bool> over_{false}, rescued_{false};
    std::thread thread_;
};

class ServerAttachTest : public test::ServerTestBase {
protected:
    void TearDown() override
    {
        db::setCallWatchTimes({});
        test::ServerTestBase::TearDown();
    }
    static QString lanError() { return text::fromCp1251(test::readFile(lanErrorPath())); }
    QString behind(const test::SilentProxy& relay, const QString& name)
    {
        return QStringLiteral("127.0.0.1/%1:%2").arg(relay.port()).arg(server().dataFile(name));
    }
    // Another workstation renames the patient, waiting a second or two for the row; false when it stayed locked.
    bool renamedByAnotherWorkstation(const QString& path, const QVariant& patientId)
    {
        db::Database other;
        other.connect(path, server().account());
        db::Transaction tra(other, db::TransactionParams::writer(2));
        db::TransactionGuard unit(tra);
        db::Query q(other, tra);
        q.setSql("UPDATE PATIENT SET NAME = 'Елена' WHERE PATIENT_ID = ?");
        q.setParams({patientId});
        try {
            q.open();
        } catch (const db::DbError& e) {
            if (e.isLockConflict()) return false;
            throw;
        }
        q.close();
        unit.commit();
        return true;
    }
    // The attachments of this process to the database at path as the server holds them, the asker's own left out.
    QList<qint64> attachmentsOfThisProcess(const QString& path)
    {
        db::Database d;
        d.connect(path, server().account());
        db::Transaction tra(d, db::TransactionParams::report());
        db::Query q(d, tra);
        q.setSql("SELECT MON$ATTACHMENT_ID FROM MON$ATTACHMENTS WHERE MON$REMOTE_PID = ? AND "
                 "MON$ATTACHMENT_ID <> CURRENT_CONNECTION ORDER BY 1");
        q.setParams({qint64(::getpid())});
        q.open();
        QList<qint64> ids;
        for (; !q.eof(); q.next()) ids << q.field(0).toLongLong();
        return ids;
    }
};

}  // namespace

// How far the network lets each new connection get, as the relay counts the server's replies: the handshake cut in
// the middle (the attachment is never made); or the whole handshake and the attachment's number passed, and the next
// request swallowed (the attachment is made, its first statement never answered, and the watch's fresh connection
// gets as far: its look never comes, nothing proves the connection dead or alive, and the doctor decides).
struct RepliesPassed {
    const char* what;
    int replies;
    bool attaches;
};
constexpr RepliesPassed kRepliesPassed[] = {
    {"the handshake cut in the middle", 2, false},
    {"the first statement after the handshake swallowed", 6, true},
};

TEST_F(ServerAttachTest, TheLogInOnANetworkThatFallsSilentPartWayEndsWithOneMessageWithinTheBoundOrTheDoctorsChoice)
{
    for (const RepliesPassed& c : kRepliesPassed) {
        SCOPED_TRACE(c.what);
        const Practice p = practice(QStringLiteral("halfway%1.fdb").arg(c.replies), 1);
        auto relay = std::make_unique<test::SilentProxy>(server().port());
        relay->setSilentAfterReplies(c.replies);
        test::WatchEvents watch;
        messages.records.clear();
        TDataModule1 dm;
        int programEnds = 0;
        dm.closeMainWindow = [&] { ++programEnds; };
        CommonVar.DbPath = behind(*relay, QStringLiteral("halfway%1.fdb").arg(c.replies));

        RelayRescue rescue(relay);
        deliverGuarded([&] {
            dm.DataModuleInit();
            return true;
        });
        EXPECT_FALSE(rescue.done()) << "the log-in waited for the silent server until the relay was closed";

        const db::CallWatchTimes times = db::callWatchTimes();
        if (!c.attaches) {
            // The attachment not made within the log-in's connect time-out is given up, and with it the server:
            // the attempts left fail at once.
            EXPECT_EQ(watch.count(test::WatchEvents::Kind::GivenUp), 1);
            EXPECT_LE(watch.span(test::WatchEvents::Kind::GivenUp),
                      db::kServerConnectTimeoutSeconds * 1000 + test::kSpanMarginMs);
        } else {
            // The doctor was asked (and gave up) once the watch's look had had its time.
            EXPECT_EQ(watch.count(test::WatchEvents::Kind::Undecided), 1);
            EXPECT_LE(watch.span(test::WatchEvents::Kind::Undecided),
                      times.silentMs + times.lookMs + 1000 + test::kSpanMarginMs);
            EXPECT_EQ(watch.count(test::WatchEvents::Kind::GivenUp), 1);
            ASSERT_GE(messages.records.size(), 1u);
            EXPECT_EQ(messages.records[0].kind, ui::MessageRecord::Kind::Question);
            EXPECT_TRUE(messages.records[0].text.contains("Изчакайте още или прекъснете връзката"))
                << messages.records[0].text.toStdString();
            messages.records.erase(messages.records.begin());
        }
        EXPECT_EQ(watch.count(test::WatchEvents::Kind::Dead) + watch.count(test::WatchEvents::Kind::Unanswered), 0);
        ASSERT_EQ(messages.records.size(), 1u) << messages.texts().join(" / ").toStdString();
        const QString said = messages.records[0].text;
        EXPECT_TRUE(said.contains(QStringLiteral("127.0.0.1/%1").arg(relay ? relay->port() : 0))) << said.toStdString();
        if (!c.attaches) {
            // No attachment: the program ends as after its last attempt.
            EXPECT_TRUE(said.contains("не отговаря")) << said.toStdString();
            EXPECT_EQ(programEnds, 1);
            EXPECT_FALSE(dm.SanvoroDB.isConnected());
            EXPECT_TRUE(lanError().contains("(сървърът не отговори)")) << lanError().toStdString();
        } else {
            // Attached and lost: told as any lost connection, and the press ends; the next one tries again.
            EXPECT_TRUE(said.contains("запазено")) << said.toStdString();
            EXPECT_EQ(programEnds, 0);
            EXPECT_TRUE(dm.SanvoroDB.isLost());
        }
    }
}

TEST_F(ServerAttachTest, AnAttemptToAttachAgainOnANetworkThatFallsSilentPartWayEndsWithOneMessageOrTheDoctorsChoice)
{
    for (const RepliesPassed& c : kRepliesPassed) {
        SCOPED_TRACE(c.what);
        const QString name = QStringLiteral("againhalfway%1.fdb").arg(c.replies);
        const Practice p = practice(name, 1);
        auto relay = std::make_unique<test::SilentProxy>(server().port());
        TDataModule1 dm;
        int programEnds = 0;
        dm.closeMainWindow = [&] { ++programEnds; };
        dm.connectDatabase(behind(*relay, name));
        ASSERT_TRUE(dm.CommonQuery("SELECT COUNT(*) FROM PATIENT"));
        // The server restarts (the connection in use is gone), and the network then fails part way on each new
        // connection.
        server().stop();
        QString why;
        ASSERT_TRUE(server().start(&why)) << why.toStdString();
        relay->setSilentAfterReplies(c.replies);
        test::WatchEvents watch;
        test::ConnectionEvents connections;
        messages.records.clear();

        RelayRescue rescue(relay);
        bool read = true;
        deliverGuarded([&] {
            read = dm.CommonQuery("SELECT COUNT(*) FROM PATIENT");
            return true;
        });
        EXPECT_FALSE(rescue.done()) << "the attempt to attach again waited for the silent server until the relay was closed";

        EXPECT_FALSE(read);
        EXPECT_EQ(connections.count(test::ConnectionEvents::Kind::ReattachFailed), 1);
        EXPECT_EQ(watch.count(test::WatchEvents::Kind::GivenUp), 1);
        if (!c.attaches) {
            // One attempt to attach again, ended within its own bound on the data layer's clock, the attachment it
            // was making given up at its connect time-out.
            EXPECT_LE(connections.longest(test::ConnectionEvents::Kind::ReattachFailed),
                      db::kReattachTryMs + test::kSpanMarginMs);
        } else {
            // Made, but its first statement (the removal of what the lost connection left on the server) is not
            // answered: the doctor was asked, and gave up.
            const db::CallWatchTimes times = db::callWatchTimes();
            EXPECT_LE(watch.span(test::WatchEvents::Kind::Undecided),
                      times.silentMs + times.lookMs + 1000 + test::kSpanMarginMs);
            ASSERT_GE(messages.records.size(), 1u);
            EXPECT_EQ(messages.records[0].kind, ui::MessageRecord::Kind::Question);
            messages.records.erase(messages.records.begin());
        }
        ASSERT_EQ(messages.records.size(), 1u) << messages.texts().join(" / ").toStdString();
        EXPECT_TRUE(messages.records[0].text.contains(QStringLiteral("127.0.0.1/%1").arg(relay ? relay->port() : 0)))
            << messages.records[0].text.toStdString();
        EXPECT_TRUE(messages.records[0].text.contains("запазено")) << messages.records[0].text.toStdString();
        EXPECT_EQ(programEnds, 0);
        EXPECT_FALSE(dm.fatalPathRan());

        // The next action meets the server as given up: told at once, no new wait.
        messages.records.clear();
        deliverGuarded([&] {
            read = dm.CommonQuery("SELECT COUNT(*) FROM PATIENT");
            return true;
        });
        EXPECT_FALSE(read);
        EXPECT_EQ(connections.count(test::ConnectionEvents::Kind::ReattachFailed), 1) << "it tried to attach again";
        EXPECT_EQ(watch.count(test::WatchEvents::Kind::GivenUp), 1) << "it waited for the server again";

        // The network whole again: once the watch finds the server answering, the next action attaches and reads.
        ASSERT_TRUE(relay);
        relay->setSilentAfterReplies(0);
        ASSERT_TRUE(test::answersAgain(behind(*relay, name)));
        messages.records.clear();
        deliverGuarded([&] {
            read = dm.CommonQuery("SELECT COUNT(*) FROM PATIENT");
            return true;
        });
        EXPECT_TRUE(read);
        EXPECT_TRUE(messages.records.empty()) << messages.texts().join(" / ").toStdString();
    }
}

TEST_F(ServerAttachTest, ASearchWhoseConnectionFallsSilentAfterTheServersFirstAnswerIsToldAndItsWindowClosesAtOnce)
{
    const Practice p = practice("searchhalfway.fdb", 1);
    auto relay = std::make_unique<test::SilentProxy>(server().port());
    TDataModule1 dm;
    dm.closeMainWindow = [] {};
    dm.connectDatabase(behind(*relay, "searchhalfway.fdb"));
    TMDIChild* w = examinationWindow(dm, p);
    test::WatchEvents watch;

    // The window's search makes its own connection first thing, on a network that fails in the middle of it.
    relay->setSilentAfterReplies(1);
    RelayRescue rescue(relay);
    test::typeInto(test::child<QLineEdit>(w, "Edit1"), "800101");
    ASSERT_TRUE(test::waitUntil([&] { return !messages.records.empty(); })) << "the lost search was never told";
    EXPECT_FALSE(rescue.done()) << "the search's attachment waited for the silent server until the relay was closed";
    EXPECT_EQ(messages.records.size(), 1u) << messages.texts().join(" / ").toStdString();
    EXPECT_TRUE(messages.records[0].text.contains("запазено")) << messages.records[0].text.toStdString();
    // Its attachment was left behind at its connect time-out, the data layer's attempt to attach again.
    EXPECT_EQ(watch.count(test::WatchEvents::Kind::GivenUp), 1);
    EXPECT_LE(watch.span(test::WatchEvents::Kind::GivenUp), db::kReattachTryMs + test::kSpanMarginMs);

    // The window closes at once: nothing of its search is waited for.
    EXPECT_LT(closing(w), test::kSpanMarginMs) << "the window waited for its search";
    EXPECT_EQ(w->searchThread(), nullptr);
    db::waitForBackgroundEnds();
    delete w;
}

// A program that left an attachment behind on a network that fails in the middle of the handshake still ends
// when it is done: the client library's own end, which waits for every call under way, does not wait for it. The
// program is a child process (the relay stays with this one, silent all along).
TEST_F(ServerAttachTest, AProgramThatLeftAnAttachmentBehindEndsAllTheSame)
{
    const Practice p = practice("leftbehind.fdb", 1);
    test::SilentProxy relay(server().port());
    relay.setSilentAfterReplies(1);
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kLeftBehindPath), behind(relay, "leftbehind.fdb"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + kLeftBehindChild});
    ASSERT_TRUE(child.waitForStarted(test::kSlowMachineMs));
    const bool ended = child.waitForFinished(test::kSlowMachineMs);
    const QByteArray output = child.readAll();
    if (!ended) {
        child.kill();
        child.waitForFinished();
    }
    ASSERT_TRUE(ended) << "the program did not end:\n" << output.toStdString();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("CHILD-LEFT-BEHIND")) << output.toStdString();
}

// The child of the case above: attaches through the relay with a one-second connect time-out, goes on without the
// attachment, and ends as a program does (main returns).
TEST(ServerLeftBehindChild, AttachesOnAHalfSilentNetworkAndEnds)
{
    const QString path = qEnvironmentVariable(kLeftBehindPath);
    if (path.isEmpty()) GTEST_SKIP() << "started by the left-behind case as a child process";
    test::WatchEvents watch;
    db::ConnectOptions account = db::ConnectOptions::fromSettings();
    account.connectTimeoutSeconds = 1;
    db::Database d;
    EXPECT_THROW(d.connect(path, account), db::DbError);
    ASSERT_EQ(watch.count(test::WatchEvents::Kind::GivenUp), 1);
    std::printf("CHILD-LEFT-BEHIND\n");
    std::fflush(stdout);
}

// The network falls silent under a workstation with its main and documents databases on one server: the server
// keeps both attachments (no socket closed on its side), with whatever they hold. Once the workstation attaches
// again, neither is left there, the documents database's included, though that one is not used again yet.
TEST_F(ServerAttachTest, NoAttachmentOfTheWorkstationIsLeftOnTheServerOnceItAttachesAgainForAnyOfItsDatabases)
{
    const Practice p = practice("leftmain.fdb", 1);
    const QString documents = server().createDatabase("leftdocs.fdb", QStringLiteral("documents"));
    auto relay = std::make_unique<test::SilentProxy>(server().port());
    TDataModule1 dm;
    TDataModule2 docs;
    dm.closeMainWindow = [] {};
    dm.connectDatabase(behind(*relay, "leftmain.fdb"));
    docs.connectDatabase(behind(*relay, "leftdocs.fdb"));
    ASSERT_TRUE(dm.CommonQuery("SELECT COUNT(*) FROM PATIENT"));
    docs.CommonDocQuery("SELECT COUNT(*) FROM ANKETA");
    const qint64 oldMain = dm.SanvoroDB.attachmentId();
    const qint64 oldDocs = docs.MDocDatabase.attachmentId();
    ASSERT_GT(oldMain, 0);
    ASSERT_GT(oldDocs, 0);

    relay->setSilent(true);
    deliverGuarded([&] {
        dm.CommonQuery("SELECT COUNT(*) FROM PATIENT");
        return true;
    });
    ASSERT_EQ(messages.records.size(), 1u) << messages.texts().join(" / ").toStdString();
    // The server still holds both: nothing closed them on its side.
    EXPECT_EQ(attachmentsOfThisProcess(p.path), QList<qint64>{oldMain});
    EXPECT_EQ(attachmentsOfThisProcess(documents), QList<qint64>{oldDocs});

    // The network back: the next action attaches the main database again.
    relay->setSilent(false);
    ASSERT_TRUE(test::answersAgain(behind(*relay, "leftmain.fdb")));
    messages.records.clear();
    bool read = false;
    deliverGuarded([&] {
        read = dm.CommonQuery("SELECT COUNT(*) FROM PATIENT");
        return true;
    });
    ASSERT_TRUE(read) << messages.texts().join(" / ").toStdString();
    EXPECT_TRUE(messages.records.empty()) << messages.texts().join(" / ").toStdString();
    EXPECT_EQ(attachmentsOfThisProcess(p.path), QList<qint64>{dm.SanvoroDB.attachmentId()});
    EXPECT_TRUE(attachmentsOfThisProcess(documents).isEmpty()) << "the documents database's lost attachment stayed";
    // The documents database attaches again at its next use and works on.
    EXPECT_NO_THROW(docs.CommonDocQuery("SELECT COUNT(*) FROM ANKETA"));
}

// An older practice database: a quarter of a million patients (a large practice's million is the upgrade
// benchmark's), and the indexes this version added on PATIENT missing. The log-in's upgrade builds them over the
// network (each index a commit the server works on, sorting without touching a page for long stretches): the first
// press does it all, and nothing is taken for a dead connection.
TEST_F(ServerAttachTest, TheUpgradeOfAnOlderDatabaseWithManyPatientsCommitsAtTheFirstPressOverTheNetwork)
{
    const Practice p = practice("older.fdb", 1);
    const QStringList added = {"IX_PATIENT_NAME",       "IX_PATIENT_SECOND_NAME", "IX_PATIENT_FAMILI_NAME",
                               "IX_PATIENT_LATIN_SEX",  "IX_PATIENT_INCOMPLETE",  "IX_PATIENT_REGISTERED",
                               "IX_PATIENT_EGN_DESC",   "IX_PATIENT_IDENT_NUM",   "IX_PATIENT_NAME_NORM",
                               "IX_PATIENT_BORN_DATE",  "IX_PATIENT_OSCHECK_TRY", "IX_PATIENT_DISPANS_SET",
                               "IX_PATIENT_REGISTERED_BORN", "IX_PATIENT_REGISTERED_SINCE", "IX_PATIENT_MATERNAL_OPEN",
                               "IX_PATIENT_CHILD_OPEN"};
    {
        db::Database d;
        d.connect(p.path, server().account());
        for (const QString& index : added) test::executeImmediate(d, "DROP INDEX " + index);
        test::executeImmediate(
            d, "EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= 250000) DO BEGIN "
               "INSERT INTO PATIENT (PATIENT_ID, EGN, NAME, SECOND_NAME, FAMILI_NAME, SEX, BORN_DATE, REG_DATE, "
               "PAT_ACTIV, ZOSL, IDENT_NUM) VALUES (0, LPAD(:I, 10, '0'), 'ИМЕ' || MOD(:I * 7919, 100003), "
               "'ПРЕЗИМЕ' || MOD(:I * 104729, 100019), 'ФАМИЛИЯ' || MOD(:I * 1299709, 100043), 'Ж', "
               "DATE '1970-01-01' + MOD(:I, 15000), DATE '2008-01-01', 1, 1, 'X' || :I); I = I + 1; END END");
    }
    ASSERT_EQ(peek(p.path, "SELECT COUNT(*) FROM RDB$INDICES WHERE RDB$INDEX_NAME STARTING WITH 'IX_PATIENT_'")
                  .toInt(),
              0);

    auto relay = std::make_unique<test::SilentProxy>(server().port());
    // Asked about after a tenth of a second: the index commits that outlast it are asked about, and given time.
    db::setCallWatchTimes({100, 4, 1000});
    test::WatchEvents watch;
    TDataModule1 dm;
    int programEnds = 0;
    dm.closeMainWindow = [&] { ++programEnds; };
    CommonVar.DbPath = behind(*relay, "older.fdb");
    deliverGuarded([&] {
        dm.DataModuleInit();
        return true;
    });
    watch.stop();

    EXPECT_GE(watch.count(test::WatchEvents::Kind::Busy), 1) << "the commits were not asked about";
    EXPECT_EQ(watch.count(test::WatchEvents::Kind::Dead) + watch.count(test::WatchEvents::Kind::Unanswered), 0)
        << lanError().toStdString();
    EXPECT_TRUE(messages.records.empty()) << messages.texts().join(" / ").toStdString();
    EXPECT_EQ(programEnds, 0);
    EXPECT_TRUE(dm.SanvoroDB.isConnected());
    EXPECT_FALSE(dm.SanvoroDB.isLost());
    EXPECT_EQ(peek(p.path, "SELECT COUNT(*) FROM RDB$INDICES WHERE RDB$INDEX_NAME STARTING WITH 'IX_PATIENT_'")
                  .toInt(),
              added.size());
}

// A slow line: a fetch of many rows and a blob that each take many seconds to arrive, one watched call each, while
// the server itself has long finished its part. The watch asks about them and is told that data moves on the
// connection: they are given time, and everything arrives whole.
TEST_F(ServerAttachTest, AFetchAndABlobOnASlowLineAreGivenTimeWhileTheyArrive)
{
    const Practice p = practice("slowline.fdb", 0);
    const QString body = QString(400, QChar(0x0431));  // "ббб..."
    QByteArray blob(24000, '\0');
    for (int i = 0; i < blob.size(); ++i) blob[i] = char((i * 7) % 251 - 125);
    {
        db::Database d;
        d.connect(p.path, server().account());
        test::executeImmediate(d, "CREATE TABLE NOTES (ID INTEGER, BODY BLOB SUB_TYPE 0)");
        test::executeImmediate(d, QStringLiteral("EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= 64) DO BEGIN "
                                                 "INSERT INTO PATIENT (PATIENT_ID, EGN, NAME, COMMONDATA) VALUES (0, "
                                                 "LPAD(:I, 10, '0'), 'Мария', '%1'); I = I + 1; END END")
                                      .arg(body));
        test::execute(d, "INSERT INTO NOTES (ID, BODY) VALUES (1, ?)", {blob});
    }
    auto relay = std::make_unique<test::SilentProxy>(server().port());
    db::Database d;
    d.connect(behind(*relay, "slowline.fdb"), server().account());
    ASSERT_EQ(db::scalar(d, "SELECT COUNT(*) FROM NOTES").toInt(), 1);

    // Asked about after a second: every call below takes several.
    db::setCallWatchTimes({1000, 2, 1000});
    test::WatchEvents watch;
    relay->setServerBytesPerSecond(4000);
    int rows = 0;
    bool whole = true;
    QByteArray read;
    deliverGuarded([&] {
        db::Transaction tra(d, db::TransactionParams::report());
        db::Query q(d, tra);
        q.setSql("SELECT COMMONDATA FROM PATIENT ORDER BY PATIENT_ID");
        q.open();
        for (; !q.eof(); q.next()) {
            ++rows;
            whole = whole && q.field(0).toString() == body;
        }
        q.close();
        read = db::scalar(tra, "SELECT BODY FROM NOTES WHERE ID = 1").toByteArray();
        tra.commit();
        return true;
    });
    relay->setServerBytesPerSecond(0);
    watch.stop();

    EXPECT_EQ(rows, 64);
    EXPECT_TRUE(whole);
    EXPECT_TRUE(read == blob) << read.size() << " bytes of " << blob.size();
    EXPECT_GE(watch.count(test::WatchEvents::Kind::Busy), 1) << "no call lasted long enough to be asked about";
    EXPECT_EQ(watch.count(test::WatchEvents::Kind::Dead) + watch.count(test::WatchEvents::Kind::Unanswered), 0);
    EXPECT_TRUE(messages.records.empty()) << messages.texts().join(" / ").toStdString();
    EXPECT_FALSE(d.isLost());
}

namespace {

// This process's TCP connections to port (as the system writes a connection's peer).
std::vector<os::TcpConnection> connectionsTo(int port)
{
    std::vector<os::TcpConnection> found;
    for (const os::TcpConnection& c : os::tcpConnections())
        if (c.peer.endsWith(QStringLiteral(" %1").arg(port))) found.push_back(c);
    return found;
}

int threadsOfThisProcess() { return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size()); }

}  // namespace

// A socket the client library connects to a server carries the system's watch over its path (keep-alive and a time-out
// on data the server does not acknowledge) before its first byte: read back while the network is still making the
// connection, before the server has said anything.
TEST_F(ServerAttachTest, EverySocketToAServerCarriesKeepAliveAndAUserTimeOutFromItsFirstByte)
{
    const Practice p = practice("keepalive.fdb", 1);
    test::SilentProxy relay(server().port());
    relay.setNewConnectionDelayMs(2000);
    std::atomic<bool> attached{false};
    std::thread attaching([&] {
        db::Database d;
        d.connect(behind(relay, "keepalive.fdb"), server().account());
        attached = d.isConnected();
    });
    ASSERT_TRUE(test::waitUntil([&] { return !connectionsTo(relay.port()).empty(); }));
    const os::TcpConnection socket = connectionsTo(relay.port()).front();
    int keepAlive = 0, idle = 0;
    unsigned userTimeout = 0;
    socklen_t length = sizeof keepAlive;
    ASSERT_EQ(::getsockopt(socket.descriptor, SOL_SOCKET, SO_KEEPALIVE, &keepAlive, &length), 0);
    length = sizeof idle;
    ASSERT_EQ(::getsockopt(socket.descriptor, IPPROTO_TCP, TCP_KEEPIDLE, &idle, &length), 0);
    length = sizeof userTimeout;
    ASSERT_EQ(::getsockopt(socket.descriptor, IPPROTO_TCP, TCP_USER_TIMEOUT, &userTimeout, &length), 0);
    const bool early = !attached;
    attaching.join();
    EXPECT_TRUE(early) << "the options were read only once the attachment was made";
    EXPECT_TRUE(attached);
    EXPECT_EQ(keepAlive, 1);
    EXPECT_EQ(idle, db::detail::kKeepAliveIdleSeconds);
    EXPECT_EQ(userTimeout, unsigned(db::detail::kUnacknowledgedMs));
}

// Twelve attachments on a network that passes only the server's first answer: the first waits for its connect
// time-out and is given up, its thread ending with its socket; the server counts as giving no answer, and the eleven
// after it fail at once. What stays is the watch's one question at a time to the server, until it answers again.
TEST_F(ServerAttachTest, AttachmentsToAServerFoundSilentFailAtOnceAndLeaveNoThreadNorSocketBehind)
{
    const Practice p = practice("twelve.fdb", 1);
    test::SilentProxy relay(server().port());
    relay.setSilentAfterReplies(1);
    test::WatchEvents watch;
    const QString path = behind(relay, "twelve.fdb");
    db::ConnectOptions account = server().account();
    account.connectTimeoutSeconds = 1;
    const int threadsBefore = threadsOfThisProcess();
    for (int i = 0; i < 12; ++i) {
        db::Database d;
        EXPECT_THROW(d.connect(path, account), db::DbError);
    }
    EXPECT_EQ(watch.count(test::WatchEvents::Kind::GivenUp), 1) << "an attachment after the first waited again";
    EXPECT_LE(watch.span(test::WatchEvents::Kind::GivenUp), 1000 + test::kSpanMarginMs);
    EXPECT_TRUE(test::waitUntil([&] {
        return threadsOfThisProcess() <= threadsBefore + 1 && connectionsTo(relay.port()).size() <= 1;
    })) << threadsOfThisProcess() - threadsBefore << " threads and " << connectionsTo(relay.port()).size()
        << " sockets stayed";

    // The network whole again: the watch finds the server answering, and the next attachment is made.
    relay.setSilentAfterReplies(0);
    ASSERT_TRUE(watch.waitFor(test::WatchEvents::Kind::AnswersAgain));
    db::Database d;
    EXPECT_NO_THROW(d.connect(path, server().account()));
}

// An attachment made on a thread without a window (a search's, the service's) after earlier attempts at the same server
// were given up: its own connection passes eight replies of the server and then falls silent, while every new
// connection answers. It ends within its connect time-out all the same, and the watch asks the server one question
// at a time meanwhile.
TEST_F(ServerAttachTest, AnAttachmentOffTheWindowsThreadEndsWithinItsTimeOutWhateverEarlierAttemptsAndTheNetworkDid)
{
    db::setCallWatchTimes({1000, 2, 1000, 1000});
    const Practice p = practice("offwindow.fdb", 1);
    auto relay = std::make_unique<test::SilentProxy>(server().port());
    test::WatchEvents watch;
    const QString path = behind(*relay, "offwindow.fdb");
    db::ConnectOptions account = server().account();
    account.connectTimeoutSeconds = 2;
    // The earlier attempts: the handshake cut in the middle, given up; the server then found answering again.
    relay->setSilentAfterReplies(2);
    for (int i = 0; i < 3; ++i) {
        db::Database d;
        EXPECT_THROW(d.connect(path, account), db::DbError);
    }
    ASSERT_GE(watch.count(test::WatchEvents::Kind::GivenUp), 1);
    relay->setSilentAfterReplies(0);
    ASSERT_TRUE(test::answersAgain(path));

    // The handshake cut, the attachment made and its first statement swallowed, and a search's reading cut part way.
    for (const int replies : {3, 5, 8, 12}) {
        SCOPED_TRACE(replies);
        // This attempt's own connection falls silent after the replies; the ones made after it pass.
        relay->setSilentAfterReplies(replies);
        const int acceptedBefore = relay->accepted();
        RelayRescue rescue(relay);
        std::atomic<bool> ended{false};
        std::atomic<qint64> tookMs{-1};
        std::thread search([&] {
            QElapsedTimer clock;
            clock.start();
            try {
                db::Database d;
                d.connect(path, account);
                // What a search reads: many rows, fetched in parts.
                db::Transaction tra(d, db::TransactionParams::report());
                db::Query q(d, tra);
                q.setSql("SELECT RDB$FIELD_NAME, RDB$RELATION_NAME FROM RDB$RELATION_FIELDS");
                q.open();
                while (!q.eof()) q.next();
            } catch (const db::DbError&) {
            }
            tookMs = clock.elapsed();
            ended = true;
        });
        EXPECT_TRUE(test::waitUntil([&] { return relay && relay->accepted() > acceptedBefore; }));
        if (relay) relay->setSilentAfterReplies(0);
        search.join();
        EXPECT_FALSE(rescue.done()) << "the attachment waited for the silent connection until the relay was closed";
        ASSERT_TRUE(relay);
        const db::CallWatchTimes times = db::callWatchTimes();
        // Its connect time-out, or, once made, the watch's proof that its connection is dead.
        EXPECT_LE(tookMs, std::max<qint64>(account.connectTimeoutSeconds * 1000, times.silentMs + times.lookMs + 1000) +
                              test::kSpanMarginMs);
        ASSERT_TRUE(test::answersAgain(path));
    }
}

namespace {

// The earlier-run case's children learn their job and the database from these variables (never from their command
// line).
const char* const kEarlierRunJob = "QUORVEL_EARLIER_RUN_JOB";  // "lock" or "attach"
const char* const kEarlierRunPath = "QUORVEL_EARLIER_RUN_PATH";
const char* const kEarlierRunRow = "QUORVEL_EARLIER_RUN_ROW";
const char* const kEarlierRunChild = "ServerEarlierRunChild.RunsItsJobAsTheWorkstationsProgram";

}  // namespace

// A workstation's program locked a row when the network fell silent, and was killed; the server, which saw no socket
// close, keeps its attachment and the lock. Started again on the same workstation (as the main program is, once it
// holds its one-copy lock), the program removes what its earlier run left at its first attachment, the lock with
// it, and nothing of another workstation's.
TEST_F(ServerAttachTest, AProgramStartedAgainAfterALossRemovesWhatItsEarlierRunLeftOnTheServer)
{
    const Practice p = practice("earlier.fdb", 1);
    test::SilentProxy relay(server().port());
    // The children are another workstation than this process: a home and settings of their own, with the account.
    QTemporaryDir workstation;
    QString settingsFile;
    {
        const test::EnvVar childHome("QUORVEL_HOME", workstation.path());
        settingsFile = Settings::filePath();
    }
    {
        QSettings settings(settingsFile, QSettings::IniFormat);
        settings.setValue(QString::fromLatin1(Settings::DbUser), QStringLiteral("SYSDBA"));
        settings.setValue(QString::fromLatin1(Settings::DbPassword), server().password());
    }
    const auto runChild = [&](QProcess& child, const QString& job, const QString& path) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QUORVEL_HOME"), workstation.path());
        env.insert(QString::fromLatin1(kEarlierRunJob), job);
        env.insert(QString::fromLatin1(kEarlierRunPath), path);
        env.insert(QString::fromLatin1(kEarlierRunRow), QString::number(p.firstPatient));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + kEarlierRunChild});
        return child.waitForStarted(test::kSlowMachineMs);
    };
    // Another workstation's attachment, which must stay.
    db::Database other;
    other.connect(p.path, server().account());
    const qint64 othersAttachment = other.attachmentId();

    QProcess first;
    ASSERT_TRUE(runChild(first, QStringLiteral("lock"), behind(relay, "earlier.fdb")));
    QByteArray output;
    ASSERT_TRUE(test::waitForLine(first, output, "CHILD-LOCKED", test::kSlowMachineMs)) << output.toStdString();
    const QRegularExpressionMatch locked = QRegularExpression("CHILD-LOCKED (\\d+)").match(QString::fromLatin1(output));
    ASSERT_TRUE(locked.hasMatch()) << output.toStdString();
    const qint64 leftAttachment = locked.captured(1).toLongLong();
    relay.setSilent(true);
    first.kill();
    ASSERT_TRUE(first.waitForFinished(test::kSlowMachineMs));
    const QString attachedThere = QStringLiteral("SELECT COUNT(*) FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = ?");
    EXPECT_EQ(peek(p.path, attachedThere, {leftAttachment}).toInt(), 1) << "the server let the killed run's attachment go";

    QProcess second;
    ASSERT_TRUE(runChild(second, QStringLiteral("attach"), p.path));
    ASSERT_TRUE(second.waitForFinished(test::kSlowMachineMs));
    const QByteArray said = second.readAll();
    EXPECT_EQ(second.exitCode(), 0) << said.toStdString();
    EXPECT_TRUE(said.contains("CHILD-ATTACHED")) << said.toStdString();

    EXPECT_EQ(peek(p.path, attachedThere, {leftAttachment}).toInt(), 0) << "the earlier run's attachment stayed";
    EXPECT_EQ(peek(p.path, attachedThere, {othersAttachment}).toInt(), 1) << "another workstation's went";
    // The row is free: another workstation's change goes through without waiting for the lock.
    EXPECT_TRUE(renamedByAnotherWorkstation(p.path, p.firstPatient));
}

// Two computers that look alike to the server (a disk image cloned with its machine id and settings, or a practice
// folder copied to a computer without a machine id): their programs carry the same workstation's part of the mark.
// The second one's start never removes the first one's live attachment, nor its row lock; it makes its own part
// anew, so that the two are told apart from then on.
TEST_F(ServerAttachTest, AComputerThatLooksLikeAnotherNeverRemovesItsLiveAttachmentAndMakesItsOwnMarkAnew)
{
    const Practice p = practice("cloned.fdb", 1);
    // Each "computer" has a home and settings of its own, with the account and the same workstation's mark.
    QTemporaryDir first, second;
    const QString cloned = QStringLiteral("c10ed0123456789a");
    QString secondSettings;
    for (QTemporaryDir* computer : {&first, &second}) {
        QString settingsFile;
        {
            const test::EnvVar childHome("QUORVEL_HOME", computer->path());
            settingsFile = Settings::filePath();
        }
        if (computer == &second) secondSettings = settingsFile;
        QSettings settings(settingsFile, QSettings::IniFormat);
        settings.setValue(QString::fromLatin1(Settings::DbUser), QStringLiteral("SYSDBA"));
        settings.setValue(QString::fromLatin1(Settings::DbPassword), server().password());
        settings.setValue(QStringLiteral("Database/WorkstationMark"), cloned);
    }
    const auto runChild = [&](QProcess& child, const QTemporaryDir& computer, const QString& job) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QUORVEL_HOME"), computer.path());
        env.insert(QString::fromLatin1(kEarlierRunJob), job);
        env.insert(QString::fromLatin1(kEarlierRunPath), p.path);
        env.insert(QString::fromLatin1(kEarlierRunRow), QString::number(p.firstPatient));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + kEarlierRunChild});
        return child.waitForStarted(test::kSlowMachineMs);
    };

    QProcess holder;
    ASSERT_TRUE(runChild(holder, first, QStringLiteral("lock")));
    const auto stop = qScopeGuard([&] {
        holder.kill();
        holder.waitForFinished(test::kSlowMachineMs);
    });
    QByteArray output;
    ASSERT_TRUE(test::waitForLine(holder, output, "CHILD-LOCKED", test::kSlowMachineMs)) << output.toStdString();
    const QRegularExpressionMatch locked =
        QRegularExpression("CHILD-LOCKED (\\d+) ([^\\n]+)").match(QString::fromLatin1(output));
    ASSERT_TRUE(locked.hasMatch()) << output.toStdString();
    const qint64 liveAttachment = locked.captured(1).toLongLong();
    ASSERT_TRUE(locked.captured(2).contains(cloned)) << locked.captured(2).toStdString();

    QProcess starting;
    ASSERT_TRUE(runChild(starting, second, QStringLiteral("attach")));
    ASSERT_TRUE(starting.waitForFinished(test::kSlowMachineMs));
    const QByteArray said = starting.readAll();
    EXPECT_EQ(starting.exitCode(), 0) << said.toStdString();
    EXPECT_TRUE(said.contains("CHILD-ATTACHED")) << said.toStdString();

    const QString attachedThere = QStringLiteral("SELECT COUNT(*) FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = ?");
    EXPECT_EQ(peek(p.path, attachedThere, {liveAttachment}).toInt(), 1) << "the other computer's live attachment went";
    // Its lock holds: a change of the row waits for it and is refused.
    EXPECT_FALSE(renamedByAnotherWorkstation(p.path, p.firstPatient)) << "the other computer's row lock went";
    // The second computer's mark is its own from now on.
    const QString renewed = QSettings(secondSettings, QSettings::IniFormat).value("Database/WorkstationMark").toString();
    EXPECT_FALSE(renewed.isEmpty());
    EXPECT_NE(renewed, cloned) << "the workstation's mark found in use by another computer was kept";
}

// The children of the case above: the program of a workstation that runs once at a time ("lock": attaches, locks the
// row and waits to be killed; "attach": attaches and ends).
TEST(ServerEarlierRunChild, RunsItsJobAsTheWorkstationsProgram)
{
    const QString job = qEnvironmentVariable(kEarlierRunJob);
    if (job.isEmpty()) GTEST_SKIP() << "started by the earlier-run case as a child process";
    db::claimEarlierRuns();
    db::Database d;
    d.connect(qEnvironmentVariable(kEarlierRunPath), db::ConnectOptions::fromSettings());
    if (job == QLatin1String("attach")) {
        std::printf("CHILD-ATTACHED\n");
        std::fflush(stdout);
        return;
    }
    db::Transaction holding(d);
    db::scalar(holding, "SELECT NAME FROM PATIENT WHERE PATIENT_ID = ? WITH LOCK",
               {qEnvironmentVariableIntValue(kEarlierRunRow)});
    std::printf("CHILD-LOCKED %lld %s\n", d.attachmentId(), qPrintable(db::detail::runMark()));
    std::fflush(stdout);
    for (;;) QThread::msleep(1000);
}
