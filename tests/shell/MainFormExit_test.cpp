// The exit of the program and the archive command, on real embedded databases: the close gate and its
// question, the log-out, the rotating backup (restored with gbak), the flash-drive copy with the shutdown before
// it, the end markers, and "Архив".
#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QTimer>

#include "fixtures/TestEnv.h"
#include "platform/core/Folders.h"
#include "platform/core/Settings.h"
#include "platform/text/Cp1251.h"
#include "platform/ui/Messages.h"
#include "platform/ui/Progress.h"
#include "shell/CommonVar.h"
#include "shell/DataModule1.h"
#include "shell/DataModule2.h"
#include "shell/DeskStart.h"
#include "shell/FormRegistry.h"
#include "shell/MainForm.h"
#include "shell/MainMenu.h"
#include "shell/Seams.h"

using namespace quorvel;

namespace {

QString u(const char* s) { return QString::fromUtf8(s); }

// questions() compares against this text in full, so a reworded question in the program makes
// every expected count of questions fail.
const QString kQuestion = u("Изход от програмата?");

using test::beside;
using test::readFile;
using test::writeFile;

// An examination window whose doctor keeps it open when asked.
class KeptOpen : public QWidget {
protected:
    // Ignoring the event makes the widget's close() return false, so the sub-window stays in the
    // workspace and the main window must give up its own exit.
    void closeEvent(QCloseEvent* e) override { e->ignore(); }
};

// Each test starts with two real databases, a logged-in workstation row, an existing archive
// folder and a form whose messages are recorded instead of shown. The tests then call close() and
// look at the messages, the files and the database rows it leaves.
class ExitTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The registry and CommonVar outlive a single test, so they are reset here and again in
        // TearDown; otherwise a close state such as CloseCount would leak from one test into the
        // next.
        FormRegistry::instance().reset();
        ResetCommonVar();
        mainPath = Folders::join(Folders::dataDir(), "Sanvoro.fdb");
        docsPath = Folders::join(Folders::dataDir(), "DOCUMENTS.fdb");
        QDir().mkpath(Folders::dataDir());
        test::createTestDatabase(mainPath);
        test::createTestDatabase(docsPath, "documents");
        writeFile(beside("nastr.txt"), text::toCp1251(mainPath) + "\r\n");
        dm.connectDatabase(mainPath);
        docs.connectDatabase(docsPath);
        test::execute(dm.SanvoroDB, "INSERT INTO PATIENT (PATIENT_ID, EGN, NAME) VALUES (0, '8001011234', ?)",
                      {u("Петър")});
        // RETURNING gives the id the row really received, and CommonVar keeps it so that the
        // log-out can find the row. ID_VAR starts at 1; a completed log-out turns it into -1, and
        // the tests tell the two outcomes apart by that.
        CommonVar.WorkstationId =
            test::execute(dm.SanvoroDB, "INSERT INTO SECURITY (U_ID, ID_VAR) VALUES (0, 1) RETURNING U_ID").toInt();
        archive = home.file("arx");
        QDir().mkpath(archive);
        setArchiveFolder(archive);

        main = std::make_unique<TMainForm>();
        main->FormCreate();
        // The form gets bare pointers while the fixture owns both modules, so the form has to be
        // destroyed before them.
        main->setDataModules(&dm, &docs);
        main->setMenusEnabled(true);  // a user is logged in
        // Start-up work may be queued, and one handled event can post another, hence several
        // passes. Only after them are the records cleared, so that a test counts just the messages
        // of its own actions.
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
        messages.records.clear();
    }
    void TearDown() override
    {
        // The form goes first, while the data modules it points to and the registry are still
        // intact.
        main.reset();
        FormRegistry::instance().reset();
        ResetCommonVar();
    }

    // The folder is a QVariant so that a test can pass a null one for "not set", as distinct from
    // an empty string. The UPDATE has no WHERE, so it sets the path in every row of SECPARAM.
    void setArchiveFolder(const QVariant& folder)
    {
        test::execute(dm.SanvoroDB, "UPDATE SECPARAM SET ARX_PATH = ?", {folder});
    }
    QString todaysBackup() const
    {
        // The number is the last digit of the day of the month: the 7th, 17th and 27th all give
        // Sanvoro7.gdb. There are thus ten names, and a later backup replaces the one with the
        // same digit.
        return Folders::join(archive, QStringLiteral("Sanvoro%1.gdb").arg(QDate::currentDate().day() % 10));
    }
    // Counts over the whole log, so the result is the total of exits that got as far as their
    // marker, not just the latest one.
    int endMarkers() const { return QString::fromLatin1(readFile(deskstart::medLogPath())).count("End Program: "); }
    QStringList texts() const { return messages.texts(); }
    // Counts since the records were last cleared. Both the kind and the exact text must match, so
    // other messages of the exit do not disturb the number.
    int questions() const
    {
        int n = 0;
        for (const auto& r : messages.records) n += r.kind == ui::MessageRecord::Kind::Question && r.text == kQuestion;
        return n;
    }

    // Members are destroyed in reverse order: home is declared first so that it is set up before
    // the database modules and outlives them, and main is declared after the modules it points to.
    test::TempHome home;
    ui::RecordingSink messages;
    TDataModule1 dm;
    TDataModule2 docs;
    std::unique_ptr<TMainForm> main;
    QString mainPath, docsPath, archive;
};

}  // namespace

