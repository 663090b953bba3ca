// The insurance-status check as the examination window runs it, on an embedded database against a small HTTPS
// server on 127.0.0.1 with a throwaway authority: a registered patient checked in the background, a new person
// checked at once with the names going into the card, the question after a failed connection and what its
// answers do to the next window, off line, a window closed before the answer, a certificate from another
// authority, a proxy that refuses the log-in. After each run no file of the practice holds the account password.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLineEdit>

#include "examination/ExamFixture.h"
#include "examination/ExamWindow.h"
#include "fixtures/HttpTestServer.h"
#include "fixtures/HttpsTestServer.h"
#include "fixtures/Timing.h"
#include "online/HealthStatusCheck.h"
#include "online/Registration.h"
#include "patients/PatientForm.h"
#include "platform/core/Folders.h"
#include "platform/core/Settings.h"
#include "platform/os/NetworkProbe.h"
#include "shell/FormRegistry.h"
#include "shell/Seams.h"
#include "status/HealthStatus.h"
#include "status/StatusExchange.h"

using namespace quorvel;
using namespace quorvel::test;

namespace {

const QString kKnownEgn = QStringLiteral("8512151234");
const QString kNewEgn = QStringLiteral("0541153341");
const QString kPassword = QStringLiteral("QZ7PASSWORD0042");

const QString kInsured = QStringLiteral("Пациентът е здравно осигурен!");
const QString kNotInsured = QStringLiteral("Неосигурен! Неосигурен! Неосигурен!");
const QString kNotInsuredBox = QStringLiteral("Пациентът не е здравно осигурен!");
const QString kNoStatusBox = QStringLiteral("Липсва информация за осигурителния статус на пациента!");
const QString kNoServer =
    QStringLiteral("Липсва връзка със сървъра на НАП! Проверката за осигурителен статус не е извършена!");
const QString kStopQuestion = QStringLiteral("Липсва връзка с НАП. Това води до забавяне на програмата при проверка "
                                             "на осигурителния статус. Ако искате да спрете проверката, натиснете „Добре“!");
const QString kOffline =
    QStringLiteral("Липсва интернет връзка! Проверката за здравно-осигурителен статус е невъзможна!");

QByteArray answer(const char* status, const QString& names = {})
{
    return QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ns0:PisAnswer xmlns:ns0=\"response.ws.nhif\">"
                      "<ns0:Status>") +
           status + "</ns0:Status>" + names.toUtf8() + "</ns0:PisAnswer>";
}

class HealthStatusCheckTest : public ExamWindowTestBase {
protected:
    void SetUp() override
    {
        ExamWindowTestBase::SetUp();
        seedPracticeWithPatient(kKnownEgn);
        FormRegistry::instance().registerFactory("PatientForm", [this] { return new TPatientForm(&dm); });
        ASSERT_NE(FormRegistry::instance().createRow(3), nullptr);
        registerOnlineObjects();
        os::NetworkProbe::setOverride(true);
        CommonVar.AutoHealthStatusCheck = true;
        Settings::setValue(online::kStatusUserKey, QStringLiteral("123456789"));
        Settings::setValue(online::kStatusPasswordKey, kPassword);
        // The program's own limit, shortened a little: it ends only a check that a test server never answers, and
        // leaves a slow machine's TLS handshake with the test server all the time it needs.
        Settings::setValue(online::kStatusTimeoutKey, 15);
    }
    void TearDown() override
    {
        EXPECT_TRUE(online::waitForHealthChecks(test::kSlowMachineMs));
        os::NetworkProbe::setOverride(std::nullopt);
        seams::resetAll();
        expectPasswordInNoFile();
        ExamWindowTestBase::TearDown();
    }
    void serveOn(const HttpsTestServer& server, const QString& caFile = {})
    {
        Settings::setValue(online::kStatusHostKey, QStringLiteral("localhost:%1").arg(server.port()));
        Settings::setValue(online::kStatusCaFileKey, caFile.isEmpty() ? server.caFile() : caFile);
    }
    TMDIChild* typeNumber(const QString& egn)
    {
        TMDIChild* w = TMDIChild::CreateExamWindow(nullptr, &dm);
        typeInto(child<QLineEdit>(w, "Edit1"), egn);
        return w;
    }
    static QString replyPath(const QString& egn)
    {
        return Folders::join(online::replyFolder(), online::replyFileName(egn, QDate::currentDate()));
    }
    static QByteArray replyFile(const QString& egn)
    {
        QFile f(replyPath(egn));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    TPatientForm* card() { return FormRegistry::instance().get<TPatientForm>("PatientForm"); }

    // The settings file holds the password by design; nothing else under the practice or user-data folders may.
    void expectPasswordInNoFile()
    {
        const QString settings = QDir(Folders::configDir()).canonicalPath();
        // No request buffer in the process's folder either.
        EXPECT_FALSE(QFile::exists(QDir::current().filePath(QStringLiteral("OsigBuf.xml"))));
        for (const QString& root : {Folders::programDir(), Folders::userDataDir()}) {
            QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QString path = it.next();
                if (!settings.isEmpty() && QFileInfo(path).canonicalPath().startsWith(settings)) continue;
                QFile f(path);
                if (!f.open(QIODevice::ReadOnly)) continue;
                EXPECT_FALSE(f.readAll().contains(kPassword.toUtf8())) << path.toStdString();
            }
        }
    }
};

}  // namespace

