// The watch over calls to a database server: its verdicts and the questions it asks a server for them, and the call
// thread that keeps the window's thread from waiting blocked on a call (platform/db/CallWatch.h).
#include "platform/db/CallWatch.h"

#include <QtGlobal>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include "platform/db/ClientApi.h"
#include "platform/db/ServerSockets.h"
#include "platform/os/TcpConnections.h"

namespace quorvel::db {

using namespace Firebird;

namespace {

using Clock = std::chrono::steady_clock;

qint64 nowMs() { return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count(); }

// The server a database path lies on ("host" or "host/port", as written, in one letter case); empty for a file.
QString serverOf(const QString& path)
{
    const auto server = serverPathOf(path);
    return server ? server->host.toLower() : QString();
}

// How long the watch gives a question beyond its bound before it takes the silence as its answer: the scheduling of
// a loaded machine, never the server's time.
constexpr int kProbeMarginMs = 1000;
// Between two questions to a server found giving no answer, while none of them is answered.
constexpr int kSilentServerPauseMs = 1000;

// ---------------------------------------------------------------------------------------------------------------
// The questions to a server.

// What the engine shows of an attachment: whether it is there; its state (active while the server runs a request of
// it: a statement, a commit that sorts and builds indexes, or a cursor left open for the client's next fetch); its
// statements running now, and those left open between two fetches (stalled: the server waits for the client); how
// many transactions it holds; and the pages it has read (what a server at work for it, reading a table, shows from
// one look to the next). For a child program's connection to the server's services: the attachments the server's
// services make (the server names no process of a workstation for them) from this computer's address, together.
struct AttachmentLook {
    bool known = false;
    bool active = false;
    int runningStatements = 0;
    int stalledStatements = 0;
    int transactions = 0;
    qint64 pageFetches = 0;
};

// The address part of what the server shows as an attachment's remote address ("192.0.2.10/50123": the port after the
// slash is that connection's own).
QByteArray hostOf(const QByteArray& address)
{
    const qsizetype slash = address.lastIndexOf('/');
    return slash < 0 ? address : address.left(slash);
}

// The columns of a look: the state, the running and the stalled statements, the transactions, the pages read.
constexpr const char* kLookColumns =
    "A.MON$STATE, (SELECT COUNT(*) FROM MON$STATEMENTS S WHERE S.MON$ATTACHMENT_ID = A.MON$ATTACHMENT_ID AND "
    "S.MON$STATE = 1), (SELECT COUNT(*) FROM MON$STATEMENTS S WHERE S.MON$ATTACHMENT_ID = A.MON$ATTACHMENT_ID AND "
    "S.MON$STATE = 2), (SELECT COUNT(*) FROM MON$TRANSACTIONS T WHERE T.MON$ATTACHMENT_ID = A.MON$ATTACHMENT_ID), "
    "COALESCE((SELECT I.MON$PAGE_FETCHES FROM MON$IO_STATS I WHERE I.MON$STAT_ID = A.MON$STAT_ID), 0)";

void addLook(AttachmentLook& look, const detail::SimpleMessage& out)
{
    look.known = true;
    look.active = look.active || out.get(0) == 1;
    look.runningStatements += int(out.get(1));
    look.stalledStatements += int(out.get(2));
    look.transactions += int(out.get(3));
    look.pageFetches += out.get(4);
}

AttachmentLook lookAt(IAttachment* a, const detail::ServerQuestion& question)
{
    return detail::call([&](ThrowStatusWrapper* st) {
        using Column = detail::SimpleMessage::Column;
        AttachmentLook found;
        ITransaction* t = a->startTransaction(st, 0, nullptr);
        if (question.attachmentId > 0) {
            detail::SimpleMessage in(st, 1), out(st, 5);
            in.set(0, question.attachmentId);
            const QByteArray sql = QByteArray("SELECT ") + kLookColumns +
                                   " FROM MON$ATTACHMENTS A WHERE A.MON$ATTACHMENT_ID = ?";
            IResultSet* rs =
                a->openCursor(st, t, 0, sql.constData(), 3, in.metadata(), in.data(), out.metadata(), nullptr, 0);
            if (rs->fetchNext(st, out.data()) == IStatus::RESULT_OK) addLook(found, out);
            rs->close(st);
            t->commit(st);
            return found;
        }
        // The attachments the server's services make, and the one asking, with where the server sees them from.
        detail::SimpleMessage out(st, {Column::Integer, Column::Integer, Column::Integer, Column::Integer,
                                       Column::Integer, Column::Integer, Column::Text});
        const QByteArray sql =
            QByteArray("SELECT ") + kLookColumns +
            ", IIF(A.MON$ATTACHMENT_ID = CURRENT_CONNECTION, 1, 0), CAST(SUBSTRING(COALESCE(A.MON$REMOTE_ADDRESS, '') "
            "FROM 1 FOR 200) AS VARCHAR(200) CHARACTER SET NONE) FROM MON$ATTACHMENTS A WHERE A.MON$ATTACHMENT_ID = "
            "CURRENT_CONNECTION OR (A.MON$REMOTE_PID IS NULL AND A.MON$REMOTE_PROCESS IS NULL AND A.MON$SYSTEM_FLAG = 0 "
            "AND A.MON$REMOTE_PROTOCOL IS NOT NULL)";
        IResultSet* rs = a->openCursor(st, t, 0, sql.constData(), 3, nullptr, nullptr, out.metadata(), nullptr, 0);
        QByteArray ownHost;
        std::vector<std::pair<QByteArray, AttachmentLook>> services;
        while (rs->fetchNext(st, out.data()) == IStatus::RESULT_OK) {
            if (out.get(5) == 1) {
                ownHost = hostOf(out.text(6));
                continue;
            }
            AttachmentLook one;
            addLook(one, out);
            services.emplace_back(hostOf(out.text(6)), one);
        }
        rs->close(st);
        t->commit(st);
        for (const auto& [host, look] : services) {
            if (ownHost.isEmpty() || host != ownHost) continue;
            found.known = true;
            found.active = found.active || look.active;
            found.runningStatements += look.runningStatements;
            found.stalledStatements += look.stalledStatements;
            found.transactions += look.transactions;
            found.pageFetches += look.pageFetches;
        }
        return found;
    });
}

// The server's answer to a statement on a fresh connection: that it answers at all, not only that it attaches.
void lookAtServer(IAttachment* a)
{
    detail::call([&](ThrowStatusWrapper* st) {
        detail::SimpleMessage out(st, 1);
        ITransaction* t = a->startTransaction(st, 0, nullptr);
        IResultSet* rs =
            a->openCursor(st, t, 0, "SELECT 1 FROM RDB$DATABASE", 3, nullptr, nullptr, out.metadata(), nullptr, 0);
        rs->fetchNext(st, out.data());
        rs->close(st);
        t->commit(st);
    });
}

// The connections whose traffic tells about the call asked about, by their system numbers: its own where they are
// known; else the workstation's connections to the peers of the calling thread's attempt (the fresh connection of a
// question), the attempt's own left out.
std::map<quint64, os::TcpConnection> connectionsOfTheCall(const std::vector<quint64>& own)
{
    const std::shared_ptr<detail::AttemptSockets> attempt = detail::currentAttempt();
    const std::vector<os::TcpConnection> all = os::tcpConnections();
    std::map<quint64, os::TcpConnection> found;
    if (!own.empty()) {
        for (const os::TcpConnection& c : all)
            if (std::find(own.begin(), own.end(), c.inode) != own.end()) found[c.inode] = c;
        return found;
    }
    std::set<QString> peers;
    for (const os::TcpConnection& c : all)
        if (attempt && attempt->owns(c.inode)) peers.insert(c.peer);
    for (const os::TcpConnection& c : all)
        if (peers.count(c.peer) && !attempt->owns(c.inode)) found[c.inode] = c;
    return found;
}

// What the engine shows of a call's connection, asked over the fresh connection a: a connection the engine shows at
// work (a statement running, or a request of it with no cursor waiting for the client's fetch: a commit that builds
// indexes), or whose commit (or roll-back) the server has not finished, is busy; one that it does not know is gone.
// A statement that ended a moment ago has its answer on the way: only a connection that still shows nothing a moment
// later, on which the server read no page meanwhile and on which nothing was sent or received, has lost it. The
// connection of a child program to the server's services is judged so too, its attachments together: the server
// reading pages for them is at work; none there at all, with nothing moving, is a connection that is gone.
detail::ServerAnswer lookAtCall(IAttachment* a, const detail::ServerQuestion& question)
{
    using detail::ServerAnswer;
    const auto judge = [&](const AttachmentLook& look) -> std::optional<ServerAnswer> {
        if (!look.known) return question.attachmentId > 0 ? std::optional(ServerAnswer::Gone) : std::nullopt;
        if (look.runningStatements > 0) return ServerAnswer::Busy;
        // The attachment is active also while a cursor of it waits for the client's next fetch: that is no work.
        // A service's own requests are the service's: only its statements and its reading tell.
        if (question.attachmentId > 0 && look.active && look.stalledStatements == 0) return ServerAnswer::Busy;
        if (question.endsTransaction && look.transactions >= question.openTransactions) return ServerAnswer::Busy;
        return std::nullopt;
    };
    const std::map<quint64, os::TcpConnection> first = connectionsOfTheCall(question.sockets);
    const AttachmentLook before = lookAt(a, question);
    ServerAnswer answer = judge(before).value_or(ServerAnswer::Idle);
    if (answer != ServerAnswer::Idle) return answer;
    std::this_thread::sleep_for(std::chrono::milliseconds(detail::kSecondLookMs));
    bool moving = false;
    for (const auto& [inode, c] : connectionsOfTheCall(question.sockets)) {
        const auto was = first.find(inode);
        if (was != first.end() && (was->second.received != c.received || was->second.acked != c.acked)) moving = true;
    }
    const AttachmentLook after = lookAt(a, question);
    answer = judge(after).value_or(ServerAnswer::Idle);
    if (answer != ServerAnswer::Idle) return answer;
    const bool reading = before.known && after.known && after.pageFetches != before.pageFetches;
    return moving || reading ? ServerAnswer::Busy : ServerAnswer::Idle;
}

struct Asker {
    std::mutex lock;
    detail::ServerAsker fn;
};
Asker& asker()
{
    static Asker a;
    return a;
}

// ---------------------------------------------------------------------------------------------------------------
// The watch.

// What a question found; written by its own thread, read by the watch.
struct ProbeState {
    std::mutex lock;
    std::atomic<bool> attached{false};  // the fresh connection is made: the server answers
    bool done = false;
    detail::ServerAnswer answer = detail::ServerAnswer::None;
    // The question's own sockets: shut down when the watch goes on without its answer, so that its thread ends.
    std::shared_ptr<detail::AttemptSockets> sockets = std::make_shared<detail::AttemptSockets>();
};

// The wait hook and the thread it belongs to.
struct Hook {
    std::mutex lock;
    CallWaitHook fn;
    std::thread::id thread;
};
Hook& hook()
{
    static Hook h;
    return h;
}

// The hook of the calling thread; empty when it has none.
CallWaitHook hookOfThisThread()
{
    Hook& h = hook();
    const std::lock_guard<std::mutex> hold(h.lock);
    if (!h.fn || h.thread != std::this_thread::get_id()) return {};
    return h.fn;
}

// The innermost watched call this thread waits for (0: none).
thread_local quint64 t_call = 0;

class Watch {
public:
    static Watch& instance()
    {
        static Watch* w = new Watch;  // lives to the end of the process, as its thread does
        return *w;
    }

