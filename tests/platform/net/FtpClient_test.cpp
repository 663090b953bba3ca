/*
 * Runs the FTP client against a server started by the test and checks both ends: the FtpResult the
 * caller gets, and what the server recorded or has on disk below its root. The cases cover upload,
 * download and removal over TLS, refused log-ins and names, a server that cannot be reached, and a
 * cancel in mid-transfer. The order is folder, server, settings, client, since the server is given
 * the folder's path and the settings take their port and CA file from the server. FtpFixture does
 * this for the default server options; cases that need others build their own server.
 */
#include "platform/net/FtpClient.h"

#include "fixtures/FtpTestServer.h"
#include "fixtures/TlsRefusals.h"
#include "fixtures/TestEnv.h"
#include "fixtures/Timing.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <thread>

using quorvel::net::FtpClient;
using quorvel::net::FtpProgress;
using quorvel::net::FtpResult;
using quorvel::net::FtpSettings;
using quorvel::test::FtpTestServer;

namespace {

// A file of the given bytes in dir; its path.
QString fileWith(const QTemporaryDir& dir, const QString& name, const QByteArray& data)
{
    // The file is closed when f leaves scope, so the data is flushed before the caller uses the
    // path. EXPECT is used because ASSERT cannot stand in a function that returns a value.
    QFile f(dir.filePath(name));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
    return f.fileName();
}

// The account of the test server, trusting its authority.
FtpSettings accountAt(const FtpTestServer& server)
{
    FtpSettings s;
    s.host = QStringLiteral("127.0.0.1");
    s.port = server.port();
    s.user = QStringLiteral("support");
    s.password = QStringLiteral("secret");
    s.caFile = server.caFile();
    s.connectTimeoutSeconds = 5;
    return s;
}

// Members are built in the order written and destroyed in reverse: serverRoot exists before the
// server is given its path, and the server is gone before the folder is removed.
struct FtpFixture : ::testing::Test {
    QTemporaryDir serverRoot, local;
    FtpTestServer server{FtpTestServer::Options{serverRoot.path().toStdString()}};

