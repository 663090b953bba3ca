#include "online/UpdateDownload.h"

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
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) &&
           name != QLatin1String(".") && name != QLatin1String("..") && !name.contains(QLatin1Char('?')) &&
           !name.contains(QLatin1Char('#')) && !name.contains(QLatin1Char('%'));
}

}  // namespace

UpdateServer UpdateServer::fromSettings(const QString& programVersion)
{
    UpdateServer s;
    QString host = Settings::text(QString::fromLatin1(kMakerServiceHostKey)).trimmed();
    if (!host.isEmpty()) {
        if (!host.startsWith(QLatin1String("https://"), Qt::CaseInsensitive) &&
            !host.startsWith(QLatin1String("http://"), Qt::CaseInsensitive))
            host.prepend(QLatin1String("http://"));
        while (host.endsWith(QLatin1Char('/'))) host.chop(1);
        s.siteUrl = host + QLatin1Char('/');
    }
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
    if (url.isEmpty()) return std::nullopt;
    // A few hundred bytes: fetched into memory and written as they came.
    const net::HttpFetchResult r = net::httpFetch(url, o);
    if (r.outcome != net::HttpFetchResult::Outcome::Ok) return std::nullopt;
    QFile f(statusPath);
    if (f.open(QIODevice::WriteOnly)) f.write(r.body);
    return r.body;
}

SignatureVerdict checkPublishedSignature(const UpdateServer& server, const QString& url, const QString& file,
                                         QString* error)
{
    const QString sigPath = file + QStringLiteral(".sig");
    net::HttpFetchOptions o = options(server);
    o.httpsOnly = true;
    o.connectTimeoutSeconds = 15;
    o.timeoutSeconds = 120;
    o.maxBytes = 64 * 1024;
    const net::HttpFetchResult r = net::httpDownload(url + QStringLiteral(".sig"), sigPath, o);
    using O = net::HttpFetchResult::Outcome;
    const SignatureFetch fetch = r.outcome == O::Ok                              ? SignatureFetch::Fetched
                                 : r.outcome == O::HttpError && r.status == 404 ? SignatureFetch::NotFound
                                                                                : SignatureFetch::Failed;
    if (fetch == SignatureFetch::Failed && error) *error = r.error;
    const SignatureVerdict verdict = judgePublishedSignature(fetch, file, sigPath, server.publicKeyFile, error);
    QFile::remove(sigPath);
    return verdict;
}

DownloadResult downloadUpdateFile(const UpdateServer& server, const QString& folder, const QString& name,
                                  bool withSignature)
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
    o.timeoutSeconds = 3600;
    o.maxBytes = 2LL * 1024 * 1024 * 1024;

    QFile::remove(sigPath);  // a signature must come with this very file
    const net::HttpFetchResult r = net::httpDownload(url, result.path, o);
    using O = net::HttpFetchResult::Outcome;
    if (r.outcome != O::Ok) {
        result.error = r.error;
        if (r.outcome == O::HttpError || r.outcome == O::ClosedByServer) {
            QFile::remove(result.path);
            result.status = r.outcome == O::HttpError ? DownloadResult::Status::ServerError : DownloadResult::Status::Closed;
        }
        return result;
    }

    if (withSignature) {
        // The installer checks it; a missing one makes it refuse the package.
        net::HttpFetchOptions so = o;
        so.maxBytes = 64 * 1024;
        net::httpDownload(url + QStringLiteral(".sig"), sigPath, so);
        result.status = DownloadResult::Status::Ok;
        return result;
    }
    const SignatureVerdict verdict = checkPublishedSignature(server, url, result.path, &result.error);
    if (verdict == SignatureVerdict::Invalid || verdict == SignatureVerdict::Unchecked) {
        QFile::remove(result.path);
        result.status = verdict == SignatureVerdict::Invalid ? DownloadResult::Status::BadSignature
                                                              : DownloadResult::Status::SignatureUnchecked;
        return result;
    }
    result.error.clear();
    result.status = DownloadResult::Status::Ok;
    return result;
}

}  // namespace quorvel::online
