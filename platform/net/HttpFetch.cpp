/*
 * Carries out a single HTTP GET or POST with libcurl, keeping the reply in memory or streaming it
 * into a file. The three public calls end in perform, which sets up a fresh handle, checks the
 * headers, runs the transfer and turns its end into an HttpFetchResult. While it runs, libcurl
 * calls back into collect with data and checkCancelled with counts; their Sink and Progress
 * objects live on perform's stack and hold the flags that later explain why a transfer was
 * stopped. Those flags must be read before the plain libcurl code, which only says that a callback
 * ended it.
 */
#include "platform/net/HttpFetch.h"

#include <QLocale>
#include <QSaveFile>
#include <QUrl>

#include <algorithm>
#include <chrono>
#include <memory>

#include "platform/net/CurlApi.h"
#include "platform/net/PeerTrust.h"

namespace quorvel::net {

namespace {

// Where the reply goes and how it went. received counts what libcurl delivered, including a chunk
// then refused, while written counts only what the file took. lastByte is the clock from which the
// stall limit and quietMs are measured.
struct Sink {
    QByteArray body;
    qint64 limit = 0;
    bool tooLong = false;
    QIODevice* file = nullptr;  // set: the reply goes here instead of into body
    qint64 written = 0;
    bool writeFailed = false;
    qint64 received = 0;
    std::chrono::steady_clock::time_point lastByte = std::chrono::steady_clock::now();
};

// libcurl's write callback: returning anything other than the chunk's size ends the transfer with
// a write error, so the reason is kept in tooLong or writeFailed for perform to tell them apart.
size_t collect(char* data, size_t size, size_t count, void* user)
{
    auto* sink = static_cast<Sink*>(user);
    const size_t n = size * count;
    // Counted before the limit and the write are checked, because a refused chunk still shows that
    // the server is sending.
    if (n > 0) {
        sink->received += static_cast<qint64>(n);
        sink->lastByte = std::chrono::steady_clock::now();
    }
    const qint64 held = sink->file ? sink->written : sink->body.size();
    // Checked before anything is stored, so neither memory nor the file ever exceeds the limit.
    // With a limit of 100 and 90 bytes held, a chunk of 10 is taken and one of 11 is refused
    // whole.
    if (held + static_cast<qint64>(n) > sink->limit) {
        sink->tooLong = true;
        return 0;  // makes libcurl stop with a write error
    }
    if (sink->file) {
        if (sink->file->write(data, static_cast<qint64>(n)) != static_cast<qint64>(n)) {
            sink->writeFailed = true;
            return 0;
        }
        sink->written += static_cast<qint64>(n);
        return n;
    }
    sink->body.append(data, static_cast<qsizetype>(n));
    return n;
}

// Points to the caller's functions rather than copying them. checkCancelled follows both pointers
// without a null check, so both must be set before the callback is registered; the functions
// behind them may be empty.
struct Progress {
    const std::function<bool()>* cancelled = nullptr;
    const std::function<void(qint64, qint64)>* report = nullptr;
    bool stopped = false;
};

// Reports first and asks for cancellation second, so the caller has the latest count even in the
// round that stops the transfer. It is also registered when only one of the two functions was
// given.
int checkCancelled(void* user, curl_off_t downloadTotal, curl_off_t downloaded, curl_off_t, curl_off_t)
{
    auto* p = static_cast<Progress*>(user);
    if (*p->report) (*p->report)(qint64(downloaded), qint64(downloadTotal));
    if (*p->cancelled && (*p->cancelled)()) {
        p->stopped = true;
        return 1;  // makes libcurl stop with CURLE_ABORTED_BY_CALLBACK
    }
    return 0;
}

// A zero byte counts too: header lines reach libcurl as C strings, and one would cut the line
// short.
bool hasLineBreak(const QByteArray& s)
{
    return s.contains('\r') || s.contains('\n') || s.contains('\0');
}

// The transfer watched in short waits: a cancelled fetch is marked stopped, so that its end is told as a
// cancellation and not as a failure, and one from which no byte came for stallSeconds is marked stalled.
CURLcode performWatched(const CurlApi* api, CURL* h, const HttpFetchOptions& options, const Sink& sink,
                        Progress* progress, bool* stalled)
{
    // A negative setting becomes 0, which switches the stall check off below.
    const auto stallLimit = std::chrono::seconds(std::max(0, options.stallSeconds));
    return net::performCancellable(api, h, [&] {
        // Cancellation is asked before the stall, so a transfer that meets both in the same round
        // is told as cancelled.
        if (options.cancelled && options.cancelled()) {
            progress->stopped = true;
            return true;
        }
        if (stallLimit.count() > 0 && std::chrono::steady_clock::now() - sink.lastByte >= stallLimit) {
            *stalled = true;
            return true;
        }
        return false;
    });
}

// Groups the digits the Bulgarian way whatever the system's locale is, to match the message around
// the number.
QString byteCount(qint64 n)
{
    return QLocale(QLocale::Bulgarian, QLocale::Bulgaria).toString(n);
}

// A GET when body is null, else a POST of body with the given content type.
HttpFetchResult perform(const QString& url, const HttpFetchOptions& options, const QByteArray* body,
                        const QByteArray& contentType, QIODevice* file = nullptr)
{
    // Starts out as Failed with status 0, so the early returns below need to set only the error
    // text.
    HttpFetchResult r;
    if (options.httpsOnly && !url.startsWith(QLatin1String("https://"), Qt::CaseInsensitive)) {
        r.error = QStringLiteral("Адресът не е https: %1").arg(url);
        return r;
    }
    QString loadError;
    const CurlApi* api = curlApi(&loadError);
    if (!api) {
        r.error = loadError;
        return r;
    }
    auto cleanup = [api](CURL* c) { api->easy_cleanup(c); };
    // Frees the handle on every return path from here on.
    std::unique_ptr<CURL, decltype(cleanup)> curl(api->easy_init(), cleanup);
    if (!curl) {
        r.error = QStringLiteral("Out of memory");
        return r;
    }

    const QByteArray address = url.toUtf8();
    const QByteArray proxyHost = options.proxy.host.toUtf8();
    const QByteArray proxyUser = options.proxy.user.toUtf8();
    const QByteArray proxyPassword = options.proxy.password.toUtf8();
    // Empty at first, so that failureText can fall back on libcurl's general description when no
    // detail was written.
    char errorBuffer[CURL_ERROR_SIZE] = {};
    Sink sink;
    sink.limit = options.maxBytes;
    sink.file = file;

    CURL* h = curl.get();
    api->easy_setopt(h, CURLOPT_ERRORBUFFER, errorBuffer);
    api->easy_setopt(h, CURLOPT_URL, address.constData());
    api->easy_setopt(h, CURLOPT_PROTOCOLS_STR, options.httpsOnly ? "https" : "http,https");
    if (!options.userAgent.isEmpty()) {
        if (hasLineBreak(options.userAgent)) {
            r.error = QStringLiteral("Недопустимо заглавие на заявката");
            return r;
        }
        api->easy_setopt(h, CURLOPT_USERAGENT, options.userAgent.constData());
    }
    // A redirect therefore comes back as it is: a 302 ends below as HttpError with status 302.
    api->easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    // Keeps libcurl from using signals for its time-outs, which would be unsafe in a program with
    // several threads.
    api->easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    // At least 1, because 0 would mean libcurl's own default of 300 seconds and not an immediate
    // end.
    api->easy_setopt(h, CURLOPT_CONNECTTIMEOUT, static_cast<long>(std::max(1, options.connectTimeoutSeconds)));
    // Decides whether the total time may be unlimited. With stallSeconds 30 and timeoutSeconds 0
    // the total becomes 0, none for libcurl; with both at 0 it becomes 1 second.
    const bool stallLimit = options.stallSeconds > 0;
    // Without a limit of either kind a silent server would hold the call for ever.
    api->easy_setopt(h, CURLOPT_TIMEOUT,
                     static_cast<long>(stallLimit && options.timeoutSeconds <= 0 ? 0 : std::max(1, options.timeoutSeconds)));
    PeerTrust trust;  // outlives the transfer
    // An extra certificate file that cannot be used ends the call here, before anything is sent.
    if (!trust.apply(api, h, options.extraCaFile, &r.error)) return r;
    Progress progress;
    progress.cancelled = &options.cancelled;
    progress.report = &options.progress;
    // libcurl leaves its progress callback uncalled unless NOPROGRESS is switched off, so this is
    // done only when someone listens.
    if (options.cancelled || options.progress) {
        api->easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &checkCancelled);
        api->easy_setopt(h, CURLOPT_XFERINFODATA, &progress);
        api->easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    }
    api->easy_setopt(h, CURLOPT_WRITEFUNCTION, &collect);
    api->easy_setopt(h, CURLOPT_WRITEDATA, &sink);
    // The practice's proxy or none: a proxy from the environment is not the practice's choice.
    api->easy_setopt(h, CURLOPT_PROXY, proxyHost.constData());
    // A port of 0 or less leaves the choice to libcurl, and a password without a user name is not
    // passed on.
    if (!proxyHost.isEmpty()) {
        if (options.proxy.port > 0) api->easy_setopt(h, CURLOPT_PROXYPORT, static_cast<long>(options.proxy.port));
        if (!proxyUser.isEmpty()) {
            api->easy_setopt(h, CURLOPT_PROXYUSERNAME, proxyUser.constData());
            api->easy_setopt(h, CURLOPT_PROXYPASSWORD, proxyPassword.constData());
        }
    }

