// A terminated program ends cleanly: SIGTERM to the main program on a practice the setup program prepared ends it
// within seconds, its open work rolled back, its databases detached and sound, its one-copy lock let go; before
// the log-in as well as after it, when the database client has put handlers of its own in place.
#include <gtest/gtest.h>

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QUdpSocket>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "examination/Registration.h"
#include "fixtures/TestEnv.h"
#include "fixtures/Timing.h"
#include "patients/ControlFiles.h"
#include "patients/Registration.h"
#include "platform/core/Folders.h"
#include "platform/core/Settings.h"
#include "platform/db/FirebirdTool.h"
#include "platform/db/Query.h"
#include "platform/os/NetworkProbe.h"
#include "platform/os/SingleInstance.h"
#include "platform/ui/Messages.h"
#include "setup/FirstUse.h"
#include "shell/CommonVar.h"
#include "shell/DataModule1.h"
#include "shell/FormRegistry.h"
#include "shell/Password.h"
#include "shell/Startup.h"

using namespace quorvel;

namespace {

const char* const kChildVar = "QUORVEL_TERMINATION_CHILD";
const char* const kChildTest = "TerminationChild.LoggedInDeskRunsUntilItIsTerminated";
const QString kUncommittedEgn = QStringLiteral("7504151238");

QString lockPath() { return os::SingleInstance(QStringLiteral("QuorvelUnicCopy")).lockPath(); }

// gfix's full validation of a database: empty when it finds nothing wrong, else what it printed.
QString validationReport(const QString& path)
{
    QStringList lines;
    db::FirebirdTool gfix(QStringLiteral("gfix"), {QStringLiteral("-v"), QStringLiteral("-full"), path},
                          db::ConnectOptions::fromSettings());
    gfix.onLine = [&](const QString& line) {
        if (!line.trimmed().isEmpty()) lines << line;
    };
    gfix.timeoutMs = 60000;
    const db::ToolResult r = gfix.run();
    if (!r.ok()) lines << QStringLiteral("gfix failed: ") + r.error;
    return lines.join('\n');
}

class TerminationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetCommonVar();
        // The background service counts as installed, so the log-in's schema check starts no program; the log-in
        // announces the database to this test's own socket, never to the network.
        test::installServiceUnit();
        ASSERT_TRUE(test::announceTo(announcements));
        ASSERT_EQ(test::prepareFirstUse(), QString());
        mainPath = setup::firstMainDatabasePath();
        docPath = setup::firstDocumentsDatabasePath();
    }
    void TearDown() override
    {
        if (program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished();
        }
        ResetCommonVar();
    }

    void start(const QString& path, const QStringList& arguments, const QProcessEnvironment& env)
    {
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.start(path, arguments);
        ASSERT_TRUE(program.waitForStarted(test::kSlowMachineMs)) << path.toStdString();
    }
    static QProcessEnvironment environment()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        return env;
    }
    // Waits for a line of the program's output that begins with tag.
    bool waitForLine(const QByteArray& tag, int ms) { return test::waitForLine(program, output, tag, ms); }
    // SIGTERM; true when the program has then ended (a rollback and a detach, which a slow machine may take a
    // while for).
    bool terminate()
    {
        ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
        if (!program.waitForFinished(test::kSlowMachineMs)) return false;
        output += program.readAll();
        return true;
    }
    void expectEndedCleanly(bool ended)
    {
        ASSERT_TRUE(ended) << "still running after SIGTERM:\n" << output.toStdString();
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << output.toStdString();
        EXPECT_EQ(program.exitCode(), 128 + SIGTERM) << output.toStdString();
        EXPECT_FALSE(QFileInfo::exists(lockPath())) << "the one-copy lock was left behind";
        for (const QString& path : {mainPath, docPath}) EXPECT_EQ(validationReport(path), QString()) << path.toStdString();
        // A rollback or detach that failed is logged.
        EXPECT_FALSE(QString::fromLocal8Bit(output).contains(QStringLiteral("Прекратяване"))) << output.toStdString();
    }

    test::TempHome home;
    QUdpSocket announcements;
    QString mainPath, docPath;
    QProcess program;
    QByteArray output;
};

}  // namespace

TEST_F(TerminationTest, TheMainProgramEndsOnSigtermBeforeTheLogIn)
{
    const QString desk = test::builtProgram("app/quorveldesk");
    ASSERT_TRUE(QFileInfo(desk).isExecutable()) << desk.toStdString();
    // The program's start-up record says when the main window is shown, the log-in window on top of it: the signal
    // comes then, to a program waiting for the log-in.
    QTemporaryDir records;
    const QString startRecord = records.filePath(QStringLiteral("start-up.txt"));
    QProcessEnvironment env = environment();
    env.insert(QStringLiteral("QUORVEL_STARTUP_TIMING"), startRecord);
    start(desk, {}, env);
    const auto windowsShown = [&] { return test::readFile(startRecord).contains("main window shown"); };
    for (const QDeadlineTimer deadline(test::kSlowMachineMs);
         !windowsShown() && program.state() == QProcess::Running && !deadline.hasExpired();)
        program.waitForFinished(20);
    ASSERT_TRUE(test::readFile(startRecord).contains("main window shown")) << program.readAll().toStdString();
    ASSERT_EQ(program.state(), QProcess::Running) << program.readAll().toStdString();
    ASSERT_TRUE(QFileInfo::exists(lockPath()));

    expectEndedCleanly(terminate());
}

