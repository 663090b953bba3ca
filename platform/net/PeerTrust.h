#pragma once
// What every encrypted channel of the program asks of TLS: the peer's certificate and its host name verified
// against the system's roots and, where the practice names one, a file of further roots (a service signed by its
// own authority). There is deliberately no way to switch the verification off. The web fetch, the mail and the
// file transfers share this one rule.
//
// The mail and file channels carry passwords, backups of the databases and the support's messages: they go only
// encrypted (requireTls), either upgraded on the protocol's own port (STARTTLS, STLS, AUTH TLS) or encrypted from
// the first byte on the protocol's TLS port; a server that cannot do either gets nothing, no password included.

#include <QByteArray>
#include <QString>

#include "platform/net/CurlApi.h"

namespace quorvel::net {

// The trusted roots of one transfer. It must outlive the transfer it was applied to.
class PeerTrust {
public:
    PeerTrust() = default;
    ~PeerTrust();
    PeerTrust(const PeerTrust&) = delete;
    PeerTrust& operator=(const PeerTrust&) = delete;

    // Sets the verification of the peer on h, with extraCaFile's roots beside the system's (empty: the system's
    // alone). False, with the reason in error, when the extra file cannot be read: the transfer must not go then.
    bool apply(const CurlApi* api, CURL* h, const QString& extraCaFile, QString* error);

private:
    void* store_ = nullptr;  // the parsed roots handed to the connections (an X509_STORE reference of ours)
    QByteArray bundle_;      // or, without OpenSSL's own calls, the roots in memory
};

// Why a channel that must be encrypted was not.
enum class TlsProblem {
    None,
    NotOffered,      // the server does not speak TLS, or something on the way refused it: nothing was sent
    PeerUnverified,  // the server's certificate or name did not hold: the connection was dropped
    HandshakeFailed, // no encrypted channel came about (TLS from the first byte towards a plain server, no common
                     // protocol or cipher, a broken handshake): nothing was sent
};

// Requires TLS on h for the whole exchange (CURLUSESSL_ALL) and applies trust; false as PeerTrust::apply.
bool requireTls(const CurlApi* api, CURL* h, PeerTrust& trust, const QString& extraCaFile, QString* error);

// The problem a failed transfer's code names; None for every other failure.
TlsProblem tlsProblemOf(CURLcode rc);

// The user's message for a problem, naming the server; empty for None.
QString tlsProblemText(TlsProblem problem, const QString& host);

// What a failed exchange tells: the user's message naming host for a TLS problem (always in the user's words, never
// the TLS library's), else libcurl's own text (errorBuffer, or the code's when the buffer is empty).
QString failureText(const CurlApi* api, CURLcode rc, const char* errorBuffer, const QString& host);

// The scheme of a mail or file exchange: the TLS form ("smtps", "pop3s", "ftps") when implicit, else the plain one
// whose session is upgraded. A server is reached encrypted from the first byte when the caller says so or when its
// port is the protocol's TLS port (465, 995, 990).
QByteArray tlsScheme(const char* plainScheme, int port, bool implicitTls);

// How often the trusted roots have been read and parsed in this run (they are kept while the extra file is
// unchanged); for tests and measurements.
int trustedRootsLoads();

}  // namespace quorvel::net
