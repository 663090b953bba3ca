/*
 * Plays the server side of SMTP for one client at a time and notes what it is told. The
 * constructor binds and listens before it starts the thread, so a client can connect as soon as
 * the object exists. In that thread run accepts a socket and hands it to serve, which reads
 * commands through Connection and answers them in one loop. serve does not check the order of
 * commands, so a client that skips a step is not stopped by it. The record is shared with the
 * test's thread and is read and written under mutex_, while stop_ ends the waits for input.
 */
#include "SmtpTestServer.h"

#include <QByteArray>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

namespace quorvel::test {

namespace {

// The longest a poll sleeps before stop_ is looked at again, and so roughly what the destructor
// may have to wait for.
constexpr int pollSliceMs = 50;

// Changes ASCII letters only, whatever the locale, which is enough for SMTP verbs.
std::string upper(std::string text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// prefix has to be given in upper case, as only the line is converted. A line shorter than the
// prefix simply compares unequal.
bool startsWithNoCase(const std::string& line, const std::string& prefix)
{
    return upper(line.substr(0, prefix.size())) == prefix;
}

// Characters outside the base64 alphabet are skipped, so malformed input gives odd bytes and not
// an error.
std::string fromBase64(const std::string& text)
{
    return QByteArray::fromBase64(QByteArray::fromStdString(text)).toStdString();
}

// The address between the angle brackets of "MAIL FROM:<a> SIZE=..." or "RCPT TO:<a>".
std::string bracketed(const std::string& line)
{
    // The search starts at the opening bracket, so an earlier '>' is ignored. In "RCPT TO:<a@b>"
    // open is 8 and close is 12, which leaves 3 characters, "a@b". An empty address "<>" gives the
    // same empty string as missing brackets.
    const auto open = line.find('<');
    const auto close = line.find('>', open);
    if (open == std::string::npos || close == std::string::npos)
        return {};
    return line.substr(open + 1, close - open - 1);
}

}  // namespace

// One accepted socket: line reads that give up when the server is told to stop or the peer goes away.
class SmtpTestServer::Connection {
public:
    // Takes over the socket and closes it on destruction, which covers each early return in serve.
    // stop is held by reference and has to outlive the connection.
    Connection(int socket, const std::atomic<bool>& stop) : socket_(socket), stop_(stop) {}
    ~Connection() { ::close(socket_); }

    // Gives the next line without its CRLF. Bytes that arrived beyond it stay in buffer_ for the
    // next call, so several commands in one packet are handled in turn. Text without a CRLF when
    // the peer closes is not returned.
    bool readLine(std::string& line)
    {
        for (;;) {
            const auto end = buffer_.find("\r\n");
            if (end != std::string::npos) {
                line = buffer_.substr(0, end);
                buffer_.erase(0, end + 2);
                return true;
            }
            if (!waitReadable())
                return false;
            char chunk[4096];
            const ssize_t n = ::recv(socket_, chunk, sizeof chunk, 0);
            if (n <= 0)
                return false;
            buffer_.append(chunk, static_cast<size_t>(n));
        }
    }

    bool write(const std::string& text)
    {
        size_t sent = 0;
        while (sent < text.size()) {
            // send may take just part of the text, hence the loop. MSG_NOSIGNAL turns a write to a
            // closed peer into an error return; the default signal would end the whole test
            // process.
            const ssize_t n = ::send(socket_, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            sent += static_cast<size_t>(n);
        }
        return true;
    }

    // Holds the connection open until the peer closes it or the server stops.
    void waitForClose()
    {
        char chunk[4096];
        // What arrives is read and thrown away, because the close shows up as recv returning 0
        // only after the pending bytes are gone.
        while (waitReadable() && ::recv(socket_, chunk, sizeof chunk, 0) > 0) {
        }
    }

private:
    bool waitReadable()
    {
        while (!stop_) {
            pollfd fd{socket_, POLLIN, 0};
            const int ready = ::poll(&fd, 1, pollSliceMs);
            // A hang-up or socket error also counts as ready. The recv that follows then reports
            // it, so callers need no separate check.
            if (ready > 0)
                return true;
            if (ready < 0 && errno != EINTR)
                return false;
        }
        return false;
    }

    int socket_;
    const std::atomic<bool>& stop_;
    std::string buffer_;
};

SmtpTestServer::SmtpTestServer() : SmtpTestServer(Options{}) {}

SmtpTestServer::SmtpTestServer(Options options) : options_(std::move(options))
{
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0)
        throw std::system_error(errno, std::generic_category(), "socket");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    // The calls have to run in this order, and getsockname comes last to learn which port the
    // system chose for port 0.
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener_, 4) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        // Saved first because close may change errno. The socket has to be closed here, since the
        // destructor does not run for a constructor that throws.
        const int code = errno;
        ::close(listener_);
        throw std::system_error(code, std::generic_category(), "bind/listen on 127.0.0.1");
    }
    port_ = ntohs(address.sin_port);
    // Started last, when listener_ and port_ are set, because the thread uses the listener
    // straight away.
    thread_ = std::thread([this] { run(); });
}

SmtpTestServer::~SmtpTestServer()
{
    // Every wait in the thread is a short poll that looks at stop_, so the join comes within one slice.
    stop_ = true;
    // Joined before the listener is closed, so the thread cannot poll a descriptor that is gone or
    // already used for something else.
    thread_.join();
    ::close(listener_);
}

