#pragma once
// One HTTP(S) GET or POST with the reply in memory over libcurl, through the proxy the practice configured. The call blocks until the
// reply is complete, a time limit has passed or the caller cancels it. Redirects are not followed and only http
// and https are spoken, so an address can never lead the program to a file, another protocol or a host it was
// not given. Over https the peer's certificate and its host name are always verified: there is deliberately no
// way to switch that off, and a failed verification is a failed connection like any other. Nothing of the
// request is ever written to a log.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <functional>

namespace quorvel::net {

struct HttpProxy {
    QString host;  // empty: no proxy (also none from the environment)
    int port = -1;  // -1: the proxy's default port
    QString user;   // empty: no proxy authentication
    QString password;
};

struct HttpFetchOptions {
    HttpProxy proxy;
    int connectTimeoutSeconds = 15;
    int timeoutSeconds = 120;  // the whole exchange, connection included; 0: none, where a stall limit is set
    // A reply of which no byte comes for stallSeconds in a row is given up as a stall (0: no such limit): a large
    // file may take as long as it needs on a slow line while it keeps coming, but a server that stops sending does
    // not hold the caller. The wait for the first byte counts from the start of the exchange.
    int stallSeconds = 0;
    qint64 maxBytes = 64LL * 1024 * 1024;  // a longer reply is refused rather than held in memory
    // Sent besides the ones the call sets itself, e.g. {"Referer", "https://..."}. A name or value with a line
    // break in it is refused (the request is not sent): it would smuggle further headers in.
    QList<QPair<QByteArray, QByteArray>> headers;
    // A PEM file of root certificates trusted besides the system's (a service signed by its own authority).
    // Empty: the system's alone. A file that cannot be read fails the call rather than being passed over.
    QString extraCaFile;
    // Asked while the transfer runs (from the calling thread, at least about once a second); true stops it and
    // the call returns Cancelled.
    std::function<bool()> cancelled;
    // Told while the reply comes in (from the calling thread): the bytes so far and the whole (0 while not known).
    std::function<void(qint64 received, qint64 total)> progress;
    // Sent as the User-Agent header; empty: none.
    QByteArray userAgent;
    // Refuses any address that is not https (the request is not sent).
    bool httpsOnly = false;
};

struct HttpFetchResult {
    enum class Outcome {
        Ok,              // a 2xx reply, complete, in body
        HttpError,       // the server answered with a status of 300 or more (status holds it)
        ClosedByServer,  // the server closed the connection without a complete reply
        Failed,          // anything else: no connection (a certificate that fails verification included), time-out,
                         // a stall (stalled is set), bad address, reply too long ... (error)
        Cancelled,       // options.cancelled said so before the reply was complete
    };
    Outcome outcome = Outcome::Failed;
    long status = 0;
    QByteArray body;
    QString error;
    bool stalled = false;  // no byte came for options.stallSeconds
    // The exchange on the program's own clock: from its start to its end, or to the moment a limit, a stall or a
    // cancel ended it; and the last stretch of it in which no byte of the reply came (all of it when none came), as
    // the stall limit measures it. Both 0 when no exchange began.
    qint64 tookMs = 0;
    qint64 quietMs = 0;
};

// Never throws.
HttpFetchResult httpFetch(const QString& url, const HttpFetchOptions& options = {});
// Posts body with the given Content-Type; the reply as httpFetch gives it. Never throws.
HttpFetchResult httpPost(const QString& url, const QByteArray& body, const QByteArray& contentType,
                         const HttpFetchOptions& options = {});

// GETs url into the file target: the reply is streamed into a temporary file beside target, so only a small
// buffer is held in memory, and the temporary file takes target's name only once the reply is complete and 2xx
// (an older target is replaced then). Any other outcome leaves no file behind and an existing target untouched.
// options.maxBytes limits the file's size. The result's body stays empty. Never throws.
HttpFetchResult httpDownload(const QString& url, const QString& target, const HttpFetchOptions& options = {});

}  // namespace quorvel::net
