#include "platform/net/PeerTrust.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <mutex>

#include "platform/core/OpenSsl.h"

namespace quorvel::net {

namespace {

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

QByteArray wholeFile(const QString& path)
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
        addCertificates(store, wholeFile(systemFile));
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

}  // namespace

PeerTrust::~PeerTrust()
{
    if (store_) ossl::crypto().X509_STORE_free(static_cast<X509_STORE*>(store_));
}

bool PeerTrust::apply(const CurlApi* api, CURL* h, const QString& extraCaFile, QString* error)
{
    // Said outright so that no default or later change can loosen it.
    api->easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    api->easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    if (extraCaFile.isEmpty()) return true;
    // The extra roots are parsed with OpenSSL, opened here on first use.
    if (!ossl::cryptoOrNull(error)) return false;
    X509_STORE* store = nullptr;
    QByteArray extraPem;
    QString systemFile;
    if (!trustedRoots(api, h, extraCaFile, &store, &extraPem, &systemFile, error)) return false;
    if (store_) ossl::crypto().X509_STORE_free(static_cast<X509_STORE*>(store_));
    store_ = store;
    if (store && ossl::sslOrNull() && api->easy_setopt(h, CURLOPT_SSL_CTX_FUNCTION, &useStore) == CURLE_OK &&
        api->easy_setopt(h, CURLOPT_SSL_CTX_DATA, store) == CURLE_OK) {
        // libcurl loads nothing itself: the store handed over finds the system's roots too.
        api->easy_setopt(h, CURLOPT_CAINFO, static_cast<const char*>(nullptr));
        api->easy_setopt(h, CURLOPT_CAPATH, static_cast<const char*>(nullptr));
        return true;
    }
    bundle_ = wholeFile(systemFile);
    if (!bundle_.isEmpty() && !bundle_.endsWith('\n')) bundle_.append('\n');
    bundle_.append(extraPem);
    curl_blob blob{bundle_.data(), static_cast<size_t>(bundle_.size()), CURL_BLOB_COPY};
    api->easy_setopt(h, CURLOPT_CAINFO_BLOB, &blob);
    return true;
}

bool requireTls(const CurlApi* api, CURL* h, PeerTrust& trust, const QString& extraCaFile, QString* error)
{
    api->easy_setopt(h, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
    return trust.apply(api, h, extraCaFile, error);
}

TlsProblem tlsProblemOf(CURLcode rc)
{
    switch (rc) {
    case CURLE_USE_SSL_FAILED: return TlsProblem::NotOffered;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS: return TlsProblem::PeerUnverified;
    // "wrong version number" and the like: the TLS library's own words would reach the user in English.
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CLIENTCERT:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_SHUTDOWN_FAILED: return TlsProblem::HandshakeFailed;
    default: return TlsProblem::None;
    }
}

QString tlsProblemText(TlsProblem problem, const QString& host)
{
    switch (problem) {
    case TlsProblem::NotOffered:
        return QStringLiteral("Сървърът %1 не поддържа защитена връзка (TLS)! Нищо не е изпратено, включително "
                              "паролата. Съобщете за проблема на екипа за поддръжка.")
            .arg(host);
    case TlsProblem::PeerUnverified:
        return QStringLiteral("Удостоверението на сървъра %1 не може да бъде проверено! Връзката е прекъсната и "
                              "нищо не е изпратено. Съобщете за проблема на екипа за поддръжка.")
            .arg(host);
    case TlsProblem::HandshakeFailed:
        return QStringLiteral("Защитена връзка (TLS) със сървъра %1 не може да бъде установена: сървърът не отговаря "
                              "по TLS на този порт или не поддържа нужната защита! Нищо не е изпратено, включително "
                              "паролата. Проверете адреса и порта на сървъра или съобщете за проблема на екипа за "
                              "поддръжка.")
            .arg(host);
    case TlsProblem::None: break;
    }
    return {};
}

QString failureText(const CurlApi* api, CURLcode rc, const char* errorBuffer, const QString& host)
{
    const TlsProblem problem = tlsProblemOf(rc);
    if (problem != TlsProblem::None) return tlsProblemText(problem, host);
    return QString::fromUtf8(errorBuffer[0] ? errorBuffer : api->easy_strerror(rc));
}

QByteArray tlsScheme(const char* plainScheme, int port, bool implicitTls)
{
    const QByteArray plain(plainScheme);
    const int tlsPort = plain == "smtp" ? 465 : plain == "pop3" ? 995 : plain == "ftp" ? 990 : 0;
    return implicitTls || (tlsPort && port == tlsPort) ? plain + 's' : plain;
}

int trustedRootsLoads()
{
    std::lock_guard lock(rootsMutex);
    return rootsLoads;
}

}  // namespace quorvel::net
