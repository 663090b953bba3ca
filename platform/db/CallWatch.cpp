// The watch over calls to a database server, and the call thread that keeps the window's thread from waiting
// blocked on one (platform/db/CallWatch.h).
#include "platform/db/CallWatch.h"

#include <QCoreApplication>
#include <QCursor>
#include <QEventLoop>
#include <QGuiApplication>
#include <QThread>
#include <QTimer>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/db/FbCall.h"

namespace quorvel::db {

namespace {

using Clock = std::chrono::steady_clock;

qint64 nowMs() { return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count(); }

// What a probe found; written by its own thread, read by the watch.
struct ProbeState {
    std::mutex lock;
    bool done = false;
    bool answered = false;
};

class Watch {
public:
    static Watch& instance()
    {
        static Watch* w = new Watch;  // lives to the end of the process, as its thread does
        return *w;
    }

    quint64 add(const Database* owner, Firebird::IAttachment* att, const QString& path, const ConnectOptions& options)
    {
        const std::lock_guard<std::mutex> hold(lock_);
        if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
        if (entries_.empty()) wake_.notify_one();
        Entry e;
        e.id = ++lastId_;
        e.owner = owner;
        e.att = att;
        e.path = path;
        e.options = options;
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

private:
    struct Entry {
        quint64 id = 0;
        const Database* owner = nullptr;
        Firebird::IAttachment* att = nullptr;
        QString path;
        ConnectOptions options;
        qint64 since = 0;  // the call's start, or the server's last answer to a probe
        bool aborted = false;
        QString reason;
    };
    struct Probe {
        std::shared_ptr<ProbeState> state;
        qint64 started = 0;
    };

    // Closes the client's side of the call's connection: the call returns at once with a network error. Called
    // with the lock held, so that the call cannot end (and its attachment go) meanwhile.
    static void abort(Entry& e, const QString& reason) noexcept
    {
        if (e.aborted || !e.att) return;
        e.aborted = true;
        e.reason = reason;
        try {
            detail::Status st;
            e.att->cancelOperation(&st, fb_cancel_abort);
        } catch (...) {
            // An attachment that is gone already needs no closing.
        }
    }

    void startProbe(const Entry& e, int seconds)
    {
        Probe p;
        p.state = std::make_shared<ProbeState>();
        p.started = nowMs();
        probes_[e.path] = p;
        // Its own thread, let go: a server that answers the first handshake and then falls silent could hold it,
        // and the watch does not wait for it beyond the probe's bound.
        std::thread([state = p.state, path = e.path, options = e.options, seconds] {
            const bool answered = detail::serverAnswers(path, options, seconds);
            const std::lock_guard<std::mutex> hold(state->lock);
            state->done = true;
            state->answered = answered;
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
            for (const Entry& e : entries_) {
                if (!e.att || e.aborted || now - e.since < times_.silentMs || probes_.count(e.path)) continue;
                startProbe(e, times_.probeSeconds);
            }
            for (auto it = probes_.begin(); it != probes_.end();) {
                bool done = false, answered = false;
                {
                    const std::lock_guard<std::mutex> probeHold(it->second.state->lock);
                    done = it->second.state->done;
                    answered = it->second.state->answered;
                }
                const bool late = now - it->second.started > times_.probeSeconds * 1000 + 2000;
                if (!done && !late) {
                    ++it;
                    continue;
                }
                const qint64 silentFor = now - it->second.started + times_.silentMs;
                for (Entry& e : entries_) {
                    if (e.path != it->first) continue;
                    if (done && answered) e.since = now;  // a busy server: its call is given more time
                    else
                        abort(e, QStringLiteral("сървърът не отговори %1 s, нито на нова връзка (мрежата не пропуска "
                                                "данни); връзката е затворена от програмата")
                                     .arg((silentFor + 500) / 1000));
                }
                it = probes_.erase(it);
            }
        }
    }

    std::mutex lock_;
    std::condition_variable wake_;
    std::vector<Entry> entries_;
    std::map<QString, Probe> probes_;
    std::thread thread_;
    quint64 lastId_ = 0;
    CallWatchTimes times_;
};

// The thread on which the window's thread has its calls to a server made. One thread: the calls of one program
// window are made one after the other, as they would be on the window's thread itself.
class CallThread {
public:
    static CallThread& instance()
    {
        static CallThread* t = new CallThread;  // lives to the end of the process, as its thread does
        return *t;
    }

    void run(const std::function<void()>& fn)
    {
        Job job;
        job.fn = &fn;
        {
            const std::lock_guard<std::mutex> hold(lock_);
            if (!thread_.joinable()) thread_ = std::thread([this] { serve(); });
            queue_.push_back(&job);
        }
        work_.notify_one();
        {
            // Most calls answer at once: the window's thread goes on without its event loop having run.
            std::unique_lock<std::mutex> hold(lock_);
            if (!finished_.wait_for(hold, std::chrono::milliseconds(15), [&] { return job.done; })) {
                hold.unlock();
                waitWithEvents(job);
            }
        }
        if (job.error) std::rethrow_exception(job.error);
    }

private:
    struct Job {
        const std::function<void()>* fn = nullptr;
        std::exception_ptr error;
        bool done = false;
        QEventLoop* loop = nullptr;  // the loop that waits for it, while it waits
    };

    void waitWithEvents(Job& job)
    {
        QEventLoop loop;
        bool busyCursor = false;
        QTimer slow;
        slow.setSingleShot(true);
        QObject::connect(&slow, &QTimer::timeout, &loop, [&busyCursor] {
            QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
            busyCursor = true;
        });
        slow.start(400);
        bool looped = false;
        for (;;) {
            {
                const std::lock_guard<std::mutex> hold(lock_);
                if (job.done) break;
                if (looped) job.loop = nullptr;
                else job.loop = &loop;
            }
            if (looped) {
                // The event loops of the thread were told to end (the program ends): the call is waited for
                // without them.
                std::unique_lock<std::mutex> hold(lock_);
                finished_.wait(hold, [&] { return job.done; });
                break;
            }
            loop.exec(QEventLoop::ExcludeUserInputEvents);
            looped = true;
        }
        {
            const std::lock_guard<std::mutex> hold(lock_);
            job.loop = nullptr;
        }
        if (busyCursor) QGuiApplication::restoreOverrideCursor();
    }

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
            if (job->loop) QMetaObject::invokeMethod(job->loop, &QEventLoop::quit, Qt::QueuedConnection);
            finished_.notify_all();
        }
    }

