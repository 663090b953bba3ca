// The documents data module: finding and opening the documents database at start, its structure upgrade and
// the shared statement routine, on fresh embedded databases.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "fixtures/TestEnv.h"
#include "platform/core/Folders.h"
#include "platform/text/Cp1251.h"
#include "platform/ui/Messages.h"
#include "shell/CommonVar.h"
#include "shell/DataModule1.h"
#include "shell/DataModule2.h"

using namespace quorvel;

namespace {

class DataModule2Test : public ::testing::Test {
protected:
    void SetUp() override { ResetCommonVar(); }
    void TearDown() override { ResetCommonVar(); }

    void writeAnkNast(const QByteArray& bytes)
    {
        test::writeFile(Folders::join(Folders::programDir(), QStringLiteral("AnkNast.txt")), bytes);
    }

    QString freshDocuments(const QString& name = QStringLiteral("docs.fdb"))
    {
        const QString path = home.file(name);
        test::createTestDatabase(path, QStringLiteral("documents"));
        return path;
    }

    // Runs statements on a separate attachment and commits them (an older program's database, another user).
    static void exec(const QString& path, const QStringList& statements)
    {
        db::Database other;
        other.connect(path);
        for (const QString& sql : statements) test::execute(other, sql);
        other.disconnect();
    }

    // What another program sees (committed rows only).
    static QVariant peek(const QString& path, const QString& sql, const QVariantList& params = {})
    {
        return test::peekAt(path, sql, params);
    }

    // The database's structure: every user column with its type and length, every generator and trigger.
    static QStringList structure(const QString& path)
    {
        db::Database other;
        other.connect(path);
        db::Transaction t(other, db::TransactionParams::report());
        db::Query q(other, t);
        q.setSql(QStringLiteral(
            "SELECT TRIM(rf.RDB$RELATION_NAME) || '.' || TRIM(rf.RDB$FIELD_NAME) || ':' || f.RDB$FIELD_TYPE || ':' || "
            "COALESCE(f.RDB$CHARACTER_LENGTH, 0) || ':' || COALESCE(rf.RDB$NULL_FLAG, 0) FROM RDB$RELATION_FIELDS rf "
            "JOIN RDB$FIELDS f ON f.RDB$FIELD_NAME = rf.RDB$FIELD_SOURCE WHERE COALESCE(rf.RDB$SYSTEM_FLAG, 0) = 0 "
            "UNION ALL SELECT 'GEN ' || TRIM(RDB$GENERATOR_NAME) FROM RDB$GENERATORS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 "
            "UNION ALL SELECT 'TRG ' || TRIM(RDB$TRIGGER_NAME) FROM RDB$TRIGGERS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0"));
        q.open();
        QStringList out;
        for (const auto& row : q.fetchAll()) out << row.at(0).toString();
        out.sort();
        return out;
    }

    test::TempHome home;
    ui::RecordingSink messages;
};

}  // namespace

TEST_F(DataModule2Test, AnkNastFirstLineNamesTheDatabaseThatIsConnectedAtCreation)
{
    // The control file is Windows-1251 text with CR LF ends; the path may hold Cyrillic letters.
    ASSERT_TRUE(QDir(home.path()).mkpath(QStringLiteral("Документи")));
    const QString path = freshDocuments(QStringLiteral("Документи/анкети.fdb"));
    writeAnkNast(text::toCp1251(path + QStringLiteral("\r\nвтори ред\r\n")));

    TDataModule2 dm;
    dm.DataModuleCreate(nullptr);

    EXPECT_EQ(dm.objectName(), QStringLiteral("DataModule2"));
    ASSERT_TRUE(dm.MDocDatabase.isConnected());
    EXPECT_EQ(dm.MDocDatabase.path(), path);
    EXPECT_TRUE(dm.lastChanges().isEmpty());  // the fresh database is already current
    EXPECT_TRUE(messages.records.empty()) << messages.texts().join('\n').toStdString();
}

