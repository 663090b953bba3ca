// A specialist's electronic referral: the question from a new sheet to an HTTPS server on 127.0.0.1, the answer read
// by its first tags, the window "Направление" and its text, and "Постави в Амб. лист" filling the sheet and
// registering the referring doctor only after every value has been checked.
#include <gtest/gtest.h>

#include <QDateEdit>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "examination/ExamFixture.h"
#include "examination/ExamWindow.h"
#include "fixtures/HttpsTestServer.h"
#include "fixtures/Timing.h"
#include "online/GetSIMPNapThread.h"
#include "online/Registration.h"
#include "online/SimpNapReceiveForm.h"
#include "platform/core/Settings.h"
#include "platform/os/NetworkProbe.h"
#include "shell/FormRegistry.h"
#include "shell/Seams.h"

using namespace quorvel;
using namespace quorvel::test;

namespace {

const QString kEgn = QStringLiteral("8512151234");

// The defaults make up a referral that can be placed, so a test changes just the value it is
// about. A null string leaves its tag out of the answer, while an empty one writes the tag with
// nothing inside; uinzam and zamnaet start null and are therefore absent.
struct AnswerValues {
    QString rcz = "2201123456", uin = "1000012345", fname = "Georgi", famname = "Petrov", uinzam{}, zamnaet{},
            codespec = "05", napnum = "123", napdate = "03.02.2025", amblnum = "456", sendtype = "1";
};

QByteArray answerOf(const AnswerValues& v)
{
    QString a = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ANSWER><PATID>01234567890123456789</PATID>";
    // The tag fills both places of %1, so DOCRCZ gives <DOCRCZ>2201123456</DOCRCZ>. The value goes
    // in unescaped, exactly as the test wrote it.
    const auto put = [&a](const char* tag, const QString& value) {
        if (!value.isNull()) a += QStringLiteral("<%1>%2</%1>").arg(QLatin1String(tag), value);
    };
    put("DOCRCZ", v.rcz);
    put("DOCUIN", v.uin);
    put("FNAME", v.fname);
    put("FAMNAME", v.famname);
    put("UINZAM", v.uinzam);
    put("ZAMNAET", v.zamnaet);
    put("CODESPEC", v.codespec);
    put("NAPNUM", v.napnum);
    put("NAPDATE", v.napdate);
    put("AMBLNUM", v.amblnum);
    put("SENDTYPE", v.sendtype);
    return (a + "</ANSWER>").toUtf8();
}

class SimpNapReceiveTest : public ExamWindowTestBase {
protected:
    void SetUp() override
    {
        ExamWindowTestBase::SetUp();
        execute("INSERT INTO USERS (USER_ID, USER_NAME) VALUES (7, 'doc')");
        // The speciality code matches the default codespec "05", and the DOCTORS row below carries
        // this row's 5 in SIMP_ID.
        execute("INSERT INTO CODEDOCTORS (DOCT_ID, DOCT_CODE) VALUES (5, '05')");
        execute(
            "INSERT INTO DOCTORS (PROFF_ID, USER_ID, REG_PROFF_NUM, LOC_RZOK, HELT_REG, SIMP_ID) "
            "VALUES (3, 7, '2300000001', '22', '07', 5)");
        // The first test types this patient's EGN into a sheet, so the row must be there before
        // the sheet is opened.
        execute(
            "INSERT INTO PATIENT (PATIENT_ID, EGN, NAME, SECOND_NAME, FAMILI_NAME, PAT_ACTIV, ZOSL, DISPANS) "
            "VALUES (40, ?, 'ИВАН', 'ПЕТРОВ', 'ИВАНОВ', 1, 1, 1)",
            {kEgn});
        CommonVar.UserId = 7;
        CommonVar.DoctorId = 3;
        CommonVar.IsSpecialist = true;
        refillLocalCache();
        // The probe is forced to report a network, so the result doesn't depend on the machine;
        // TearDown gives std::nullopt to lift the override.
        os::NetworkProbe::setOverride(true);
        registerOnlineObjects();
        FormRegistry::instance().registerFactory("SimpNapReceiveForm", [this] { return new TSimpNapReceiveForm(&dm); });
        form = qobject_cast<TSimpNapReceiveForm*>(FormRegistry::instance().createRow(63));
        ASSERT_NE(form, nullptr);
    }
    void TearDown() override
    {
        // Waiting comes first because a request still running could otherwise reach the form or
        // the database while they are being taken down.
        EXPECT_TRUE(online::GetSIMPNapThread::waitForIdle(test::kSlowMachineMs));
        os::NetworkProbe::setOverride(std::nullopt);
        seams::resetAll();
        ExamWindowTestBase::TearDown();
    }
    // A new sheet of the patient, the referral answer held by the window as if it had just arrived.
    TMDIChild* sheetWith(const AnswerValues& v)
    {
        TMDIChild* w = TMDIChild::CreateExamWindow(nullptr, &dm);
        // The sheet is passed as the asking window, which is where BitBtn1 later writes. The
        // caller owns the returned sheet and may delete it before pressing the button.
        form->receive(online::ReceivedReferral::fromAnswer(answerOf(v)), w);
        return w;
    }
    // The number of OPL rows tells whether placing a referral registered a doctor, reused one or
    // wrote nothing.
    int oplRows() { return peek("SELECT COUNT(*) FROM OPL").toInt(); }
    // The service named by a bare host, as the README writes it, with the server's authority trusted.
    static void serveOn(const HttpsTestServer& server)
    {
        // The port belongs to one running server, so this must be called again for each new server
        // and before the request that should reach it.
        Settings::setValue(online::kMakerServiceHostKey, QStringLiteral("127.0.0.1:%1").arg(server.port()));
        Settings::setValue(online::kMakerCaFileKey, server.caFile());
    }

