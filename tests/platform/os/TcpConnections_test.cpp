// The process's own TCP connections as the system sees them: a connection the process holds is found with its
// peer and what crossed it, and the system is set to watch its path.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QThread>
#include <algorithm>
#include <optional>

#include "fixtures/LoopbackListener.h"
#include "fixtures/Timing.h"
#include "platform/os/TcpConnections.h"

using namespace quorvel;

namespace {

// The connection of this process whose descriptor is fd, as tcpConnections() finds it.
std::optional<os::TcpConnection> connectionOf(int fd)
{
    for (const os::TcpConnection& c : os::tcpConnections())
        if (c.descriptor == fd) return c;
    return std::nullopt;
}

}  // namespace

TEST(TcpConnections, AConnectionOfTheProcessIsFoundWithItsPeerAndWhatCrossedItAndItsPathIsWatched)
{
    // A peer that answers every byte with one of its own.
    test::LoopbackListener peer([](int s, const std::atomic<bool>& stop) {
        char b[256];
        while (!stop) {
            const ssize_t n = ::recv(s, b, sizeof b, MSG_DONTWAIT);
            if (n == 0) break;
            if (n > 0) ::send(s, b, size_t(n), MSG_NOSIGNAL);
            else QThread::msleep(5);
        }
        ::close(s);
    });
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(uint16_t(peer.port()));
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);

    const auto before = connectionOf(fd);
    ASSERT_TRUE(before);
    EXPECT_EQ(before->peer, QStringLiteral("127.0.0.1 %1").arg(peer.port()));
    EXPECT_GT(before->inode, 0u);

    const char hello[] = "hello, server";
    ASSERT_EQ(::send(fd, hello, sizeof hello, 0), ssize_t(sizeof hello));
    char back[sizeof hello];
    size_t got = 0;
    while (got < sizeof back) {
        const ssize_t n = ::recv(fd, back + got, sizeof back - got, 0);
        ASSERT_GT(n, 0);
        got += size_t(n);
    }
    const auto after = connectionOf(fd);
    ASSERT_TRUE(after);
    EXPECT_EQ(after->inode, before->inode);
    EXPECT_EQ(after->received - before->received, sizeof hello);
    EXPECT_EQ(after->acked - before->acked, sizeof hello);

    os::watchPath(fd, 30, 10000);
    int keepAlive = 0, idle = 0;
    unsigned userTimeout = 0;
    socklen_t length = sizeof keepAlive;
    ASSERT_EQ(::getsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &keepAlive, &length), 0);
    length = sizeof idle;
    ASSERT_EQ(::getsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, &length), 0);
    length = sizeof userTimeout;
    ASSERT_EQ(::getsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &userTimeout, &length), 0);
    EXPECT_EQ(keepAlive, 1);
    EXPECT_EQ(idle, 30);
    EXPECT_EQ(userTimeout, 10000u);

    // A closed descriptor is no connection any more, and shutting down what it was touches nothing.
    ::close(fd);
    EXPECT_FALSE(connectionOf(fd));
    os::shutDown(*after);
}