    quint64 add(const Database* owner, IAttachment* att, qint64 attachmentId, const QString& path,
                const ConnectOptions& options, detail::CallKind kind, int openTransactions, bool askable,
                std::shared_ptr<detail::CallSignal> signal)
    {
        const std::lock_guard<std::mutex> hold(lock_);
        startThread();
        Entry e;
        e.id = ++lastId_;
        e.owner = owner;
        e.att = att;
        e.attachmentId = attachmentId;
        e.path = path;
        e.server = serverOf(path);
        e.options = options;
        e.kind = kind;
        e.openTransactions = openTransactions;
        e.askable = askable && kind != detail::CallKind::Tool;
        e.started = e.since = nowMs();
        e.signal = std::move(signal);
        entries_.push_back(std::move(e));
        return lastId_;
    }

    void remove(quint64 id)
    {
        const std::lock_guard<std::mutex> hold(lock_);
        std::erase_if(entries_, [id](const Entry& e) { return e.id == id; });
    }

    std::pair<bool, QString> abortedState(quint64 id)
    {
        const std::lock_guard<std::mutex> hold(lock_);
        if (const Entry* e = find(id)) return {e->aborted, e->reason};
        return {false, {}};
    }

    // An attachment not made within its connect time-out: its server gives no answer until it answers the watch.
    void givenUp(quint64 id)
    {
        const std::lock_guard<std::mutex> hold(lock_);
        const Entry* e = find(id);
        if (!e) return;
        if (!silent_.count(e->server))
            silent_[e->server] = Silence{QStringLiteral("сървърът не довърши свързването"), e->path, e->options};
        tell(CallWatchEvent::Kind::GivenUp, e->path, e->started);
        startThread();
    }

