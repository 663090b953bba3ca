#pragma once
// Calls to a database server over a network that may fall silent: a dropped Wi-Fi or a failed switch closes no
// socket, and a call then waits for an answer that never comes (the system's TCP keepalive gives up after two
// hours, and the client library bounds only the first handshake of an attachment).
//
// Three things keep the workstation alive and every answer of the data layer whole:
// - The watch: every call to a server is registered while it runs. One that has gone without its answer for a
//   while makes the watch ask the server, over a fresh connection, about the connection in use (the engine's
//   monitoring tables know whether that attachment is running a statement, and how many pages it has touched). A
//   server that runs one for it, or works for it without one (a commit building new indexes), is busy with a long
//   statement, a lock or a commit, and the call goes on (it is asked about again later). A connection the server
//   no longer knows, or on which it runs nothing and touches no page for a moment, lost the request or its answer on the way (a
//   router that forgot the connection, a laptop back on its Wi-Fi with a new address): it is closed on the client's
//   side (the client library's abort of the attachment), so the call returns at once with a lost connection, which
//   the data layer tells as every other (platform/db/ConnectionLoss.h). A server that gives no answer to the fresh
//   connection within a few seconds has every connection of this program to it closed together. Closing a
//   connection waits a moment for the server's goodbye, never more.
// - The window's thread never waits blocked: a call to a server made there runs on the data layer's call thread
//   while the window's thread does what the window layer has it do meanwhile (platform/ui/CallWait.h: the windows
//   repaint; no other code of the program runs). Calls that answer at once never wait at all.
// - One call at a time: a thread that waits for its call makes no other. A call attempted meanwhile (code that runs
//   while the windows repaint) is refused with a client error, as the program fault it is, and the call under way
//   goes on untouched.

#include <QString>
#include <functional>

#include "platform/db/Database.h"

namespace Firebird {
class IAttachment;
}

namespace quorvel::db {

struct CallWatchTimes {
    int silentMs = 5000;   // a call without an answer this long makes the watch ask the server
    int probeSeconds = 4;  // how long the server has to answer that question
    int closingMs = 1000;  // how long closing a connection may wait for the server's goodbye
};
CallWatchTimes callWatchTimes();
// For tests: shorter bounds.
void setCallWatchTimes(const CallWatchTimes& times);

// What the watch found out about a call, as it happens (on the watch's own thread).
struct CallWatchEvent {
    enum class Kind {
        Asked,       // the call went without an answer for silentMs: the server is being asked about it
        Busy,        // the server runs a statement of the call's connection (or says nothing of it): more time
        Dead,        // the server answers, but the call's connection is gone or carries nothing: it was closed
        Unanswered,  // the server gave no answer: every connection of this program to it was closed
        ClosingCut,  // closing a connection got no goodbye within closingMs: the connection was dropped
    };
    Kind kind;
    QString path;  // the database of the call
};
// For tests: the watch's events; an empty function removes the observer.
void setCallWatchObserver(std::function<void(const CallWatchEvent&)> observer);

// Closes at once the connection of any call under way on the attachment of db (from another thread: a window
// that ends its search thread); the call returns with a lost connection.
void abortCallsOf(const Database* db) noexcept;

// A call under way, as the thread that waits for it sees it.
class CallInProgress {
public:
    // Waits at most ms for the call's end; true once it has ended.
    virtual bool endedWithin(int ms) = 0;

protected:
    ~CallInProgress() = default;
};
// What a thread that must not wait blocked does while one of its calls waits for the server (the window's thread
// of a program with windows): it returns only once call.endedWithin() has said true. The window layer installs it
// (platform/ui/CallWait.h); the data layer knows no windows.
using CallWaitHook = std::function<void(CallInProgress& call)>;
// Installs hook for the calling thread; calls made on any other thread block their thread. An empty hook removes
// it.
void setCallWaitHook(CallWaitHook hook);

// Runs blocking work (a pause, the wait for a data-layer thread to end) as a call: on the hook's thread it runs on
// the call thread while the hook waits, so that nothing else runs meanwhile; on any other thread it simply runs.
// What work throws is thrown here.
void runAsCall(const std::function<void()>& work);
// A pause of ms between two attempts at a server, run as a call.
void pauseAsCall(int ms);

namespace detail {

// What a call does: work on the database, or only the closing of its connection (which is never asked about: it
// waits closingMs for the server's goodbye, then the connection is dropped).
enum class CallKind { Work, Closing };

// One call to a server, registered with the watch for as long as the object lives. att is the attachment the
// call works on (none while an attachment is being made: the client library's connect time-out bounds that) and
// attachmentId the server's number of it (0: not known; the server is then only asked whether it is there).
class WatchedCall {
public:
    WatchedCall(const Database* owner, Firebird::IAttachment* att, qint64 attachmentId, const QString& path,
                const ConnectOptions& options, CallKind kind = CallKind::Work);
    ~WatchedCall();
    WatchedCall(const WatchedCall&) = delete;
    WatchedCall& operator=(const WatchedCall&) = delete;
    // The watch closed the call's connection; the text says why, for the log.
    bool aborted() const;
    QString abortReason() const;

private:
    quint64 id_;
    Firebird::IAttachment* att_;  // held while the call runs, so that the watch never reaches a freed interface
};

// The attachments of this program to database servers, so that a server found silent has them all closed
// together. Made known once made, forgotten before they are let go (detached or released).
void rememberAttachment(const Database* db, Firebird::IAttachment* att, const QString& path);
void forgetAttachment(const Database* db) noexcept;

// Whether the watch found the server of path giving no answer (and had every connection to it closed) during the
// user's action (platform/db/ConnectionLoss.h) or less than withinMs ago, with nothing attached to it since; reason
// gets the watch's words. An attempt to attach again then fails at once instead of waiting for the same silence.
bool serverFoundSilent(const QString& path, quint64 action, int withinMs, QString* reason);

// Runs job to its end: at once on the calling thread, or, on the thread with a wait hook, on the data layer's call
// thread while the hook waits. What job throws is thrown here. A job asked for while that thread already waits for
// one is refused with a client error.
void runOffWindow(const std::function<void()>& job);

}  // namespace detail

}  // namespace quorvel::db
