// The program update in a temporary program folder with a package signed by a throwaway key: the service stopped,
// the files in place with the running program's under its second name; refused packages (a signed older version
// renamed among them) touch nothing; a failure half way puts every file back and starts the service again. An update
// whose process is killed after any step forward, back or of its clean-up (a child process that ends itself there)
// leaves every program file in place, old or new, and is finished, or undone, by the next start's recovery, every
// file byte for byte; a file that cannot be put back is named, and its kept copy survives the next install.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <csignal>
#include <map>
#include <unistd.h>

#include "online/ProgramInstall.h"
#include "platform/os/ProgramSwap.h"
#include "platform/os/ServiceManager.h"
#include "UpdateTestKit.h"

using namespace quorvel;
using namespace quorvel::online;
using namespace quorvel::test;

namespace {

class ProgramInstallTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        QDir().mkpath(programDir());
        QDir().mkpath(aktualiz());
        writeBytes(program("quorveldesk"), "old program");
        key.writePublic(dir.filePath("maker.pem"));
        backend.states.insert(QStringLiteral("QuorvelService"), os::ServiceState::Running);
        install.package = QDir(aktualiz()).filePath("ver8004.zip");
        install.publicKeyFile = dir.filePath("maker.pem");
        install.programDir = programDir();
        install.version = QStringLiteral("8004");
    }
    QString programDir() const { return dir.filePath("prog"); }
    QString aktualiz() const { return dir.filePath("Aktualiz"); }
    QString program(const QString& name) const { return QDir(programDir()).filePath(name); }
    // A package of version 8004: its manifest first, then the entries.
    static std::vector<ZipEntry> versioned(std::vector<ZipEntry> entries, const QByteArray& version = "8004")
    {
        entries.insert(entries.begin(), {"package.manifest", "product=Quorvel\nversion=" + version + "\n"});
        return entries;
    }
    void package(const std::vector<ZipEntry>& entries, bool sign = true)
    {
        const QByteArray bytes = makeZip(install.package, versioned(entries));
        if (sign) writeBytes(install.package + ".sig", key.sign(bytes));
    }
    // Every file below the program's folder, hidden ones too, with its bytes (as text, for a readable failure).
    std::map<std::string, std::string> snapshot() const
    {
        std::map<std::string, std::string> files;
        QDirIterator it(programDir(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            files[QDir(programDir()).relativeFilePath(path).toStdString()] = readBytes(path).toStdString();
        }
        return files;
    }
    bool serviceStopped() const { return backend.calls.contains(QStringLiteral("stop QuorvelService")); }
    // The program's folder as an older version left it.
    void oldFolder()
    {
        QDir(programDir()).removeRecursively();
        QDir().mkpath(program("help"));
        writeBytes(program("quorveldesk"), "old program");
        writeBytes(program("quorveldesk1"), "program before last");
        writeBytes(program("a.txt"), "old a");
        writeBytes(program("help/index.html"), "old help");
        writeBytes(program("data"), "a file where a failing package wants a folder");
    }
    // A swap of every kind of step: the program moved aside over an older moved copy, files replaced and added,
    // folders made; with failing, a step that cannot be taken (a folder where a file lies) after them all.
    std::vector<ZipEntry> everyKindOfStep(bool failing = false) const
    {
        std::vector<ZipEntry> e{{"quorveldesk", "new program", 0100755},
                                {"a.txt", "new a"},
                                {"help/index.html", "new help"},
                                {"b/c/new.txt", "new"},
                                {"z.txt", "new z"}};
        if (failing) e.push_back({"data/x", "cannot go"});
        return e;
    }
    using Phase = os::ProgramSwap::Phase;
    // How many steps of a phase a whole update takes (Back: after its failure).
    int stepsOf(Phase phase)
    {
        int steps = 0;
        os::ProgramSwap::stepDone() = [&steps, phase](Phase at, int) { steps += at == phase; };
        installProgram(install);
        os::ProgramSwap::stepDone() = nullptr;
        return steps;
    }
    // Runs the update in a child process that ends itself (SIGKILL, no clean-up of any kind) right after step k of
    // the phase.
    void killedAfterStep(Phase phase, int k)
    {
        EXPECT_EXIT(installEndingAfter(install, phase, k), ::testing::KilledBySignal(SIGKILL), "");
    }
    static void installEndingAfter(const ProgramInstall& install, Phase phase, int k)
    {
        os::ProgramSwap::stepDone() = [phase, k](Phase at, int step) {
            if (at == phase && step == k) ::raise(SIGKILL);
        };
        installProgram(install);
        ::_exit(0);
    }
    // Every file the folder held before the update is there, either as it was or as the whole update leaves it.
    void everyFileOldOrNew(const std::map<std::string, std::string>& before,
                           const std::map<std::string, std::string>& whole) const
    {
        const auto now = snapshot();
        for (const auto& [name, old] : before) {
            SCOPED_TRACE(name);
            const auto it = now.find(name);
            ASSERT_NE(it, now.end()) << "a program file is missing";
            const auto updated = whole.find(name);
            EXPECT_TRUE(it->second == old || (updated != whole.end() && it->second == updated->second)) << it->second;
        }
    }
    bool journalLies() const { return QFile::exists(program(".update-journal")); }

    QTemporaryDir dir;
    SigningKey key;
    os::RecordingServiceBackend backend;
    ProgramInstall install;
};

