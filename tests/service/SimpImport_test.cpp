// The import of specialists' records, run as the built service in a temporary general practice with a documents
// database beside the main one, against a small HTTP server on 127.0.0.1 that answers RGetAmbL.xml: rows added
// and then refreshed, the visits that cannot be used skipped with the others kept, the texts in the byte form
// the practice keeps them in, an answer without a doctor ending imports until a restart, and no request at all
// without a documents database.
#include <gtest/gtest.h>

#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#include <atomic>
#include <csignal>
#include <functional>
#include <memory>

#include "fixtures/HttpTestServer.h"
#include "fixtures/HttpsTestServer.h"
#include "fixtures/TestEnv.h"
#include "fixtures/Timing.h"
#include "platform/core/Settings.h"
#include "platform/text/PatientId.h"

using namespace quorvel;
using test::HttpTestServer;
using test::HttpsTestServer;

namespace {

// The service's own doctor goes into DOCTORS with kUin and must come back as FORDOC in the
// request. kSender is the DOCUIN of the answers and ends up in WHO_SEND_UIN. The two differ so
// that a mix-up shows in rows().
const char kUin[] = "1000012345";
const char kSender[] = "2000054321";
const QString kEgn1 = QStringLiteral("7501011234");
const QString kEgn2 = QStringLiteral("8002022345");

// One examination in an answer, usable as it stands once patId is set; a test changes just the
// field it is about. mkb must keep at least four codes, because answerOf() indexes 0 to 3 without
// a check.
struct Visit {
    QString patId;
    QString date = QStringLiteral("2025-03-04");
    QString lead = QStringLiteral("J06.9");
    QStringList mkb = {QStringLiteral("I10"), QStringLiteral("E11"), QStringLiteral("K29"), QStringLiteral("M54")};
    QString anamnez = QStringLiteral("кашлица"), realCondit = QStringLiteral("добро"),
            observDescr = QStringLiteral("без находка"), terapy = QStringLiteral("покой");
    // False leaves the MKB_3 element out of the answer altogether, which is not the same as
    // sending it empty.
    bool withMkb3 = true;
};

// Builds the whole answer as UTF-8. An empty docUin still writes the DOCTOR element, with an empty
// DOCUIN inside. The fixed CODESPEC 05 is the value rows() shows as CODE_SPEC.
QByteArray answerOf(const QString& docUin, const QList<Visit>& visits)
{
    QString a = QStringLiteral(
                    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><AMBSTAT><DOCTOR><DOCUIN>%1</DOCUIN>"
                    "<CODESPEC>05</CODESPEC></DOCTOR>")
                    .arg(docUin);
    for (const Visit& v : visits) {
        a += QStringLiteral(
                 "<VISIT><PATIENT><PATID>%1</PATID></PATIENT><AMBLIST><OBSERV_DATE>%2</OBSERV_DATE>"
                 "<LEAD_MKB>%3</LEAD_MKB><MKB_1>%4</MKB_1><MKB_2>%5</MKB_2>")
                 .arg(v.patId, v.date, v.lead, v.mkb[0], v.mkb[1]);
        if (v.withMkb3) a += QStringLiteral("<MKB_3>%1</MKB_3>").arg(v.mkb[2]);
        // Of the texts, anamnez alone is escaped, so a test that needs < or & in a text has to put
        // it there; in another field it would break the XML.
        a += QStringLiteral(
                 "<MKB_4>%1</MKB_4><ANAMNEZ>%2</ANAMNEZ><REAL_CONDIT>%3</REAL_CONDIT>"
                 "<OBSERV_DESCR>%4</OBSERV_DESCR><TERAPY>%5</TERAPY></AMBLIST></VISIT>")
                 .arg(v.mkb[3], v.anamnez.toHtmlEscaped(), v.realCondit, v.observDescr, v.terapy);
    }
    return (a + QStringLiteral("</AMBSTAT>")).toUtf8();
}

Visit visitOf(const QString& egn)
{
    return Visit{EncodeEGN(egn)};
}

// A test calls serve(), start(), waitFor() and stop() in that order, then reads the databases and
// journal(). Settings and databases must be ready before start(), since the service is a separate
// process that sees them only through what is stored.
class SimpImportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QFileInfo(program).isExecutable()) << program.toStdString();
        QDir().mkpath(home.file("Data"));
        dbPath = home.file("Data/sanvoro.gdb");
        docsPath = home.file("Data/DOCUMENTS.GDB");
        test::createTestDatabase(dbPath);
        test::createTestDatabase(docsPath, QStringLiteral("documents"));
        test::writeFile(home.file("nastr.txt"), test::crlf({dbPath}));
        // SIMP_ID 9001 ties the doctor below to this row, and its code '00' is the CODESPEC
        // expected in the request body.
        test::executeAt(dbPath,
                        "INSERT INTO CODEDOCTORS (DOCT_ID, DOCT_CODE, DOCTSPEC_NAME) VALUES (9001, '00', 'ОПЛ')");
        test::executeAt(dbPath, "INSERT INTO DOCTORS (PROFF_ID, UNIC_DOC_ID, SIMP_ID) VALUES (0, ?, 9001)", {kUin});
        test::executeAt(dbPath, "INSERT INTO PATIENT (PATIENT_ID, EGN, NAME) VALUES (0, ?, 'А')", {kEgn1});
        // Inserted after kEgn1 on purpose: rows() sorts by PATIENT_ID, and the first test expects
        // this patient second.
        test::executeAt(dbPath, "INSERT INTO PATIENT (PATIENT_ID, EGN, NAME) VALUES (0, ?, 'Б')", {kEgn2});
        // No wait at the start and very short passes, so that several imports fit into one test.
        Settings::setValue("Service/StartWaitSeconds", 0);
        Settings::setValue("Service/PassSeconds", 0.02);
        Settings::setValue("Network/Online", true);
    }
    void TearDown() override
    {
        // Reached with the service still running when an ASSERT left the test before stop().
        // Waiting for the end keeps the process from using the temporary home while it is being
        // removed.
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
        if (::testing::Test::HasFailure()) std::cerr << "service journal:\n" << log.toStdString() << "\n";
    }
    // The answers in turn; the last one again for every further request.
    void serve(std::vector<QByteArray> answers)
    {
        // Stored before the server exists, because its handler reads them. At least one answer is
        // needed: the index below is capped at size() - 1.
        answers_ = std::move(answers);
        server = std::make_unique<HttpsTestServer>([this](const HttpsTestServer::Request& r) {
            const std::string& target = r.target;
            // EXPECT and not ASSERT: a fatal assertion returns without a value, which a handler
            // that must return a Reply cannot do.
            EXPECT_EQ(target, "/QuorvelWeb/QuorvelNet/NetQuorvel.dll/RGetAmbL.xml");
            // With three answers, requests 0, 1, 2, 3 get answers 0, 1, 2, 2. The count is not
            // reset by start(), so a restarted service goes on from where the last run stopped.
            const size_t n = served_++;
            return HttpsTestServer::Reply{200, answers_[std::min(n, answers_.size() - 1)]};
        });
        // The port is known only once the server is up. The address is given without a scheme
        // here; the plain http case spells its scheme out.
        Settings::setValue("Maker/ServiceHost", QStringLiteral("127.0.0.1:%1").arg(server->port()));
        Settings::setValue("Updates/CaFile", server->caFile());
    }
    void start()
    {
        // Cleared so that waitFor() after a restart cannot be satisfied by a line of the earlier
        // run.
        log.clear();
        process.setProcessChannelMode(QProcess::SeparateChannels);
        process.start(program, {});
        ASSERT_TRUE(process.waitForStarted(test::kSlowMachineMs));
    }
    // Counts the text in everything logged since start(), not since the last call. Gives up at the
    // timeout, or sooner if the service has ended.
    bool waitFor(const QString& text, int count = 1, int timeoutMs = test::kSlowMachineMs)
    {
        QElapsedTimer t;
        t.start();
        while (true) {
            log += process.readAllStandardError();
            // The whole log is decoded anew each time, since a Cyrillic letter's two bytes may
            // arrive in separate reads.
            if (QString::fromUtf8(log).count(text) >= count) return true;
            if (t.elapsed() > timeoutMs || process.state() == QProcess::NotRunning) return false;
            // Without an event loop, this call is what lets QProcess take in new output and notice
            // the process ending.
            process.waitForReadyRead(50);
        }
    }
    // Asks the service to end by itself and returns its exit code; -1 means it did not end in time
    // or was ended by the signal. The last output is collected here, so journal() is complete only
    // afterwards.
    int stop()
    {
        ::kill(pid_t(process.processId()), SIGTERM);
        const bool ended = process.waitForFinished(test::kSlowMachineMs);
        log += process.readAllStandardError();
        return ended && process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }
    int patientId(const QString& egn)
    {
        return test::peekAt(dbPath, "SELECT PATIENT_ID FROM PATIENT WHERE EGN = ?", {egn}).toInt();
    }
    // One string per row, the columns parted by spaces. A null third code becomes an empty text
    // and shows as two spaces in a row.
    QStringList rows()
    {
        return test::rowsAt(docsPath,
                            "SELECT PATIENT_ID, WHO_SEND_UIN, CODE_SPEC, OBSERV_DATA, LEAD_MKB, ATTEND_MKB_1, "
                            "ATTEND_MKB_2, COALESCE(ATTEND_MKB_3, ''), ATTEND_MKB_4 FROM AMBLFROMSIMP "
                            "ORDER BY PATIENT_ID, OBSERV_DATA");
    }
    // A text column's stored bytes, as they are.
    QByteArray bytesOf(const char* column, int patient)
    {
        // The cast to OCTETS keeps the database from converting the text to the connection's
        // character set. The column name is pasted in because a parameter cannot stand for an
        // identifier.
        return test::peekAt(docsPath,
                            QStringLiteral("SELECT CAST(%1 AS VARCHAR(348) CHARACTER SET OCTETS) FROM AMBLFROMSIMP "
                                           "WHERE PATIENT_ID = ?")
                                .arg(QLatin1String(column)),
                            {patient})
            .toByteArray();
    }
    QString journal() const { return QString::fromUtf8(log); }

    test::TempHome home;
    QString program = test::builtProgram("service/quorvelsvc");
    QString dbPath, docsPath;
    std::unique_ptr<HttpsTestServer> server;
    std::vector<QByteArray> answers_;
    std::atomic<size_t> served_{0};
    QProcess process;
    QByteArray log;
};

}  // namespace

