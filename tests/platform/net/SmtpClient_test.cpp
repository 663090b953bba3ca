/*
 * Drives SmtpClient::send against a loopback server that records the conversation, then checks
 * that record for envelope, headers, body, authentication and encryption. A test builds its
 * settings and message, calls send, and looks at the returned flag and the error text before it
 * trusts the record. The recorded DATA text goes through parseMail, which splits headers from the
 * decoded body, and decodeHeader turns encoded words back into text, so the comparisons are made
 * on what a reader would see. Tests with a table start a fresh server for each case, except the
 * one for unusable settings, where a single connection count covers the whole table.
 */
#include "platform/net/SmtpClient.h"

#include "fixtures/SmtpTestServer.h"
#include "fixtures/Timing.h"
#include "fixtures/TlsRefusals.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDateTime>
#include <QMap>
#include <QRegularExpression>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using quorvel::net::MailMessage;
using quorvel::net::SmtpClient;
using quorvel::net::SmtpSettings;
using quorvel::test::SmtpTestServer;

namespace {

// Tests that expect delivery pass the server's own caFile; with the default empty one the client
// is given no certificate file to trust the server by. User and password keep their defaults, so
// no login is expected unless a test sets them.
SmtpSettings localSettings(int port, const QString& caFile = {})
{
    SmtpSettings settings;
    settings.host = QStringLiteral("127.0.0.1");
    settings.port = port;
    settings.caFile = caFile;
    return settings;
}

// A valid message in plain ASCII, so that a case which replaces one field tests that field alone.
MailMessage simpleMessage()
{
    MailMessage message;
    message.from = QStringLiteral("clinic@example.bg");
    message.to = {QStringLiteral("patient@example.bg")};
    message.subject = QStringLiteral("Results");
    message.body = QStringLiteral("Hello");
    return message;
}

// RFC 2047 "B" words taken one at a time, as a reader does: a character cut between two words comes out
// as replacement characters and the comparison with the original fails.
QString decodeHeader(const QString& value)
{
    // Charset and encoding names in an encoded word are case-insensitive, hence the option. The
    // one capture group is the base64 text between the last two question marks.
    static const QRegularExpression word(QStringLiteral(R"(=\?UTF-8\?B\?([A-Za-z0-9+/=]*)\?=)"),
                                         QRegularExpression::CaseInsensitiveOption);
    if (!value.contains(QLatin1String("=?")))
        return value;
    QString decoded;
    // Position just after the last word decoded. For "=?UTF-8?B?0JQ=?= <a@b>" the word takes 16
    // characters and gives "Д", end becomes 16, and the final return adds " <a@b>" unchanged.
    qsizetype end = 0;
    auto it = word.globalMatch(value);
    while (it.hasNext()) {
        const auto match = it.next();
        const QString between = value.mid(end, match.capturedStart() - end);
        // end is 0 only before the first word, since a match is never empty. Text ahead of that
        // word is therefore kept even if it is blank, while later gaps are kept only if they hold
        // something besides white space.
        if (end == 0 || !between.trimmed().isEmpty())
            decoded += between;  // white space between two words is folding, not text
        decoded += QString::fromUtf8(QByteArray::fromBase64(match.captured(1).toLatin1()));
        end = match.capturedEnd();
    }
    return decoded + value.mid(end);
}

struct ParsedMail {
    QStringList rawLines;            // every line of the DATA text, before unfolding
    QMap<QString, QString> headers;  // unfolded, keyed by lower-case name
    QStringList headerNames;         // in order, as written
    QByteArray body;                 // base64 decoded
};

// Takes the DATA text with CRLF line ends and without the final dot. Problems are reported as test
// failures, and a result is still returned.
ParsedMail parseMail(const std::string& data)
{
    ParsedMail mail;
    const QString text = QString::fromStdString(data);
    const qsizetype split = text.indexOf(QLatin1String("\r\n\r\n"));
    // EXPECT and not ASSERT, because a fatal assertion needs a function returning void. Without a
    // blank line split is -1 and left(-1) takes the whole text as headers, but the test has
    // already failed by then.
    EXPECT_GE(split, 0) << "no blank line after the headers";
    mail.rawLines = text.split(QLatin1String("\r\n"));
    const QString headerBlock = text.left(split);
    // Only the line break goes and the space stays, so "a\r\n b" becomes "a b". Two encoded words
    // folded onto separate lines thus end up with white space between them, which decodeHeader
    // drops. The copy is needed because replace works in place.
    const QString unfolded = QString(headerBlock).replace(QLatin1String("\r\n "), QLatin1String(" "));
    for (const QString& line : unfolded.split(QLatin1String("\r\n"))) {
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        const QString name = line.left(colon);
        mail.headerNames.append(name);
        // A repeated header overwrites the earlier value here, while headerNames keeps both
        // entries. A line without a colon gives -1 and lands whole as both name and value.
        mail.headers.insert(name.toLower(), line.mid(colon + 1).trimmed());
    }
    QString body = text.mid(split + 4);
    // The line breaks have to go first, because with this option they would count as errors. A
    // stray character then yields an empty array instead of being skipped, so the comparison with
    // a non-empty expected body fails.
    mail.body = QByteArray::fromBase64(body.remove(QLatin1String("\r\n")).toLatin1(),
                                       QByteArray::AbortOnBase64DecodingErrors);
    return mail;
}

}  // namespace

