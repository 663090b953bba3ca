#pragma once
// SIGTERM and SIGINT (the desktop session ending, a service manager stopping the program, Ctrl+C in a terminal)
// as a Qt signal on the thread that made the object, so that a program can end the way it ends from its menu:
// open work rolled back, databases detached, the one-copy lock let go.
//
// The handler only writes the signal's number into a socket pair that the thread's event loop watches; all the
// work happens afterwards on that thread. A second request while the first is still being carried out ends
// the process at once, as the signal would by default.
//
// The Firebird client installs handlers of its own for both signals at its first attachment; from then on the
// program would no longer end on them. The handlers are therefore put back whenever the thread's event loop
// goes idle (reclaim()), and DeferredTermination holds them off around work that runs without a loop.

#include <QObject>
#include <csignal>

class QSocketNotifier;

namespace quorvel::os {

class TerminationSignals : public QObject {
    Q_OBJECT
public:
    // Installs the handlers; one object per process. Call it with the application object made.
    explicit TerminationSignals(QObject* parent = nullptr);
    // Gives both signals back their default action.
    ~TerminationSignals() override;

    // Puts the handlers back where another library has replaced them since; cheap when nothing changed.
    static void reclaim();
    // The signal that came first, 0 while none has.
    static int received();
    // Whether o is what watches for the signals (the notifier whose events must reach it in any event loop).
    static bool isWatcher(const QObject* o);

signals:
    void terminationRequested(int signalNumber);

private:
    void readPending();
    QSocketNotifier* notifier_ = nullptr;
};

// Holds SIGTERM and SIGINT back on the calling thread for its lifetime, for a unit of work that should end whole
// or not at all and runs without an event loop (threads started meanwhile inherit the hold). At its end the
// handlers are reclaimed and a signal that came meanwhile is delivered: received() then says which. Without a
// TerminationSignals object alive a held signal takes its default action at the end.
class DeferredTermination {
public:
    DeferredTermination();
    ~DeferredTermination();
    DeferredTermination(const DeferredTermination&) = delete;
    DeferredTermination& operator=(const DeferredTermination&) = delete;

private:
    sigset_t previous_;
};

}  // namespace quorvel::os
