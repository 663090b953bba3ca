// The data layer against a real embedded database made from the schema scripts.
#include <gtest/gtest.h>

#include <QDate>
#include <QDateTime>

#include "fixtures/TestEnv.h"
#include "platform/db/Query.h"
#include "platform/db/ScriptRunner.h"

using namespace quorvel;
using namespace quorvel::db;

namespace {

// Sends real SQL to a fresh embedded database through Query and Transaction, and checks what comes
// back. Parameters are set by name with bind() or by position with setParams(), open() runs the
// statement, and field() reads the current row while next() and eof() walk the result. A
// transaction object starts on use, so a test can commit its CREATE TABLE and go on with the same
// object. The later tests give plain strings to the marker parser and the script splitter, and
// build both schemas from their scripts.
class QueryTest : public ::testing::Test {
protected:
    test::TestDatabase tdb;
    // Refers into tdb, so it must stay declared after it: members are initialised in the order of
    // their declaration.
    Database& db = tdb.db();
};

}  // namespace

TEST_F(QueryTest, RoundTripsEveryKindOfValueAsBoundParameters)
{
    Transaction tra(db);
    db.executeImmediate(tra, "CREATE TABLE T_ROUND (ID INTEGER NOT NULL PRIMARY KEY, C CHAR(10), V VARCHAR(40), "
                             "S SMALLINT, N NUMERIC(15,2), BI BIGINT, D DATE, TM TIME, TS TIMESTAMP, DB DOUBLE PRECISION, "
                             "BL BLOB SUB_TYPE TEXT, BIN BLOB SUB_TYPE 0)");
    // Firebird lets other statements use a new table only once its creation is committed. The
    // insert below then starts the same transaction object again.
    tra.commit();

    // 5003 characters, far beyond what the VARCHAR columns hold; the Latin tail would be missing
    // if the blob were cut short on the way in or out.
    const QString longText = QString(5000, QChar(u'ж')) + "end";
    const QDateTime ts(QDate(2026, 12, 14), QTime(9, 30, 15, 250));
    Query ins(db, tra);
    ins.setSql("INSERT INTO T_ROUND (ID, C, V, S, N, BI, D, TM, TS, DB, BL, BIN) "
               "VALUES (:ID, :C, :V, :S, :N, :BI, :D, :TM, :TS, :DB, :BL, :BIN)");
    ins.bind("ID", 1);
    ins.bind("C", QStringLiteral("Иван"));
    // The apostrophe would end the literal if the text were pasted into the SQL. Coming back
    // unchanged shows that it travels as data.
    ins.bind("V", QStringLiteral("О'Брайън; DROP TABLE PATIENT --"));
    ins.bind("S", 7);
    ins.bind("N", QStringLiteral("12,35"));  // the regional decimal comma
    ins.bind("BI", Q_INT64_C(9000000000));
    ins.bind("D", QDate(2000, 2, 29));
    ins.bind("TM", QTime(23, 59, 58));
    ins.bind("TS", ts);
    ins.bind("DB", 0.125);
    ins.bind("BL", longText);
    // The length is given because the first byte is zero: without it the array would be taken as a
    // C string and end up empty.
    ins.bind("BIN", QByteArray("\x00\x01\xff", 3));
    ins.open();
    EXPECT_EQ(ins.rowsAffected(), 1);

    Query q(db, tra);
    q.setSql("SELECT * FROM T_ROUND WHERE ID = ?");
    q.setParams({1});
    q.open();
    ASSERT_FALSE(q.eof());
    EXPECT_EQ(q.field("C").toString(), QStringLiteral("Иван"));  // CHAR padding trimmed
    // Asked for in lower case although the column is V: field names are matched without regard to
    // case.
    EXPECT_EQ(q.field("v").toString(), QStringLiteral("О'Брайън; DROP TABLE PATIENT --"));
    EXPECT_EQ(q.field("S").toInt(), 7);
    EXPECT_DOUBLE_EQ(q.field("N").toDouble(), 12.35);
    EXPECT_EQ(q.field("BI").toLongLong(), Q_INT64_C(9000000000));
    EXPECT_EQ(q.field("D").toDate(), QDate(2000, 2, 29));
    EXPECT_EQ(q.field("TM").toTime(), QTime(23, 59, 58));
    EXPECT_EQ(q.field("TS").toDateTime(), ts);
    EXPECT_DOUBLE_EQ(q.field("DB").toDouble(), 0.125);
    EXPECT_EQ(q.field("BL").toString(), longText);
    EXPECT_EQ(q.field("BIN").toByteArray(), QByteArray("\x00\x01\xff", 3));
    q.next();
    EXPECT_TRUE(q.eof());
}

