// The insurance-status exchange over HTTPS against a small server on 127.0.0.1 with a throwaway authority: what
// reaches the service, the reply file, a certificate from another authority, a proxy that refuses the log-in, the
// bound on the whole check, and the settings it reads.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include "fixtures/HttpTestServer.h"
#include "fixtures/HttpsTestServer.h"
#include "fixtures/TestEnv.h"
#include "fixtures/Timing.h"
#include "platform/core/Folders.h"
#include "platform/core/Settings.h"
#include "status/StatusExchange.h"

using namespace quorvel;
using namespace quorvel::online;
using test::HttpsTestServer;

namespace {

const QString kPassword = QStringLiteral("QZ7PASSWORD0042");
const QString kFile = QStringLiteral("7501020018_05032026.xml");

HealthStatusRequest sampleRequest()
{
    HealthStatusRequest r;
    r.personalNumber = QStringLiteral("7501020018");
    r.rczNumber = QStringLiteral("2201123456");
    r.userName = QStringLiteral("123456789");
    r.password = kPassword;
    r.requestTime = QDateTime(QDate(2026, 3, 5), QTime(9, 7, 4));
    return r;
}

QByteArray answer(const char* status)
{
    return QByteArray("<ns0:PisAnswer xmlns:ns0=\"response.ws.nhif\">\n<ns0:Status>") + status +
           "</ns0:Status><ns0:GN>Иван</ns0:GN><ns0:FN>Георгиев</ns0:FN></ns0:PisAnswer>";
}

class StatusExchangeTest : public ::testing::Test {
protected:
    StatusTransport transportTo(const HttpsTestServer& server, const QString& caFile = {})
    {
        StatusTransport t;
        t.service.url = statusServiceUrl(QStringLiteral("localhost:%1").arg(server.port()));
        t.service.caFile = caFile.isEmpty() ? server.caFile() : caFile;
        t.service.timeoutSeconds = 5;
        return t;
    }
    QString folder() const { return replyFolder(); }
    bool replyExists() const { return QFile::exists(Folders::join(folder(), kFile)); }

    test::TempHome home;
};

}  // namespace

TEST_F(StatusExchangeTest, TheRequestReachesTheServiceAndTheAnswerIsKept)
{
    HttpsTestServer server;
    server.enqueue({200, answer("5")});
    server.enqueue({200, answer("1")});
    const auto r = exchangeStatus(sampleRequest(), CheckForm::Worker, statusPoster(transportTo(server)), folder(), kFile);

    EXPECT_EQ(r.check.status, InsuranceStatus::Insured);
    EXPECT_EQ(r.check.messages.caption, "Пациентът е здравно осигурен!");
    const auto got = server.received();
    ASSERT_EQ(got.size(), 2u);
    const QString url = QStringLiteral("https://localhost:%1/nhif/NhifStatus5Port").arg(server.port());
    for (const auto& req : got) {
        EXPECT_EQ(req.method, "POST");
        EXPECT_EQ(req.target, "/nhif/NhifStatus5Port");
        EXPECT_EQ(req.headers.at("content-type"), "text/xml");
        EXPECT_EQ(QString::fromStdString(req.headers.at("referer")), url);
    }
    EXPECT_EQ(got[0].body, sampleRequest().body(StatusRequestKind::First));
    EXPECT_EQ(got[1].body, sampleRequest().body(StatusRequestKind::Repeat));

    // One file, the repeat's answer, and no buffer file anywhere beside it.
    ASSERT_TRUE(r.fileWritten);
    QFile f(Folders::join(folder(), kFile));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), replyFileContent(answer("1")));
    EXPECT_EQ(QDir(folder()).entryList(QDir::Files), QStringList{kFile});
}

// Refused connections and a server that trusts nobody's certificate but its own authority's: both posts fail,
// nothing is kept, and nothing reached a server whose certificate did not verify.
TEST_F(StatusExchangeTest, UnreachableOrUnverifiedServiceIsNoConnection)
{
    HttpsTestServer server;
    HttpsTestServer other;  // another throwaway authority
    HttpsTestServer misnamed({}, HttpsTestServer::Certificate{{"status.example"}, {}});
    StatusTransport refused = transportTo(server);
    refused.service.url = statusServiceUrl(QStringLiteral("127.0.0.1:1"));
    const StatusTransport foreign = transportTo(server, other.caFile());
    const StatusTransport wrongName = transportTo(misnamed);
    StatusTransport noHost = transportTo(server);
    noHost.service.url.clear();

    for (const StatusTransport* t : std::initializer_list<const StatusTransport*>{&refused, &foreign, &wrongName, &noHost}) {
        const auto r = exchangeStatus(sampleRequest(), CheckForm::Window, statusPoster(*t), folder(), kFile);
        EXPECT_FALSE(r.check.connected) << t->service.url.toStdString();
        EXPECT_TRUE(r.check.messages.askToStop);
        EXPECT_EQ(r.check.messages.caption,
                  "Липсва връзка със сървъра на НАП! Проверката за осигурителен статус не е извършена!");
        EXPECT_FALSE(r.fileWritten);
        EXPECT_FALSE(replyExists());
    }
    EXPECT_TRUE(server.received().empty());
    EXPECT_TRUE(misnamed.received().empty());
}

