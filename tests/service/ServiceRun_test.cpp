// The service's work, run as the built program in a temporary practice against the HTTPS test server, with
// timings of a few hundredths of a second.
#include <gtest/gtest.h>

#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <csignal>
#include <memory>

#include "fixtures/HttpTestServer.h"
#include "fixtures/HttpsTestServer.h"
#include "fixtures/TestEnv.h"
#include "fixtures/Timing.h"
#include "platform/core/SecretBox.h"
#include "platform/core/Settings.h"

using namespace quorvel;

namespace {

const char kAccountPassword[] = "QWERTYUIOP12345";
const char kRcz[] = "2201123456";

// The personal numbers a request carries, with their number kinds, in order.
QList<QPair<QString, QString>> requestedPins(const QByteArray& body)
{
    static const QRegularExpression re(QStringLiteral("<PIN>([^<]*)</PIN><PINType>([^<]*)</PINType>"));
    QList<QPair<QString, QString>> out;
    for (auto it = re.globalMatch(QString::fromUtf8(body)); it.hasNext();) {
        const auto m = it.next();
        out.append({m.captured(1), m.captured(2)});
    }
    return out;
}

QByteArray patientElement(const QString& pin, const QString& status)
{
    QByteArray e = "<ns0:Patient>";
    if (!pin.isNull()) e += "<ns0:PIN>" + pin.toUtf8() + "</ns0:PIN>";
    e += "<ns0:GN>ИВАН</ns0:GN>";
    if (!status.isNull()) e += "<ns0:Status>" + status.toUtf8() + "</ns0:Status>";
    return e + "</ns0:Patient>";
}

QByteArray answerOf(const QByteArray& elements)
{
    return R"(<?xml version="1.0" encoding="UTF-8"?><ns0:PisAnswer xmlns:ns0="response.ws.nhif">)" + elements +
           "</ns0:PisAnswer>";
}

// Every number of the request answered with one status.
test::HttpsTestServer::Reply answerAll(const test::HttpsTestServer::Request& r, const QString& status)
{
    QByteArray elements;
    for (const auto& [pin, kind] : requestedPins(r.body)) elements += patientElement(pin, status);
    return {200, answerOf(elements)};
}

class ServiceRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QFileInfo(program).isExecutable()) << program.toStdString();
        dbPath = home.file("Data/sanvoro.gdb");
        QDir().mkpath(home.file("Data"));
        test::createTestDatabase(dbPath);
        test::writeFile(home.file("nastr.txt"), test::crlf({dbPath}));
        speciality("0099");
        Settings::setValue("Service/StartWaitSeconds", 0);
        Settings::setValue("Service/PassSeconds", 0.02);
        Settings::setValue("Network/Online", true);
        Settings::setValue("Status/UserName", "123456789");
        Settings::setValue("Status/Password", kAccountPassword);
        Settings::setValue("Database/LockTimeoutSeconds", 1);
    }
    void TearDown() override
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
        if (!::testing::Test::HasFailure()) return;
        std::cerr << "service journal:\n" << log.toStdString() << "\n";
    }

    // The first doctor with a registration number and a speciality (empty: none).
    void speciality(const QString& code, const QVariant& rcz = kRcz)
    {
        test::executeAt(dbPath, "DELETE FROM DOCTORS");
        QVariant simp;
        if (!code.isEmpty()) {
            test::executeAt(dbPath, "DELETE FROM CODEDOCTORS WHERE DOCT_ID = 9001 OR DOCT_CODE = ?", {code});
            test::executeAt(dbPath, "INSERT INTO CODEDOCTORS (DOCT_ID, DOCT_CODE, DOCTSPEC_NAME) VALUES (9001, ?, 'X')", {code});
            simp = 9001;
        }
        test::executeAt(dbPath, "INSERT INTO DOCTORS (PROFF_ID, REG_PROFF_NUM, SIMP_ID) VALUES (0, ?, ?)", {rcz, simp});
    }
    void patient(const QString& egn, const QVariant& kind, const QVariant& checked = {}, const QVariant& zosl = {})
    {
        test::executeAt(dbPath, "INSERT INTO PATIENT (PATIENT_ID, EGN, EGN_ENCH, OSCHECK_DATE, ZOSL, NAME) VALUES (0, ?, ?, ?, ?, 'П')",
                        {egn, kind, checked, zosl});
    }
    // ZOSL and OSCHECK_DATE of the rows with a personal number, one "ZOSL DATE" per row.
    QStringList statusOf(const QString& egn)
    {
        QStringList out;
        for (const QString& row : test::rowsAt(dbPath, "SELECT COALESCE(ZOSL, -1), COALESCE(OSCHECK_DATE, DATE '1900-01-01') "
                                                       "FROM PATIENT WHERE EGN = '" + egn + "' ORDER BY PATIENT_ID"))
            out << row;
        return out;
    }
    static QString dated(int zosl, const QDate& d = QDate::currentDate())
    {
        return QString::number(zosl) + " " + d.toString(Qt::ISODate);
    }
    static QString undated(int zosl) { return QString::number(zosl) + " 1900-01-01"; }

    void serve(test::HttpsTestServer::Handler handler)
    {
        server = std::make_unique<test::HttpsTestServer>(std::move(handler));
        Settings::setValue("Status/ServiceHost", QStringLiteral("localhost:%1").arg(server->port()));
        Settings::setValue("Status/CaFile", server->caFile());
    }

    void start()
    {
        process.setProcessChannelMode(QProcess::SeparateChannels);
        process.start(program, {});
        ASSERT_TRUE(process.waitForStarted(test::kSlowMachineMs));
    }
    // Waits until the journal holds text count times; false after timeoutMs.
    bool waitFor(const QString& text, int count = 1, int timeoutMs = test::kSlowMachineMs)
    {
        QElapsedTimer t;
        t.start();
        while (true) {
            log += process.readAllStandardError();
            if (QString::fromUtf8(log).count(text) >= count) return true;
            if (t.elapsed() > timeoutMs || process.state() == QProcess::NotRunning) return false;
            process.waitForReadyRead(50);
        }
    }
    // SIGTERM; the exit code, -1 when it did not end cleanly within what a slow machine may take for it (far less
    // than any wait of the service's own in these tests).
    int terminate()
    {
        ::kill(pid_t(process.processId()), SIGTERM);
        const bool ended = process.waitForFinished(test::kSlowMachineMs);
        log += process.readAllStandardError();
        if (!ended || process.exitStatus() != QProcess::NormalExit) return -1;
        return process.exitCode();
    }
    QString journal() const { return QString::fromUtf8(log); }

    test::TempHome home;
    QString program = test::builtProgram("service/quorvelsvc");
    QString dbPath;
    std::unique_ptr<test::HttpsTestServer> server;
    QProcess process;
    QByteArray log;
};

