// The client library's sockets to database servers (platform/db/ServerSockets.h).
#include "platform/db/ServerSockets.h"

#include <dlfcn.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <set>

#include "platform/db/Environment.h"
#include "platform/os/TcpConnections.h"

namespace quorvel::db::detail {

namespace {

thread_local std::shared_ptr<AttemptSockets> t_attempt;

// Every socket the client library has connected to a server (their system numbers), and the threads that may wait
// on one.
struct Library {
    std::mutex lock;
    std::condition_variable threadEnded;
    std::set<quint64> sockets;
    int threads = 0;
};
Library& library()
{
    static auto* l = new Library;  // lives to the end of the process, as the threads it counts may
    return *l;
}

// A socket the client library connects: the system watches its path from its first byte, and it is noted.
bool takeLibrarySocket(int descriptor)
{
    const quint64 inode = os::socketInode(descriptor);
    os::watchPath(descriptor, kKeepAliveIdleSeconds, kUnacknowledgedMs);
    {
        Library& l = library();
        const std::lock_guard<std::mutex> hold(l.lock);
        // Sockets closed since are forgotten now and then: the list is only read at the process's end.
        if (l.sockets.size() > 256) {
            std::set<quint64> open;
            for (const os::TcpConnection& c : os::tcpConnections())
                if (l.sockets.count(c.inode)) open.insert(c.inode);
            l.sockets.swap(open);
        }
        l.sockets.insert(inode);
    }
    return !t_attempt || t_attempt->add(descriptor, inode);
}

// At the process's end, after main: the client library's server sockets are shut down while a thread of the data
// layer still waits on one, and the threads are given a moment to return from the library.
void shutDownLibrarySockets()
{
    Library& l = library();
    std::unique_lock<std::mutex> hold(l.lock);
    if (l.threads == 0) return;
    for (const os::TcpConnection& c : os::tcpConnections())
        if (l.sockets.count(c.inode)) os::shutDown(c);
    l.threadEnded.wait_for(hold, std::chrono::seconds(2), [&] { return l.threads == 0; });
}

}  // namespace

void AttemptSockets::shutDown()
{
    const std::lock_guard<std::mutex> hold(lock_);
    shutDown_ = true;
    for (const auto& [descriptor, inode] : sockets_) os::shutDown(descriptor, inode);
}

bool AttemptSockets::isShutDown() const
{
    const std::lock_guard<std::mutex> hold(lock_);
    return shutDown_;
}

bool AttemptSockets::owns(quint64 inode) const
{
    const std::lock_guard<std::mutex> hold(lock_);
    return std::any_of(sockets_.begin(), sockets_.end(), [inode](const auto& s) { return s.second == inode; });
}

std::vector<quint64> AttemptSockets::inodes() const
{
    const std::lock_guard<std::mutex> hold(lock_);
    std::vector<quint64> found;
    for (const auto& [descriptor, inode] : sockets_) found.push_back(inode);
    return found;
}

bool AttemptSockets::add(int descriptor, quint64 inode)
{
    const std::lock_guard<std::mutex> hold(lock_);
    if (shutDown_) return false;
    sockets_.emplace_back(descriptor, inode);
    return true;
}

AttemptScope::AttemptScope(std::shared_ptr<AttemptSockets> attempt) : previous_(std::move(t_attempt))
{
    t_attempt = std::move(attempt);
}

AttemptScope::~AttemptScope() { t_attempt = std::move(previous_); }

std::shared_ptr<AttemptSockets> currentAttempt() { return t_attempt; }

CountedServerThread::CountedServerThread()
{
    Library& l = library();
    const std::lock_guard<std::mutex> hold(l.lock);
    ++l.threads;
}

CountedServerThread::~CountedServerThread()
{
    Library& l = library();
    {
        const std::lock_guard<std::mutex> hold(l.lock);
        --l.threads;
    }
    l.threadEnded.notify_all();
}

int serverThreads()
{
    Library& l = library();
    const std::lock_guard<std::mutex> hold(l.lock);
    return l.threads;
}

void shutDownServerSocketsAtExit()
{
    static std::once_flag registered;
    std::call_once(registered, [] { std::atexit(shutDownLibrarySockets); });
}

}  // namespace quorvel::db::detail

// Every connect() of the process comes here first (the programs export this entry); the client library's own go on
// as the system's after its socket has been taken (or are refused, for an attempt given up already).
extern "C" int connect(int descriptor, const sockaddr* address, socklen_t length)
{
    using Connect = int (*)(int, const sockaddr*, socklen_t);
    static const Connect systemConnect = reinterpret_cast<Connect>(::dlsym(RTLD_NEXT, "connect"));
    const bool tcp = address && (address->sa_family == AF_INET || address->sa_family == AF_INET6);
    if (tcp && quorvel::db::Environment::isClientLibraryCode(__builtin_return_address(0)) &&
        !quorvel::db::detail::takeLibrarySocket(descriptor)) {
        errno = ECONNABORTED;
        return -1;
    }
    return systemConnect(descriptor, address, length);
}
