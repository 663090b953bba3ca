// The service program's install switches, run as the built program against a private unit folder and a
// systemctl of the test's own that logs its arguments, and the mark it holds while it runs.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include "fixtures/TestEnv.h"
#include "fixtures/Timing.h"
#include "platform/core/Settings.h"
#include "platform/os/ServiceInstaller.h"
#include "platform/os/SingleInstance.h"

using namespace quorvel;

namespace {

// Only shell built-ins: PATH holds nothing but this program.
const char FakeSystemctl[] = "#!/bin/sh\necho \"$*\" >> \"${0%/*}/calls.log\"\nexit 0\n";

// Each test gets a fresh temporary folder: bin holds the logging systemctl, units receives the
// unit file. run() starts the built program with its environment pointed at both, and calls() and
// unitText() then read back what it left there.
class ServiceProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp skips the test body, so an unbuilt program is reported once by
        // its path.
        ASSERT_TRUE(QFileInfo(program).isExecutable()) << program.toStdString();
        test::writeProgram(bin() + "/systemctl", FakeSystemctl);
    }

    QString bin() const { return dir.filePath("bin"); }
    QString units() const { return dir.filePath("units"); }
    QString unitFile() const { return units() + "/QuorvelService.service"; }

    struct Result {
        int exitCode = -1;
        QByteArray out, err;
    };
    Result run(const QStringList& arguments, bool withSystemctl = true, const QString& home = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // A QUORVEL_HOME inherited from the test's own environment would end up in the unit and
        // break the check that it has no Environment line.
        if (home.isEmpty()) env.remove("QUORVEL_HOME");
        else env.insert("QUORVEL_HOME", home);
        env.insert("QUORVEL_SYSTEMD_USER_DIR", units());
        // The folder "empty" is never created, so a PATH lookup finds no systemctl, not even the
        // one of the machine.
        env.insert("PATH", withSystemctl ? bin() : dir.filePath("empty"));
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(program, arguments);
        EXPECT_TRUE(p.waitForFinished(test::kSlowMachineMs));
        // The exit code means nothing after a crash, so a crash gives -1, which matches neither
        // the 0 nor the 2 the tests expect.
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(),
                p.readAllStandardError()};
    }
    // One entry per call, its arguments joined by spaces. A missing log gives an empty list, the
    // same as no call at all.
    QStringList calls() const
    {
        QFile f(bin() + "/calls.log");
        if (!f.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    }
    QString unitText() const
    {
        QFile f(unitFile());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    QTemporaryDir dir;
    QString program = test::builtProgram("service/quorvelsvc");
};

}  // namespace

