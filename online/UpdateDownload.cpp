/*
 * Probes the maker's site and fetches the version-status file, the update files and their
 * signatures, with settings gathered once in an UpdateServer. Each request starts from the same
 * base options and then gets limits to suit it. An update file passes a name check, an address
 * check, the transfer and a signature step in that order, and a failure in one of them ends the
 * call. The signature is either stored beside the file for a later check or judged at once and
 * removed.
 */
#include "online/UpdateDownload.h"

#include <algorithm>

#include <QFile>
#include <QUrl>

#include "online/MakerService.h"
#include "online/UpdateSignature.h"
#include "platform/core/Folders.h"
#include "platform/core/Settings.h"
#include "shell/LocalCache.h"
#include "status/MakerEndpoint.h"

namespace quorvel::online {

namespace {

// Carries over the proxy, the CA file, the user agent and the Accept header; time limits, size cap
// and httpsOnly are left to the caller, so a new request must choose them itself.
net::HttpFetchOptions options(const UpdateServer& server)
{
    net::HttpFetchOptions o;
    o.proxy = server.proxy;
    o.extraCaFile = server.caFile;
    o.userAgent = server.userAgent;
    o.headers = {{QByteArrayLiteral("Accept"), QByteArrayLiteral("text/html, */*")}};
    return o;
}

// A name the status file made: a file of the download folder, never a path.
bool plainName(const QString& name)
{
    // The name serves twice, as a file in the folder and unescaped at the end of the address.
    // Separators and dot names would lead out of the folder; ?, # and % would be read as query,
    // fragment or escape, so the server would be asked for another name than the one stored.
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) &&
           name != QLatin1String(".") && name != QLatin1String("..") && !name.contains(QLatin1Char('?')) &&
           !name.contains(QLatin1Char('#')) && !name.contains(QLatin1Char('%'));
}

}  // namespace

UpdateServer UpdateServer::fromSettings(const QString& programVersion)
{
    UpdateServer s;
    const QString root = makerServiceRoot();
    // Without a root siteUrl stays empty, and hasUpdSiteConnection then answers false without
    // sending a request.
    if (!root.isEmpty()) s.siteUrl = root + QLatin1Char('/');
    s.downloadBase = Settings::text(QString::fromLatin1(localcache::kDownloadBaseUrlKey)).trimmed();
    s.proxy = practiceProxy();
    s.caFile = Settings::text(QString::fromLatin1(kUpdatesCaFileKey)).trimmed();
    s.publicKeyFile = Settings::text(QString::fromLatin1(kUpdatesPublicKeyKey)).trimmed();
    s.userAgent = "quorveldesk/" + programVersion.toLatin1();
    return s;
}

QString UpdateServer::fileUrl(const QString& name) const
{
    if (downloadBase.isEmpty()) return {};
    QString base = downloadBase;
    // A base with or without its closing slash gives the same address: B and B/ both lead to
    // B/quorveldown/VerStat.txt.
    if (!base.endsWith(QLatin1Char('/'))) base += QLatin1Char('/');
    return base + QStringLiteral("quorveldown/") + name;
}

bool hasUpdSiteConnection(const UpdateServer& server)
{
    if (server.siteUrl.isEmpty()) return false;
    net::HttpFetchOptions o = options(server);
    o.connectTimeoutSeconds = 3;
    o.timeoutSeconds = 10;
    o.maxBytes = 4 * 1024 * 1024;
    const net::HttpFetchResult r = net::httpFetch(server.siteUrl, o);
    // An answer below 400 that the fetch does not count as Ok, say 304, still shows that the site
    // is up; 404 or 500 does not.
    return r.outcome == net::HttpFetchResult::Outcome::Ok ||
           (r.outcome == net::HttpFetchResult::Outcome::HttpError && r.status < 400);
}

std::optional<QByteArray> fetchVersionStatus(const UpdateServer& server, const QString& statusPath)
{
    const QString url = server.fileUrl(QStringLiteral("VerStat.txt"));
    net::HttpFetchOptions o = options(server);
    o.httpsOnly = true;
    o.connectTimeoutSeconds = 3;
    o.timeoutSeconds = 15;
    o.maxBytes = 64 * 1024;
    // What an earlier log-in fetched is no word on today's versions.
    QFile::remove(statusPath);
    // Tested after the removal, so that a missing download base leaves no old status file behind
    // either.
    if (url.isEmpty()) return std::nullopt;
    // A few hundred bytes: fetched into memory and written as they came.
    const net::HttpFetchResult r = net::httpFetch(url, o);
    if (r.outcome != net::HttpFetchResult::Outcome::Ok) return std::nullopt;
    QFile f(statusPath);
    if (f.open(QIODevice::WriteOnly)) f.write(r.body);
    return r.body;
}

namespace {

// A signature is a few hundred bytes: it gets a short limit of its own, not the one of the file it signs.
net::HttpFetchResult fetchSignature(const UpdateServer& server, const QString& url, const QString& sigPath,
                                    const DownloadControl& control)
{
    net::HttpFetchOptions o = options(server);
    o.httpsOnly = true;
    // The default of 20 s gives 10 s to connect within 20 s in all. A setting of 0 becomes 1 s for
    // both, since 0 in timeoutSeconds would lift the limit.
    o.connectTimeoutSeconds = std::min(10, std::max(1, server.signatureSeconds));
    o.timeoutSeconds = std::max(1, server.signatureSeconds);
    o.maxBytes = 64 * 1024;
    o.cancelled = control.cancelled;
    return net::httpDownload(url + QStringLiteral(".sig"), sigPath, o);
}

// Only 404 may mean that no signature is published, because that answer can let a file through
// unsigned; 403, 500, a timeout or a cancel all count as Failed.
SignatureFetch fetchOutcome(const net::HttpFetchResult& r)
{
    using O = net::HttpFetchResult::Outcome;
    return r.outcome == O::Ok                              ? SignatureFetch::Fetched
           : r.outcome == O::HttpError && r.status == 404 ? SignatureFetch::NotFound
                                                          : SignatureFetch::Failed;
}

}  // namespace

