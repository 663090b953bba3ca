// Each program of the system, started from a folder where a program update was killed between two of its steps, ends
// the update before anything else: the files are the new version's byte for byte, nothing of the update's own is
// left, quorvelsvc (in its journal) and quorvelsetup (on its output) say in Bulgarian that it was finished, and the
// main program, whose own file the update replaced, goes on as the new file with the same arguments. A program that
// finds another one updating the folder says so and ends, touching nothing.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <csignal>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

#include "fixtures/TestEnv.h"
#include "fixtures/Timing.h"
#include "platform/core/Settings.h"
#include "platform/os/ProgramSwap.h"

using namespace quorvel;

namespace {

class UpdateRecoveryAtStart : public ::testing::Test {
protected:
    QString at(const QString& rel) const { return QDir(folder.path()).filePath(rel); }

    // The folder of an older version with the program built here in it, the new version's files gathered beside,
    // and an update that ended itself right after step killAfter. The new program file of the update is newDesk.
    void killedUpdate(const QString& builtProgram, const QString& name, const QByteArray& newDesk, int killAfter)
    {
        ASSERT_TRUE(QFile::copy(test::builtProgram(builtProgram), at(name)));
        if (name != QLatin1String("quorveldesk")) test::writeFile(at("quorveldesk"), "old desk");
        QDir().mkpath(at("help"));
        test::writeFile(at("a.txt"), "old a");
        test::writeFile(at("help/index.html"), "old help");
        const QString staging = at(QString::fromLatin1(os::kUpdateStagingFolder));
        QDir().mkpath(staging + "/help");
        QDir().mkpath(staging + "/b");
        test::writeFile(staging + "/quorveldesk", newDesk);
        QFile::setPermissions(staging + "/quorveldesk", QFile::permissions(at(name)));
        test::writeFile(staging + "/a.txt", "new a");
        test::writeFile(staging + "/help/index.html", "new help");
        test::writeFile(staging + "/b/new.txt", "new b");
        std::vector<os::SwapStep> steps;
        QString error;
        ASSERT_TRUE(os::planProgramSwap(folder.path(), {{"quorveldesk"}, {"a.txt"}, {"help/index.html"}, {"b/new.txt"}},
                                        "quorveldesk", "quorveldesk1", &steps, &error));
        ASSERT_GT(int(steps.size()), killAfter + 1);
        EXPECT_EXIT(
            {
                os::ProgramSwap::stepDone() = [killAfter](os::ProgramSwap::Phase, int step) {
                    if (step == killAfter) ::raise(SIGKILL);
                };
                const os::UpdateLock lock(folder.path(), 1000);
                os::ProgramSwap(folder.path(), "8004", steps).run(&error);
                ::_exit(0);
            },
            ::testing::KilledBySignal(SIGKILL), "");
        ASSERT_TRUE(QFile::exists(at(QString::fromLatin1(os::kUpdateJournalName))));
        expected = {{"quorveldesk", newDesk}, {"a.txt", "new a"}, {"help/index.html", "new help"}, {"b/new.txt", "new b"}};
        expected["quorveldesk1"] = name == QLatin1String("quorveldesk") ? test::readFile(test::builtProgram(builtProgram))
                                                                         : QByteArray("old desk");
        if (name != QLatin1String("quorveldesk")) expected[name] = test::readFile(test::builtProgram(builtProgram));
    }
    std::map<QString, QByteArray> files() const
    {
        std::map<QString, QByteArray> out;
        QDirIterator it(folder.path(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            out[QDir(folder.path()).relativeFilePath(path)] = test::readFile(path);
        }
        return out;
    }
    // Starts a program of the folder and collects its output until it ends (or ms pass).
    QByteArray run(const QString& name, const QStringList& arguments, int ms = 60000, int* exitCode = nullptr)
    {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(at(name), arguments);
        EXPECT_TRUE(p.waitForStarted(test::kSlowMachineMs));
        EXPECT_TRUE(p.waitForFinished(ms)) << name.toStdString();
        if (exitCode) *exitCode = p.exitCode();
        return p.readAll();
    }
    // The file a running process was started from, and the one a path names: device and inode.
    static std::pair<dev_t, ino_t> fileOf(const QString& path)
    {
        struct stat st {};
        if (::stat(QFile::encodeName(path).constData(), &st) != 0) return {0, 0};
        return {st.st_dev, st.st_ino};
    }

    test::TempHome home;
    QTemporaryDir folder;
    std::map<QString, QByteArray> expected;
};

TEST_F(UpdateRecoveryAtStart, TheServiceFinishesItAndSaysSoInItsJournal)
{
    Settings::setValue(QStringLiteral("Service/StartWaitSeconds"), 0);  // no nastr.txt: it ends at once after
    killedUpdate("service/quorvelsvc", "quorvelsvc", "new desk", 3);
    const QString said = QString::fromUtf8(run("quorvelsvc", {}));
    EXPECT_TRUE(said.contains(QStringLiteral("quorvelsvc: Актуализацията на програмата до версия 8004 беше прекъсната")))
        << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("довършена"))) << said.toStdString();
    EXPECT_EQ(files(), expected);
}

