/*
 * Checks POP3 sessions against a mail server started by the test, and the choice of the text to
 * show from raw messages. A session case gives the server an account and a mailbox, takes the
 * client settings from it, and compares what the session returns with the messages the server
 * still holds. A count that cannot be had comes back as an empty optional. The text cases need no
 * server and hand whole messages to mailDisplayText.
 */
#include "platform/net/MailText.h"
#include "platform/net/Pop3Client.h"

#include "fixtures/Pop3TestServer.h"
#include "fixtures/TlsRefusals.h"

#include <gtest/gtest.h>

using quorvel::net::mailDisplayText;
using quorvel::net::Pop3Session;
using quorvel::net::Pop3Settings;
using quorvel::test::Pop3TestServer;

namespace {

// User and default password have to match the account the cases give their server; a case that
// wants a refusal passes another password.
Pop3Settings settingsFor(const Pop3TestServer& server, const QString& password = QStringLiteral("pw12345678"))
{
    Pop3Settings s;
    s.host = QStringLiteral("127.0.0.1");
    s.port = server.port();
    s.user = QStringLiteral("1234567890@mail.example");
    s.password = password;
    s.caFile = server.caFile();
    return s;
}

TEST(Pop3Session, ReadsTheFirstMessageAndDeletesItOnlyWhenAsked)
{
    // The first body starts with a dot because POP3 doubles a leading dot on the wire: the line
    // travels as "..first line".
    Pop3TestServer server({"1234567890@mail.example", "pw12345678"},
                          {"Subject: one\r\n\r\n.first line starts with a dot\r\nbody one\r\n", "Subject: two\r\n\r\nbody two\r\n"});
    {
        Pop3Session session(settingsFor(server));
        // An empty optional never equals 2, so this also shows that the log-in worked.
        EXPECT_EQ(session.messageCount(), 2);
        const auto first = session.retrieve(1);
        ASSERT_TRUE(first.has_value());
        EXPECT_TRUE(first->contains(".first line starts with a dot")) << "dot-stuffing is undone";
        EXPECT_TRUE(first->contains("body one"));
    }
    EXPECT_EQ(server.messages().size(), 2u) << "reading alone deletes nothing";
    EXPECT_TRUE(server.secured()) << "upgraded with STLS before the log-in";
    {
        // POP3 carries out deletions only when the session ends with QUIT, so this block must
        // close before the mailbox is looked at again.
        Pop3Session session(settingsFor(server));
        ASSERT_TRUE(session.retrieve(1).has_value());
        ASSERT_TRUE(session.remove(1));
    }
    ASSERT_EQ(server.messages().size(), 1u);
    EXPECT_NE(server.messages().front().find("body two"), std::string::npos);
}

TEST(Pop3Session, RefusedAccountAndDeadServerGiveNoCount)
{
    Pop3TestServer server({"1234567890@mail.example", "pw12345678"}, {"Subject: x\r\n\r\ny\r\n"});
    QString error;
    EXPECT_FALSE(Pop3Session(settingsFor(server, QStringLiteral("wrong"))).messageCount(&error).has_value());
    EXPECT_FALSE(error.isEmpty());
    Pop3Settings dead = settingsFor(server);
    // User, password and CA file stay right, so only the port can be the cause.
    dead.port = 1;
    EXPECT_FALSE(Pop3Session(dead).messageCount().has_value());
    EXPECT_FALSE(Pop3Session(Pop3Settings{}).messageCount().has_value());
    EXPECT_EQ(server.messages().size(), 1u);
}

// The mailbox is read only over TLS with a server whose certificate holds: a server without STLS, or a stranger's
// certificate, gets neither the user name nor the password.
TEST(Pop3Session, NoSecureChannelNoLogIn)
{
    for (const quorvel::test::TlsRefusal& c : quorvel::test::tlsRefusals()) {
        SCOPED_TRACE(c.what);
        Pop3TestServer server({"1234567890@mail.example", "pw12345678", c.mode}, {"Subject: x\r\n\r\ny\r\n"});
        Pop3Settings s = settingsFor(server);
        if (!c.trustTheServer) s.caFile.clear();
        s.implicitTls = c.clientImplicit;
        // Kept in a variable because its TLS problem is asked after the count has failed.
        Pop3Session session(s);
        QString error;
        EXPECT_FALSE(session.messageCount(&error).has_value());
        EXPECT_EQ(session.tlsProblem(), c.problem);
        EXPECT_EQ(error, quorvel::test::tlsRefusalText(c));
        EXPECT_GT(server.connections(), 0);
        // AUTH and APOP are further ways to log in, so they must be absent as well as USER and
        // PASS.
        EXPECT_EQ(quorvel::test::firstCommandOf(server.commands(), {"USER", "PASS", "AUTH", "APOP"}), "");
        EXPECT_EQ(server.messages().size(), 1u);
    }
}

TEST(Pop3Session, Pop3sFromTheFirstByte)
{
    Pop3TestServer server({"1234567890@mail.example", "pw12345678", quorvel::test::TlsMode::Implicit},
                          {"Subject: x\r\n\r\ny\r\n"});
    Pop3Settings s = settingsFor(server);
    s.implicitTls = true;
    Pop3Session session(s);
    EXPECT_EQ(session.messageCount(), 1);
    EXPECT_TRUE(server.secured());
}

TEST(MailText, PicksTheTextToShow)
{
    struct Case {
        const char* name;
        QByteArray message;
        bool found;
        bool html;
        QString contains;
    };
    // Both parts are text, but the parts of an alternative stand in rising order of preference, so
    // the HTML one is expected although the plain one comes first.
    const QByteArray alternative =
        "Content-Type: multipart/alternative; boundary=\"b1\"\r\n\r\n"
        "--b1\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nplain version\r\n"
        "--b1\r\nContent-Type: text/html; charset=utf-8\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
        QStringLiteral("<p>Здравейте, доктор</p>").toUtf8().toBase64() + "\r\n--b1--\r\n";
    // In windows-1251 =C7 is "З" and =E4 is "д", and so on to "Здравейте". The "=" at the line's
    // end is a soft break that vanishes with its CRLF, which leaves "Здравейте again" on one line.
    const QByteArray attachmentSecond =
        "Content-Type: multipart/mixed; boundary=zz\r\n\r\n"
        "--zz\r\nContent-Type: text/plain; charset=windows-1251\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n"
        "=C7=E4=F0=E0=E2=E5=E9=F2=E5 =\r\nagain\r\n"
        "--zz\r\nContent-Type: application/pdf; name=a.pdf\r\nContent-Transfer-Encoding: base64\r\n\r\nJVBERi0=\r\n--zz--\r\n";
    const QByteArray onlyAttachment =
        "Content-Type: multipart/mixed; boundary=q\r\n\r\n--q\r\nContent-Type: image/png\r\n\r\nPNG\r\n--q--\r\n";
    const Case cases[] = {
        {"second part of an alternative, base64 html", alternative, true, true, QStringLiteral("Здравейте, доктор")},
        {"attachment second: first text part, cp1251 quoted-printable", attachmentSecond, true, false,
         QStringLiteral("Здравейте again")},
        {"no text part at all", onlyAttachment, false, false, {}},
        {"single-part plain message", "Subject: s\r\n\r\nhello\r\n", true, false, QStringLiteral("hello")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto text = mailDisplayText(c.message);
        // ASSERT, because the lines below read through the optional; the next line then skips only
        // the case that expects no text.
        ASSERT_EQ(text.has_value(), c.found);
        if (!text) continue;
        EXPECT_EQ(text->html, c.html);
        EXPECT_TRUE(text->text.contains(c.contains)) << text->text.toStdString();
    }
}

}  // namespace
