// The first use of a practice folder, run as the built setup program (as `make run` runs it): the folders,
// the two databases with the initial account, the local tables, the workstation row and the control files;
// a second run changes nothing, and a database found without nastr.txt is never touched.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <map>

#include "fixtures/TestEnv.h"
#include "patients/ControlFiles.h"
#include "platform/core/Folders.h"
#include "platform/core/PasswordHash.h"
#include "platform/core/Settings.h"
#include "platform/db/Query.h"
#include "setup/FirstUse.h"
#include "shell/LocUser.h"
#include "shell/LocalCache.h"

using namespace quorvel;

namespace {

QString setupProgram() { return test::builtProgram("setup/quorvelsetup"); }

class FirstUseTest : public ::testing::Test {
protected:
    struct Run {
        int exitCode = -1;
        QString out, err;
    };
    Run runFirstUse()
    {
        QProcess p;
        p.start(setupProgram(), {"--first-use"});  // inherits the test's QUORVEL_HOME and Firebird root
        EXPECT_TRUE(p.waitForFinished(120000));
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
                QString::fromUtf8(p.readAllStandardError())};
    }

    // Every file under the practice folder with its size, time and content.
    std::map<QString, QByteArray> snapshot() const
    {
        std::map<QString, QByteArray> files;
        QDirIterator it(home.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile f(path);
            f.open(QIODevice::ReadOnly);
            files[path] = QByteArray::number(it.fileInfo().lastModified().toMSecsSinceEpoch()) + ' ' +
                          QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex();
        }
        return files;
    }

    struct Account {
        QString name, password;
        int rows = 0;
    };
    Account account(const QString& mainPath)
    {
        db::Database d;
        d.connect(mainPath);
        db::Transaction t(d, db::TransactionParams::report());
        db::Query q(d, t);
        q.setSql("SELECT USER_NAME, U_PASSWORD FROM USERS");
        q.open();
        const auto rows = q.fetchAll();
        Account a;
        a.rows = static_cast<int>(rows.size());
        if (!rows.empty()) a = {rows[0][0].toString(), rows[0][1].toString(), a.rows};
        return a;
    }
    QVariant scalar(const QString& path, const QString& sql) { return test::peekAt(path, sql); }

    test::TempHome home;
};

TEST_F(FirstUseTest, PreparesANewPracticeOnceAndThenLeavesItAlone)
{
    ASSERT_TRUE(QFileInfo(setupProgram()).isExecutable()) << setupProgram().toStdString();
    const Run first = runFirstUse();
    ASSERT_EQ(first.exitCode, 0) << first.err.toStdString();
    // It says how to log in: the account, and where its password is written, never the password itself.
    EXPECT_TRUE(first.out.contains(QStringLiteral("Стартирайте quorveldesk и влезте с потребителското име „doctor“; "
                                                  "първоначалната парола е посочена във файла README.md на Quorvel.")))
        << first.out.toStdString();
    EXPECT_FALSE(first.out.contains("2859"));

    const QString mainPath = setup::firstMainDatabasePath();
    const QString docPath = setup::firstDocumentsDatabasePath();
    EXPECT_EQ(ControlFiles::lines(ControlFiles::File::Nastr), QStringList{mainPath});
    EXPECT_EQ(ControlFiles::lines(ControlFiles::File::AnkNast), QStringList{docPath});
    EXPECT_EQ(ControlFiles::lines(ControlFiles::File::DocName), QStringList{"doctor"});

    // The initial account logs in with the default password, which is stored only as a salted hash.
    const Account a = account(mainPath);
    EXPECT_EQ(a.rows, 1);
    EXPECT_EQ(a.name, "doctor");
    EXPECT_TRUE(verifyPassword("2859", a.password));
    EXPECT_FALSE(needsRehash(a.password));
    EXPECT_FALSE(verifyPassword("2858", a.password));
    EXPECT_EQ(scalar(mainPath, "SELECT DOCDB FROM COMMONDATA").toString(), docPath);
    // The doctor's record and the contract period are the practice's to enter after the first log-in.
    EXPECT_EQ(scalar(mainPath, "SELECT COUNT(*) FROM DOCTORS").toInt(), 0);
    EXPECT_EQ(scalar(mainPath, "SELECT COUNT(*) FROM PERIODS").toInt(), 0);
    // Diagnoses can be chosen from the first log-in on: the shipped sample of the code list.
    EXPECT_GT(scalar(mainPath, "SELECT COUNT(*) FROM MKB_CODE").toInt(), 300);
    // Prescriptions, programme visits and immunisations too: the sample drug list with its drug files in the
    // workstation's Data/Local, the health programmes and the immunisation calendar.
    EXPECT_GT(scalar(mainPath, "SELECT COUNT(*) FROM MEDLIST").toInt(), 0);
    EXPECT_GT(scalar(mainPath, "SELECT COUNT(*) FROM MKB_MED_RELATION").toInt(), 0);
    EXPECT_EQ(scalar(mainPath, "SELECT COUNT(*) FROM CODECOMMONPROGRAMS").toInt(), 2);
    EXPECT_GT(scalar(mainPath, "SELECT COUNT(*) FROM CODEIMMUNIZATIONS").toInt(), 0);
    EXPECT_GT(QFileInfo(Folders::join(Folders::localDir(), "Drugs.NDU")).size(), 0);
    EXPECT_GT(QFileInfo(Folders::join(Folders::localDir(), "Drugs-presc.DPU")).size(), 0);
    EXPECT_EQ(scalar(docPath, "SELECT COUNT(*) FROM RDB$DATABASE").toInt(), 1);
    // The exit copies from the first day: an archive folder inside the practice folder.
    EXPECT_EQ(scalar(mainPath, "SELECT ARX_PATH FROM SECPARAM").toString(), Folders::defaultArchiveDir());
    EXPECT_EQ(scalar(mainPath, "SELECT COUNT(*) FROM SECPARAM").toInt(), 1);
    EXPECT_TRUE(QFileInfo(Folders::defaultArchiveDir()).isDir());
    EXPECT_TRUE(Folders::defaultArchiveDir().startsWith(Folders::programDir() + "/"));

    for (const localcache::Mirror& m : localcache::mirrors()) {
        SCOPED_TRACE(m.fileName().toStdString());
        EXPECT_TRUE(localdb::isValidTableFile(localcache::pristinePath(m.fileName()), m.local));
        EXPECT_TRUE(localdb::isValidTableFile(localcache::cachePath(m.fileName()), m.local));
    }
    const auto progId = LocUser().progId();
    ASSERT_TRUE(progId.has_value());
    EXPECT_GT(*progId, 0);

    const auto before = snapshot();
    const Run second = runFirstUse();
    EXPECT_EQ(second.exitCode, 0);
    EXPECT_TRUE(second.out.isEmpty());
    EXPECT_EQ(snapshot(), before);
}