TEST_F(ServiceProgramTest, InstallWritesAnEnabledUserUnitForItself)
{
    const struct {
        QStringList arguments;
        bool quiet;
    } cases[] = {
        {{"/install", "/silent"}, true},
        {{" /install", " /silent"}, true},  // as the main program writes its command line
        {{"--install"}, false},
        {{"/INSTALL"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        QFile::remove(unitFile());
        // The log is appended to, so calls of the previous row would otherwise be counted in this
        // one.
        QFile::remove(bin() + "/calls.log");

        const Result r = run(c.arguments);
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        // Works both ways: with the silent switch nothing may be printed, without it something
        // must be.
        EXPECT_EQ(r.out.isEmpty(), c.quiet);
        EXPECT_TRUE(r.err.isEmpty());

        const QString text = unitText();
        EXPECT_TRUE(text.contains("Description=QuorvelService\n")) << text.toStdString();
        // The unit is expected to name the program by its canonical path, with symbolic links
        // resolved.
        EXPECT_TRUE(text.contains("ExecStart=\"" + QFileInfo(program).canonicalFilePath() + "\"\n")) << text.toStdString();
        EXPECT_TRUE(text.contains("WantedBy=default.target"));
        // Restarted after a crash, but not for ever; the practice folder passed on, and no secret.
        EXPECT_TRUE(text.contains("\nRestart=on-failure\n"));
        // systemd stops restarting once five starts fall within 600 seconds.
        EXPECT_TRUE(text.contains("\nStartLimitIntervalSec=600\nStartLimitBurst=5\n"));
        EXPECT_FALSE(text.contains("Environment="));
        // The first letter is left off so that both "Password" and "password" are caught.
        EXPECT_FALSE(text.contains("assword"));
        // The reload comes first so that systemd knows the new unit file before it is asked to
        // enable it. Comparing the whole list also rules out extra calls.
        EXPECT_EQ(calls(), (QStringList{"--user daemon-reload", "--user enable --now QuorvelService.service"}));
    }
}

TEST_F(ServiceProgramTest, TheUnitPassesThePracticeFolderOn)
{
    // The space needs the quotes around the assignment, and systemd reads a single % as the start
    // of a specifier: "practice 100%" must appear as "practice 100%%".
    const QString home = dir.filePath("practice 100%");
    const Result r = run({"/install", "/silent"}, true, home);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(unitText().contains("\nEnvironment=\"QUORVEL_HOME=" + QString(home).replace("%", "%%") + "\"\n"))
        << unitText().toStdString();
}

TEST_F(ServiceProgramTest, UninstallRemovesTheUnitAndItsStartLink)
{
    ASSERT_EQ(run({"/install", "/silent"}).exitCode, 0);
    // The link that "systemctl enable" makes beside the unit.
    ASSERT_TRUE(QDir().mkpath(units() + "/default.target.wants"));
    // The logging systemctl creates no link itself, so the test makes the one that uninstalling
    // has to remove.
    ASSERT_TRUE(QFile::link(unitFile(), units() + "/default.target.wants/QuorvelService.service"));
    QFile::remove(bin() + "/calls.log");

    const Result r = run({"/uninstall"});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(unitFile()));
    // isSymLink looks at the link itself; exists() follows it and would report a leftover link to
    // the deleted unit as absent.
    EXPECT_FALSE(QFileInfo(units() + "/default.target.wants/QuorvelService.service").isSymLink());
    EXPECT_EQ(calls(), (QStringList{"--user disable QuorvelService.service", "--user daemon-reload"}));

    // Nothing installed: still a success, and systemd is not asked to disable anything.
    QFile::remove(bin() + "/calls.log");
    EXPECT_EQ(run({"--uninstall"}).exitCode, 0);
    EXPECT_EQ(calls(), QStringList{"--user daemon-reload"});
}

TEST_F(ServiceProgramTest, WithoutSystemctlTheUnitFileIsTheInstallation)
{
    // With no systemctl to call, installing and uninstalling still succeed, judged by the unit
    // file alone.
    const Result r = run({"/install", "/silent"}, false);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(QFileInfo::exists(unitFile()));
    EXPECT_EQ(run({"/uninstall", "/silent"}, false).exitCode, 0);
    EXPECT_FALSE(QFileInfo::exists(unitFile()));
}

TEST_F(ServiceProgramTest, AnUnknownSwitchInstallsNothing)
{
    // The valid switch stands first, so the test shows that the later unknown one is noticed
    // before any file is written or systemctl called.
    const Result r = run({"/install", "/force"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.err.contains("/force"));
    EXPECT_FALSE(QFileInfo::exists(unitFile()));
    EXPECT_TRUE(calls().isEmpty());
}

TEST(ServiceUnit, TheProgramPathIsQuotedForSystemd)
{
    // With the C++ escapes undone, the path ends in a"b\c. In the unit, % and $ are doubled
    // against systemd's own expansion, and the quote and backslash each get a backslash.
    const QString text = os::serviceUnitText("QuorvelService", "/opt/d r/100%/$HOME/a\"b\\c");
    EXPECT_TRUE(text.contains("ExecStart=\"/opt/d r/100%%/$$HOME/a\\\"b\\\\c\"\n")) << text.toStdString();

    QTemporaryDir dir;
    // The installer runs inside the test process here, so the variable is set in this process and
    // taken back at the end.
    qputenv("QUORVEL_SYSTEMD_USER_DIR", QFile::encodeName(dir.path()));
    os::ServiceInstaller installer(dir.filePath("no-systemctl"));
    QString error;
    // Each pair must be refused: a relative program path, a line break that would add a second
    // directive to the unit, a name that leads out of the unit folder, and a name that systemctl
    // would take for an option.
    for (const auto& [name, program] : std::vector<std::pair<QString, QString>>{{"QuorvelService", "relative/quorvelsvc"},
                                                                                 {"QuorvelService", "/bin/x\nExecStartPre=/bin/y"},
                                                                                 {"../QuorvelService", "/bin/quorvelsvc"},
                                                                                 {"-QuorvelService", "/bin/quorvelsvc"}}) {
        SCOPED_TRACE(name.toStdString() + " " + program.toStdString());
        EXPECT_FALSE(installer.install(name, "QuorvelService", program, &error));
        EXPECT_FALSE(error.isEmpty());
    }
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
    // The checks above are EXPECT ones, so a failure among them does not return early and leave
    // the variable set for later tests.
    qunsetenv("QUORVEL_SYSTEMD_USER_DIR");
}

// While it runs, the service holds its mark, which names its process: the main program swaps the database only while
// none holds it, with or without a service manager to ask. The mark goes with the process.
TEST_F(ServiceProgramTest, WhileItRunsTheServiceHoldsAMarkNamingItsProcess)
{
    test::TempHome home;
    Settings::setValue(QStringLiteral("Service/StartWaitSeconds"), 600);  // it waits, attached to nothing
    const QString name = QString::fromLatin1(os::QuorvelServiceName);
    // A mark already held would make the checks below speak of another process, so the test stops
    // here.
    ASSERT_FALSE(os::SingleInstance::holder(name).has_value());
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, {});
    ASSERT_TRUE(p.waitForStarted(test::kSlowMachineMs));
    // The mark is held a moment before it names its process (0 meanwhile).
    std::optional<qint64> holder;
    // value_or(0) treats "no mark yet" and "mark without a process number" alike. waitForFinished
    // serves as a pause of up to 50 ms that also refreshes the process state, as no event loop
    // runs here; if the service dies early, the loop ends and the comparison below fails with its
    // output.
    while ((holder = os::SingleInstance::holder(name)).value_or(0) == 0 && p.state() == QProcess::Running)
        p.waitForFinished(50);
    EXPECT_EQ(holder, std::optional<qint64>(p.processId())) << p.readAll().toStdString();
    p.terminate();
    EXPECT_TRUE(p.waitForFinished(test::kSlowMachineMs));
    EXPECT_FALSE(os::SingleInstance::holder(name).has_value());
}
