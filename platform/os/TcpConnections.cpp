// The process's TCP connections, read from its descriptors (platform/os/TcpConnections.h).
#include "platform/os/TcpConnections.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace quorvel::os {

namespace {

// "address port" of a socket address, numeric; empty for anything but IPv4 and IPv6.
QString addressText(const sockaddr_storage& a)
{
    char text[INET6_ADDRSTRLEN] = {};
    if (a.ss_family == AF_INET) {
        const auto& v4 = reinterpret_cast<const sockaddr_in&>(a);
        if (!::inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text)) return {};
        return QStringLiteral("%1 %2").arg(QString::fromLatin1(text)).arg(ntohs(v4.sin_port));
    }
    if (a.ss_family == AF_INET6) {
        const auto& v6 = reinterpret_cast<const sockaddr_in6&>(a);
        if (!::inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text)) return {};
        return QStringLiteral("%1 %2").arg(QString::fromLatin1(text)).arg(ntohs(v6.sin6_port));
    }
    return {};
}

// The peer of a connected TCP socket; empty for any other descriptor.
QString tcpPeer(int fd)
{
    int type = 0, protocol = 0;
    socklen_t length = sizeof type;
    if (::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) != 0 || type != SOCK_STREAM) return {};
    // getsockopt writes the size it used back into length, so it is set anew before each call.
    length = sizeof protocol;
    if (::getsockopt(fd, SOL_SOCKET, SO_PROTOCOL, &protocol, &length) != 0 || protocol != IPPROTO_TCP) return {};
    sockaddr_storage peer{};
    length = sizeof peer;
    // A listening socket, or one not connected yet, has no peer and fails here, which keeps it out
    // of both lists below.
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0) return {};
    return addressText(peer);
}

// Whether the descriptor still holds the connection that was read: the same socket, not one opened on the same
// number since (which may well lead to the same server).
bool stillHeld(int descriptor, quint64 inode) { return descriptor >= 0 && inode != 0 && socketInode(descriptor) == inode; }

}  // namespace

quint64 socketInode(int fd)
{
    char link[64] = {};
    const QByteArray path = QByteArray("/proc/self/fd/") + QByteArray::number(fd);
    // readlink adds no terminating zero. The zeroed buffer and the byte held back keep the text
    // terminated for the calls below.
    const ssize_t n = ::readlink(path.constData(), link, sizeof link - 1);
    if (n <= 0 || std::strncmp(link, "socket:[", 8) != 0) return 0;
    // A link "socket:[48213]" gives 48213: the digits start after the 8 characters of the prefix,
    // and the parse stops at the bracket.
    return std::strtoull(link + 8, nullptr, 10);
}

std::vector<TcpConnection> tcpConnections()
{
    std::vector<TcpConnection> found;
    DIR* dir = ::opendir("/proc/self/fd");
    if (!dir) return found;
    // Listing the folder opens a descriptor of its own, which shows up in that same listing and is
    // passed over below.
    const int own = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        char* end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        // "." and ".." hold no digits, so the parse ends where it began and they are skipped.
        if (end == entry->d_name || *end != '\0' || fd == own) continue;
        TcpConnection c;
        c.descriptor = int(fd);
        // The number is read before the peer, so files and pipes drop out here without a socket
        // call. shutDown() later needs it to recognise the connection.
        c.inode = socketInode(c.descriptor);
        if (c.inode == 0) continue;
        c.peer = tcpPeer(c.descriptor);
        if (c.peer.isEmpty()) continue;
        tcp_info info{};
        socklen_t length = sizeof info;
        // If the counters cannot be read the connection is still listed, with both left at 0.
        if (::getsockopt(c.descriptor, IPPROTO_TCP, TCP_INFO, &info, &length) == 0) {
            c.received = info.tcpi_bytes_received;
            c.acked = info.tcpi_bytes_acked;
        }
        found.push_back(c);
    }
    ::closedir(dir);
    return found;
}

std::vector<int> duplicateSocketsOf(qint64 pid, const std::set<quint64>& skip)
{
    std::vector<int> taken;
#if defined(SYS_pidfd_open) && defined(SYS_pidfd_getfd)
    if (pid <= 0) return taken;
    // The handle goes on meaning this one process even if its number is given to another later. It
    // is needed only for taking descriptors and is closed at the end, whether or not the folder
    // could be opened.
    const int process = int(::syscall(SYS_pidfd_open, pid_t(pid), 0));
    if (process < 0) return taken;
    const QByteArray folder = QByteArray("/proc/") + QByteArray::number(pid) + "/fd";
    if (DIR* dir = ::opendir(folder.constData())) {
        while (const dirent* entry = ::readdir(dir)) {
            char* end = nullptr;
            const long fd = std::strtol(entry->d_name, &end, 10);
            if (end == entry->d_name || *end != '\0') continue;
            char link[64] = {};
            const QByteArray path = folder + '/' + entry->d_name;
            const ssize_t n = ::readlink(path.constData(), link, sizeof link - 1);
            if (n <= 0 || std::strncmp(link, "socket:[", 8) != 0) continue;
            // Tested before duplicating, so a socket the caller already knows costs no new
            // descriptor.
            if (skip.count(std::strtoull(link + 8, nullptr, 10))) continue;
            // The duplicate is closed when this process starts another program.
            const int copy = int(::syscall(SYS_pidfd_getfd, process, int(fd), 0));
            // The other process may have closed the descriptor since it was listed, or the system
            // may refuse; the rest are still tried.
            if (copy < 0) continue;
            // getsockopt and getpeername work only on descriptors of this process, so the check
            // has to follow the duplication. Whatever is not a connected TCP socket is closed at
            // once, or it would stay open with nobody knowing of it.
            if (tcpPeer(copy).isEmpty()) ::close(copy);
            else taken.push_back(copy);
        }
        ::closedir(dir);
    }
    ::close(process);
#else
    Q_UNUSED(pid);
    Q_UNUSED(skip);
#endif
    return taken;
}

void watchPath(int fd, int idleSeconds, int userTimeoutMs)
{
    // With idleSeconds at 5, the first probe leaves after 5 quiet seconds and further ones follow
    // a second apart. On Linux a user time-out other than 0 decides when the connection is given
    // up, in place of the count of 3.
    const int on = 1, interval = 1, probes = 3;
    const unsigned timeout = unsigned(userTimeoutMs);
    ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idleSeconds, sizeof idleSeconds);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &probes, sizeof probes);
    ::setsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &timeout, sizeof timeout);
}

void shutDown(int descriptor, quint64 inode)
{
    // If descriptor 12 was read with socket 48213 and now holds 48977, the numbers differ and the
    // newer connection is left alone. An inode of 0 matches nothing.
    if (!stillHeld(descriptor, inode)) return;
    ::shutdown(descriptor, SHUT_RDWR);
}

}  // namespace quorvel::os
