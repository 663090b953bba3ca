#pragma once
// A small SMTP server on 127.0.0.1 for tests of the mail client. It runs in a thread of its own on plain
// sockets, because the client under test blocks the test's thread while it talks. It serves one
// connection at a time and records what it was told; it stops and joins when it is destroyed.

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quorvel::test {

class SmtpTestServer {
public:
    enum class Behaviour {
        Normal,
        RejectRecipients,  // answer 550 to every RCPT TO
        CloseAtOnce,       // accept the connection and close it without a greeting
        Silent,            // accept the connection and never say a word
    };

    struct Options {
        Behaviour behaviour = Behaviour::Normal;
        std::string authMechanisms = "PLAIN LOGIN";  // the EHLO "AUTH" line; empty: no such line
    };

    // What the server saw; the last transaction wins when a connection sends several.
    struct Record {
        int connections = 0;
        std::string authMechanism;  // "PLAIN" or "LOGIN"; empty when the client did not authenticate
        std::string authUser;
        std::string authPassword;
        std::string mailFrom;  // between the angle brackets
        std::vector<std::string> recipients;
        std::string data;  // the DATA text with dot-stuffing undone, CRLF line ends, without the final dot
        bool quit = false;
    };

    SmtpTestServer();
    explicit SmtpTestServer(Options options);
    ~SmtpTestServer();
    SmtpTestServer(const SmtpTestServer&) = delete;
    SmtpTestServer& operator=(const SmtpTestServer&) = delete;

    int port() const { return port_; }
    Record record() const;

private:
    class Connection;
    void run();
    void serve(int socket);

    Options options_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    Record record_;
    std::thread thread_;
};

}  // namespace quorvel::test
