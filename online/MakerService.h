#pragma once
// The transport to the maker's web service, which practices use to exchange examination records and referrals
// (the address: status/MakerEndpoint.h, shared with the background service).
//
// A request is first written to a buffer file of its own in the user-data folder (readable by its owner only),
// posted from there with the Content-Type "text/xml", once more when the first post fails, and the file is
// removed afterwards. Only an https address is posted to, with the certificate and the host name verified; any
// other is refused before the buffer file is written. The answer goes back to the caller; nothing is shown but,
// once a run, that the address is not https.

#include <QByteArray>
#include <QString>

#include "platform/net/HttpFetch.h"
#include "status/MakerEndpoint.h"

namespace quorvel::online {

// What a post needs, fixed when it is handed to a worker.
struct ServiceRequest {
    QString url;
    net::HttpProxy proxy;
    QString caFile;  // further roots to trust (the maker's), empty: the system's alone
    QByteArray body;
    QString bufferName;  // "SendSIMPBuf.xml": the buffer file's name, made unique in the user-data folder
};

struct PostOutcome {
    bool delivered = false;  // the service accepted the body (a 2xx reply)
    int attempts = 0;
    QString error;            // the last failure
    QByteArray answer;        // the body of the accepted reply
    bool notSecure = false;   // refused unsent: the address is not https
};

// A request to a resource of the maker's web service as the settings and the practice's proxy name it now; url is
// empty when no host is set. User-interface thread: the worker gets it whole.
ServiceRequest makerRequest(const char* resource, const QByteArray& body, const char* bufferName);

// The proxy of the practice settings (CommonVar), as the transport uses it: none unless both the host and the
// port are set.
net::HttpProxy practiceProxy();

// Writes, posts (one retry) and removes the buffer file. Blocks; runs on a worker thread.
PostOutcome postRequest(const ServiceRequest& request);

// Says insecureServiceText() once a run, on the user-interface thread; callable from any thread.
void tellNotSecureOnce();
// Tests: the next tellNotSecureOnce() speaks again.
void forgetNotSecureTold();

}  // namespace quorvel::online
