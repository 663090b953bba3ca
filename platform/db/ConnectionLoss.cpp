// A lost connection: letting go of the dead attachment, telling the caller, and attaching again at the next use.
#include "platform/db/ConnectionLoss.h"

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <atomic>
#include <chrono>
#include <mutex>

#include "platform/db/CallWatch.h"
#include "platform/db/Database.h"
#include "platform/db/FbCall.h"
#include "platform/db/Query.h"
#include "platform/db/ServerPath.h"
#include "platform/os/TerminationSignals.h"

namespace quorvel::db {

namespace {

struct Observer {
    std::mutex lock;
    std::function<void(const ConnectionEvent&)> fn;
};

Observer& observer()
{
    static Observer o;
    return o;
}

void tell(const ConnectionEvent& event) noexcept
{
    std::function<void(const ConnectionEvent&)> fn;
    {
        const std::lock_guard<std::mutex> hold(observer().lock);
        fn = observer().fn;
    }
    if (!fn) return;
    try {
        fn(event);
    } catch (...) {
        // A log that cannot be written must not turn a lost connection into something worse.
    }
}

qint64 monotonicMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

constexpr int kPauseMs = 300;  // between two attempts of one re-attach

std::atomic<quint64> g_lastAction{0};
thread_local int t_actionDepth = 0;
thread_local quint64 t_action = 0;

// Waits between two attempts as a call does (platform/db/CallWatch.h): on the window's thread its windows repaint
// and nothing else runs.
void pauseBetweenAttempts() { pauseAsCall(kPauseMs); }

}  // namespace

ActionScope::ActionScope()
{
    if (t_actionDepth++ == 0) t_action = ++g_lastAction;
}

ActionScope::~ActionScope()
{
    if (--t_actionDepth == 0) t_action = 0;
}

quint64 currentAction() { return t_action; }

void setConnectionObserver(std::function<void(const ConnectionEvent&)> fn)
{
    const std::lock_guard<std::mutex> hold(observer().lock);
    observer().fn = std::move(fn);
}

QString connectionLostText(const QString& path)
{
    static const QString kKept = QStringLiteral(
        " Въведеното в отворените прозорци е запазено: повторете действието, когато връзката се възстанови.");
    // The program asked to end (SIGTERM, the session ending) rolls back and closes every window: nothing typed stays.
    static const QString kEnding = QStringLiteral(
        " Програмата се затваря по искане на системата: незаписаното в отворените прозорци не се запазва.");
    const QString kept = os::TerminationSignals::received() != 0 ? kEnding : kKept;
    if (const auto server = serverPathOf(path)) {
        const QString file = QFileInfo(QString(server->file).replace(QLatin1Char('\\'), QLatin1Char('/'))).fileName();
        return QStringLiteral("Няма връзка със сървъра на базата данни %1 (база данни %2).").arg(server->host, file) +
               kept +
               QStringLiteral(" Ако това продължава, проверете дали сървърът работи и състоянието на локалната мрежа "
                              "и информирайте системния администратор.");
    }
    return QStringLiteral("Няма достъп до базата данни %1.").arg(QDir::toNativeSeparators(path)) + kept +
           QStringLiteral(" Ако това продължава, проверете дали файлът е на мястото си и дисковете на компютъра "
                          "и информирайте системния администратор.");
}

DbError Database::lossError(const QString& engineText) const
{
    return DbError::toldLoss(connectionLostText(path_), engineText, -902, isc_network_error);
}

void Database::noteLost(const DbError& cause) noexcept
{
    if (!attachment_) return;
    // The server may still hold the attachment (a silent network closes no socket): the next attach removes it.
    if (remote_) detail::noteLostAttachment(path_, attachmentId_, options_);
    for (Transaction* t : transactions_) {
        if (t->handle_ && !t->shared_ && t->work_) {
            t->lostWork_ = true;
            t->lostCause_ = cause.engineText();
        }
        for (Query* q : std::vector<Query*>(t->queries_)) q->closeLost(cause.engineText());
    }
    forceClose();
    lost_ = true;
    if (cause.isUnanswered()) {
        // The server gave no answer even to a new connection moments ago: the next use does not wait for it again
        // at once.
        reattachFailedAt_ = monotonicMs();
        reattachFailedAction_ = currentAction();
        reattachFailure_ = cause.engineText();
    }
    const qint64 now = monotonicMs();
    tell({ConnectionEvent::Kind::Lost, path_, cause.engineText(), now, now});
}

void Database::reattach()
{
    if (!lost_ || attachment_) return;
    // Never two at once: whatever could run during an attempt finds the database still lost.
    if (reattaching_) throw lossError(reattachFailure_);
    reattaching_ = true;
    const auto done = qScopeGuard([this] { reattaching_ = false; });
    // One action makes many statements: after a failed attempt they fail at once for a moment, instead of each
    // waiting again.
    const quint64 action = currentAction();
    if (reattachFailedAt_ != 0 && ((action != 0 && action == reattachFailedAction_) ||
                                   monotonicMs() - reattachFailedAt_ < kReattachQuietMs))
        throw lossError(reattachFailure_);
    // The watch found the server giving no answer and closed every connection to it: no new wait for the same
    // silence until the server answers the watch again.
    if (QString silence; detail::serverFoundSilent(path_, &silence)) {
        reattachFailedAt_ = monotonicMs();
        reattachFailedAction_ = action;
        reattachFailure_ = silence;
        throw lossError(silence);
    }
    const qint64 began = monotonicMs();
    for (;;) {
        try {
            // Each attempt waits for the server's first answer only as long as the attempts may go on.
            ConnectOptions options = options_;
            options.connectTimeoutSeconds =
                std::max(1, int((kReattachTryMs - (monotonicMs() - began)) / 1000));
            attachTo(path_, options, false, {});
        } catch (const DbError& e) {
            // A server that is restarting answers in a moment; one that refuses the account, or a file that is not
            // there, will not change within it.
            if (e.isConnectionLost() && monotonicMs() - began + kPauseMs < kReattachTryMs) {
                pauseBetweenAttempts();
                continue;
            }
            reattachFailedAt_ = monotonicMs();
            reattachFailedAction_ = action;
            reattachFailure_ = e.engineText();
            tell({ConnectionEvent::Kind::ReattachFailed, path_, e.engineText(), began, monotonicMs()});
            throw lossError(e.engineText());
        }
        break;
    }
    lost_ = false;
    reattachFailure_.clear();
    tell({ConnectionEvent::Kind::Reattached, path_, QString(), began, monotonicMs()});
}

}  // namespace quorvel::db
