// The program update in a temporary program folder with a package signed by a throwaway key: the service stopped,
// the running program moved aside, the files in place; refused packages (a signed older version renamed among them)
// touch nothing; a failure half way puts every file back and starts the service again; a package without a new
// program file gives the old name back. An update whose process is killed between two renames (a child process
// that ends itself there) is finished, or undone, by the next start's recovery, every file byte for byte; a file
// that cannot be put back is named, and its kept copy survives the next install.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <csignal>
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
    // How many steps a whole update takes forward (back: put back after its failure).
    int stepsOf(bool back)
    {
        int steps = 0;
        os::ProgramSwap::stepDone() = [&steps, back](bool goingBack, int) { steps += goingBack == back; };
        installProgram(install);
        os::ProgramSwap::stepDone() = nullptr;
        return steps;
    }
    // Runs the update in a child process that ends itself (SIGKILL, no clean-up of any kind) right after step k.
    void killedAfterStep(bool back, int k)
    {
        EXPECT_EXIT(installEndingAfter(install, std::make_pair(back, k)), ::testing::KilledBySignal(SIGKILL), "");
    }
    static void installEndingAfter(const ProgramInstall& install, std::pair<bool, int> at)
    {
        os::ProgramSwap::stepDone() = [at](bool goingBack, int step) {
            if (goingBack == at.first && step == at.second) ::raise(SIGKILL);
        };
        installProgram(install);
        ::_exit(0);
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

TEST_F(ProgramInstallTest, WithoutANewProgramFileTheOldNameComesBack)
{
    package({{"README.txt", "notes"}});
    ASSERT_TRUE(installProgram(install).installed);
    EXPECT_FALSE(QFile::exists(program("quorveldesk")));
    EXPECT_TRUE(restoreProgramName(programDir()));
    EXPECT_EQ(readBytes(program("quorveldesk")), "old program");
    EXPECT_FALSE(QFile::exists(program("quorveldesk1")));
    EXPECT_FALSE(restoreProgramName(programDir()));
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

TEST_F(ProgramInstallTest, AnUpdateKilledBetweenTwoRenamesIsFinishedAtTheNextStart)
{
    oldFolder();
    package(everyKindOfStep());
    const auto before = snapshot();
    const int steps = stepsOf(false);
    ASSERT_GE(steps, 8);
    const auto whole = snapshot();  // what the update leaves when nothing stops it
    ASSERT_NE(whole, before);
    for (int k = 0; k < steps; ++k) {
        SCOPED_TRACE(k);
        oldFolder();
        package(everyKindOfStep());
        killedAfterStep(false, k);
        ASSERT_TRUE(journalLies()) << "the killed update left its record";
        EXPECT_NE(snapshot(), whole);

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
    const int back = stepsOf(true);
    ASSERT_GE(back, 8);
    ASSERT_EQ(snapshot(), before);
    // Killed while it put files back, and killed going forward before the step that cannot be taken: either way
    // the next start puts every file back.
    std::vector<std::pair<bool, int>> kills;
    for (int k = 0; k < back; ++k) kills.push_back({true, k});
    kills.push_back({false, 3});
    for (const auto& [goingBack, k] : kills) {
        SCOPED_TRACE((goingBack ? "back " : "forward ") + std::to_string(k));
        oldFolder();
        package(everyKindOfStep(true));
        killedAfterStep(goingBack, k);
        ASSERT_TRUE(journalLies());

        const os::UpdateRecovery r = os::recoverProgramUpdate(programDir());

        EXPECT_EQ(r.outcome, os::UpdateRecovery::Outcome::RolledBack);
        EXPECT_TRUE(r.message(programDir()).contains(QStringLiteral("отменена"))) << r.message(programDir()).toStdString();
        EXPECT_EQ(snapshot(), before);
    }
}

TEST_F(ProgramInstallTest, AFileThatCannotGoBackIsNamedAndItsKeptCopySurvivesTheNextInstall)
{
    oldFolder();
    package(everyKindOfStep(true));
    const auto before = snapshot();
    // Something takes a.txt's place while the update has it aside: the old a.txt cannot go back there.
    bool intruded = false;
    os::ProgramSwap::stepDone() = [&](bool, int) {
        if (!intruded && !QFile::exists(program("a.txt")) && QFile::exists(program(".update-old/a.txt"))) {
            writeBytes(program("a.txt"), "intruder");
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
    ASSERT_TRUE(journalLies());

    // The next update does not clear the kept copies away: it refuses, naming the file again.
    package(everyKindOfStep());
    const ProgramInstallResult next = installProgram(install);
    EXPECT_FALSE(next.installed);
    EXPECT_TRUE(next.error.contains(QStringLiteral("a.txt"))) << next.error.toStdString();
    EXPECT_EQ(readBytes(program(".update-old/a.txt")), "old a");

    // Once the place is free, the next start puts it back.
    QFile::remove(program("a.txt"));
    const os::UpdateRecovery again = os::recoverProgramUpdate(programDir());
    EXPECT_EQ(again.outcome, os::UpdateRecovery::Outcome::RolledBack);
    EXPECT_EQ(snapshot(), before);
}

}  // namespace
