// A practice whose databases lie on a Firebird server, proven against a real server that the test starts for
// itself: workstations that save at once, the lost-update check over the network, the log-in on a fresh server
// database, the backup through the server's backup service, a server that is down at start (one that goes away
// during work: ServerOutage_test.cpp), the service's status pass beside the workstations, and the workstation
// setup's change of the server's password.
//
// Without a server program on the machine (or when it cannot start) every case here fails with the reason.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QTcpServer>
#include <QTimer>
#include <QUdpSocket>
#include <csignal>
#include <memory>

#include "examination/AmbSheet.h"
#include "examination/SheetSave.h"
#include "fixtures/FirebirdTestServer.h"
#include "fixtures/Timing.h"
#include "platform/text/Cp1251.h"
#include "server/ServerFixture.h"
#include "shell/ErrorLog.h"
#include "fixtures/HttpsTestServer.h"
#include "fixtures/TestEnv.h"
#include "platform/core/PasswordHash.h"
#include "platform/core/Settings.h"
#include "platform/db/Query.h"
#include "platform/db/ServerPath.h"
#include "platform/os/NetworkProbe.h"
#include "setup/SetupChain.h"
#include "platform/ui/Messages.h"
#include "shell/Backup.h"
#include "shell/CommonVar.h"
#include "shell/DataModule1.h"
#include "shell/LocUser.h"
#include "shell/LocalCache.h"
#include "shell/MainForm.h"
#include "shell/Password.h"
#include "shell/Seams.h"

using namespace quorvel;

namespace {

const QString kNoServer = QStringLiteral(
    "Не е стартирана програмата Firebird / Interbase! Няма връзка с базата данни! Ако работите в LAN мрежа "
    "проверете работоспособността на мрежата. Докладвайте на системния администратор на мрежата за възникналия "
    "проблем!");
const QString kNoDoctor = QStringLiteral("Нямате регистрация като лекар в програмата!");

// The worker processes of the concurrent-save case learn their job from these variables (never from the
// command line, which every user of the computer can read).
const char* const kWorkerDb = "QUORVEL_SERVER_WORKER_DB";
const char* const kWorkerPassword = "QUORVEL_SERVER_WORKER_PASSWORD";
const char* const kWorkerJob = "QUORVEL_SERVER_WORKER_JOB";  // "doctor,mkb,firstPatient,patients,sheets"

class ServerPracticeTest : public test::ServerTestBase {};

SheetRecord newSheet(int patient, int mkb)
{
    SheetRecord s = AmbSheet::newSheetDefaults(QDate::currentDate());
    s.insert("PATIENT_ID", patient);
    s.insert("AMB_OBS_SUB", AmbSheet::kPrimaryVisit);
    s.insert("ANAMNEZA", QStringLiteral("Кашлица от три дни"));
    s.insert("REAL_CONDIT", QStringLiteral("Добро общо състояние"));
    s.insert("LEAD_MKB", mkb);
    return s;
}

}  // namespace

// One workstation of the concurrent-save case, started as a process of its own by the case below; it saves its
// sheets as fast as it can and prints each sheet's number. Not run on its own.
TEST(ServerWorker, DISABLED_SavesNewSheets)
{
    const QString path = qEnvironmentVariable(kWorkerDb);
    const QStringList job = qEnvironmentVariable(kWorkerJob).split(QLatin1Char(','));
    ASSERT_FALSE(path.isEmpty());
    ASSERT_EQ(job.size(), 5);
    test::TempHome home;
    ui::RecordingSink sink;  // every question answered yes, as the doctor would
    db::ConnectOptions account;
    account.password = qEnvironmentVariable(kWorkerPassword);
    db::Database d;
    d.connect(path, account);
    SheetContext ctx;
    ctx.doctorId = job[0].toInt();
    ctx.timeField = QTime::currentTime();
    CommonVar.DoctorId = ctx.doctorId;
    for (int i = 0; i < job[4].toInt(); ++i) {
        SheetRecord s = newSheet(job[2].toInt() + i % job[3].toInt(), job[1].toInt());
        const SaveOutcome out = SheetSaver(d).save(s, ctx);
        ASSERT_TRUE(out.saved()) << out.error.toStdString();
        std::printf("SHEET %d %d\n", s.value("AMBULLIST_ID").toInt(), s.value("AMBULATLIST_NUM").toInt());
        std::fflush(stdout);
    }
}