    void toolConnectionSeen(quint64 id, const std::vector<quint64>& sockets)
    {
        const std::lock_guard<std::mutex> hold(lock_);
        Entry* e = find(id);
        if (!e) return;
        e->toolSeen = true;
        e->sockets.insert(e->sockets.end(), sockets.begin(), sockets.end());
    }

    void heardFrom(quint64 id)
    {
        const std::lock_guard<std::mutex> hold(lock_);
        if (Entry* e = find(id); e && !e->probing) e->since = nowMs();
    }

    // The call's work has returned, with its answer or its error: nothing of the watch acts on it any more, and the
    // doctor is not asked about it.
    void ended(quint64 id)
    {
        const std::lock_guard<std::mutex> hold(lock_);
        Entry* e = find(id);
        if (!e) return;
        e->ended = true;
        e->undecided = false;
    }

    bool needsDecision(quint64 id, QString* text)
    {
        const std::lock_guard<std::mutex> hold(lock_);
        const Entry* e = find(id);
        if (!e || !e->undecided || e->aborted || e->ended) return false;
        if (text) *text = undecidedText(*e);
        return true;
    }

    void decide(quint64 id, bool giveUp)
    {
        const std::lock_guard<std::mutex> hold(lock_);
        Entry* e = find(id);
        if (!e || !e->undecided || e->aborted || e->ended) return;
        e->undecided = false;
        if (!giveUp) {
            // Asked again after its time, as a call that has just begun to wait.
            e->since = nowMs();
            return;
        }
        const QString server = e->server, path = e->path;
        const qint64 started = e->started;
        abortServer(server, QStringLiteral("сървърът не отговори на тази връзка %1 s, без нещо да показва, че тя е "
                                           "прекъсната или че сървърът работи по нея; връзките с него са затворени по "
                                           "решение на потребителя")
                                .arg((nowMs() - started + 500) / 1000));
        tell(CallWatchEvent::Kind::GivenUp, path, started);
    }

    void abortOwner(const Database* owner)
    {
        const std::lock_guard<std::mutex> hold(lock_);
        for (Entry& e : entries_)
            if (e.owner == owner) abort(e, QStringLiteral("връзката е затворена от програмата"));
    }

    void remember(const Database* db, IAttachment* att, const QString& path, qint64 id, const ConnectOptions& options,
                  const std::vector<quint64>& sockets)
    {
        const std::lock_guard<std::mutex> hold(lock_);
        const QString server = serverOf(path);
        attachments_[db] = Attached{att, server, path, id, options, false, sockets};
        answersAgain(server, path);
    }

