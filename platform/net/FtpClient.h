#pragma once
// File transfers with one FTP server over libcurl: sending a file into the account's start folder, fetching a
// file from a folder below it, deleting one there. The whole exchange, the data connections included, goes over TLS
// with the server's certificate verified (PeerTrust.h): explicit TLS (AUTH TLS) on the FTP port, or FTPS from the
// first byte on port 990 or when implicitTls says so. A server that cannot do TLS is left before the log-in: no
// password and no file ever goes in clear text.
//
// File and folder names only ever name files and folders: each is checked (no slash, no control character, not
// "." or "..") and goes percent-encoded into the address, so a name cannot add an FTP command or leave the
// account's folders. Files stream through a small buffer; a transfer blocks until it ends, fails or the caller
// cancels it. Nothing of the exchange, the password least of all, is ever written to a log or a file.

#include <QString>
#include <QStringList>

#include <functional>

#include "platform/net/PeerTrust.h"

namespace quorvel::net {

struct FtpSettings {
    QString host;  // empty: not configured; every call fails at once without network
    int port = 21;
    QString user;
    QString password;
    QString caFile;            // roots trusted besides the system's; empty: the system's alone
    bool implicitTls = false;  // FTPS from the first byte (always so on port 990)
    int connectTimeoutSeconds = 15;
    // A transfer that moves fewer than lowSpeedBytes a second for lowSpeedSeconds is given up.
    int lowSpeedSeconds = 60;
    long lowSpeedBytes = 1;
};

struct FtpProgress {
    // Bytes moved so far and the whole (0 when not known); called on the transferring thread.
    std::function<void(qint64 done, qint64 total)> report;
    // Asked often while a transfer runs; true stops it (the call returns Cancelled).
    std::function<bool()> cancelled;
};

struct FtpResult {
    enum class Outcome {
        Ok,
        LoginRefused,  // the server refused the account
        NotFound,      // the remote file or folder is not there
        NotSecure,     // no TLS with a verified server (tls says which): nothing was sent
        Failed,        // anything else: no connection, a refused transfer, a local file that cannot be read ...
        Cancelled,
    };
    Outcome outcome = Outcome::Failed;
    QString error;  // a short description when not Ok: for NotSecure the user's message naming the server
    TlsProblem tls = TlsProblem::None;
    bool ok() const { return outcome == Outcome::Ok; }
};

class FtpClient {
public:
    explicit FtpClient(FtpSettings settings);

    // Sends the local file into the start folder under remoteName (its own base name when empty).
    FtpResult upload(const QString& localFile, const QString& remoteName = {}, const FtpProgress& progress = {}) const;

    // Fetches remoteName from the folders (each one level deeper) into localTarget. The file is written beside
    // the target under a temporary name and takes the target's name only once complete; any other outcome
    // leaves no file behind and an earlier target untouched.
    FtpResult download(const QStringList& folders, const QString& remoteName, const QString& localTarget,
                       const FtpProgress& progress = {}) const;

    // Deletes remoteName in the folders.
    FtpResult remove(const QStringList& folders, const QString& remoteName) const;

    // Whether a name may stand for one file or folder of the server.
    static bool isSafeName(const QString& name);

private:
    FtpSettings settings_;
};

}  // namespace quorvel::net