TEST_F(DataModule2Test, WithoutAUsableAnkNastTheModuleStaysQuietlyDisconnected)
{
    QFile garbage(home.file("notadb.fdb"));
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    garbage.write(QByteArray(4096, 'x'));
    garbage.close();
    const QString mainPath = home.file("main.fdb");
    test::createTestDatabase(mainPath);
    const QStringList mainBefore = structure(mainPath);

    struct Case {
        const char* name;
        std::optional<QByteArray> ankNast;  // nullopt: no file
    };
    const Case cases[] = {
        {"no file, main database not given", std::nullopt},
        {"empty file", QByteArray()},
        {"empty first line", QByteArray("\r\n")},
        {"names a missing file", text::toCp1251(home.file("missing.fdb"))},
        {"names a file that is no database", text::toCp1251(garbage.fileName() + "\r\n")},
        // Opens, but the upgrade cannot add its columns: the module lets go of it, and nothing was changed.
        {"names the main database", text::toCp1251(mainPath)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(Folders::join(Folders::programDir(), QStringLiteral("AnkNast.txt")));
        if (c.ankNast) writeAnkNast(*c.ankNast);
        TDataModule2 dm;
        EXPECT_NO_THROW(dm.DataModuleCreate(nullptr));
        EXPECT_FALSE(dm.MDocDatabase.isConnected());
        EXPECT_NO_THROW(dm.UpdateDocSanvoro());  // nothing to do without a connection
        EXPECT_TRUE(messages.records.empty()) << messages.texts().join('\n').toStdString();
    }
    EXPECT_EQ(structure(mainPath), mainBefore);
}

TEST_F(DataModule2Test, WithoutAnkNastTheMainDatabaseNamesTheDocumentsDatabase)
{
    const QString docs = freshDocuments();
    const QString mainPath = home.file("main.fdb");
    test::createTestDatabase(mainPath);

    {
        SCOPED_TRACE("main database not connected yet: silent");
        TDataModule1 main;
        TDataModule2 dm;
        dm.DataModuleCreate(&main);
        EXPECT_FALSE(dm.MDocDatabase.isConnected());
        EXPECT_TRUE(messages.records.empty());
    }

    struct Case {
        const char* name;
        QVariant docDb;
        bool connected;
        QString message;
    };
    const Case cases[] = {
        {"no value", QVariant(), false, QString::fromUtf8(TDataModule2::kNotSetText)},
        {"blank value", QStringLiteral("  "), false, QString::fromUtf8(TDataModule2::kNotSetText)},
        {"missing file", home.file("gone.fdb"), false, QString::fromUtf8(TDataModule2::kMissingFileText)},
        {"existing database", docs, true, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        messages.records.clear();
        TDataModule1 main;
        main.connectDatabase(mainPath);
        ASSERT_TRUE(main.CommonQuery(QStringLiteral("UPDATE COMMONDATA SET DOCDB = ?"), {c.docDb}));

        TDataModule2 dm;
        dm.DataModuleCreate(&main);

        EXPECT_EQ(dm.MDocDatabase.isConnected(), c.connected);
        if (c.message.isEmpty()) {
            EXPECT_TRUE(messages.records.empty()) << messages.texts().join('\n').toStdString();
        } else {
            ASSERT_EQ(messages.records.size(), 1u);
            EXPECT_EQ(messages.records[0].caption, QStringLiteral("Внимание!"));
            EXPECT_EQ(messages.records[0].text, c.message);
        }
        EXPECT_FALSE(main.fatalPathRan());
    }
}

TEST_F(DataModule2Test, UpgradingAFreshDatabaseTwiceChangesNothing)
{
    const QString path = freshDocuments();
    const QStringList before = structure(path);
    ASSERT_TRUE(before.contains(QStringLiteral("TRG AMBLFROMSIMPTRIG")));

    TDataModule2 dm;
    dm.connectDatabase(path);
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        dm.UpdateDocSanvoro();
        EXPECT_TRUE(dm.lastChanges().isEmpty()) << dm.lastChanges().join('\n').toStdString();
        EXPECT_FALSE(dm.MDocTransaction.isActive());
    }
    dm.MDocDatabase.disconnect();
    EXPECT_EQ(structure(path), before);
}

TEST_F(DataModule2Test, AnOldLayoutIsBroughtUpToDateWithItsCardsKept)
{
    const QString reference = freshDocuments(QStringLiteral("reference.fdb"));
    const QString path = freshDocuments();
    exec(path, {
                   QStringLiteral("ALTER TABLE ANKETA DROP CONSTRAINT UQ_ANKETA_KARDNUM"),
                   QStringLiteral("INSERT INTO ANKETA (ANKETA_ID, PATHIENTID, PRIVATEANAMNEZIS) VALUES (0, 17, 'астма')"),
                   QStringLiteral("INSERT INTO ANKETA (ANKETA_ID, PATHIENTID, KARDNUM) VALUES (0, 18, 3)"),
                   QStringLiteral("INSERT INTO ANKETA (ANKETA_ID, PATHIENTID) VALUES (0, 17)"),
                   QStringLiteral("ALTER TABLE ANKETA DROP BODYMI"),
                   QStringLiteral("ALTER TABLE ANKETA DROP FULLFILLED"),
                   QStringLiteral("DROP TRIGGER AMBLFROMSIMPTRIG"),
                   QStringLiteral("DROP TABLE AMBLFROMSIMP"),
               });
    exec(path, {QStringLiteral("ALTER TABLE ANKETA DROP KARDNUM")});  // an older program: no card numbers at all
    exec(path, {QStringLiteral("UPDATE ANKETA SET PRIVATEANAMNEZIS = 'астма' WHERE PATHIENTID = 18")});

    TDataModule2 dm;
    dm.connectDatabase(path);
    dm.UpdateDocSanvoro();

    // The generator was left by a run that ended half-way: it is kept, the rest is made.
    ASSERT_EQ(dm.lastChanges().size(), 6) << dm.lastChanges().join('\n').toStdString();
    EXPECT_EQ(dm.lastChanges().mid(0, 3), (QStringList{QStringLiteral("Alter table ANKETA add BodyMI varchar(20)"),
                                                       QStringLiteral("Alter table ANKETA add KardNum integer"),
                                                       QStringLiteral("Alter table ANKETA add FullFilled integer")}));
    EXPECT_TRUE(dm.lastChanges()[3].startsWith(QStringLiteral("CREATE TABLE AMBLFROMSIMP")));
    EXPECT_TRUE(dm.lastChanges()[4].startsWith(QStringLiteral("CREATE TRIGGER AMBLFROMSIMPTRIG")));
    EXPECT_EQ(dm.lastChanges()[5], QStringLiteral("ALTER TABLE ANKETA ADD CONSTRAINT UQ_ANKETA_KARDNUM UNIQUE (PATHIENTID, KARDNUM)"));
    EXPECT_TRUE(dm.lastNotes().isEmpty()) << dm.lastNotes().join('\n').toStdString();
    EXPECT_FALSE(dm.MDocTransaction.isActive());

    // Committed: another program sees the cards numbered and their data kept; a patient's two old cards are his
    // first and second, in the order they were stored.
    EXPECT_EQ(peek(path, QStringLiteral("SELECT COUNT(*) FROM ANKETA WHERE KARDNUM = 1 AND PRIVATEANAMNEZIS = ?"),
                   {QStringLiteral("астма")})
                  .toInt(),
              2);
    EXPECT_EQ(peek(path, QStringLiteral("SELECT LIST(KARDNUM, ',') FROM (SELECT KARDNUM FROM ANKETA WHERE PATHIENTID = ? "
                                        "ORDER BY ANKETA_ID)"),
                   {17})
                  .toString(),
              QStringLiteral("1,2"));
    // The new table numbers its rows, and keeps a key the writer gives.
    dm.CommonDocQuery(QStringLiteral("INSERT INTO AMBLFROMSIMP (PATIENT_ID, WHO_SEND_UIN, ANAMNEZA) VALUES (?, ?, ?)"),
                      {17, QStringLiteral("0123456789"), QStringLiteral("без оплаквания")});
    dm.CommonDocQuery(QStringLiteral("INSERT INTO AMBLFROMSIMP (AMBL_ID, PATIENT_ID) VALUES (?, ?)"), {500, 18});
    dm.MDocTransaction.commit();
    EXPECT_EQ(peek(path, QStringLiteral("SELECT LIST(AMBL_ID, ',') FROM (SELECT AMBL_ID FROM AMBLFROMSIMP ORDER BY 1)"))
                  .toString(),
              QStringLiteral("1,500"));

    dm.UpdateDocSanvoro();
    EXPECT_TRUE(dm.lastChanges().isEmpty()) << dm.lastChanges().join('\n').toStdString();
    dm.MDocDatabase.disconnect();
    // The columns with their types are those of a new database (their order is compared in SchemaCompare_test).
    EXPECT_EQ(structure(path), structure(reference));
}

TEST_F(DataModule2Test, CommonDocQueryBindsValuesAndLeavesTheCommitToTheCaller)
{
    const QString path = freshDocuments();
    TDataModule2 dm;
    dm.connectDatabase(path);

    CommonVar.DocSqlText = QStringLiteral("INSERT INTO ANKETA (ANKETA_ID, PATHIENTID, FAMILYANAMNEZIS) VALUES (0, ?, ?)");
    CommonVar.DocSqlParams = {42, QStringLiteral("x'); DELETE FROM ANKETA; --")};
    dm.CommonDocQuery();
    EXPECT_TRUE(CommonVar.DocSqlParams.isEmpty());
    EXPECT_TRUE(dm.MDocTransaction.isActive());
    EXPECT_EQ(peek(path, QStringLiteral("SELECT COUNT(*) FROM ANKETA")).toInt(), 0);  // not committed yet

    // The next call commits what is pending before it runs; a select stays readable.
    dm.CommonDocQuery(QStringLiteral("SELECT PATHIENTID, FAMILYANAMNEZIS FROM ANKETA WHERE PATHIENTID = ?"), {42});
    EXPECT_EQ(peek(path, QStringLiteral("SELECT COUNT(*) FROM ANKETA")).toInt(), 1);
    ASSERT_FALSE(dm.DocCommQu.eof());
    EXPECT_EQ(dm.DocCommQu.field("FAMILYANAMNEZIS").toString(), QStringLiteral("x'); DELETE FROM ANKETA; --"));

    // A change the caller rolls back is gone.
    dm.CommonDocQuery(QStringLiteral("DELETE FROM ANKETA WHERE PATHIENTID = ?"), {42});
    dm.MDocTransaction.rollback();
    EXPECT_EQ(peek(path, QStringLiteral("SELECT COUNT(*) FROM ANKETA WHERE PATHIENTID = ?"), {42}).toInt(), 1);
}

TEST_F(DataModule2Test, ServerErrorsReachTheCallerAndTheModuleGoesOn)
{
    const QString path = freshDocuments();
    TDataModule2 dm;
    dm.connectDatabase(path);

    try {
        dm.CommonDocQuery(QStringLiteral("SELECT NOSUCHCOLUMN FROM ANKETA"));
        FAIL() << "no error";
    } catch (const db::DbError& e) {
        EXPECT_TRUE(e.isServerError());
    }
    try {
        dm.CommonDocQuery(QStringLiteral("INSERT INTO AMBLFROMSIMP (AMBL_ID, CODE_SPEC) VALUES (?, ?)"), {1, QStringLiteral("01")});
        dm.CommonDocQuery(QStringLiteral("INSERT INTO AMBLFROMSIMP (AMBL_ID, CODE_SPEC) VALUES (?, ?)"), {1, QStringLiteral("02")});
        FAIL() << "no error";
    } catch (const db::DbError& e) {
        EXPECT_TRUE(e.isUniqueViolation());
    }
    dm.MDocTransaction.rollback();  // the caller decides what becomes of its pending change
    EXPECT_TRUE(messages.records.empty());
    EXPECT_TRUE(dm.MDocDatabase.isConnected());
    // The second statement committed the first one before it ran; only the failed one is gone.
    dm.CommonDocQuery(QStringLiteral("SELECT CODE_SPEC FROM AMBLFROMSIMP"));
    ASSERT_FALSE(dm.DocCommQu.eof());
    EXPECT_EQ(dm.DocCommQu.field(0).toString(), QStringLiteral("01"));
    dm.DocCommQu.next();
    EXPECT_TRUE(dm.DocCommQu.eof());
}

TEST_F(DataModule2Test, CardNumbersGetTheirUniqueKeyUnlessCardsAlreadyShareOne)
{
    const QString path = freshDocuments();
    // Cards stored before the key by two workstations at once: patient 5 has number 2 twice.
    exec(path, {QStringLiteral("ALTER TABLE ANKETA DROP CONSTRAINT UQ_ANKETA_KARDNUM"),
                QStringLiteral("INSERT INTO ANKETA (ANKETA_ID, PATHIENTID, KARDNUM) VALUES (0, 5, 1)"),
                QStringLiteral("INSERT INTO ANKETA (ANKETA_ID, PATHIENTID, KARDNUM) VALUES (0, 5, 2)"),
                QStringLiteral("INSERT INTO ANKETA (ANKETA_ID, PATHIENTID, KARDNUM) VALUES (0, 5, 2)"),
                QStringLiteral("INSERT INTO ANKETA (ANKETA_ID, PATHIENTID) VALUES (0, 5)")});
    const auto numbers = [&path] {
        return peek(path, QStringLiteral("SELECT LIST(KARDNUM, ',') FROM (SELECT KARDNUM FROM ANKETA ORDER BY ANKETA_ID)"))
            .toString();
    };
    const auto hasKey = [&path] {
        return peek(path, QStringLiteral("SELECT COUNT(*) FROM RDB$RELATION_CONSTRAINTS WHERE RDB$CONSTRAINT_NAME = ?"),
                    {QStringLiteral("UQ_ANKETA_KARDNUM")})
                   .toInt() == 1;
    };

    // The database opens at start all the same; the shared numbers are kept (one may have gone out in a report).
    writeAnkNast(text::toCp1251(path));
    TDataModule2 dm;
    dm.DataModuleCreate(nullptr);
    ASSERT_TRUE(dm.MDocDatabase.isConnected());
    EXPECT_EQ(dm.lastNotes(), QStringList{QString::fromUtf8(TDataModule2::kSharedNumbersText)});
    EXPECT_FALSE(hasKey());
    EXPECT_EQ(numbers(), QStringLiteral("1,2,2,3"));
    EXPECT_TRUE(messages.records.empty()) << messages.texts().join('\n').toStdString();

    // Once the practice has set one of them apart, the next start adds the key, and from then on a card without
    // a number of a patient who has cards takes the next one, where a plain 1 would be refused.
    exec(path, {QStringLiteral("UPDATE ANKETA SET KARDNUM = 4 WHERE ANKETA_ID = 3")});
    dm.UpdateDocSanvoro();
    EXPECT_TRUE(dm.lastNotes().isEmpty()) << dm.lastNotes().join('\n').toStdString();
    EXPECT_TRUE(hasKey());
    exec(path, {QStringLiteral("INSERT INTO ANKETA (ANKETA_ID, PATHIENTID) VALUES (0, 5)"),
                QStringLiteral("INSERT INTO ANKETA (ANKETA_ID, PATHIENTID) VALUES (0, 6)")});
    dm.UpdateDocSanvoro();
    EXPECT_TRUE(dm.lastChanges().isEmpty()) << dm.lastChanges().join('\n').toStdString();
    EXPECT_EQ(numbers(), QStringLiteral("1,2,4,3,5,1"));
}

TEST_F(DataModule2Test, TheAsthmaDocumentsAreMadeWhereMissingPieceByPiece)
{
    const QString reference = freshDocuments(QStringLiteral("reference.fdb"));
    const QString path = freshDocuments();
    // An older database without the four tables, and one whose route cards were half made by a run cut short.
    exec(path, {QStringLiteral("DROP TABLE LECHEBPLAN"), QStringLiteral("DROP GENERATOR GEN_LECHEBPLAN_ID"),
                QStringLiteral("DROP TABLE EPIKRIZA"), QStringLiteral("DROP GENERATOR GEN_EPIKRIZA_ID"),
                QStringLiteral("DROP TABLE DECLARACIA"), QStringLiteral("DROP GENERATOR GEN_DECLARACIA_ID"),
                QStringLiteral("DROP TRIGGER FARMACMARSH_BI"), QStringLiteral("DROP INDEX IX_FARMACMARSH_PATHIENT")});

    TDataModule2 dm;
    dm.connectDatabase(path);
    dm.UpdateDocSanvoro();
    const QStringList made = dm.lastChanges();
    ASSERT_EQ(made.size(), 3 * 4 + 2) << made.join('\n').toStdString();
    for (const char* t : {"LECHEBPLAN", "EPIKRIZA", "DECLARACIA"}) {
        SCOPED_TRACE(t);
        const QString table = QString::fromLatin1(t);
        EXPECT_TRUE(made.contains(QStringLiteral("CREATE GENERATOR GEN_%1_ID").arg(table)));
        EXPECT_EQ(made.filter(QStringLiteral("CREATE TABLE %1 (").arg(table)).size(), 1);
        EXPECT_EQ(made.filter(QStringLiteral("CREATE TRIGGER %1_BI").arg(table)).size(), 1);
    }
    EXPECT_EQ(made.filter(QStringLiteral("FARMACMARSH")).size(), 2);  // its trigger and index, not the table

    // The tables number their rows; a second run changes nothing.
    for (const char* t : {"LECHEBPLAN", "FARMACMARSH", "EPIKRIZA", "DECLARACIA"})
        dm.CommonDocQuery(QStringLiteral("INSERT INTO %1 (PATHIENTID, DIAGNOSE) VALUES (?, ?)").arg(QLatin1String(t)),
                          {17, QString(264, QChar(u'я'))});
    dm.MDocTransaction.commit();
    EXPECT_EQ(peek(path, QStringLiteral("SELECT MIN(PLAN_ID) FROM LECHEBPLAN")).toInt(), 1);
    EXPECT_EQ(peek(path, QStringLiteral("SELECT MIN(FARMAC_ID) FROM FARMACMARSH")).toInt(), 1);
    dm.UpdateDocSanvoro();
    EXPECT_TRUE(dm.lastChanges().isEmpty()) << dm.lastChanges().join('\n').toStdString();
    dm.MDocDatabase.disconnect();
    EXPECT_EQ(structure(path), structure(reference));
}