    bool foundSilent(const QString& path, QString* reason)
    {
        const std::lock_guard<std::mutex> hold(lock_);
        const auto it = silent_.find(serverOf(path));
        if (it == silent_.end()) return false;
        if (reason) *reason = it->second.reason;
        return true;
    }

    void forget(const Database* db)
    {
        const std::lock_guard<std::mutex> hold(lock_);
        attachments_.erase(db);
    }

    void noteLost(const QString& path, qint64 id, const ConnectOptions& options)
    {
        const std::lock_guard<std::mutex> hold(lock_);
        noteLostLocked(path, id, options);
    }

    std::vector<qint64> lostOf(const QString& path)
    {
        const std::lock_guard<std::mutex> hold(lock_);
        const auto it = lost_.find(path);
        if (it == lost_.end()) return {};
        std::vector<qint64> ids;
        for (const qint64 id : it->second.ids)
            if (!isLive(path, id)) ids.push_back(id);
        return ids;
    }

    std::vector<detail::LostAttachments> lostBeside(const QString& path)
    {
        const std::lock_guard<std::mutex> hold(lock_);
        std::vector<detail::LostAttachments> found;
        const QString server = serverOf(path);
        for (const auto& [other, lost] : lost_) {
            if (other == path || serverOf(other) != server) continue;
            detail::LostAttachments l{other, lost.options, {}};
            for (const qint64 id : lost.ids)
                if (!isLive(other, id)) l.ids.push_back(id);
            if (!l.ids.empty()) found.push_back(std::move(l));
        }
        return found;
    }

    void forgetLost(const QString& path, const std::vector<qint64>& ids)
    {
        const std::lock_guard<std::mutex> hold(lock_);
        const auto it = lost_.find(path);
        if (it == lost_.end()) return;
        for (const qint64 id : ids) it->second.ids.erase(id);
        if (it->second.ids.empty()) lost_.erase(it);
    }

    bool earlierRunsRemoved(const QString& path)
    {
        const std::lock_guard<std::mutex> hold(lock_);
        return earlierRunsRemoved_.count(path) > 0;
    }
    void noteEarlierRunsRemoved(const QString& path)
    {
        const std::lock_guard<std::mutex> hold(lock_);
        earlierRunsRemoved_.insert(path);
    }

    CallWatchTimes times()
    {
        const std::lock_guard<std::mutex> hold(lock_);
        return times_;
    }
    void setTimes(const CallWatchTimes& t)
    {
        const std::lock_guard<std::mutex> hold(lock_);
        times_ = t;
    }
    void setObserver(std::function<void(const CallWatchEvent&)> observer)
    {
        const std::lock_guard<std::mutex> hold(lock_);
        observer_ = std::move(observer);
    }

private:
    struct Entry {
        quint64 id = 0;
        const Database* owner = nullptr;
        IAttachment* att = nullptr;
        qint64 attachmentId = 0;
        QString path;
        QString server;
        ConnectOptions options;
        detail::CallKind kind = detail::CallKind::Work;
        int openTransactions = 0;
        bool toolSeen = false;  // a Tool whose connections this process reads: asked about as a call
        std::vector<quint64> sockets;  // a Tool's connections, as this process reads them
        bool askable = false;  // a window waits for it: the doctor can decide about it
        qint64 started = 0;    // the call's start
        qint64 since = 0;      // the call's start, or the server's last word that it works on the call
        bool probing = false;
        bool undecided = false;  // nothing proved its connection dead or alive: the doctor decides
        bool ended = false;      // the work returned: no verdict concerns it any more
        bool aborted = false;
        QString reason;
        std::shared_ptr<detail::CallSignal> signal;
    };
    struct Attached {
        IAttachment* att = nullptr;
        QString server;
        QString path;
        qint64 id = 0;
        ConnectOptions options;
        bool cut = false;
        std::vector<quint64> sockets;  // its connection's
    };
    // A question to a server: about a call (entry), or about the server alone (after a goodbye that did not come,
    // or while it is found giving no answer).
    struct Probe {
        std::shared_ptr<ProbeState> state;
        qint64 started = 0;
        qint64 attachedAt = 0;  // when the watch saw the fresh connection made (0: not yet)
        quint64 entry = 0;      // 0: about the server alone
        QString path;
        QString server;
        ConnectOptions options;  // the account the question used: the next questions to a server found silent use it
        qint64 callStarted = 0;
        qint64 silentBefore = 0;  // how long the call had gone without an answer when the question was asked
    };
    // A server found giving no answer (or given up), with nothing of it answering since.
    struct Silence {
        QString reason;
        QString path;  // a database of it and the account, for the next question
        ConnectOptions options;
        qint64 nextQuestionAt = 0;
    };
    struct Lost {
        ConnectOptions options;
        std::set<qint64> ids;
    };

    void startThread()
    {
        if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
        wake_.notify_one();
    }

    Entry* find(quint64 id)
    {
        for (Entry& e : entries_)
            if (e.id == id) return &e;
        return nullptr;
    }

    // An attachment of this program the watch knows as live (remembered and not closed by it).
    bool isLive(const QString& path, qint64 id) const
    {
        for (const auto& [db, a] : attachments_)
            if (!a.cut && a.id == id && a.path == path) return true;
        return false;
    }

