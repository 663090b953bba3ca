// The watch over calls to a database server, and the call thread that keeps the window's thread from waiting
// blocked on one (platform/db/CallWatch.h).
#include "platform/db/CallWatch.h"

#include <QThread>
#include <QtGlobal>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/db/ConnectionLoss.h"
#include "platform/db/FbCall.h"
#include "platform/db/ServerPath.h"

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

// What a probe found; written by its own thread, read by the watch.
struct ProbeState {
    std::mutex lock;
    bool done = false;
    detail::ServerAnswer answer = detail::ServerAnswer::None;
};

class Watch {
public:
    static Watch& instance()
    {
        static Watch* w = new Watch;  // lives to the end of the process, as its thread does
        return *w;
    }

    quint64 add(const Database* owner, Firebird::IAttachment* att, qint64 attachmentId, const QString& path,
                const ConnectOptions& options, detail::CallKind kind)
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
        e.action = currentAction();
        e.since = nowMs();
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

    void abortOwner(const Database* owner)
    {
        const std::lock_guard<std::mutex> hold(lock_);
        for (Entry& e : entries_)
            if (e.owner == owner) abort(e, QStringLiteral("връзката е затворена от програмата"));
    }

    void remember(const Database* db, Firebird::IAttachment* att, const QString& path)
    {
        const std::lock_guard<std::mutex> hold(lock_);
        attachments_[db] = Attached{att, serverOf(path)};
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
        quint64 action = 0;  // the user's action the call belongs to (0: none)
        qint64 since = 0;  // the call's start, or the server's last word that it works on the call
        bool probing = false;
        bool aborted = false;
        QString reason;
    };
    struct Attached {
        Firebird::IAttachment* att = nullptr;
        QString server;
        bool cut = false;
    };
    struct Probe {
        std::shared_ptr<ProbeState> state;
        qint64 started = 0;
    };
    struct Silence {
        qint64 at = 0;
        quint64 action = 0;
        QString reason;
    };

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

    static void abort(Entry& e, const QString& reason) noexcept
    {
        if (e.aborted || !e.att) return;
        e.aborted = true;
        e.reason = reason;
        cut(e.att);
    }

    // Every connection of this program to the server: its calls under way and the attachments that wait for
    // their next call. Each finds its connection gone at once, instead of waiting for the same silence again.
    void abortServer(const QString& server, quint64 action, const QString& reason)
    {
        silent_[server] = Silence{nowMs(), action, reason};
        for (Entry& e : entries_)
            if (e.server == server) abort(e, reason);
        for (auto& [db, a] : attachments_) {
            if (a.server != server || a.cut) continue;
            a.cut = true;
            cut(a.att);
        }
    }

    void tell(CallWatchEvent::Kind kind, const QString& path)
    {
        if (!observer_) return;
        try {
            observer_({kind, path});
        } catch (...) {
        }
    }

    void startProbe(Entry& e, int seconds)
    {
        Probe p;
        p.state = std::make_shared<ProbeState>();
        p.started = nowMs();
        probes_[e.id] = p;
        e.probing = true;
        tell(CallWatchEvent::Kind::Asked, e.path);
        // Its own thread, let go: a server that answers the first handshake and then falls silent could hold it,
        // and the watch does not wait for it beyond the probe's bound.
        std::thread([state = p.state, path = e.path, options = e.options, id = e.attachmentId, seconds] {
            const detail::ServerAnswer answer = detail::askServer(path, options, seconds, id);
            const std::lock_guard<std::mutex> hold(state->lock);
            state->done = true;
            state->answer = answer;
        }).detach();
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
                if (!e.att || e.aborted || e.probing) continue;
                if (e.kind == detail::CallKind::Closing) {
                    // A connection that is being closed is not worth a question: its server had a moment to say
                    // goodbye, and whatever it holds of it ends with the socket.
                    if (now - e.since < times_.closingMs) continue;
                    abort(e, QStringLiteral("сървърът не потвърди затварянето на връзката за %1 ms; връзката е "
                                            "затворена от програмата")
                                 .arg(times_.closingMs));
                    tell(CallWatchEvent::Kind::ClosingCut, e.path);
                    continue;
                }
                if (now - e.since >= times_.silentMs) startProbe(e, times_.probeSeconds);
            }
            for (auto it = probes_.begin(); it != probes_.end();) {
                bool done = false;
                detail::ServerAnswer answer = detail::ServerAnswer::None;
                {
                    const std::lock_guard<std::mutex> probeHold(it->second.state->lock);
                    done = it->second.state->done;
                    answer = it->second.state->answer;
                }
                // The probe looks twice at a connection that runs nothing, a moment apart.
                const bool late = now - it->second.started > times_.probeSeconds * 1000 + 3000;
                if (!done && !late) {
                    ++it;
                    continue;
                }
                if (!done) answer = detail::ServerAnswer::None;
                const qint64 silentFor = now - it->second.started + times_.silentMs;
                const auto entry = std::find_if(entries_.begin(), entries_.end(),
                                                [id = it->first](const Entry& e) { return e.id == id; });
                it = probes_.erase(it);
                if (entry == entries_.end() || entry->aborted) continue;  // the call ended meanwhile
                entry->probing = false;
                switch (answer) {
                case detail::ServerAnswer::Busy:
                case detail::ServerAnswer::Server:
                    // A busy server (or one that says nothing of the connection): its call is given more time.
                    entry->since = now;
                    tell(CallWatchEvent::Kind::Busy, entry->path);
                    break;
                case detail::ServerAnswer::Idle:
                case detail::ServerAnswer::Gone:
                    abort(*entry, QStringLiteral("сървърът не отговори %1 s на тази връзка, а на нова връзка отговаря, "
                                                 "без тя да изпълнява нещо (връзката е прекъсната по пътя); "
                                                 "затворена е от програмата")
                                      .arg((silentFor + 500) / 1000));
                    tell(CallWatchEvent::Kind::Dead, entry->path);
                    break;
                case detail::ServerAnswer::None: {
                    const QString path = entry->path;
                    abortServer(entry->server, entry->action,
                                QStringLiteral("сървърът не отговори %1 s, нито на нова връзка (мрежата не пропуска "
                                               "данни); връзките с него са затворени от програмата")
                                    .arg((silentFor + 500) / 1000));
                    tell(CallWatchEvent::Kind::Unanswered, path);
                    break;
                }
                }
            }
        }
    }

    std::mutex lock_;
    std::condition_variable wake_;
    std::vector<Entry> entries_;
    std::map<quint64, Probe> probes_;  // by call
    std::map<const Database*, Attached> attachments_;
    std::map<QString, Silence> silent_;  // by server: found giving no answer, nothing attached to it since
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
                         const ConnectOptions& options, CallKind kind)
    : att_(att)
{
    if (att_) att_->addRef();
    id_ = Watch::instance().add(owner, att, attachmentId, path, options, kind);
}

WatchedCall::~WatchedCall()
{
    Watch::instance().remove(id_);
    if (att_) att_->release();
}

bool WatchedCall::aborted() const { return Watch::instance().abortedState(id_).first; }

QString WatchedCall::abortReason() const { return Watch::instance().abortedState(id_).second; }

void rememberAttachment(const Database* db, Firebird::IAttachment* att, const QString& path)
{
    Watch::instance().remember(db, att, path);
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
