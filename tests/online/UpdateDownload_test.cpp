// The update files against small servers on 127.0.0.1: a list with a good, a bad and no signature, an error
// status, a closed connection, no announced name, a plain-http address, the site probe and the status file, and
// the streamed download that leaves an older file alone until the new one is complete, a slow line that keeps
// bringing the file for longer than the stall limit, and a server that stops sending half way.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include "fixtures/HttpTestServer.h"
#include "fixtures/HttpsTestServer.h"
#include "fixtures/Timing.h"
#include "online/UpdateDownload.h"
#include "online/UpdateSignature.h"
#include "UpdateTestKit.h"

using namespace quorvel;
using namespace quorvel::online;
using namespace quorvel::test;
using Status = DownloadResult::Status;

namespace {

const QByteArray kList = "100\t12,50\r\n101\t7,00\r\n";

class UpdateDownloadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        key.writePublic(dir.filePath("maker.pem"));
        server.downloadBase = https.url(QStringLiteral("/"));
        server.caFile = https.caFile();
        server.publicKeyFile = dir.filePath("maker.pem");
        server.userAgent = "quorveldesk/8003";
    }
    QString aktualiz() const { return dir.filePath("Aktualiz"); }
    QStringList files() const { return QDir(aktualiz()).entryList(QDir::Files); }

    QTemporaryDir dir;
    SigningKey key;
    // Replies by path: the list, and its signature when sigReply says so.
    HttpsTestServer::Reply listReply{200, kList};
    HttpsTestServer::Reply sigReply{404, {}};
    HttpsTestServer https{[this](const HttpsTestServer::Request& r) {
        return r.target.ends_with(".sig") ? sigReply : listReply;
    }};
    UpdateServer server;
};