// An amount bound as a double goes into a column of two decimals as the decimal it was typed as, rounded half up.
TEST_F(QueryTest, ADoubleAmountIsStoredAsTheDecimalItWasTypedAs)
{
    Transaction tra(db);
    db.executeImmediate(tra, "CREATE TABLE T_MONEY (ID INTEGER NOT NULL PRIMARY KEY, N NUMERIC(15,2))");
    tra.commit();
    // Most of these have no exact binary form: 0.285 is held as slightly less than 0.285, so
    // rounding the raw double would give 0.28 instead of 0.29. 12.625 is exact and a true tie,
    // which rounding to even would turn into 12.62. -0.285 shows that a tie goes away from zero.
    const struct {
        double bound;
        const char* stored;
    } cases[] = {{0.285, "0.29"}, {1.005, "1.01"}, {12.625, "12.63"}, {0.284, "0.28"}, {-0.285, "-0.29"}, {12.5, "12.50"}};
    int id = 0;
    for (const auto& c : cases) {
        Query ins(db, tra);
        ins.setSql("INSERT INTO T_MONEY (ID, N) VALUES (?, ?)");
        ins.setParams({++id, c.bound});
        ins.open();
        Query q(db, tra);
        // Read as text so that the stored digits themselves are compared: 12.5 must come back as
        // "12.50", a difference a double could not show.
        q.setSql("SELECT CAST(N AS VARCHAR(20)) FROM T_MONEY WHERE ID = ?");
        q.setParams({id});
        q.open();
        EXPECT_EQ(q.field(0).toString().toStdString(), c.stored) << c.bound;
    }
    tra.commit();
}

TEST_F(QueryTest, NullsAndMissingRows)
{
    Transaction tra(db);
    Query q(db, tra);
    // The parameter decides whether the single row of RDB$DATABASE is returned: 1 gives one row, 2
    // gives none, with the same statement text.
    q.setSql("SELECT CAST(NULL AS VARCHAR(5)) AS A, 1 AS ANS1 FROM RDB$DATABASE WHERE 1 = ?");
    q.setParams({1});
    q.open();
    ASSERT_FALSE(q.eof());
    EXPECT_TRUE(q.field("A").isNull());
    EXPECT_EQ(q.field("Ans1").toInt(), 1);
    q.setParams({2});
    q.open();
    EXPECT_TRUE(q.eof());
    // With no current row, a column the result does have reads as null instead of throwing.
    EXPECT_TRUE(q.field("ANS1").isNull());
}

TEST_F(QueryTest, ClientErrorsAreRaisedBeforeAnythingReachesTheServer)
{
    Transaction tra(db);
    Query q(db, tra);
    struct Case {
        const char* sql;
        QVariantList params;
    };
    const Case cases[] = {
        {"", {}},
        {"   ", {}},
        {"SELECT 1 FROM RDB$DATABASE WHERE 1 = ?", {QStringLiteral("едно")}},  // not a number
        {"SELECT 1 FROM RDB$DATABASE WHERE CURRENT_DATE = ?", {QStringLiteral("31.02.2026")}},
        // Longer than the column: refused here instead of failing on the server.
        {"SELECT 1 FROM USERS WHERE USER_NAME = ?", {QString(61, QChar(u'я'))}},
    };
    for (const Case& c : cases) {
        q.setSql(QString::fromUtf8(c.sql));
        q.setParams(c.params);
        try {
            q.open();
            ADD_FAILURE() << "no error for: " << c.sql;
        } catch (const DbError& e) {
            // Both kinds of failure are a DbError, so catching one proves little; this flag tells
            // a refusal by the client from one by the server.
            EXPECT_FALSE(e.isServerError()) << c.sql;
        }
    }
    // The counterpart of the cases above: the text is not blank and has no parameters to check, so
    // only the server can find the misspelt keyword.
    q.setSql("SELEC 1 FROM RDB$DATABASE");
    try {
        q.open();
        ADD_FAILURE() << "a syntax error must come from the server";
    } catch (const DbError& e) {
        EXPECT_TRUE(e.isServerError());
    }
    EXPECT_THROW(q.field("NOPE"), DbError);
}