    TSimpNapReceiveForm* form = nullptr;
    ui::RecordingSink messages;
};

}  // namespace

TEST_F(SimpNapReceiveTest, ANewSheetAsksTheServiceAndAFullAnswerShowsTheReferral)
{
    // The counter is atomic so that it stays right even if the server runs its handler on another
    // thread.
    std::atomic<int> asked{0};
    std::string body;
    HttpsTestServer server([&](const HttpsTestServer::Request& r) {
        ++asked;
        EXPECT_EQ(r.target, "/QuorvelWeb/QuorvelNet/NetQuorvel.dll/GetSIMPNap.xml");
        // Cyrillic names replace the Latin defaults, so the text must survive UTF-8 on the way in,
        // the window and the database.
        AnswerValues v;
        v.fname = "Мария";
        v.famname = "Стоянова";
        return HttpsTestServer::Reply{200, answerOf(v)};
    });
    serveOn(server);
    TMDIChild* w = TMDIChild::CreateExamWindow(nullptr, &dm);
    // Typing the EGN is what sends the question: the test makes no request itself, and the
    // settings already point to the server.
    typeInto(child<QLineEdit>(w, "Edit1"), kEgn);
    ASSERT_TRUE(online::GetSIMPNapThread::waitForIdle(test::kSlowMachineMs));
    // This has to stop the test on failure, since at(0) below needs a received request.
    ASSERT_EQ(asked.load(), 1);
    const QByteArray sent = server.received().at(0).body;
    EXPECT_TRUE(sent.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?><RECORD><PATIENT><PATID>"))
        << sent.toStdString();

    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->windowTitle(), "Направление");
    // The window shows the number as it was sent, 123; padding to seven digits comes with the
    // placing and is checked after the click.
    EXPECT_EQ(form->Memo1->toPlainText().split('\n'),
              QStringList({"Данни от направлението с което е изпратен пациента", "", "", "РЦЗ N: 2201123456",
                           "УИН N: 1000012345", "Лекар: Мария Стоянова", "Номер на направление : 123",
                           "Дата на направление : 03.02.2025", "Номер на Амб. лист : 456"}));
    form->grab().save(QDir::temp().filePath("simpnap-form.png"));

    form->BitBtn1->click();
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('\n').toStdString();
    const QVariantMap opl =
        test::firstRow(dm.SanvoroDB,
                       "SELECT PROFF_ID, PROFF_EGN, FIRST_NAME, FAMILI_NAME, REG_PROFF_NUM, UNIC_PROFF_NUM, "
                       "CODE_SIMP FROM OPL");
    EXPECT_EQ(opl.value("FIRST_NAME").toString(), "Мария");  // kept in the database's own code page
    EXPECT_EQ(opl.value("FAMILI_NAME").toString(), "Стоянова");
    EXPECT_EQ(opl.value("PROFF_EGN").toString(), "0000000000");
    EXPECT_EQ(opl.value("CODE_SIMP").toString(), "05");
    EXPECT_EQ(w->fieldValue("OPL_DOC_ID").toInt(), opl.value("PROFF_ID").toInt());
    // 123 is filled with zeros on the left to seven digits, and the form's own copy of the
    // referral changes with it.
    EXPECT_EQ(w->fieldValue("OPL_NUM").toString(), "0000123");
    EXPECT_EQ(form->referral().NAPNUM, "0000123");
    EXPECT_EQ(w->fieldValue("OPLAMBLIST").toInt(), 456);
    EXPECT_EQ(w->fieldValue("COD_SPEC").toString(), "05");
    // 03.02.2025 is read day first, as 3 February and not 2 March. The picker must show the same
    // date as the field, since the two are checked separately.
    EXPECT_EQ(w->fieldValue("NAPOPLDATA").toDate(), QDate(2025, 2, 3));
    EXPECT_EQ(w->DateTimePicker4->date(), QDate(2025, 2, 3));
    EXPECT_EQ(w->fieldValue("DOC_TYPE").toString(), "3");
    EXPECT_EQ(w->fieldValue("VISIT_TYPE").toString(), "1");

    form->BitBtn2->click();
    EXPECT_FALSE(form->isVisible());
}

