// Writers that collide, and two programs sharing one embedded database.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>

#include "fixtures/TestEnv.h"
#include "fixtures/Timing.h"
#include "platform/db/Query.h"

using namespace quorvel;
using namespace quorvel::db;

namespace {

// Tests what transactions see of each other's USERS rows, within one attachment and between two
// processes on one file. The two helpers insert and read a user inside the caller's transaction
// and never commit, so each test decides when a row becomes visible to others. For the shared
// file, the parent test runs its own executable again with a filter for the peer test, passes the
// path and a row key through the environment, and reads the peer's key from its output.
int insertUser(Database& db, Transaction& tra, const QString& name)
{
    Query q(db, tra);
    q.setSql("INSERT INTO USERS (USER_ID, USER_NAME) VALUES (0, ?) RETURNING USER_ID");
    q.setParams({name});
    q.open();
    return q.field(0).toInt();
}

// A missing row gives a null string, which the rollback test relies on.
QString userName(Database&, Transaction& tra, int id)
{
    return scalar(tra, "SELECT USER_NAME FROM USERS WHERE USER_ID = ?", {id}).toString();
}

}  // namespace

TEST(Transactions, CollidingWritersGetACleanConflictAndTheAttachmentLivesOn)
{
    test::TestDatabase tdb;
    Database& db = tdb.db();
    Transaction setup(db);
    const int id = insertUser(db, setup, "a");
    setup.commit();

    constexpr int kLockSeconds = 1;
    Transaction first(db, TransactionParams::writer(kLockSeconds));
    Transaction second(db, TransactionParams::writer(kLockSeconds));
    Query upd1(db, first);
    upd1.setSql("UPDATE USERS SET USER_NAME = ? WHERE USER_ID = ?");
    upd1.setParams({"first", id});
    // Left uncommitted on purpose: the pending change keeps the row locked against the second
    // writer.
    upd1.open();

    Query upd2(db, second);
    upd2.setSql("UPDATE USERS SET USER_NAME = ? WHERE USER_ID = ?");
    upd2.setParams({"second", id});
    QElapsedTimer t;
    t.start();
    try {
        upd2.open();
        FAIL() << "the second writer must not get the row";
    } catch (const DbError& e) {
        EXPECT_TRUE(e.isServerError());
        EXPECT_TRUE(e.isLockConflict()) << e.message().toStdString();
    }
    // The statement's one call waits for the row the engine's lock time-out, not a longer one, never a hang.
    EXPECT_LT(t.elapsed(), kLockSeconds * 1000 + test::kSpanMarginMs);
    // Ends the failed transaction, so that the retry below starts a new one after the first
    // writer's commit instead of continuing in the old one.
    second.rollback();
    first.commit();

    // The attachment is still usable by both transaction objects.
    Transaction reader(db, TransactionParams::report());
    EXPECT_EQ(userName(db, reader, id), "first");
    // The same Query object runs again after its failed open(), without setting the SQL anew.
    upd2.setParams({"second", id});
    upd2.open();
    second.commit();
    // Ends the reader's transaction, so the next read starts another that begins after the second
    // commit.
    reader.commit();
    EXPECT_EQ(userName(db, reader, id), "second");
}

TEST(Transactions, RollbackLeavesNothingAndDestroyingAnActiveTransactionRollsBack)
{
    test::TestDatabase tdb;
    Database& db = tdb.db();
    int id = 0;
    {
        Transaction t(db);
        id = insertUser(db, t, "gone");
    }  // destroyed uncommitted
    Transaction r(db, TransactionParams::report());
    EXPECT_EQ(userName(db, r, id), QString());
}

// The half of the shared-database test that runs in a second process.
TEST(SharedDatabase, PeerProcess)
{
    const QByteArray path = qgetenv("QUORVEL_PEER_DB");
    // In an ordinary run of all tests the variable is not set, and this half is skipped.
    if (path.isEmpty()) GTEST_SKIP() << "runs only as the peer of SharedDatabase.TwoProcessesWorkOnOneFile";
    Database db;
    db.connect(QString::fromLocal8Bit(path));
    Transaction t(db);
    const int parentId = qEnvironmentVariableIntValue("QUORVEL_PEER_ROW");
    ASSERT_EQ(userName(db, t, parentId), "from parent");
    const int mine = insertUser(db, t, "from peer");
    // Committed before the key is printed, so the parent can read the row as soon as it knows the
    // key.
    t.commit();
    printf("PEER_ROW=%d\n", mine);
    fflush(stdout);
}

TEST(SharedDatabase, TwoProcessesWorkOnOneFile)
{
    test::TestDatabase tdb;
    Database& db = tdb.db();
    Transaction t(db);
    const int id = insertUser(db, t, "from parent");
    t.commit();

    // The parent stays attached while the peer attaches, reads and writes.
    QProcess peer;
    // Starts from the parent's own environment, so the peer keeps the settings the parent runs
    // with, such as its search paths.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QUORVEL_PEER_DB", tdb.path());
    env.insert("QUORVEL_PEER_ROW", QString::number(id));
    peer.setProcessEnvironment(env);
    peer.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=SharedDatabase.PeerProcess"});
    ASSERT_TRUE(peer.waitForFinished(60000));
    const QString out = QString::fromLocal8Bit(peer.readAllStandardOutput());
    // A failed check in the peer makes its exit code non-zero, which fails this test too and shows
    // the peer's output.
    ASSERT_EQ(peer.exitCode(), 0) << out.toStdString() << peer.readAllStandardError().toStdString();
    const qsizetype at = out.indexOf("PEER_ROW=");
    ASSERT_GE(at, 0) << out.toStdString();
    // Skips the nine characters of "PEER_ROW=" and takes the rest of that line, since the test
    // framework prints more after it: "PEER_ROW=12" gives 12. Trimming drops a carriage return.
    const int peerId = out.mid(at + 9).section('\n', 0, 0).trimmed().toInt();

    Transaction r(db, TransactionParams::report());
    EXPECT_EQ(userName(db, r, peerId), "from peer");
}