    FtpSettings settings(const QString& password = QStringLiteral("secret")) const
    {
        FtpSettings s = accountAt(server);
        s.password = password;
        return s;
    }
    QString writeLocal(const QString& name, const QByteArray& data) const { return fileWith(local, name, data); }
    // A file that cannot be opened reads as empty, so only a comparison with non-empty content
    // also proves that the file exists.
    static QByteArray read(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

TEST_F(FtpFixture, UploadSendsTheFileByteForByteUnderItsBaseName)
{
    QByteArray data;
    // Byte i is i % 256, so every byte value occurs, NUL, CR and LF among them; the last, i =
    // 299999, is 223.
    for (int i = 0; i < 300000; ++i) data.append(static_cast<char>(i % 256));
    data.append("\r\n\n\r");  // a binary transfer keeps line ends as they are
    const QString path = writeLocal(QStringLiteral("report with blanks.xml"), data);
    std::vector<qint64> seen;
    FtpProgress progress;
    progress.report = [&](qint64 done, qint64) { seen.push_back(done); };

    // With no remote name given, the file must arrive under its local base name, blanks included.
    const FtpResult r = FtpClient(settings()).upload(path, {}, progress);

    ASSERT_TRUE(r.ok()) << r.error.toStdString();
    EXPECT_EQ(read(QDir(serverRoot.path()).filePath(QStringLiteral("report with blanks.xml"))), data);
    ASSERT_EQ(server.record().stored, std::vector<std::string>{"report with blanks.xml"});
    ASSERT_FALSE(seen.empty());
    // The last report has to reach the full size: 300000 bytes from the loop and the 4 line-end
    // bytes make 300004.
    EXPECT_EQ(seen.back(), data.size());
    EXPECT_TRUE(server.record().secured) << "the log-in and the commands go encrypted";
    EXPECT_TRUE(server.record().dataSecured) << "and so does the file";
}

// A server that cannot do TLS, or one whose certificate does not hold, is left before the log-in: no user name, no
// password and no file reaches it, and the caller learns why in words that name the server.
TEST(FtpClientTls, NoSecureChannelNoLogInNoFile)
{
    for (const quorvel::test::TlsRefusal& c : quorvel::test::tlsRefusals()) {
        SCOPED_TRACE(c.what);
        QTemporaryDir root, local;
        FtpTestServer::Options o{root.path().toStdString()};
        o.tls = c.mode;
        FtpTestServer server(o);
        const QString copy = fileWith(local, QStringLiteral("2222222222Med.gdb"), "every patient's record");
        FtpSettings s = accountAt(server);
        // Without the CA file the client is not told of the authority behind the server's
        // certificate.
        if (!c.trustTheServer) s.caFile.clear();
        s.implicitTls = c.clientImplicit;

        const FtpResult sent = FtpClient(s).upload(copy);
        const FtpResult fetched = FtpClient(s).download({}, QStringLiteral("x"), local.filePath(QStringLiteral("y")));
        const FtpResult removed = FtpClient(s).remove({}, QStringLiteral("x"));

        for (const FtpResult& r : {sent, fetched, removed}) {
            EXPECT_EQ(r.outcome, FtpResult::Outcome::NotSecure);
            EXPECT_EQ(r.tls, c.problem);
            EXPECT_EQ(r.error, quorvel::test::tlsRefusalText(c));
        }
        const FtpTestServer::Record record = server.record();
        // Shows that the client did reach the server; otherwise the missing commands below would
        // prove nothing.
        EXPECT_GT(record.connections, 0);
        EXPECT_EQ(quorvel::test::firstCommandOf(record.commands, {"USER", "PASS", "STOR", "RETR", "DELE"}), "");
        EXPECT_TRUE(record.stored.empty());
        EXPECT_TRUE(QDir(root.path()).entryList(QDir::Files).isEmpty());
    }
}

TEST(FtpClientTls, FtpsFromTheFirstByte)
{
    QTemporaryDir root, local;
    FtpTestServer::Options o{root.path().toStdString()};
    o.tls = quorvel::test::TlsMode::Implicit;
    FtpTestServer server(o);
    FtpSettings s = accountAt(server);
    // Set on both sides: the handshake then comes before any FTP command, so there is no upgrade
    // step.
    s.implicitTls = true;
    const FtpResult r = FtpClient(s).upload(fileWith(local, QStringLiteral("a.xml"), "report"));
    ASSERT_TRUE(r.ok()) << r.error.toStdString();
    EXPECT_FALSE(server.record().authAsked) << "encrypted from the start, nothing to ask for";
    EXPECT_TRUE(server.record().dataSecured);
    QFile stored(QDir(root.path()).filePath(QStringLiteral("a.xml")));
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    EXPECT_EQ(stored.readAll(), QByteArray("report"));
}

TEST_F(FtpFixture, RefusedLoginIsReportedAndNothingIsStored)
{
    const QString path = writeLocal(QStringLiteral("a.txt"), "x");
    // Only the password is wrong. The CA file is still the right one, so the attempt gets past TLS
    // and ends as LoginRefused, not NotSecure.
    const FtpResult r = FtpClient(settings(QStringLiteral("wrong"))).upload(path);
    EXPECT_EQ(r.outcome, FtpResult::Outcome::LoginRefused);
    EXPECT_TRUE(server.record().stored.empty());
    EXPECT_TRUE(server.record().logins.empty());
}

TEST_F(FtpFixture, DownloadGoesThroughTheFoldersAndMissingFileLeavesTargetAlone)
{
    QDir(serverRoot.path()).mkpath(QStringLiteral("work/123/OutSanvoroDB"));
    QFile f(QDir(serverRoot.path()).filePath(QStringLiteral("work/123/OutSanvoroDB/sanvoro.gdb")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("corrected");
    // Closing flushes the content before the server reads it; f itself stays in use for its path.
    f.close();
    const QString target = local.filePath(QStringLiteral("sanvoro.gdb"));
    const QStringList folders{QStringLiteral("work"), QStringLiteral("123"), QStringLiteral("OutSanvoroDB")};

    ASSERT_TRUE(FtpClient(settings()).download(folders, QStringLiteral("sanvoro.gdb"), target).ok());
    EXPECT_EQ(read(target), QByteArray("corrected"));
    EXPECT_FALSE(quorvel::test::othersMayRead(target)) << "a fetched database is the practice account's alone";

    // Another practice's folder holds nothing: the earlier file stays, no partial file appears.
    const FtpResult missing = FtpClient(settings()).download(
        {QStringLiteral("work"), QStringLiteral("999"), QStringLiteral("OutSanvoroDB")}, QStringLiteral("sanvoro.gdb"), target);
    EXPECT_EQ(missing.outcome, FtpResult::Outcome::NotFound);
    EXPECT_EQ(read(target), QByteArray("corrected"));
    // The listing is compared whole, so a leftover under a second visible name fails too.
    EXPECT_EQ(QDir(local.path()).entryList(QDir::Files), QStringList{QStringLiteral("sanvoro.gdb")});

    ASSERT_TRUE(FtpClient(settings()).remove(folders, QStringLiteral("sanvoro.gdb")).ok());
    // exists() looks at the disk again, so this sees the deletion made through the server.
    EXPECT_FALSE(f.exists());
    EXPECT_EQ(FtpClient(settings()).remove(folders, QStringLiteral("sanvoro.gdb")).outcome, FtpResult::Outcome::NotFound);
}

TEST_F(FtpFixture, NamesThatCouldSteerTheServerAreRefusedBeforeAnyConnection)
{
    const QString path = writeLocal(QStringLiteral("a.txt"), "x");
    // Each name would do more than name one file: ".." climbs out of the folder, a slash or
    // backslash separates folders, and the line break would end the command and start a second
    // one, "DELE b".
    for (const QString& bad : {QStringLiteral("../a.txt"), QStringLiteral("a\r\nDELE b"), QStringLiteral(".."),
                               QStringLiteral("sub/a.txt"), QStringLiteral("a\\b")}) {
        SCOPED_TRACE(bad.toStdString());
        EXPECT_FALSE(FtpClient::isSafeName(bad));
        // The local file exists, so the failure comes from the remote name and not from a missing
        // source.
        EXPECT_EQ(FtpClient(settings()).upload(path, bad).outcome, FtpResult::Outcome::Failed);
        EXPECT_EQ(FtpClient(settings()).download({bad}, QStringLiteral("x"), local.filePath(QStringLiteral("y"))).outcome,
                  FtpResult::Outcome::Failed);
    }
    // Counted after the loop: five names with an upload and a download each, ten calls without one
    // connection.
    EXPECT_EQ(server.record().connections, 0);
    EXPECT_TRUE(FtpClient::isSafeName(QStringLiteral("отчет 2024.xml")));
}

TEST(FtpClient, UnconfiguredOrUnreachableServerFails)
{
    EXPECT_EQ(FtpClient(FtpSettings{}).upload(QStringLiteral("/etc/hostname")).outcome, FtpResult::Outcome::Failed);
    FtpSettings s;
    s.host = QStringLiteral("127.0.0.1");
    s.port = 1;  // nothing listens there
    s.connectTimeoutSeconds = 2;
    const FtpResult r = FtpClient(s).upload(QStringLiteral("/etc/hostname"));
    EXPECT_EQ(r.outcome, FtpResult::Outcome::Failed);
    EXPECT_FALSE(r.error.isEmpty());
}

TEST(FtpClientCancel, CancelStopsAStalledUploadQuickly)
{
    QTemporaryDir root, local;
    FtpTestServer::Options o{root.path().toStdString()};
    o.stallAfterBytes = 64 * 1024;
    FtpTestServer server(o);
    QFile f(local.filePath(QStringLiteral("big.bin")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // 8 MiB is 128 times the 64 KiB at which the server is set to stall, so the upload is far from
    // done when the cancel comes.
    f.write(QByteArray(8 * 1024 * 1024, 'x'));
    f.close();
    const FtpSettings s = accountAt(server);
    // Atomic because the canceller thread sets it while the upload asks for it through the
    // callback.
    std::atomic<bool> stop{false};
    FtpProgress progress;
    progress.cancelled = [&] { return stop.load(); };
    std::chrono::steady_clock::time_point cancelledAt{};
    std::thread canceller([&] {
        // If the stall never shows, the cancel still comes after this limit, so the test ends and
        // the check on stalledBytes reports it.
        const QDeadlineTimer stalled(quorvel::test::kSlowMachineMs);
        while (server.stalledBytes() == 0 && !stalled.hasExpired())
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // Taken before the flag is set, so the measured span covers the client's whole reaction.
        cancelledAt = std::chrono::steady_clock::now();
        stop = true;
    });
    const FtpResult r = FtpClient(s).upload(f.fileName(), {}, progress);
    const auto ended = std::chrono::steady_clock::now();
    // cancelledAt is a plain variable written by the other thread; it may be read only after this
    // join. The end time is taken before it, so waiting for the thread does not count.
    canceller.join();
    EXPECT_EQ(r.outcome, FtpResult::Outcome::Cancelled);
    EXPECT_GT(server.stalledBytes(), 0) << "cancelled mid-transfer";
    // The cancel is asked often while the transfer runs; one it did not stop would end only at the stall limit.
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(ended - cancelledAt).count(),
              quorvel::test::kSpanMarginMs);
}

}  // namespace