// An answer with an error status is a failed post like a refused connection; an unexpected body that came as an
// answer is kept as it came and read as no status.
TEST_F(StatusExchangeTest, ErrorStatusRetriesOnceAndAnUnexpectedBodyIsKept)
{
    HttpsTestServer server;
    server.enqueue({500, "<html>Internal error</html>"});
    server.enqueue({200, "<html><body>Proxy error</body></html>"});
    const auto r = exchangeStatus(sampleRequest(), CheckForm::Window, statusPoster(transportTo(server)), folder(), kFile);
    EXPECT_EQ(server.received().size(), 2u);
    EXPECT_TRUE(r.check.connected);
    EXPECT_EQ(r.check.status, InsuranceStatus::NoStatus);
    EXPECT_EQ(r.check.messages.caption, "Липсва информация за осигурителния статус!");
    QFile f(Folders::join(folder(), kFile));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "<html><body>Proxy error</body></html>\r\n\r\n");
}

TEST_F(StatusExchangeTest, AProxyThatRefusesTheLogInIsPassedBy)
{
    test::HttpTestServer proxy([](const std::string&) { return test::HttpTestServer::Reply{407, {}}; });
    HttpsTestServer server;
    server.enqueue({200, answer("5")});
    server.enqueue({200, answer("2")});
    StatusTransport t = transportTo(server);
    t.proxy = {QStringLiteral("127.0.0.1"), proxy.port(), QStringLiteral("clinic"), QStringLiteral("wrong")};
    const auto r = exchangeStatus(sampleRequest(), CheckForm::Worker, statusPoster(t), folder(), kFile);

    EXPECT_EQ(r.check.status, InsuranceStatus::NotInsured);
    EXPECT_EQ(server.received().size(), 2u);
    // The proxy was asked once; the repeat went straight to the service.
    ASSERT_EQ(proxy.requests().size(), 1u);
    EXPECT_EQ(proxy.requests()[0].rfind("CONNECT localhost:", 0), 0u) << proxy.requests()[0];
}

TEST_F(StatusExchangeTest, TheWholeCheckEndsWithinItsLimit)
{
    HttpsTestServer server;
    server.enqueue({200, {}, 0, true});
    server.enqueue({200, {}, 0, true});
    StatusTransport t = transportTo(server);
    t.service.timeoutSeconds = 1;
    QElapsedTimer clock;
    clock.start();
    const auto r = exchangeStatus(sampleRequest(), CheckForm::Window, statusPoster(t), folder(), kFile);
    // The first post took the whole limit: the one more that a failed post gets is not made (on a slow machine
    // even the first may have ended before its request was through). The check's limit begins when the poster is
    // made, within the span taken here, and the check ends at it, not at a longer one.
    EXPECT_LE(server.received().size(), 1u) << "a post after the check's limit";
    EXPECT_GE(clock.elapsed(), t.service.timeoutSeconds * 1000);
    EXPECT_LT(clock.elapsed(), t.service.timeoutSeconds * 1000 + test::kSpanMarginMs);
    EXPECT_FALSE(r.check.connected);
    EXPECT_FALSE(replyExists());
}

TEST_F(StatusExchangeTest, SettingsNameTheServiceAndCanOnlyShortenTheLimit)
{
    Settings::setValue(kStatusUserKey, QStringLiteral(" 123456789 "));
    Settings::setValue(kStatusPasswordKey, kPassword);
    Settings::setValue(kStatusCaFileKey, QStringLiteral("/etc/quorvel/nra.pem"));
    const struct {
        const char* host;
        QVariant limit;
        const char* url;
        int seconds;
    } cases[] = {
        {"status.example", {}, "https://status.example:4445/nhif/NhifStatus5Port", 20},
        {"status.example:8443", 5, "https://status.example:8443/nhif/NhifStatus5Port", 5},
        {"", 60, "", 20},
        {"10.1.1.1", 0, "https://10.1.1.1:4445/nhif/NhifStatus5Port", 20},
        {"10.1.1.1", -3, "https://10.1.1.1:4445/nhif/NhifStatus5Port", 20},
    };
    for (const auto& c : cases) {
        Settings::setValue(kStatusHostKey, QString::fromLatin1(c.host));
        Settings::setValue(kStatusTimeoutKey, c.limit);
        const StatusService s = StatusService::fromSettings();
        EXPECT_EQ(s.url, QString::fromLatin1(c.url)) << c.host;
        EXPECT_EQ(s.timeoutSeconds, c.seconds) << c.host;
        EXPECT_EQ(s.userName, "123456789");
        EXPECT_EQ(s.password, kPassword);
        EXPECT_EQ(s.caFile, "/etc/quorvel/nra.pem");
    }
}
