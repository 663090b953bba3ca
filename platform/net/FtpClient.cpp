/*
 * Uploads, downloads and deletes single files on an FTP server through libcurl. Each operation
 * checks the settings, builds the address from checked parts, prepares a fresh handle with
 * commonOptions() and turns libcurl's code into an FtpResult; nothing is sent unless requireTls()
 * has succeeded. During an upload or download, libcurl's callbacks work on one Transfer, which
 * leads to the local file and collects what went wrong on this side. Its flags are looked at
 * before libcurl's code is reported, because a stop from a callback reaches libcurl as just
 * another error.
 */
#include "platform/net/FtpClient.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QUrl>

#include "platform/net/CurlApi.h"
#include "platform/core/OwnerOnly.h"

#include <memory>
#include <utility>

namespace quorvel::net {

namespace {

// One deleter for the three kinds of libcurl object; the pointer's type picks the overload. It
// needs the function table because the cleanup functions, too, are reached only through it.
struct CurlDeleter {
    const CurlApi* api;
    void operator()(CURL* curl) const { api->easy_cleanup(curl); }
    void operator()(CURLU* url) const { api->url_cleanup(url); }
    void operator()(curl_slist* list) const { api->slist_free_all(list); }
};

FtpResult failure(FtpResult::Outcome outcome, const QString& why) { return {outcome, why}; }

// What the callbacks share with the operation that started them. One of source and target is set,
// and onProgress() reads the direction from that; progress must be set before the transfer runs,
// as it is dereferenced unchecked.
struct Transfer {
    const FtpProgress* progress = nullptr;
    QFile* source = nullptr;      // upload
    QSaveFile* target = nullptr;  // download
    bool readFailed = false;
    bool writeFailed = false;
    bool stopped = false;
};

// A return of 0 at the end of the file tells libcurl that the upload is complete. A read error
// must therefore not come back as 0: it aborts the transfer and sets readFailed, from which
// upload() makes its message.
size_t readChunk(char* buffer, size_t size, size_t count, void* user)
{
    auto* t = static_cast<Transfer*>(user);
    const qint64 n = t->source->read(buffer, static_cast<qint64>(size * count));
    if (n < 0) {
        t->readFailed = true;
        return CURL_READFUNC_ABORT;
    }
    return static_cast<size_t>(n);
}

// Any return other than the number of bytes handed over makes libcurl end the transfer with a
// write error. An empty chunk writes 0 and returns 0, which matches and is no error.
size_t writeChunk(char* data, size_t size, size_t count, void* user)
{
    auto* t = static_cast<Transfer*>(user);
    const qint64 n = static_cast<qint64>(size * count);
    if (t->target->write(data, n) != n) {
        t->writeFailed = true;
        return 0;
    }
    return static_cast<size_t>(n);
}

// A non-zero return makes libcurl abort the transfer. The totals are 0 as long as libcurl does not
// know the size, so report must cope with a total of 0. For an upload of 1000 bytes with 400 sent,
// it gets (400, 1000).
int onProgress(void* user, curl_off_t downTotal, curl_off_t downNow, curl_off_t upTotal, curl_off_t upNow)
{
    auto* t = static_cast<Transfer*>(user);
    if (t->progress->cancelled && t->progress->cancelled()) {
        t->stopped = true;
        return 1;
    }
    if (t->progress->report) {
        if (t->source)
            t->progress->report(static_cast<qint64>(upNow), static_cast<qint64>(upTotal));
        else
            t->progress->report(static_cast<qint64>(downNow), static_cast<qint64>(downTotal));
    }
    return 0;
}

// A cancelled transfer is marked stopped, so that its end is told as a cancellation and not as a failure.
CURLcode performWatched(const CurlApi* api, CURL* h, Transfer* transfer)
{
    // cancelled is asked in two places: here between the short waits, and in onProgress() while
    // libcurl is working. Both set stopped, so it does not matter which of them sees the
    // cancellation first.
    return net::performCancellable(api, h, [transfer] {
        if (!transfer->progress->cancelled || !transfer->progress->cancelled()) return false;
        transfer->stopped = true;
        return true;
    });
}

// TLS problems do not get this far, as failed() sorts them out first. Codes without a case of
// their own, such as a refused connection, become Failed.
FtpResult::Outcome outcomeOf(CURLcode rc)
{
    switch (rc) {
    case CURLE_OK: return FtpResult::Outcome::Ok;
    case CURLE_LOGIN_DENIED: return FtpResult::Outcome::LoginRefused;
    case CURLE_REMOTE_FILE_NOT_FOUND:
    case CURLE_REMOTE_ACCESS_DENIED:  // a folder that cannot be entered (CWD refused)
        return FtpResult::Outcome::NotFound;
    default: return FtpResult::Outcome::Failed;
    }
}

// The address of a file (or, with an empty name, of a folder) below the start folder, built from parts so that
// the host setting can only name a host and each name only one file or folder.
std::unique_ptr<CURLU, CurlDeleter> buildUrl(const CurlApi* api, const FtpSettings& s, const QStringList& folders,
                                             const QString& name, QString* error)
{
    std::unique_ptr<CURLU, CurlDeleter> url(api->url(), CurlDeleter{api});
    if (!url) {
        *error = QStringLiteral("Out of memory");
        return nullptr;
    }
    // Folders "a b" and "c" with the name "x.db" give "/a%20b/c/x.db"; without a name the path is
    // "/a%20b/c/", and the closing slash makes libcurl treat it as a folder. No folders and no
    // name leave "/", the start folder.
    QByteArray path = "/";
    for (const QString& folder : folders) {
        // Encoding alone would not be enough: toPercentEncoding leaves dots as they are, so ".."
        // would still mean the parent folder.
        if (!FtpClient::isSafeName(folder)) {
            *error = QStringLiteral("Invalid folder name");
            return nullptr;
        }
        path += QUrl::toPercentEncoding(folder) + '/';
    }
    if (!name.isEmpty()) {
        if (!FtpClient::isSafeName(name)) {
            *error = QStringLiteral("Invalid file name");
            return nullptr;
        }
        path += QUrl::toPercentEncoding(name);
    }
    QByteArray host = s.host.trimmed().toUtf8();
    // An IPv6 address has to stand in brackets in a URL; one that already has them is left alone.
    // A port typed after the host name falls under this too and is not taken as a port: that comes
    // only from s.port.
    if (host.contains(':') && !host.startsWith('[')) host = '[' + host + ']';
    const QByteArray scheme = tlsScheme("ftp", s.port, s.implicitTls);
    // libcurl copies each part, so the temporary port string may go once its call is over. The
    // first part it refuses ends the chain.
    if (api->url_set(url.get(), CURLUPART_SCHEME, scheme.constData(), 0) != CURLUE_OK ||
        api->url_set(url.get(), CURLUPART_HOST, host.constData(), 0) != CURLUE_OK ||
        api->url_set(url.get(), CURLUPART_PORT, QByteArray::number(s.port).constData(), 0) != CURLUE_OK ||
        api->url_set(url.get(), CURLUPART_PATH, path.constData(), 0) != CURLUE_OK) {
        *error = QStringLiteral("Invalid server name");
        return nullptr;
    }
    return url;
}

// The options every exchange shares; false (error) when the trusted roots cannot be read. user, password and trust
// must outlive the handle's use.
bool commonOptions(const CurlApi* api, CURL* h, const FtpSettings& s, CURLU* url, char* errorBuffer,
                   const QByteArray& user, const QByteArray& password, PeerTrust& trust, QString* error)
{
    api->easy_setopt(h, CURLOPT_ERRORBUFFER, errorBuffer);
    // libcurl keeps only the pointer, so url must live as long as the handle uses it. The callers
    // declare url and errorBuffer before the handle, so both are destroyed after it.
    api->easy_setopt(h, CURLOPT_CURLU, url);
    api->easy_setopt(h, CURLOPT_PROTOCOLS_STR, "ftp,ftps");
    if (!requireTls(api, h, trust, s.caFile, error)) return false;
    // TLS 1.2: over TLS 1.3 a server sends session tickets on the data connection after the handshake, which an
    // upload never reads; the libcurl of Debian 12 (7.88) then closes a socket with unread data, and the reset that
    // follows can cut off the end of the file at the server (a known libcurl fault). 1.2 is as safe here.
    api->easy_setopt(h, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2 | CURL_SSLVERSION_MAX_TLSv1_2));
    // Keeps libcurl from using signals for its timeouts, which would affect the whole process and
    // not just the calling thread.
    api->easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    // The lower bounds matter because 0 has a meaning of its own: libcurl's long default for the
    // connect timeout, and no check at all for the low speed pair. With 30 seconds and 100 bytes,
    // a transfer that stays below 100 bytes a second for 30 seconds is ended.
    api->easy_setopt(h, CURLOPT_CONNECTTIMEOUT, static_cast<long>(std::max(1, s.connectTimeoutSeconds)));
    api->easy_setopt(h, CURLOPT_LOW_SPEED_TIME, static_cast<long>(std::max(1, s.lowSpeedSeconds)));
    api->easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, std::max(1L, s.lowSpeedBytes));
    api->easy_setopt(h, CURLOPT_USERNAME, user.constData());
    api->easy_setopt(h, CURLOPT_PASSWORD, password.constData());
    api->easy_setopt(h, CURLOPT_TRANSFERTEXT, 0L);  // binary, byte for byte
    return true;
}

