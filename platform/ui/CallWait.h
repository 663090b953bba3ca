#pragma once
// What the window's thread does while one of its calls to a database server waits for the server (the data
// layer runs the call on a thread of its own, platform/db/CallWatch.h): the windows repaint, and no other code of
// the program runs, so that every answer the data layer gives is whole and no window changes under the code that
// waits.
//
// While a call waits, the thread handles only what the screen needs: expose, paint and update requests, the
// geometry and layout of the windows. The events posted to the program's objects (queued calls, zero-time timers,
// workers' signals and results, deferred deletions) stay in Qt's queue, in their order
// (platform/ui/HeldPostedEvents.h); timers and socket notifiers do not fire; clicks, keys and the window manager's
// close stay with the window system. Other events that reach the program's objects meanwhile (a change of the active
// window or the focus, a window shown again from the taskbar) are held.
//
// Once the call has ended, the input that came meanwhile is taken from the window system at once, for the window it
// was meant for (the one under the mouse, the one with the keyboard), and held with the rest before Qt hands it to a
// widget of that window: nothing moves the focus or closes a popup under the code that made the call. What was held
// is delivered in its order once that code has returned to the event loop, and not while a modal box opened since
// (by that code, say to tell a lost connection) is up: a click or a key meant for a window goes to that window once
// the box is answered, never to the box. Queued calls and workers' results that go through afterCalls() run likewise
// when no call waits. After a moment the busy cursor shows.
//
// Paint code must not call the database: such a call is refused (platform/db/CallWatch.h). A question that code
// running meanwhile asks is answered as usual (BoxDuringCall).

#include <QObject>
#include <QPointer>
#include <functional>

class QWidget;

namespace quorvel::ui {

// Installs the wait for the calling thread (the window's thread of a program with windows, once its application
// object exists).
void keepWindowsPaintedDuringCalls();

// Whether the window's thread waits for a call to a database server now.
bool callUnderWay();

// Runs fn on the window's thread once no call to a server waits there: from any thread, always later (queued).
// Nothing runs when context is destroyed first. What fn throws is shown like any error of an event.
void afterCalls(QObject* context, std::function<void()> fn);

// A modal box run while a call waits (a question asked by code that runs meanwhile): while the object lives, the box
// takes the mouse and the keyboard and gets what it needs from the event loop, while everything else stays held.
// The input that came before the box is taken first, for the windows it was meant for. Nothing when no call waits.
class BoxDuringCall {
public:
    explicit BoxDuringCall(QWidget& box);
    ~BoxDuringCall();
    BoxDuringCall(const BoxDuringCall&) = delete;
    BoxDuringCall& operator=(const BoxDuringCall&) = delete;

private:
    QPointer<QWidget> box_;
    bool active_ = false;
};

}  // namespace quorvel::ui
