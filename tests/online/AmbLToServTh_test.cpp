// Posting a specialist's examination record to the maker's web service, against a small HTTPS server on 127.0.0.1
// with an authority of its own: the address (a plain host means https, an http address sends nothing), the body and
// its encoding, the one retry, the buffer file, the proxy that sees only the tunnel, and nothing at all while off
// line; and the whole way from a saved sheet to the server.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QXmlStreamReader>
#include <atomic>

#include "examination/AmbLRecord.h"
#include "fixtures/HttpTestServer.h"
#include "fixtures/HttpsTestServer.h"
#include "fixtures/ConsultantVisit.h"
#include "fixtures/TestEnv.h"
#include "fixtures/Timing.h"
#include "online/AmbLToServTh.h"
#include "online/MakerService.h"
#include "online/Outbox.h"
#include "online/Registration.h"
#include "platform/core/Folders.h"
#include "platform/core/Settings.h"
#include "platform/os/NetworkProbe.h"
#include "platform/ui/Messages.h"
#include "shell/CommonVar.h"
#include "shell/CommonVarHelpers.h"
#include "shell/Seams.h"

using namespace quorvel;
using test::HttpsTestServer;
using test::HttpTestServer;

namespace {

const std::string kResourcePath = "/QuorvelWeb/QuorvelNet/NetQuorvel.dll/RegAmbLNap.xml";
const QString kRecord = QStringLiteral("<RECORD><DOCTOR><FNAME>Иван</FNAME></DOCTOR></RECORD>");

class PostTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetCommonVar();
        os::NetworkProbe::setOverride(true);
        online::forgetNotSecureTold();
    }
    void TearDown() override
    {
        EXPECT_TRUE(online::AmbLToServTh::waitForIdle(test::kSlowMachineMs));
        os::NetworkProbe::setOverride(std::nullopt);
        seams::PostAmbLRecord = nullptr;
        ResetCommonVar();
    }
    // The service as the README writes it, a bare host, and its authority trusted.
    void serveOn(const HttpsTestServer& server)
    {
        Settings::setValue(online::kMakerServiceHostKey, QStringLiteral("127.0.0.1:%1").arg(server.port()));
        Settings::setValue(online::kMakerCaFileKey, server.caFile());
    }
    static void post(const QString& record)
    {
        online::AmbLToServTh::post(record);
        ASSERT_TRUE(online::AmbLToServTh::waitForIdle(test::kSlowMachineMs));
    }
    // Buffer files left in the user-data folder.
    static QStringList buffers()
    {
        return QDir(Folders::userDataDir()).entryList({QStringLiteral("SendSIMPBuf*")}, QDir::Files);
    }

    test::TempHome home;
    ui::RecordingSink messages;
};

}  // namespace

TEST(MakerServiceAddress, TheHostSettingGivesTheResourceAddress)
{
    test::TempHome home;
    const struct {
        const char* setting;
        const char* url;
    } cases[] = {
        {"", ""},
        {"ws.quorvel.example", "https://ws.quorvel.example/QuorvelWeb/QuorvelNet/NetQuorvel.dll/RegAmbLNap.xml"},
        {" ws.quorvel.example:8080 ", "https://ws.quorvel.example:8080/QuorvelWeb/QuorvelNet/NetQuorvel.dll/RegAmbLNap.xml"},
        {"https://ws.quorvel.example/", "https://ws.quorvel.example/QuorvelWeb/QuorvelNet/NetQuorvel.dll/RegAmbLNap.xml"},
        // Written with another scheme: kept as written, and refused when a record would go there.
        {"HTTP://10.0.0.5", "HTTP://10.0.0.5/QuorvelWeb/QuorvelNet/NetQuorvel.dll/RegAmbLNap.xml"},
    };
    for (const auto& c : cases) {
        Settings::setValue(online::kMakerServiceHostKey, QString::fromUtf8(c.setting));
        const QString url = online::makerServiceUrl("RegAmbLNap.xml");
        EXPECT_EQ(url, QString::fromUtf8(c.url)) << c.setting;
        EXPECT_EQ(online::isSecureServiceUrl(url), url.startsWith("https://")) << c.setting;
    }
}

TEST_F(PostTest, TheRecordGoesOutInUtf8UnderItsDeclarationAndTheBufferIsRemoved)
{
    HttpsTestServer server([](const HttpsTestServer::Request&) { return HttpsTestServer::Reply{200, "<ANSWER>OK</ANSWER>"}; });
    serveOn(server);
    post(kRecord);

    const auto got = server.received();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].method, "POST");
    EXPECT_EQ(got[0].target, kResourcePath);
    EXPECT_EQ(got[0].headers.at("content-type"), "text/xml");
    const QByteArray expected = QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>") + kRecord.toUtf8();
    EXPECT_EQ(got[0].body, expected);
    EXPECT_TRUE(buffers().isEmpty()) << buffers().join(' ').toStdString();
}

TEST_F(PostTest, AFailedPostIsTriedOnceMore)
{
    struct Case {
        const char* name;
        std::vector<int> statuses;  // one reply a request; 0: the server closes without a word
        size_t requests;
    };
    const Case cases[] = {
        {"accepted at once", {200}, 1},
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
        post(kRecord);
        EXPECT_EQ(server.received().size(), c.requests);
        EXPECT_TRUE(buffers().isEmpty());
    }
}