    std::mutex lock_;
    std::condition_variable work_, finished_;
    std::deque<Job*> queue_;
    std::thread thread_;
};

bool onWindowThread()
{
    QCoreApplication* app = QCoreApplication::instance();
    return app && app->thread() == QThread::currentThread() && !QCoreApplication::closingDown() &&
           qobject_cast<QGuiApplication*>(app) != nullptr;
}

}  // namespace

CallWatchTimes callWatchTimes() { return Watch::instance().times(); }

void setCallWatchTimes(const CallWatchTimes& times) { Watch::instance().setTimes(times); }

void abortCallsOf(const Database* db) noexcept { Watch::instance().abortOwner(db); }

namespace detail {

WatchedCall::WatchedCall(const Database* owner, Firebird::IAttachment* att, const QString& path,
                         const ConnectOptions& options)
    : id_(Watch::instance().add(owner, att, path, options))
{
}

WatchedCall::~WatchedCall() { Watch::instance().remove(id_); }

bool WatchedCall::aborted() const { return Watch::instance().abortedState(id_).first; }

QString WatchedCall::abortReason() const { return Watch::instance().abortedState(id_).second; }

void runOffWindow(const std::function<void()>& job)
{
    if (!onWindowThread()) {
        job();
        return;
    }
    CallThread::instance().run(job);
}

}  // namespace detail

}  // namespace quorvel::db
