/*
 * Runs one POP3 exchange per call over a single libcurl handle that is built on the first call and
 * reused afterwards. Counting, fetching and deleting differ only in the path, the command and the
 * buffer they pass to perform, which opens the handle when needed, runs the transfer and records
 * the TLS outcome. A failed transfer drops the handle, so the next call opens a new session, in
 * which the server numbers the messages anew.
 */
#include "platform/net/Pop3Client.h"

#include "platform/net/CurlApi.h"

#include <QList>

#include <utility>

namespace quorvel::net {

struct Pop3Session::Handle {
    const CurlApi* api = nullptr;
    CURL* curl = nullptr;
    CURLU* url = nullptr;
    QByteArray user, password;
    PeerTrust trust;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    // The members are destroyed after this body, so the trusted roots and the error buffer still
    // exist while curl closes the connection.
    ~Handle()
    {
        if (curl) api->easy_cleanup(curl);  // says QUIT on the open connection
        if (url) api->url_cleanup(url);
    }
};

namespace {

// libcurl takes any return value other than the full byte count as a write error and aborts the
// transfer.
size_t collect(char* data, size_t size, size_t count, void* user)
{
    static_cast<QByteArray*>(user)->append(data, static_cast<qsizetype>(size * count));
    return size * count;
}

bool fail(QString* error, const QString& text)
{
    if (error) *error = text;
    return false;
}

}  // namespace

Pop3Session::Pop3Session(Pop3Settings settings) : settings_(std::move(settings)) {}

Pop3Session::~Pop3Session() { close(); }

void Pop3Session::close() { handle_.reset(); }

bool Pop3Session::perform(const QByteArray& path, const char* command, QByteArray* body, QString* error)
{
    tls_ = TlsProblem::None;
    try {
        // The handle is stored only once fully set up; an early return leaves handle_ empty and
        // the next call starts over.
        if (!handle_) {
            const QString host = settings_.host.trimmed();
            if (host.isEmpty()) return fail(error, QStringLiteral("No mail server is configured"));
            if (settings_.port < 1 || settings_.port > 65535) return fail(error, QStringLiteral("Invalid mail server port"));
            QString loadError;
            const CurlApi* api = curlApi(&loadError);
            if (!api) return fail(error, loadError);
            auto h = std::make_unique<Handle>();
            h->api = api;
            h->url = api->url();
            h->curl = api->easy_init();
            if (!h->url || !h->curl) return fail(error, QStringLiteral("Out of memory"));
            QByteArray hostPart = host.toUtf8();
            // A bare IPv6 address needs brackets in a URL: "::1" becomes "[::1]".
            if (hostPart.contains(':') && !hostPart.startsWith('[')) hostPart = '[' + hostPart + ']';
            const QByteArray scheme = tlsScheme("pop3", settings_.port, settings_.implicitTls);
            if (api->url_set(h->url, CURLUPART_SCHEME, scheme.constData(), 0) != CURLUE_OK ||
                api->url_set(h->url, CURLUPART_HOST, hostPart.constData(), 0) != CURLUE_OK ||
                api->url_set(h->url, CURLUPART_PORT, QByteArray::number(settings_.port).constData(), 0) != CURLUE_OK)
                return fail(error, QStringLiteral("Invalid mail server name"));
            h->user = settings_.user.toUtf8();
            h->password = settings_.password.toUtf8();
            CURL* c = h->curl;
            api->easy_setopt(c, CURLOPT_ERRORBUFFER, h->errorBuffer);
            api->easy_setopt(c, CURLOPT_PROTOCOLS_STR, "pop3,pop3s");
            QString trustError;
            if (!requireTls(api, c, h->trust, settings_.caFile, &trustError)) return fail(error, trustError);
            api->easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
            // libcurl reads 0 as its own default here and as no limit at all for the total time,
            // so both values are raised to at least 1.
            api->easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(std::max(1, settings_.connectTimeoutMs)));
            api->easy_setopt(c, CURLOPT_TIMEOUT, static_cast<long>(std::max(1, settings_.timeoutSeconds)));
            api->easy_setopt(c, CURLOPT_USERNAME, h->user.constData());
            api->easy_setopt(c, CURLOPT_PASSWORD, h->password.constData());
            api->easy_setopt(c, CURLOPT_WRITEFUNCTION, &collect);
            handle_ = std::move(h);
        }
        const CurlApi* api = handle_->api;
        CURL* c = handle_->curl;
        if (api->url_set(handle_->url, CURLUPART_PATH, path.constData(), 0) != CURLUE_OK)
            return fail(error, QStringLiteral("Invalid message number"));
        QByteArray sink;
        // Emptied so that failureText cannot pick up the text of an earlier failure.
        handle_->errorBuffer[0] = 0;
        api->easy_setopt(c, CURLOPT_CURLU, handle_->url);
        // Set for every call, because the buffer of the previous one may be gone.
        api->easy_setopt(c, CURLOPT_WRITEDATA, body ? body : &sink);
        api->easy_setopt(c, CURLOPT_CUSTOMREQUEST, command);
        // With no command libcurl sends LIST for "/" and RETR 3 for "/3". DELE is answered by a
        // single status line, so no body may be awaited.
        api->easy_setopt(c, CURLOPT_NOBODY, command ? 1L : 0L);
        const CURLcode rc = api->easy_perform(c);
        if (rc != CURLE_OK) {
            tls_ = tlsProblemOf(rc);
            // Must come before the reset, which frees the error buffer.
            const QString why = failureText(api, rc, handle_->errorBuffer, settings_.host.trimmed());
            handle_.reset();  // a broken connection is not used again
            return fail(error, why);
        }
        return true;
    } catch (...) {
        handle_.reset();
        return fail(error, QStringLiteral("Mailbox could not be read"));
    }
}

std::optional<int> Pop3Session::messageCount(QString* error)
{
    QByteArray list;
    if (!perform("/", nullptr, &list, error)) return std::nullopt;
    int count = 0;
    // LIST gives one line per message: "1 120\r\n2 200\r\n" splits into three pieces, the last one
    // empty, and counts as 2. An empty mailbox gives 0, not a failure.
    for (const QByteArray& line : list.split('\n'))
        if (!line.trimmed().isEmpty()) ++count;
    return count;
}

std::optional<QByteArray> Pop3Session::retrieve(int n, QString* error)
{
    if (n < 1) {
        fail(error, QStringLiteral("Invalid message number"));
        return std::nullopt;
    }
    QByteArray message;
    if (!perform("/" + QByteArray::number(n), nullptr, &message, error)) return std::nullopt;
    return message;
}

bool Pop3Session::remove(int n, QString* error)
{
    if (n < 1) return fail(error, QStringLiteral("Invalid message number"));
    return perform("/" + QByteArray::number(n), "DELE", nullptr, error);
}

}  // namespace quorvel::net
