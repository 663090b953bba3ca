// Each program of the system, started from a folder where a program update was killed between two of its steps, ends
// the update before anything else: the files are the new version's byte for byte, nothing of the update's own is
// left, quorvelsvc (in its journal) and quorvelsetup (on its output) say in Bulgarian that it was finished, and the
// main program, whose own file the update replaced, goes on as the new file with the same arguments. Two programs
// started together on such a folder both end up running their new files, the one that ended the update and the one
// that waited for it or came after it. A program that finds another one updating the folder says so and ends,
// touching nothing.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <csignal>
#include <map>
#include <optional>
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
    // The folder of an older version of the main program and the service (both built here), the new version of both
    // gathered beside (copies of the same build: other files, as another version's are), and an update of them that
    // was killed after its second step.
    void killedUpdateOfBothPrograms()
    {
        const QString staging = at(QString::fromLatin1(os::kUpdateStagingFolder));
        QDir().mkpath(staging);
        for (const auto& [name, built] : {std::pair{"quorveldesk", "app/quorveldesk"}, std::pair{"quorvelsvc", "service/quorvelsvc"}}) {
            ASSERT_TRUE(QFile::copy(test::builtProgram(built), at(name)));
            ASSERT_TRUE(QFile::copy(test::builtProgram(built), staging + "/" + name));
        }
        test::writeFile(at("a.txt"), "old a");
        test::writeFile(staging + "/a.txt", "new a");
        std::vector<os::SwapStep> steps;
        QString error;
        ASSERT_TRUE(os::planProgramSwap(folder.path(), {{"quorveldesk"}, {"quorvelsvc"}, {"a.txt"}}, "quorveldesk",
                                        "quorveldesk1", &steps, &error))
            << error.toStdString();
        EXPECT_EXIT(
            {
                os::ProgramSwap::stepDone() = [](os::ProgramSwap::Phase, int step) {
                    if (step == 1) ::raise(SIGKILL);
                };
                const os::UpdateLock lock(folder.path(), 1000);
                os::ProgramSwap(folder.path(), "8004", steps).run(&error);
                ::_exit(0);
            },
            ::testing::KilledBySignal(SIGKILL), "");
        ASSERT_TRUE(QFile::exists(at(QString::fromLatin1(os::kUpdateJournalName))));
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
    p.waitForFinished(test::kSlowMachineMs);
    EXPECT_EQ(files(), expected) << p.readAll().toStdString();
}

// The main program and the background service started together on a folder where an update that brings both anew
// was killed half-way. Whoever ends the update (one of them, or an installer that holds the folder while they start),
// the others wait for it or come after it and find their own files replaced: each must go on as the file now on the
// disk, never in its old, deleted one. The test waits for the programs' own doing: the update ended, and each process
// on the file at its name, or ended.
TEST_F(UpdateRecoveryAtStart, TwoProgramsStartedTogetherBothGoOnAsTheirNewFiles)
{
    Settings::setValue(QStringLiteral("Service/StartWaitSeconds"), 600);  // no nastr.txt: it waits, attached to nothing
    for (const bool installerHoldsIt : {false, true}) {
        SCOPED_TRACE(installerHoldsIt ? "an installer ends the update" : "the two programs alone");
        for (const QString& name : QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
            ASSERT_TRUE(QFileInfo(at(name)).isDir() ? QDir(at(name)).removeRecursively() : QFile::remove(at(name)));
        ASSERT_NO_FATAL_FAILURE(killedUpdateOfBothPrograms());
        const auto oldDesk = fileOf(at("quorveldesk")), oldService = fileOf(at("quorvelsvc"));

        QProcess desk, service;
        for (QProcess* p : {&desk, &service}) p->setProcessChannelMode(QProcess::MergedChannels);
        {
            std::optional<os::UpdateLock> installer;
            if (installerHoldsIt) {
                installer.emplace(folder.path(), 10000);
                ASSERT_TRUE(installer->held());
            }
            desk.start(at("quorveldesk"), {QStringLiteral("-platform"), QStringLiteral("offscreen")});
            service.start(at("quorvelsvc"), {});
            ASSERT_TRUE(desk.waitForStarted(test::kSlowMachineMs));
            ASSERT_TRUE(service.waitForStarted(test::kSlowMachineMs));
            if (installerHoldsIt) {
                EXPECT_EQ(os::recoverProgramUpdate(folder.path(), true).outcome, os::UpdateRecovery::Outcome::Finished);
            }
        }
        const auto onItsFile = [&](QProcess& p, const QString& name) {
            return fileOf(QStringLiteral("/proc/%1/exe").arg(p.processId())) == fileOf(at(name));
        };
        // The service says on its output that it was started again; the main program says so in a message box.
        const QString startedAgain = QStringLiteral("Програмата е стартирана отново");
        QByteArray output;
        QString said;
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 120000) {
            output += service.readAll();
            said = QString::fromUtf8(output);
            const bool ended = !QFile::exists(at(QString::fromLatin1(os::kUpdateJournalName)));
            const bool deskSettled = desk.state() == QProcess::NotRunning || onItsFile(desk, "quorveldesk");
            const bool serviceSettled =
                service.state() == QProcess::NotRunning || (onItsFile(service, "quorvelsvc") && said.contains(startedAgain));
            if (ended && deskSettled && serviceSettled) break;
            desk.waitForFinished(50);
            service.waitForFinished(50);
        }
        EXPECT_NE(fileOf(at("quorveldesk")), oldDesk);
        EXPECT_NE(fileOf(at("quorvelsvc")), oldService);
        EXPECT_EQ(desk.state(), QProcess::Running) << desk.readAll().toStdString();
        EXPECT_EQ(service.state(), QProcess::Running) << said.toStdString();
        EXPECT_TRUE(onItsFile(desk, "quorveldesk")) << "the main program runs its new file";
        EXPECT_TRUE(onItsFile(service, "quorvelsvc")) << "the service runs its new file";
        for (QProcess* p : {&desk, &service}) {
            p->kill();
            p->waitForFinished(test::kSlowMachineMs);
        }
        EXPECT_TRUE(said.contains(startedAgain)) << said.toStdString();
        const std::map<QString, QByteArray> now = files();
        EXPECT_EQ(now.at("a.txt"), "new a");
        EXPECT_EQ(now.count("quorveldesk1"), 1u) << "the old main program kept under its second name";
        for (const auto& [path, bytes] : now)
            EXPECT_FALSE(os::isUpdateWorkName(path.section('/', 0, 0))) << path.toStdString();
    }
}

