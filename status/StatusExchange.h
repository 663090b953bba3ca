#pragma once
// One insurance-status exchange over HTTPS, as the examination window and the background service both run it:
// the service's address and the practice's account from the settings, the post (through the practice's proxy or
// straight), the repeat the answer may call for, the decision and the reply file. Nothing here knows a window.
//
// The account password is read from the settings for each check and lives only in memory: the request is posted
// from memory, never written to a buffer file, and no part of it is logged.

#include <QString>
#include <functional>

#include "platform/net/HttpFetch.h"
#include "status/HealthStatus.h"

namespace quorvel::online {

// Settings of the status service, shared by the main program and the background service.
inline constexpr const char* kStatusHostKey = "Status/ServiceHost";  // host, or host:port (4445 otherwise)
inline constexpr const char* kStatusUserKey = "Status/UserName";
inline constexpr const char* kStatusPasswordKey = "Status/Password";
// A PEM file of roots trusted besides the system's (empty: the system's alone).
inline constexpr const char* kStatusCaFileKey = "Status/CaFile";
// Seconds one whole check may take, posts and repeat together; it can only be made shorter than the default.
inline constexpr const char* kStatusTimeoutKey = "Status/TimeoutSeconds";

inline constexpr int kStatusConnectSeconds = 3;
inline constexpr int kStatusCheckSeconds = 20;

// The service's address and the practice's account there.
struct StatusService {
    QString url;  // empty when no host is set: every post fails
    QString userName;
    QString password;
    QString caFile;
    int timeoutSeconds = kStatusCheckSeconds;

    static StatusService fromSettings();
    // Whether the practice has set the service up: its address and the practice's account with it.
    bool isSetUp() const { return !url.isEmpty() && !userName.isEmpty() && !password.isEmpty(); }
};

// How one check reaches the service.
struct StatusTransport {
    StatusService service;
    net::HttpProxy proxy;            // no host: straight to the service
    std::function<bool()> cancelled;  // true stops a post under way (the program is closing)
};

// Posts over the transport with the Content-Type "text/xml" and the Referer of the service's address. The whole
// check, every post of the returned function together, ends within the transport's time limit. A proxy that
// refuses the log-in (407) is passed by: the post goes straight to the service, and so does every later post of
// the same function. Any other failure, a certificate that fails verification included, is a failed post.
StatusPost statusPoster(const StatusTransport& transport);

struct StatusExchangeResult {
    StatusCheckResult check;
    bool fileWritten = false;  // the reply file was written (only when the service was reached)
};

// The whole check of one number: the first request (posted once more when it fails), the repeat when the answer
// calls for it, the decision, and the answer kept as fileName in folder when the service answered at all.
StatusExchangeResult exchangeStatus(const HealthStatusRequest& request, CheckForm form, const StatusPost& post,
                                    const QString& folder, const QString& fileName);

}  // namespace quorvel::online