TEST_F(ProgramInstallTest, SignedPackageIsUnpackedAfterTheServiceStopsAndTheProgramMovesAside)
{
    package({{"quorveldesk", "new program", 0100755}, {"data/schema/main.sql", "schema"}, {"data/", {}, 040755}});
    const ProgramInstallResult r = installProgram(install);
    ASSERT_TRUE(r.installed) << r.error.toStdString();
    EXPECT_TRUE(serviceStopped());
    EXPECT_EQ(readBytes(program("quorveldesk1")), "old program");
    EXPECT_EQ(readBytes(program("quorveldesk")), "new program");
    EXPECT_TRUE(QFileInfo(program("quorveldesk")).isExecutable());
    EXPECT_EQ(readBytes(program("data/schema/main.sql")), "schema");
    EXPECT_EQ(QDir(programDir()).entryList(QDir::Files | QDir::Hidden), (QStringList{"quorveldesk", "quorveldesk1"}))
        << "the manifest stays in the package, the work folders go";
    EXPECT_EQ(QDir(programDir()).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"data"});
    // A new program is in place: nothing to put back.
    EXPECT_FALSE(restoreProgramName(programDir()));
}

TEST_F(ProgramInstallTest, AnEarlierMovedProgramIsReplaced)
{
    writeBytes(program("quorveldesk1"), "program before last");
    package({{"quorveldesk", "new program", 0100755}});
    ASSERT_TRUE(installProgram(install).installed);
    EXPECT_EQ(readBytes(program("quorveldesk1")), "old program");
}

TEST_F(ProgramInstallTest, RefusedPackagesTouchNothing)
{
    SigningKey stranger;
    struct Case {
        const char* what;
        std::vector<ZipEntry> entries;
        enum { Good, None, Stranger, NoKey } signature;
    };
    const std::vector<Case> cases = {
        {"no signature", versioned({{"quorveldesk", "evil"}}), Case::None},
        {"signed by another key", versioned({{"quorveldesk", "evil"}}), Case::Stranger},
        {"no key configured", versioned({{"quorveldesk", "evil"}}), Case::NoKey},
        {"entry leaving the folder", versioned({{"quorveldesk", "new"}, {"../x", "evil"}}), Case::Good},
        {"entry deeper, then out", versioned({{"data/../../x", "evil"}}), Case::Good},
        {"absolute entry", versioned({{"/tmp/quorvel-x", "evil"}}), Case::Good},
        {"backslash entry", versioned({{"..\\x", "evil"}}), Case::Good},
        {"link entry", versioned({{"quorveldesk", "/bin/sh", 0120777}}), Case::Good},
        {"entry in the update's own folder", versioned({{".update-old/quorveldesk", "evil"}}), Case::Good},
        // The signature holds for what the maker signed, an older version, whatever the file is called now.
        {"signed older version under the announced name", versioned({{"quorveldesk", "older"}}, "8003"), Case::Good},
        {"no manifest to name the version", {{"quorveldesk", "unnamed"}}, Case::Good},
        {"manifest without a version", {{"package.manifest", "product=Quorvel\n"}, {"quorveldesk", "x"}}, Case::Good},
    };
    const QString publicKey = install.publicKeyFile;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        backend.calls.clear();
        const QByteArray bytes = makeZip(install.package, c.entries);
        if (c.signature != Case::None)
            writeBytes(install.package + ".sig", (c.signature == Case::Stranger ? stranger : key).sign(bytes));
        install.publicKeyFile = c.signature == Case::NoKey ? QString() : publicKey;
        const ProgramInstallResult r = installProgram(install);
        EXPECT_FALSE(r.installed);
        EXPECT_FALSE(r.touched);
        EXPECT_FALSE(r.error.isEmpty());
        EXPECT_FALSE(serviceStopped());
        EXPECT_EQ(readBytes(program("quorveldesk")), "old program");
        EXPECT_EQ(QDir(programDir()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{"quorveldesk"});
        EXPECT_FALSE(QFile::exists(dir.filePath("x")));
        EXPECT_FALSE(QFile::exists(QStringLiteral("/tmp/quorvel-x")));
        // Deleted, never left for another try.
        EXPECT_TRUE(QDir(aktualiz()).entryList(QDir::Files).isEmpty());
    }
}