TEST_F(PostTest, NothingGoesOutOffLineOrWithoutAHost)
{
    HttpsTestServer server;
    serveOn(server);
    os::NetworkProbe::setOverride(false);
    post(kRecord);
    EXPECT_TRUE(server.received().empty());

    os::NetworkProbe::setOverride(true);
    Settings::setValue(online::kMakerServiceHostKey, QString());
    post(kRecord);
    EXPECT_TRUE(server.received().empty());
    EXPECT_TRUE(buffers().isEmpty());
}

TEST_F(PostTest, AnHttpAddressGetsNothingAndTheUserIsToldWhichSetting)
{
    std::atomic<int> heard{0};
    HttpTestServer plain([&](const std::string&) {
        ++heard;
        return HttpTestServer::Reply{};
    });
    Settings::setValue(online::kMakerServiceHostKey, QStringLiteral("http://127.0.0.1:%1").arg(plain.port()));
    post(kRecord);
    post(kRecord);
    QCoreApplication::processEvents();  // the notice comes by way of the user-interface thread

    EXPECT_EQ(heard.load(), 0) << "not a byte in clear text";
    EXPECT_TRUE(buffers().isEmpty()) << "not even a buffer file";
    ASSERT_EQ(messages.texts().size(), 1) << "told once, not at every save";
    EXPECT_TRUE(messages.texts().front().contains(QStringLiteral("Maker/ServiceHost")));
    EXPECT_TRUE(messages.texts().front().contains(QStringLiteral("http://127.0.0.1:%1").arg(plain.port())));
    // The records wait for an address that may carry them.
    EXPECT_EQ(online::outbox::pending().size(), 2);
    HttpsTestServer secure;
    serveOn(secure);
    post(kRecord);
    EXPECT_EQ(secure.received().size(), 3u);
    EXPECT_TRUE(online::outbox::pending().isEmpty());

    // A server whose certificate the program cannot verify gets nothing either.
    HttpsTestServer stranger;
    Settings::setValue(online::kMakerServiceHostKey, QStringLiteral("127.0.0.1:%1").arg(stranger.port()));
    post(kRecord);
    EXPECT_TRUE(stranger.received().empty());
    EXPECT_GT(stranger.failedHandshakes(), 0);
}

TEST_F(PostTest, ThePracticeProxyCarriesThePostWhenItsHostAndPortAreSet)
{
    HttpTestServer proxy([](const std::string&) { return HttpTestServer::Reply{}; });
    Settings::setValue(online::kMakerServiceHostKey, QStringLiteral("maker.quorvel.invalid"));
    CommonVar.ProxyHost = QStringLiteral("127.0.0.1");
    CommonVar.ProxyPort = proxy.port();
    post(kRecord);
    // The proxy is asked for a tunnel to the service's TLS port and never sees the record itself.
    const auto asked = proxy.received();
    ASSERT_FALSE(asked.empty());
    for (const auto& r : asked) {
        EXPECT_EQ(r.line, "CONNECT maker.quorvel.invalid:443 HTTP/1.1");
        EXPECT_FALSE(r.body.contains("RECORD"));
    }

    // A port of -1 means no proxy: the address of its own cannot be reached, and the proxy hears nothing.
    CommonVar.ProxyPort = -1;
    post(kRecord);
    EXPECT_EQ(proxy.received().size(), asked.size());
}

TEST_F(PostTest, ASpecialistsSavedSheetReachesTheServiceAsWellFormedXml)
{
    test::TestDatabase base;
    const auto s = test::ConsultantVisit::create(base.db());
    HttpsTestServer server;
    serveOn(server);
    registerOnlineObjects();
    CommonVar.IsSpecialist = true;
    CommonVar.DoctorId = s.doctor;

    SendAmbLRecord(base.db(), s.sheet);
    ASSERT_TRUE(online::AmbLToServTh::waitForIdle(test::kSlowMachineMs));

    const auto got = server.received();
    ASSERT_EQ(got.size(), 1u);
    // The bytes are the UTF-8 the declaration names.
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString body = utf8(got[0].body);
    EXPECT_FALSE(utf8.hasError());
    EXPECT_TRUE(body.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?><RECORD>"));
    EXPECT_FALSE(body.contains('\n'));

    QXmlStreamReader xml(got[0].body);
    QStringList order;
    QMap<QString, QString> values;
    QString current, encoding;
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartDocument: encoding = xml.documentEncoding().toString(); break;
        case QXmlStreamReader::StartElement:
            current = xml.name().toString();
            order << current;
            break;
        case QXmlStreamReader::Characters: values[current] += xml.text().toString(); break;
        default: break;
        }
    }
    ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_EQ(encoding, "UTF-8");
    EXPECT_EQ(order, QStringList({"RECORD", "DOCTOR", "DOCRCZ", "DOCUIN", "FNAME", "FAMNAME", "CODESPEC", "FORDOCUIN",
                                  "PATIENT", "PATID", "PATID_FORIGNER", "TOWN", "LOC_RZOK", "HELT_REGION", "SEX",
                                  "BORN_DATE", "NATIONALITY", "IDTYPE", "AMBDATA", "AMBLNUM", "AMBLDATE", "LEADMKB",
                                  "DOPMKB1", "DOPMKB2", "ANAMNESA", "OBEKTSAST", "OBSERV", "TERAPY"}));
    EXPECT_EQ(DecodeEGN(values["PATID"]), test::ConsultantVisit::kEgn);
    EXPECT_EQ(values["FAMNAME"], "Петров & <Син>");
    EXPECT_EQ(values["ANAMNESA"], test::ConsultantVisit::anamnesis());
    EXPECT_EQ(values["TOWN"], "София");
    EXPECT_EQ(values["TERAPY"], "");
    EXPECT_TRUE(buffers().isEmpty());
}
