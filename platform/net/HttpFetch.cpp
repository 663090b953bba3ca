#include "platform/net/HttpFetch.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <memory>
#include <mutex>

#include "platform/core/OpenSsl.h"
#include "platform/net/CurlApi.h"

namespace quorvel::net {

namespace {

struct Sink {
    QByteArray body;
    qint64 limit = 0;
    bool tooLong = false;
    QIODevice* file = nullptr;  // set: the reply goes here instead of into body
    qint64 written = 0;
    bool writeFailed = false;
};

size_t collect(char* data, size_t size, size_t count, void* user)
{
    auto* sink = static_cast<Sink*>(user);
    const size_t n = size * count;
    const qint64 held = sink->file ? sink->written : sink->body.size();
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

struct Progress {
    const std::function<bool()>* cancelled = nullptr;
    bool stopped = false;
};

int checkCancelled(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    auto* p = static_cast<Progress*>(user);
    if (*p->cancelled && (*p->cancelled)()) {
        p->stopped = true;
        return 1;  // makes libcurl stop with CURLE_ABORTED_BY_CALLBACK
    }
    return 0;
}

bool hasLineBreak(const QByteArray& s)
{
    return s.contains('\r') || s.contains('\n') || s.contains('\0');
}

// The system's roots together with the extra file's. libcurl's own file option replaces the system's bundle, which
// would leave every other service untrusted, so both go in together. Parsing the system's bundle of some hundred
// roots costs tens to hundreds of milliseconds of CPU, too much for every post of a batch: one store is made per
// run, and again only when the extra file changes (its path, time of change or size), and every connection is
// handed that store. It holds the extra file's roots and looks the system's up one by one in the system's hashed
// certificate folder as connections need them (the whole bundle is parsed only where there is no such folder).
// A libcurl without OpenSSL gets the system's bundle and the extra roots in memory instead.
struct Roots {
    QString path;
    QDateTime modified;
    qint64 size = -1;
    QByteArray extraPem;
    QString systemFile;           // libcurl's own bundle, for the in-memory fallback
    X509_STORE* store = nullptr;  // owned; each connection takes a reference of its own
};

std::mutex rootsMutex;
Roots* cachedRoots = nullptr;  // guarded by rootsMutex; lives to the end of the run
int rootsLoads = 0;           // guarded by rootsMutex

int addCertificates(X509_STORE* store, const QByteArray& pem)
{
    BIO* bio = ossl::crypto().BIO_new_mem_buf(pem.constData(), int(pem.size()));
    int added = 0;
    while (bio) {
        X509* cert = ossl::crypto().PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
        if (!cert) break;
        if (ossl::crypto().X509_STORE_add_cert(store, cert) == 1) ++added;
        ossl::crypto().X509_free(cert);
    }
    ossl::crypto().ERR_clear_error();  // the end of the text reads as an error
    if (bio) ossl::crypto().BIO_free(bio);
    return added;
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return !path.isEmpty() && f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

X509_STORE* makeStore(const QByteArray& extraPem, const QString& systemFolder, const QString& systemFile)
{
    X509_STORE* store = ossl::crypto().X509_STORE_new();
    if (!store) return nullptr;
    bool ok = addCertificates(store, extraPem) > 0;
    if (ok && !systemFolder.isEmpty() && QFileInfo(systemFolder).isDir()) {
        X509_LOOKUP* lookup = ossl::crypto().X509_STORE_add_lookup(store, ossl::crypto().X509_LOOKUP_hash_dir());
        ok = lookup && ossl::crypto().X509_LOOKUP_ctrl(lookup, X509_L_ADD_DIR, systemFolder.toLocal8Bit().constData(),
                                                       long(X509_FILETYPE_PEM), nullptr) == 1;
    } else if (ok) {
        addCertificates(store, readAll(systemFile));
    }
    if (!ok) {
        ossl::crypto().X509_STORE_free(store);
        return nullptr;
    }
    return store;
}

// The roots for this call: the cached ones while the extra file is unchanged, otherwise read anew. The returned
// store carries a reference of the caller's (free it with X509_STORE_free); it is null when it could not be made,
// and the bundle in memory then serves.
bool trustedRoots(const CurlApi* api, CURL* h, const QString& extraFile, X509_STORE** store, QByteArray* extraPem,
                  QString* systemFile, QString* error)
{
    const QFileInfo info(extraFile);
    std::lock_guard lock(rootsMutex);
    if (!(cachedRoots && cachedRoots->path == extraFile && info.exists() &&
          cachedRoots->modified == info.lastModified() && cachedRoots->size == info.size())) {
        QFile extra(extraFile);
        if (!extra.open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("Файлът с удостоверенията %1 не може да се прочете: %2").arg(extraFile, extra.errorString());
            return false;
        }
        const QByteArray pem = extra.readAll();
        if (!pem.contains("-----BEGIN CERTIFICATE-----")) {
            *error = QStringLiteral("Във файла %1 няма удостоверение").arg(extraFile);
            return false;
        }
        char* file = nullptr;
        char* folder = nullptr;
        const QString sysFile = api->easy_getinfo(h, CURLINFO_CAINFO, &file) == CURLE_OK && file ? QString::fromLocal8Bit(file) : QString();
        const QString sysFolder = api->easy_getinfo(h, CURLINFO_CAPATH, &folder) == CURLE_OK && folder ? QString::fromLocal8Bit(folder) : QString();
        auto* fresh = new Roots{extraFile, info.lastModified(), info.size(), pem, sysFile, makeStore(pem, sysFolder, sysFile)};
        if (cachedRoots) {
            if (cachedRoots->store) ossl::crypto().X509_STORE_free(cachedRoots->store);
            delete cachedRoots;
        }
        cachedRoots = fresh;
        ++rootsLoads;
    }
    *extraPem = cachedRoots->extraPem;
    *systemFile = cachedRoots->systemFile;
    if (cachedRoots->store && ossl::crypto().X509_STORE_up_ref(cachedRoots->store) == 1) *store = cachedRoots->store;
    return true;
}

// Hands the connection the parsed roots in place of the ones libcurl would load itself.
CURLcode useStore(CURL*, void* sslCtx, void* user)
{
    auto* store = static_cast<X509_STORE*>(user);
    const ossl::Ssl* ssl = ossl::sslOrNull();  // opened before the callback was set; never throws into libcurl
    if (!ssl) return CURLE_SSL_CERTPROBLEM;
    ssl->SSL_CTX_set1_cert_store(static_cast<SSL_CTX*>(sslCtx), store);
    return CURLE_OK;
}

// A cancelled fetch is marked stopped, so that its end is told as a cancellation and not as a failure.
CURLcode performWatched(const CurlApi* api, CURL* h, const std::function<bool()>& cancelled, Progress* progress)
{
    return net::performCancellable(api, h, [&] {
        if (!cancelled()) return false;
        progress->stopped = true;
        return true;
    });
}

// A GET when body is null, else a POST of body with the given content type.
HttpFetchResult perform(const QString& url, const HttpFetchOptions& options, const QByteArray* body,
                        const QByteArray& contentType, QIODevice* file = nullptr)
{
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
    api->easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    api->easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    api->easy_setopt(h, CURLOPT_CONNECTTIMEOUT, static_cast<long>(std::max(1, options.connectTimeoutSeconds)));
    api->easy_setopt(h, CURLOPT_TIMEOUT, static_cast<long>(std::max(1, options.timeoutSeconds)));
    // Said outright so that no default or later change can loosen it.
    api->easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    api->easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    QByteArray caBundle;
    auto dropStore = [](X509_STORE* s) { if (s) ossl::crypto().X509_STORE_free(s); };
    std::unique_ptr<X509_STORE, decltype(dropStore)> caStore(nullptr, dropStore);  // outlives the transfer
    if (!options.extraCaFile.isEmpty()) {
        // The extra roots are parsed with OpenSSL, opened here on first use.
        if (!ossl::cryptoOrNull(&r.error)) return r;
        X509_STORE* store = nullptr;
        QByteArray extraPem;
        QString systemFile;
        if (!trustedRoots(api, h, options.extraCaFile, &store, &extraPem, &systemFile, &r.error)) return r;
        caStore.reset(store);
        bool handed = false;
        if (store && ossl::sslOrNull() && api->easy_setopt(h, CURLOPT_SSL_CTX_FUNCTION, &useStore) == CURLE_OK &&
            api->easy_setopt(h, CURLOPT_SSL_CTX_DATA, store) == CURLE_OK) {
            // libcurl loads nothing itself: the store handed over finds the system's roots too.
            api->easy_setopt(h, CURLOPT_CAINFO, static_cast<const char*>(nullptr));
            api->easy_setopt(h, CURLOPT_CAPATH, static_cast<const char*>(nullptr));
            handed = true;
        }
        if (!handed) {
            caBundle = readAll(systemFile);
            if (!caBundle.isEmpty() && !caBundle.endsWith('\n')) caBundle.append('\n');
            caBundle.append(extraPem);
            curl_blob blob{caBundle.data(), static_cast<size_t>(caBundle.size()), CURL_BLOB_COPY};
            api->easy_setopt(h, CURLOPT_CAINFO_BLOB, &blob);
        }
    }
    Progress progress;
    progress.cancelled = &options.cancelled;
    if (options.cancelled) {
        api->easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &checkCancelled);
        api->easy_setopt(h, CURLOPT_XFERINFODATA, &progress);
        api->easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    }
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
        api->easy_setopt(h, CURLOPT_POST, 1L);
        api->easy_setopt(h, CURLOPT_POSTFIELDS, body->constData());
        api->easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
        append(typeHeader);
        append(QByteArrayLiteral("Expect:"));  // the body goes at once, without waiting for a 100
    }
    for (const auto& [name, value] : options.headers) append(name + ": " + value);
    if (!listComplete) {
        if (headers) api->slist_free_all(headers);
        r.error = QStringLiteral("Out of memory");
        return r;
    }
    if (headers) api->easy_setopt(h, CURLOPT_HTTPHEADER, headers);

    const CURLcode rc = options.cancelled ? performWatched(api, h, options.cancelled, &progress) : api->easy_perform(h);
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
    if (rc == CURLE_ABORTED_BY_CALLBACK && progress.stopped) {
        r.outcome = HttpFetchResult::Outcome::Cancelled;
        r.error = QStringLiteral("Прекъснато");
        return r;
    }
    r.error = sink.tooLong       ? QStringLiteral("Отговорът е по-дълъг от %1 байта").arg(options.maxBytes)
              : sink.writeFailed ? QStringLiteral("Файлът не може да бъде записан: %1").arg(file->errorString())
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

HttpFetchResult httpDownload(const QString& url, const QString& target, const HttpFetchOptions& options)
{
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly)) {
        HttpFetchResult r;
        r.error = QStringLiteral("Файлът %1 не може да бъде записан: %2").arg(target, file.errorString());
        return r;
    }
    HttpFetchResult r = perform(url, options, nullptr, {}, &file);
    if (r.outcome != HttpFetchResult::Outcome::Ok) {
        file.cancelWriting();
        return r;  // the temporary file goes with `file`
    }
    if (!file.commit()) {
        r.outcome = HttpFetchResult::Outcome::Failed;
        r.error = QStringLiteral("Файлът %1 не може да бъде записан: %2").arg(target, file.errorString());
    }
    return r;
}

int trustedRootsLoads()
{
    std::lock_guard lock(rootsMutex);
    return rootsLoads;
}

}  // namespace quorvel::net