SignatureVerdict checkPublishedSignature(const UpdateServer& server, const QString& url, const QString& file,
                                         QString* error, const DownloadControl& control)
{
    const QString sigPath = file + QStringLiteral(".sig");
    const net::HttpFetchResult r = fetchSignature(server, url, sigPath, control);
    const SignatureFetch fetch = fetchOutcome(r);
    // Set before judging: judgePublishedSignature puts its general text only into an empty error,
    // so the transport's own reason survives.
    if (fetch == SignatureFetch::Failed && error) *error = r.error;
    const SignatureVerdict verdict = judgePublishedSignature(fetch, file, sigPath, server.publicKeyFile, error);
    QFile::remove(sigPath);
    return verdict;
}

DownloadResult downloadUpdateFile(const UpdateServer& server, const QString& folder, const QString& name,
                                  bool withSignature, const DownloadControl& control)
{
    DownloadResult result;
    if (name.trimmed().isEmpty()) {
        result.status = DownloadResult::Status::NoName;
        result.error = QStringLiteral("Няма обявен файл за изтегляне.");
        return result;
    }
    if (!plainName(name)) {
        result.error = QStringLiteral("Недопустимо име на файл: %1").arg(name);
        return result;
    }
    const QString url = server.fileUrl(name);
    if (!url.startsWith(QLatin1String("https://"), Qt::CaseInsensitive)) {
        result.status = DownloadResult::Status::NotHttps;
        result.error = url.isEmpty() ? QStringLiteral("Не е зададен адресът за изтегляне на актуализациите.")
                                     : QStringLiteral("Актуализациите се изтеглят само по защитена връзка (https).");
        return result;
    }
    Folders::ensure(folder);
    result.path = Folders::join(folder, name);
    const QString sigPath = result.path + QStringLiteral(".sig");
    net::HttpFetchOptions o = options(server);
    o.httpsOnly = true;
    o.connectTimeoutSeconds = 15;
    o.timeoutSeconds = 0;  // as long as it takes while the file keeps coming
    o.stallSeconds = std::max(1, server.stallSeconds);
    o.maxBytes = 2LL * 1024 * 1024 * 1024;
    o.cancelled = control.cancelled;
    o.progress = control.progress;

    QFile::remove(sigPath);  // a signature must come with this very file
    const net::HttpFetchResult r = net::httpDownload(url, result.path, o);
    result.quietMs = r.quietMs;
    using O = net::HttpFetchResult::Outcome;
    if (r.outcome != O::Ok) {
        result.error = r.error;
        if (r.outcome == O::Cancelled) result.status = DownloadResult::Status::Cancelled;
        // These two outcomes also delete an older file of this name; after a cancel or another
        // failure nothing is deleted here, and for the latter the status stays Failed from its
        // initial value.
        if (r.outcome == O::HttpError || r.outcome == O::ClosedByServer) {
            QFile::remove(result.path);
            result.status = r.outcome == O::HttpError ? DownloadResult::Status::ServerError : DownloadResult::Status::Closed;
        }
        return result;
    }

    if (control.signatureAwaited) control.signatureAwaited();
    if (withSignature) {
        // Kept for the installer, which checks it; a program goes nowhere without one.
        const net::HttpFetchResult sig = fetchSignature(server, url, sigPath, control);
        if (sig.outcome == O::Ok) {
            result.status = DownloadResult::Status::Ok;
            return result;
        }
        QFile::remove(result.path);
        QFile::remove(sigPath);
        result.error = sig.error;
        // Cancelled is asked first because fetchOutcome would fold it into Failed and it would end
        // as SignatureUnchecked. A 404 gives SignatureMissing, a 500 SignatureUnchecked.
        result.status = sig.outcome == O::Cancelled                          ? DownloadResult::Status::Cancelled
                        : fetchOutcome(sig) == SignatureFetch::NotFound ? DownloadResult::Status::SignatureMissing
                                                                         : DownloadResult::Status::SignatureUnchecked;
        return result;
    }
    const SignatureVerdict verdict = checkPublishedSignature(server, url, result.path, &result.error, control);
    // Missing needs no branch: judgePublishedSignature gives it only under the Required rule, and
    // checkPublishedSignature keeps the default one.
    if (verdict == SignatureVerdict::Invalid || verdict == SignatureVerdict::Unchecked) {
        QFile::remove(result.path);
        // A cancelled signature fetch arrives as Unchecked, just like a broken one, so the flag is
        // asked again to tell them apart.
        const bool stopped = control.cancelled && control.cancelled();
        result.status = stopped                                 ? DownloadResult::Status::Cancelled
                        : verdict == SignatureVerdict::Invalid ? DownloadResult::Status::BadSignature
                                                               : DownloadResult::Status::SignatureUnchecked;
        return result;
    }
    result.error.clear();
    result.status = DownloadResult::Status::Ok;
    return result;
}

}  // namespace quorvel::online