TEST_F(ProgramInstallTest, WithoutANewProgramFileTheProgramStaysAsItIs)
{
    package({{"README.txt", "notes"}});
    ASSERT_TRUE(installProgram(install).installed);
    EXPECT_EQ(readBytes(program("quorveldesk")), "old program");
    EXPECT_FALSE(QFile::exists(program("quorveldesk1")));
    EXPECT_EQ(readBytes(program("README.txt")), "notes");
    EXPECT_FALSE(restoreProgramName(programDir()));

    // A folder where an earlier version of the updater left the program under its second name only.
    QFile::rename(program("quorveldesk"), program("quorveldesk1"));
    EXPECT_TRUE(restoreProgramName(programDir()));
    EXPECT_EQ(readBytes(program("quorveldesk")), "old program");
    EXPECT_FALSE(QFile::exists(program("quorveldesk1")));
}

TEST_F(ProgramInstallTest, DamagedPackageLeavesTheProgramInPlace)
{
    writeBytes(program("a.txt"), "old a");
    QByteArray noise;  // does not compress, so the changed byte below lands inside it
    quint32 x = 1;
    for (int i = 0; i < 200000; ++i) noise.append(char((x = x * 1103515245u + 12345u) >> 16));
    package({{"a.txt", "new a"}, {"quorveldesk", noise, 0100755}, {"z.txt", "new z"}}, false);
    // Signed as it is, then a byte of the compressed program changed: the signature fits what is there, the
    // archive does not hold together half way through.
    QByteArray bytes = readBytes(install.package);
    const qsizetype at = bytes.indexOf("quorveldesk", bytes.indexOf("a.txt")) + 12000;
    bytes[at] = char(bytes[at] ^ 0x55);
    writeBytes(install.package, bytes);
    writeBytes(install.package + ".sig", key.sign(bytes));
    const auto before = snapshot();
    const ProgramInstallResult r = installProgram(install);
    EXPECT_FALSE(r.installed);
    EXPECT_FALSE(r.touched) << "the files are gathered beside before anything is stopped or moved";
    EXPECT_FALSE(serviceStopped());
    EXPECT_EQ(snapshot(), before);
}

TEST_F(ProgramInstallTest, FailureHalfWayPutsEveryFileBackAndStartsTheService)
{
    writeBytes(program("quorveldesk1"), "program before last");
    writeBytes(program("a.txt"), "old a");
    QDir().mkpath(program("help"));
    writeBytes(program("help/index.html"), "old help");
    writeBytes(program("data"), "a file where the package wants a folder");
    package({{"quorveldesk", "new program", 0100755},
             {"a.txt", "new a"},
             {"help/index.html", "new help"},
             {"b/c/new.txt", "new"},
             {"data/x", "cannot go"},
             {"z.txt", "never reached"}});
    const auto before = snapshot();

    const ProgramInstallResult r = installProgram(install);

    EXPECT_FALSE(r.installed);
    EXPECT_TRUE(r.touched);
    EXPECT_FALSE(r.error.isEmpty());
    EXPECT_EQ(snapshot(), before) << "every file byte for byte as before, no work folder left";
    EXPECT_FALSE(QFileInfo::exists(program("b")));
    EXPECT_TRUE(serviceStopped());
    EXPECT_TRUE(backend.calls.contains(QStringLiteral("start QuorvelService")));
    EXPECT_EQ(backend.states.value(QStringLiteral("QuorvelService")), os::ServiceState::Running);
}