// The worker's outcome arrives as the caption of the asking window and, where the answer calls for one, a box.
TEST_F(HealthStatusCheckTest, ARegisteredPatientIsCheckedInTheBackground)
{
    const struct {
        QByteArray answer;
        QString caption;
        QString box;
    } cases[] = {
        {answer("1"), kInsured, {}},
        {answer("2"), kNotInsured, kNotInsuredBox},
        {"<html>Bad gateway</html>", kNoStatusBox, kNoStatusBox},
    };
    for (const auto& c : cases) {
        std::atomic<bool> answerHeld{true};
        HttpsTestServer server;
        HttpsTestServer::Reply reply{200, c.answer};
        reply.heldWhile = [&answerHeld] { return answerHeld.load(); };
        server.enqueue(reply);
        serveOn(server);
        messages.records.clear();
        TMDIChild* w = TMDIChild::CreateExamWindow(nullptr, &dm);
        typeInto(child<QLineEdit>(w, "Edit1"), kKnownEgn);
        // The service holds its answer: the typing has come back while the check still waits for it.
        EXPECT_FALSE(online::waitForHealthChecks(0)) << "the window waited for the service";
        const QString before = w->windowTitle();
        answerHeld = false;
        ASSERT_TRUE(online::waitForHealthChecks(test::kSlowMachineMs));

        EXPECT_EQ(w->windowTitle(), before + " - " + c.caption);
        EXPECT_EQ(messages.texts(), c.box.isEmpty() ? QStringList() : QStringList{c.box});
        for (const auto& m : messages.records) EXPECT_EQ(m.caption, "Внимание!");
        EXPECT_EQ(replyFile(kKnownEgn), online::replyFileContent(c.answer));
        EXPECT_EQ(w->fieldValue("CheckOsig").toString(), QFileInfo(replyPath(kKnownEgn)).fileName());
        const auto got = server.received();
        ASSERT_EQ(got.size(), 1u);
        EXPECT_TRUE(got[0].body.contains("<PIN>" + kKnownEgn.toUtf8() + "</PIN>"));
        EXPECT_TRUE(got[0].body.contains("RCZNo=\"2300000001\""));
        delete w;
    }
}

TEST_F(HealthStatusCheckTest, ANewPersonIsCheckedAtOnceAndTheNamesFillTheCard)
{
    HttpsTestServer server;
    server.enqueue({200, answer("5")});
    server.enqueue({200, answer("1", QStringLiteral("<ns0:GN>Мария</ns0:GN><ns0:FN>Димова</ns0:FN>"))});
    serveOn(server);
    TMDIChild* w = typeNumber(kNewEgn);

    EXPECT_TRUE(w->windowTitle().endsWith(kInsured)) << w->windowTitle().toStdString();
    ASSERT_TRUE(card()->isVisible());
    EXPECT_EQ(card()->windowTitle(), "Нов пациент");
    EXPECT_EQ(card()->card().value("NAME").toString(), "Мария");
    EXPECT_TRUE(card()->card().value("SECOND_NAME").toString().isEmpty());
    EXPECT_EQ(card()->card().value("FAMILI_NAME").toString(), "Димова");
    EXPECT_TRUE(messages.records.empty());
    EXPECT_EQ(server.received().size(), 2u);
    EXPECT_TRUE(replyFile(kNewEgn).contains("<ns0:FN>"));
}