TEST_F(TerminationTest, ALoggedInProgramRollsBackDetachesAndLetsGoOfTheLock)
{
    QProcessEnvironment env = environment();
    env.insert(QString::fromLatin1(kChildVar), QStringLiteral("1"));
    start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + kChildTest}, env);
    ASSERT_TRUE(waitForLine("CHILD-READY", 120000)) << output.toStdString();

    expectEndedCleanly(terminate());
    // The change the program held open never reached the database.
    EXPECT_EQ(test::peekAt(mainPath, "SELECT COUNT(*) FROM PATIENT WHERE EGN = ?", {kUncommittedEgn}).toInt(), 0);
    EXPECT_TRUE(output.contains("CHILD-END 143")) << output.toStdString();
}

// The main program as quorveldesk runs it, in a process of its own started by the case above: it logs in with the
// first account, leaves a change open in the main transaction, says so and runs until it is terminated.
TEST(TerminationChild, LoggedInDeskRunsUntilItIsTerminated)
{
    if (qEnvironmentVariableIsEmpty(kChildVar)) GTEST_SKIP() << "started by the termination tests as a child process";

    ui::RecordingSink messages;  // the first-run chain's messages, which nobody answers here
    os::NetworkProbe::setOverride(false);
    FormRegistry::instance().reset();
    registerShellObjects();
    registerPatientsObjects();
    registerExaminationObjects();

    QTimer poll;
    poll.setInterval(50);
    QObject::connect(&poll, &QTimer::timeout, [&poll] {
        auto* login = FormRegistry::instance().get<TPassword>(QStringLiteral("Password"));
        auto* dm = FormRegistry::instance().get<TDataModule1>(QStringLiteral("DataModule1"));
        if (!login || !dm || !login->isVisible()) return;
        poll.stop();
        login->Edit1->setText(QStringLiteral("doctor"));
        login->MaskEdit1->setText(QStringLiteral("2859"));
        login->BitBtn1->click();
        if (!dm->SanvoroDB.isConnected()) {
            std::printf("CHILD-FAILED no database after the log-in\n");
            std::fflush(stdout);
            return;
        }
        db::Query insert(dm->SanvoroDB, dm->SanvoroTransaction);
        insert.setSql(QStringLiteral("INSERT INTO PATIENT (PATIENT_ID, EGN, NAME) VALUES (0, ?, ?)"));
        insert.setParams({kUncommittedEgn, QStringLiteral("ИВАН")});
        insert.open();
        insert.close();
        // Said once the loop goes idle again, when the handlers the database client put in place at its
        // attachment have given way to the program's own (the program takes them back before the loop waits).
        auto* dispatcher = QAbstractEventDispatcher::instance();
        auto once = std::make_shared<QMetaObject::Connection>();
        *once = QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, [once] {
            QObject::disconnect(*once);
            std::printf("CHILD-READY\n");
            std::fflush(stdout);
        });
    });
    poll.start();

    const int rc = runDesk(*qApp);
    std::printf("CHILD-END %d\n", rc);
    for (const auto& r : messages.records) std::printf("CHILD-MESSAGE %s\n", r.text.toUtf8().constData());
    std::fflush(stdout);
    std::_Exit(rc);
}

// The setup program finishes the first use it has begun, so that no half-made practice refuses the next one, and
// then ends with the signal's status.
TEST(SetupTermination, AFirstUseTerminatedHalfWayEndsWhole)
{
    test::TempHome home;
    QProcess setup;
    setup.setProcessChannelMode(QProcess::MergedChannels);
    setup.start(test::builtProgram("setup/quorvelsetup"), {"--first-use"});
    ASSERT_TRUE(setup.waitForStarted(test::kSlowMachineMs));
    // The data folder is made once the step has begun.
    QElapsedTimer clock;
    clock.start();
    while (!QFileInfo::exists(Folders::dataDir()) && clock.elapsed() < test::kSlowMachineMs &&
           setup.state() == QProcess::Running)
        setup.waitForFinished(5);
    ASSERT_TRUE(QFileInfo::exists(Folders::dataDir())) << setup.readAll().toStdString();
    ::kill(static_cast<pid_t>(setup.processId()), SIGTERM);
    ASSERT_TRUE(setup.waitForFinished(120000));
    const QString out = QString::fromUtf8(setup.readAll());
    EXPECT_EQ(setup.exitStatus(), QProcess::NormalExit) << out.toStdString();
    EXPECT_EQ(setup.exitCode(), 128 + SIGTERM) << out.toStdString();

    EXPECT_EQ(ControlFiles::lines(ControlFiles::File::Nastr), QStringList{setup::firstMainDatabasePath()});
    for (const QString& path : {setup::firstMainDatabasePath(), setup::firstDocumentsDatabasePath()})
        EXPECT_EQ(validationReport(path), QString()) << path.toStdString();
    // The practice counts as prepared: a second first use leaves it alone.
    QProcess again;
    again.start(test::builtProgram("setup/quorvelsetup"), {"--first-use"});
    ASSERT_TRUE(again.waitForFinished(120000));
    EXPECT_EQ(again.exitCode(), 0) << again.readAllStandardError().toStdString();
}
