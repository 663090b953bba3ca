#pragma once
// The TCP connections this process holds (its open socket descriptors), as the system sees them: whom each is
// connected to, and how many bytes the system has received on it and had acknowledged by its peer. The data layer
// reads them to tell a connection whose server is still sending or receiving (a slow line) from one that carries
// nothing, has the system itself watch the path of its connections to a database server (keep-alive and a time-out
// on unacknowledged data), and shuts down those it gives up.
//
// A descriptor may be closed by its owner at any moment: what is read of it is a snapshot, and a connection that
// went away meanwhile is simply missing or left alone.

#include <QString>
#include <QtGlobal>
#include <set>
#include <vector>

namespace quorvel::os {

struct TcpConnection {
    int descriptor = -1;
    quint64 inode = 0;     // the system's number of the socket: the same connection at each look
    QString peer;          // "address port" as connected, numeric
    quint64 received = 0;  // bytes received
    quint64 acked = 0;     // bytes sent and acknowledged by the peer
};

// The TCP connections of this process now (connected sockets only).
std::vector<TcpConnection> tcpConnections();

// Has the system watch the path of a TCP socket of this process, before it connects or after: keep-alive probes
// after idleSeconds without traffic, and the connection given up when data it sent (a probe included) stays
// unacknowledged for userTimeoutMs.
void watchPath(int descriptor, int idleSeconds, int userTimeoutMs);

// Duplicates, in this process, of the connected TCP sockets that process pid holds (a child of this process), those
// whose system number is in skip left out: the very same sockets (what is set on them, and what they carry, is
// theirs), each a descriptor of this process that the caller closes. Empty where the system does not let this process
// take them.
std::vector<int> duplicateSocketsOf(qint64 pid, const std::set<quint64>& skip);

// The system's number of the socket a descriptor holds; 0 for any other descriptor.
quint64 socketInode(int descriptor);

// Shuts the socket down both ways: whatever waits on it returns at once (the descriptor stays its owner's to
// close). Nothing when the descriptor no longer holds that socket (closed, or reused for another one meanwhile).
void shutDown(int descriptor, quint64 inode);
inline void shutDown(const TcpConnection& connection) { shutDown(connection.descriptor, connection.inode); }

}  // namespace quorvel::os