TEST_F(ServiceRunTest, FullBatchesFirstThenTheRestWithTheNumberKindAndNeverANullKind)
{
    const QDate today = QDate::currentDate();
    QStringList due;
    for (int i = 0; i < 40; ++i) {
        due << QString::number(7001010000LL + i);
        patient(due.last(), i % 2);
    }
    patient("7101010001", {});                          // no number kind: never sent
    patient("7101010002", 0, today.addDays(-5), 1);     // answered five days ago: not due
    patient("7101010003", 1, today.addDays(-31), 0);    // answered too long ago: due again
    due << "7101010003";
    serve([](const test::HttpsTestServer::Request& r) { return answerAll(r, "1"); });

    start();
    ASSERT_TRUE(waitFor("no patient due"));
    EXPECT_EQ(terminate(), 0);

    const auto requests = server->received();
    ASSERT_GE(requests.size(), 2u);
    const auto first = requestedPins(requests[0].body), second = requestedPins(requests[1].body);
    EXPECT_EQ(first.size(), 28);
    EXPECT_EQ(second.size(), 13);
    QStringList sent;
    for (const auto& list : {first, second})
        for (const auto& [pin, kind] : list) {
            sent << pin;
            const int i = due.indexOf(pin);
            ASSERT_GE(i, 0) << pin.toStdString();
            EXPECT_EQ(kind, i == 40 ? "1" : QString::number(i % 2)) << pin.toStdString();
        }
    sent.sort();
    due.sort();
    EXPECT_EQ(sent, due);

    const auto& r = requests[0];
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.target, "/nhif/NhifStatus5Port");
    EXPECT_EQ(r.headers.at("content-type"), "text/xml");
    EXPECT_EQ(r.headers.at("referer"), server->url("/nhif/NhifStatus5Port").toStdString());
    EXPECT_TRUE(r.body.contains(R"( Ver="4.0" UserPassword="QWERTYUIOP12345" RespType="0" UserName="123456789" RCZNo="2201123456")"));

    for (const QString& pin : due) EXPECT_EQ(statusOf(pin), QStringList{dated(1)}) << pin.toStdString();
    EXPECT_EQ(statusOf("7101010001"), QStringList{undated(-1)});
    EXPECT_EQ(statusOf("7101010002"), QStringList{dated(1, today.addDays(-5))});

    // The journal tells what was done, without a personal number or a password.
    const QString text = journal();
    EXPECT_TRUE(text.contains("settings read")) << text.toStdString();
    EXPECT_TRUE(text.contains("28 patients sent"));
    EXPECT_TRUE(text.contains("13 patients sent"));
    EXPECT_FALSE(text.contains(QRegularExpression("\\d{10}")));
    EXPECT_FALSE(text.contains(kAccountPassword));
    EXPECT_FALSE(QFileInfo::exists(home.file("OsigHidBuf.xml")));
}