// --- the close gate ---

TEST_F(ExitTest, CancelledQuestionsNeverLetACloseSkipTheExit)
{
    // Each round: a request that asks and is cancelled, then one the gate absorbs. Nothing closes the window
    // without the question, however long this goes on.
    for (int round = 1; round <= 6; ++round) {
        SCOPED_TRACE(round);
        messages.answers = {false};
        EXPECT_FALSE(main->close());
        // The records are not cleared between rounds, so the total equals the round: after the
        // third cancelled question it is 3, and the absorbed request that follows leaves it at 3.
        EXPECT_EQ(questions(), round);
        EXPECT_FALSE(main->close());  // absorbed: no question
        EXPECT_EQ(questions(), round);
        EXPECT_TRUE(dm.SanvoroDB.isConnected());
    }
    EXPECT_EQ(endMarkers(), 0);
    // A cancelled exit must not log the user out, so the workstation row still holds the 1 written
    // by SetUp.
    EXPECT_EQ(test::peekAt(mainPath, "SELECT ID_VAR FROM SECURITY WHERE U_ID = ?", {CommonVar.WorkstationId}).toInt(), 1);

    messages.answers = {true};
    EXPECT_TRUE(main->close());
    // Six cancelled questions and this accepted one make 7. The last absorbed request was used up
    // in round six, so this one asks again.
    EXPECT_EQ(questions(), 7);
    EXPECT_EQ(endMarkers(), 1);
    EXPECT_TRUE(QFileInfo::exists(todaysBackup()));
}

TEST_F(ExitTest, AfterTheFatalDatabaseErrorTheWindowClosesAtOnce)
{
    // What the shared SQL routine's fatal path leaves.
    CommonVar.CloseCount = 9;
    // The state is set by hand, which avoids provoking a real database error. With these two
    // values close() succeeds without the question, the log-out, the backup or an end marker.
    CommonVar.CloseArmed = false;
    EXPECT_TRUE(main->close());
    EXPECT_TRUE(messages.records.empty()) << texts().join('\n').toStdString();
    EXPECT_EQ(endMarkers(), 0);
    EXPECT_FALSE(QFileInfo::exists(todaysBackup()));
    EXPECT_EQ(test::peekAt(mainPath, "SELECT ID_VAR FROM SECURITY WHERE U_ID = ?", {CommonVar.WorkstationId}).toInt(), 1);
}

TEST_F(ExitTest, WithoutALoggedInUserOnlyTheEndMarkersAreWritten)
{
    // Undoes the log-in of SetUp. The form then treats the exit as one with no session to end: no
    // question and no backup.
    main->setMenusEnabled(false);
    writeFile(Folders::join(Folders::aktualizDir(), "Drugs.txt"), "x");
    EXPECT_TRUE(main->close());
    EXPECT_TRUE(messages.records.empty()) << texts().join('\n').toStdString();
    EXPECT_EQ(endMarkers(), 1);
    EXPECT_EQ(readFile(beside("Power.txt")), "EndOK\r\n");
    EXPECT_FALSE(QFileInfo::exists(todaysBackup()));
    // The update folder is not emptied on this path; that belongs to the exit of a logged-in user.
    EXPECT_TRUE(QFileInfo::exists(Folders::join(Folders::aktualizDir(), "Drugs.txt")));
}

