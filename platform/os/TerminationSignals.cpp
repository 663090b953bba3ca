/*
 * Carries a termination signal from the handler to a Qt signal through state at file level, since
 * a signal handler is given no object. g_writeFd serves both as the handler's way out and as the
 * mark that the handlers are in place, which reclaim() and the destructor test first. The order
 * matters at both ends: the sockets exist before the handlers are installed, and the default
 * actions return before the sockets close.
 */
#include "platform/os/TerminationSignals.h"

#include <QAbstractEventDispatcher>
#include <QSocketNotifier>
#include <QThread>
#include <atomic>
#include <cerrno>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

namespace quorvel::os {

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT};

// Both written from the handler, which may run on any thread; lock-free atomics are safe there.
std::atomic<int> g_received{0};
std::atomic<int> g_writeFd{-1};
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void onTerminationSignal(int sig)
{
    int expected = 0;
    // Only the change from 0 succeeds. After SIGTERM has stored 15, a SIGINT finds 15 there and
    // takes this branch.
    if (!g_received.compare_exchange_strong(expected, sig)) {
        // Asked again while the first request is being carried out: end now.
        ::signal(sig, SIG_DFL);
        ::raise(sig);
        // Both signals are masked while the handler runs, so the raised one takes effect as the
        // handler returns.
        return;
    }
    // The interrupted code may be about to read errno from a call of its own, and the write below
    // can change it.
    const int saved = errno;
    const int fd = g_writeFd.load();
    if (fd >= 0) {
        const unsigned char byte = static_cast<unsigned char>(sig);
        // The socket does not block, so the handler cannot hang here; received() knows the signal
        // even if the write fails.
        [[maybe_unused]] const ssize_t n = ::write(fd, &byte, 1);
    }
    errno = saved;
}

void installHandler(int sig)
{
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    for (int s : kSignals) sigaddset(&action.sa_mask, s);
    action.sa_flags = SA_RESTART;
    ::sigaction(sig, &action, nullptr);
}

bool handlersInstalled() { return g_writeFd.load() >= 0; }

sigset_t terminationSet()
{
    sigset_t set;
    sigemptyset(&set);
    for (int s : kSignals) sigaddset(&set, s);
    return set;
}

int g_readFd = -1;
std::atomic<const QObject*> g_watcher{nullptr};

}  // namespace

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent)
{
    Q_ASSERT_X(!handlersInstalled(), "TerminationSignals", "one object per process");
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, fds) != 0) {
        qWarning("Termination signals cannot be watched: socketpair failed (%d)", errno);
        // g_writeFd stays at -1, so no handler is installed and both reclaim() and the destructor
        // do nothing.
        return;
    }
    g_readFd = fds[0];
    g_received.store(0);
    g_writeFd.store(fds[1]);
    notifier_ = new QSocketNotifier(g_readFd, QSocketNotifier::Read, this);
    g_watcher = notifier_;
    connect(notifier_, &QSocketNotifier::activated, this, &TerminationSignals::readPending);
    // Installed last, so that a signal arriving right away already finds the socket and its
    // notifier.
    for (int s : kSignals) installHandler(s);
    // Whatever a library installs while an event is handled is undone before the loop waits again.
    if (auto* dispatcher = QAbstractEventDispatcher::instance(thread()))
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, &TerminationSignals::reclaim);
}

TerminationSignals::~TerminationSignals()
{
    if (!handlersInstalled()) return;
    // Done before the sockets close, as a handler still in place could write into a descriptor
    // number reused for something else.
    for (int s : kSignals) ::signal(s, SIG_DFL);
    g_watcher = nullptr;
    delete notifier_;
    const int writeFd = g_writeFd.exchange(-1);
    ::close(writeFd);
    ::close(g_readFd);
    g_readFd = -1;
}

void TerminationSignals::reclaim()
{
    if (!handlersInstalled()) return;
    for (int s : kSignals) {
        struct sigaction current {};
        if (::sigaction(s, nullptr, &current) == 0 && current.sa_handler != onTerminationSignal) installHandler(s);
    }
}

int TerminationSignals::received() { return g_received.load(); }

bool TerminationSignals::isWatcher(const QObject* o) { return o && o == g_watcher.load(); }

void TerminationSignals::readPending()
{
    unsigned char byte = 0;
    // Reading until the socket is empty turns several waiting bytes into one emission with the
    // last number; a wake-up without a byte emits nothing.
    bool got = false;
    while (::read(g_readFd, &byte, 1) == 1) got = true;
    if (got) emit terminationRequested(byte);
}

DeferredTermination::DeferredTermination()
{
    const sigset_t set = terminationSet();
    pthread_sigmask(SIG_BLOCK, &set, &previous_);
}

DeferredTermination::~DeferredTermination()
{
    // Reclaimed while the signals are still blocked, so that one held back meets this program's
    // handler when the mask is lifted. The former mask is restored rather than both signals
    // unblocked, so an inner object does not end the hold of an outer one.
    TerminationSignals::reclaim();
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

}  // namespace quorvel::os