// Cancel keeps the automatic check on for the next window; OK switches it off for the rest of the run.
TEST_F(HealthStatusCheckTest, AFailedConnectionAsksWhetherToStopChecking)
{
    Settings::setValue(online::kStatusHostKey, QStringLiteral("127.0.0.1:1"));

    messages.answers = {false};
    TMDIChild* first = typeNumber(kKnownEgn);  // in the background
    ASSERT_TRUE(online::waitForHealthChecks(test::kSlowMachineMs));
    EXPECT_TRUE(first->windowTitle().endsWith(kNoServer));
    ASSERT_EQ(messages.records.size(), 1u);
    EXPECT_EQ(messages.records[0].kind, ui::MessageRecord::Kind::Question);
    EXPECT_EQ(messages.records[0].text, kStopQuestion);
    EXPECT_EQ(messages.records[0].caption, "Внимание!");
    EXPECT_TRUE(CommonVar.AutoHealthStatusCheck);
    EXPECT_FALSE(QFile::exists(replyPath(kKnownEgn)));

    messages.answers = {true};
    TMDIChild* second = typeNumber(kNewEgn);  // at once
    EXPECT_TRUE(second->windowTitle().endsWith(kNoServer));
    ASSERT_EQ(messages.records.size(), 2u);
    EXPECT_EQ(messages.records[1].text, kStopQuestion);
    EXPECT_FALSE(CommonVar.AutoHealthStatusCheck);
    card()->close();

    TMDIChild* third = typeNumber(kKnownEgn);
    ASSERT_TRUE(online::waitForHealthChecks(test::kSlowMachineMs));
    EXPECT_EQ(messages.records.size(), 2u);
    EXPECT_FALSE(third->windowTitle().contains(kNoServer));
    EXPECT_TRUE(third->fieldValue("CheckOsig").isNull());
}