// A failed exchange as the caller sees it: a TLS problem is told in the user's words, naming the server.
FtpResult failed(const CurlApi* api, CURLcode rc, const char* buffer, const FtpSettings& s)
{
    // Asked before outcomeOf(), which would report a TLS problem as plain Failed.
    const TlsProblem tls = tlsProblemOf(rc);
    const QString why = failureText(api, rc, buffer, s.host.trimmed());
    if (tls != TlsProblem::None) return {FtpResult::Outcome::NotSecure, why, tls};
    return failure(outcomeOf(rc), why);
}

// Runs first in each operation, before a file is opened or libcurl loaded. Ports 1 to 65535 pass;
// 0 and 65536 do not.
bool configured(const FtpSettings& s, QString* error)
{
    if (s.host.trimmed().isEmpty()) {
        *error = QStringLiteral("No FTP server is configured");
        return false;
    }
    if (s.port < 1 || s.port > 65535) {
        *error = QStringLiteral("Invalid FTP server port %1").arg(s.port);
        return false;
    }
    return true;
}

}  // namespace

FtpClient::FtpClient(FtpSettings settings) : settings_(std::move(settings)) {}

// A name must stay one path component and one piece of an FTP command line: separators would reach
// another folder, and a line break would end the command. "a..b" passes, since only the whole
// names "." and ".." are refused. The limit of 255 counts UTF-16 units, not the bytes sent.
bool FtpClient::isSafeName(const QString& name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") || name.size() > 255) return false;
    for (QChar c : name)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || c == QLatin1Char('/') || c == QLatin1Char('\\')) return false;
    return true;
}

