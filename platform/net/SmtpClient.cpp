#include "platform/net/SmtpClient.h"

#include <QByteArray>
#include <QDateTime>
#include <QUuid>

#include "platform/net/CurlApi.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace quorvel::net {

namespace {

struct CurlDeleter {
    const CurlApi* api;
    void operator()(CURL* curl) const { api->easy_cleanup(curl); }
    void operator()(CURLU* url) const { api->url_cleanup(url); }
    void operator()(curl_slist* list) const { api->slist_free_all(list); }
};

bool isPrintableAscii(const QString& text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() >= 0x20 && c.unicode() < 0x7f; });
}

// RFC 2047 encoded-words, folded one to a line. Each word carries at most 39 bytes of UTF-8 (52 characters
// of base64), so a word stays well under the 75-character limit and the first line, after a header name
// such as "Subject: ", under 78. A character's bytes never straddle two words: decoders take each word alone.
QByteArray encodedWords(const QString& text)
{
    constexpr qsizetype maxChunk = 39;
    QList<QByteArray> chunks;
    QByteArray chunk;
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype len = (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) ? 2 : 1;
        const QByteArray bytes = text.mid(i, len).toUtf8();
        if (chunk.size() + bytes.size() > maxChunk) {
            chunks.append(chunk);
            chunk.clear();
        }
        chunk.append(bytes);
        i += len;
    }
    if (!chunk.isEmpty())
        chunks.append(chunk);

    QByteArray out;
    for (const QByteArray& c : std::as_const(chunks)) {
        if (!out.isEmpty())
            out += "\r\n ";
        out += "=?UTF-8?B?" + c.toBase64() + "?=";
    }
    return out;
}

// Plain printable ASCII goes as it is; anything else, and text that a reader would mistake for an
// encoded-word or that would make an overlong line, is encoded. Encoding also keeps a CR or LF in the
// text from starting a header of its own.
QByteArray unstructuredHeaderValue(const QString& text)
{
    if (isPrintableAscii(text) && !text.contains(QLatin1String("=?")) && text.size() <= 900)
        return text.toLatin1();
    return encodedWords(text);
}