TEST_F(SimpImportTest, VisitsAreAddedThenRefreshedAndTheUnusableOnesSkipped)
{
    Visit first = visitOf(kEgn1);
    Visit noMkb3 = visitOf(kEgn2);
    // A second way of writing the date; the row must still hold 2025-03-05.
    noMkb3.date = QStringLiteral("05.03.2025");
    noMkb3.withMkb3 = false;
    // Well-formed, but no PATIENT row has this number, so it makes the fifth skipped visit beside
    // the four the journal is checked for.
    Visit unknown = visitOf(QStringLiteral("6001017777"));
    Visit shortId = visitOf(kEgn1);
    shortId.patId.chop(1);
    Visit letters = visitOf(kEgn1);
    // Still 20 characters long, so a check of the length alone would let it through.
    letters.patId[3] = QLatin1Char('x');
    Visit badDate = visitOf(kEgn1);
    badDate.date = QStringLiteral("вчера");
    Visit longCode = visitOf(kEgn2);
    // A date of its own, so that if this visit were taken it would add a visible third row.
    longCode.date = QStringLiteral("2025-01-01");
    longCode.lead = QStringLiteral("J06.912345678");

    // The second answer: the same examination again with new codes and texts, and a second one of that day.
    Visit again = first;
    again.lead = QStringLiteral("J20");
    again.terapy = QStringLiteral("антибиотик");
    Visit sameDay = first;
    sameDay.mkb[0] = QStringLiteral("R05");
    // The good noMkb3 comes last, behind the five unusable visits, to show that a skipped visit
    // does not stop those after it.
    serve({answerOf(kSender, {first, unknown, shortId, letters, badDate, longCode, noMkb3}), answerOf(kSender, {again}),
           answerOf(kSender, {sameDay})});

    start();
    // The first answer logs 7 visits, so the second such line belongs to the third answer. The
    // line carries the totals, and further requests repeat that answer without changing the rows.
    ASSERT_TRUE(waitFor("import: 1 visits received", 2));
    EXPECT_EQ(stop(), 0);
    const QString j = journal();
    EXPECT_TRUE(j.contains("import: 7 visits received: 2 rows added, 0 refreshed, 5 skipped")) << j.toStdString();
    EXPECT_TRUE(j.contains("visit 3: the patient identifier is not 20 digits, skipped"));
    EXPECT_TRUE(j.contains("visit 4: the patient identifier is not 20 digits, skipped"));
    EXPECT_TRUE(j.contains("visit 5: the examination date is not a date, skipped"));
    EXPECT_TRUE(j.contains("visit 6: a diagnosis code is longer than its column, skipped"));
    EXPECT_FALSE(j.contains(kEgn1)) << "no personal number in the journal";
    const QByteArray body = server->received().at(0).body;
    EXPECT_EQ(body, QByteArray("<DOCTOR><FORDOC>1000012345</FORDOC><CODESPEC>00</CODESPEC></DOCTOR>"));

    const int p1 = patientId(kEgn1), p2 = patientId(kEgn2);
    // The first patient's row holds the last answer's values (its lead code back to J06.9, its first accompanying
    // one R05); the second patient's has no third accompanying code.
    EXPECT_EQ(rows(), QStringList({QStringLiteral("%1 %2 05 2025-03-04 J06.9 R05 E11 K29 M54").arg(p1).arg(kSender),
                                   QStringLiteral("%1 %2 05 2025-03-05 J06.9 I10 E11  M54").arg(p2).arg(kSender)}))
        << rows().join('\n').toStdString();
    // Refreshed twice: "антибиотик" of the second answer gave way to "покой" of the third.
    EXPECT_EQ(bytesOf("TERAPY", p1), QByteArray("\xEF\xEE\xEA\xEE\xE9"));
}