// Two workstations, each a process of its own, saving kEach new sheets at once.
std::vector<std::unique_ptr<QProcess>> startWorkstations(const QString& path, const QString& password, int doctor,
                                                         int mkb, int firstPatient, int patients, int each)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(kWorkerDb, path);
    env.insert(kWorkerPassword, password);
    env.insert(kWorkerJob, QStringLiteral("%1,%2,%3,%4,%5").arg(doctor).arg(mkb).arg(firstPatient).arg(patients).arg(each));
    std::vector<std::unique_ptr<QProcess>> workers;
    for (int w = 0; w < 2; ++w) {
        auto proc = std::make_unique<QProcess>();
        proc->setProcessEnvironment(env);
        proc->setProcessChannelMode(QProcess::MergedChannels);
        proc->start(QCoreApplication::applicationFilePath(),
                    {"--gtest_filter=ServerWorker.DISABLED_SavesNewSheets", "--gtest_also_run_disabled_tests"});
        workers.push_back(std::move(proc));
    }
    return workers;
}

struct Saved {
    QSet<int> numbers, ids;
    int lines = 0;
};

// Waits for the workstations and gathers the sheets they saved.
Saved collect(std::vector<std::unique_ptr<QProcess>>& workers)
{
    Saved s;
    for (auto& proc : workers) {
        EXPECT_TRUE(proc->waitForFinished(120000)) << "a workstation did not finish";
        const QString out = QString::fromLocal8Bit(proc->readAll());
        EXPECT_EQ(proc->exitCode(), 0) << out.toStdString();
        for (const QString& line : out.split(QLatin1Char('\n'))) {
            if (!line.startsWith("SHEET ")) continue;
            ++s.lines;
            s.ids.insert(line.section(' ', 1, 1).toInt());
            s.numbers.insert(line.section(' ', 2, 2).toInt());
        }
    }
    return s;
}

TEST_F(ServerPracticeTest, TwoWorkstationsSavingAtOnceGetDistinctNumbersAndNothingIsLost)
{
    const Practice p = practice("shared.fdb", 20);
    constexpr int kEach = 25;
    auto workers = startWorkstations(p.path, server().password(), p.doctor, p.mkb, p.firstPatient, 20, kEach);
    const Saved saved = collect(workers);
    const QSet<int>& numbers = saved.numbers;
    EXPECT_EQ(saved.lines, 2 * kEach);
    EXPECT_EQ(saved.ids.size(), 2 * kEach);
    EXPECT_EQ(numbers.size(), 2 * kEach) << "a sheet number was handed out twice";
    EXPECT_EQ(peek(p.path, "SELECT COUNT(*) FROM AMBULATLIST").toInt(), 2 * kEach);
    EXPECT_EQ(peek(p.path, "SELECT COUNT(DISTINCT AMBULATLIST_NUM) FROM AMBULATLIST").toInt(), 2 * kEach);
    EXPECT_EQ(peek(p.path, "SELECT AMBLIST_NUM FROM COUNTERS").toInt(), *std::max_element(numbers.begin(), numbers.end()));
}

