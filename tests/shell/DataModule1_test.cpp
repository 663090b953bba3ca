// The shared SQL routine and the bound tables of the main data module, on a fresh embedded database.
#include <gtest/gtest.h>

#include <QFile>
#include <QDir>
#include <QProcess>
#include <QThread>
#include <QProcessEnvironment>

#include "fixtures/SmtpTestServer.h"
#include "fixtures/MainDatabaseTest.h"
#include "fixtures/Timing.h"
#include "platform/core/Settings.h"
#include "platform/db/ConnectionLoss.h"
#include "platform/db/Environment.h"
#include "platform/office/ActiveExports.h"
#include "platform/os/NetworkProbe.h"
#include "platform/text/Cp1251.h"
#include "platform/ui/Messages.h"
#include "shell/CommonVar.h"
#include "shell/DataModule1.h"
#include "shell/ErrorLog.h"

using namespace quorvel;

namespace {

// Adds nothing to the base fixture and serves to give these tests a suite name of their own.
class DataModule1Test : public test::OfflineDataModuleTest {};

}  // namespace

TEST_F(DataModule1Test, ChangesAreCommittedAtOnceAndSelectsStayReadableUntilTheNextCall)
{
    ASSERT_TRUE(dm.CommonQuery("INSERT INTO USERS (USER_ID, USER_NAME) VALUES (0, ?)", {QStringLiteral("д-р Петрова")}));
    // For a change, the commit belongs to the call itself, so the transaction is closed on return
    // and the row can be read back from outside it.
    EXPECT_FALSE(dm.CommQuTrans.isActive());
    EXPECT_EQ(peek("SELECT COUNT(*) FROM USERS WHERE USER_NAME = ?", {QStringLiteral("д-р Петрова")}).toInt(), 1);

    ASSERT_TRUE(dm.CommonQuery("SELECT COUNT(*) AS Ans1 FROM USERS"));
    EXPECT_TRUE(dm.CommQuTrans.isActive());  // a plain select is committed by the next call
    // The alias was written Ans1 and is read as ANS1: field names are matched without regard to
    // case.
    EXPECT_EQ(dm.CommQu.field("ANS1").toInt(), 1);

    ASSERT_TRUE(dm.CommonQuery("SELECT USER_NAME FROM USERS"));
    EXPECT_FALSE(dm.CommQu.hasField("ANS1"));  // the previous result is gone
    EXPECT_EQ(dm.CommQu.field("USER_NAME").toString(), QStringLiteral("д-р Петрова"));
    EXPECT_TRUE(CommonVar.SqlParams.isEmpty());  // values never linger for the next statement
}

TEST_F(DataModule1Test, TheArgumentlessEntryRunsTheSharedTextWithItsValuesAndTheOtherLeavesThemAlone)
{
    CommonVar.SqlText = "INSERT INTO USERS (USER_ID, USER_NAME) VALUES (0, ?)";
    // The quote and the second statement are part of the name. Bound as a value they are stored as
    // plain text, so the count below finds one row and the table is not emptied.
    CommonVar.SqlParams = {QStringLiteral("x'); DELETE FROM USERS; --")};
    ASSERT_TRUE(dm.CommonQuery());
    EXPECT_TRUE(CommonVar.SqlParams.isEmpty());
    EXPECT_EQ(peek("SELECT COUNT(*) FROM USERS WHERE USER_NAME = ?", {QStringLiteral("x'); DELETE FROM USERS; --")}).toInt(),
              1);

    // A call with its own text and values neither reads nor fills the shared ones.
    CommonVar.SqlText = "SELECT COUNT(*) AS Ans1 FROM USERS WHERE USER_NAME = ?";
    // Filled before a call that brings its own text and values, then used by the argumentless call
    // at the end. That one must count the users called "nobody", which gives 0; had the values
    // been overwritten with "x", the check of the list would fail first.
    CommonVar.SqlParams = {QStringLiteral("nobody")};
    ASSERT_TRUE(dm.CommonQuery("SELECT USER_NAME FROM USERS WHERE USER_NAME STARTING WITH ?", {QStringLiteral("x")}));
    EXPECT_EQ(dm.CommQu.field("USER_NAME").toString(), QStringLiteral("x'); DELETE FROM USERS; --"));
    EXPECT_EQ(CommonVar.SqlText, "SELECT COUNT(*) AS Ans1 FROM USERS WHERE USER_NAME = ?");
    EXPECT_EQ(CommonVar.SqlParams, QVariantList{QStringLiteral("nobody")});
    ASSERT_TRUE(dm.CommonQuery());
    EXPECT_EQ(dm.CommQu.field("ANS1").toInt(), 0);
}