// Returns a copy, so the caller can examine it while the thread goes on recording.
SmtpTestServer::Record SmtpTestServer::record() const
{
    std::lock_guard lock(mutex_);
    return record_;
}

void SmtpTestServer::run()
{
    while (!stop_) {
        pollfd fd{listener_, POLLIN, 0};
        // A timeout and an error both lead back to the check of stop_.
        if (::poll(&fd, 1, pollSliceMs) <= 0)
            continue;
        const int socket = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (socket < 0)
            continue;
        {
            // Counted before serve sends the greeting, so a client that has seen the greeting is
            // already in the count.
            std::lock_guard lock(mutex_);
            ++record_.connections;
        }
        serve(socket);
    }
}

void SmtpTestServer::serve(int socket)
{
    Connection c(socket, stop_);
    switch (options_.behaviour) {
    case Behaviour::CloseAtOnce:
        return;
    case Behaviour::Silent:
        c.waitForClose();
        return;
    // RejectRecipients goes through the normal dialogue and differs only in the answer to RCPT TO.
    default:
        break;
    }

    if (!c.write("220 127.0.0.1 ESMTP test server\r\n"))
        return;
    std::string line;
    while (c.readLine(line)) {
        const std::string command = upper(line.substr(0, line.find(' ')));
        const std::string argument = line.find(' ') == std::string::npos ? std::string() : line.substr(line.find(' ') + 1);

        if (command == "EHLO") {
            std::string reply = "250-127.0.0.1\r\n";
            // "250-" marks a line with more to follow and "250 " the last one, so the AUTH line
            // has to stand between the two fixed lines.
            if (!options_.authMechanisms.empty())
                reply += "250-AUTH " + options_.authMechanisms + "\r\n";
            c.write(reply + "250 HELP\r\n");
        } else if (command == "HELO" || command == "NOOP" || command == "RSET") {
            c.write("250 OK\r\n");
        } else if (command == "AUTH") {
            const auto space = argument.find(' ');
            const std::string mechanism = upper(argument.substr(0, space));
            // A client may send its first answer along with the AUTH command. If it did not, the
            // 334 reply asks for it on a line of its own.
            std::string initial = space == std::string::npos ? std::string() : argument.substr(space + 1);
            std::string user, password;
            if (mechanism == "PLAIN") {
                if (initial.empty() && !(c.write("334 \r\n") && c.readLine(initial)))
                    return;
                // authzid NUL authcid NUL password
                const std::string decoded = fromBase64(initial);
                const auto first = decoded.find('\0');
                // For "\0ann\0pw" first is 0 and second is 4, which gives the user "ann" and the
                // password "pw". Anything before the first NUL is ignored.
                const auto second = first == std::string::npos ? first : decoded.find('\0', first + 1);
                if (second == std::string::npos) {
                    c.write("501 Malformed AUTH PLAIN\r\n");
                    continue;
                }
                user = decoded.substr(first + 1, second - first - 1);
                password = decoded.substr(second + 1);
            } else if (mechanism == "LOGIN") {
                std::string encodedUser = initial, encodedPassword;
                if (encodedUser.empty() && !(c.write("334 VXNlcm5hbWU6\r\n") && c.readLine(encodedUser)))
                    return;
                if (!(c.write("334 UGFzc3dvcmQ6\r\n") && c.readLine(encodedPassword)))
                    return;
                user = fromBase64(encodedUser);
                password = fromBase64(encodedPassword);
            } else {
                c.write("504 Unrecognized authentication type\r\n");
                continue;
            }
            {
                // Any credentials are accepted. They are stored before the reply goes out, so once
                // the client has its answer the record already shows them; MAIL, RCPT, DATA and
                // QUIT keep the same order.
                std::lock_guard lock(mutex_);
                record_.authMechanism = mechanism;
                record_.authUser = user;
                record_.authPassword = password;
            }
            c.write("235 2.7.0 Authentication successful\r\n");
        } else if (startsWithNoCase(line, "MAIL FROM:")) {
            {
                std::lock_guard lock(mutex_);
                record_.mailFrom = bracketed(line);
                // A new MAIL starts a new transaction, so recipients of the previous one must not
                // mix with its own.
                record_.recipients.clear();
            }
            c.write("250 OK\r\n");
        } else if (startsWithNoCase(line, "RCPT TO:")) {
            if (options_.behaviour == Behaviour::RejectRecipients) {
                c.write("550 5.1.1 No such user here\r\n");
                continue;
            }
            {
                std::lock_guard lock(mutex_);
                record_.recipients.push_back(bracketed(line));
            }
            c.write("250 OK\r\n");
        } else if (command == "DATA") {
            if (!c.write("354 End data with <CR><LF>.<CR><LF>\r\n"))
                return;
            std::string data;
            for (;;) {
                if (!c.readLine(line))
                    return;
                // The end test has to come before the dot is removed: "." ends the text, while
                // ".." is a stuffed line and is stored as ".".
                if (line == ".")
                    break;
                if (!line.empty() && line[0] == '.')
                    line.erase(0, 1);
                data += line + "\r\n";
            }
            {
                std::lock_guard lock(mutex_);
                // Stored only after the final dot, so a transfer that breaks off halfway leaves
                // data as it was.
                record_.data = data;
            }
            c.write("250 2.0.0 OK queued\r\n");
        } else if (command == "QUIT") {
            {
                std::lock_guard lock(mutex_);
                record_.quit = true;
            }
            c.write("221 Bye\r\n");
            return;
        } else {
            c.write("502 Command not implemented\r\n");
        }
    }
}

}  // namespace quorvel::test