TEST_F(ServiceRunTest, EachAnswerElementIsWrittenByItsStatus)
{
    struct Case {
        const char* what;
        QString egn;
        QVariant zoslBefore;
        QByteArray element;   // empty: the answer has none for this patient
        QStringList after;
    };
    const QList<Case> cases = {
        {"insured", "8001010001", 0, patientElement("8001010001", "1"), {dated(1)}},
        {"not insured", "8001010002", 1, patientElement("8001010002", "2"), {dated(0)}},
        {"asks for a repeat", "8001010003", 1, patientElement("8001010003", "5"), {dated(1)}},
        {"no status element", "8001010004", 0, patientElement("8001010004", QString()), {dated(0)}},
        {"no ns0:PIN", "8001010005", 1, patientElement(QString(), "2"), {undated(1)}},
        {"not in the answer", "8001010006", 1, {}, {undated(1)}},
    };
    for (const Case& c : cases) patient(c.egn, 0, {}, c.zoslBefore);
    // Answered too long ago: asked again.
    patient("8001010007", 1, QDate::currentDate().addDays(-40), 0);

    // An element of the service's own comes first; every patient's element is still reached.
    QByteArray elements = "<ns0:Header><ns0:Date>2026-01-05</ns0:Date><ns0:Status>1</ns0:Status></ns0:Header>";
    for (const Case& c : cases) elements += c.element;
    elements += patientElement("8001010007", "1");
    int posts = 0;
    serve([&](const test::HttpsTestServer::Request&) -> test::HttpsTestServer::Reply {
        return {200, ++posts == 1 ? answerOf(elements) : answerOf({})};
    });

    start();
    ASSERT_TRUE(waitFor("rows (insured"));
    EXPECT_EQ(terminate(), 0);
    ASSERT_FALSE(server->received().empty());
    EXPECT_EQ(requestedPins(server->received()[0].body).size(), 7);

    for (const Case& c : cases) EXPECT_EQ(statusOf(c.egn), c.after) << c.what;
    EXPECT_EQ(statusOf("8001010007"), QStringList{dated(1)});
}