    void noteLostLocked(const QString& path, qint64 id, const ConnectOptions& options)
    {
        if (id <= 0 || !isServerPath(path)) return;
        Lost& l = lost_[path];
        l.options = options;
        l.ids.insert(id);
    }

    // What the doctor is told when nothing proves the call's connection dead or alive.
    static QString undecidedText(const Entry& e)
    {
        const auto server = serverPathOf(e.path);
        return QStringLiteral("Сървърът на базата данни %1 не отговаря от %2 s на това действие, а по него не се "
                              "вижда нито работа за него, нито прекъсната връзка. Въведеното в отворените прозорци "
                              "остава. Изчакайте още или прекъснете връзката със сървъра; след прекъсването "
                              "повторете действието, когато връзката се възстанови.")
            .arg(server ? server->host : e.path)
            .arg((nowMs() - e.started + 500) / 1000);
    }

    // Closes the client's side of a connection: a call on it returns at once with a network error, and so does
    // every later one. Called with the lock held, so that the attachment cannot be let go meanwhile.
    static void cut(IAttachment* att) noexcept
    {
        try {
            detail::Status st;
            att->cancelOperation(&st, fb_cancel_abort);
        } catch (...) {
            // An attachment that is gone already needs no closing.
        }
    }

    void abort(Entry& e, const QString& reason) noexcept
    {
        // A call that has returned is never cut: what it got stands (its connection goes only with every other one
        // of its server, as an attachment).
        if (e.aborted || e.ended) return;
        if (e.att) {
            cut(e.att);
            noteLostLocked(e.path, e.attachmentId, e.options);
        } else if (!e.signal) {
            return;  // nothing to close
        }
        e.aborted = true;
        e.undecided = false;
        e.reason = reason;
        if (e.signal) {
            {
                const std::lock_guard<std::mutex> hold(e.signal->lock);
                e.signal->closed = true;
            }
            e.signal->changed.notify_all();
        }
    }

    // Every connection of this program to the server: its calls under way, attachments being made included, and
    // the attachments that wait for their next call. Each finds its connection gone at once, instead of waiting for
    // the same silence again, and the next attachments to it fail at once until it answers the watch again.
    // path and options (a database of the server and its account) are kept for the watch's next questions when no
    // call to the server is under way any more (the server found silent after a goodbye that did not come).
    void abortServer(const QString& server, const QString& reason, QString path = {}, ConnectOptions options = {})
    {
        for (Entry& e : entries_) {
            if (e.server != server) continue;
            path = e.path;
            options = e.options;
            abort(e, reason);
        }
        for (auto& [db, a] : attachments_) {
            if (a.server != server || a.cut) continue;
            a.cut = true;
            cut(a.att);
            noteLostLocked(a.path, a.id, a.options);
        }
        if (!path.isEmpty()) silent_[server] = Silence{reason, path, options, nowMs() + kSilentServerPauseMs};
        else if (const auto it = silent_.find(server); it != silent_.end()) it->second.reason = reason;
    }

    void answersAgain(const QString& server, const QString& path)
    {
        if (!silent_.erase(server)) return;
        tell(CallWatchEvent::Kind::AnswersAgain, path, nowMs());
    }

    void tell(CallWatchEvent::Kind kind, const QString& path, qint64 callStarted)
    {
        if (!observer_) return;
        try {
            observer_({kind, path, callStarted, nowMs()});
        } catch (...) {
        }
    }

    bool probingServer(const QString& server) const
    {
        for (const auto& [id, p] : probes_)
            if (p.server == server) return true;
        return false;
    }

    void startProbe(Probe p, const detail::ServerQuestion& question, const ConnectOptions& options, int seconds)
    {
        p.state = std::make_shared<ProbeState>();
        p.started = nowMs();
        detail::ServerAsker fake;
        {
            const std::lock_guard<std::mutex> hold(asker().lock);
            fake = asker().fn;
        }
        // Its own thread: a server that answers the first handshake and then falls silent could hold it, and the
        // watch shuts its sockets down once it goes on without its answer. The program's end does not wait for it.
        detail::shutDownServerSocketsAtExit();
        std::thread([state = p.state, path = p.path, options, question, seconds, fake] {
            const detail::CountedServerThread counted;
            const detail::AttemptScope sockets(state->sockets);
            const detail::ServerAnswer answer = fake ? fake(path, question, state->attached)
                                                     : detail::askServer(path, options, seconds, question,
                                                                         state->attached);
            const std::lock_guard<std::mutex> hold(state->lock);
            state->done = true;
            state->answer = answer;
        }).detach();
        probes_[++lastProbe_] = std::move(p);
    }

    void askAbout(Entry& e)
    {
        Probe p;
        p.entry = e.id;
        p.path = e.path;
        p.server = e.server;
        p.options = e.options;
        p.callStarted = e.started;
        p.silentBefore = nowMs() - e.since;
        e.probing = true;
        tell(CallWatchEvent::Kind::Asked, p.path, p.callStarted);
        detail::ServerQuestion question{e.attachmentId, e.kind == detail::CallKind::EndsTransaction,
                                        e.openTransactions, e.toolSeen, e.sockets};
        // The connection of the call's attachment: what moves on it, and on no other, tells.
        if (const auto it = attachments_.find(e.owner); it != attachments_.end() && e.att && it->second.att == e.att)
            question.sockets = it->second.sockets;
        startProbe(std::move(p), question, e.options, times_.probeSeconds);
    }

