#pragma once
// Calls to a database server over a network that may fall silent: a dropped Wi-Fi or a failed switch closes no
// socket, and a call then waits for an answer that never comes (the system's TCP keepalive gives up after two
// hours, and the client library bounds only the first handshake of an attachment).
//
// Three things keep the workstation alive and every answer of the data layer whole:
// - The watch: every call to a server is registered while it runs, the making of an attachment included. A call
//   that has gone without its answer for silentMs makes the watch ask the server, over a fresh connection, about
//   the connection in use. Each wait ends in one of these ways, and in no other:
//   - the answer comes;
//   - the server works for the call (a statement of it runs, a lock is waited for, a commit sorts and builds
//     indexes, or data moves on the workstation's connections to it: a fetch on a slow line): more time, however
//     long the server works, and the watch asks again after silentMs;
//   - proof that the connection is dead, and the call ends as a lost connection: the server does not know the
//     attachment any more; or the engine shows it idle while the program waits for its answer, twice a second
//     apart, with nothing moving on the workstation's connections to that server meanwhile; or the system finds the
//     path gone (every socket the client library connects carries TCP keep-alive and a time-out on data its peer
//     does not acknowledge from its first byte, platform/db/ServerSockets.h, and the call then fails by itself);
//   - the server attaches no fresh connection within probeSeconds (the program's own connect time-out): it gives no
//     answer, and every connection of this program to it is closed together, attachments being made included;
//   - the server attaches the fresh connection but its look does not come within lookMs: nothing proves the call's
//     connection dead or alive. The doctor decides (CallInProgress::needsDecision: a box shown during the wait,
//     platform/ui/CallWait.h): go on waiting, or give the connection up, every connection to that server with it,
//     what is typed kept. A call that no window waits for is given up so by the watch;
//   - an attachment not made within its connect time-out is given up (its sockets shut down, its thread ends).
//   Once a server was found giving no answer (or given up), the next attachments to it fail at once, without a
//   wait of their own, until one fresh connection at a time, made by the watch, finds it answering again. Closing a
//   connection waits closingMs for the server's goodbye, never more, and a goodbye that does not come has the server
//   asked at once whether it answers at all. A dead or closed connection is closed on the client's side (the
//   client library's abort of the attachment), so the call returns at once with a lost connection, which the data
//   layer tells as every other (platform/db/ConnectionLoss.h).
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

#include "platform/db/ConnectOptions.h"
#include "platform/db/ServerPath.h"

namespace Firebird {
class IAttachment;
}