TEST_F(FirstUseTest, TheAccountComesFromTheSettings)
{
    Settings::setValue(setup::kFirstUserNameKey, QStringLiteral("иванова"));
    Settings::setValue(setup::kFirstPasswordKey, QStringLiteral("дълга парола 7"));
    // Readable by every user of the computer, as a file written by hand often is: a program's start makes it its
    // owner's alone.
    const QFileDevice::Permissions byHand = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                            QFileDevice::ReadOther;
    ASSERT_TRUE(QFile::setPermissions(Settings::filePath(), byHand));
    const Run r = runFirstUse();
    const QFileDevice::Permissions now = QFile::permissions(Settings::filePath());
    EXPECT_EQ(now & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther), 0);
    EXPECT_EQ(now & (QFileDevice::ReadOwner | QFileDevice::WriteOwner), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("влезте с потребителското име „иванова“; паролата е записана в настройката "
                                              "FirstUse/Password във файла %1.")
                                   .arg(Settings::filePath())))
        << r.out.toStdString();
    EXPECT_FALSE(r.out.contains(QStringLiteral("дълга парола")));
    const Account a = account(setup::firstMainDatabasePath());
    EXPECT_EQ(a.name, QStringLiteral("иванова"));
    EXPECT_TRUE(verifyPassword(QStringLiteral("дълга парола 7"), a.password));
    EXPECT_FALSE(verifyPassword("2859", a.password));
    EXPECT_EQ(ControlFiles::lines(ControlFiles::File::DocName), QStringList{QStringLiteral("иванова")});
}

TEST_F(FirstUseTest, EveryStartOfTheSetupProgramMakesAHandWrittenSettingsFilePrivate)
{
    // Runs that read no setting at all: the practice prepared already, or only the program's version asked for.
    ASSERT_EQ(test::prepareFirstUse(), QString());
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther |
                                            QFileDevice::WriteOther;
    for (const QStringList& arguments : {QStringList{"--first-use"}, QStringList{"--version"}}) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        ASSERT_TRUE(Folders::ensure(Folders::configDir()));
        test::writeFile(Settings::filePath(), "[Database]\nAdminPassword=written-by-hand\n");
        ASSERT_TRUE(QFile::setPermissions(Settings::filePath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                                    QFileDevice::ReadGroup | QFileDevice::ReadOther));
        QProcess p;
        p.start(setupProgram(), arguments);
        ASSERT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        EXPECT_EQ(QFile::permissions(Settings::filePath()) & others, 0);
    }
}

TEST_F(FirstUseTest, ADatabaseWithoutNastrIsNeverOverwritten)
{
    ASSERT_TRUE(Folders::ensure(Folders::dataDir()));
    QFile f(setup::firstMainDatabasePath());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("a practice's records");
    f.close();

    const Run r = runFirstUse();
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.err.contains("Sanvoro.gdb")) << r.err.toStdString();
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("a practice's records"));
    EXPECT_FALSE(ControlFiles::exists(ControlFiles::File::Nastr));
    EXPECT_FALSE(QFile::exists(setup::firstDocumentsDatabasePath()));
}

}  // namespace
