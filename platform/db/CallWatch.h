#pragma once
// Calls to a database server over a network that may fall silent: a dropped Wi-Fi or a failed switch closes no
// socket, and a call then waits for an answer that never comes (the system's TCP keepalive gives up after two
// hours, and the client library bounds only the first handshake of an attachment).
//
// Three things keep the workstation alive and every answer of the data layer whole:
// - The watch: every call to a server is registered while it runs, the making of an attachment included (from
//   its first byte: the attachment is made on a thread of its own that the caller leaves behind when the watch
//   closes the call or its connect time-out runs out, as the client library bounds only the server's first
//   answer). One that has gone without its answer for a while makes the watch ask the server, over a fresh
//   connection, about the connection in use. A connection is judged dead only by what proves it:
//   - the server does not know the attachment any more; or
//   - the engine shows the attachment idle while the program waits for its answer, twice a second apart: no
//     statement of it running and no request in any of its transactions (the engine's monitoring tables), for
//     the commit or roll-back of changes the transaction no longer held by the server (the engine shows nothing
//     else of a commit that sorts and builds indexes), and nothing sent or received on the workstation's
//     connections to that server meanwhile (the system's counters of its own sockets: a slow line still carries
//     a fetch or a blob);
//   - or the system finds the path gone: every connection to a database server the watch has looked at carries
//     TCP keep-alive and a time-out on data its peer does not acknowledge, and the call then fails by itself.
//   A busy server (a long statement, a lock, a commit that sorts and builds new indexes) is therefore given time
//   however long it works; a dead connection is closed on the client's side (the client library's abort of the
//   attachment), so the call returns at once with a lost connection, which the data layer tells as every other
//   (platform/db/ConnectionLoss.h). A server that gives no answer to the fresh connection (it is not attached
//   within a few seconds) has every connection of this program to it closed together, attachments being made
//   included; a look that comes late once the fresh connection is attached is no such silence: the call is given
//   more time. Closing a connection waits a moment for the server's goodbye, never more, and a goodbye that does
//   not come has the server asked at once.
// - The window's thread never waits blocked: a call to a server made there runs on the data layer's call thread
//   while the window's thread does what the window layer has it do meanwhile (platform/ui/CallWait.h: the windows
//   repaint; no other code of the program runs). Calls that answer at once never wait at all.
// - One call at a time: a thread that waits for its call makes no other. A call attempted meanwhile (code that runs
//   while the windows repaint) is refused with a client error, as the program fault it is, and the call under way
//   goes on untouched.

#include <QString>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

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