TEST_F(ServiceRunTest, RefusedPostsAndAMalformedAnswerWriteNothingAndTheSamePatientsAreAskedAgain)
{
    for (int i = 0; i < 3; ++i) patient(QString::number(8101010000LL + i), 0);
    serve([](const test::HttpsTestServer::Request& r) { return answerAll(r, "2"); });
    server->enqueue({500, "refused"});
    server->enqueue({503, ""});
    server->enqueue({200, "<ns0:PisAnswer><ns0:Patient><ns0:PIN>8101010000</ns0:PIN>"});  // cut short

    start();
    ASSERT_TRUE(waitFor("both posts failed"));
    ASSERT_TRUE(waitFor("not well-formed"));
    ASSERT_TRUE(waitFor("rows (insured"));
    EXPECT_EQ(terminate(), 0);

    const auto requests = server->received();
    ASSERT_GE(requests.size(), 4u);
    for (int i = 1; i < 4; ++i) EXPECT_EQ(requestedPins(requests[i].body), requestedPins(requests[0].body));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(statusOf(QString::number(8101010000LL + i)), QStringList{dated(0)});
}

TEST_F(ServiceRunTest, OnlyAGeneralPractitionersServiceAsksAndOnlyOnLine)
{
    struct Case {
        const char* what;
        QString speciality;
        QVariant rcz;
        bool online;
        const char* journal;  // what it says
        bool asks;
    };
    const Case cases[] = {
        {"general practitioner", "0099", kRcz, true, "(general practitioner)", true},
        {"no speciality", "", kRcz, true, "speciality none (general practitioner)", true},
        {"specialist", "1099", kRcz, true, "(specialist: the service idles)", false},
        {"off line", "0099", kRcz, false, "off line, skipped", false},
        {"no registration number", "0099", {}, true, "no registration number", false},
    };
    patient("8201010001", 0);
    serve([](const test::HttpsTestServer::Request& r) { return answerAll(r, "1"); });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        speciality(c.speciality, c.rcz);
        test::executeAt(dbPath, "UPDATE PATIENT SET OSCHECK_DATE = NULL");
        Settings::setValue("Network/Online", c.online);
        const size_t before = server->received().size();
        log.clear();
        start();
        ASSERT_TRUE(waitFor(c.journal)) << journal().toStdString();
        // Three checks would have been due. A service that asks says so once its post has gone; a general
        // practitioner's that does not ask says why at each check; a specialist's idles without a word, and is
        // given the time of thirty passes.
        if (c.asks) {
            EXPECT_TRUE(waitFor("answered for 1 personal numbers")) << journal().toStdString();
        } else if (c.speciality.startsWith(QLatin1String("00"))) {
            EXPECT_TRUE(waitFor(c.journal, 3)) << journal().toStdString();
        } else {
            QThread::msleep(600);
        }
        EXPECT_EQ(terminate(), 0);
        EXPECT_EQ(server->received().size() > before, c.asks);
    }
}

