#pragma once
// One HTTP(S) GET or POST with the reply in memory over libcurl, through the proxy the practice configured. The call blocks until the
// reply is complete or a time limit has passed. Redirects are not followed and only http and https are spoken,
// so an address can never lead the program to a file, another protocol or a host it was not given.

#include <QByteArray>
#include <QString>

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
    int timeoutSeconds = 120;
    qint64 maxBytes = 64LL * 1024 * 1024;  // a longer reply is refused rather than held in memory
};

struct HttpFetchResult {
    enum class Outcome {
        Ok,              // a 2xx reply, complete, in body
        HttpError,       // the server answered with a status of 300 or more (status holds it)
        ClosedByServer,  // the server closed the connection without a complete reply
        Failed,          // anything else: no connection, time-out, bad address, reply too long ... (error)
    };
    Outcome outcome = Outcome::Failed;
    long status = 0;
    QByteArray body;
    QString error;
};

// Never throws.
HttpFetchResult httpFetch(const QString& url, const HttpFetchOptions& options = {});
// Posts body with the given Content-Type; the reply as httpFetch gives it. Never throws.
HttpFetchResult httpPost(const QString& url, const QByteArray& body, const QByteArray& contentType,
                         const HttpFetchOptions& options = {});

}  // namespace quorvel::net