TEST_F(SimpImportTest, TextsKeepCyrillicAsSingleBytesAndAreCutToTheirColumn)
{
    Visit v = visitOf(kEgn1);
    // Cyrillic is expected as Windows-1251, such as Ё as A8, while № stays as its three UTF-8
    // bytes. The angle brackets are escaped in the answer and must come back as plain characters.
    v.anamnez = QStringLiteral("Ёж и ёж № 5 <А>");
    v.realCondit = QString(400, QChar(u'Ж'));                              // 400 bytes after the change
    v.observDescr = QString(346, QLatin1Char('a')) + QStringLiteral("№");  // 349: the sign does not fit
    v.terapy = QString(345, QLatin1Char('b')) + QStringLiteral("№");       // 348: fits exactly
    serve({answerOf(kSender, {v})});
    start();
    ASSERT_TRUE(waitFor("import: 1 visits received"));
    EXPECT_EQ(stop(), 0);

    const int p = patientId(kEgn1);
    EXPECT_EQ(bytesOf("ANAMNEZA", p), QByteArray("\xA8\xE6 \xE8 \xB8\xE6 \xE2\x84\x96 5 <\xC0>"));
    EXPECT_EQ(bytesOf("REAL_CONDIT", p), QByteArray(348, '\xC6'));
    // The sign is dropped whole: 346 + 3 = 349 exceeds 348, and two stray bytes of it must not
    // remain.
    EXPECT_EQ(bytesOf("OBSERV_DESCR", p), QByteArray(346, 'a'));
    EXPECT_EQ(bytesOf("TERAPY", p), QByteArray(345, 'b') + "\xE2\x84\x96");
    // Two of the four texts are cut, from 400 and from 349 bytes; the one of exactly 348 is not
    // reported.
    EXPECT_EQ(journal().count("cut to"), 2) << journal().toStdString();
}