    // Whether the server of a database answers at all: after a goodbye that did not come (so that a silent one has
    // every other connection of this program to it closed now rather than after a silence of each), and while it is
    // found giving no answer (so that it is known as soon as it answers again).
    void askAboutServer(const QString& server, const QString& path, const ConnectOptions& options, qint64 callStarted)
    {
        if (probingServer(server)) return;
        Probe p;
        p.path = path;
        p.server = server;
        p.options = options;
        p.callStarted = callStarted;
        startProbe(std::move(p), {}, options, times_.probeSeconds);
    }

    // What a finished (or overdue) question means for its call, or for the server alone. late: the fresh
    // connection was made, but the look did not come within its time.
    void conclude(const Probe& p, detail::ServerAnswer answer, bool late, qint64 now)
    {
        using detail::ServerAnswer;
        const qint64 silentFor = now - p.started + p.silentBefore;
        if (p.entry == 0) {
            const bool silent = silent_.count(p.server) > 0;
            if (!late && answer != ServerAnswer::None && (silent || answer != ServerAnswer::Refused)) {
                answersAgain(p.server, p.path);
            } else if (silent) {
                silent_[p.server].nextQuestionAt = now + kSilentServerPauseMs;
            } else if (!late) {
                abortServer(p.server,
                            QStringLiteral("сървърът не потвърди затварянето на връзка и не отговори на нова връзка "
                                           "(мрежата не пропуска данни); връзките с него са затворени от програмата"),
                            p.path, p.options);
                tell(CallWatchEvent::Kind::Unanswered, p.path, p.callStarted);
            }
            return;
        }
        Entry* entry = find(p.entry);
        if (!entry || entry->aborted || entry->ended) return;  // the call ended meanwhile
        entry->probing = false;
        if (late) {
            // The server attached the fresh connection, but its look did not come: nothing proves the call's
            // connection dead or alive. A window that waits for it lets the doctor decide; a call nobody waits for
            // at a window is given up.
            entry->since = now;
            if (entry->askable) {
                if (!entry->undecided) tell(CallWatchEvent::Kind::Undecided, p.path, p.callStarted);
                entry->undecided = true;
                return;
            }
            abortServer(p.server, QStringLiteral("сървърът не отговори %1 s на тази връзка, а на нова връзка отговори "
                                                 "само отчасти (мрежата пропуска малко данни); връзките с него са "
                                                 "затворени от програмата")
                                      .arg((silentFor + 500) / 1000));
            tell(CallWatchEvent::Kind::GivenUp, p.path, p.callStarted);
            return;
        }
        switch (answer) {
        case ServerAnswer::Busy:
        case ServerAnswer::Server:
            // A server at work for the call (or one that says nothing of the connection): more time.
            entry->since = now;
            entry->undecided = false;
            tell(CallWatchEvent::Kind::Busy, p.path, p.callStarted);
            break;
        case ServerAnswer::Idle:
        case ServerAnswer::Gone:
            abort(*entry, QStringLiteral("сървърът не отговори %1 s на тази връзка, а на нова връзка отговаря, "
                                         "без тя да изпълнява нещо (връзката е прекъсната по пътя); затворена е "
                                         "от програмата")
                              .arg((silentFor + 500) / 1000));
            tell(CallWatchEvent::Kind::Dead, p.path, p.callStarted);
            break;
        case ServerAnswer::None:
        case ServerAnswer::Refused:
            abortServer(p.server, QStringLiteral("сървърът не отговори %1 s, нито на нова връзка (мрежата не пропуска "
                                                 "данни); връзките с него са затворени от програмата")
                                      .arg((silentFor + 500) / 1000));
            tell(CallWatchEvent::Kind::Unanswered, p.path, p.callStarted);
            break;
        }
    }

    void run()
    {
        std::unique_lock<std::mutex> hold(lock_);
        for (;;) {
            // Idle without calls, questions and silent servers; a look every tenth of a second while there are.
            if (entries_.empty() && probes_.empty() && silent_.empty()) wake_.wait(hold);
            else wake_.wait_for(hold, std::chrono::milliseconds(100));
            const qint64 now = nowMs();
            for (Entry& e : entries_) {
                // The making of an attachment is bounded by its own connect time-out.
                if (e.aborted || e.ended || e.probing || e.kind == detail::CallKind::Attach) continue;
                if (e.kind == detail::CallKind::Closing) {
                    // A connection that is being closed is not worth a question of its own: its server had a moment
                    // to say goodbye, and whatever it holds of it ends with the socket.
                    if (!e.att || now - e.since < times_.closingMs) continue;
                    abort(e, QStringLiteral("сървърът не потвърди затварянето на връзката за %1 ms; връзката е "
                                            "затворена от програмата")
                                 .arg(times_.closingMs));
                    tell(CallWatchEvent::Kind::ClosingCut, e.path, e.started);
                    if (!silent_.count(e.server)) askAboutServer(e.server, e.path, e.options, e.started);
                    continue;
                }
                // One question at a time to a server: the next waits for the verdict of the one under way.
                if (now - e.since >= times_.silentMs && !probingServer(e.server)) askAbout(e);
            }
            for (const auto& [server, s] : silent_)
                if (now >= s.nextQuestionAt) askAboutServer(server, s.path, s.options, now);
            for (auto it = probes_.begin(); it != probes_.end();) {
                Probe& p = it->second;
                bool done = false;
                detail::ServerAnswer answer = detail::ServerAnswer::None;
                {
                    const std::lock_guard<std::mutex> probeHold(p.state->lock);
                    done = p.state->done;
                    answer = p.state->answer;
                }
                const bool attached = p.state->attached;
                if (attached && p.attachedAt == 0) p.attachedAt = now;
                // Not attached within its connect time-out: no answer. Attached, its look overdue: nothing either way.
                const bool overdue = attached ? now - p.attachedAt > times_.lookMs + kProbeMarginMs
                                              : now - p.started > times_.probeSeconds * 1000 + kProbeMarginMs;
                if (!done && !overdue) {
                    ++it;
                    continue;
                }
                if (!done) p.state->sockets->shutDown();  // the question's thread ends
                const Probe finished = p;
                it = probes_.erase(it);
                conclude(finished, done ? answer : detail::ServerAnswer::None, !done && attached, now);
            }
        }
    }

