// The support window's message by e-mail and the mailbox check after log-in, against small SMTP and POP3 servers
// on 127.0.0.1 and a fresh embedded database.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>

#include "fixtures/HttpTestServer.h"
#include "fixtures/MainDatabaseTest.h"
#include "fixtures/Pop3TestServer.h"
#include "fixtures/SmtpTestServer.h"
#include "fixtures/TlsRefusals.h"
#include "online/CommunicatorForm.h"
#include "online/DocEmailCheck.h"
#include "online/SupportSettings.h"
#include "platform/core/Folders.h"
#include "platform/core/Settings.h"
#include "platform/text/Formats.h"
#include "platform/ui/StaticHtmlView.h"

using namespace quorvel;
using namespace quorvel::online;
using namespace quorvel::test;

namespace {

// Sets up three doctors: one who is merely first in the table, the one who logs in, and one
// without a regional number. Code that takes the first row instead of the logged-in doctor shows
// up by the wrong name.
class SupportMailTest : public MainDatabaseTest {
protected:
    void SetUp() override
    {
        MainDatabaseTest::SetUp();
        // Makes the program believe it is online, so the result does not depend on the network of
        // the machine that runs the test.
        os::NetworkProbe::setOverride(true);
        first = execute("INSERT INTO DOCTORS (PROFF_ID, FIRST_NAME, FAMILI_NAME, UNIC_DOC_ID, REG_PROFF_NUM) "
                        "VALUES (0, 'Анна', 'Първа', '1111111111', '2201111111') RETURNING PROFF_ID")
                    .toInt();
        loggedIn = execute("INSERT INTO DOCTORS (PROFF_ID, FIRST_NAME, FAMILI_NAME, UNIC_DOC_ID, REG_PROFF_NUM) "
                           "VALUES (0, 'Борис', 'Втори', '2222222222', '2202222222') RETURNING PROFF_ID")
                       .toInt();
        // REG_PROFF_NUM is left out, so it is null for this doctor and the message body has to do
        // without the doctor's lines.
        noRegion = execute("INSERT INTO DOCTORS (PROFF_ID, FIRST_NAME, FAMILI_NAME, UNIC_DOC_ID) "
                           "VALUES (0, 'Вера', 'Трета', '3333333333') RETURNING PROFF_ID")
                       .toInt();
    }
    void TearDown() override
    {
        // The override belongs to the whole process, not to this object, and would carry over into
        // the next test if it were not lifted.
        os::NetworkProbe::setOverride(std::nullopt);
        MainDatabaseTest::TearDown();
    }
    // Works through the stored settings, so it has to be called before the button is pressed. The
    // last call wins, which lets a test move on to another server.
    void useSmtp(const SmtpTestServer& server)
    {
        Settings::setValue(QString::fromLatin1(Settings::SmtpHost), QStringLiteral("127.0.0.1"));
        Settings::setValue(QString::fromLatin1(Settings::SmtpPort), server.port());
        Settings::setValue(QString::fromLatin1(Settings::SupportCaFile), server.caFile());
        Settings::setValue(QString::fromLatin1(Settings::SupportAddress), QStringLiteral("support@example.bg"));
    }
    static QString decodedBody(const std::string& data)
    {
        const QByteArray raw = QByteArray::fromStdString(data);
        // The body starts after the first empty line, hence the 4 for its two line breaks.
        // fromBase64() skips characters outside its alphabet, so the breaks inside the encoded
        // text do no harm.
        return QString::fromUtf8(QByteArray::fromBase64(raw.mid(raw.indexOf("\r\n\r\n") + 4)));
    }