TEST_F(ProgramInstallTest, AnUpdateKilledAfterAnyStepIsFinishedAtTheNextStart)
{
    oldFolder();
    package(everyKindOfStep());
    const auto before = snapshot();
    const int steps = stepsOf(Phase::Forward);
    ASSERT_GE(steps, 8);
    const auto whole = snapshot();  // what the update leaves when nothing stops it
    ASSERT_NE(whole, before);
    oldFolder();
    package(everyKindOfStep());
    const int cleanUp = stepsOf(Phase::CleanUp);
    ASSERT_GE(cleanUp, 3);
    std::vector<std::pair<Phase, int>> kills;
    for (int k = 0; k < steps; ++k) kills.push_back({Phase::Forward, k});
    for (int k = 0; k < cleanUp; ++k) kills.push_back({Phase::CleanUp, k});
    for (const auto& [phase, k] : kills) {
        SCOPED_TRACE((phase == Phase::Forward ? "forward " : "clean-up ") + std::to_string(k));
        oldFolder();
        package(everyKindOfStep());
        killedAfterStep(phase, k);
        ASSERT_TRUE(journalLies()) << "the killed update left its record";
        everyFileOldOrNew(before, whole);
        if (phase == Phase::Forward) EXPECT_NE(snapshot(), whole);

        const os::UpdateRecovery r = os::recoverProgramUpdate(programDir());

        EXPECT_EQ(r.outcome, os::UpdateRecovery::Outcome::Finished);
        EXPECT_EQ(r.version, QStringLiteral("8004"));
        EXPECT_TRUE(r.message(programDir()).contains(QStringLiteral("довършена"))) << r.message(programDir()).toStdString();
        EXPECT_EQ(snapshot(), whole) << "every file byte for byte as a whole update leaves it, nothing of its own left";
        EXPECT_EQ(os::recoverProgramUpdate(programDir()).outcome, os::UpdateRecovery::Outcome::None);
    }
}

TEST_F(ProgramInstallTest, AnUpdateKilledWhileItGoesBackIsUndoneAtTheNextStart)
{
    oldFolder();
    package(everyKindOfStep(true));
    const auto before = snapshot();
    const int back = stepsOf(Phase::Back);
    ASSERT_GE(back, 8);
    ASSERT_EQ(snapshot(), before);
    oldFolder();
    package(everyKindOfStep(true));
    const int cleanUp = stepsOf(Phase::CleanUp);
    ASSERT_GE(cleanUp, 3);
    // Killed while it put files back or cleaned up after, and killed going forward before the step that cannot be
    // taken: either way the next start puts every file back, and says so.
    std::vector<std::pair<Phase, int>> kills;
    for (int k = 0; k < back; ++k) kills.push_back({Phase::Back, k});
    for (int k = 0; k < cleanUp; ++k) kills.push_back({Phase::CleanUp, k});
    kills.push_back({Phase::Forward, 3});
    for (const auto& [phase, k] : kills) {
        SCOPED_TRACE((phase == Phase::Back ? "back " : phase == Phase::CleanUp ? "clean-up " : "forward ") + std::to_string(k));
        oldFolder();
        package(everyKindOfStep(true));
        killedAfterStep(phase, k);
        ASSERT_TRUE(journalLies());
        everyFileOldOrNew(before, {{"quorveldesk", "new program"}, {"quorveldesk1", "old program"}, {"a.txt", "new a"},
                                   {"help/index.html", "new help"}});

        const os::UpdateRecovery r = os::recoverProgramUpdate(programDir());

        EXPECT_EQ(r.outcome, os::UpdateRecovery::Outcome::RolledBack);
        EXPECT_TRUE(r.message(programDir()).contains(QStringLiteral("отменена"))) << r.message(programDir()).toStdString();
        EXPECT_EQ(snapshot(), before);
        EXPECT_EQ(os::recoverProgramUpdate(programDir()).outcome, os::UpdateRecovery::Outcome::None);
    }
}