TEST_F(ServerPracticeTest, TheServicesStatusPassRunsBesideTwoWorkstationsOnTheServerDatabase)
{
    constexpr int kPatients = 20, kEach = 25;
    const Practice p = practice("busy.fdb", kPatients);
    const QString documents = server().createDatabase("busydocs.fdb", QStringLiteral("documents"));
    {
        db::Database d;
        d.connect(p.path, server().account());
        test::execute(d, "UPDATE PATIENT SET EGN_ENCH = 0, ZOSL = 0");
    }
    // The workstation's files name both databases on the server; the service finds them there as written.
    test::writeFile(home.file("nastr.txt"), test::crlf({p.path}));
    test::writeFile(home.file("AnkNast.txt"), test::crlf({documents}));
    Settings::setValue("Service/StartWaitSeconds", 0);
    Settings::setValue("Service/PassSeconds", 0.02);
    Settings::setValue("Network/Online", true);
    Settings::setValue("Status/UserName", "123456789");
    Settings::setValue("Status/Password", "status-account");
    std::atomic<int> posts{0};
    test::HttpsTestServer status([&posts](const test::HttpsTestServer::Request& r) -> test::HttpsTestServer::Reply {
        ++posts;
        static const QRegularExpression pin(QStringLiteral("<PIN>([^<]*)</PIN>"));
        QByteArray elements;
        for (auto it = pin.globalMatch(QString::fromUtf8(r.body)); it.hasNext();)
            elements += "<ns0:Patient><ns0:PIN>" + it.next().captured(1).toUtf8() + "</ns0:PIN><ns0:Status>1</ns0:Status></ns0:Patient>";
        return {200, R"(<?xml version="1.0" encoding="UTF-8"?><ns0:PisAnswer xmlns:ns0="response.ws.nhif">)" + elements +
                         "</ns0:PisAnswer>"};
    });
    Settings::setValue("Status/ServiceHost", QStringLiteral("localhost:%1").arg(status.port()));
    Settings::setValue("Status/CaFile", status.caFile());

    QProcess service;
    service.setProcessChannelMode(QProcess::SeparateChannels);
    service.start(test::builtProgram("service/quorvelsvc"), {});
    ASSERT_TRUE(service.waitForStarted(test::kSlowMachineMs));
    auto workers = startWorkstations(p.path, server().password(), p.doctor, p.mkb, p.firstPatient, kPatients, kEach);

    QByteArray log;
    QElapsedTimer t;
    t.start();
    while (!QString::fromUtf8(log).contains("no patient due") && t.elapsed() < 60000 &&
           service.state() == QProcess::Running) {
        service.waitForReadyRead(50);
        log += service.readAllStandardError();
    }
    const Saved saved = collect(workers);
    ::kill(pid_t(service.processId()), SIGTERM);
    EXPECT_TRUE(service.waitForFinished(test::kSlowMachineMs));
    log += service.readAllStandardError();
    const QString journal = QString::fromUtf8(log);
    EXPECT_EQ(service.exitCode(), 0) << journal.toStdString();
    EXPECT_TRUE(journal.contains("no patient due")) << journal.toStdString();
    EXPECT_TRUE(journal.contains("main database " + p.path + ";")) << journal.toStdString();
    EXPECT_TRUE(journal.contains("documents database " + documents + ";")) << "the server path as written\n"
                                                                             << journal.toStdString();
    EXPECT_GE(posts.load(), 1);

    // The service's writes and the workstations' saves went through side by side.
    EXPECT_EQ(peek(p.path, "SELECT COUNT(*) FROM PATIENT WHERE ZOSL = 1 AND OSCHECK_DATE = CURRENT_DATE").toInt(), kPatients);
    EXPECT_EQ(saved.numbers.size(), 2 * kEach) << "a sheet number was handed out twice";
    EXPECT_EQ(peek(p.path, "SELECT COUNT(DISTINCT AMBULATLIST_NUM) FROM AMBULATLIST").toInt(), 2 * kEach);
}