// Two copies of the main program started together on a folder where an update of it was killed half-way, each with
// the plugin that writes the boxes it shows on its output. The copy that takes the update lock first ends the update
// and, started again as the new file, tells what it did; the other one finds the update ended by another program
// (its own file replaced) and says that, or, when the first one holds the folder longer than it waits, that an update
// is under way. Never do both say that another program ended it, nor both that they ended it themselves.
TEST_F(UpdateRecoveryAtStart, TwoMainProgramsStartedTogetherEachSaysWhatItDid)
{
    ASSERT_NO_FATAL_FAILURE(killedUpdateOfBothPrograms());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_PLUGIN_PATH"), QStringLiteral(QUORVEL_TEST_PLUGIN_DIR));
    env.insert(QStringLiteral("QT_QPA_GENERIC_PLUGINS"), QStringLiteral("quorvelmessages"));
    QProcess desks[2];
    for (QProcess& p : desks) {
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.setProcessEnvironment(env);
        p.start(at("quorveldesk"), {QStringLiteral("-platform"), QStringLiteral("offscreen")});
    }
    for (QProcess& p : desks) ASSERT_TRUE(p.waitForStarted(test::kSlowMachineMs));
    // What each copy told its user: the text of the first box it showed (a box waits for its answer, so the copy
    // stays with it), or nothing when it ended without one.
    QByteArray output[2];
    const auto said = [&](int i) -> std::optional<QString> {
        const qsizetype at = output[i].indexOf("message box: ");
        const qsizetype end = at < 0 ? -1 : output[i].indexOf('\n', at);
        if (end < 0) return std::nullopt;
        const QString line = QString::fromUtf8(output[i].mid(at, end - at));
        return line.section(QStringLiteral(": "), 2);
    };
    const auto settled = [&](int i) { return said(i) || desks[i].state() == QProcess::NotRunning; };
    EXPECT_TRUE(test::waitUntil([&] {
        for (int i = 0; i < 2; ++i) {
            desks[i].waitForReadyRead(20);
            output[i] += desks[i].readAll();
        }
        return settled(0) && settled(1);
    })) << output[0].toStdString() << output[1].toStdString();
    for (QProcess& p : desks) {
        p.kill();
        p.waitForFinished(test::kSlowMachineMs);
    }

    EXPECT_FALSE(QFile::exists(at(QString::fromLatin1(os::kUpdateJournalName))));
    const QString folderPath = folder.path();
    const QString endedIt = os::UpdateRecovery{os::UpdateRecovery::Outcome::Finished, QStringLiteral("8004"), {}}.message(folderPath) +
                            QStringLiteral(" Програмата е стартирана отново: работите с новата версия.");
    const QString foundItEnded = QStringLiteral("Докато програмата се стартираше, друга програма на системата завърши или "
                                                "отмени актуализация на файловете ѝ. Програмата е стартирана отново от "
                                                "файла, който е сега на диска.");
    const QString sawItUnderWay = os::UpdateRecovery{os::UpdateRecovery::Outcome::Busy, {}, {}}.message(folderPath);
    int ended = 0, found = 0;
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(output[i].toStdString());
        ASSERT_TRUE(said(i).has_value()) << "each copy says what happened";
        const QString text = *said(i);
        EXPECT_TRUE(text == endedIt || text == foundItEnded || text == sawItUnderWay) << text.toStdString();
        ended += text == endedIt;
        found += text == foundItEnded;
    }
    EXPECT_EQ(ended, 1) << "the copy that ended the update says what it did, and only that one";
    EXPECT_LE(found, 1);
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