TEST_F(DataModule1Test, TheChangeTestIsAPlainSubstringTest)
{
    struct Case {
        const char* sql;
        bool changes;
    };
    // INSERT, UPDATE or DELETE anywhere in the text counts, in any case and even inside a longer
    // name: DELETED holds DELETE and LAST_UPDATED holds UPDATE. A select can thus be taken for a
    // change, and the price is an earlier commit.
    const Case cases[] = {
        {"select count(*) from users", false},
        {"update users set rights = 1", true},
        {"Insert into x values (1)", true},
        {"delete from x", true},
        {"SELECT 1 AS DELETED FROM RDB$DATABASE", true},
        {"SELECT LAST_UPDATED FROM T", true},
        {"SELECT INSERTED_BY FROM T", true},
    };
    for (const Case& c : cases) EXPECT_EQ(statementChangesData(c.sql), c.changes) << c.sql;

    // A select that looks like a change is committed at once, and its row still reads afterwards.
    ASSERT_TRUE(dm.CommonQuery("SELECT 7 AS DELETED_COUNT FROM RDB$DATABASE"));
    EXPECT_FALSE(dm.CommQuTrans.isActive());
    // The row has to survive the commit, so callers can read the result without knowing how the
    // statement was classed.
    EXPECT_EQ(dm.CommQu.field("DELETED_COUNT").toInt(), 7);
}

TEST_F(DataModule1Test, InsertedKeyComesBackThroughReturning)
{
    // Zero asks for a generated key, and RETURNING hands that key back as an ordinary field of the
    // result.
    ASSERT_TRUE(dm.CommonQuery("INSERT INTO USERS (USER_ID, USER_NAME) VALUES (0, ?) RETURNING USER_ID", {"a"}));
    // Copied out before the second insert, because the next call replaces the result that holds
    // it.
    const int first = dm.CommQu.field("USER_ID").toInt();
    ASSERT_TRUE(dm.CommonQuery("INSERT INTO USERS (USER_ID, USER_NAME) VALUES (0, ?) RETURNING USER_ID", {"b"}));
    EXPECT_GT(first, 0);
    EXPECT_EQ(dm.CommQu.field("USER_ID").toInt(), first + 1);
    EXPECT_EQ(peek("SELECT USER_NAME FROM USERS WHERE USER_ID = ?", {first}).toString(), "a");
}

TEST_F(DataModule1Test, ClientErrorsReachTheCallerAndEndNothing)
{
    // Errors raised before the server rejects a statement are thrown, not reported as false: here
    // an empty text and a value that cannot be turned into a number. They show no message and
    // leave the connection usable, as the select that follows proves.
    EXPECT_THROW(dm.CommonQuery(""), db::DbError);
    EXPECT_THROW(dm.CommonQuery("SELECT 1 FROM RDB$DATABASE WHERE 1 = ?", {QStringLiteral("не е число")}), db::DbError);
    EXPECT_TRUE(messages.records.empty());
    EXPECT_FALSE(dm.fatalPathRan());
    EXPECT_TRUE(dm.CommonQuery("SELECT 1 AS Ans1 FROM RDB$DATABASE"));
    EXPECT_EQ(dm.CommQu.field("Ans1").toInt(), 1);
}

