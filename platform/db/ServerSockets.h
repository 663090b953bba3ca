#pragma once
// The sockets the database client library opens to Firebird servers. The library opens them without a word of it:
// every socket it connects goes through this program's own connect() (the programs export it, see the top-level
// CMakeLists.txt), which has the system watch its path before its first byte and notes it:
// - keep-alive probes after kKeepAliveIdleSeconds without traffic, and the connection given up when what it sent
//   stays unacknowledged for kUnacknowledgedMs (a cable pulled, a laptop gone to another network): a call on it
//   then fails by itself;
// - the sockets of one attempt (an attachment being made, a question the watch asks a server) are the attempt's,
//   so that an attempt given up ends at once (its sockets are shut down, and the client library's call on them
//   returns) instead of waiting on;
// - a process that ends while a thread of the data layer still waits on a server shuts the library's server
//   sockets down first, so that the library's own end, which waits for every call under way, does not wait.

#include <QtGlobal>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace quorvel::db::detail {

inline constexpr int kKeepAliveIdleSeconds = 30;
inline constexpr int kUnacknowledgedMs = 10000;

// The sockets one attempt opened on its thread while an AttemptScope of it lived there.
class AttemptSockets {
public:
    // Shuts down the sockets the attempt opened, and refuses any it tries to open later: what waits on them returns.
    void shutDown();
    bool isShutDown() const;
    // Whether a socket is the attempt's (the system's number of it).
    bool owns(quint64 inode) const;
    // The system's numbers of the attempt's sockets.
    std::vector<quint64> inodes() const;
    // Internal: a socket the client library is connecting for the attempt; false when the attempt was shut down.
    bool add(int descriptor, quint64 inode);

private:
    mutable std::mutex lock_;
    std::vector<std::pair<int, quint64>> sockets_;  // descriptor, inode
    bool shutDown_ = false;
};

// While it lives, the sockets the client library connects on this thread are the attempt's.
class AttemptScope {
public:
    explicit AttemptScope(std::shared_ptr<AttemptSockets> attempt);
    ~AttemptScope();
    AttemptScope(const AttemptScope&) = delete;
    AttemptScope& operator=(const AttemptScope&) = delete;

private:
    std::shared_ptr<AttemptSockets> previous_;
};

// The attempt of the calling thread's AttemptScope; none outside any.
std::shared_ptr<AttemptSockets> currentAttempt();

// A thread of the data layer that may wait on a server for as long as the system lets it (an attachment being
// made, a question to a server), counted while it lives: a process that ends with such a thread still waiting shuts
// the client library's server sockets down first (see shutDownServerSocketsAtExit).
class CountedServerThread {
public:
    CountedServerThread();
    ~CountedServerThread();
    CountedServerThread(const CountedServerThread&) = delete;
    CountedServerThread& operator=(const CountedServerThread&) = delete;
};
// How many such threads live now.
int serverThreads();

// Has the process's end shut down the client library's server sockets while a counted thread still waits (once;
// later calls do nothing). The handlers of the process's end run in the reverse order of their registration: called
// once the client library has set up its own end (at its first attachment to a server), this one runs before it.
void shutDownServerSocketsAtExit();

}  // namespace quorvel::db::detail