TEST_F(ServerPracticeTest, TheSetupChangesTheServersAdministratorPasswordThroughItsServices)
{
    // A server of this case's own: its administrator's password changes.
    test::FirebirdTestServer own;
    QString why;
    ASSERT_TRUE(own.start(&why)) << "no second Firebird server: " << why.toStdString();
    const QString path = own.createDatabase("practice.fdb");
    const QString newPassword = QStringLiteral("Practice-Admin-2026");
    test::writeFile(home.file("nastr.txt"), test::crlf({path}));
    Settings::setValue(QString::fromLatin1(setup::kServerPasswordKey), own.password());
    Settings::setValue(QString::fromLatin1(Settings::DbPassword), newPassword);

    setup::SetupChain chain(setup::SetupSeams::real({}));
    const setup::StepReport changed = chain.run(setup::SetupStep::Database);
    ASSERT_EQ(changed.result, setup::StepReport::Result::Done) << changed.text.toStdString();
    EXPECT_TRUE(changed.text.contains("сменена")) << changed.text.toStdString();

    // The workstations' account logs in with the new password, and no longer with the old one.
    db::Database d;
    EXPECT_NO_THROW(d.connect(path, db::ConnectOptions::fromSettings()));
    d.disconnect();
    EXPECT_THROW(d.connect(path, own.account()), db::DbError);

    // A second run finds the password set already.
    const setup::StepReport again = chain.run(setup::SetupStep::Database);
    EXPECT_EQ(again.result, setup::StepReport::Result::Done) << again.text.toStdString();
    EXPECT_TRUE(again.text.contains("вече")) << again.text.toStdString();

    // Neither password accepted: the server's words, and nothing changed.
    Settings::setValue(QString::fromLatin1(Settings::DbPassword), QStringLiteral("Yet-Another-1"));
    const setup::StepReport refused = chain.run(setup::SetupStep::Database);
    EXPECT_EQ(refused.result, setup::StepReport::Result::Failed);
    EXPECT_TRUE(refused.text.contains("password", Qt::CaseInsensitive)) << refused.text.toStdString();
    db::ConnectOptions current = own.account();
    current.password = newPassword;
    EXPECT_NO_THROW(d.connect(path, current));
    d.disconnect();

    // A server that is gone: a failure that names it, the engine's words with it.
    own.kill();
    Settings::setValue(QString::fromLatin1(setup::kServerPasswordKey), newPassword);
    const setup::StepReport gone = chain.run(setup::SetupStep::Database);
    EXPECT_EQ(gone.result, setup::StepReport::Result::Failed);
    EXPECT_TRUE(gone.text.contains(QStringLiteral("127.0.0.1/%1").arg(own.port()))) << gone.text.toStdString();
    EXPECT_TRUE(gone.text.contains("не е сменена")) << gone.text.toStdString();
}

TEST_F(ServerPracticeTest, ASheetAnotherWorkstationChangedIsNotOverwrittenUnseen)
{
    const Practice p = practice("edit.fdb", 1);
    CommonVar.DoctorId = p.doctor;
    db::Database mine, theirs;
    mine.connect(p.path, db::ConnectOptions::fromSettings());
    theirs.connect(p.path, db::ConnectOptions::fromSettings());
    SheetContext ctx;
    ctx.doctorId = p.doctor;
    ctx.timeField = QTime(10, 0);

    SheetRecord s = newSheet(p.firstPatient, p.mkb);
    ASSERT_TRUE(SheetSaver(mine).save(s, ctx).saved());
    const int id = s.value("AMBULLIST_ID").toInt();
    const SheetRecord asRead = s;

    // The other workstation stores a new anamnesis; this one changed the therapy meanwhile.
    test::execute(theirs, "UPDATE AMBULATLIST SET ANAMNEZA = ? WHERE AMBULLIST_ID = ?",
                  {QStringLiteral("Кашлица и хрема от пет дни"), id});
    s["TERAPY"] = QStringLiteral("Парацетамол 500 мг");
    ctx.asRead = asRead;
    messages.answers = {false};
    const SaveOutcome out = SheetSaver(mine).save(s, ctx);
    EXPECT_EQ(out.result, SaveOutcome::Result::StoppedChangedElsewhere);
    EXPECT_EQ(out.changedElsewhere, QStringList{"ANAMNEZA"});
    ASSERT_FALSE(messages.records.empty());
    EXPECT_TRUE(messages.records[0].text.startsWith("Амбулаторният лист е променен от друг потребител"));
    EXPECT_EQ(peek(p.path, "SELECT ANAMNEZA FROM AMBULATLIST WHERE AMBULLIST_ID = ?", {id}).toString(),
              "Кашлица и хрема от пет дни");
    EXPECT_EQ(peek(p.path, "SELECT TERAPY FROM AMBULATLIST WHERE AMBULLIST_ID = ?", {id}).toString(),
              asRead.value("TERAPY").toString());
}