// --- the exit sequence ---

TEST_F(ExitTest, TheExitLogsOutBacksUpTheConnectedDatabaseAndWritesTheEndMarkers)
{
    // One file of each fate: the exit removes the drug list and the MKB archive, while the VSD
    // file has to survive.
    for (const char* n : {"Drugs01.02.2025.txt", "MKB.zip", "VSD01.02.2025.txt"})
        writeFile(Folders::join(Folders::aktualizDir(), n), "x");
    // The log may already have text from the start of the program. Its length is kept so that only
    // what the exit appends is examined; Latin-1 gives one character per byte, so the cut falls
    // exactly at the old end.
    const QString earlier = QString::fromLatin1(readFile(deskstart::medLogPath()));

    // No answer is queued here, so the test relies on the recording sink accepting the question by
    // default.
    EXPECT_TRUE(main->close());

    EXPECT_EQ(texts(), QStringList({kQuestion})) << texts().join('\n').toStdString();
    EXPECT_EQ(messages.records[0].caption, u("Внимание"));
    EXPECT_EQ(test::peekAt(mainPath, "SELECT ID_VAR FROM SECURITY WHERE U_ID = ?", {CommonVar.WorkstationId}).toInt(), -1);
    EXPECT_EQ(QDir(Folders::aktualizDir()).entryList(QDir::Files), QStringList({"VSD01.02.2025.txt"}));
    EXPECT_FALSE(dm.SanvoroDB.isConnected());
    EXPECT_FALSE(docs.MDocDatabase.isConnected());

    // The backup restores with the rows of the database.
    ASSERT_TRUE(QFileInfo::exists(todaysBackup()));
    const QString restored = home.file("restored.fdb");
    // An empty string from restoreBackup means success, otherwise it carries the error. ASSERT
    // stops the test here, since reading rows from a failed restore would tell nothing.
    ASSERT_EQ(test::restoreBackup(todaysBackup(), restored), QString());
    EXPECT_EQ(test::patientRowsAt(restored), QStringList({u("8001011234 Петър")}));

    EXPECT_EQ(readFile(beside("Power.txt")), "EndOK\r\n");
    const QString log = QString::fromLatin1(readFile(deskstart::medLogPath())).mid(earlier.size());
    // The pattern is anchored at both ends, so the appended text has to be a single marker with
    // its date and time, followed by one blank line.
    const QRegularExpression end(QStringLiteral("^End Program: (\\d\\d\\.\\d\\d\\.\\d{4}) \\d\\d:\\d\\d:\\d\\d\r\n\r\n$"));
    EXPECT_TRUE(end.match(log).hasMatch()) << log.toStdString();
}

TEST_F(ExitTest, ThePatientListImportEndsBeforeTheDatabasesClose)
{
    // A list instead of a flag also records the number of calls: {true} means the import was
    // stopped exactly once, and while the database was still connected.
    std::vector<bool> connectedAtStop;
    seams::StopPatientListImport = [&] { connectedAtStop.push_back(dm.SanvoroDB.isConnected()); };
    EXPECT_TRUE(main->close());
    // The seam is global and its lambda refers to local variables, so it must be cleared before
    // this test returns.
    seams::StopPatientListImport = nullptr;
    EXPECT_EQ(connectedAtStop, std::vector<bool>({true}));
    EXPECT_FALSE(dm.SanvoroDB.isConnected());
}

