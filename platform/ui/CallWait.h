#pragma once
// What the window's thread does while one of its calls to a database server waits for the server (the data
// layer runs the call on a thread of its own, platform/db/CallWatch.h): the windows repaint, and no other code of
// the program runs, so that every answer the data layer gives is whole and no window changes under the code that
// waits.
//
// While a call waits, the thread handles only what the screen needs: expose, paint and update requests, the
// geometry and layout of the windows. Clicks and keys stay queued by the window system (and so does the window
// manager's close); timers and socket notifiers do not fire. Other events that reach the program's objects
// meanwhile (a change of the active window, focus, input sent by the program itself) are held and delivered in
// their order once the call has ended. Queued calls and workers' results go through afterCalls(): they run when no
// call waits, after the code that made the call has returned to the event loop. After a moment the busy cursor
// shows.
//
// Paint code must not call the database: such a call is refused (platform/db/CallWatch.h).

#include <QObject>
#include <functional>

namespace quorvel::ui {

// Installs the wait for the calling thread (the window's thread of a program with windows, once its application
// object exists).
void keepWindowsPaintedDuringCalls();

// Whether the window's thread waits for a call to a database server now.
bool callUnderWay();

// Runs fn on the window's thread once no call to a server waits there: from any thread, always later (queued).
// Nothing runs when context is destroyed first. What fn throws is shown like any error of an event.
void afterCalls(QObject* context, std::function<void()> fn);

}  // namespace quorvel::ui