TEST_F(DataModule1Test, DuringTheUpgradeNothingIsCommittedAfterAChangeAndEveryErrorIsThrown)
{
    // The flag changes two things at once: a change stays uncommitted, so the upgrade decides when
    // to commit, and a server error is thrown instead of ending the program.
    CommonVar.SchemaUpgrading = true;
    ASSERT_TRUE(dm.CommonQuery("UPDATE COMMONDATA SET OLD_USER = 5"));
    EXPECT_TRUE(dm.CommQuTrans.isActive());
    try {
        // Outside an upgrade an error from the server would run the fatal path. Here a missing
        // column is an answer the upgrade can act on, so the connection must stay open.
        dm.CommonQuery("SELECT NO_SUCH_COLUMN FROM COMMONDATA");
        FAIL() << "the probe's error must reach the upgrade";
    } catch (const db::DbError& e) {
        EXPECT_TRUE(e.isServerError());
    }
    EXPECT_FALSE(dm.fatalPathRan());
    EXPECT_TRUE(messages.records.empty());
    EXPECT_TRUE(dm.SanvoroDB.isConnected());
}

TEST_F(DataModule1Test, ServerErrorRunsTheFatalPathOnceAndNothingIsWrittenAfterIt)
{
    // Three states: -1 means that no message came, 0 that the log file did not exist when it was
    // shown, 1 that it did. The callback samples this while the message is being recorded, which a
    // check after the call could not do.
    int lanWhenMessageShown = -1;
    messages.onRecord = [&](const ui::MessageRecord&) { lanWhenMessageShown = QFile::exists(lanErrorPath()) ? 1 : 0; };
    // The misspelt keyword makes the server itself reject the statement. The bound number is there
    // to be searched for in the log afterwards, where the statement appears with its question
    // mark.
    const QString bad = "SELEC COUNT(*) FROM PATIENT WHERE EGN = ?";
    EXPECT_FALSE(dm.CommonQuery(bad, {QStringLiteral("8001011234")}));

    ASSERT_EQ(messages.records.size(), 1u);
    EXPECT_EQ(messages.records[0].caption, QStringLiteral("Внимание!"));
    EXPECT_EQ(messages.records[0].text, QString::fromUtf8(TDataModule1::kConnectionLostText));
    EXPECT_EQ(lanWhenMessageShown, 0) << "nothing is logged before the user presses OK";

    const QStringList lines = lanErrorText().split("\r\n");
    // Each entry is followed by a line holding one blank, so two entries take four lines; the size
    // is asserted first because they are read by index.
    ASSERT_GE(lines.size(), 4);
    EXPECT_TRUE(lines[0].startsWith("No connection to DB : "));
    EXPECT_EQ(lines[1], " ");
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("Грешка в SQL : ") + bad + " - "));
    EXPECT_EQ(lines[3], " ");
    EXPECT_FALSE(lanErrorText().contains("8001011234")) << "parameter values never reach the log";

    EXPECT_TRUE(dm.fatalPathRan());
    EXPECT_FALSE(dm.SanvoroDB.isConnected());
    EXPECT_EQ(CommonVar.CloseCount, 9);
    EXPECT_FALSE(CommonVar.CloseArmed);
    // A counter, not a flag, so a second close would be noticed too.
    EXPECT_EQ(mainWindowClosed, 1);

    // The caller's remaining code goes on; none of it reaches the database, and nothing more is shown.
    EXPECT_FALSE(dm.CommonQuery("INSERT INTO USERS (USER_ID, USER_NAME) VALUES (0, 'after')"));
    EXPECT_FALSE(dm.CommonQuery("SELEC again"));
    EXPECT_EQ(messages.records.size(), 1u);
    EXPECT_TRUE(dm.CommQu.eof());
    dm.Users.setTableName("USERS", "USER_ID");
    // Tables have no false to return from opening, so they throw once the fatal path has run.
    EXPECT_THROW(dm.Users.open(), db::DbError);
    EXPECT_EQ(peek("SELECT COUNT(*) FROM USERS").toInt(), 0);
}

