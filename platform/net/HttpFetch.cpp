#include "platform/net/HttpFetch.h"

#include <algorithm>
#include <memory>

#include "platform/net/CurlApi.h"

namespace quorvel::net {

namespace {

struct Sink {
    QByteArray body;
    qint64 limit = 0;
    bool tooLong = false;
};

size_t collect(char* data, size_t size, size_t count, void* user)
{
    auto* sink = static_cast<Sink*>(user);
    const size_t n = size * count;
    if (sink->body.size() + static_cast<qint64>(n) > sink->limit) {
        sink->tooLong = true;
        return 0;  // makes libcurl stop with a write error
    }
    sink->body.append(data, static_cast<qsizetype>(n));
    return n;
}

// A GET when body is null, else a POST of body with the given content type.
HttpFetchResult perform(const QString& url, const HttpFetchOptions& options, const QByteArray* body,
                        const QByteArray& contentType)
{
    HttpFetchResult r;
    QString loadError;
    const CurlApi* api = curlApi(&loadError);
    if (!api) {
        r.error = loadError;
        return r;
    }
    auto cleanup = [api](CURL* c) { api->easy_cleanup(c); };
    std::unique_ptr<CURL, decltype(cleanup)> curl(api->easy_init(), cleanup);
    if (!curl) {
        r.error = QStringLiteral("Out of memory");
        return r;
    }

    const QByteArray address = url.toUtf8();
    const QByteArray proxyHost = options.proxy.host.toUtf8();
    const QByteArray proxyUser = options.proxy.user.toUtf8();
    const QByteArray proxyPassword = options.proxy.password.toUtf8();
    char errorBuffer[CURL_ERROR_SIZE] = {};
    Sink sink;
    sink.limit = options.maxBytes;

    CURL* h = curl.get();
    api->easy_setopt(h, CURLOPT_ERRORBUFFER, errorBuffer);
    api->easy_setopt(h, CURLOPT_URL, address.constData());
    api->easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    api->easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    api->easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    api->easy_setopt(h, CURLOPT_CONNECTTIMEOUT, static_cast<long>(std::max(1, options.connectTimeoutSeconds)));
    api->easy_setopt(h, CURLOPT_TIMEOUT, static_cast<long>(std::max(1, options.timeoutSeconds)));
    api->easy_setopt(h, CURLOPT_WRITEFUNCTION, &collect);
    api->easy_setopt(h, CURLOPT_WRITEDATA, &sink);
    // The practice's proxy or none: a proxy from the environment is not the practice's choice.
    api->easy_setopt(h, CURLOPT_PROXY, proxyHost.constData());
    if (!proxyHost.isEmpty()) {
        if (options.proxy.port > 0) api->easy_setopt(h, CURLOPT_PROXYPORT, static_cast<long>(options.proxy.port));
        if (!proxyUser.isEmpty()) {
            api->easy_setopt(h, CURLOPT_PROXYUSERNAME, proxyUser.constData());
            api->easy_setopt(h, CURLOPT_PROXYPASSWORD, proxyPassword.constData());
        }
    }

    curl_slist* headers = nullptr;
    const QByteArray typeHeader = "Content-Type: " + contentType;
    if (body) {
        api->easy_setopt(h, CURLOPT_POST, 1L);
        api->easy_setopt(h, CURLOPT_POSTFIELDS, body->constData());
        api->easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
        headers = api->slist_append(headers, typeHeader.constData());
        headers = api->slist_append(headers, "Expect:");  // the body goes at once, without waiting for a 100
        api->easy_setopt(h, CURLOPT_HTTPHEADER, headers);
    }

    const CURLcode rc = api->easy_perform(h);
    if (headers) api->slist_free_all(headers);
    api->easy_getinfo(h, CURLINFO_RESPONSE_CODE, &r.status);
    if (rc == CURLE_OK) {
        if (r.status >= 300) {
            r.outcome = HttpFetchResult::Outcome::HttpError;
            r.error = QStringLiteral("HTTP %1").arg(r.status);
        } else {
            r.outcome = HttpFetchResult::Outcome::Ok;
            r.body = std::move(sink.body);
        }
        return r;
    }
    r.error = sink.tooLong ? QStringLiteral("Отговорът е по-дълъг от %1 байта").arg(options.maxBytes)
                           : QString::fromUtf8(errorBuffer[0] ? errorBuffer : api->easy_strerror(rc));
    // An error status whose body stopped short is still the server's refusal.
    if (r.status >= 300) r.outcome = HttpFetchResult::Outcome::HttpError;
    else if (rc == CURLE_GOT_NOTHING || rc == CURLE_PARTIAL_FILE) r.outcome = HttpFetchResult::Outcome::ClosedByServer;
    else r.outcome = HttpFetchResult::Outcome::Failed;
    return r;
}

}  // namespace

HttpFetchResult httpFetch(const QString& url, const HttpFetchOptions& options)
{
    return perform(url, options, nullptr, {});
}

HttpFetchResult httpPost(const QString& url, const QByteArray& body, const QByteArray& contentType,
                         const HttpFetchOptions& options)
{
    return perform(url, options, &body, contentType);
}

}  // namespace quorvel::net