    // All headers are checked before the list is built, so a refusal here has nothing to free. A
    // colon in a name would move the border between name and value.
    for (const auto& [name, value] : options.headers) {
        if (name.isEmpty() || hasLineBreak(name) || name.contains(':') || hasLineBreak(value)) {
            r.error = QStringLiteral("Недопустимо заглавие на заявката");
            return r;
        }
    }
    curl_slist* headers = nullptr;
    bool listComplete = true;
    auto append = [&](const QByteArray& line) {
        // On failure libcurl leaves the old list alive and answers null: keep the old one to free it.
        if (curl_slist* longer = api->slist_append(headers, line.constData())) headers = longer;
        else listComplete = false;
    };
    const QByteArray typeHeader = "Content-Type: " + contentType;
    if (body) {
        // libcurl does not copy the body but reads it during the transfer, so the caller's array
        // must stay unchanged until then. The size is given explicitly because a body may contain
        // zero bytes, at which a C string would end.
        api->easy_setopt(h, CURLOPT_POST, 1L);
        api->easy_setopt(h, CURLOPT_POSTFIELDS, body->constData());
        api->easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
        append(typeHeader);
        append(QByteArrayLiteral("Expect:"));  // the body goes at once, without waiting for a 100
    }
    for (const auto& [name, value] : options.headers) append(name + ": " + value);
    // A request lacking some of its headers is not sent at all.
    if (!listComplete) {
        if (headers) api->slist_free_all(headers);
        r.error = QStringLiteral("Out of memory");
        return r;
    }
    if (headers) api->easy_setopt(h, CURLOPT_HTTPHEADER, headers);