TEST(SmtpClient, DeliversEnvelopeAndHeadersOfABulgarianMessageWithoutSubject)
{
    SmtpTestServer server;
    MailMessage message;
    message.from = QStringLiteral("Д-р Иванова <ivanova@example.bg>");
    // The comma inside the quoted name must not split the entry: two recipients are expected in
    // the envelope, not three, and there as bare addresses without the display name.
    message.to = {QStringLiteral("petrov@example.bg"), QStringLiteral("\"Lab, Sofia\" <lab@example.bg>")};
    message.body = QStringLiteral("Уважаеми г-н Петров,\nрезултатите от кръвната ви картина са готови.\nПоздрави");

    QString error;
    // Fatal on failure, because the record checked below means nothing if the message was not
    // delivered.
    ASSERT_TRUE(SmtpClient(localSettings(server.port(), server.caFile())).send(message, &error)) << error.toStdString();

    const SmtpTestServer::Record seen = server.record();
    EXPECT_EQ(seen.mailFrom, "ivanova@example.bg");
    EXPECT_EQ(seen.recipients, (std::vector<std::string>{"petrov@example.bg", "lab@example.bg"}));
    EXPECT_TRUE(seen.authMechanism.empty());
    EXPECT_TRUE(seen.quit);
    EXPECT_TRUE(seen.secured) << "upgraded with STARTTLS before anything of the mail went";

    const ParsedMail mail = parseMail(seen.data);
    EXPECT_EQ(mail.body.toStdString(),
              "Уважаеми г-н Петров,\r\nрезултатите от кръвната ви картина са готови.\r\nПоздрави");
    // Checked apart from the value, since QMap::value gives an empty string for a missing key too.
    // The header has to be there even though the message has no subject.
    EXPECT_TRUE(mail.headers.contains(QStringLiteral("subject")));
    EXPECT_EQ(mail.headers.value(QStringLiteral("subject")), QString());
    EXPECT_EQ(decodeHeader(mail.headers.value(QStringLiteral("from"))).toStdString(),
              "Д-р Иванова <ivanova@example.bg>");
    // Compared without decodeHeader: these names are ASCII and must go out as written, quotes
    // included, unlike the Cyrillic name in From.
    EXPECT_EQ(mail.headers.value(QStringLiteral("to")).toStdString(),
              "petrov@example.bg, \"Lab, Sofia\" <lab@example.bg>");
    EXPECT_EQ(mail.headers.value(QStringLiteral("mime-version")), QStringLiteral("1.0"));
    EXPECT_EQ(mail.headers.value(QStringLiteral("content-type")), QStringLiteral("text/plain; charset=UTF-8"));
    EXPECT_EQ(mail.headers.value(QStringLiteral("content-transfer-encoding")), QStringLiteral("base64"));
    EXPECT_TRUE(QDateTime::fromString(mail.headers.value(QStringLiteral("date")), Qt::RFC2822Date).isValid())
        << mail.headers.value(QStringLiteral("date")).toStdString();
    // The part after the @ has to be the domain of the sender's address, and the part before it
    // must not be empty or contain brackets, white space or a second @.
    EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^<[^<>@\s]+@example\.bg>$)"))
                    .match(mail.headers.value(QStringLiteral("message-id")))
                    .hasMatch())
        << mail.headers.value(QStringLiteral("message-id")).toStdString();
}