TEST_F(ExitTest, TheBackupIsOfTheConnectedDatabaseNamedAfterIt)
{
    // The second doctor of the workstation is logged in; the first line of nastr.txt names the first doctor's.
    const QString second = Folders::join(Folders::dataDir(), "Vtori.fdb");
    test::createTestDatabase(second);
    // Empties the first doctor's database while dm is still connected to it, so the patient found
    // in the backup can have come only from the second one.
    test::execute(dm.SanvoroDB, "DELETE FROM PATIENT");
    writeFile(beside("nastr.txt"), text::toCp1251(mainPath + "\r\n" + second) + "\r\n");
    dm.SanvoroDB.disconnect();
    dm.connectDatabase(second);
    // SetUp stored the archive path in the first database only. The second has its own SECPARAM
    // and needs the path too, or no backup would be made.
    test::execute(dm.SanvoroDB, "UPDATE SECPARAM SET ARX_PATH = ?", {archive});
    test::execute(dm.SanvoroDB, "INSERT INTO PATIENT (PATIENT_ID, EGN, NAME) VALUES (0, '7502023456', ?)", {u("Мария")});
    // The row takes the id already held in CommonVar, so the log-out finds its workstation in this
    // database as well.
    test::execute(dm.SanvoroDB, "INSERT INTO SECURITY (U_ID, ID_VAR) VALUES (?, 1)", {CommonVar.WorkstationId});

    EXPECT_TRUE(main->close());
    const QString backupFile = Folders::join(archive, QStringLiteral("Vtori%1.gdb").arg(QDate::currentDate().day() % 10));
    ASSERT_TRUE(QFileInfo::exists(backupFile));
    // A backup that followed the first line of nastr.txt would have produced this file.
    EXPECT_FALSE(QFileInfo::exists(todaysBackup()));
    const QString restored = home.file("restored.fdb");
    ASSERT_EQ(test::restoreBackup(backupFile, restored), QString());
    EXPECT_EQ(test::patientRowsAt(restored), QStringList({u("7502023456 Мария")}));
}

