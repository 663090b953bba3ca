// Posting a specialist's examination record to the maker's web service, against a small HTTP server on
// 127.0.0.1: the address, the body and its encoding, the one retry, the buffer file, the proxy, and nothing at
// all while off line; and the whole way from a saved sheet to the server.
#include <gtest/gtest.h>

#include <QDir>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QXmlStreamReader>
#include <atomic>

#include "examination/AmbLRecord.h"
#include "fixtures/HttpTestServer.h"
#include "fixtures/ConsultantVisit.h"
#include "fixtures/TestEnv.h"
#include "online/AmbLToServTh.h"
#include "online/MakerService.h"
#include "online/Registration.h"
#include "platform/core/Folders.h"
#include "platform/core/Settings.h"
#include "platform/os/NetworkProbe.h"
#include "shell/CommonVar.h"
#include "shell/CommonVarHelpers.h"
#include "shell/Seams.h"

using namespace quorvel;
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
    }
    void TearDown() override
    {
        EXPECT_TRUE(online::AmbLToServTh::waitForIdle(20000));
        os::NetworkProbe::setOverride(std::nullopt);
        seams::PostAmbLRecord = nullptr;
        ResetCommonVar();
    }
    void serveOn(const HttpTestServer& server)
    {
        Settings::setValue(online::kMakerServiceHostKey, QStringLiteral("127.0.0.1:%1").arg(server.port()));
    }
    static void post(const QString& record)
    {
        online::AmbLToServTh::post(record);
        ASSERT_TRUE(online::AmbLToServTh::waitForIdle(20000));
    }
    // Buffer files left in the user-data folder.
    static QStringList buffers()
    {
        return QDir(Folders::userDataDir()).entryList({QStringLiteral("SendSIMPBuf*")}, QDir::Files);
    }

    test::TempHome home;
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
        {"ws.quorvel.example", "http://ws.quorvel.example/QuorvelWeb/QuorvelNet/NetQuorvel.dll/RegAmbLNap.xml"},
        {" ws.quorvel.example:8080 ", "http://ws.quorvel.example:8080/QuorvelWeb/QuorvelNet/NetQuorvel.dll/RegAmbLNap.xml"},
        {"https://ws.quorvel.example/", "https://ws.quorvel.example/QuorvelWeb/QuorvelNet/NetQuorvel.dll/RegAmbLNap.xml"},
        {"HTTP://10.0.0.5", "HTTP://10.0.0.5/QuorvelWeb/QuorvelNet/NetQuorvel.dll/RegAmbLNap.xml"},
    };
    for (const auto& c : cases) {
        Settings::setValue(online::kMakerServiceHostKey, QString::fromUtf8(c.setting));
        EXPECT_EQ(online::makerServiceUrl("RegAmbLNap.xml"), QString::fromUtf8(c.url)) << c.setting;
    }
}

TEST_F(PostTest, TheRecordGoesOutInUtf8UnderItsDeclarationAndTheBufferIsRemoved)
{
    HttpTestServer server([](const std::string&) { return HttpTestServer::Reply{200, "<ANSWER>OK</ANSWER>"}; });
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
        HttpTestServer server([&](const std::string&) {
            const int status = c.statuses[std::min(n++, c.statuses.size() - 1)];
            HttpTestServer::Reply r;
            r.status = status;
            r.closeWithoutReply = status == 0;
            return r;
        });
        serveOn(server);
        post(kRecord);
        EXPECT_EQ(server.requests().size(), c.requests);
        EXPECT_TRUE(buffers().isEmpty());
    }
}

TEST_F(PostTest, NothingGoesOutOffLineOrWithoutAHost)
{
    HttpTestServer server([](const std::string&) { return HttpTestServer::Reply{}; });
    serveOn(server);
    os::NetworkProbe::setOverride(false);
    post(kRecord);
    EXPECT_TRUE(server.requests().empty());

    os::NetworkProbe::setOverride(true);
    Settings::setValue(online::kMakerServiceHostKey, QString());
    post(kRecord);
    EXPECT_TRUE(server.requests().empty());
    EXPECT_TRUE(buffers().isEmpty());
}

TEST_F(PostTest, ThePracticeProxyCarriesThePostWhenItsHostAndPortAreSet)
{
    HttpTestServer proxy([](const std::string&) { return HttpTestServer::Reply{}; });
    Settings::setValue(online::kMakerServiceHostKey, QStringLiteral("maker.quorvel.invalid"));
    CommonVar.ProxyHost = QStringLiteral("127.0.0.1");
    CommonVar.ProxyPort = proxy.port();
    post(kRecord);
    ASSERT_EQ(proxy.requests().size(), 1u);
    EXPECT_EQ(proxy.requests()[0], "POST http://maker.quorvel.invalid" + kResourcePath + " HTTP/1.1");

    // A port of -1 means no proxy: the address of its own cannot be reached, and the proxy hears nothing.
    CommonVar.ProxyPort = -1;
    post(kRecord);
    EXPECT_EQ(proxy.requests().size(), 1u);
}

TEST_F(PostTest, ASpecialistsSavedSheetReachesTheServiceAsWellFormedXml)
{
    test::TestDatabase base;
    const auto s = test::ConsultantVisit::create(base.db());
    HttpTestServer server([](const std::string&) { return HttpTestServer::Reply{}; });
    serveOn(server);
    registerOnlineObjects();
    CommonVar.IsSpecialist = true;
    CommonVar.DoctorId = s.doctor;

    SendAmbLRecord(base.db(), s.sheet);
    ASSERT_TRUE(online::AmbLToServTh::waitForIdle(20000));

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