TEST_F(ServerPracticeTest, TheLogInOnAFreshServerDatabaseLeadsToTheFirstRunPage)
{
    // A fresh database: only the first account, no doctor yet.
    const QString path = server().createDatabase("fresh.fdb");
    test::EnvVar units{"QUORVEL_SYSTEMD_USER_DIR", home.file("systemd-user")};
    test::installServiceUnit();
    ASSERT_TRUE(localcache::prepareWorkstationTables());
    LocUser table;
    if (!QFile::exists(table.path())) {
        ASSERT_TRUE(table.create(1));
    }
    ASSERT_TRUE(table.write({{"ProgId", 7}}));
    QUdpSocket receiver;
    ASSERT_TRUE(test::announceTo(receiver));
    {
        db::Database d;
        d.connect(path, server().account());
        test::execute(d, "INSERT INTO USERS (USER_ID, USER_NAME, U_PASSWORD) VALUES (0, 'doctor', ?)",
                      {hashPassword(QStringLiteral("2859"))});
    }
    TDataModule1 dm;
    dm.connectRetryPauseMs = 0;
    int programEnds = 0;
    dm.closeMainWindow = [&] { ++programEnds; };
    TMainForm main;
    main.show();
    CommonVar.DbPath = path;
    {
        TPassword login(&main, &dm);
        login.findChild<QLineEdit*>("Edit1")->setText("doctor");
        login.findChild<QLineEdit*>("MaskEdit1")->setText("2859");
        login.findChild<QPushButton*>("BitBtn1")->click();
        EXPECT_EQ(programEnds, 0);
        EXPECT_GT(CommonVar.UserId, 0);
        EXPECT_EQ(dm.SanvoroDB.path(), path) << "the server path is used as written";
        ASSERT_FALSE(messages.records.empty());
        EXPECT_EQ(messages.records.back().text, kNoDoctor);
        auto* file = main.findChild<QMenu*>("File1");
        ASSERT_NE(file, nullptr);
        EXPECT_TRUE(file->menuAction()->isEnabled());
        EXPECT_TRUE(login.CloseTimer->isActive());
    }
    seams::resetAll();
}

TEST_F(ServerPracticeTest, ABackupThroughTheServerRestoresToTheSameRows)
{
    const Practice p = practice("backup.fdb", 30);
    const QString folder = server().dataFile("archive");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString target = folder + "/BACKUP7.gdb";
    test::writeFile(target, "the earlier copy");

    // A workstation keeps working on the database meanwhile: the server holds its file, which only the server
    // itself may read.
    db::Database d;
    d.connect(p.path, server().account());

    int steps = 0;
    backup::Progress progress;
    progress.report = [&](int, int, const QString&) { ++steps; };
    const backup::Result r = backup::backupDatabase(p.path, target, db::ConnectOptions::fromSettings(), 0, progress);
    ASSERT_TRUE(r.ok()) << r.error.toStdString();
    EXPECT_GT(steps, 2) << "the server's progress lines reach the bar";
    EXPECT_FALSE(QFile::exists(target + ".part"));

    const QString restored = home.file("restored.fdb");
    ASSERT_EQ(test::restoreBackup(target, restored), QString());
    QStringList onServer;
    {
        db::Transaction t(d, db::TransactionParams::report());
        db::Query q(d, t);
        q.setSql("SELECT EGN, FAMILI_NAME FROM PATIENT ORDER BY PATIENT_ID");
        q.open();
        for (; !q.eof(); q.next()) onServer << q.field(0).toString() + " " + q.field(1).toString();
    }
    EXPECT_EQ(onServer.size(), 30);
    EXPECT_EQ(test::rowsAt(restored, "SELECT EGN, FAMILI_NAME FROM PATIENT ORDER BY PATIENT_ID"), onServer);
    EXPECT_EQ(test::rowsAt(restored, "SELECT USER_NAME FROM USERS"), QStringList{"doctor"});

    // A failure names the server's reason, and the earlier copy stays as it was.
    const QString earlier = QString::fromLatin1(test::readFile(target));
    const backup::Result missing = backup::backupDatabase(server().remotePath(server().dataFile("none.fdb")), target,
                                                          db::ConnectOptions::fromSettings(), 0);
    EXPECT_FALSE(missing.ok());
    EXPECT_TRUE(missing.error.contains("none.fdb")) << missing.error.toStdString();
    EXPECT_EQ(QString::fromLatin1(test::readFile(target)), earlier);

    db::ConnectOptions wrong = db::ConnectOptions::fromSettings();
    wrong.password = "not-the-password";
    const backup::Result refused = backup::backupDatabase(p.path, target, wrong, 0);
    EXPECT_FALSE(refused.ok());
    EXPECT_TRUE(refused.error.contains("password", Qt::CaseInsensitive)) << refused.error.toStdString();
}