// A text goes in as it is or not at all: a character the connection's code page has no form for is refused with the
// character named, in a column and in a text blob alike, and nothing is stored; bytes go in as they are.
TEST_F(QueryTest, ATextWithACharacterTheDatabaseCannotHoldIsRefusedNotStoredAsAQuestionMark)
{
    Transaction tra(db);
    db.executeImmediate(tra, "CREATE TABLE T_LETTERS (ID INTEGER NOT NULL PRIMARY KEY, V VARCHAR(40), BL BLOB SUB_TYPE TEXT)");
    tra.commit();
    Query ins(db, tra);
    ins.setSql("INSERT INTO T_LETTERS (ID, V, BL) VALUES (?, ?, ?)");
    const struct {
        QString v, blob;
        QString refusal;  // empty: stored
    } cases[] = {
        {QStringLiteral("JÜRGEN MÜLLER"), {},
         QStringLiteral("Текстът „JÜRGEN MÜLLER“ съдържа знака „Ü“, който базата данни не може да съхрани (тя пази "
                        "текста в кодиране Windows-1251). Текстът не е записан: въведете го без него.")},
        {QStringLiteral("Иван"), QStringLiteral("Łódź, Señor"),
         QStringLiteral("Текстът „Łódź, Señor“ съдържа знаците „Ł“, „ó“, „ź“, „ñ“, които базата данни не може да "
                        "съхрани (тя пази текста в кодиране Windows-1251). Текстът не е записан: въведете го без тях.")},
        {QStringLiteral("Ёж № 5 – «§»"), QStringLiteral("ЖЮРГЕН"), {}},
    };
    int id = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.v.toStdString());
        // The key advances for refused rows too, so the stored row gets ID 3. A null blob text is
        // bound as SQL NULL, which keeps the first case about V alone.
        ins.setParams({++id, c.v, c.blob.isNull() ? QVariant() : QVariant(c.blob)});
        try {
            ins.open();
            EXPECT_TRUE(c.refusal.isEmpty()) << "stored";
        } catch (const DbError& e) {
            EXPECT_FALSE(e.isServerError());
            // Also catches an unwanted refusal: for the case that should be stored the expected
            // text is empty, so a message of any length fails here.
            EXPECT_EQ(e.message(), c.refusal);
        }
    }
    tra.commit();
    Query read(db, tra);
    read.setSql("SELECT ID, V, BL FROM T_LETTERS ORDER BY ID");
    read.open();
    const std::vector<QVariantList> rows = read.fetchAll();
    // Two of the three inserts were refused, yet the transaction stayed usable and its commit kept
    // the third.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].at(1).toString(), QStringLiteral("Ёж № 5 – «§»"));
    EXPECT_EQ(rows[0].at(2).toString(), QStringLiteral("ЖЮРГЕН"));
}

TEST_F(QueryTest, NamedMarkersSkipLiteralsCommentsAndCasts)
{
    struct Case {
        const char* sql;
        const char* parsed;
        // One entry for each marker, in order and in upper case. A name used twice is listed
        // twice, so position n in the list belongs to the nth question mark; a plain question mark
        // gets an empty name.
        QStringList names;
    };
    const Case cases[] = {
        {"SELECT * FROM T WHERE A = :a AND B = :B_2", "SELECT * FROM T WHERE A = ? AND B = ?", {"A", "B_2"}},
        {"SELECT ':x', \"COL:y\" FROM T WHERE T = '12:30'", "SELECT ':x', \"COL:y\" FROM T WHERE T = '12:30'", {}},
        {"SELECT 1 -- :c\nFROM T /* :d */ WHERE X = ?", "SELECT 1 -- :c\nFROM T /* :d */ WHERE X = ?", {""}},
        {"SELECT 'it''s :z' FROM T WHERE A = :a OR B = :a", "SELECT 'it''s :z' FROM T WHERE A = ? OR B = ?", {"A", "A"}},
    };
    for (const Case& c : cases) {
        QStringList names;
        EXPECT_EQ(parseNamedParams(QString::fromUtf8(c.sql), &names), QString::fromUtf8(c.parsed));
        EXPECT_EQ(names, c.names) << c.sql;
    }
}

