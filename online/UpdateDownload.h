#pragma once
// The maker's update server: the probe of the maker's web site, the version-status file and the update files.
// Every update file comes over HTTPS with the server's certificate and host name verified; an address of
// another scheme is refused before anything is sent. A file arrives into a temporary file and takes its name only
// when complete.

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

#include "online/UpdateSignature.h"
#include "platform/net/HttpFetch.h"
#include "status/MakerEndpoint.h"

namespace quorvel::online {

inline constexpr const char* kUpdatesCaFileKey = kMakerCaFileKey;

// What the downloads need, read once when a check or a download starts.
struct UpdateServer {
    QString siteUrl;        // the maker's web site, probed: the root of Maker/ServiceHost (https without a scheme)
    QString downloadBase;   // Maker/DownloadBaseUrl
    net::HttpProxy proxy;   // the practice's
    QString caFile;         // further roots to trust (Updates/CaFile), empty: the system's alone
    QString publicKeyFile;  // Updates/PublicKey
    QByteArray userAgent;   // "quorveldesk/<version>"
    // Limits that fit the files: a signature of a few hundred bytes gets signatureSeconds in all; an update file may
    // take as long as it needs on a slow line while its bytes keep coming, but one from which no byte comes for
    // stallSeconds is given up as a stall.
    int signatureSeconds = 20;
    int stallSeconds = 60;

    // From the settings and the practice's proxy (CommonVar); userAgent from the running program's version.
    static UpdateServer fromSettings(const QString& programVersion);
    // downloadBase + "quorveldown/" + name; empty without a base.
    QString fileUrl(const QString& name) const;
};

// The site probe: a GET of the site's root, connect limit 3 s; true when the site answered.
bool hasUpdSiteConnection(const UpdateServer& server);

// Fetches the version-status file into statusPath and returns its text; nullopt (and no file at statusPath)
// when it could not be had.
std::optional<QByteArray> fetchVersionStatus(const UpdateServer& server, const QString& statusPath);

struct DownloadResult {
    enum class Status {
        Ok,            // the file is in place (and its signature, if the server publishes one, checked)
        NoName,        // nothing announced: no request was made
        NotHttps,      // the download address is not https: no request was made
        ServerError,   // the server answered with an error status
        Closed,        // the server closed the connection without an answer
        BadSignature,  // a published signature did not match: the file was deleted
        SignatureMissing,    // a program without the signature it must carry ("not found"): the file was deleted
        SignatureUnchecked,  // the signature could not be fetched (any answer but "not found"): the file was deleted
        Cancelled,     // stopped by the user: nothing was kept
        Failed,        // anything else (no connection, the file not writable ...): error says what
    };
    Status status = Status::Failed;
    QString path;   // the file in Aktualiz
    QString error;
    // The file's own download: the last stretch in which no byte of it came, on the program's clock, as the stall
    // limit measures it (net::HttpFetchResult::quietMs).
    qint64 quietMs = 0;
};

// How a download is watched from outside: both are asked on the downloading thread.
struct DownloadControl {
    std::function<void(qint64 received, qint64 total)> progress;  // total 0 while not known
    std::function<bool()> cancelled;
    std::function<void()> signatureAwaited;  // the file is in; its signature is being fetched now
};

// Fetches "<url>.sig" beside file and judges file by it (judgePublishedSignature: only a "not found" answer means no
// signature is published). The signature is not kept. error says why for Invalid and Unchecked.
SignatureVerdict checkPublishedSignature(const UpdateServer& server, const QString& url, const QString& file,
                                         QString* error = nullptr, const DownloadControl& control = {});

// Downloads name into folder. withSignature: "<name>.sig" must come as well and is kept beside the file, for the
// installer to check (a program); without it the file is deleted. Otherwise the file is judged at once by
// checkPublishedSignature; a file that is not Valid or NotPublished is deleted. On ServerError and Closed an older
// file of that name is removed as well. Blocks: the update window runs it on a thread of its own.
DownloadResult downloadUpdateFile(const UpdateServer& server, const QString& folder, const QString& name,
                                  bool withSignature, const DownloadControl& control = {});

}  // namespace quorvel::online
