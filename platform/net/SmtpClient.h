#pragma once
// Sending one plain-text mail through an SMTP server, over libcurl. The call blocks until the server has
// taken the message or the time limit has passed, so callers run it where a short wait is acceptable. The mail
// goes only over TLS with the server's certificate verified (PeerTrust.h): upgraded with STARTTLS, or SMTPS on port
// 465 or when implicitTls says so. A server that cannot do TLS gets neither the password nor the message.

#include <QString>
#include <QStringList>

#include "platform/net/PeerTrust.h"

namespace quorvel::net {

struct SmtpSettings {
    QString host;             // empty host: sending is not configured, send() fails at once without network
    int port = 25;
    QString user;             // empty: no authentication
    QString password;
    QString caFile;            // roots trusted besides the system's; empty: the system's alone
    bool implicitTls = false;  // SMTPS from the first byte (always so on port 465)
    int timeoutSeconds = 15;  // connect and whole-transfer limit, so a dead server never hangs the program long
};

struct MailMessage {
    QString from;     // "address" or "Display Name <address>"
    QStringList to;   // each in the same form as from
    QString subject;  // may be empty (then the Subject header is empty)
    QString body;     // plain text, any Unicode; sent as UTF-8, text/plain
};

class SmtpClient {
public:
    explicit SmtpClient(SmtpSettings settings);

    // Sends the message; returns true on success. On failure returns false and, when error is not null, a
    // short description (libcurl's error text; for a channel that is not secure the user's message naming the
    // server), and when tls is not null why no secure channel was had (None for other failures). When tookMs is
    // not null it receives how long the exchange with the server ran on the program's clock, from its start to its
    // end or to the moment the time limit ended it (0 when no exchange began). Never throws. Never logs the
    // password.
    bool send(const MailMessage& message, QString* error = nullptr, TlsProblem* tls = nullptr,
              qint64* tookMs = nullptr) const;

private:
    SmtpSettings settings_;
};

}  // namespace quorvel::net
