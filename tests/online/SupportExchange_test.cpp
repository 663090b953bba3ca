// The exchange with the support team's FTP server on a small server on 127.0.0.1 and fresh embedded databases:
// the database copies and their names, the file send with its contact file, the corrected database fetched,
// checked (signature, soundness, this practice) and put in place, what is left behind when a transfer fails or is
// stopped, and a server without TLS that gets nothing.
#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <thread>

#include "fixtures/FtpTestServer.h"
#include "fixtures/MainDatabaseTest.h"
#include "fixtures/TlsRefusals.h"
#include "online/SupportExchange.h"
#include "UpdateTestKit.h"
#include "platform/db/FirebirdTool.h"
#include "shell/Backup.h"

#include <functional>

using namespace quorvel;
using namespace quorvel::support;
using namespace quorvel::test;

namespace {

class SupportExchangeTest : public MainDatabaseTest {
protected:
    QTemporaryDir serverRoot, work;
    std::unique_ptr<FtpTestServer> server = std::make_unique<FtpTestServer>(FtpTestServer::Options{serverRoot.path().toStdString()});
    const QString uin = QStringLiteral("2222222222");
    const QString practice = QStringLiteral("2202222222");
    SigningKey maker;

    void SetUp() override
    {
        MainDatabaseTest::SetUp();
        maker.writePublic(home.file(QStringLiteral("maker.pem")));
    }
    net::FtpSettings ftp(const QString& password = QStringLiteral("secret")) const
    {
        net::FtpSettings s;
        s.host = QStringLiteral("127.0.0.1");
        s.port = server->port();
        s.user = QStringLiteral("support");
        s.password = password;
        s.caFile = server->caFile();
        s.connectTimeoutSeconds = 5;
        return s;
    }
    FetchInput fetchInput(const QString& forUin = {}) const
    {
        return {ftp(), forUin.isNull() ? uin : forUin, practice, db::ConnectOptions::fromSettings(), work.path(),
                home.file(QStringLiteral("maker.pem"))};
    }
    QStringList workFiles() const { return QDir(work.path()).entryList(QDir::Files | QDir::Hidden); }
    QString serverFile(const QString& name) const { return QDir(serverRoot.path()).filePath(name); }
    static QByteArray read(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // The corrected database the support team leaves for this practice.
    QString correctedSlot() const
    {
        QDir(serverRoot.path()).mkpath(QStringLiteral("work/") + uin + QStringLiteral("/OutSanvoroDB"));
        return serverFile(QStringLiteral("work/") + uin + QStringLiteral("/OutSanvoroDB/sanvoro.gdb"));
    }
    // A database like the live one with a doctor row the live one lacks: the practice's own doctor, or another's.
    QString correctedDatabase(const QString& doctorUin = QStringLiteral("2222222222"),
                              const QString& practiceNumber = QStringLiteral("2202222222"))
    {
        const QString path = home.file(QStringLiteral("corrected.gdb"));
        QFile::remove(path);
        createTestDatabase(path);
        executeAt(path,
                  QStringLiteral("INSERT INTO DOCTORS (PROFF_ID, FIRST_NAME, UNIC_DOC_ID, REG_PROFF_NUM) VALUES (0, "
                                 "'Коригиран', ?, ?)"),
                  {doctorUin, practiceNumber});
        return path;
    }
    // The file in the slot, signed by the maker as the support team leaves it (unsigned when told so).
    void putCorrected(const QString& file, bool signedByMaker = true)
    {
        releaseOtherWorkstation();  // the copy is of a file nobody holds
        QFile::remove(correctedSlot());
        QFile::remove(correctedSlot() + QStringLiteral(".sig"));
        ASSERT_TRUE(QFile::copy(file, correctedSlot()));
        if (signedByMaker) signCorrected(maker);
    }
    void signCorrected(const SigningKey& key)
    {
        writeBytes(correctedSlot() + QStringLiteral(".sig"), key.sign(read(correctedSlot())));
    }
    QVariant correctedRows() { return peek(QStringLiteral("SELECT COUNT(*) FROM DOCTORS WHERE FIRST_NAME = 'Коригиран'")); }
};

TEST_F(SupportExchangeTest, BothDatabasesGoAsConsistentCopiesWhileInUse)
{
    const QString docs = home.file(QStringLiteral("Docs.gdb"));
    createTestDatabase(docs, QStringLiteral("documents"));
    DbSendInput in{ftp(), uin, dbPath, docs, db::ConnectOptions::fromSettings(), work.path()};

    const Outcome out = sendDatabases(in);

    ASSERT_TRUE(out.ok()) << out.detail.toStdString();
    EXPECT_EQ(server->record().stored, (std::vector<std::string>{"2222222222Med.gdb", "2222222222Doc.gdb"}));
    EXPECT_GT(QFileInfo(serverFile(QStringLiteral("2222222222Med.gdb"))).size(), 0);
    EXPECT_TRUE(workFiles().isEmpty()) << workFiles().join(',').toStdString();
    EXPECT_TRUE(dm.SanvoroDB.isConnected()) << "the practice's connection stays open";
    // What arrived is a backup that restores into a working database.
    const QString restored = home.file(QStringLiteral("restored.gdb"));
    db::FirebirdTool gbak(QStringLiteral("gbak"), {QStringLiteral("-c"), serverFile(QStringLiteral("2222222222Med.gdb")), restored},
                          db::ConnectOptions::fromSettings());
    ASSERT_TRUE(gbak.run().ok());
    EXPECT_TRUE(holdsMainTables(restored, db::ConnectOptions::fromSettings()));
}

TEST_F(SupportExchangeTest, RefusedLoginAndBadUinLeaveNothingBehind)
{
    DbSendInput in{ftp(QStringLiteral("wrong")), uin, dbPath, {}, db::ConnectOptions::fromSettings(), work.path()};
    EXPECT_EQ(sendDatabases(in).kind, Outcome::Kind::LoginRefused);
    EXPECT_TRUE(workFiles().isEmpty());
    in.ftp = ftp();
    for (const char* bad : {"", "12/../x", "123 456", "12\r\nDELE"}) {
        SCOPED_TRACE(bad);
        in.uin = QString::fromLatin1(bad);
        EXPECT_FALSE(isValidUin(in.uin));
        EXPECT_FALSE(sendDatabases(in).ok());
        EXPECT_FALSE(fetchCorrectedDatabase(fetchInput(in.uin), nullptr).ok());
    }
    EXPECT_TRUE(server->record().stored.empty());
}

TEST_F(SupportExchangeTest, DatabasesGoOnlyToAServerThatSpeaksTls)
{
    FtpTestServer::Options plain{serverRoot.path().toStdString()};
    plain.tls = TlsMode::None;
    server = std::make_unique<FtpTestServer>(plain);
    DbSendInput in{ftp(), uin, dbPath, {}, db::ConnectOptions::fromSettings(), work.path()};

    const Outcome out = sendDatabases(in);

    EXPECT_EQ(out.kind, Outcome::Kind::NotSecure);
    EXPECT_TRUE(out.detail.contains(QStringLiteral("127.0.0.1"))) << out.detail.toStdString();
    const FtpTestServer::Record record = server->record();
    EXPECT_TRUE(record.authAsked);
    EXPECT_TRUE(record.logins.empty());
    EXPECT_EQ(firstCommandOf(record.commands, {"USER", "PASS", "STOR"}), "");
    EXPECT_TRUE(record.stored.empty());
    EXPECT_TRUE(workFiles().isEmpty()) << "the copy made for the send is gone";
}

TEST_F(SupportExchangeTest, FilesGoAfterTheContactFileByBaseName)
{
    QTemporaryDir reports;
    QDir(reports.path()).mkpath(QStringLiteral("папка с интервали"));
    const QString a = reports.filePath(QStringLiteral("папка с интервали/отчет март.xml"));
    const QString b = reports.filePath(QStringLiteral("register.xls"));
    for (const QString& f : {a, b}) {
        QFile file(f);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("data of " + f.toUtf8());
    }
    FileSendInput in{ftp(), {QStringLiteral("Д-р Иванов"), uin, QStringLiteral("0888"), QStringLiteral("d@x.bg"), QString()},
                     {a, b}, work.path(), 42};

    ASSERT_TRUE(sendFiles(in).ok());

    EXPECT_EQ(server->record().stored, (std::vector<std::string>{"42ftpdoctor.txt", "отчет март.xml", "register.xls"}));
    EXPECT_EQ(read(serverFile(QStringLiteral("отчет март.xml"))), "data of " + a.toUtf8());
    const QStringList lines = QString::fromUtf8(read(serverFile(QStringLiteral("42ftpdoctor.txt")))).split(QStringLiteral("\r\n"));
    EXPECT_EQ(lines, (QStringList{QStringLiteral("Д-р Иванов"), uin, QStringLiteral("0888"), QStringLiteral("d@x.bg"),
                                  QString(), a, b, QString()}))
        << "an empty Skype field keeps its line";
    EXPECT_TRUE(workFiles().isEmpty());
}

TEST_F(SupportExchangeTest, CorrectedDatabaseReplacesTheLiveOneAfterABackup)
{
    putCorrected(correctedDatabase());
    QString candidate;
    const Outcome fetched = fetchCorrectedDatabase(fetchInput(), &candidate);
    ASSERT_TRUE(fetched.ok()) << fetched.detail.toStdString();
    ASSERT_FALSE(candidate.isEmpty());

    dm.SanvoroDB.disconnect();
    QTemporaryDir archive;
    QString kept;
    const Outcome replaced =
        replaceLiveDatabase({candidate, dbPath, archive.path(), db::ConnectOptions::fromSettings()}, &kept);
    ASSERT_TRUE(replaced.ok()) << replaced.detail.toStdString();
    EXPECT_EQ(correctedRows().toInt(), 1);
    EXPECT_TRUE(QFileInfo(kept).isFile());
    EXPECT_EQ(QFileInfo(kept).absolutePath(), QDir(archive.path()).absolutePath());
    dm.connectDatabase(dbPath);  // the practice works on with the corrected database
    EXPECT_TRUE(dm.SanvoroDB.isConnected());

    ASSERT_TRUE(removeCorrectedDatabase(ftp(), uin).ok());
    EXPECT_FALSE(QFile::exists(correctedSlot()));
}

TEST_F(SupportExchangeTest, CorrectedDatabaseMayComeAsABackup)
{
    ASSERT_TRUE(backup::backupDatabase(correctedDatabase(), correctedSlot(), db::ConnectOptions::fromSettings(), 0).ok());
    signCorrected(maker);
    QString candidate;
    ASSERT_TRUE(fetchCorrectedDatabase(fetchInput(), &candidate).ok());
    EXPECT_TRUE(holdsMainTables(candidate, db::ConnectOptions::fromSettings()));
}

// A data page of the table DOCTORS made unreadable: the file still opens, the engine's validation finds it.
void damageDoctorsPage(const QString& path)
{
    const int relation =
        peekAt(path, QStringLiteral("SELECT RDB$RELATION_ID FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'DOCTORS'")).toInt();
    releaseOtherWorkstation();
    QByteArray bytes = readBytes(path);
    const int pageSize = static_cast<unsigned char>(bytes[16]) | static_cast<unsigned char>(bytes[17]) << 8;
    ASSERT_GE(pageSize, 4096);
    for (qsizetype page = 1; (page + 1) * pageSize <= bytes.size(); ++page) {
        const char* p = bytes.constData() + page * pageSize;
        const int owner = static_cast<unsigned char>(p[20]) | static_cast<unsigned char>(p[21]) << 8;
        if (p[0] != 5 || owner != relation) continue;  // 5: a data page, and its table
        bytes.replace(page * pageSize + 24, 64, QByteArray(64, '\x7f'));
        writeBytes(path, bytes);
        return;
    }
    FAIL() << "no data page of DOCTORS";
}

TEST_F(SupportExchangeTest, CorrectedDatabaseThatFailsACheckReplacesNothing)
{
    SigningKey stranger;
    struct Case {
        const char* name;
        std::function<void()> prepare;
        Outcome::Kind expected;
    };
    const Case cases[] = {
        {"text file", [&] {
             QFile f(correctedSlot());
             ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
             f.write("<html>404 Not Found</html>");
             f.close();
             signCorrected(maker);
         }, Outcome::Kind::NotADatabase},
        {"a database of something else", [&] {
             const QString other = home.file(QStringLiteral("other.gdb"));
             createTestDatabase(other, QStringLiteral("documents"));
             putCorrected(other);
         }, Outcome::Kind::NotADatabase},
        {"another doctor's database", [&] { putCorrected(correctedDatabase(QStringLiteral("3333333333"))); },
         Outcome::Kind::OtherPractice},
        {"this doctor in another practice", [&] { putCorrected(correctedDatabase(uin, QStringLiteral("2209999999"))); },
         Outcome::Kind::OtherPractice},
        {"a database that fails validation", [&] {
             const QString damaged = correctedDatabase();
             damageDoctorsPage(damaged);
             putCorrected(damaged);
         }, Outcome::Kind::Damaged},
        {"signed by someone else", [&] {
             putCorrected(correctedDatabase());
             signCorrected(stranger);
         }, Outcome::Kind::BadSignature},
        // Sound, of this doctor and practice, but nobody vouches for it: anyone with the shared account could
        // have left it there.
        {"no signature beside it", [&] { putCorrected(correctedDatabase(), false); }, Outcome::Kind::Unsigned},
        {"an empty signature", [&] {
             putCorrected(correctedDatabase(), false);
             writeBytes(correctedSlot() + QStringLiteral(".sig"), QByteArray());
         }, Outcome::Kind::BadSignature},
        {"nothing waits on the server", [&] {
             QFile::remove(correctedSlot());
             QFile::remove(correctedSlot() + QStringLiteral(".sig"));
         }, Outcome::Kind::NotFound},
    };
    const QByteArray live = read(dbPath);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.prepare();
        QString candidate;
        EXPECT_EQ(fetchCorrectedDatabase(fetchInput(), &candidate).kind, c.expected);
        EXPECT_TRUE(candidate.isEmpty());
        EXPECT_TRUE(workFiles().isEmpty()) << workFiles().join(',').toStdString();
    }
    EXPECT_EQ(correctedRows().toInt(), 0);
    EXPECT_TRUE(dm.SanvoroDB.isConnected());
}

TEST_F(SupportExchangeTest, SignedCorrectedDatabaseIsTakenAndItsSignatureGoesWithIt)
{
    putCorrected(correctedDatabase());
    signCorrected(maker);
    QString candidate;
    const Outcome fetched = fetchCorrectedDatabase(fetchInput(), &candidate);
    ASSERT_TRUE(fetched.ok()) << fetched.detail.toStdString();
    EXPECT_EQ(workFiles(), QStringList{kCorrectedDbName}) << "the signature is not kept";
    ASSERT_TRUE(removeCorrectedDatabase(ftp(), uin).ok());
    EXPECT_TRUE(QDir(QFileInfo(correctedSlot()).absolutePath()).entryList(QDir::Files).isEmpty());
}

TEST_F(SupportExchangeTest, FailedSwapKeepsTheLiveDatabase)
{
    dm.SanvoroDB.disconnect();
    QTemporaryDir archive;
    const Outcome out = replaceLiveDatabase({work.filePath(QStringLiteral("missing.gdb")), dbPath, archive.path(),
                                             db::ConnectOptions::fromSettings()},
                                            nullptr);
    EXPECT_EQ(out.kind, Outcome::Kind::ReplaceFailed);
    EXPECT_TRUE(holdsMainTables(dbPath, db::ConnectOptions::fromSettings()));
}

TEST_F(SupportExchangeTest, NothingIsReplacedWhileAnotherProgramHoldsTheDatabase)
{
    putCorrected(correctedDatabase());
    QString candidate;
    ASSERT_TRUE(fetchCorrectedDatabase(fetchInput(), &candidate).ok());
    dm.SanvoroDB.disconnect();
    EXPECT_TRUE(otherAttachments(dbPath, db::ConnectOptions::fromSettings()).isEmpty());
    ASSERT_EQ(correctedRows().toInt(), 0);  // another workstation attaches, and stays
    ASSERT_EQ(otherAttachments(dbPath, db::ConnectOptions::fromSettings()).size(), 1);
    QTemporaryDir archive;

    const Outcome out = replaceLiveDatabase({candidate, dbPath, archive.path(), db::ConnectOptions::fromSettings()}, nullptr);

    EXPECT_EQ(out.kind, Outcome::Kind::InUse);
    EXPECT_FALSE(out.detail.isEmpty());
    EXPECT_EQ(correctedRows().toInt(), 0) << "the other's attachment lives on, on the database as it was";
    EXPECT_TRUE(QFile::exists(candidate));
    releaseOtherWorkstation();
    // Alone, it goes.
    ASSERT_TRUE(replaceLiveDatabase({candidate, dbPath, archive.path(), db::ConnectOptions::fromSettings()}, nullptr).ok());
    EXPECT_EQ(correctedRows().toInt(), 1);
}

TEST_F(SupportExchangeTest, StoppedTransferLeavesNothingBehind)
{
    FtpTestServer::Options o{serverRoot.path().toStdString()};
    o.stallAfterBytes = 32 * 1024;
    server = std::make_unique<FtpTestServer>(o);
    QTemporaryDir reports;
    const QString big = reports.filePath(QStringLiteral("big.xml"));
    {
        QFile f(big);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4 * 1024 * 1024, 'x'));
    }
    std::atomic<bool> stop{false};
    Progress p;
    p.cancelled = [&] { return stop.load(); };
    std::thread canceller([&] {
        for (QDeadlineTimer stalled(test::kSlowMachineMs); server->stalledBytes() == 0 && !stalled.hasExpired();)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        stop = true;
    });
    // The contact file is small and gets through; the stall comes with the report.
    FileSendInput in{ftp(), {QStringLiteral("a"), uin, QStringLiteral("b"), QStringLiteral("c"), {}}, {big}, work.path(), 1};
    const Outcome out = sendFiles(in, p);
    canceller.join();
    EXPECT_EQ(out.kind, Outcome::Kind::Cancelled);
    EXPECT_TRUE(workFiles().isEmpty());
}

}  // namespace