TEST_F(SimpNapReceiveTest, AnAnswerWithoutBothIdentifiersShowsNothing)
{
    struct Case {
        const char* name;
        QByteArray answer;
    };
    AnswerValues noUin;
    noUin.uin = QString();
    AnswerValues noRcz;
    noRcz.rcz = QString();
    const Case cases[] = {
        {"DOCRCZ but no DOCUIN", answerOf(noUin)},
        {"DOCUIN but no DOCRCZ", answerOf(noRcz)},
        {"closing tag before the opening one", "<DOCUIN>1</DOCRCZ>x<DOCRCZ>2</DOCUIN>"},
        {"empty answer", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has its own server, so the count of received requests starts from zero and
        // serveOn is called again for the new port.
        HttpsTestServer server([&](const HttpsTestServer::Request&) { return HttpsTestServer::Reply{200, c.answer}; });
        serveOn(server);
        TMDIChild* w = TMDIChild::CreateExamWindow(nullptr, &dm);
        online::GetSIMPNapThread::request("<RECORD/>", w);
        ASSERT_TRUE(online::GetSIMPNapThread::waitForIdle(test::kSlowMachineMs));
        // One received request proves that the window stayed hidden because of the answer and not
        // because nothing was asked.
        EXPECT_EQ(server.received().size(), 1u);
        EXPECT_FALSE(form->isVisible());
        // The first case does carry DOCRCZ 2201123456, so an empty value here shows that the form
        // did not keep the incomplete answer.
        EXPECT_TRUE(form->referral().DOCRCZ.isEmpty());
        delete w;
    }
}

TEST_F(SimpNapReceiveTest, TheAnswerIsReadByTheFirstOccurrenceOfEachTag)
{
    // The first DOCRCZ wins, giving 11 and not 22. The stray <b> stays in the name, which a strict
    // XML reader would reject, and an empty tag reads the same as the missing DOCUIN.
    const auto r = online::ReceivedReferral::fromAnswer(
        "<A><DOCRCZ>11</DOCRCZ><DOCRCZ>22</DOCRCZ><FNAME>Ана<b></FNAME><NAPNUM></NAPNUM></A>");
    EXPECT_EQ(r.DOCRCZ, "11");
    EXPECT_EQ(r.FNAME, "Ана<b>");
    EXPECT_EQ(r.NAPNUM, "");
    EXPECT_EQ(r.DOCUIN, "");
}

TEST_F(SimpNapReceiveTest, ReferralNumberSubstituteAndHiredDoctor)
{
    struct Case {
        const char* name;
        QString napnum, zamnaet, uinzam;
        QString oplNum;        // empty: refused
        int zamestvash, naet;  // 0: left as the new sheet has it
        QString zamUin;
    };
    // A zamnaet of "1" sets ZAMESTVASH and takes ZAM_UIN from uinzam, "2" sets NAET, and "0" or an
    // empty value sets neither. Numbers up to seven digits are padded, so 7 becomes 0000007.
    const Case cases[] = {
        {"three digits padded", "123", "", "", "0000123", 0, 0, ""},
        {"seven digits as they are", "1234567", "0", "", "1234567", 0, 0, ""},
        {"substitute", "7", "1", "1999999999", "0000007", 1, 0, "1999999999"},
        {"hired doctor", "7", "2", "", "0000007", 0, 1, ""},
        {"eight digits do not fit", "12345678", "", "", "", 0, 0, ""},
        {"not a number", "12A", "", "", "", 0, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The sink gathers messages across the loop; without clearing it, the counts below would
        // include those of earlier cases.
        messages.records.clear();
        AnswerValues v;
        v.napnum = c.napnum;
        v.zamnaet = c.zamnaet;
        v.uinzam = c.uinzam;
        TMDIChild* w = sheetWith(v);
        form->BitBtn1->click();
        if (c.oplNum.isEmpty()) {
            ASSERT_EQ(messages.texts().size(), 1);
            EXPECT_TRUE(messages.texts()[0].contains("номерът на направлението")) << messages.texts()[0].toStdString();
            // A refusal must leave the doctor and the kind of document unset, which shows that the
            // number was checked before the sheet was touched.
            EXPECT_FALSE(w->fieldValue("OPL_DOC_ID").isValid() && !w->fieldValue("OPL_DOC_ID").isNull());
            EXPECT_TRUE(w->fieldValue("DOC_TYPE").isNull() || w->fieldValue("DOC_TYPE").toString().isEmpty());
        } else {
            EXPECT_TRUE(messages.texts().isEmpty());
            EXPECT_EQ(w->fieldValue("OPL_NUM").toString(), c.oplNum);
            EXPECT_EQ(w->fieldValue("ZAMESTVASH").toInt(), c.zamestvash);
            EXPECT_EQ(w->fieldValue("NAET").toInt(), c.naet);
            EXPECT_EQ(w->fieldValue("ZAM_UIN").toString(), c.zamUin);
        }
        delete w;
    }
    // The doctor was registered once and found by every later referral.
    EXPECT_EQ(oplRows(), 1);
}

TEST_F(SimpNapReceiveTest, AnUnreadableValueFillsNothingAndSaysWhich)
{
    struct Case {
        const char* name;
        AnswerValues v;
        const char* says;
    };
    std::vector<Case> cases;
    {
        AnswerValues v;
        v.napdate = "2025-02-03";
        cases.push_back({"date not dd.mm.yyyy", v, "датата на направлението „2025-02-03“"});
        // The form dd.mm.yyyy is right here but February has no day 31, so checking the pattern
        // alone would let it through. push_back copied v, so the earlier case keeps its own date.
        v.napdate = "31.02.2025";
        cases.push_back({"no such day", v, "датата на направлението"});
    }
    {
        AnswerValues v;
        v.uin = "12345678901";
        cases.push_back({"UIN longer than its column", v, "УИН на лекаря"});
    }
    {
        AnswerValues v;
        // Я exists in Windows-1251, so the 21 letters can be refused for their length alone.
        v.fname = QString(21, QChar(u'Я'));
        cases.push_back({"name longer than its column", v, "името на лекаря"});
    }
    {
        AnswerValues v;
        v.codespec = "105";
        cases.push_back({"speciality of three digits", v, "кодът на специалността"});
    }
    {
        AnswerValues v;
        // The text begins with a digit, so reading just the leading number would accept it as 9;
        // the whole value has to be numeric.
        v.amblnum = "9'; DROP TABLE OPL; --";
        cases.push_back({"sheet number with text", v, "номерът на амбулаторния лист"});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        messages.records.clear();
        TMDIChild* w = sheetWith(c.v);
        // Comparing the whole record before and after catches a change in any field, including
        // those filled ahead of the one that fails.
        const QVariantMap before = w->record();
        form->BitBtn1->click();
        ASSERT_EQ(messages.texts().size(), 1);
        EXPECT_TRUE(messages.texts()[0].contains(QString::fromUtf8(c.says))) << messages.texts()[0].toStdString();
        EXPECT_EQ(w->record(), before);
        EXPECT_EQ(oplRows(), 0);
        delete w;
    }
}

// The referring doctor's names as the service sends them, in any letters: one the database cannot hold (it keeps text
// in Windows-1251) is stored in its plain form and said once the referral is placed; a character without a plain form
// refuses the referral with the name and the character, nothing written. Before, the database refused the name and the
// referral could not be placed at all.
TEST_F(SimpNapReceiveTest, ADoctorsForeignLettersAreStoredInTheirPlainFormsOrNamed)
{
    // A filled stored means the referral is placed with a notice, an empty one that it is refused.
    // The notice names a repeated character once: ü occurs twice in the full name but is listed a
    // single time.
    const struct {
        const char* what;
        const char* fname;
        const char* famname;
        const char* stored;  // FIRST_NAME and FAMILI_NAME; empty: refused
        const char* says;
    } cases[] = {
        {"letters with a mark", "Jürgen", "Müller-Łęcki", "Jurgen Muller-Lecki",
         "Името на лекаря „Jürgen Müller-Łęcki“ е записано като „Jurgen Muller-Lecki“: базата данни не може да съхрани "
         "знаците „ü“, „Ł“, „ę“ (тя пази текста в кодиране Windows-1251)."},
        {"Greek letters", "Γιώργος", "Petrov", "",
         "името на лекаря „Γιώργος“ съдържа знаците „Γ“, „ι“, „ώ“, „ρ“, „γ“, „ο“, „ς“, които базата данни не може да "
         "съхрани"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Both cases use the same default rcz and uin, so a doctor left from the first would be
        // found again in the second and its row would spoil the count of zero.
        execute("DELETE FROM OPL");
        messages.records.clear();
        TMDIChild* w = sheetWith(AnswerValues{.fname = QString::fromUtf8(c.fname), .famname = QString::fromUtf8(c.famname)});
        form->BitBtn1->click();
        // Both outcomes give exactly one message, so the text and the stored rows have to tell
        // them apart.
        ASSERT_EQ(messages.texts().size(), 1);
        EXPECT_TRUE(messages.texts()[0].contains(QString::fromUtf8(c.says))) << messages.texts()[0].toStdString();
        if (*c.stored) {
            EXPECT_EQ(peek("SELECT FIRST_NAME || ' ' || FAMILI_NAME FROM OPL").toString(), QString::fromUtf8(c.stored));
            EXPECT_EQ(w->fieldValue("OPL_DOC_ID"), peek("SELECT PROFF_ID FROM OPL"));
            EXPECT_EQ(w->fieldValue("OPL_NUM").toString(), "0000123");
        } else {
            EXPECT_EQ(oplRows(), 0);
            EXPECT_TRUE(w->fieldValue("DOC_TYPE").isNull() || w->fieldValue("DOC_TYPE").toString().isEmpty());
        }
        delete w;
    }
}

TEST_F(SimpNapReceiveTest, AKnownDoctorIsReusedAndAClosedSheetGetsNothing)
{
    // Both numbers equal the defaults of AnswerValues but the first name differs from Georgi, so
    // the doctor is recognised by the numbers and not by the name. The id is read back instead of
    // being taken as the inserted 0.
    execute(
        "INSERT INTO OPL (PROFF_ID, REG_PROFF_NUM, UNIC_PROFF_NUM, FIRST_NAME) VALUES (0, '2201123456', '1000012345', "
        "'Г')");
    const int known = peek("SELECT MAX(PROFF_ID) FROM OPL").toInt();
    TMDIChild* w = sheetWith(AnswerValues{});
    form->BitBtn1->click();
    EXPECT_EQ(oplRows(), 1);
    EXPECT_EQ(w->fieldValue("OPL_DOC_ID").toInt(), known);

    // The asking window closes before the button is pressed: the referral is still shown, nothing is written.
    TMDIChild* gone = sheetWith(AnswerValues{.rcz = "2201999999"});
    delete gone;
    form->BitBtn1->click();
    EXPECT_TRUE(form->Memo1->toPlainText().contains("РЦЗ N: 2201999999"));
    EXPECT_EQ(oplRows(), 1);
    EXPECT_TRUE(messages.texts().isEmpty());
}