// The file goes into the start folder, under its local name when remoteName is empty. That name is
// checked in buildUrl() like a given one.
FtpResult FtpClient::upload(const QString& localFile, const QString& remoteName, const FtpProgress& progress) const
{
    QString error;
    if (!configured(settings_, &error)) return failure(FtpResult::Outcome::Failed, error);
    const QString name = remoteName.isEmpty() ? QFileInfo(localFile).fileName() : remoteName;
    QFile source(localFile);
    if (!source.open(QIODevice::ReadOnly))
        return failure(FtpResult::Outcome::Failed, QStringLiteral("Cannot read %1").arg(QFileInfo(localFile).fileName()));
    const CurlApi* api = curlApi(&error);
    if (!api) return failure(FtpResult::Outcome::Failed, error);
    auto url = buildUrl(api, settings_, {}, name, &error);
    if (!url) return failure(FtpResult::Outcome::Failed, error);

    const QByteArray user = settings_.user.toUtf8(), password = settings_.password.toUtf8();
    char errorBuffer[CURL_ERROR_SIZE] = {};
    Transfer transfer{&progress, &source, nullptr};
    std::unique_ptr<CURL, CurlDeleter> curl(api->easy_init(), CurlDeleter{api});
    if (!curl) return failure(FtpResult::Outcome::Failed, QStringLiteral("Out of memory"));
    CURL* h = curl.get();
    PeerTrust trust;
    if (!commonOptions(api, h, settings_, url.get(), errorBuffer, user, password, trust, &error))
        return failure(FtpResult::Outcome::Failed, error);
    api->easy_setopt(h, CURLOPT_UPLOAD, 1L);
    api->easy_setopt(h, CURLOPT_READFUNCTION, &readChunk);
    api->easy_setopt(h, CURLOPT_READDATA, &transfer);
    // The announced size is the total that onProgress() gets, and it lets libcurl notice when the
    // source yields fewer bytes than promised.
    api->easy_setopt(h, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(source.size()));
    api->easy_setopt(h, CURLOPT_UPLOAD_BUFFERSIZE, 256L * 1024);
    // libcurl's progress is off by default; without this line onProgress() would not be called.
    api->easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    api->easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &onProgress);
    api->easy_setopt(h, CURLOPT_XFERINFODATA, &transfer);

    const CURLcode rc = performWatched(api, h, &transfer);
    // The message is built before the handle is cleaned up, because libcurl may still write to
    // errorBuffer during the cleanup.
    const FtpResult bad = rc == CURLE_OK ? FtpResult{} : failed(api, rc, errorBuffer, settings_);
    curl.reset();  // says QUIT before the caller goes on
    // The order counts: a cancellation and a read error both leave an error code in rc as well,
    // and bad would describe them only as an aborted transfer.
    if (transfer.stopped) return failure(FtpResult::Outcome::Cancelled, QStringLiteral("Cancelled"));
    if (transfer.readFailed) return failure(FtpResult::Outcome::Failed, QStringLiteral("Cannot read %1").arg(name));
    if (rc != CURLE_OK) return bad;
    return {FtpResult::Outcome::Ok, {}};
}

