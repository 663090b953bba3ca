// One-call reads, the statement-text scanner the query and the script runner share, and units of work whose
// commit the server refuses.
#include <gtest/gtest.h>

#include <atomic>

#include "fixtures/TestEnv.h"
#include "platform/db/CallWatch.h"
#include "platform/db/Query.h"
#include "platform/db/ScriptRunner.h"

using namespace quorvel;
using namespace quorvel::db;

namespace {

class ReadsTest : public ::testing::Test {
protected:
    test::TestDatabase tdb;
    Database& db = tdb.db();

    int addUser(Transaction& tra, const QString& name) { return addUserOn(db, tra, name); }
    static int addUserOn(Database& on, Transaction& tra, const QString& name)
    {
        Query q(on, tra);
        q.setSql("INSERT INTO USERS (USER_ID, USER_NAME) VALUES (0, ?) RETURNING USER_ID");
        q.setParams({name});
        q.open();
        return q.field(0).toInt();
    }

    // The server refuses every commit while a user of that name is among the rows the transaction sees.
    void refuseCommitsFor(const QString& name)
    {
        test::executeImmediate(db, "CREATE EXCEPTION E_COMMIT_REFUSED 'commit refused by the test'");
        test::executeImmediate(db, QStringLiteral("CREATE TRIGGER T_REFUSE_COMMIT ON TRANSACTION COMMIT AS BEGIN "
                                                  "IF (EXISTS(SELECT 1 FROM USERS WHERE USER_NAME = '%1')) THEN "
                                                  "EXCEPTION E_COMMIT_REFUSED; END")
                                       .arg(name));
    }
};

}  // namespace

TEST_F(ReadsTest, ValueRowAndExistsInARunningTransactionAndInOneOfTheirOwn)
{
    Transaction writer(db);
    const int id = addUser(writer, "Пенка");
    const QString byId = "SELECT USER_ID, USER_NAME FROM USERS WHERE USER_ID = ?";

    // The running transaction sees its own row ...
    EXPECT_EQ(scalar(writer, "SELECT USER_NAME FROM USERS WHERE USER_ID = ?", {id}).toString(), "Пенка");
    const QVariantMap row = firstRow(writer, "select user_id, user_name as who from users where user_id = ?", {id});
    EXPECT_EQ(row.value("USER_ID").toInt(), id);
    EXPECT_EQ(row.value("WHO").toString(), "Пенка");
    EXPECT_TRUE(exists(writer, byId, {id}));
    // ... a read of its own sees committed rows only, and leaves no transaction behind to block the writer.
    EXPECT_FALSE(scalar(db, byId, {id}).isValid());
    EXPECT_TRUE(firstRow(db, byId, {id}).isEmpty());
    EXPECT_FALSE(exists(db, byId, {id}));
    writer.commit();
    EXPECT_EQ(firstRow(db, byId, {id}).value("USER_NAME").toString(), "Пенка");
    EXPECT_TRUE(exists(db, byId, {id}));

    // No row and a null value differ only for exists().
    EXPECT_FALSE(scalar(db, "SELECT CAST(NULL AS INTEGER) FROM RDB$DATABASE").isValid());
    EXPECT_TRUE(exists(db, "SELECT CAST(NULL AS INTEGER) FROM RDB$DATABASE"));
    EXPECT_FALSE(exists(db, byId, {-1}));

    // A read in a transaction that was not running starts it, as a query does.
    Transaction idle(db, TransactionParams::report());
    EXPECT_EQ(scalar(idle, "SELECT COUNT(*) FROM USERS WHERE USER_ID = ?", {id}).toInt(), 1);
    EXPECT_TRUE(idle.isActive());

    // A faulty statement throws, and the read's own transaction does not outlive it.
    EXPECT_THROW(scalar(db, "SELECT NO_SUCH_COLUMN FROM USERS"), DbError);
    Transaction later(db);
    addUser(later, "след грешката");
    EXPECT_NO_THROW(later.commit());
}

