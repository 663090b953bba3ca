#pragma once
// Where the maker's web service is reached: each request is an XML text posted to a resource below
// "/QuorvelWeb/QuorvelNet/NetQuorvel.dll/" on the host that the setting Maker/ServiceHost names. The records carry
// the doctor's and the patient's data, so they go over HTTPS only, with the certificate and the host name verified:
// a host without a scheme ("host" or "host:port") is reached over HTTPS, and an address written with "http://" is
// refused before anything is sent. The main program's workers and the background service's import both ask here,
// so they always reach the same place under the same rule.

#include <QString>

namespace quorvel::online {

inline constexpr const char* kMakerServiceHostKey = "Maker/ServiceHost";
inline constexpr const char* kServicePath = "/QuorvelWeb/QuorvelNet/NetQuorvel.dll/";
// Further roots to trust for the maker's servers (its web service and its download area), beside the system's.
inline constexpr const char* kMakerCaFileKey = "Updates/CaFile";

// The maker's host as an address without a trailing slash: "https://" + the setting when it names no scheme, the
// setting as written otherwise; empty when no host is set.
QString makerServiceRoot();
// The address of a resource ("RegAmbLNap.xml"); empty when no host is set.
QString makerServiceUrl(const QString& resource);
// Whether a record may go to url: only an https address.
bool isSecureServiceUrl(const QString& url);
// The user's words when the setting names an address that is not https: nothing was sent.
QString insecureServiceText();

}  // namespace quorvel::online