TEST_F(ServerPracticeTest, AServerThatIsDownAtStartGetsTheMessageAfterTheBoundedAttempts)
{
    // A server address where nothing listens: a port the kernel just handed out and took back.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const int port = probe.serverPort();
    probe.close();
    TDataModule1 dm;
    dm.connectRetryPauseMs = 5;
    int programEnds = 0;
    dm.closeMainWindow = [&] { ++programEnds; };
    CommonVar.DbPath = QStringLiteral("127.0.0.1/%1:%2").arg(port).arg(server().dataFile("main.fdb"));
    dm.DataModuleInit();
    // Within what a press may go on, as the program logged it on its own clock.
    EXPECT_LE(test::loggedTryingMs(text::fromCp1251(test::readFile(lanErrorPath()))), 15000 + test::kSpanMarginMs);
    EXPECT_EQ(CommonVar.ConnectTries, 19);
    EXPECT_EQ(messages.texts(), QStringList(1, kNoServer));
    EXPECT_EQ(programEnds, 1);
    EXPECT_FALSE(dm.SanvoroDB.isConnected());
}

TEST_F(ServerPracticeTest, AServiceThatAcceptsButNeverAnswersIsAPromptErrorNotAHang)
{
    // Something else listens on the server's port (or the server hangs): the connection is accepted by the
    // system and then nothing is ever said.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    db::Database d;
    QElapsedTimer t;
    t.start();
    EXPECT_THROW(d.connect(QStringLiteral("127.0.0.1/%1:/data/MAIN.GDB").arg(silent.serverPort()),
                           db::ConnectOptions::fromSettings()),
                 db::DbError);
    // The attachment's call ends at the client's connect time-out, not at a longer one.
    EXPECT_LT(t.elapsed(), db::kServerConnectTimeoutSeconds * 1000 + test::kSpanMarginMs);
    EXPECT_FALSE(d.isConnected());
}

TEST_F(ServerPracticeTest, ShortReadsOnTheServerSeeWhatOtherWorkstationsCommitted)
{
    const QString path = server().createDatabase("reads.fdb");
    db::Database mine, theirs;
    mine.connect(path, db::ConnectOptions::fromSettings());
    theirs.connect(path, db::ConnectOptions::fromSettings());
    const QString count = QStringLiteral("SELECT COUNT(*) FROM USERS WHERE USER_NAME = 'nurse'");
    EXPECT_EQ(db::scalar(mine, count).toInt(), 0);
    {
        // A read left open while the other workstation writes, and read again after its commit.
        db::Transaction open(mine, db::TransactionParams::report());
        EXPECT_EQ(db::scalar(open, count).toInt(), 0);
        db::Transaction change(theirs);
        db::scalar(change, "INSERT INTO USERS (USER_ID, USER_NAME) VALUES (0, 'nurse')");
        EXPECT_EQ(db::scalar(mine, count).toInt(), 0) << "an uncommitted row is not seen";
        change.commit();
        EXPECT_EQ(db::scalar(open, count).toInt(), 1);
    }
    EXPECT_EQ(db::scalar(mine, count).toInt(), 1);
    // A writer of the same workstation is a transaction of its own.
    EXPECT_EQ(test::execute(mine, "UPDATE USERS SET U_PASSWORD = 'x' WHERE USER_NAME = 'nurse' RETURNING USER_ID").isNull(),
              false);
    EXPECT_NO_THROW(mine.disconnect());
    EXPECT_EQ(db::scalar(theirs, "SELECT U_PASSWORD FROM USERS WHERE USER_NAME = 'nurse'").toString(), "x");
}