TEST_F(ReadsTest, AFailedCommitRollsBackAndThrowsItsMessage)
{
    refuseCommitsFor("refused");
    Transaction tra(db);
    try {
        TransactionGuard unit(tra);
        addUser(tra, "refused");
        unit.commit();
        FAIL() << "the commit must fail";
    } catch (const DbError& e) {
        EXPECT_TRUE(e.message().contains("commit refused by the test")) << e.message().toStdString();
        EXPECT_FALSE(tra.isActive());  // rolled back at once, before the caller shows anything
    }
    EXPECT_FALSE(exists(db, "SELECT 1 FROM USERS WHERE USER_NAME = ?", {"refused"}));

    // The same transaction object serves the next unit of work.
    {
        TransactionGuard unit(tra);
        addUser(tra, "accepted");
        unit.commit();
    }
    EXPECT_FALSE(tra.isActive());
    EXPECT_TRUE(exists(db, "SELECT 1 FROM USERS WHERE USER_NAME = ?", {"accepted"}));

    // Leaving a unit of work by an exception rolls it back as well.
    try {
        TransactionGuard unit(tra);
        addUser(tra, "thrown");
        throw DbError::client("stop");
    } catch (const DbError&) {
    }
    EXPECT_FALSE(tra.isActive());
    EXPECT_FALSE(exists(db, "SELECT 1 FROM USERS WHERE USER_NAME = ?", {"thrown"}));
}

TEST(SqlText, QuotedPiecesAndCommentsAreSteppedOverWhole)
{
    struct Case {
        const char* sql;
        qsizetype at;
        qsizetype length;
    };
    const Case cases[] = {
        {"SELECT 'a;b' FROM X", 7, 5},
        {"SELECT 'it''s' FROM X", 7, 7},       // a doubled quote stays inside the literal
        {"SELECT \"Name\"\"x\" FROM X", 7, 9},   // so does a doubled quote in a quoted name
        {"SELECT 1 -- note; here\nFROM X", 9, 14},
        {"SELECT 1 -- to the end", 9, 13},
        {"SELECT /* a ; b */ 1", 7, 11},
        {"SELECT /* never closed", 7, 15},
        {"SELECT 'never closed", 7, 13},
        {"SELECT 1 - 2 / 3", 9, 0},  // lone minus and slash are plain text
        {"SELECT 1 - 2 / 3", 13, 0},
        {"SELECT 1", 99, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(quotedOrCommentLength(QString::fromUtf8(c.sql), c.at), c.length) << c.sql << " at " << c.at;
}

TEST(SqlText, ScriptsAndMarkersReadLiteralsAlike)
{
    // A terminator or a marker inside a literal with a doubled quote is text, for scripts and queries alike.
    const QStringList parts = splitScript(QStringLiteral("INSERT INTO A VALUES ('it''s; :NOT ?');\n"
                                                         "-- only a comment;\n"
                                                         "/* and another */;\n"
                                                         "INSERT INTO A VALUES ('--');"));
    ASSERT_EQ(parts.size(), 2) << parts.join(" | ").toStdString();
    EXPECT_EQ(parts[0], "INSERT INTO A VALUES ('it''s; :NOT ?')");
    EXPECT_TRUE(parts[1].endsWith("INSERT INTO A VALUES ('--')")) << parts[1].toStdString();

    QStringList names;
    EXPECT_EQ(parseNamedParams(parts[0] + " WHERE B = :B", &names), "INSERT INTO A VALUES ('it''s; :NOT ?') WHERE B = ?");
    EXPECT_EQ(names, QStringList{"B"});
}

// Closing an embedded database is the program's own work on its own file, never a server's goodbye that may be
// cut short: even a watch that gives a closing connection no time at all leaves it alone, and what was committed
// is there when the file is opened again.
TEST_F(ReadsTest, ClosingAnEmbeddedDatabaseIsNeverCutShortByTheWatch)
{
    std::atomic<int> cut{0};
    db::setCallWatchObserver([&](const db::CallWatchEvent& e) {
        if (e.kind == db::CallWatchEvent::Kind::ClosingCut) ++cut;
    });
    db::setCallWatchTimes({5000, 4, 0});
    for (int i = 0; i < 20; ++i) {
        Database d;
        d.connect(tdb.path());
        Transaction tra(d);
        addUserOn(d, tra, QStringLiteral("Цветана %1").arg(i));
        tra.commit();
        d.disconnect();
        EXPECT_FALSE(d.isConnected());
    }
    db::setCallWatchTimes({});
    db::setCallWatchObserver({});
    EXPECT_EQ(cut.load(), 0);
    EXPECT_EQ(scalar(db, "SELECT COUNT(*) FROM USERS WHERE USER_NAME STARTING WITH 'Цветана'").toInt(), 20);
}
