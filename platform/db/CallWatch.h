#pragma once
// Calls to a database server over a network that may fall silent: a dropped Wi-Fi or a failed switch closes no
// socket, and a call then waits for an answer that never comes (the system's TCP keepalive gives up after two
// hours, and the client library bounds only the first handshake of an attachment).
//
// Two things keep the workstation alive:
// - The watch: every call to a server is registered while it runs. One that has gone without its answer for a
//   while makes the watch ask the server, over a fresh connection, whether it is there at all. A server that
//   answers is busy with a long statement, and the call goes on (it is asked about again later); one that gives
//   no answer within a few seconds has its connections closed on the client's side (the client library's abort of
//   the attachment), so that the waiting call returns at once with a lost connection, which the data layer tells
//   as every other lost connection (platform/db/ConnectionLoss.h).
// - The window's thread never waits blocked: a call to a server made there runs on the data layer's call thread
//   while the window's event loop goes on (it repaints and keeps its timers, but takes no clicks or keys until the
//   call is over; after a moment the busy cursor shows). Calls that answer at once never enter the event loop.

#include <QString>
#include <functional>

#include "platform/db/Database.h"

namespace Firebird {
class IAttachment;
}

namespace quorvel::db {

struct CallWatchTimes {
    int silentMs = 5000;    // a call without an answer this long makes the watch ask the server
    int probeSeconds = 4;   // how long the server has to answer that question
};
CallWatchTimes callWatchTimes();
// For tests: shorter bounds.
void setCallWatchTimes(const CallWatchTimes& times);

// Closes at once the connection of any call under way on the attachment of db (from another thread: a window
// that ends its search thread); the call returns with a lost connection.
void abortCallsOf(const Database* db) noexcept;

namespace detail {

// One call to a server, registered with the watch for as long as the object lives. att is the attachment the
// call works on (none while an attachment is being made: the client library's connect time-out bounds that).
class WatchedCall {
public:
    WatchedCall(const Database* owner, Firebird::IAttachment* att, const QString& path, const ConnectOptions& options);
    ~WatchedCall();
    WatchedCall(const WatchedCall&) = delete;
    WatchedCall& operator=(const WatchedCall&) = delete;
    // The watch closed the call's connection; the text says why, for the log.
    bool aborted() const;
    QString abortReason() const;

private:
    quint64 id_;
};

// Runs job to its end: at once on the calling thread, or, on the thread of a program with windows, on the data
// layer's call thread while the calling thread's event loop runs without user input. What job throws is thrown
// here.
void runOffWindow(const std::function<void()>& job);

}  // namespace detail

}  // namespace quorvel::db