    const auto began = std::chrono::steady_clock::now();
    // Restarts the clock at the exchange itself, so that the set-up above does not count towards a
    // stall. If no byte comes, quietMs equals tookMs.
    sink.lastByte = began;
    // The watched variant is needed only for cancelling or a stall limit; with progress alone the
    // plain blocking call is enough.
    const CURLcode rc = options.cancelled || stallLimit ? performWatched(api, h, options, sink, &progress, &r.stalled)
                                                        : api->easy_perform(h);
    const auto ended = std::chrono::steady_clock::now();
    r.tookMs = std::chrono::duration_cast<std::chrono::milliseconds>(ended - began).count();
    r.quietMs = std::chrono::duration_cast<std::chrono::milliseconds>(ended - sink.lastByte).count();
    if (headers) api->slist_free_all(headers);
    api->easy_getinfo(h, CURLINFO_RESPONSE_CODE, &r.status);
    if (rc == CURLE_OK) {
        // The body of an error reply is not handed on; only the status is.
        if (r.status >= 300) {
            r.outcome = HttpFetchResult::Outcome::HttpError;
            r.error = QStringLiteral("HTTP %1").arg(r.status);
        } else {
            r.outcome = HttpFetchResult::Outcome::Ok;
            r.body = std::move(sink.body);
        }
        return r;
    }
    // The flag may come from checkCancelled or from performWatched, whichever noticed the
    // cancellation first.
    if (rc == CURLE_ABORTED_BY_CALLBACK && progress.stopped) {
        r.outcome = HttpFetchResult::Outcome::Cancelled;
        r.error = QStringLiteral("Прекъснато");
        return r;
    }
    if (rc == CURLE_ABORTED_BY_CALLBACK && r.stalled) {
        r.outcome = HttpFetchResult::Outcome::Failed;
        r.error = sink.received > 0
                      ? QStringLiteral("Сървърът %1 спря да изпраща: от него не е пристигнал нито един байт за %2 s "
                                       "(дотогава бяха получени %3 байта).")
                            .arg(QUrl(url).host())
                            .arg(options.stallSeconds)
                            .arg(byteCount(sink.received))
                      : QStringLiteral("Сървърът %1 не изпрати нищо за %2 s.").arg(QUrl(url).host()).arg(options.stallSeconds);
        return r;
    }
    // The sink's own reasons come first, since libcurl would report both merely as a write error.
    r.error = sink.tooLong       ? QStringLiteral("Отговорът е по-дълъг от %1 байта").arg(options.maxBytes)
              : sink.writeFailed ? QStringLiteral("Файлът не може да бъде записан: %1").arg(file->errorString())
                                 : rc == CURLE_OPERATION_TIMEDOUT
                                     ? QStringLiteral("Сървърът %1 не отговори в срок.").arg(QUrl(url).host())
                                     : failureText(api, rc, errorBuffer, QUrl(url).host());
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
    // An empty body is still a POST, because perform looks at the pointer and not at the size.
    return perform(url, options, &body, contentType);
}

HttpFetchResult httpDownload(const QString& url, const QString& target, const HttpFetchOptions& options)
{
    // Opened before the request, so an unwritable target costs no network traffic.
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly)) {
        HttpFetchResult r;
        r.error = QStringLiteral("Файлът %1 не може да бъде записан: %2").arg(target, file.errorString());
        return r;
    }
    // With a file given, collect leaves the body in memory empty, and so the result's body too.
    HttpFetchResult r = perform(url, options, nullptr, {}, &file);
    if (r.outcome != HttpFetchResult::Outcome::Ok) {
        file.cancelWriting();
        return r;  // the temporary file goes with `file`
    }
    // Only this step puts the new file in target's place, so a failure here turns a successful
    // fetch into Failed.
    if (!file.commit()) {
        r.outcome = HttpFetchResult::Outcome::Failed;
        r.error = QStringLiteral("Файлът %1 не може да бъде записан: %2").arg(target, file.errorString());
    }
    return r;
}


}  // namespace quorvel::net