TEST_F(QueryTest, NewRowsTakeTheirKeyFromTheTrigger)
{
    Transaction tra(db);
    Query q(db, tra);
    // The key is sent as 0 and the table's trigger puts a drawn one in its place; RETURNING hands
    // it back as a row, read with field() like that of a SELECT.
    q.setSql("INSERT INTO USERS (USER_ID, USER_NAME, U_PASSWORD) VALUES (0, ?, ?) RETURNING USER_ID");
    q.setParams({QStringLiteral("първи"), QStringLiteral("x")});
    q.open();
    const int first = q.field("USER_ID").toInt();
    q.setParams({QStringLiteral("втори"), QStringLiteral("y")});
    q.open();
    const int second = q.field("USER_ID").toInt();
    EXPECT_GT(first, 0);
    // Only the order is checked, not the exact numbers, so the test does not depend on where the
    // generator starts.
    EXPECT_GT(second, first);
}

TEST_F(QueryTest, BufferedResultSurvivesTheCommit)
{
    Transaction tra(db);
    Query q(db, tra);
    q.setSql("SELECT RDB$RELATION_ID AS ID FROM RDB$RELATIONS WHERE RDB$RELATION_ID < 3 ORDER BY 1");
    q.open();
    // Must come before the commit: it takes the remaining rows into memory, and the loop below
    // walks them with no transaction running.
    q.bufferAll();
    tra.commit();
    EXPECT_FALSE(tra.isActive());
    std::vector<int> ids;
    for (; !q.eof(); q.next()) ids.push_back(q.field("ID").toInt());
    // System tables hold these lowest ids in every Firebird database, so the result does not
    // depend on the schema scripts.
    EXPECT_EQ(ids, (std::vector<int>{0, 1, 2}));
}

TEST(ScriptRunner, SplitsStatementsHonouringTerminatorsCommentsAndLiterals)
{
    const QString script = QStringLiteral(
        "-- a comment; with a semicolon\n"
        "CREATE TABLE A (X VARCHAR(5) DEFAULT ';');\n"
        "SET TERM ^ ;\n"
        "CREATE TRIGGER A_BI FOR A BEFORE INSERT AS BEGIN NEW.X = 'a;b'; END^\n"
        "SET TERM ; ^\n"
        "/* block; comment */\n"
        "INSERT INTO A VALUES ('x');");
    const QStringList parts = splitScript(script);
    // The two SET TERM lines only switch the terminator and are not returned as statements. While
    // it is ^, the semicolon before END stays part of the trigger body.
    ASSERT_EQ(parts.size(), 3);
    // Compared by its end, as the comment standing before a statement may be returned along with
    // it.
    EXPECT_TRUE(parts[0].endsWith("CREATE TABLE A (X VARCHAR(5) DEFAULT ';')"));
    EXPECT_EQ(parts[1], "CREATE TRIGGER A_BI FOR A BEFORE INSERT AS BEGIN NEW.X = 'a;b'; END");
    EXPECT_TRUE(parts[2].endsWith("INSERT INTO A VALUES ('x')"));
}

TEST(ScriptRunner, SchemaScriptsBuildBothDatabases)
{
    for (const char* schema : {"main", "documents"}) {
        test::TestDatabase tdb(QString::fromLatin1(schema));
        // Counts relations not marked as system ones; COALESCE takes a null flag as 0, so such a
        // relation counts as the schema's own.
        EXPECT_GT(scalar(tdb.db(), "SELECT COUNT(*) FROM RDB$RELATIONS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0").toInt(), 0)
            << schema;
    }
}