TEST_F(UpdateDownloadTest, ListWithAndWithoutSignature)
{
    struct Case {
        const char* what;
        HttpsTestServer::Reply sig;
        Status status;
        bool fileLeft;
    };
    SigningKey stranger;
    const Case cases[] = {
        {"good signature", {200, key.sign(kList)}, Status::Ok, true},
        {"no signature published", {404, {}}, Status::Ok, true},
        {"signature of another key", {200, stranger.sign(kList)}, Status::BadSignature, false},
        {"signature of other bytes", {200, key.sign("100\t99,00\r\n")}, Status::BadSignature, false},
        // Only "not found" means that no signature is published; a signature that cannot be had leaves the list
        // unchecked, and an unchecked list is not applied.
        {"signature forbidden", {403, {}}, Status::SignatureUnchecked, false},
        {"server error on the signature", {500, {}}, Status::SignatureUnchecked, false},
        {"server closes on the signature", {0, {}}, Status::SignatureUnchecked, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sigReply = c.sig;
        sigReply.closeWithoutReply = c.sig.status == 0;
        const DownloadResult r = downloadUpdateFile(server, aktualiz(), QStringLiteral("MDD01032025.txt"), false);
        EXPECT_EQ(r.status, c.status) << r.error.toStdString();
        EXPECT_EQ(files(), c.fileLeft ? QStringList{"MDD01032025.txt"} : QStringList{});  // never a .sig left
        if (c.fileLeft) {
            EXPECT_EQ(readBytes(r.path), kList);
        }
        QFile::remove(r.path);
    }
    const auto received = https.received();
    ASSERT_GE(received.size(), 2u);
    EXPECT_EQ(received[0].target, "/quorveldown/MDD01032025.txt");
    EXPECT_EQ(received[1].target, "/quorveldown/MDD01032025.txt.sig");
    EXPECT_EQ(received[0].headers.at("user-agent"), "quorveldesk/8003");
}

TEST_F(UpdateDownloadTest, ProgramKeepsItsSignatureForTheInstaller)
{
    sigReply = {200, key.sign(kList)};
    const DownloadResult r = downloadUpdateFile(server, aktualiz(), QStringLiteral("ver8004.zip"), true);
    ASSERT_EQ(r.status, Status::Ok);
    EXPECT_EQ(files(), (QStringList{"ver8004.zip", "ver8004.zip.sig"}));
    EXPECT_TRUE(verifyDetachedSignature(r.path, r.path + ".sig", server.publicKeyFile));
}

TEST_F(UpdateDownloadTest, RefusalsLeaveNoFile)
{
    struct Case {
        const char* what;
        HttpsTestServer::Reply reply;
        Status status;
    };
    const Case cases[] = {
        {"error status", {404, "not here"}, Status::ServerError},
        {"server error", {500, {}}, Status::ServerError},
        {"closed without an answer", {200, {}, 0, false, true}, Status::Closed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDir().mkpath(aktualiz());
        writeBytes(QDir(aktualiz()).filePath("MDD01032025.txt"), "an older download of that name");
        listReply = c.reply;
        const DownloadResult r = downloadUpdateFile(server, aktualiz(), QStringLiteral("MDD01032025.txt"), false);
        EXPECT_EQ(r.status, c.status);
        EXPECT_TRUE(files().isEmpty());
    }
}

TEST_F(UpdateDownloadTest, NothingIsAskedWithoutANameOrOverPlainHttp)
{
    DownloadResult r = downloadUpdateFile(server, aktualiz(), QString(), false);
    EXPECT_EQ(r.status, Status::NoName);
    EXPECT_EQ(r.error, "Няма обявен файл за изтегляне.");
    EXPECT_TRUE(https.received().empty());

    HttpTestServer plain([](const std::string&) { return HttpTestServer::Reply{200, kList}; });
    server.downloadBase = QStringLiteral("http://127.0.0.1:%1/").arg(plain.port());
    r = downloadUpdateFile(server, aktualiz(), QStringLiteral("MDD01032025.txt"), false);
    EXPECT_EQ(r.status, Status::NotHttps);
    EXPECT_TRUE(plain.requests().empty());

    server.downloadBase = https.url(QStringLiteral("/"));
    r = downloadUpdateFile(server, aktualiz(), QStringLiteral("../MDD01032025.txt"), false);
    EXPECT_EQ(r.status, Status::Failed);
    EXPECT_TRUE(https.received().empty());
    EXPECT_TRUE(files().isEmpty());
}

TEST_F(UpdateDownloadTest, CertificateOfAnotherAuthorityIsAFailedConnection)
{
    HttpsTestServer other;
    server.caFile = other.caFile();
    const DownloadResult r = downloadUpdateFile(server, aktualiz(), QStringLiteral("MDD01032025.txt"), false);
    EXPECT_EQ(r.status, Status::Failed);
    EXPECT_TRUE(https.received().empty());
    EXPECT_TRUE(files().isEmpty());
}

TEST_F(UpdateDownloadTest, SiteProbeAndStatusFile)
{
    int probes = 0;
    HttpTestServer site([&](const std::string& target) {
        ++probes;
        return HttpTestServer::Reply{target == "/" ? 200 : 404, "welcome"};
    });
    server.siteUrl = QStringLiteral("http://127.0.0.1:%1/").arg(site.port());
    EXPECT_TRUE(hasUpdSiteConnection(server));
    EXPECT_EQ(site.requests(), std::vector<std::string>{"GET / HTTP/1.1"});
    server.siteUrl = QStringLiteral("http://127.0.0.1:1/");
    EXPECT_FALSE(hasUpdSiteConnection(server));
    server.siteUrl.clear();
    EXPECT_FALSE(hasUpdSiteConnection(server));

    const QString statusPath = dir.filePath("VerStat.txt");
    listReply = {200, "8004\n01032025\n"};
    EXPECT_EQ(fetchVersionStatus(server, statusPath), std::optional<QByteArray>("8004\n01032025\n"));
    EXPECT_EQ(readBytes(statusPath), "8004\n01032025\n");
    EXPECT_EQ(https.received().back().target, "/quorveldown/VerStat.txt");
    // No status today: yesterday's is no word on today's versions.
    listReply = {404, {}};
    EXPECT_EQ(fetchVersionStatus(server, statusPath), std::nullopt);
    EXPECT_FALSE(QFile::exists(statusPath));
}

TEST_F(UpdateDownloadTest, StreamedDownloadReplacesTheTargetOnlyWhenComplete)
{
    const QString target = dir.filePath("big.bin");
    writeBytes(target, "old");
    net::HttpFetchOptions o;
    o.extraCaFile = https.caFile();
    o.httpsOnly = true;
    QByteArray big(3 * 1024 * 1024, '\0');
    for (qsizetype i = 0; i < big.size(); ++i) big[i] = char(i * 7 + i / 1024);

    listReply = {500, "fail"};
    EXPECT_EQ(net::httpDownload(https.url("/big.bin"), target, o).outcome, net::HttpFetchResult::Outcome::HttpError);
    EXPECT_EQ(readBytes(target), "old");
    o.maxBytes = 1024;
    listReply = {200, big};
    EXPECT_EQ(net::httpDownload(https.url("/big.bin"), target, o).outcome, net::HttpFetchResult::Outcome::Failed);
    EXPECT_EQ(readBytes(target), "old");
    o.maxBytes = 64LL * 1024 * 1024;
    const net::HttpFetchResult r = net::httpDownload(https.url("/big.bin"), target, o);
    EXPECT_EQ(r.outcome, net::HttpFetchResult::Outcome::Ok);
    EXPECT_TRUE(r.body.isEmpty());
    EXPECT_EQ(readBytes(target), big);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), (QStringList{"big.bin", "maker.pem"}));  // no temporary left
}