    std::mutex lock_;
    std::condition_variable wake_;
    std::vector<Entry> entries_;
    std::map<quint64, Probe> probes_;
    quint64 lastProbe_ = 0;
    std::map<const Database*, Attached> attachments_;
    std::map<QString, Silence> silent_;  // by server: found giving no answer, nothing of it answering since
    std::map<QString, Lost> lost_;       // by database path
    std::set<QString> earlierRunsRemoved_;  // by database path
    std::thread thread_;
    quint64 lastId_ = 0;
    CallWatchTimes times_;
    std::function<void(const CallWatchEvent&)> observer_;
};

// Calls the thread makes while it waits for one of its own: refused.
thread_local int t_waiting = 0;

// The thread on which the hook's thread has its calls to a server made. One thread: the calls of the program's
// windows are made one after the other, as they would be on the window's thread itself.
class CallThread {
public:
    static CallThread& instance()
    {
        static CallThread* t = new CallThread;  // lives to the end of the process, as its thread does
        return *t;
    }

    void run(const std::function<void()>& fn, const CallWaitHook& wait)
    {
        Job job;
        job.fn = &fn;
        {
            const std::lock_guard<std::mutex> hold(lock_);
            if (!thread_.joinable()) thread_ = std::thread([this] { serve(); });
            queue_.push_back(&job);
        }
        work_.notify_one();
        // Most calls answer at once: the thread goes on without having waited in any other way.
        Waiter waiter(*this, job, t_call);
        if (!waiter.endedWithin(15)) {
            ++t_waiting;
            try {
                wait(waiter);
            } catch (...) {
                // A hook that fails leaves the call to be waited for plainly; nobody can decide about it then.
            }
            --t_waiting;
            while (!waiter.endedWithin(100))
                if (waiter.needsDecision(nullptr)) waiter.decide(true);
        }
        if (job.error) std::rethrow_exception(job.error);
    }

private:
    struct Job {
        const std::function<void()>* fn = nullptr;
        std::exception_ptr error;
        bool done = false;
    };

    class Waiter final : public CallInProgress {
    public:
        Waiter(CallThread& owner, Job& job, quint64 call) : owner_(owner), job_(job), call_(call) {}
        bool endedWithin(int ms) override
        {
            std::unique_lock<std::mutex> hold(owner_.lock_);
            return owner_.finished_.wait_for(hold, std::chrono::milliseconds(std::max(0, ms)),
                                             [&] { return job_.done; });
        }
        bool needsDecision(QString* text) override
        {
            if (!call_ || endedWithin(0)) return false;
            return Watch::instance().needsDecision(call_, text);
        }
        void decide(bool giveUp) override
        {
            if (call_) Watch::instance().decide(call_, giveUp);
        }

    private:
        CallThread& owner_;
        Job& job_;
        quint64 call_;  // the watched call the job makes (0: work that is no call to a server)
    };

    void serve()
    {
        std::unique_lock<std::mutex> hold(lock_);
        for (;;) {
            work_.wait(hold, [&] { return !queue_.empty(); });
            Job* job = queue_.front();
            queue_.pop_front();
            hold.unlock();
            try {
                (*job->fn)();
            } catch (...) {
                job->error = std::current_exception();
            }
            hold.lock();
            job->done = true;
            finished_.notify_all();
        }
    }

    std::mutex lock_;
    std::condition_variable work_, finished_;
    std::deque<Job*> queue_;
    std::thread thread_;
};

}  // namespace

CallWatchTimes callWatchTimes() { return Watch::instance().times(); }

void setCallWatchTimes(const CallWatchTimes& times) { Watch::instance().setTimes(times); }

void setCallWatchObserver(std::function<void(const CallWatchEvent&)> observer)
{
    Watch::instance().setObserver(std::move(observer));
}

void abortCallsOf(const Database* db) noexcept { Watch::instance().abortOwner(db); }

void setCallWaitHook(CallWaitHook fn)
{
    Hook& h = hook();
    const std::lock_guard<std::mutex> hold(h.lock);
    h.fn = std::move(fn);
    h.thread = std::this_thread::get_id();
}

void runAsCall(const std::function<void()>& work) { detail::runOffWindow(work); }

void pauseAsCall(int ms)
{
    if (ms <= 0) return;
    runAsCall([ms] { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); });
}