// The data goes to QSaveFile's temporary file, and localTarget is replaced only by commit(). On
// every earlier return a file already there stays as it was.
FtpResult FtpClient::download(const QStringList& folders, const QString& remoteName, const QString& localTarget,
                              const FtpProgress& progress) const
{
    QString error;
    if (!configured(settings_, &error)) return failure(FtpResult::Outcome::Failed, error);
    const CurlApi* api = curlApi(&error);
    if (!api) return failure(FtpResult::Outcome::Failed, error);
    auto url = buildUrl(api, settings_, folders, remoteName, &error);
    // buildUrl() accepts an empty name as the address of a folder, and fetching that would store a
    // listing in place of a file. In this case error is still empty, hence the text of its own.
    if (!url || remoteName.isEmpty())
        return failure(FtpResult::Outcome::Failed, error.isEmpty() ? QStringLiteral("Invalid file name") : error);

    QSaveFile target(localTarget);
    if (!target.open(QIODevice::WriteOnly))
        return failure(FtpResult::Outcome::Failed, QStringLiteral("Cannot write %1").arg(QFileInfo(localTarget).fileName()));
    // Done before the transfer starts, so no received byte is in the file earlier.
    restrictToOwner(target);  // what comes from the support's server is a practice's database

    const QByteArray user = settings_.user.toUtf8(), password = settings_.password.toUtf8();
    char errorBuffer[CURL_ERROR_SIZE] = {};
    Transfer transfer{&progress, nullptr, &target};
    std::unique_ptr<CURL, CurlDeleter> curl(api->easy_init(), CurlDeleter{api});
    if (!curl) return failure(FtpResult::Outcome::Failed, QStringLiteral("Out of memory"));
    CURL* h = curl.get();
    PeerTrust trust;
    if (!commonOptions(api, h, settings_, url.get(), errorBuffer, user, password, trust, &error))
        return failure(FtpResult::Outcome::Failed, error);
    api->easy_setopt(h, CURLOPT_WRITEFUNCTION, &writeChunk);
    api->easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
    api->easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    api->easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &onProgress);
    api->easy_setopt(h, CURLOPT_XFERINFODATA, &transfer);

    const CURLcode rc = performWatched(api, h, &transfer);
    const FtpResult bad = rc == CURLE_OK ? FtpResult{} : failed(api, rc, errorBuffer, settings_);
    curl.reset();
    if (transfer.stopped || rc != CURLE_OK || transfer.writeFailed) {
        // Discards what has arrived, perhaps only part of the file. The returns before the
        // transfer leave this to the destructor, which drops an uncommitted file too.
        target.cancelWriting();
        if (transfer.stopped) return failure(FtpResult::Outcome::Cancelled, QStringLiteral("Cancelled"));
        if (transfer.writeFailed)
            return failure(FtpResult::Outcome::Failed, QStringLiteral("Cannot write %1").arg(QFileInfo(localTarget).fileName()));
        return bad;
    }
    // Writes are buffered, so a full disk may show only here; success can be told only after the
    // commit.
    if (!target.commit())
        return failure(FtpResult::Outcome::Failed, QStringLiteral("Cannot write %1").arg(QFileInfo(localTarget).fileName()));
    return {FtpResult::Outcome::Ok, {}};
}