// A display name: as it is when it is made of plain words, quoted when it holds punctuation that means
// something in an address, encoded when it is not plain ASCII.
QByteArray displayName(const QString& name)
{
    if (!isPrintableAscii(name) || name.contains(QLatin1String("=?")))
        return encodedWords(name);
    static const QByteArray specials = "()<>[]:;@\\,.\"";
    const QByteArray ascii = name.toLatin1();
    if (std::none_of(ascii.begin(), ascii.end(), [](char c) { return specials.contains(c); }))
        return ascii;
    QByteArray quoted = "\"";
    for (char c : ascii) {
        if (c == '"' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    return quoted + '"';
}

struct Mailbox {
    QString address;    // for the envelope, without angle brackets
    QByteArray header;  // for the From and To headers
};

// Accepts "address" or "Display Name <address>". The address may not hold spaces, controls or brackets:
// it goes into the SMTP commands as it is.
std::optional<Mailbox> parseMailbox(const QString& text)
{
    const QString trimmed = text.trimmed();
    QString name;
    QString address = trimmed;
    const qsizetype open = trimmed.lastIndexOf(QLatin1Char('<'));
    if (open >= 0) {
        if (!trimmed.endsWith(QLatin1Char('>')))
            return std::nullopt;
        address = trimmed.mid(open + 1, trimmed.size() - open - 2).trimmed();
        name = trimmed.left(open).trimmed();
        if (name.size() >= 2 && name.startsWith(QLatin1Char('"')) && name.endsWith(QLatin1Char('"')))
            name = name.mid(1, name.size() - 2);
    }
    if (address.isEmpty())
        return std::nullopt;
    for (QChar c : std::as_const(address)) {
        const char16_t u = c.unicode();
        if (u <= 0x20 || u == 0x7f || u == '<' || u == '>' || u == ',' || u == '"')
            return std::nullopt;
    }
    Mailbox box;
    box.address = address;
    box.header = name.isEmpty() ? address.toUtf8() : displayName(name) + " <" + address.toUtf8() + '>';
    return box;
}

// The domain for the Message-ID: the sender's, so the ID is unique beyond this machine.
QByteArray messageIdDomain(const QString& senderAddress)
{
    const qsizetype at = senderAddress.lastIndexOf(QLatin1Char('@'));
    const QString domain = at >= 0 ? senderAddress.mid(at + 1) : QString();
    if (domain.isEmpty() || !isPrintableAscii(domain))
        return "localhost";
    return domain.toLatin1();
}

QByteArray base64Lines(const QByteArray& data)
{
    const QByteArray encoded = data.toBase64();
    QByteArray out;
    out.reserve(encoded.size() + encoded.size() / 76 * 2 + 2);
    for (qsizetype i = 0; i < encoded.size(); i += 76) {
        out += encoded.mid(i, 76);
        out += "\r\n";
    }
    return out;
}

QByteArray buildMessage(const MailMessage& message, const Mailbox& from, const QList<Mailbox>& to)
{
    QByteArray toHeader;
    qsizetype lineLength = 4;  // "To: "
    for (const Mailbox& box : to) {
        if (!toHeader.isEmpty()) {
            // One line per address once a line would grow too long, so a long list never breaks the limit.
            if (lineLength + 2 + box.header.size() > 76) {
                toHeader += ",\r\n ";
                lineLength = 1;
            } else {
                toHeader += ", ";
                lineLength += 2;
            }
        }
        toHeader += box.header;
        lineLength += box.header.size();
    }

    // Text/plain wants CRLF line breaks even inside base64, so the text is brought to CRLF first.
    QString text = message.body;
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    text.replace(QLatin1String("\n"), QLatin1String("\r\n"));

    QByteArray out;
    out += "Date: " + QDateTime::currentDateTime().toString(Qt::RFC2822Date).toLatin1() + "\r\n";
    out += "From: " + from.header + "\r\n";
    out += "To: " + toHeader + "\r\n";
    out += "Subject: " + unstructuredHeaderValue(message.subject) + "\r\n";
    out += "Message-ID: <" + QUuid::createUuid().toString(QUuid::WithoutBraces).toLatin1() + '@' +
           messageIdDomain(from.address) + ">\r\n";
    out += "MIME-Version: 1.0\r\n";
    out += "Content-Type: text/plain; charset=UTF-8\r\n";
    out += "Content-Transfer-Encoding: base64\r\n";
    out += "\r\n";
    out += base64Lines(text.toUtf8());
    return out;
}

struct Upload {
    QByteArray data;
    qsizetype offset = 0;
};

size_t readPayload(char* buffer, size_t size, size_t count, void* userData)
{
    auto* upload = static_cast<Upload*>(userData);
    const size_t room = size * count;
    const size_t left = static_cast<size_t>(upload->data.size() - upload->offset);
    const size_t n = std::min(room, left);
    std::memcpy(buffer, upload->data.constData() + upload->offset, n);
    upload->offset += static_cast<qsizetype>(n);
    return n;
}

bool fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

}  // namespace

SmtpClient::SmtpClient(SmtpSettings settings) : settings_(std::move(settings)) {}

bool SmtpClient::send(const MailMessage& message, QString* error, TlsProblem* tls, qint64* tookMs) const
{
    if (tls) *tls = TlsProblem::None;
    if (tookMs) *tookMs = 0;
    try {
        const QString host = settings_.host.trimmed();
        if (host.isEmpty())
            return fail(error, QStringLiteral("No mail server is configured"));
        if (settings_.port < 1 || settings_.port > 65535)
            return fail(error, QStringLiteral("Invalid mail server port %1").arg(settings_.port));

        const std::optional<Mailbox> from = parseMailbox(message.from);
        if (!from)
            return fail(error, QStringLiteral("Invalid sender address \"%1\"").arg(message.from));
        QList<Mailbox> to;
        for (const QString& recipient : message.to) {
            const std::optional<Mailbox> box = parseMailbox(recipient);
            if (!box)
                return fail(error, QStringLiteral("Invalid recipient address \"%1\"").arg(recipient));
            to.append(*box);
        }
        if (to.isEmpty())
            return fail(error, QStringLiteral("The message has no recipients"));

        QString loadError;
        const CurlApi* api = curlApi(&loadError);
        if (!api) return fail(error, loadError);

        Upload upload{buildMessage(message, *from, to)};
        const QByteArray mailFrom = '<' + from->address.toUtf8() + '>';
        std::unique_ptr<curl_slist, CurlDeleter> recipients(nullptr, CurlDeleter{api});
        for (const Mailbox& box : std::as_const(to)) {
            const QByteArray rcpt = '<' + box.address.toUtf8() + '>';
            curl_slist* next = api->slist_append(recipients.get(), rcpt.constData());
            if (!next)
                return fail(error, QStringLiteral("Out of memory"));
            recipients.release();
            recipients.reset(next);
        }
        const QByteArray user = settings_.user.toUtf8();
        const QByteArray password = settings_.password.toUtf8();
        const long timeout = std::max(1, settings_.timeoutSeconds);
        char errorBuffer[CURL_ERROR_SIZE] = {};

        // Everything the handle points at is declared above it, so it outlives the handle.
        PeerTrust trust;
        std::unique_ptr<CURLU, CurlDeleter> url(api->url(), CurlDeleter{api});
        std::unique_ptr<CURL, CurlDeleter> curl(api->easy_init(), CurlDeleter{api});
        if (!url || !curl)
            return fail(error, QStringLiteral("Out of memory"));

        // The URL is built from parts so that a host setting can only ever name a host.
        QByteArray hostPart = host.toUtf8();
        if (hostPart.contains(':') && !hostPart.startsWith('['))
            hostPart = '[' + hostPart + ']';
        const QByteArray scheme = tlsScheme("smtp", settings_.port, settings_.implicitTls);
        if (api->url_set(url.get(), CURLUPART_SCHEME, scheme.constData(), 0) != CURLUE_OK ||
            api->url_set(url.get(), CURLUPART_HOST, hostPart.constData(), 0) != CURLUE_OK ||
            api->url_set(url.get(), CURLUPART_PORT, QByteArray::number(settings_.port).constData(), 0) != CURLUE_OK)
            return fail(error, QStringLiteral("Invalid mail server name \"%1\"").arg(host));

        CURL* h = curl.get();
        api->easy_setopt(h, CURLOPT_ERRORBUFFER, errorBuffer);
        api->easy_setopt(h, CURLOPT_CURLU, url.get());
        api->easy_setopt(h, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
        QString trustError;
        if (!requireTls(api, h, trust, settings_.caFile, &trustError)) return fail(error, trustError);
        api->easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
        api->easy_setopt(h, CURLOPT_CONNECTTIMEOUT, timeout);
        api->easy_setopt(h, CURLOPT_TIMEOUT, timeout);
        api->easy_setopt(h, CURLOPT_MAIL_FROM, mailFrom.constData());
        api->easy_setopt(h, CURLOPT_MAIL_RCPT, recipients.get());
        api->easy_setopt(h, CURLOPT_READFUNCTION, &readPayload);
        api->easy_setopt(h, CURLOPT_READDATA, &upload);
        api->easy_setopt(h, CURLOPT_UPLOAD, 1L);

        if (!user.isEmpty()) {
            api->easy_setopt(h, CURLOPT_USERNAME, user.constData());
            api->easy_setopt(h, CURLOPT_PASSWORD, password.constData());
        }

        const auto began = std::chrono::steady_clock::now();
        const CURLcode result = api->easy_perform(h);
        const auto took = std::chrono::steady_clock::now() - began;
        if (tookMs) *tookMs = std::chrono::duration_cast<std::chrono::milliseconds>(took).count();
        if (tls) *tls = tlsProblemOf(result);
        const QString failure = result == CURLE_OK ? QString() : failureText(api, result, errorBuffer, host);
        // Closing the handle here says QUIT to the server before the caller goes on.
        curl.reset();
        if (result != CURLE_OK)
            return fail(error, failure);
        return true;
    } catch (...) {
        return fail(error, QStringLiteral("Mail could not be sent"));
    }
}

}  // namespace quorvel::net
