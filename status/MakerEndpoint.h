#pragma once
// Where the maker's web service is reached: each request is an XML text posted to a resource below
// "/QuorvelWeb/QuorvelNet/NetQuorvel.dll/" on the host that the setting Maker/ServiceHost names, over HTTPS when
// the setting begins with "https://", over plain HTTP otherwise (a host name, or "http://host:port"). The main
// program's workers and the background service's import both ask here, so they always reach the same place.

#include <QString>

namespace quorvel::online {

inline constexpr const char* kMakerServiceHostKey = "Maker/ServiceHost";
inline constexpr const char* kServicePath = "/QuorvelWeb/QuorvelNet/NetQuorvel.dll/";

// The address of a resource ("RegAmbLNap.xml"); empty when no host is set.
QString makerServiceUrl(const QString& resource);

}  // namespace quorvel::online