// A slow line brings the file a piece at a time, at 500 bytes a second, for longer than the stall limit: what decides
// is that bytes keep coming, and the file is taken whole. A server that stops sending half way is given up once the
// limit has passed without a byte, and the stall is told as one, with its figures; nothing is kept.
TEST_F(UpdateDownloadTest, AFileThatKeepsComingSlowlyIsTakenAndAStallIsToldAsOne)
{
    server.stallSeconds = 2;
    QByteArray body;
    for (int i = 0; i < 2500; ++i) body.append(char('a' + i % 26));
    listReply = {200, body};
    listReply.trickleBytes = 50;
    listReply.trickleEveryMs = 100;
    sigReply = {200, key.sign(body)};
    QElapsedTimer t;
    t.start();
    DownloadResult r = downloadUpdateFile(server, aktualiz(), QStringLiteral("MDD01032025.txt"), false);
    ASSERT_EQ(r.status, Status::Ok) << r.error.toStdString();
    ASSERT_GT(t.elapsed(), server.stallSeconds * 1000) << "the file came for longer than the stall limit";
    EXPECT_EQ(readBytes(r.path), body);
    QFile::remove(r.path);

    listReply.stallAfterBytes = 999;
    r = downloadUpdateFile(server, aktualiz(), QStringLiteral("MDD01032025.txt"), false);
    EXPECT_EQ(r.status, Status::Failed);
    EXPECT_TRUE(r.error.contains(QStringLiteral("спря да изпраща"))) << r.error.toStdString();
    EXPECT_TRUE(r.error.contains(QStringLiteral("2 s"))) << r.error.toStdString();
    EXPECT_TRUE(r.error.contains(QStringLiteral("999 байта"))) << r.error.toStdString();
    // The silence that decided, from the last byte to the verdict on the program's clock: the limit, not more.
    EXPECT_GE(r.quietMs, server.stallSeconds * 1000) << "not before the limit";
    EXPECT_LT(r.quietMs, server.stallSeconds * 1000 + test::kSpanMarginMs);
    EXPECT_TRUE(files().isEmpty());
}

}  // namespace