// No file data moves: libcurl logs in, enters the folder and sends one DELE command there. The
// call blocks until libcurl is done and cannot be cancelled.
FtpResult FtpClient::remove(const QStringList& folders, const QString& remoteName) const
{
    QString error;
    if (!configured(settings_, &error)) return failure(FtpResult::Outcome::Failed, error);
    // buildUrl() gets no name here and so cannot check it, yet the name goes unencoded into the
    // command below.
    if (!isSafeName(remoteName)) return failure(FtpResult::Outcome::Failed, QStringLiteral("Invalid file name"));
    const CurlApi* api = curlApi(&error);
    if (!api) return failure(FtpResult::Outcome::Failed, error);
    auto url = buildUrl(api, settings_, folders, {}, &error);
    if (!url) return failure(FtpResult::Outcome::Failed, error);

    // The name was checked above: it cannot end the command line early or add one of its own.
    const QByteArray command = "DELE " + remoteName.toUtf8();
    // libcurl copies the command text but not the list, so commands is declared before the handle
    // and outlives it.
    std::unique_ptr<curl_slist, CurlDeleter> commands(api->slist_append(nullptr, command.constData()), CurlDeleter{api});
    if (!commands) return failure(FtpResult::Outcome::Failed, QStringLiteral("Out of memory"));
    const QByteArray user = settings_.user.toUtf8(), password = settings_.password.toUtf8();
    char errorBuffer[CURL_ERROR_SIZE] = {};
    std::unique_ptr<CURL, CurlDeleter> curl(api->easy_init(), CurlDeleter{api});
    if (!curl) return failure(FtpResult::Outcome::Failed, QStringLiteral("Out of memory"));
    CURL* h = curl.get();
    PeerTrust trust;
    if (!commonOptions(api, h, settings_, url.get(), errorBuffer, user, password, trust, &error))
        return failure(FtpResult::Outcome::Failed, error);
    // Without this, the address of a folder would make libcurl fetch its listing.
    api->easy_setopt(h, CURLOPT_NOBODY, 1L);
    // The commands of POSTQUOTE are sent after the change of folder, those of QUOTE before it.
    // DELE carries the bare name and depends on the folder having been entered.
    api->easy_setopt(h, CURLOPT_POSTQUOTE, commands.get());
    const CURLcode rc = api->easy_perform(h);
    const FtpResult bad = rc == CURLE_OK ? FtpResult{} : failed(api, rc, errorBuffer, settings_);
    curl.reset();
    // The server refused DELE. This counts as NotFound whatever its reason was, and the text from
    // failed() goes along; outcomeOf() would have made it Failed.
    if (rc == CURLE_QUOTE_ERROR) return failure(FtpResult::Outcome::NotFound, bad.error);
    if (rc != CURLE_OK) return bad;
    return {FtpResult::Outcome::Ok, {}};
}

}  // namespace quorvel::net