TEST_F(ServiceRunTest, TheProxyOfThePracticeSettings)
{
    // A proxy that records the tunnel requests it gets and refuses them.
    test::HttpTestServer proxy([](const std::string&) { return test::HttpTestServer::Reply{403, {}, false}; });
    patient("8301010001", 0);
    serve([](const test::HttpsTestServer::Request& r) { return answerAll(r, "1"); });
    struct Case {
        const char* what;
        QVariant port, user, password;
        const char* journal;
        bool throughProxy;
        QByteArray authorization;  // empty: none sent
    };
    const QString sealed = SecretBox::seal("proxy-secret");
    const Case cases[] = {
        {"port with letters", "80x", "u", sealed, "proxy none", false, {}},
        {"user without password", QString::number(proxy.port()), "u", {}, "without credentials", true, {}},
        {"user and password", QString::number(proxy.port()), "u", sealed, "with credentials", true,
         "Basic " + QByteArray("u:proxy-secret").toBase64()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::executeAt(dbPath, "UPDATE PATIENT SET OSCHECK_DATE = NULL");
        test::executeAt(dbPath, "UPDATE COMMONDATA SET PROXY_SERVER = '127.0.0.1', PROXY_PORT = ?, PROXY_USER = ?, PROXY_PASSWORD = ?",
                        {c.port, c.user, c.password});
        const size_t direct = server->received().size(), tunnelled = proxy.received().size();
        log.clear();
        start();
        ASSERT_TRUE(waitFor(c.journal));
        ASSERT_TRUE(waitFor(c.throughProxy ? "both posts failed" : "rows (insured"));
        EXPECT_EQ(terminate(), 0);
        EXPECT_EQ(server->received().size() > direct, !c.throughProxy);
        const auto viaProxy = proxy.received();
        ASSERT_EQ(viaProxy.size() > tunnelled, c.throughProxy);
        if (c.throughProxy) {
            const auto& h = viaProxy.back().headers;
            const auto it = h.find("proxy-authorization");
            EXPECT_EQ(it == h.end() ? QByteArray() : QByteArray::fromStdString(it->second), c.authorization);
        }
        EXPECT_FALSE(journal().contains("proxy-secret"));
    }
}

TEST_F(ServiceRunTest, AStopEndsItWithinSecondsWhereverItIs)
{
    patient("8401010001", 0);
    serve([](const test::HttpsTestServer::Request&) { return test::HttpsTestServer::Reply{200, {}, 0, true}; });
    struct Case {
        const char* what;
        double startWait, pass;
        const char* waitFor;
        bool posts;  // the stop comes once the service holds the post
        const char* last;
    };
    // Each wait is far longer than the time a stop may take: only the stop ends it.
    const Case cases[] = {
        {"start wait", 600, 0.02, "started", false, "stopped during the start wait"},
        {"sleep between passes", 0, 600, "settings read", false, "stopped"},
        {"a reply that does not come", 0, 0.02, "1 patients sent", true, "transfer cancelled by the stop"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Settings::setValue("Service/StartWaitSeconds", c.startWait);
        Settings::setValue("Service/PassSeconds", c.pass);
        log.clear();
        const size_t posted = server->received().size();
        start();
        ASSERT_TRUE(waitFor(c.waitFor));
        if (c.posts) {
            ASSERT_TRUE(test::waitUntil([&] { return server->received().size() > posted; }));
        } else {
            // The service goes into its wait a moment after the line; it does not say so (a stop that comes first
            // ends it the same way).
            QThread::msleep(200);
        }
        EXPECT_EQ(terminate(), 0);
        EXPECT_TRUE(journal().contains(c.last)) << journal().toStdString();
    }
}

TEST_F(ServiceRunTest, AMissingNastrEndsTheServiceWithOneLine)
{
    QFile::remove(home.file("nastr.txt"));
    start();
    ASSERT_TRUE(process.waitForFinished(test::kSlowMachineMs));
    log += process.readAllStandardError();
    EXPECT_EQ(process.exitCode(), 0);
    EXPECT_TRUE(journal().contains("nastr.txt is missing")) << journal().toStdString();
}

// nastr.txt in UTF-8 (as an editor here writes it) or in Windows-1251 (as the setup and older workstations write it),
// naming a database in a folder with a Cyrillic name: the service reads it as the main program does and opens it.
TEST_F(ServiceRunTest, ANastrInEitherEncodingNamingACyrillicPathOpensThatDatabase)
{
    const QString cyrillic = home.file(QStringLiteral("Данни/Лекар.gdb"));
    QDir().mkpath(QFileInfo(cyrillic).path());
    ASSERT_TRUE(QFile::rename(dbPath, cyrillic));
    const struct {
        const char* encoding;
        QByteArray bytes;
    } files[] = {
        {"UTF-8", ("\r\n" + cyrillic + "\r\n").toUtf8()},  // a blank first line names no database
        {"Windows-1251", test::crlf({QString(), cyrillic})},
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.encoding);
        test::writeFile(home.file("nastr.txt"), f.bytes);
        log.clear();
        start();
        ASSERT_TRUE(waitFor("settings read: main database " + cyrillic)) << journal().toStdString();
        EXPECT_FALSE(journal().contains(QStringLiteral("не може да бъде отворена"))) << journal().toStdString();
        EXPECT_EQ(terminate(), 0);
    }
}

// A database that cannot be opened is named once in the journal, in Bulgarian, while the service tries it at every
// pass; once it can be opened, the service goes on.
TEST_F(ServiceRunTest, ADatabaseThatCannotBeOpenedIsNamedOnceNotAtEveryPass)
{
    const QString later = home.file(QStringLiteral("Данни/Лекар.gdb"));
    test::writeFile(home.file("nastr.txt"), (later + "\n").toUtf8());
    const QString named = QStringLiteral("Базата данни „%1“ (първият ред с база данни във файла nastr.txt) не може да бъде "
                                         "отворена: ")
                              .arg(later);
    start();
    ASSERT_TRUE(waitFor(named)) << journal().toStdString();
    // Passes of a fiftieth of a second go by while it stays missing.
    QThread::msleep(400);
    QDir().mkpath(QFileInfo(later).path());
    ASSERT_TRUE(QFile::rename(dbPath, later));
    ASSERT_TRUE(waitFor("settings read: main database " + later)) << journal().toStdString();
    EXPECT_EQ(terminate(), 0);
    EXPECT_EQ(journal().count(named), 1) << journal().toStdString();
}

TEST_F(ServiceRunTest, ARowHeldByAWorkstationIsWrittenAtTheNextCheck)
{
    patient("8501010001", 0, {}, 0);
    patient("8501010002", 0, {}, 0);
    serve([](const test::HttpsTestServer::Request& r) { return answerAll(r, "1"); });
    auto desk = std::make_unique<test::PendingChange>(dbPath, "UPDATE PATIENT SET NAME = 'Д' WHERE EGN = '8501010002'");

    start();
    ASSERT_TRUE(waitFor("held by a workstation"));
    // Nothing of that answer was written, not even the free row.
    EXPECT_EQ(statusOf("8501010001"), QStringList{undated(0)});
    desk->commit();
    desk.reset();
    ASSERT_TRUE(waitFor("written 2 rows"));
    EXPECT_EQ(terminate(), 0);
    EXPECT_EQ(statusOf("8501010001"), QStringList{dated(1)});
    EXPECT_EQ(statusOf("8501010002"), QStringList{dated(1)});
}

}  // namespace

