// The watch over calls to a database server, and the call thread that keeps the window's thread from waiting
// blocked on one (platform/db/CallWatch.h).
#include "platform/db/CallWatch.h"

#include <QThread>
#include <QtGlobal>
#include <chrono>
#include <cstdlib>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "platform/db/ConnectionLoss.h"
#include "platform/db/FbCall.h"
#include "platform/db/ServerPath.h"
#include "platform/os/TcpConnections.h"

namespace quorvel::db {

namespace {

using Clock = std::chrono::steady_clock;

qint64 nowMs() { return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count(); }

// The server a database path lies on ("host" or "host/port", as written, in one letter case); empty for a file.
QString serverOf(const QString& path)
{
    const auto server = serverPathOf(path);
    return server ? server->host.toLower() : QString();
}

// How long the watch gives a probe beyond its bound before it takes the probe's silence as its answer: the
// scheduling of a loaded machine, never the server's time.
constexpr int kProbeMarginMs = 1000;

// What a probe found; written by its own thread, read by the watch.
struct ProbeState {
    std::mutex lock;
    std::atomic<bool> attached{false};  // the fresh connection is made: the server answers
    bool done = false;
    detail::ServerAnswer answer = detail::ServerAnswer::None;
};

// The threads that may wait on a server, and the ports of the servers they wait on.
struct OnServer {
    std::mutex lock;
    std::condition_variable ended;
    int threads = 0;
    std::set<QString> ports;  // as the system writes a connection's peer: " 3050"
};
OnServer& onServer()
{
    static auto* o = new OnServer;  // lives to the end of the process, as its threads may
    return *o;
}

// At the process's end, after main: the connections such threads still wait on are shut down, and they are given
// a moment to return from the client library.
void endWaitsOnServers()
{
    OnServer& o = onServer();
    std::unique_lock<std::mutex> hold(o.lock);
    if (o.threads == 0) return;
    for (const os::TcpConnection& c : os::tcpConnections())
        for (const QString& port : o.ports)
            if (c.peer.endsWith(port)) os::shutDown(c);
    o.ended.wait_for(hold, std::chrono::seconds(2), [&] { return o.threads == 0; });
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

class Watch {
public:
    static Watch& instance()
    {
        static Watch* w = new Watch;  // lives to the end of the process, as its thread does
        return *w;
    }

    quint64 add(const Database* owner, Firebird::IAttachment* att, qint64 attachmentId, const QString& path,
                const ConnectOptions& options, detail::CallKind kind, int openTransactions,
                std::shared_ptr<detail::CallSignal> signal)
    {
        const std::lock_guard<std::mutex> hold(lock_);
        if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
        if (entries_.empty()) wake_.notify_one();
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
        e.action = currentAction();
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
        for (const Entry& e : entries_)
            if (e.id == id) return {e.aborted, e.reason};
        return {false, {}};
    }

    bool probing(quint64 id)
    {
        const std::lock_guard<std::mutex> hold(lock_);
        for (const Entry& e : entries_)
            if (e.id == id) return e.probing;
        return false;
    }

    void givenUp(quint64 id)
    {
        const std::lock_guard<std::mutex> hold(lock_);
        for (const Entry& e : entries_)
            if (e.id == id) tell(CallWatchEvent::Kind::GivenUp, e.path, e.started);
    }

    void abortOwner(const Database* owner)
    {
        const std::lock_guard<std::mutex> hold(lock_);
        for (Entry& e : entries_)
            if (e.owner == owner) abort(e, QStringLiteral("връзката е затворена от програмата"));
    }

    void remember(const Database* db, Firebird::IAttachment* att, const QString& path, qint64 id,
                  const ConnectOptions& options)
    {
        const std::lock_guard<std::mutex> hold(lock_);
        attachments_[db] = Attached{att, serverOf(path), path, id, options};
        silent_.erase(serverOf(path));  // it answers again
    }

    bool foundSilent(const QString& path, quint64 action, int withinMs, QString* reason)
    {
        const std::lock_guard<std::mutex> hold(lock_);
        const auto it = silent_.find(serverOf(path));
        if (it == silent_.end()) return false;
        if (!((action != 0 && action == it->second.action) || nowMs() - it->second.at < withinMs)) return false;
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
        Firebird::IAttachment* att = nullptr;
        qint64 attachmentId = 0;
        QString path;
        QString server;
        ConnectOptions options;
        detail::CallKind kind = detail::CallKind::Work;
        int openTransactions = 0;
        quint64 action = 0;  // the user's action the call belongs to (0: none)
        qint64 started = 0;  // the call's start
        qint64 since = 0;    // the call's start, or the server's last word that it works on the call
        bool probing = false;
        bool aborted = false;
        QString reason;
        std::shared_ptr<detail::CallSignal> signal;
    };
    struct Attached {
        Firebird::IAttachment* att = nullptr;
        QString server;
        QString path;
        qint64 id = 0;
        ConnectOptions options;
        bool cut = false;
    };
    // A question to a server: about a call (entry), or, after a goodbye that did not come, about the server alone.
    struct Probe {
        std::shared_ptr<ProbeState> state;
        qint64 started = 0;
        quint64 entry = 0;  // 0: about the server alone
        QString path;
        QString server;
        quint64 action = 0;
        qint64 callStarted = 0;
        qint64 silentBefore = 0;  // how long the call had gone without an answer when the probe started
    };
    struct Silence {
        qint64 at = 0;
        quint64 action = 0;
        QString reason;
    };
    struct Lost {
        ConnectOptions options;
        std::set<qint64> ids;
    };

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

    // Closes the client's side of a connection: a call on it returns at once with a network error, and so does
    // every later one. Called with the lock held, so that the attachment cannot be let go meanwhile.
    static void cut(Firebird::IAttachment* att) noexcept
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
        if (e.aborted) return;
        if (e.att) {
            cut(e.att);
            noteLostLocked(e.path, e.attachmentId, e.options);
        } else if (!e.signal) {
            return;  // nothing to close
        }
        e.aborted = true;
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
    // the same silence again.
    void abortServer(const QString& server, quint64 action, const QString& reason)
    {
        silent_[server] = Silence{nowMs(), action, reason};
        for (Entry& e : entries_)
            if (e.server == server) abort(e, reason);
        for (auto& [db, a] : attachments_) {
            if (a.server != server || a.cut) continue;
            a.cut = true;
            cut(a.att);
            noteLostLocked(a.path, a.id, a.options);
        }
    }

    void tell(CallWatchEvent::Kind kind, const QString& path, qint64 callStarted)
    {
        if (!observer_) return;
        try {
            observer_({kind, path, callStarted, nowMs()});
        } catch (...) {
        }
    }

    // Whether the watch asks about server now (alone: after a goodbye that did not come).
    bool probingServer(const QString& server, bool alone) const
    {
        for (const auto& [id, p] : probes_)
            if (p.server == server && (!alone || p.entry == 0)) return true;
        return false;
    }

    void startProbe(Probe p, const detail::ServerQuestion& question, const ConnectOptions& options, int seconds)
    {
        p.state = std::make_shared<ProbeState>();
        p.started = nowMs();
        tell(CallWatchEvent::Kind::Asked, p.path, p.callStarted);
        detail::ServerAsker fake;
        {
            const std::lock_guard<std::mutex> hold(asker().lock);
            fake = asker().fn;
        }
        // Its own thread, let go: a server that answers the first handshake and then falls silent could hold it,
        // and the watch does not wait for it beyond the probe's bound.
        std::thread([state = p.state, path = p.path, options, question, seconds, fake] {
            const detail::ThreadOnServer onServer(path);
            const detail::ServerAnswer answer = fake ? fake(path, question, state->attached)
                                                     : detail::askServer(path, options, seconds, question,
                                                                         state->attached);
            const std::lock_guard<std::mutex> hold(state->lock);
            state->done = true;
            state->answer = answer;
        }).detach();
        probes_[++lastProbe_] = std::move(p);
    }

    void askAbout(Entry& e, int seconds)
    {
        Probe p;
        p.entry = e.id;
        p.path = e.path;
        p.server = e.server;
        p.action = e.action;
        p.callStarted = e.started;
        p.silentBefore = nowMs() - e.since;
        e.probing = true;
        startProbe(std::move(p),
                   {e.attachmentId, e.kind == detail::CallKind::EndsTransaction, e.openTransactions}, e.options,
                   seconds);
    }

    // A goodbye that did not come: whether the server answers at all is asked at once, so that a silent one has
    // every other connection of this program to it closed now rather than after a silence of each.
    void askAboutServerOf(const Entry& e, int seconds)
    {
        if (probingServer(e.server, false) || silent_.count(e.server)) return;
        Probe p;
        p.path = e.path;
        p.server = e.server;
        p.action = e.action;
        p.callStarted = e.started;
        p.silentBefore = nowMs() - e.since;
        startProbe(std::move(p), {}, e.options, seconds);
    }

    // What a finished (or overdue) probe means for its call, or for the server alone.
    void conclude(const Probe& p, detail::ServerAnswer answer, bool late, qint64 now)
    {
        const qint64 silentFor = now - p.started + p.silentBefore;
        const auto entry = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.id == p.entry; });
        const bool forCall = p.entry != 0;
        if (forCall && (entry == entries_.end() || entry->aborted)) return;  // the call ended meanwhile
        if (forCall) entry->probing = false;
        if (late) {
            // The server attached the fresh connection: it answers, slowly. More time; asked again later.
            if (forCall) {
                entry->since = now;
                tell(CallWatchEvent::Kind::Late, p.path, p.callStarted);
            }
            return;
        }
        switch (answer) {
        case detail::ServerAnswer::Busy:
        case detail::ServerAnswer::Server:
            // A server at work for the call (or one that says nothing of the connection): more time.
            if (forCall) {
                entry->since = now;
                tell(CallWatchEvent::Kind::Busy, p.path, p.callStarted);
            }
            break;
        case detail::ServerAnswer::Idle:
        case detail::ServerAnswer::Gone:
            if (!forCall) break;
            abort(*entry, QStringLiteral("сървърът не отговори %1 s на тази връзка, а на нова връзка отговаря, "
                                         "без тя да изпълнява нещо (връзката е прекъсната по пътя); затворена е "
                                         "от програмата")
                              .arg((silentFor + 500) / 1000));
            tell(CallWatchEvent::Kind::Dead, p.path, p.callStarted);
            break;
        case detail::ServerAnswer::None:
            abortServer(p.server, p.action,
                        QStringLiteral("сървърът не отговори %1 s, нито на нова връзка (мрежата не пропуска "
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
            // Idle without calls; a look every tenth of a second while there are.
            if (entries_.empty() && probes_.empty()) wake_.wait(hold);
            else wake_.wait_for(hold, std::chrono::milliseconds(100));
            const qint64 now = nowMs();
            for (Entry& e : entries_) {
                if (e.aborted || e.probing) continue;
                if (e.kind == detail::CallKind::Closing) {
                    // A connection that is being closed is not worth a question of its own: its server had a moment
                    // to say goodbye, and whatever it holds of it ends with the socket.
                    if (!e.att || now - e.since < times_.closingMs) continue;
                    abort(e, QStringLiteral("сървърът не потвърди затварянето на връзката за %1 ms; връзката е "
                                            "затворена от програмата")
                                 .arg(times_.closingMs));
                    tell(CallWatchEvent::Kind::ClosingCut, e.path, e.started);
                    askAboutServerOf(e, times_.probeSeconds);
                    continue;
                }
                // While the server alone is being asked whether it answers at all, its verdict comes first.
                if (now - e.since >= times_.silentMs && !probingServer(e.server, true)) askAbout(e, times_.probeSeconds);
            }
            for (auto it = probes_.begin(); it != probes_.end();) {
                const Probe& p = it->second;
                bool done = false;
                detail::ServerAnswer answer = detail::ServerAnswer::None;
                {
                    const std::lock_guard<std::mutex> probeHold(p.state->lock);
                    done = p.state->done;
                    answer = p.state->answer;
                }
                const qint64 waited = now - p.started;
                const qint64 bound = times_.probeSeconds * 1000 + kProbeMarginMs;
                const bool attached = p.state->attached;
                // Not attached within the bound: no answer. Attached, its looks overdue: an answer that comes late.
                const bool overdue = attached ? waited > bound + detail::kSecondLookMs : waited > bound;
                if (!done && !overdue) {
                    ++it;
                    continue;
                }
                const Probe finished = p;
                if (!done) detail::leftBehind();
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
    std::map<QString, Silence> silent_;  // by server: found giving no answer, nothing attached to it since
    std::map<QString, Lost> lost_;       // by database path
    std::thread thread_;
    quint64 lastId_ = 0;
    CallWatchTimes times_;
    std::function<void(const CallWatchEvent&)> observer_;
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
        Waiter waiter(*this, job);
        if (!waiter.endedWithin(15)) {
            ++t_waiting;
            try {
                wait(waiter);
            } catch (...) {
                // A hook that fails leaves the call to be waited for plainly.
            }
            --t_waiting;
            while (!waiter.endedWithin(1000)) {
            }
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
        Waiter(CallThread& owner, Job& job) : owner_(owner), job_(job) {}
        bool endedWithin(int ms) override
        {
            std::unique_lock<std::mutex> hold(owner_.lock_);
            return owner_.finished_.wait_for(hold, std::chrono::milliseconds(std::max(0, ms)),
                                             [&] { return job_.done; });
        }

    private:
        CallThread& owner_;
        Job& job_;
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

// The hook of the calling thread; empty when it has none.
CallWaitHook hookOfThisThread()
{
    Hook& h = hook();
    const std::lock_guard<std::mutex> hold(h.lock);
    if (!h.fn || h.thread != std::this_thread::get_id()) return {};
    return h.fn;
}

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

WatchedCall::WatchedCall(const Database* owner, Firebird::IAttachment* att, qint64 attachmentId, const QString& path,
                         const ConnectOptions& options, CallKind kind, int openTransactions)
    : att_(att), signal_(std::make_shared<CallSignal>())
{
    if (att_) att_->addRef();
    id_ = Watch::instance().add(owner, att, attachmentId, path, options, kind, openTransactions, signal_);
}

WatchedCall::~WatchedCall()
{
    Watch::instance().remove(id_);
    if (att_) att_->release();
}

bool WatchedCall::aborted() const { return Watch::instance().abortedState(id_).first; }

bool WatchedCall::beingAsked() const { return Watch::instance().probing(id_); }

void WatchedCall::givenUp() const { Watch::instance().givenUp(id_); }

QString WatchedCall::abortReason() const { return Watch::instance().abortedState(id_).second; }

void rememberAttachment(const Database* db, Firebird::IAttachment* att, const QString& path, qint64 attachmentId,
                        const ConnectOptions& options)
{
    Watch::instance().remember(db, att, path, attachmentId, options);
}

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

ThreadOnServer::ThreadOnServer(const QString& path)
{
    OnServer& o = onServer();
    const std::lock_guard<std::mutex> hold(o.lock);
    ++o.threads;
    if (const auto server = serverPathOf(path)) {
        const qsizetype slash = server->host.lastIndexOf(QLatin1Char('/'));
        o.ports.insert(QLatin1Char(' ') + (slash < 0 ? QStringLiteral("3050") : server->host.mid(slash + 1)));
    }
}

void leftBehind()
{
    // The handlers of the process's end run in the reverse order of their registration: this one, registered after
    // the client library set up its own end (at its first attachment to a server), runs before it. Once is enough:
    // it waits for every thread still on a server.
    static std::once_flag registered;
    std::call_once(registered, [] { std::atexit(endWaitsOnServers); });
}

ThreadOnServer::~ThreadOnServer()
{
    OnServer& o = onServer();
    {
        const std::lock_guard<std::mutex> hold(o.lock);
        --o.threads;
    }
    o.ended.notify_all();
}

void setServerAskerForTests(ServerAsker fn)
{
    const std::lock_guard<std::mutex> hold(asker().lock);
    asker().fn = std::move(fn);
}

void forgetAttachment(const Database* db) noexcept { Watch::instance().forget(db); }

bool serverFoundSilent(const QString& path, quint64 action, int withinMs, QString* reason)
{
    return Watch::instance().foundSilent(path, action, withinMs, reason);
}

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

}  // namespace detail

}  // namespace quorvel::db