TEST_F(UpdateRecoveryAtStart, TheSetupFinishesItAndSaysSo)
{
    killedUpdate("setup/quorvelsetup", "quorvelsetup", "new desk", 5);
    const QByteArray said = run("quorvelsetup", {QStringLiteral("--version")});
    EXPECT_TRUE(QString::fromUtf8(said).contains(QStringLiteral("до версия 8004") + QStringLiteral(" беше прекъсната")))
        << said.toStdString();
    EXPECT_TRUE(QString::fromUtf8(said).contains(QStringLiteral("довършена"))) << said.toStdString();
    EXPECT_EQ(files(), expected);
}

// The main program as the update left it: its second name in place, its new file not yet. It finishes the update
// before its log-in and, being no longer the program on the disk, goes on as the new file (in the same process, with
// the arguments it was given, those the application takes for itself included); the test looks at the folder and at
// the file the process runs, and ends the program.
TEST_F(UpdateRecoveryAtStart, TheMainProgramFinishesItAndGoesOnAsTheNewFile)
{
    const QByteArray desk = test::readFile(test::builtProgram("app/quorveldesk"));
    ASSERT_FALSE(desk.isEmpty());
    killedUpdate("app/quorveldesk", "quorveldesk", desk, 1);
    const auto oldFile = fileOf(at("quorveldesk"));
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(at("quorveldesk"), {QStringLiteral("-platform"), QStringLiteral("offscreen")});
    ASSERT_TRUE(p.waitForStarted(test::kSlowMachineMs));
    const QString running = QStringLiteral("/proc/%1/exe").arg(p.processId());
    QElapsedTimer t;
    t.start();
    while ((QFile::exists(at(QString::fromLatin1(os::kUpdateJournalName))) || fileOf(running) == oldFile) &&
           t.elapsed() < 60000 && p.state() != QProcess::NotRunning)
        p.waitForFinished(100);
    EXPECT_EQ(p.state(), QProcess::Running) << p.readAll().toStdString();
    EXPECT_NE(fileOf(at("quorveldesk")), oldFile);
    EXPECT_EQ(fileOf(running), fileOf(at("quorveldesk"))) << "the process runs the new file";
    QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(p.processId()));
    ASSERT_TRUE(cmdline.open(QIODevice::ReadOnly));
    EXPECT_EQ(cmdline.readAll().split('\0').mid(1, 2), (QList<QByteArray>{"-platform", "offscreen"}));
    p.kill();
    p.waitForFinished(10000);
    EXPECT_EQ(files(), expected) << p.readAll().toStdString();
}

// Another program of the system holds the folder's update lock (it is updating now): quorvelsetup says so and ends
// without touching a file.
TEST_F(UpdateRecoveryAtStart, AProgramThatFindsAnUpdateUnderWaySaysSoAndEnds)
{
    killedUpdate("setup/quorvelsetup", "quorvelsetup", "new desk", 3);
    const os::UpdateLock updating(folder.path(), 1000);
    ASSERT_TRUE(updating.held());
    const auto before = files();
    int exitCode = 0;
    const QString said = QString::fromUtf8(run("quorvelsetup", {QStringLiteral("--version")}, 60000, &exitCode));
    EXPECT_TRUE(said.contains(QStringLiteral("друга програма на системата актуализира файловете на програмата")))
        << said.toStdString();
    EXPECT_NE(exitCode, 0);
    EXPECT_EQ(files(), before);
    EXPECT_TRUE(QFile::exists(at(QString::fromLatin1(os::kUpdateJournalName))));
}

}  // namespace