    int first = 0, loggedIn = 0, noRegion = 0;
};

// Name, family name, UIN and regional number go in together or not at all: with one missing, the
// body is the date and the text. The lines the program adds end in CR LF, while a plain line feed
// inside the memo stays as typed.
TEST_F(SupportMailTest, MessageBodyNamesTheLoggedInDoctorOnlyWithAllFourValues)
{
    const QDate day(2024, 3, 5);
    struct Case {
        const char* name;
        int doctor;
        QString memo;
        QString expected;
    };
    const Case cases[] = {
        {"logged-in doctor, not the first row", loggedIn, QStringLiteral("ред 1\nред 2"),
         QStringLiteral("05.03.2024\r\nЛекар: Борис Втори\r\nУИН: 2222222222 РЦЗ: 2202222222\r\nред 1\nред 2")},
        {"no regional number: date and text only", noRegion, QStringLiteral("текст"), QStringLiteral("05.03.2024\r\nтекст")},
        {"nobody logged in", 0, QStringLiteral("текст"), QStringLiteral("05.03.2024\r\nтекст")},
        {"empty memo is sent as well", loggedIn, QString(),
         QStringLiteral("05.03.2024\r\nЛекар: Борис Втори\r\nУИН: 2222222222 РЦЗ: 2202222222\r\n")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TCommunicatorForm::messageBody(&dm.SanvoroDB, c.doctor, day, c.memo), c.expected);
    }
}

// Sender and recipient are both the support address from the settings. The memo is emptied after a
// successful send.
TEST_F(SupportMailTest, SendGoesToTheSupportAddressAndEmptiesTheMemo)
{
    SmtpTestServer server;
    useSmtp(server);
    CommonVar.DoctorId = loggedIn;
    TCommunicatorForm form;
    form.dataModule = &dm;
    form.Memo1->setPlainText(QStringLiteral("Проблем с отчета"));
    form.BitBtn1Click();

    const SmtpTestServer::Record r = server.record();
    EXPECT_EQ(r.mailFrom, "support@example.bg");
    EXPECT_EQ(r.recipients, std::vector<std::string>{"support@example.bg"});
    const QString body = decodedBody(r.data);
    EXPECT_TRUE(body.startsWith(text::shortDate(QDate::currentDate()))) << body.toStdString();
    EXPECT_TRUE(body.contains(QStringLiteral("Лекар: Борис Втори")));
    EXPECT_TRUE(body.contains(QStringLiteral("Проблем с отчета")));
    EXPECT_TRUE(form.Memo1->toPlainText().isEmpty());
    EXPECT_EQ(messages.texts(), QStringList{TCommunicatorForm::kSentText});

    // A second press sends an empty text, never the success line.
    form.BitBtn1Click();
    // The second message is built from the memo as the first send left it, so the success line
    // must be shown as a message and not written into the memo.
    EXPECT_FALSE(decodedBody(server.record().data).contains(TCommunicatorForm::kSentText));
}

TEST_F(SupportMailTest, FailedSendKeepsTheTypedText)
{
    TCommunicatorForm form;
    form.dataModule = &dm;
    form.Memo1->setPlainText(QStringLiteral("важно"));

    // The first press finds no network, the second a server that closes the connection at once.
    // The two give different messages, and the list below checks their order as well as their
    // wording.
    os::NetworkProbe::setOverride(false);
    form.BitBtn1Click();
    os::NetworkProbe::setOverride(true);
    {
        SmtpTestServer down({SmtpTestServer::Behaviour::CloseAtOnce});
        useSmtp(down);
        form.BitBtn1Click();
    }
    EXPECT_EQ(messages.texts(), (QStringList{TCommunicatorForm::kOfflineText, TCommunicatorForm::kNoServerText}));
    // The text is cleared on success alone, so the doctor can press the button again without
    // typing it anew.
    EXPECT_EQ(form.Memo1->toPlainText(), QStringLiteral("важно"));
}

TEST_F(SupportMailTest, ServerWithoutTlsIsNamedAndGetsNothing)
{
    SmtpTestServer::Options plain;
    plain.tls = TlsMode::None;
    SmtpTestServer server(plain);
    useSmtp(server);
    TCommunicatorForm form;
    form.dataModule = &dm;
    form.Memo1->setPlainText(QStringLiteral("пациентът Иван Петров, ЕГН ..."));
    form.BitBtn1Click();
    // One message that names the server, and no second one about a failed send.
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_TRUE(messages.texts().front().contains(QStringLiteral("Сървърът 127.0.0.1 не поддържа защитена връзка")))
        << messages.texts().front().toStdString();
    EXPECT_TRUE(server.record().data.empty());
    EXPECT_TRUE(server.record().mailFrom.empty());
    EXPECT_EQ(form.Memo1->toPlainText(), QStringLiteral("пациентът Иван Петров, ЕГН ..."));
}

const std::string kHtmlMessage(int n)
{
    // The number stands in the HTML part alone and the text part just says "plain", so a test that
    // finds the number knows which of the two parts was shown.
    return "Subject: answer\r\nMIME-Version: 1.0\r\nContent-Type: multipart/alternative; boundary=\"sep\"\r\n\r\n"
           "--sep\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nplain\r\n"
           "--sep\r\nContent-Type: text/html; charset=utf-8\r\n\r\n<html><body><p>Отговор " +
           std::to_string(n) + "</p></body></html>\r\n--sep--\r\n";
}

class MailboxTest : public SupportMailTest {
protected:
    // The user and password are those the tests give their servers. Port and certificate file come
    // from the server passed in, so one helper serves them all.
    DocEmailCheck::Input input(const Pop3TestServer& server) const
    {
        DocEmailCheck::Input in;
        in.pop3.host = QStringLiteral("127.0.0.1");
        in.pop3.port = server.port();
        in.pop3.user = QStringLiteral("2222222222@mail.example");
        in.pop3.password = QStringLiteral("Pw34567890");
        in.pop3.caFile = server.caFile();
        in.folder = Folders::userDataDir();
        // The message is saved here before it is shown. If the folder is missing the check ends as
        // NotShown, as a test below proves by pointing at one that does not exist.
        QDir().mkpath(in.folder);
        return in;
    }
    QString mailbuf() const { return QDir(Folders::userDataDir()).filePath(QStringLiteral("Mailbuf.html")); }
};

// One run takes one message: two on the server become one, then none, and the third run answers
// Empty.
TEST_F(MailboxTest, EachLogInShowsAndDeletesOneMessage)
{
    Pop3TestServer server({"2222222222@mail.example", "Pw34567890"}, {kHtmlMessage(1), kHtmlMessage(2)});
    TCommunicatorForm form;
    // The returned bool decides the message's fate: it is deleted from the server when this says
    // it was shown, and stays otherwise.
    auto show = [&](const QString& path) { return form.showMail(path); };

    EXPECT_EQ(DocEmailCheck::run(input(server), show), DocEmailCheck::Result::Shown);
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(form.WebBrowser1->toPlainText().contains(QStringLiteral("Отговор 1")));
    ASSERT_EQ(server.messages().size(), 1u);

    EXPECT_EQ(DocEmailCheck::run(input(server), show), DocEmailCheck::Result::Shown);
    EXPECT_TRUE(form.WebBrowser1->toPlainText().contains(QStringLiteral("Отговор 2")));
    EXPECT_TRUE(server.messages().empty());

    EXPECT_EQ(DocEmailCheck::run(input(server), show), DocEmailCheck::Result::Empty);
}

TEST_F(MailboxTest, MessageStaysUnlessSavedAndShown)
{
    Pop3TestServer server({"2222222222@mail.example", "Pw34567890"}, {kHtmlMessage(1)});
    EXPECT_EQ(DocEmailCheck::run(input(server), [](const QString&) { return false; }), DocEmailCheck::Result::NotShown);
    EXPECT_EQ(server.messages().size(), 1u);

    DocEmailCheck::Input noFolder = input(server);
    // The folder does not exist, so saving fails. The callback is then not called at all, and the
    // message stays on the server for the next log-in.
    noFolder.folder = QDir(Folders::userDataDir()).filePath(QStringLiteral("missing"));
    int shown = 0;
    EXPECT_EQ(DocEmailCheck::run(noFolder, [&](const QString&) { return ++shown > 0; }), DocEmailCheck::Result::NotShown);
    EXPECT_EQ(shown, 0);
    EXPECT_EQ(server.messages().size(), 1u);

    os::NetworkProbe::setOverride(false);
    EXPECT_EQ(DocEmailCheck::run(input(server), [](const QString&) { return true; }), DocEmailCheck::Result::Offline);
    // Two connections for three runs: the offline one gives up before it reaches the server.
    EXPECT_EQ(server.connections(), 2);
}

// A message with nothing to show is deleted without calling the callback. If it stayed, each later
// run would meet it first and the one behind it would not come through.
TEST_F(MailboxTest, MessageWithoutTextIsDroppedSoTheNextOneComesThrough)
{
    const std::string onlyPicture =
        "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\nContent-Type: image/png\r\n\r\nPNG\r\n--b--\r\n";
    Pop3TestServer server({"2222222222@mail.example", "Pw34567890"}, {onlyPicture, kHtmlMessage(2)});
    int shown = 0;
    EXPECT_EQ(DocEmailCheck::run(input(server), [&](const QString&) { return ++shown > 0; }),
              DocEmailCheck::Result::WithoutText);
    EXPECT_EQ(shown, 0);
    ASSERT_EQ(server.messages().size(), 1u);
    EXPECT_NE(server.messages().front().find("Отговор 2"), std::string::npos);
}

TEST_F(MailboxTest, PageIsStaticTextThatFetchesNothing)
{
    // Records what is asked of it. The stylesheet and one picture in the message point here, so a
    // page that loaded anything remote would leave a request behind.
    HttpTestServer web([](const std::string&) { return HttpTestServer::Reply{200, "<p>remote</p>"}; });
    const std::string port = std::to_string(web.port());
    const std::string hostile = "Content-Type: text/html; charset=utf-8\r\n\r\n<html><head><link rel=stylesheet href=\"http://127.0.0.1:" +
                                port + "/s.css\"></head><body><p>Здравейте</p><script>document.write('injected')</script>"
                                       "<img src=\"http://127.0.0.1:" + port + "/pixel.png\"><img src=\"file:///etc/passwd\"></body></html>\r\n";
    Pop3TestServer server({"2222222222@mail.example", "Pw34567890"}, {hostile});
    TCommunicatorForm form;
    ASSERT_EQ(DocEmailCheck::run(input(server), [&](const QString& path) { return form.showMail(path); }),
              DocEmailCheck::Result::Shown);
    const QString shown = form.WebBrowser1->toPlainText();
    EXPECT_TRUE(shown.contains(QStringLiteral("Здравейте")));
    EXPECT_FALSE(shown.contains(QStringLiteral("injected")));
    // The second picture names a local file whose usual text contains "root:", so finding that
    // here would mean the file had been read into the page.
    EXPECT_FALSE(shown.contains(QStringLiteral("root:")));
    EXPECT_TRUE(web.requests().empty());
    EXPECT_TRUE(QFile::exists(mailbuf()));
    EXPECT_FALSE(test::othersMayRead(mailbuf())) << "a doctor's mail is the practice account's alone";
}

TEST_F(MailboxTest, BackgroundCheckShowsThroughTheUserInterfaceThread)
{
    Pop3TestServer server({"2222222222@mail.example", "Pw34567890"}, {kHtmlMessage(7)});
    TCommunicatorForm form;
    // The check runs in the background, but the callback touches a window and so has to run on the
    // user interface thread, which is this one.
    DocEmailCheck::start(input(server), &form, [&](const QString& path) { return form.showMail(path); });
    // Deletion comes after showing, so an empty mailbox means that the page is already in the
    // window and can be checked.
    test::waitUntil([&server] { return server.messages().empty(); });
    EXPECT_TRUE(server.messages().empty());
    EXPECT_TRUE(form.WebBrowser1->toPlainText().contains(QStringLiteral("Отговор 7")));
}

// Goes through start(), which also tells the user about the refusal. Neither USER nor PASS is
// sent, so the password stays here and the message stays on the server.
TEST_F(MailboxTest, MailboxWithoutTlsIsNamedOnceAndKeepsItsMessage)
{
    Pop3TestServer server({"2222222222@mail.example", "Pw34567890", TlsMode::None}, {kHtmlMessage(3)});
    TCommunicatorForm form;
    DocEmailCheck::start(input(server), &form, [&](const QString& path) { return form.showMail(path); });
    test::waitUntil([this] { return !messages.records.empty(); });
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_TRUE(messages.texts().front().contains(QStringLiteral("Сървърът 127.0.0.1 не поддържа защитена връзка")));
    EXPECT_EQ(firstCommandOf(server.commands(), {"USER", "PASS"}), "");
    EXPECT_EQ(server.messages().size(), 1u);
    EXPECT_FALSE(form.isVisible());
}

TEST_F(SupportMailTest, UinMustBeDigitsToNameAMailbox)
{
    Settings::setValue(QString::fromLatin1(Settings::SmtpHost), QStringLiteral("mail.example"));
    Settings::setValue(QString::fromLatin1(support::kMailboxDomainKey), QStringLiteral("doctors.example"));
    // The mailbox name is the UIN, an at sign and the domain from the settings.
    EXPECT_EQ(DocEmailCheck::inputFor(QStringLiteral("1234567890")).pop3.user, QStringLiteral("1234567890@doctors.example"));
    // A value with its own at sign could name a mailbox in another domain, so anything but digits,
    // and no digits at all, gives an input without a host.
    for (const char* bad : {"12@evil.example", "x y", ""}) {
        SCOPED_TRACE(bad);
        EXPECT_TRUE(DocEmailCheck::inputFor(QString::fromLatin1(bad)).pop3.host.isEmpty());
        // Without a host the run ends before it connects or shows anything, which is why it needs
        // no callback here.
        EXPECT_EQ(DocEmailCheck::run(DocEmailCheck::inputFor(QString::fromLatin1(bad)), {}), DocEmailCheck::Result::NoMailbox);
    }
}

}  // namespace