// What the watch found out about a call, as it happens (on the watch's own thread), with the watch's own clock
// (monotonic milliseconds) at the call's start and at this finding.
struct CallWatchEvent {
    enum class Kind {
        Asked,       // the call went without an answer for silentMs: the server is being asked about it
        Busy,        // the server works for the call's connection (or says nothing of it): more time
        Late,        // the server attached the fresh connection but its look came late: more time, nothing closed
        Dead,        // the server answers, but the call's connection is gone or carries nothing: it was closed
        Unanswered,  // the server gave no answer: every connection of this program to it was closed
        ClosingCut,  // closing a connection got no goodbye within closingMs: the connection was dropped
        GivenUp,     // an attachment not made within its connect time-out was left behind (its caller went on)
    };
    Kind kind;
    QString path;             // the database of the call
    qint64 callStartedMs = 0;  // the call's start
    qint64 atMs = 0;           // this finding
    // From the call's start to this finding.
    qint64 spanMs() const { return atMs - callStartedMs; }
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

// What a call does: work on the database; the commit or roll-back of a transaction that changed something (which
// the server may work on for long without a statement: a commit that builds indexes); the making of an attachment
// (no attachment to ask about yet: the server is asked whether it answers at all); or only the closing of its
// connection (which is never asked about: it waits closingMs for the server's goodbye, then the connection is
// dropped).
enum class CallKind { Work, EndsTransaction, Attach, Closing };

// How a call that waits without an answer ends, for one that its caller waits for by itself (the making of an
// attachment, on a thread the caller may leave behind): the watch's closing of the call, or the work done.
struct CallSignal {
    std::mutex lock;
    std::condition_variable changed;
    bool closed = false;     // the watch closed the call (abortReason() says why)
    bool done = false;       // the work ended
    bool abandoned = false;  // the caller went on without it: what the work made is the work's own to let go
};

// One call to a server, registered with the watch for as long as the object lives. att is the attachment the
// call works on (none while an attachment is being made) and attachmentId the server's number of it (0: not
// known; the server is then only asked whether it is there); openTransactions, for a call that ends a
// transaction, is how many transactions the program holds open on the attachment, that one included.
class WatchedCall {
public:
    WatchedCall(const Database* owner, Firebird::IAttachment* att, qint64 attachmentId, const QString& path,
                const ConnectOptions& options, CallKind kind = CallKind::Work, int openTransactions = 0);
    ~WatchedCall();
    WatchedCall(const WatchedCall&) = delete;
    WatchedCall& operator=(const WatchedCall&) = delete;
    // The watch closed the call's connection; the text says why, for the log.
    bool aborted() const;
    QString abortReason() const;
    // Told when the watch closes the call.
    const std::shared_ptr<CallSignal>& signal() const { return signal_; }
    // The watch is asking the server about the call now (its verdict comes within the probe's bound).
    bool beingAsked() const;
    // The caller went on without the call (an attachment not made within its connect time-out): reported as
    // GivenUp.
    void givenUp() const;

private:
    quint64 id_;
    Firebird::IAttachment* att_;  // held while the call runs, so that the watch never reaches a freed interface
    std::shared_ptr<CallSignal> signal_;
};

// The attachments of this program to database servers, so that a server found silent has them all closed
// together. Made known once made (with the server's number of it and its account), forgotten before they are let
// go (detached or released).
void rememberAttachment(const Database* db, Firebird::IAttachment* att, const QString& path, qint64 attachmentId,
                        const ConnectOptions& options);
void forgetAttachment(const Database* db) noexcept;

// Attachments of this program that were lost (closed on the workstation's side, or given up) while the server may
// still hold them, with their transactions and row locks: removed on the server at the next attachment to the same
// server, for every database of it. An attachment known as live is never among them.
void noteLostAttachment(const QString& path, qint64 attachmentId, const ConnectOptions& options);
// The lost attachments of the database at path (their numbers), and those of the other databases of its server.
std::vector<qint64> lostAttachmentsOf(const QString& path);
struct LostAttachments {
    QString path;
    ConnectOptions options;
    std::vector<qint64> ids;
};
std::vector<LostAttachments> lostAttachmentsBeside(const QString& path);
// The lost attachments of path with those numbers are gone from the server (or were never there).
void forgetLostAttachments(const QString& path, const std::vector<qint64>& ids);

// Whether the watch found the server of path giving no answer (and had every connection to it closed) during the
// user's action (platform/db/ConnectionLoss.h) or less than withinMs ago, with nothing attached to it since; reason
// gets the watch's words. An attempt to attach again then fails at once instead of waiting for the same silence.
bool serverFoundSilent(const QString& path, quint64 action, int withinMs, QString* reason);

// Runs job to its end: at once on the calling thread, or, on the thread with a wait hook, on the data layer's call
// thread while the hook waits. What job throws is thrown here. A job asked for while that thread already waits for
// one is refused with a client error.
void runOffWindow(const std::function<void()>& job);

// A thread of the data layer that may wait on a server for as long as the system lets it (the making of an
// attachment, a question to a server), counted while it lives. When the process ends with such a thread still
// waiting, the connections of the process to the servers it used are shut down first, so that the client
// library's own end (which waits for every call under way) does not wait for them.
class ThreadOnServer {
public:
    explicit ThreadOnServer(const QString& path);
    ~ThreadOnServer();
    ThreadOnServer(const ThreadOnServer&) = delete;
    ThreadOnServer& operator=(const ThreadOnServer&) = delete;
};
// Such a thread was left behind (its caller or the watch went on without it). Called at that moment, after the
// client library has set up its own end, so that the shutting down comes before it.
void leftBehind();

// What the watch asks a server about a call's connection.
struct ServerQuestion {
    qint64 attachmentId = 0;  // 0: only whether the server answers a fresh connection
    bool endsTransaction = false;
    int openTransactions = 0;
};
enum class ServerAnswer {
    None,    // no answer: the fresh connection was not attached within the bound (a refusal or any prompt error is
             // an answer)
    Server,  // it answers, but says nothing of the connection (not known, or not to be asked)
    Busy,    // the connection is there and the server works for it (or it carries data)
    Idle,    // the connection is there and nothing happens on it, now and a moment later
    Gone,    // the server does not know the connection
};
// For tests: the question asked otherwise than of the real server (attached is set once the fresh connection is
// made); an empty function asks the server again.
using ServerAsker = std::function<ServerAnswer(const QString& path, const ServerQuestion& question,
                                               std::atomic<bool>& attached)>;
void setServerAskerForTests(ServerAsker asker);

}  // namespace detail

}  // namespace quorvel::db
