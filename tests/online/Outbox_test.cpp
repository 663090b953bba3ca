// The outbox of the posts to the maker's web service, against a small HTTPS server on 127.0.0.1: a post that fails
// twice (or is made off line) is kept where only its owner can read it, goes out oldest first before the next
// post of either kind once the server is back, and is removed when delivered; posts of both kinds made at once
// each reach the server whole.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <atomic>
#include <set>

#include "fixtures/HttpsTestServer.h"
#include "fixtures/TestEnv.h"
#include "fixtures/Timing.h"
#include "online/AmbLToServTh.h"
#include "online/NapToServerThread.h"
#include "online/Outbox.h"
#include "platform/core/Settings.h"
#include "platform/os/NetworkProbe.h"
#include "platform/ui/Messages.h"
#include "shell/CommonVar.h"
#include "shell/Seams.h"

using namespace quorvel;
using test::HttpsTestServer;

namespace {

const std::string kSheets = "/QuorvelWeb/QuorvelNet/NetQuorvel.dll/RegAmbLNap.xml";
const std::string kReferrals = "/QuorvelWeb/QuorvelNet/NetQuorvel.dll/RegSIMPNap.xml";
const QByteArray kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

QString sheet(int n)
{
    return QStringLiteral("<AMBLIST><NUM>%1</NUM><ANAMNEZ>кашлица</ANAMNEZ></AMBLIST>").arg(n);
}
QString referral(int n)
{
    return QStringLiteral("<RECORD><SIMPNAP><NAPNUM>%1</NAPNUM></SIMPNAP></RECORD>").arg(n);
}

class OutboxTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetCommonVar();
        os::NetworkProbe::setOverride(true);
    }
    void TearDown() override
    {
        idle();
        os::NetworkProbe::setOverride(std::nullopt);
        seams::resetAll();
        ResetCommonVar();
    }
    static void idle()
    {
        ASSERT_TRUE(online::AmbLToServTh::waitForIdle(test::kSlowMachineMs));
        ASSERT_TRUE(online::NapToServerThread::waitForIdle(test::kSlowMachineMs));
    }
    static void serveOn(const HttpsTestServer& server)
    {
        Settings::setValue(online::kMakerServiceHostKey, QStringLiteral("127.0.0.1:%1").arg(server.port()));
        Settings::setValue(online::kMakerCaFileKey, server.caFile());
    }
    // (resource, body) of every request the server read, in order.
    static std::vector<std::pair<std::string, QByteArray>> got(const HttpsTestServer& server)
    {
        std::vector<std::pair<std::string, QByteArray>> out;
        for (const auto& r : server.received()) out.emplace_back(r.target, r.body);
        return out;
    }

    test::TempHome home;
    ui::RecordingSink messages;
};

}  // namespace

TEST_F(OutboxTest, FailedPostsWaitOwnerOnlyAndGoOutOldestFirstBeforeTheNextPost)
{
    {
        // The server is down: both kinds are tried twice and kept, in the order they were made.
        HttpsTestServer down([](const HttpsTestServer::Request&) { return HttpsTestServer::Reply{503, {}}; });
        serveOn(down);
        online::AmbLToServTh::post(sheet(1));
        idle();
        online::NapToServerThread::post(referral(2));
        idle();
        // The sheet twice; then, at the referral, the waiting sheet twice more and the referral kept untried, so
        // that it cannot overtake the older one.
        const auto tried = got(down);
        ASSERT_EQ(tried.size(), 4u);
        for (const auto& [target, body] : tried) EXPECT_EQ(target, kSheets);
        ASSERT_EQ(online::outbox::pending().size(), 2);
        const QFileInfo dir(online::outbox::folder());
        EXPECT_EQ(dir.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::ExeGroup | QFile::ExeOther), 0);
        for (const QString& name : online::outbox::pending()) {
            const QFileInfo f(QDir(online::outbox::folder()).filePath(name));
            EXPECT_EQ(f.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
                      0);
        }
    }
    // Back up: the next post of either kind first sends the waiting ones, oldest first, then itself.
    HttpsTestServer up([](const HttpsTestServer::Request&) { return HttpsTestServer::Reply{200, "<ANSWER>OK</ANSWER>"}; });
    serveOn(up);
    online::AmbLToServTh::post(sheet(3));
    idle();
    const auto sent = got(up);
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0], std::make_pair(kSheets, kDeclaration + sheet(1).toUtf8()));
    EXPECT_EQ(sent[1], std::make_pair(kReferrals, kDeclaration + referral(2).toUtf8()));
    EXPECT_EQ(sent[2], std::make_pair(kSheets, kDeclaration + sheet(3).toUtf8()));
    EXPECT_TRUE(online::outbox::pending().isEmpty());
    EXPECT_TRUE(messages.texts().isEmpty());
}

TEST_F(OutboxTest, APostMadeOffLineWaitsForTheNextOneOnLine)
{
    HttpsTestServer server([](const HttpsTestServer::Request&) { return HttpsTestServer::Reply{200, {}}; });
    serveOn(server);
    os::NetworkProbe::setOverride(false);
    online::NapToServerThread::post(referral(5));
    idle();
    EXPECT_TRUE(server.received().empty());
    EXPECT_EQ(online::outbox::pending().size(), 1);

    os::NetworkProbe::setOverride(true);
    online::NapToServerThread::post(referral(6));
    idle();
    const auto sent = got(server);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].second, kDeclaration + referral(5).toUtf8());
    EXPECT_EQ(sent[1].second, kDeclaration + referral(6).toUtf8());
    EXPECT_TRUE(online::outbox::pending().isEmpty());
}

TEST_F(OutboxTest, AKeptFileNamingAnotherResourceIsDiscardedUnsent)
{
    QDir().mkpath(online::outbox::folder());
    test::writeFile(QDir(online::outbox::folder()).filePath("00000000000001-0000000000.post"),
                    "../../etc/passwd\n<X/>");
    HttpsTestServer server([](const HttpsTestServer::Request&) { return HttpsTestServer::Reply{200, {}}; });
    serveOn(server);
    online::NapToServerThread::post(referral(7));
    idle();
    const auto sent = got(server);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].first, kReferrals);
    EXPECT_TRUE(online::outbox::pending().isEmpty());
}

TEST_F(OutboxTest, PostsOfBothKindsMadeAtOnceEachArriveWhole)
{
    HttpsTestServer server([](const HttpsTestServer::Request&) { return HttpsTestServer::Reply{200, {}}; });
    serveOn(server);
    std::set<QByteArray> expected;
    for (int i = 0; i < 8; ++i) {
        online::AmbLToServTh::post(sheet(100 + i));
        online::NapToServerThread::post(referral(200 + i));
        expected.insert(kDeclaration + sheet(100 + i).toUtf8());
        expected.insert(kDeclaration + referral(200 + i).toUtf8());
    }
    idle();
    std::set<QByteArray> bodies;
    for (const auto& [target, body] : got(server)) {
        const bool isSheet = body.contains("<AMBLIST>");
        EXPECT_EQ(target, isSheet ? kSheets : kReferrals);
        bodies.insert(body);
    }
    EXPECT_EQ(bodies, expected);
    EXPECT_TRUE(online::outbox::pending().isEmpty());
}