TEST_F(ServiceRunTest, PatientsTheServiceNeverAnswersForGoBehindTheOthers)
{
    // A full batch of numbers the status service never answers for stands first in the table.
    QStringList silent, others;
    for (int i = 0; i < 28; ++i) {
        silent << QString::number(6001010000LL + i);
        patient(silent.last(), 0);
    }
    for (int i = 0; i < 5; ++i) {
        others << QString::number(6101010000LL + i);
        patient(others.last(), 0);
    }
    serve([silent](const test::HttpsTestServer::Request& r) {
        QByteArray elements;
        for (const auto& [pin, kind] : requestedPins(r.body))
            if (!silent.contains(pin)) elements += patientElement(pin, "1");
        return test::HttpsTestServer::Reply{200, answerOf(elements)};
    });

    start();
    ASSERT_TRUE(waitFor("answered for 5 personal numbers"));
    EXPECT_EQ(terminate(), 0);

    const auto requests = server->received();
    ASSERT_GE(requests.size(), 2u);
    QStringList first, second;
    for (const auto& [pin, kind] : requestedPins(requests[0].body)) first << pin;
    for (const auto& [pin, kind] : requestedPins(requests[1].body)) second << pin;
    first.sort();
    EXPECT_EQ(first, silent);
    // The next batch asks first for those never tried, then for the unanswered ones.
    ASSERT_EQ(second.size(), 28);
    QStringList head = second.mid(0, 5);
    head.sort();
    EXPECT_EQ(head, others);
    for (const QString& pin : second.mid(5)) EXPECT_TRUE(silent.contains(pin)) << pin.toStdString();
    for (const QString& pin : others) EXPECT_EQ(statusOf(pin), QStringList{dated(1)}) << pin.toStdString();
    for (const QString& pin : silent) EXPECT_EQ(statusOf(pin), QStringList{undated(-1)}) << pin.toStdString();
}