TEST_F(DataModule1Test, ADatabaseShutDownUnderneathIsToldOnceAndWorkGoesOnWhenItIsBack)
{
    // Uses the connection once, so that it is known to work before the database goes away.
    ASSERT_TRUE(dm.CommonQuery("SELECT COUNT(*) AS Ans1 FROM USERS"));
    // Another program shuts the database down, as a stopped server would drop the connection.
    const auto gfix = [&](const QStringList& what) {
        // Returns nothing because the ASSERT macros need a void function. FIREBIRD points gfix at
        // the root the program's own engine uses, so both work with the same installation.
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("FIREBIRD", db::Environment::instance().root());
        p.setProcessEnvironment(env);
        p.start("gfix", QStringList{"-user", "SYSDBA"} + what + QStringList{dbPath});
        ASSERT_TRUE(p.waitForFinished(test::kSlowMachineMs));
        ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    };
    // Full shutdown with a delay of 0 seconds throws out existing connections at once and admits
    // no new ones.
    gfix({"-shut", "full", "-force", "0"});

    // Told once in the program's words, logged, and the program goes on with what is typed in its windows.
    EXPECT_FALSE(dm.CommonQuery("UPDATE USERS SET RIGHTS = 1"));
    ASSERT_EQ(messages.records.size(), 1u);
    EXPECT_TRUE(messages.records[0].text.contains(QDir::toNativeSeparators(dbPath))) << messages.records[0].text.toStdString();
    EXPECT_TRUE(messages.records[0].text.contains("запазено")) << messages.records[0].text.toStdString();
    EXPECT_EQ(lanErrorText().count("No connection to DB : "), 1);
    EXPECT_EQ(lanErrorText().count(QStringLiteral("Грешка в SQL : UPDATE USERS SET RIGHTS = 1")), 1);
    EXPECT_TRUE(lanErrorText().contains("shutdown")) << "the engine's own words, for the log only";
    EXPECT_EQ(mainWindowClosed, 0);
    EXPECT_FALSE(dm.fatalPathRan());

    // Back on line: the next statement attaches again.
    gfix({"-online"});
    // Waits for the database layer's own constant instead of a fixed number, so the test follows
    // it when it changes.
    QThread::msleep(db::kReattachQuietMs);
    EXPECT_TRUE(dm.CommonQuery("UPDATE USERS SET RIGHTS = 1"));
    // The count is still 1: the recovery itself shows no message, and the repeated statement
    // simply succeeds.
    EXPECT_EQ(messages.records.size(), 1u);
}

TEST_F(DataModule1Test, ErrorMailGoesToSupportOnlyWhenOnLine)
{
    test::SmtpTestServer smtp;
    // The mail settings must point to the local test server before anything is sent; its port is
    // read from the running server.
    Settings::setValue(Settings::SmtpHost, "127.0.0.1");
    Settings::setValue(Settings::SmtpPort, smtp.port());
    Settings::setValue(Settings::SupportCaFile, smtp.caFile());
    Settings::setValue(Settings::SupportAddress, "support@example.test");
    CommonVar.DoctorUin = "1234567890";

    // Called directly while the network counts as absent: not even a connection may be attempted.
    dm.SendErrorByEmail(QStringLiteral("Грешка в SQL : SELECT 1"));  // off line
    EXPECT_EQ(smtp.record().connections, 0);

    // From here the probe reports a network, so the failing statement below sends its mail on its
    // own, with no call to SendErrorByEmail in the test.
    os::NetworkProbe::setOverride(true);
    EXPECT_FALSE(dm.CommonQuery("SELEC 1 FROM RDB$DATABASE"));
    // Read right after the call, so the mail must have been delivered before CommonQuery returns.
    const auto rec = smtp.record();
    EXPECT_EQ(rec.connections, 1);
    EXPECT_EQ(rec.mailFrom, "support@example.test");
    ASSERT_EQ(rec.recipients.size(), 1u);
    EXPECT_EQ(rec.recipients[0], "support@example.test");
    // The body starts after the first empty line, hence the 4 characters skipped. Its base64 is
    // broken into lines, and the breaks are removed before decoding.
    const QByteArray body = QByteArray::fromBase64(
        QByteArray::fromStdString(rec.data.substr(rec.data.find("\r\n\r\n") + 4)).replace("\r\n", ""));
    const QString text = QString::fromUtf8(body);
    EXPECT_TRUE(text.contains("1234567890 Error when executing SQL:  ")) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Грешка в SQL : SELEC 1 FROM RDB$DATABASE")));
}