// An update that an earlier version of the program journaled as renames (the running program moved to its second
// name first, each replaced file moved aside) is finished by this version's recovery.
TEST_F(ProgramInstallTest, AnUpdateThatAnEarlierVersionJournaledIsFinished)
{
    oldFolder();
    QDir().mkpath(program(".update-new"));
    QDir().mkpath(program(".update-old"));
    writeBytes(program(".update-new/quorveldesk"), "new program");
    writeBytes(program(".update-new/a.txt"), "new a");
    // Killed after its second rename: the program under its second name, none under its own.
    ASSERT_TRUE(QFile::rename(program("quorveldesk1"), program(".update-old/quorveldesk1")));
    ASSERT_TRUE(QFile::rename(program("quorveldesk"), program("quorveldesk1")));
    writeBytes(program(".update-journal"), "quorvel program update\nversion=8004\nstate=forward\n"
                                           "move\tquorveldesk1\t.update-old/quorveldesk1\n"
                                           "move\tquorveldesk\tquorveldesk1\n"
                                           "move\t.update-new/quorveldesk\tquorveldesk\n"
                                           "move\ta.txt\t.update-old/a.txt\n"
                                           "move\t.update-new/a.txt\ta.txt\n");

    const os::UpdateRecovery r = os::recoverProgramUpdate(programDir());

    EXPECT_EQ(r.outcome, os::UpdateRecovery::Outcome::Finished);
    EXPECT_EQ(snapshot(), (std::map<std::string, std::string>{{"quorveldesk", "new program"},
                                                              {"quorveldesk1", "old program"},
                                                              {"a.txt", "new a"},
                                                              {"help/index.html", "old help"},
                                                              {"data", "a file where a failing package wants a folder"}}));
}

TEST_F(ProgramInstallTest, AFileThatCannotGoBackIsNamedAndItsKeptCopySurvivesTheNextInstall)
{
    oldFolder();
    package(everyKindOfStep(true));
    const auto before = snapshot();
    // Something puts a folder in a.txt's place while the update runs: the old a.txt cannot go back there.
    bool intruded = false;
    os::ProgramSwap::stepDone() = [&](Phase, int) {
        if (!intruded && readBytes(program("a.txt")) == "new a") {
            QFile::remove(program("a.txt"));
            QDir().mkpath(program("a.txt"));
            writeBytes(program("a.txt/intruder"), "intruder");
            intruded = true;
        }
    };
    const ProgramInstallResult r = installProgram(install);
    os::ProgramSwap::stepDone() = nullptr;
    ASSERT_TRUE(intruded);
    EXPECT_FALSE(r.installed);
    EXPECT_TRUE(r.error.contains(QStringLiteral("Не всички файлове можаха да бъдат върнати: a.txt"))) << r.error.toStdString();
    EXPECT_EQ(readBytes(program(".update-old/a.txt")), "old a") << "the only copy of the old file stays";
    EXPECT_EQ(readBytes(program("help/index.html")), "old help") << "the rest went back";
    EXPECT_EQ(readBytes(program("quorveldesk")), "old program");
    ASSERT_TRUE(journalLies());

    // The next update does not clear the kept copies away: it refuses, naming the file again.
    package(everyKindOfStep());
    const ProgramInstallResult next = installProgram(install);
    EXPECT_FALSE(next.installed);
    EXPECT_TRUE(next.error.contains(QStringLiteral("a.txt"))) << next.error.toStdString();
    EXPECT_EQ(readBytes(program(".update-old/a.txt")), "old a");

    // Once the place is free, the next start puts it back.
    QDir(program("a.txt")).removeRecursively();
    const os::UpdateRecovery again = os::recoverProgramUpdate(programDir());
    EXPECT_EQ(again.outcome, os::UpdateRecovery::Outcome::RolledBack);
    EXPECT_EQ(snapshot(), before);
}

}  // namespace