TEST(SmtpClient, BodySurvivesTransferUnchangedButForCrlfLineBreaks)
{
    struct Case {
        const char* name;
        QString body;
        QString expected;
    };
    // 330 characters in a single line, ending in a space. The wrapping on the wire must come from
    // the base64 layer and must neither add a break to the text nor trim its end.
    const QString longLine = QStringLiteral("Направление за консултация със специалист – кардиолог. ").repeated(6);
    // In SMTP a line with a single dot ends the message and a leading dot is doubled in transit,
    // and some mail software alters a line that starts with "From ". The body has to come back
    // intact in spite of all three.
    const Case cases[] = {
        {"empty", QString(), QString()},
        {"long Cyrillic line over many base64 lines", longLine, longLine},
        {"LF, CRLF and lone CR all end as CRLF", QStringLiteral("ред 1\nред 2\r\nред 3\rред 4\n"),
         QStringLiteral("ред 1\r\nред 2\r\nред 3\r\nред 4\r\n")},
        {"lines that SMTP treats specially", QStringLiteral(".\n..\nFrom the lab\n.\n"),
         QStringLiteral(".\r\n..\r\nFrom the lab\r\n.\r\n")},
        {"characters outside the BMP", QStringLiteral("Здраве 😀 ✓"), QStringLiteral("Здраве 😀 ✓")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SmtpTestServer server;
        MailMessage message = simpleMessage();
        message.body = c.body;
        QString error;
        ASSERT_TRUE(SmtpClient(localSettings(server.port(), server.caFile())).send(message, &error)) << error.toStdString();

        const ParsedMail mail = parseMail(server.record().data);
        EXPECT_EQ(mail.body.toStdString(), c.expected.toStdString());
        // The split has already taken off the CRLF, so this is the recommended limit of 78
        // characters without the line end. rawLines holds header lines as well as body lines, so
        // header folding is covered too.
        for (const QString& line : mail.rawLines)
            EXPECT_LE(line.size(), 78) << line.toStdString();
    }
}

TEST(SmtpClient, SubjectIsPlainAsciiOrEncodedWordsThatDecodeBack)
{
    struct Case {
        const char* name;
        QString subject;
        bool plain;  // expected on the wire exactly as given
    };
    // The subject with a line break has to be encoded as a whole, or the text after the break
    // would be read as a Bcc header. The one that looks like an encoded word must be encoded
    // again, since a reader would otherwise show "Hi" instead of the characters typed.
    const Case cases[] = {
        {"ASCII", QStringLiteral("Lab results, 12.03.2024"), true},
        {"Cyrillic", QStringLiteral("Резултати от изследване"), false},
        {"long Cyrillic with emoji across word boundaries",
         QStringLiteral("Напомняне за профилактичен преглед 😀 при личния лекар – д-р Иванова, ").repeated(3), false},
        {"line break cannot start a header", QStringLiteral("Hello\r\nBcc: someone@example.com"), false},
        {"ASCII that looks like an encoded word", QStringLiteral("=?UTF-8?B?SGk=?="), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SmtpTestServer server;
        MailMessage message = simpleMessage();
        message.subject = c.subject;
        QString error;
        ASSERT_TRUE(SmtpClient(localSettings(server.port(), server.caFile())).send(message, &error)) << error.toStdString();

        const ParsedMail mail = parseMail(server.record().data);
        const QString onWire = mail.headers.value(QStringLiteral("subject"));
        if (c.plain) {
            EXPECT_EQ(onWire.toStdString(), c.subject.toStdString());
        } else {
            EXPECT_TRUE(onWire.startsWith(QLatin1String("=?UTF-8?B?"))) << onWire.toStdString();
        }
        // Holds for the plain case as well, because decodeHeader returns text without "=?"
        // unchanged.
        EXPECT_EQ(decodeHeader(onWire).toStdString(), c.subject.toStdString());
        // headerNames keeps the spelling used on the wire, so this looks for the name exactly as
        // the subject above spells it.
        EXPECT_FALSE(mail.headerNames.contains(QStringLiteral("Bcc")));
        for (const QString& line : mail.rawLines)
            EXPECT_LE(line.size(), 78) << line.toStdString();
    }
}

TEST(SmtpClient, AuthenticatesOnlyWhenAUserIsSet)
{
    struct Case {
        const char* name;
        std::string offered;
        QString user;
        QString password;
        std::string expectedMechanism;  // empty: no AUTH at all
    };
    // The Cyrillic password shows that credentials travel as UTF-8 inside the base64. In the last
    // case a password is set without a user, and neither login nor password may be sent although
    // the server offers both mechanisms.
    const Case cases[] = {
        {"PLAIN preferred", "PLAIN LOGIN", QStringLiteral("dr.ivanova"), QStringLiteral("тайна парола"), "PLAIN"},
        {"LOGIN when only it is offered", "LOGIN", QStringLiteral("dr.ivanova"), QStringLiteral("s3cret:;"), "LOGIN"},
        {"no user, no AUTH", "PLAIN LOGIN", QString(), QStringLiteral("ignored"), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The second option is the list of mechanisms the server announces, and the client has to
        // choose from it.
        SmtpTestServer server({SmtpTestServer::Behaviour::Normal, c.offered});
        SmtpSettings settings = localSettings(server.port(), server.caFile());
        settings.user = c.user;
        settings.password = c.password;
        QString error;
        ASSERT_TRUE(SmtpClient(settings).send(simpleMessage(), &error)) << error.toStdString();

        const SmtpTestServer::Record seen = server.record();
        EXPECT_EQ(seen.authMechanism, c.expectedMechanism);
        if (!c.expectedMechanism.empty()) {
            EXPECT_EQ(seen.authUser, c.user.toStdString());
            EXPECT_EQ(seen.authPassword, c.password.toStdString());
        }
        // The message has to arrive in the case without a login too, so a missing user must not
        // stop delivery.
        EXPECT_FALSE(seen.data.empty());
    }
}

TEST(SmtpClient, FailingServerGivesFalseWithAReasonAndWithinTheTimeLimit)
{
    struct Case {
        const char* name;
        SmtpTestServer::Behaviour behaviour;
        const char* reasonContains;  // nullptr: any non-empty text
    };
    // Only the rejected recipient comes with a reply code the client can quote. In the other two
    // cases the server says nothing, so all that can be asked for is some text.
    const Case cases[] = {
        {"recipient rejected", SmtpTestServer::Behaviour::RejectRecipients, "550"},
        {"connection closed at once", SmtpTestServer::Behaviour::CloseAtOnce, nullptr},
        {"server never answers", SmtpTestServer::Behaviour::Silent, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SmtpTestServer server({c.behaviour});
        SmtpSettings settings = localSettings(server.port(), server.caFile());
        // A server that never answers is given up at the limit set, not before it and not at a longer one (the
        // exchange's span as the client records it); the others end on the server's word, however long a slow
        // machine takes for the exchange before it.
        const bool silent = c.behaviour == SmtpTestServer::Behaviour::Silent;
        if (silent) settings.timeoutSeconds = 1;
        QString error;
        // Starts at -1 so that a client which leaves it unset fails the lower bound below.
        qint64 tookMs = -1;
        EXPECT_FALSE(SmtpClient(settings).send(simpleMessage(), &error, nullptr, &tookMs));
        if (silent) {
            // With a limit of 1 second the accepted span runs from 999 ms up to, but not
            // including, 1000 ms plus the margin.
            EXPECT_GE(tookMs, settings.timeoutSeconds * 1000 - 1);  // the library counts whole milliseconds
            EXPECT_LT(tookMs, settings.timeoutSeconds * 1000 + quorvel::test::kSpanMarginMs) << "the limit set";
        }
        EXPECT_FALSE(error.isEmpty());
        if (c.reasonContains) {
            EXPECT_TRUE(error.contains(QLatin1String(c.reasonContains))) << error.toStdString();
        }
        // Also true for the rejected recipient: with nobody left to deliver to, the client must
        // not go on to send the text.
        EXPECT_TRUE(server.record().data.empty());
    }
}

// A server that cannot do TLS, or whose certificate does not hold, gets neither the password nor the message; the
// reason names the server.
TEST(SmtpClient, NoSecureChannelNoPasswordNoMessage)
{
    for (const quorvel::test::TlsRefusal& c : quorvel::test::tlsRefusals()) {
        SCOPED_TRACE(c.what);
        SmtpTestServer::Options options;
        options.tls = c.mode;
        SmtpTestServer server(options);
        // Without the server's file the client has no ground to accept its certificate, which is
        // how the untrusted cases are made.
        SmtpSettings settings = localSettings(server.port(), c.trustTheServer ? server.caFile() : QString());
        settings.implicitTls = c.clientImplicit;
        // Credentials are set so that a client which carried on would have something to give away.
        // Without them the checks for an empty mechanism and password would prove nothing.
        settings.user = QStringLiteral("dr.ivanova");
        settings.password = QStringLiteral("тайна парола");
        QString error;
        quorvel::net::TlsProblem problem = quorvel::net::TlsProblem::None;
        EXPECT_FALSE(SmtpClient(settings).send(simpleMessage(), &error, &problem));
        EXPECT_EQ(problem, c.problem);
        EXPECT_EQ(error, quorvel::test::tlsRefusalText(c));
        const SmtpTestServer::Record seen = server.record();
        // Shows that the client did reach the server. Otherwise the empty fields below would also
        // fit a client that gave up before connecting.
        EXPECT_GT(seen.connections, 0);
        EXPECT_TRUE(seen.authMechanism.empty());
        EXPECT_TRUE(seen.authPassword.empty());
        EXPECT_TRUE(seen.mailFrom.empty());
        EXPECT_TRUE(seen.data.empty());
        // Looks through the commands themselves and not just the fields taken from them. An empty
        // result means that none of the four was found.
        EXPECT_EQ(quorvel::test::firstCommandOf(seen.commands, {"AUTH", "MAIL", "RCPT", "DATA"}), "");
    }
}

TEST(SmtpClient, SmtpsFromTheFirstByte)
{
    SmtpTestServer::Options options;
    options.tls = quorvel::test::TlsMode::Implicit;
    SmtpTestServer server(options);
    SmtpSettings settings = localSettings(server.port(), server.caFile());
    // Both ends have to be set alike: with implicit TLS the client starts the handshake right
    // after connecting, while otherwise it waits for a greeting in clear text.
    settings.implicitTls = true;
    settings.user = QStringLiteral("dr.ivanova");
    settings.password = QStringLiteral("s3cret");
    QString error;
    ASSERT_TRUE(SmtpClient(settings).send(simpleMessage(), &error)) << error.toStdString();
    const SmtpTestServer::Record seen = server.record();
    EXPECT_TRUE(seen.secured);
    EXPECT_EQ(seen.authPassword, "s3cret");
    EXPECT_FALSE(seen.data.empty());
}

TEST(SmtpClient, PortWithNothingListeningFailsQuickly)
{
    // A socket bound but not listening holds the port, so nobody else can start listening on it meanwhile,
    // and a connection to it is refused.
    const int holder = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(holder, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // The port was left at 0 for bind, so the system picked a free one, and this call writes its
    // number into address.
    ASSERT_EQ(::getsockname(holder, reinterpret_cast<sockaddr*>(&address), &length), 0);

    SmtpSettings settings = localSettings(ntohs(address.sin_port));
    // A long limit keeps the two outcomes apart: a refusal comes back almost at once, whereas
    // waiting for the limit would take 15000 ms.
    settings.timeoutSeconds = 15;
    QString error;
    qint64 tookMs = -1;
    EXPECT_FALSE(SmtpClient(settings).send(simpleMessage(), &error, nullptr, &tookMs));
    EXPECT_LT(tookMs, quorvel::test::kSpanMarginMs) << "refused at once, not given up at the limit";
    EXPECT_FALSE(error.isEmpty());
    ::close(holder);
}

TEST(SmtpClient, UnusableSettingsOrAddressesFailWithoutConnecting)
{
    struct Case {
        const char* name;
        QString host;  // the server's port is used, so a client that connected anyway would be seen
        int port;      // 0: the server's
        QString from;
        QStringList to;
    };
    const QString ok = QStringLiteral("patient@example.bg");
    const QString sender = QStringLiteral("clinic@example.bg");
    // Each row spoils one thing and leaves the rest valid. 70000 is above 65535, the highest port
    // number. In the row with the space a good recipient comes first, so one bad address must fail
    // the whole message. The smuggling row, put between angle brackets, would turn one RCPT line
    // into two.
    const Case cases[] = {
        {"empty host", QString(), 0, sender, {ok}},
        {"blank host", QStringLiteral("   "), 0, sender, {ok}},
        {"host that is a URL", QStringLiteral("127.0.0.1/evil"), 0, sender, {ok}},
        {"port out of range", QStringLiteral("127.0.0.1"), 70000, sender, {ok}},
        {"no recipients", QStringLiteral("127.0.0.1"), 0, sender, {}},
        {"empty sender", QStringLiteral("127.0.0.1"), 0, QString(), {ok}},
        {"recipient with a space", QStringLiteral("127.0.0.1"), 0, sender, {ok, QStringLiteral("a b@example.bg")}},
        {"recipient smuggling a command", QStringLiteral("127.0.0.1"), 0, sender,
         {QStringLiteral("a@example.bg>\r\nRCPT TO:<b@example.bg")}},
        {"unclosed bracket", QStringLiteral("127.0.0.1"), 0, QStringLiteral("Clinic <clinic@example.bg"), {ok}},
    };
    // Shared by all cases, so a connection made in any of them shows up in the count at the end.
    SmtpTestServer server;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SmtpSettings settings;
        settings.host = c.host;
        // 0 stands for the port of the running server, so that a client which skipped its checks
        // could really connect there.
        settings.port = c.port ? c.port : server.port();
        MailMessage message = simpleMessage();
        message.from = c.from;
        message.to = c.to;
        QString error;
        EXPECT_FALSE(SmtpClient(settings).send(message, &error));
        EXPECT_FALSE(error.isEmpty());
    }
    // A client that connected would have waited for the greeting, which comes only after the count.
    EXPECT_EQ(server.record().connections, 0);
}