TEST_F(SimpImportTest, AnAnswerWithoutADoctorEndsImportsUntilTheServiceStartsAgain)
{
    // The visit itself is good, so the empty table below shows that the answer was refused for its
    // missing doctor.
    serve({answerOf(QString(), {visitOf(kEgn1)})});
    start();
    ASSERT_TRUE(waitFor("no further import until the service is started again"));
    QThread::msleep(700);  // nearly three import slots
    EXPECT_EQ(stop(), 0);
    EXPECT_EQ(server->received().size(), 1u);
    EXPECT_TRUE(rows().isEmpty());

    start();
    ASSERT_TRUE(waitFor("no further import until the service is started again"));
    EXPECT_EQ(stop(), 0);
    // The same server counts over both runs: one request from each.
    EXPECT_EQ(server->received().size(), 2u);
}

TEST_F(SimpImportTest, AMalformedAnswerEndsTheJobNotTheService)
{
    // This answer has a doctor, so what stops it is the unclosed VISIT and AMBSTAT, not the rule
    // about missing doctors.
    serve({QByteArray("<AMBSTAT><DOCTOR><DOCUIN>1</DOCUIN></DOCTOR><VISIT>"), answerOf(kSender, {visitOf(kEgn1)})});
    start();
    ASSERT_TRUE(waitFor("import: the answer is not well-formed XML"));
    // Waited for without a restart: the same process must import again after the bad answer.
    ASSERT_TRUE(waitFor("import: 1 visits received"));
    EXPECT_EQ(stop(), 0);
    EXPECT_EQ(rows().size(), 1);
}

TEST_F(SimpImportTest, WithoutADocumentsDatabaseNothingIsAsked)
{
    QFile::remove(docsPath);
    // A good answer stands ready, so an empty request list means the service did not ask.
    serve({answerOf(kSender, {visitOf(kEgn1)})});
    start();
    ASSERT_TRUE(waitFor("documents database none"));
    QThread::msleep(700);
    EXPECT_EQ(stop(), 0);
    EXPECT_TRUE(server->received().empty());
}

TEST_F(SimpImportTest, AnHttpAddressIsNeverAsked)
{
    std::atomic<int> heard{0};
    HttpTestServer plain([&](const std::string&) {
        ++heard;
        // The answer would be usable, so a request sent in spite of the scheme would show both in
        // heard and as a row.
        return HttpTestServer::Reply{200, answerOf(kSender, {visitOf(kEgn1)})};
    });
    Settings::setValue("Maker/ServiceHost", QStringLiteral("http://127.0.0.1:%1").arg(plain.port()));
    start();
    ASSERT_TRUE(waitFor("import: Maker/ServiceHost is not an https address, nothing posted"));
    EXPECT_EQ(stop(), 0);
    EXPECT_EQ(heard.load(), 0) << "the doctor's UIN never goes in clear text";
    EXPECT_TRUE(rows().isEmpty());
}
