// Posting the record of a printed specialist referral to the maker's web service, against small HTTPS servers on
// 127.0.0.1: one post per print with its own record, the UTF-8 body under its declaration, one retry and no
// message when the server fails, no buffer file left, nothing while off line, and a server whose certificate
// cannot be verified gets nothing.
#include <gtest/gtest.h>

#include <QDir>
#include <QStringDecoder>
#include <atomic>

#include "fixtures/HttpsTestServer.h"
#include "fixtures/TestEnv.h"
#include "fixtures/Timing.h"
#include "online/MakerService.h"
#include "online/NapToServerThread.h"
#include "online/Registration.h"
#include "platform/core/Folders.h"
#include "platform/core/Settings.h"
#include "platform/os/NetworkProbe.h"
#include "platform/ui/Messages.h"
#include "shell/CommonVar.h"
#include "shell/Seams.h"

using namespace quorvel;
using test::HttpsTestServer;

namespace {

const std::string kResourcePath = "/QuorvelWeb/QuorvelNet/NetQuorvel.dll/RegSIMPNap.xml";

QString record(int number)
{
    return QStringLiteral("<RECORD><DOCTOR><FNAME>Георги</FNAME></DOCTOR><SIMPNAP><NAPNUM>%1</NAPNUM></SIMPNAP></RECORD>")
        .arg(number);
}

class NapPostTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetCommonVar();
        os::NetworkProbe::setOverride(true);
        registerOnlineObjects();
    }
    void TearDown() override
    {
        EXPECT_TRUE(online::NapToServerThread::waitForIdle(test::kSlowMachineMs));
        os::NetworkProbe::setOverride(std::nullopt);
        seams::resetAll();
        ResetCommonVar();
    }
    static void serveOn(const QString& host) { Settings::setValue(online::kMakerServiceHostKey, host); }
    // A bare host, as the README writes it, with the server's authority trusted.
    static void serveOn(const HttpsTestServer& server)
    {
        serveOn(QStringLiteral("127.0.0.1:%1").arg(server.port()));
        Settings::setValue(online::kMakerCaFileKey, server.caFile());
    }
    static QStringList buffers()
    {
        return QDir(Folders::userDataDir()).entryList({QStringLiteral("SendSIMPBuf*")}, QDir::Files);
    }

    test::TempHome home;
    ui::RecordingSink messages;
};

}  // namespace

TEST_F(NapPostTest, EachPrintPostsItsOwnRecordInUtf8UnderTheDeclaration)
{
    HttpsTestServer server([](const HttpsTestServer::Request&) { return HttpsTestServer::Reply{200, "<ANSWER>OK</ANSWER>"}; });
    serveOn(server);
    // Two prints in quick succession through the seam the print uses.
    seams::call(seams::PostSimpNapRecord, record(17));
    seams::call(seams::PostSimpNapRecord, record(18));
    ASSERT_TRUE(online::NapToServerThread::waitForIdle(test::kSlowMachineMs));

    const auto got = server.received();
    ASSERT_EQ(got.size(), 2u);
    QStringList bodies;
    for (const auto& r : got) {
        EXPECT_EQ(r.method, "POST");
        EXPECT_EQ(r.target, kResourcePath);
        EXPECT_EQ(r.headers.at("content-type"), "text/xml");
        QStringDecoder utf8(QStringDecoder::Utf8);
        bodies << utf8(r.body);
        EXPECT_FALSE(utf8.hasError());
    }
    bodies.sort();
    EXPECT_EQ(bodies, QStringList({"<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + record(17),
                                   "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + record(18)}));
    EXPECT_TRUE(buffers().isEmpty()) << buffers().join(' ').toStdString();
    EXPECT_TRUE(messages.texts().isEmpty());
}

TEST_F(NapPostTest, AFailingServerGetsOneRetryAndNobodyIsTold)
{
    struct Case {
        const char* name;
        std::vector<int> statuses;  // 0: the server closes without a word
        size_t requests;
    };
    const Case cases[] = {
        {"server error, then accepted", {500, 200}, 2},
        {"closed, then accepted", {0, 200}, 2},
        {"refused twice: kept in the outbox", {503, 503, 200}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::atomic<size_t> n{0};
        HttpsTestServer server([&](const HttpsTestServer::Request&) {
            const int status = c.statuses[std::min(n++, c.statuses.size() - 1)];
            HttpsTestServer::Reply r;
            r.status = status;
            r.closeWithoutReply = status == 0;
            return r;
        });
        serveOn(server);
        online::NapToServerThread::post(record(17));
        ASSERT_TRUE(online::NapToServerThread::waitForIdle(test::kSlowMachineMs));
        EXPECT_EQ(server.received().size(), c.requests);
        EXPECT_TRUE(buffers().isEmpty());
    }
    EXPECT_TRUE(messages.texts().isEmpty());
}

TEST_F(NapPostTest, NothingGoesOutOffLineOrWithoutAHost)
{
    HttpsTestServer server;
    serveOn(server);
    os::NetworkProbe::setOverride(false);
    online::NapToServerThread::post(record(17));
    ASSERT_TRUE(online::NapToServerThread::waitForIdle(test::kSlowMachineMs));
    EXPECT_TRUE(server.received().empty());

    os::NetworkProbe::setOverride(true);
    serveOn(QString());
    online::NapToServerThread::post(record(17));
    ASSERT_TRUE(online::NapToServerThread::waitForIdle(test::kSlowMachineMs));
    EXPECT_TRUE(server.received().empty());
    EXPECT_TRUE(buffers().isEmpty());
}

TEST_F(NapPostTest, OverHttpsAServerThatCannotBeVerifiedGetsNothing)
{
    // The server's certificate is signed by an authority of its own that this computer does not trust.
    HttpsTestServer server;
    serveOn(QStringLiteral("https://localhost:%1").arg(server.port()));
    online::NapToServerThread::post(record(17));
    ASSERT_TRUE(online::NapToServerThread::waitForIdle(test::kSlowMachineMs));
    EXPECT_TRUE(server.received().empty());
    EXPECT_GE(server.failedHandshakes(), 1);
    EXPECT_TRUE(buffers().isEmpty());
    EXPECT_TRUE(messages.texts().isEmpty());
}