TEST_F(DataModule1Test, NewRowsStartWithKeyZeroAndTheTriggerAssignsIt)
{
    dm.Users.open();
    dm.Users.append();
    // Before posting, the buffer holds the placeholder 0. After posting, the same row must show
    // the assigned key, so it has been read back from the database.
    EXPECT_EQ(dm.Users.bufferValue("USER_ID").toInt(), 0);
    dm.Users.setValue("USER_NAME", "нов");
    ASSERT_TRUE(dm.Users.post());
    EXPECT_GT(dm.Users.value(dm.Users.editRow(), "USER_ID").toInt(), 0);

    // A new patient gets its starting values on append, before any typing; the sex is left null so
    // that an unset value stays distinguishable from a chosen one.
    dm.Patient.open();
    dm.Patient.append();
    EXPECT_EQ(dm.Patient.bufferValue("PATIENT_ID").toInt(), 0);
    EXPECT_TRUE(dm.Patient.bufferValue("SEX").isNull()) << "no sex is assumed: the number or the doctor gives it";
    EXPECT_EQ(dm.Patient.bufferValue("ZOSL").toInt(), 1);
    for (const char* f : {"EGN_ENCH", "NO_EGN", "PARENT_EGN_ENCH"}) EXPECT_EQ(dm.Patient.bufferValue(f).toInt(), 0) << f;
}

TEST_F(DataModule1Test, RepeatedCodeAndCodeInUseShowTheTablesOwnMessages)
{
    dm.SIMP.open();
    dm.SIMP.append();
    dm.SIMP.setValue("DOCT_CODE", "01");
    ASSERT_TRUE(dm.SIMP.post());
    // The same code a second time is refused by post, which returns false and shows the table's
    // own text instead of the engine's error.
    dm.SIMP.append();
    dm.SIMP.setValue("DOCT_CODE", "01");
    EXPECT_FALSE(dm.SIMP.post());
    EXPECT_EQ(dm.SIMP.state(), db::Table::State::Insert);  // stays in edit for the user to correct
    ASSERT_EQ(messages.records.size(), 1u);
    EXPECT_EQ(messages.records[0].caption, QStringLiteral("Внимание"));
    EXPECT_EQ(messages.records[0].text, QStringLiteral("Въведеният код се повтаря!"));
    // Drops the rejected row, which would otherwise remain in insert state.
    dm.SIMP.cancel();

    dm.Users.open();
    dm.Users.append();
    dm.Users.setValue("USER_NAME", "с лекар");
    ASSERT_TRUE(dm.Users.post());
    const QVariant userId = dm.Users.value(dm.Users.editRow(), "USER_ID");
    // Doctors works in a transaction of its own and cannot see an uncommitted user, so the user
    // must be committed before a doctor refers to it. The doctor is committed below for the same
    // reason, before the removal is tried.
    dm.SanvoroTransaction.commit();
    dm.Doctors.open();
    dm.Doctors.append();
    dm.Doctors.setValue("USER_ID", userId);
    ASSERT_TRUE(dm.Doctors.post());
    dm.DocTrans.commit();

    // Rows are addressed by position, so the user is looked up by key again before it is removed.
    const int row = dm.Users.findKey(userId);
    EXPECT_FALSE(dm.Users.remove(row));
    // Takes the latest record because the message about the repeated code is still in the list.
    EXPECT_EQ(messages.records.back().text, QStringLiteral("Не може да премахнете този потребител! Той има вече създадени документи!"));
    EXPECT_EQ(dm.Users.findKey(userId), row);  // the row stays
}

TEST_F(DataModule1Test, OfficeGuardsAnswerWhetherAnExportIsBeingWritten)
{
    EXPECT_FALSE(dm.ExcelRun());
    EXPECT_FALSE(dm.WordRun());
    EXPECT_TRUE(messages.records.empty());
    {
        // The export counts as running while this token lives, and the inner block ends it. The
        // kinds are separate: a workbook in progress stops Excel work and leaves Word free.
        office::ExportToken busy(office::ExportKind::Workbook);
        EXPECT_TRUE(dm.ExcelRun());
        EXPECT_FALSE(dm.WordRun());
    }
    // One message for three calls: the guard speaks up just when it finds an export, so asking is
    // silent otherwise.
    ASSERT_EQ(messages.records.size(), 1u);
    EXPECT_TRUE(messages.records[0].text.startsWith(QStringLiteral("В компютъра има стартирано копие на MS Excel.")));
    // With the token gone the guard answers false again, so a finished export does not block the
    // next one.
    EXPECT_FALSE(dm.ExcelRun());
}