namespace detail {

WatchedCall::WatchedCall(const Database* owner, IAttachment* att, qint64 attachmentId, const QString& path,
                         const ConnectOptions& options, CallKind kind, int openTransactions)
    : outer_(t_call), att_(att), signal_(std::make_shared<CallSignal>())
{
    if (att_) att_->addRef();
    id_ = Watch::instance().add(owner, att, attachmentId, path, options, kind, openTransactions,
                                bool(hookOfThisThread()), signal_);
    t_call = id_;
}

WatchedCall::~WatchedCall()
{
    t_call = outer_;
    Watch::instance().remove(id_);
    if (att_) att_->release();
}

bool WatchedCall::aborted() const { return Watch::instance().abortedState(id_).first; }

void WatchedCall::ended() const { Watch::instance().ended(id_); }

void WatchedCall::heardFrom() const { Watch::instance().heardFrom(id_); }

void WatchedCall::toolConnectionSeen(const std::vector<quint64>& sockets) const
{
    Watch::instance().toolConnectionSeen(id_, sockets);
}

void WatchedCall::givenUp() const { Watch::instance().givenUp(id_); }

bool WatchedCall::needsDecision(QString* text) const { return Watch::instance().needsDecision(id_, text); }

void WatchedCall::decide(bool giveUp) const { Watch::instance().decide(id_, giveUp); }

QString WatchedCall::abortReason() const { return Watch::instance().abortedState(id_).second; }

void rememberAttachment(const Database* db, IAttachment* att, const QString& path, qint64 attachmentId,
                        const ConnectOptions& options, const std::vector<quint64>& sockets)
{
    Watch::instance().remember(db, att, path, attachmentId, options, sockets);
}

void forgetAttachment(const Database* db) noexcept { Watch::instance().forget(db); }

void noteLostAttachment(const QString& path, qint64 attachmentId, const ConnectOptions& options)
{
    Watch::instance().noteLost(path, attachmentId, options);
}

std::vector<qint64> lostAttachmentsOf(const QString& path) { return Watch::instance().lostOf(path); }

std::vector<LostAttachments> lostAttachmentsBeside(const QString& path) { return Watch::instance().lostBeside(path); }

void forgetLostAttachments(const QString& path, const std::vector<qint64>& ids)
{
    Watch::instance().forgetLost(path, ids);
}

bool earlierRunsRemoved(const QString& path) { return Watch::instance().earlierRunsRemoved(path); }

void noteEarlierRunsRemoved(const QString& path) { Watch::instance().noteEarlierRunsRemoved(path); }

bool serverFoundSilent(const QString& path, QString* reason) { return Watch::instance().foundSilent(path, reason); }

void runOffWindow(const std::function<void()>& job)
{
    const CallWaitHook wait = hookOfThisThread();
    if (!wait) {
        job();
        return;
    }
    if (t_waiting > 0) {
        // Something ran while the thread waits for its call (a paint that reads the database): the connection and
        // the window belong to that call until it ends.
        qCritical("A database call was attempted while another call of the same thread waits for its server; refused");
        throw DbError::client(QStringLiteral("Програмна грешка: обръщение към базата данни, докато се чака друго."));
    }
    CallThread::instance().run(job, wait);
}

ServerAnswer askServer(const QString& path, const ConnectOptions& options, int seconds, const ServerQuestion& question,
                       std::atomic<bool>& attached) noexcept
{
    const auto began = std::chrono::steady_clock::now();
    IAttachment* a = nullptr;
    try {
        ConnectOptions o = options;
        o.connectTimeoutSeconds = std::max(1, seconds);
        a = call([&](ThrowStatusWrapper* st) { return openAttachment(st, path, o, nullptr); });
    } catch (const DbError& e) {
        // The client library reports a handshake that timed out as a rejected connection: an error that came only
        // with the time-out is no answer. A refusal of the account, a missing file or any other prompt answer of the
        // engine tells that the server is there; a connection refused at once tells only that its computer is.
        const auto took = std::chrono::steady_clock::now() - began;
        if (took >= std::chrono::milliseconds(std::max(1, seconds) * 1000 - 300)) return ServerAnswer::None;
        return e.isConnectionLost() ? ServerAnswer::Refused : ServerAnswer::Server;
    } catch (...) {
        return ServerAnswer::None;
    }
    attached = true;
    ServerAnswer answer = ServerAnswer::Server;
    try {
        if (question.attachmentId <= 0 && !question.tool) lookAtServer(a);
        else answer = lookAtCall(a, question);
    } catch (const DbError& e) {
        // The fresh connection lost on the way answers nothing; any other error is the server's own answer, which
        // only says nothing of the connection.
        answer = e.isConnectionLost() ? ServerAnswer::None : ServerAnswer::Server;
    } catch (...) {
        answer = ServerAnswer::Server;
    }
    try {
        call([&](ThrowStatusWrapper* st) { a->detach(st); });
    } catch (...) {
        a->release();
    }
    return answer;
}

void setServerAskerForTests(ServerAsker fn)
{
    const std::lock_guard<std::mutex> hold(asker().lock);
    asker().fn = std::move(fn);
}

}  // namespace detail

}  // namespace quorvel::db
