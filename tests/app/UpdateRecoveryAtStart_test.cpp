// Each program of the system, started from a folder where a program update was killed between two renames, ends the
// update before anything else: the files are the new version's byte for byte, nothing of the update's own is left,
// and quorvelsvc (in its journal) and quorvelsetup (on its output) say that it was finished.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <csignal>
#include <map>
#include <unistd.h>

#include "fixtures/TestEnv.h"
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
                os::ProgramSwap::stepDone() = [killAfter](bool, int step) {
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
    QByteArray run(const QString& name, const QStringList& arguments, int ms = 60000)
    {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(at(name), arguments);
        EXPECT_TRUE(p.waitForStarted(10000));
        EXPECT_TRUE(p.waitForFinished(ms)) << name.toStdString();
        return p.readAll();
    }

    test::TempHome home;
    QTemporaryDir folder;
    std::map<QString, QByteArray> expected;
};

TEST_F(UpdateRecoveryAtStart, TheServiceFinishesItAndSaysSoInItsJournal)
{
    Settings::setValue(QStringLiteral("Service/StartWaitSeconds"), 0);  // no nastr.txt: it ends at once after
    killedUpdate("service/quorvelsvc", "quorvelsvc", "new desk", 3);
    const QByteArray said = run("quorvelsvc", {});
    EXPECT_TRUE(said.contains("the program update to version 8004 left unfinished was finished")) << said.toStdString();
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

// The main program as the update left it: its new file in place, the rest not yet. It finishes the update before
// its log-in and says so in a box; the test looks at the folder and ends the program.
TEST_F(UpdateRecoveryAtStart, TheMainProgramFinishesItBeforeItsLogIn)
{
    const QByteArray desk = test::readFile(test::builtProgram("app/quorveldesk"));
    ASSERT_FALSE(desk.isEmpty());
    killedUpdate("app/quorveldesk", "quorveldesk", desk, 1);
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(at("quorveldesk"), {});
    ASSERT_TRUE(p.waitForStarted(10000));
    QElapsedTimer t;
    t.start();
    while (QFile::exists(at(QString::fromLatin1(os::kUpdateJournalName))) && t.elapsed() < 60000 &&
           p.state() != QProcess::NotRunning)
        p.waitForFinished(100);
    p.kill();
    p.waitForFinished(10000);
    EXPECT_EQ(files(), expected) << p.readAll().toStdString();
}

}  // namespace
