#pragma once
// The transport to the maker's web service, which practices use to exchange examination records and referrals:
// each request is an XML text posted to a resource below "/QuorvelWeb/QuorvelNet/NetQuorvel.dll/" on the host
// that the setting Maker/ServiceHost names. The host is reached over HTTPS when the setting begins with
// "https://", over plain HTTP otherwise (a host name, or "http://host:port").
//
// A request is first written to a buffer file of its own in the user-data folder (readable by its owner only),
// posted from there with the Content-Type "text/xml", once more when the first post fails, and the file is
// removed afterwards. No answer is kept and nothing is shown.

#include <QByteArray>
#include <QString>

#include "platform/net/HttpFetch.h"

namespace quorvel::online {

inline constexpr const char* kMakerServiceHostKey = "Maker/ServiceHost";
inline constexpr const char* kServicePath = "/QuorvelWeb/QuorvelNet/NetQuorvel.dll/";

// The address of a resource ("RegAmbLNap.xml"); empty when no host is set.
QString makerServiceUrl(const QString& resource);

// What a post needs, fixed when it is handed to a worker.
struct ServiceRequest {
    QString url;
    net::HttpProxy proxy;
    QByteArray body;
    QString bufferName;  // "SendSIMPBuf.xml": the buffer file's name, made unique in the user-data folder
};

struct PostOutcome {
    bool delivered = false;  // the service accepted the body (a 2xx reply)
    int attempts = 0;
    QString error;            // the last failure
};

// The proxy of the practice settings (CommonVar), as the transport uses it: none unless both the host and the
// port are set.
net::HttpProxy practiceProxy();

// Writes, posts (one retry) and removes the buffer file. Blocks; runs on a worker thread.
PostOutcome postRequest(const ServiceRequest& request);

}  // namespace quorvel::online
