#pragma once
// Sending one plain-text mail through an SMTP server, over libcurl. The call blocks until the server has
// taken the message or the time limit has passed, so callers run it where a short wait is acceptable.

#include <QString>
#include <QStringList>

namespace quorvel::net {

struct SmtpSettings {
    QString host;             // empty host: sending is not configured, send() fails at once without network
    int port = 25;
    QString user;             // empty: no authentication
    QString password;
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
    // short description (libcurl's error text). Never throws. Never logs the password.
    bool send(const MailMessage& message, QString* error = nullptr) const;

private:
    SmtpSettings settings_;
};

}  // namespace quorvel::net
