// The program update in a temporary program folder with a package signed by a throwaway key: the service stopped,
// the running program moved aside, the files in place; refused packages (a signed older version renamed among them)
// touch nothing; a failure half way puts every file back and starts the service again; a package without a new
// program file gives the old name back.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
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
    // Every file below the program's folder, hidden ones too, with its bytes.
    std::map<QString, QByteArray> snapshot() const
    {
        std::map<QString, QByteArray> files;
        QDirIterator it(programDir(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            files[QDir(programDir()).relativeFilePath(path)] = readBytes(path);
        }
        return files;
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

}  // namespace
