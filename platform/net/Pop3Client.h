#pragma once
// Reading one mailbox over POP3 with libcurl: how many messages wait, one message's text, and its deletion. One
// session keeps one connection for all its calls; deletions take effect when the session ends (the server removes
// the marked messages when the connection closes with QUIT). TLS is used whenever the server offers it, with the
// server's certificate verified. The password is never logged.

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

namespace quorvel::net {

struct Pop3Settings {
    QString host;  // empty: not configured; every call fails without network
    int port = 110;
    QString user;
    QString password;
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

private:
    struct Handle;
    bool perform(const QByteArray& path, const char* command, QByteArray* body, QString* error);

    Pop3Settings settings_;
    std::unique_ptr<Handle> handle_;
};

}  // namespace quorvel::net
