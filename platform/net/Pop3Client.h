#pragma once
// Reading one mailbox over POP3 with libcurl: how many messages wait, one message's text, and its deletion. One
// session keeps one connection for all its calls; deletions take effect when the session ends (the server removes
// the marked messages when the connection closes with QUIT). The whole session goes over TLS with the server's
// certificate verified (PeerTrust.h): upgraded with STLS on the POP3 port, or POP3S on port 995 or when implicitTls
// says so. A server that cannot do TLS is left before the log-in, so the password never goes in clear text; the
// password is never logged either.

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

#include "platform/net/PeerTrust.h"

namespace quorvel::net {

struct Pop3Settings {
    QString host;  // empty: not configured; every call fails without network
    int port = 110;
    QString user;
    QString password;
    QString caFile;            // roots trusted besides the system's; empty: the system's alone
    bool implicitTls = false;  // POP3S from the first byte (always so on port 995)
    int connectTimeoutMs = 2000;
    int timeoutSeconds = 60;  // the most one call may take
};

class Pop3Session {
public:
    explicit Pop3Session(Pop3Settings settings);
    // Ends the session: the marked messages are deleted now.
    ~Pop3Session();
    Pop3Session(const Pop3Session&) = delete;
    Pop3Session& operator=(const Pop3Session&) = delete;

    // The number of messages waiting; nothing when the server cannot be reached or refuses the account.
    std::optional<int> messageCount(QString* error = nullptr);
    // The whole message number n (from 1), as the server holds it.
    std::optional<QByteArray> retrieve(int n, QString* error = nullptr);
    // Marks message n for deletion.
    bool remove(int n, QString* error = nullptr);
    // Ends the session at once (as the destructor does).
    void close();
    // Why the last failed call found no secure channel; None when it failed otherwise (or did not fail).
    TlsProblem tlsProblem() const { return tls_; }

private:
    struct Handle;
    bool perform(const QByteArray& path, const char* command, QByteArray* body, QString* error);

    Pop3Settings settings_;
    std::unique_ptr<Handle> handle_;
    TlsProblem tls_ = TlsProblem::None;
};

}  // namespace quorvel::net
