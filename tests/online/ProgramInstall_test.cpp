// The program update in a temporary program folder with a package signed by a throwaway key: the service stopped,
// the running program moved aside, the files in place; refused packages touch nothing; a package without a new
// program file gives the old name back.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "online/ProgramInstall.h"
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
    }
    QString programDir() const { return dir.filePath("prog"); }
    QString aktualiz() const { return dir.filePath("Aktualiz"); }
    QString program(const QString& name) const { return QDir(programDir()).filePath(name); }
    void package(const std::vector<ZipEntry>& entries, bool sign = true)
    {
        const QByteArray bytes = makeZip(install.package, entries);
        if (sign) writeBytes(install.package + ".sig", key.sign(bytes));
    }
    bool serviceStopped() const { return backend.calls.contains(QStringLiteral("stop QuorvelService")); }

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
    EXPECT_EQ(QDir(programDir()).entryList(QDir::Files), (QStringList{"quorveldesk", "quorveldesk1"}));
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
        {"no signature", {{"quorveldesk", "evil"}}, Case::None},
        {"signed by another key", {{"quorveldesk", "evil"}}, Case::Stranger},
        {"no key configured", {{"quorveldesk", "evil"}}, Case::NoKey},
        {"entry leaving the folder", {{"quorveldesk", "new"}, {"../x", "evil"}}, Case::Good},
        {"entry deeper, then out", {{"data/../../x", "evil"}}, Case::Good},
        {"absolute entry", {{"/tmp/quorvel-x", "evil"}}, Case::Good},
        {"backslash entry", {{"..\\x", "evil"}}, Case::Good},
        {"link entry", {{"quorveldesk", "/bin/sh", 0120777}}, Case::Good},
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
        EXPECT_EQ(QDir(programDir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"quorveldesk"});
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
    package({{"quorveldesk", QByteArray(200000, 'n'), 0100755}}, false);
    // Signed as it is, then cut short: the signature fits what is there, the archive does not hold together.
    QByteArray bytes = readBytes(install.package);
    bytes.chop(bytes.size() / 2);
    writeBytes(install.package, bytes);
    writeBytes(install.package + ".sig", key.sign(bytes));
    const ProgramInstallResult r = installProgram(install);
    EXPECT_FALSE(r.installed);
    EXPECT_EQ(readBytes(program("quorveldesk")), "old program");
}

}  // namespace