// A check the practice has not set up (no service address, or no account with it in the settings) is no lost
// connection: the window's title and the question say that it is not set up and what to do; OK switches it off.
TEST_F(HealthStatusCheckTest, ACheckNotSetUpSaysSoAndWhatToDo)
{
    const QString notSetUp = QStringLiteral("Проверката за осигурителен статус не е настроена!");
    const struct {
        const char* what;
        const char* host;
        const char* password;
    } cases[] = {{"no address", "", "QZ7PASSWORD0042"}, {"no password", "127.0.0.1:1", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CommonVar.AutoHealthStatusCheck = true;
        Settings::setValue(QString::fromLatin1(seams::kStatusNotSetUpDeclinedKey), false);
        Settings::setValue(online::kStatusHostKey, QString::fromLatin1(c.host));
        Settings::setValue(online::kStatusPasswordKey, QString::fromLatin1(c.password));
        messages.records.clear();
        messages.answers = {true};
        TMDIChild* w = typeNumber(kKnownEgn);
        ASSERT_TRUE(online::waitForHealthChecks(test::kSlowMachineMs));
        EXPECT_TRUE(w->windowTitle().endsWith(notSetUp)) << w->windowTitle().toStdString();
        ASSERT_EQ(messages.records.size(), 1u);
        EXPECT_EQ(messages.records[0].kind, ui::MessageRecord::Kind::Question);
        EXPECT_TRUE(messages.records[0].text.startsWith(
            QStringLiteral("Проверката на осигурителния статус в НАП не е настроена на този компютър")))
            << messages.records[0].text.toStdString();
        EXPECT_TRUE(messages.records[0].text.contains(QStringLiteral("Обърнете се към поддръжката")));
        EXPECT_FALSE(CommonVar.AutoHealthStatusCheck);

        // The next start of the program (the check on again, as every start leaves it) asks nothing and checks
        // nothing while the check is still not set up.
        CommonVar.AutoHealthStatusCheck = true;
        messages.records.clear();
        TMDIChild* next = typeNumber(kKnownEgn);
        ASSERT_TRUE(online::waitForHealthChecks(test::kSlowMachineMs));
        EXPECT_TRUE(messages.records.empty()) << messages.texts().join(" / ").toStdString();
        EXPECT_FALSE(next->windowTitle().contains(notSetUp)) << next->windowTitle().toStdString();
        EXPECT_FALSE(CommonVar.AutoHealthStatusCheck);
    }
    // Set up at last, the check runs again: the note of the answer goes with it.
    Settings::setValue(online::kStatusPasswordKey, kPassword);
    Settings::setValue(online::kStatusHostKey, QStringLiteral("127.0.0.1:1"));
    CommonVar.AutoHealthStatusCheck = true;
    messages.records.clear();
    messages.answers = {false};
    TMDIChild* setUp = typeNumber(kKnownEgn);
    ASSERT_TRUE(online::waitForHealthChecks(test::kSlowMachineMs));
    EXPECT_TRUE(setUp->windowTitle().endsWith(kNoServer)) << setUp->windowTitle().toStdString();
    EXPECT_FALSE(Settings::value(QString::fromLatin1(seams::kStatusNotSetUpDeclinedKey), false).toBool());
}

TEST_F(HealthStatusCheckTest, OffLineTheCaptionSaysSoAndNothingIsAskedOrKept)
{
    HttpsTestServer server;
    serveOn(server);
    os::NetworkProbe::setOverride(false);
    TMDIChild* registered = typeNumber(kKnownEgn);
    ASSERT_TRUE(online::waitForHealthChecks(test::kSlowMachineMs));
    TMDIChild* unknown = typeNumber(kNewEgn);
    EXPECT_TRUE(registered->windowTitle().endsWith(kOffline));
    EXPECT_TRUE(unknown->windowTitle().endsWith(kOffline));
    EXPECT_TRUE(messages.records.empty());
    EXPECT_TRUE(server.received().empty());
    EXPECT_FALSE(QDir(online::replyFolder()).exists() && !QDir(online::replyFolder()).isEmpty());
    EXPECT_TRUE(CommonVar.AutoHealthStatusCheck);
}

// The answer still becomes the file and the box; no window shows it, not even a newer one that took the closed
// window's component name.
TEST_F(HealthStatusCheckTest, AWindowClosedBeforeTheAnswerStillGetsItsFileAndBox)
{
    std::atomic<bool> answerHeld{true};
    HttpsTestServer server;
    HttpsTestServer::Reply reply{200, answer("2")};
    reply.heldWhile = [&answerHeld] { return answerHeld.load(); };
    server.enqueue(reply);
    serveOn(server);
    TMDIChild* asking = typeNumber(kKnownEgn);
    const QString name = asking->objectName();
    delete asking;
    TMDIChild* newer = TMDIChild::CreateExamWindow(nullptr, &dm);
    ASSERT_EQ(newer->objectName(), name);
    const QString title = newer->windowTitle();

    answerHeld = false;  // the answer comes after the asking window has gone
    ASSERT_TRUE(online::waitForHealthChecks(test::kSlowMachineMs));
    EXPECT_EQ(newer->windowTitle(), title);
    EXPECT_EQ(messages.texts(), QStringList{kNotInsuredBox});
    EXPECT_EQ(replyFile(kKnownEgn), online::replyFileContent(answer("2")));
}

TEST_F(HealthStatusCheckTest, ACertificateFromAnotherAuthorityIsNoConnection)
{
    HttpsTestServer server;
    HttpsTestServer other;
    serveOn(server, other.caFile());
    messages.answers = {false};
    TMDIChild* w = typeNumber(kKnownEgn);
    ASSERT_TRUE(online::waitForHealthChecks(test::kSlowMachineMs));
    EXPECT_TRUE(w->windowTitle().endsWith(kNoServer));
    EXPECT_EQ(messages.texts(), QStringList{kStopQuestion});
    EXPECT_TRUE(server.received().empty());
    EXPECT_FALSE(QFile::exists(replyPath(kKnownEgn)));
}

TEST_F(HealthStatusCheckTest, AProxyThatRefusesTheLogInIsPassedBy)
{
    HttpTestServer proxy([](const std::string&) { return HttpTestServer::Reply{407, {}}; });
    HttpsTestServer server;
    server.enqueue({200, answer("1")});
    serveOn(server);
    CommonVar.ProxyHost = QStringLiteral("127.0.0.1");
    CommonVar.ProxyPort = proxy.port();
    CommonVar.ProxyUser = QStringLiteral("clinic");
    CommonVar.ProxyPassword = QStringLiteral("wrong");
    TMDIChild* w = typeNumber(kKnownEgn);
    ASSERT_TRUE(online::waitForHealthChecks(test::kSlowMachineMs));
    EXPECT_TRUE(w->windowTitle().endsWith(kInsured)) << w->windowTitle().toStdString();
    EXPECT_EQ(proxy.requests().size(), 1u);
    EXPECT_EQ(server.received().size(), 1u);
}