TEST_F(ExitTest, AnUnusableArchiveFolderIsReportedAndTheExitGoesOn)
{
    struct Case {
        const char* name;
        QVariant folder;
        bool reported;
    };
    const Case cases[] = {
        {"no archive folder set", QVariant(), true},
        {"an empty archive folder", QVariant(""), true},
        {"a folder that is not there (a drive not plugged in)", QVariant(home.file("unplugged")), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The exit of the previous round closed the database. It has to be connected again before
        // the next line can store the folder of this case.
        if (!dm.SanvoroDB.isConnected()) dm.connectDatabase(mainPath);
        setArchiveFolder(c.folder);
        // A form that has been closed cannot show a second exit, so each case gets a new one,
        // prepared with the same calls as in SetUp.
        main = std::make_unique<TMainForm>();
        main->FormCreate();
        main->setDataModules(&dm, &docs);
        main->setMenusEnabled(true);
        QCoreApplication::processEvents();
        messages.records.clear();

        EXPECT_TRUE(main->close());
        // The question, then one message about the copy that was not made.
        ASSERT_EQ(messages.records.size(), c.reported ? 2u : 1u) << texts().join('\n').toStdString();
        // A null and an empty folder both turn into an empty string and share the "not set"
        // message. A folder that is set but absent gets the failure message, which names it.
        if (c.reported && c.folder.toString().isEmpty()) {
            EXPECT_TRUE(messages.records[1].text.startsWith(
                u("Архивно копие на базата данни не е направено: не е указана папка за архив.")))
                << messages.records[1].text.toStdString();
            EXPECT_TRUE(messages.records[1].text.contains(u("Път до архива")));
        } else if (c.reported) {
            EXPECT_TRUE(messages.records[1].text.startsWith(u("Архивното копие на базата данни не е направено!")));
            EXPECT_TRUE(messages.records[1].text.contains("unplugged"));
        }
        // The failed copy must not land in the folder that was set before this case.
        EXPECT_TRUE(QDir(archive).entryList(QDir::Files).isEmpty());
    }
}

TEST_F(ExitTest, AnExaminationKeptOpenKeepsTheProgramOpen)
{
    auto* exam = new KeptOpen;
    // The workspace takes ownership of the window, so the test does not delete it.
    main->workspace()->addSubWindow(exam)->show();
    // The question is accepted, but the examination refuses to close. The exit stops at that
    // point, before the backup, the disconnect and the end marker.
    EXPECT_FALSE(main->close());
    EXPECT_EQ(questions(), 1);
    EXPECT_TRUE(dm.SanvoroDB.isConnected());
    EXPECT_EQ(endMarkers(), 0);
    EXPECT_FALSE(QFileInfo::exists(todaysBackup()));
}

// --- the flash-drive copy ---

TEST_F(ExitTest, AnEmptyFlashTargetRefusesTheExitAndShutsNothingDown)
{
    // The file exists but its line is empty: a flash copy is wanted and has no target. This
    // differs from a missing file, with which the exit runs without a flash copy.
    writeFile(beside("FlashDB.txt"), "\r\n");
    EXPECT_FALSE(main->close());
    EXPECT_EQ(texts(), QStringList({kQuestion, u("Пътят до базата данни върху флаш паметта липсва!")}));
    // The program goes on with its databases.
    EXPECT_TRUE(dm.SanvoroDB.isConnected());
    EXPECT_TRUE(docs.MDocDatabase.isConnected());
    EXPECT_EQ(endMarkers(), 0);

    // Once the file is gone, the request after the absorbed one runs the exit.
    QFile::remove(beside("FlashDB.txt"));
    EXPECT_FALSE(main->close());
    // Still the one question from the first request: after a refused exit the gate absorbs one
    // request, just as after a cancelled question.
    EXPECT_EQ(questions(), 1);
    EXPECT_TRUE(main->close());
    EXPECT_EQ(questions(), 2);
    EXPECT_EQ(endMarkers(), 1);
}

TEST_F(ExitTest, TheLocalDatabaseIsShutDownAndCopiedToTheFlashDriveAndThenOpenedAgain)
{
    // Named as a new practice names it: the flash copy finds it whatever the letter case.
    const QString local = Folders::join(Folders::dataDir(), "Sanvoro.gdb");
    // This is a separate database from the Sanvoro.fdb of SetUp. Its patient is a different one,
    // so the rows in the copy show which of the two was copied.
    test::createTestDatabase(local);
    {
        db::Database d;
        d.connect(local);
        test::execute(d, "INSERT INTO PATIENT (PATIENT_ID, EGN, NAME) VALUES (0, '6001011111', ?)", {u("Стоян")});
    }
    // The folder name is Cyrillic, so the copy arrives only if the path in FlashDB.txt is read
    // back as CP1251.
    const QString flash = home.file("флаш/sanvoro.gdb");
    QDir().mkpath(QFileInfo(flash).absolutePath());
    // An older copy is already on the drive and must be replaced; this text is no database, so a
    // file left untouched would fail the row check.
    writeFile(flash, "last week's copy");
    writeFile(beside("FlashDB.txt"), text::toCp1251(flash) + "\r\n");

    EXPECT_TRUE(main->close());
    EXPECT_EQ(texts(), QStringList({kQuestion, u("Започва прехвърляне на данните във флаш паметта! Ако тя е "
                                                 "извадена, моля, включете я!")}));
    // The copy is a database the administrator's account opens, with the rows of the local one.
    EXPECT_EQ(test::patientRowsAt(flash), QStringList({u("6001011111 Стоян")}));
    EXPECT_EQ(endMarkers(), 1);
    // The local database is open to every user again, not only to the administrator.
    db::Database other;
    db::ConnectOptions user;
    // A database in multi-user shutdown admits only the administrator and its owner, so an
    // ordinary user connecting proves that it was brought online again.
    user.user = "RECEPTION";
    EXPECT_NO_THROW(other.connect(local, user));
}

TEST_F(ExitTest, AShutdownThatDoesNotFinishIsAFailureAndThePasswordStaysOffTheCommandLine)
{
    // A gfix that hangs, and tells what it was given.
    const QString bin = home.file("bin");
    QDir().mkpath(bin);
    const QString seen = home.file("gfix-seen.txt");
    // The script writes down its arguments and the password from its environment, then sleeps.
    // With exec the sleep takes over the process of the script, so ending that process leaves no
    // child behind.
    test::writeProgram(
        Folders::join(bin, "gfix"),
        QStringLiteral("#!/bin/sh\necho \"args: $*\" > '%1'\necho \"password: $ISC_PASSWORD\" >> '%1'\nexec sleep 30\n")
            .arg(seen)
            .toUtf8());
    const QByteArray path = qgetenv("PATH");
    // The folder of the script comes first, so it is found before a real gfix; the rest of PATH
    // stays because the script itself needs sleep.
    qputenv("PATH", QFile::encodeName(bin) + ":" + path);
    Settings::setValue(Settings::DbPassword, "S3cret-Adm1n");
    writeFile(beside("FlashDB.txt"), text::toCp1251(home.file("flash.gdb")) + "\r\n");
    // The limit of 600 ms is far below the 30 seconds the script sleeps, so it is the timeout that
    // ends the wait.
    main->shutTimeoutMs = 600;

    const bool closed = main->close();
    // PATH is restored before the first check, because a failing ASSERT leaves the test at once
    // and would pass the changed PATH on to later tests.
    qputenv("PATH", path);

    EXPECT_FALSE(closed);
    // The question, the notice that the copying begins, and the failure.
    ASSERT_EQ(messages.records.size(), 3u) << texts().join('\n').toStdString();
    EXPECT_TRUE(messages.records[2].text.startsWith(u("Поради временен дефект в хардуера, програмата не може да бъде "
                                                      "спряна коректно.")));
    EXPECT_FALSE(QFileInfo::exists(home.file("flash.gdb")));
    EXPECT_TRUE(dm.SanvoroDB.isConnected());
    EXPECT_EQ(endMarkers(), 0);

    const QString told = QString::fromUtf8(readFile(seen));
    EXPECT_TRUE(told.contains("args: -shut multi -force 60 " + Folders::join(Folders::dataDir(), "sanvoro.gdb")))
        << told.toStdString();
    // The script records both the arguments and the environment. A password on the command line
    // would appear a second time, so a count of 1 together with the next check places it in the
    // environment alone.
    EXPECT_EQ(told.count("S3cret-Adm1n"), 1);
    EXPECT_TRUE(told.contains("password: S3cret-Adm1n"));
    // Nothing of the shutdown is left beside the program.
    EXPECT_FALSE(QFileInfo::exists(beside("BCShutBD.bat")));
}

// --- "Архив" ---

class ArchiveTest : public ExitTest {
protected:
    // Adds a row to the documents database, so that its copy can be recognised, and replaces the
    // save dialog with a function that notes what it was offered and returns the chosen file.
    void SetUp() override
    {
        ExitTest::SetUp();
        test::execute(docs.MDocDatabase, "INSERT INTO AMBLFROMSIMP (AMBL_ID, PATIENT_ID, ANAMNEZA) VALUES (0, 1, ?)",
                      {u("Анамнеза")});
        // The function reads chosen when it is called, so a test can change the answer after
        // SetUp; an empty string stands for a cancelled dialog.
        main->chooseArchiveFile = [this](const QString& folder, const QString& suggested) {
            offeredFolder = folder;
            offeredName = suggested;
            return chosen;
        };
        chosen = Folders::join(archive, "copy-2025.gdb");
    }
    QString chosen, offeredFolder, offeredName;
};

TEST_F(ArchiveTest, BothDatabasesAreCopiedWhileTheyStayInUse)
{
    main->N47Click();
    EXPECT_EQ(offeredFolder, archive);
    // The suggested name has no day digit, unlike the rotating backup made at the exit.
    EXPECT_EQ(offeredName, "Sanvoro.gdb");
    ASSERT_EQ(texts().size(), 2) << texts().join('\n').toStdString();
    EXPECT_TRUE(texts()[0].startsWith(u("Архивирането ще започне, след като натиснете бутона „Добре“!")));
    EXPECT_EQ(texts()[1], u("Архивирането приключи!"));
    EXPECT_EQ(messages.records[1].caption, u("Внимание!"));
    EXPECT_TRUE(dm.SanvoroDB.isConnected());
    EXPECT_TRUE(docs.MDocDatabase.isConnected());

    const QString mainCopy = home.file("main-copy.fdb"), docsCopy = home.file("docs-copy.fdb");
    ASSERT_EQ(test::restoreBackup(chosen, mainCopy), QString());
    // The documents go into a second file beside the first, with the suffix after the whole name:
    // copy-2025.gdb_Anketa.
    ASSERT_EQ(test::restoreBackup(chosen + "_Anketa", docsCopy), QString());
    EXPECT_EQ(test::patientRowsAt(mainCopy), QStringList({u("8001011234 Петър")}));
    EXPECT_EQ(test::peekAt(docsCopy, "SELECT ANAMNEZA FROM AMBLFROMSIMP").toString(), u("Анамнеза"));
}

TEST_F(ArchiveTest, ACancelledOrFailedArchiveIsToldAsSuch)
{
    const QString cancelled = u("Архивирането е прекъснато! Архивът не е завършен.");
    {
        SCOPED_TRACE("the save dialog cancelled: nothing was begun");
        chosen.clear();
        main->N47Click();
        EXPECT_EQ(texts(), QStringList({u("Архивът не е направен: не е избран файл, в който да бъде записан.")}));
    }
    {
        SCOPED_TRACE("stopped while it runs");
        messages.records.clear();
        chosen = Folders::join(archive, "stopped.gdb");
        // The start message comes before the work, when there is no progress window to cancel yet.
        // The zero timer therefore postpones the cancel until events are next processed, and the
        // window is found then by its object name.
        messages.onRecord = [](const ui::MessageRecord& r) {
            if (!r.text.startsWith(u("Архивирането ще започне"))) return;
            QTimer::singleShot(0, [] {
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (auto* d = qobject_cast<QProgressDialog*>(w); d && d->objectName() == ui::ProgressWindow::kObjectName)
                        d->cancel();
            });
        };
        main->N47Click();
        // Without this the hook would also cancel the archive of the next step, which has to fail
        // for a different reason.
        messages.onRecord = nullptr;
        ASSERT_EQ(texts().size(), 2);
        EXPECT_EQ(texts()[1], cancelled);
        // A stopped archive leaves no partial file that could be taken for a complete one.
        EXPECT_FALSE(QFileInfo::exists(chosen));
    }
    {
        SCOPED_TRACE("a folder that cannot be written");
        messages.records.clear();
        // The archive folder itself is still valid here; only the chosen file lies in a missing
        // one. The work therefore begins, and the failure is the second message.
        chosen = home.file("no/such/folder/copy.gdb");
        main->N47Click();
        ASSERT_EQ(texts().size(), 2);
        EXPECT_TRUE(texts()[1].startsWith(u("Архивирането не е успешно! Архивът не е завършен.\n"))) << texts()[1].toStdString();
    }
    {
        SCOPED_TRACE("no archive folder");
        messages.records.clear();
        setArchiveFolder(home.file("unplugged"));
        // The earlier steps filled this in. Once cleared, it stays empty only if the folder is
        // checked before the save dialog is offered.
        offeredFolder.clear();
        main->N47Click();
        EXPECT_TRUE(offeredFolder.isEmpty());
        ASSERT_EQ(texts().size(), 1);
        EXPECT_TRUE(texts()[0].startsWith(u("Не е указана съществуваща папка за архив!")));
    }
}

TEST_F(ExitTest, TheArchiveMessagesNameOnlyAMenuItemThatOpensSomething)
{
    setArchiveFolder(QVariant());
    const QString menuPlace = u("Задайте я в „Служебни данни“ / „Настройки“ (Път до архива).");
    struct Case {
        const char* name;
        bool settingsOpen;  // the practice settings window is registered for "Настройки"
    };
    for (const Case c : {Case{"the settings item opens its window", true}, Case{"the item opens nothing", false}}) {
        SCOPED_TRACE(c.name);
        // The openers are shared by the whole program, so each case starts with none registered.
        // The lambda below also refers to a variable of this round, so it must not outlive the
        // round in use.
        mainmenu::resetOpeners();
        int opened = 0;
        if (c.settingsOpen) mainmenu::registerOpener("N10", [&] { ++opened; });
        main->setMenusEnabled(true);
        messages.records.clear();

        main->N47Click();
        ASSERT_EQ(texts().size(), 1) << texts().join('\n').toStdString();
        EXPECT_TRUE(texts()[0].startsWith(u("Не е указана съществуваща папка за архив!")));
        // The message gives the menu path only when "Настройки" has an opener; the name of the
        // setting itself appears in both cases.
        EXPECT_EQ(texts()[0].contains(menuPlace), c.settingsOpen) << texts()[0].toStdString();
        EXPECT_TRUE(texts()[0].contains(u("Път до архива")));
        if (c.settingsOpen) {
            // The item the message names is the one that opens the practice settings.
            ASSERT_NE(mainmenu::row("N10"), nullptr);
            EXPECT_STREQ(mainmenu::row("N10")->componentName, "CommParamForm");
            EXPECT_EQ(main->N10->text(), u("Настройки"));
            EXPECT_TRUE(mainmenu::run("N10"));
            EXPECT_EQ(opened, 1);
        }
    }
    mainmenu::resetOpeners();
}