namespace quorvel::db {

class Database;

struct CallWatchTimes {
    int silentMs = 5000;  // a call without an answer this long makes the watch ask the server
    // How long the server has to attach the watch's fresh connection: the program's own connect time-out, so that a
    // server slow to make new connections is not taken for a silent one.
    int probeSeconds = kServerConnectTimeoutSeconds;
    int closingMs = 1000;  // how long closing a connection may wait for the server's goodbye
    // How long the server has for its look once it attached the watch's fresh connection (the look a moment later
    // included): a look that does not come within it proves nothing either way.
    int lookMs = 4000;
};
CallWatchTimes callWatchTimes();
// For tests: shorter bounds.
void setCallWatchTimes(const CallWatchTimes& times);

// What the watch found out about a call, as it happens (on the watch's own thread, or on the thread that decided),
// with the watch's own clock (monotonic milliseconds) at the call's start and at this finding.
struct CallWatchEvent {
    enum class Kind {
        Asked,         // the call went without an answer for silentMs: the server is being asked about it
        Busy,          // the server works for the call's connection (or says nothing of it): more time
        Dead,          // the server answers, but the call's connection is gone or carries nothing: it was closed
        Unanswered,    // the server attached no fresh connection in time: every connection of this program to it closed
        Undecided,     // the fresh connection was attached but the server's look did not come: the doctor decides
        GivenUp,       // given up: by the doctor, by the watch for a call that no window waits for (every connection
                       // to the server closed), or an attachment not made within its connect time-out
        ClosingCut,    // closing a connection got no goodbye within closingMs: the connection was dropped
        AnswersAgain,  // a server found giving no answer attached the watch's fresh connection and answered it
    };
    Kind kind;
    QString path;              // the database of the call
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
    // Whether the doctor is to decide about the call now: nothing proves its connection dead or alive. text gets
    // what to tell him.
    virtual bool needsDecision(QString* text) = 0;
    // The doctor's decision: give the call up (every connection of the program to its server is closed, the call
    // ends as a lost connection, what is typed stays in the windows), or go on waiting (the server is asked again).
    virtual void decide(bool giveUp) = 0;

protected:
    ~CallInProgress() = default;
};
// What a thread that must not wait blocked does while one of its calls waits for the server (the window's thread
// of a program with windows): it returns only once call.endedWithin() has said true, and lets the doctor decide
// whenever call.needsDecision() says so. The window layer installs it (platform/ui/CallWait.h); the data layer
// knows no windows.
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
// (bounded by its connect time-out, never asked about); only the closing of its connection (never asked about:
// it waits closingMs for the server's goodbye, then the connection is dropped); or the work of a child program of
// Firebird's through the server's services (a backup by gbak): never the doctor's to decide about, and when the
// watch closes it the caller stops the child.
enum class CallKind { Work, EndsTransaction, Attach, Closing, Tool };

// How a call that waits without an answer ends, for one that its caller waits for by itself (the making of an
// attachment, on a thread of its own): the watch's closing of the call, or the work done.
struct CallSignal {
    std::mutex lock;
    std::condition_variable changed;
    bool closed = false;     // the watch closed the call (abortReason() says why)
    bool done = false;       // the work ended
    bool abandoned = false;  // the caller went on without it: what the work made is the work's own to let go
};

// One call to a server, registered with the watch for as long as the object lives. att is the attachment the
// call works on (none while an attachment is being made) and attachmentId the server's number of it (0: not
// known; the server is then only asked whether it answers); openTransactions, for a call that ends a transaction,
// is how many transactions the program holds open on the attachment, that one included. Made on the thread that
// waits for the call: a call made on a thread with a wait hook can be decided about by the doctor.
class WatchedCall {
public:
    WatchedCall(const Database* owner, Firebird::IAttachment* att, qint64 attachmentId, const QString& path,
                const ConnectOptions& options, CallKind kind = CallKind::Work, int openTransactions = 0);
    ~WatchedCall();
    WatchedCall(const WatchedCall&) = delete;
    WatchedCall& operator=(const WatchedCall&) = delete;
    // The call's work has returned (its answer or its error came): from now on nothing of the watch acts on it, and
    // the doctor is not asked about it.
    void ended() const;
    // The work shows that it goes on (a child program printed a line): the watch asks about it only after silentMs
    // more without a sign.
    void heardFrom() const;
    // A Tool's connections to the server are this process's to read as well (taken as duplicates, sockets their
    // system numbers): from now on the server is asked about the child's own connection, as about a call's.
    void toolConnectionSeen(const std::vector<quint64>& sockets) const;
    // The watch closed the call's connection; the text says why, for the log.
    bool aborted() const;
    QString abortReason() const;
    // Told when the watch closes the call.
    const std::shared_ptr<CallSignal>& signal() const { return signal_; }
    // The caller gave the call up (an attachment not made within its connect time-out): reported as GivenUp, and
    // the server counts as giving no answer until it answers the watch again.
    void givenUp() const;
    // As CallInProgress says, for this call.
    bool needsDecision(QString* text) const;
    void decide(bool giveUp) const;

private:
    quint64 id_;
    quint64 outer_;               // the call this thread waited for when this one began (0: none)
    Firebird::IAttachment* att_;  // held while the call runs, so that the watch never reaches a freed interface
    std::shared_ptr<CallSignal> signal_;
};

// The attachments of this program to database servers, so that a server found silent has them all closed
// together. Made known once made (with the server's number of it and its account), forgotten before they are let
// go (detached or released). An attachment made means its server answers.
// sockets: the system's numbers of the attachment's own connection (what moves on it tells a call on it at work).
void rememberAttachment(const Database* db, Firebird::IAttachment* att, const QString& path, qint64 attachmentId,
                        const ConnectOptions& options, const std::vector<quint64>& sockets = {});
void forgetAttachment(const Database* db) noexcept;

// Attachments of this run that were lost (closed on the workstation's side, or given up) while the server may still
// hold them, with their transactions and row locks: removed on the server at the next attachment to the same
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
// Whether the attachments earlier runs of this program left on the database at path were removed in this run (at
// its first attachment to it that got so far: platform/db/ProcessMark.h), and noting that they were.
bool earlierRunsRemoved(const QString& path);
void noteEarlierRunsRemoved(const QString& path);

// Whether the watch found the server of path giving no answer (or a call to it was given up), with no answer from
// it since; reason gets the watch's words. An attempt to attach then fails at once instead of waiting for the same
// silence.
bool serverFoundSilent(const QString& path, QString* reason);

// Runs job to its end: at once on the calling thread, or, on the thread with a wait hook, on the data layer's call
// thread while the hook waits. What job throws is thrown here. A job asked for while that thread already waits for
// one is refused with a client error.
void runOffWindow(const std::function<void()>& job);

// What the watch asks a server about a call's connection.
struct ServerQuestion {
    qint64 attachmentId = 0;  // 0: only whether the server answers a fresh connection (and one look on it)
    bool endsTransaction = false;
    int openTransactions = 0;
    // A child program's connection to the server's services (attachmentId 0), whose sockets this process reads as
    // its own: the server shows the attachment its service makes for it without a process of the workstation, from
    // this computer's address.
    bool tool = false;
    // The system's numbers of the call's own connection (empty: not known): only what moves on it tells.
    std::vector<quint64> sockets;
};
enum class ServerAnswer {
    None,     // no answer: the fresh connection was not attached within its time, or was lost on the way
    Refused,  // the fresh connection was refused at once: the server's computer answers, nothing of the server does
    Server,  // it answers, but says nothing of the connection (not known, or not to be asked)
    Busy,    // the connection is there and the server works for it (or it carries data)
    Idle,    // the connection is there and nothing happens on it, now and a moment later
    Gone,    // the server does not know the connection
};
// Asks the server of the database at path, on the calling thread, about a call's connection: attaches a fresh
// connection (its server has seconds for it) and looks. attached is set once the fresh connection is made; the
// sockets it connects are attempt's, which the caller shuts down to end the question at once.
ServerAnswer askServer(const QString& path, const ConnectOptions& options, int seconds, const ServerQuestion& question,
                       std::atomic<bool>& attached) noexcept;
// For tests: the question asked otherwise than of the real server (attached is set once the fresh connection is
// made); an empty function asks the server again.
using ServerAsker = std::function<ServerAnswer(const QString& path, const ServerQuestion& question,
                                               std::atomic<bool>& attached)>;
void setServerAskerForTests(ServerAsker asker);

// The look a moment later, when the server is asked about a connection, that tells one that runs nothing from one
// whose answer is on its way.
inline constexpr int kSecondLookMs = 1000;

}  // namespace detail

}  // namespace quorvel::db
