#pragma once
// The events posted to the window thread's objects while one of its calls to a database server waits
// (platform/ui/CallWait.h): a queued call, a zero-time timer, a worker's signal, a deferred deletion. Such an event
// cannot be taken out of Qt's queue and put back later (a queued call cannot be copied), so the event loop is kept
// from delivering them: they stay in Qt's queue, in their order, and the event loop delivers them once the wait has
// ended, as it would have without it.
//
// The event loop delivers posted events from one source of its glib main loop (the event dispatcher Qt uses on Linux,
// for the X server and for the offscreen screen alike). That source is found by what it does, whatever Qt names it:
// it is the one that delivers an event posted to find it; and the hold is tried once before it is relied on (an
// event posted while held must stay in the queue, and come once the hold ends). While posted events are held, that
// source hands out only what a caller chooses (the requests that repaint and lay out the windows); it still tells
// the window system's source that the loop was woken, so the windows go on reading the X server.
//
// Where no such source is found (an event dispatcher without glib, QT_NO_GLIB=1), posted events cannot be held this
// way: the waiting thread must then not turn the event loop at all (platform/ui/CallWait.h).

#include <functional>

namespace quorvel::ui::detail {

// Finds the event loop's source of posted events and tries the hold (once, on the window's thread, with the
// application object in place): it turns the event loop a few times. False where the event dispatcher has no such
// source, or the hold does not keep a posted event back.
bool findPostedEventsSource();
// Whether posted events can be held now (the source found, and still the event dispatcher's).
bool postedEventsCanBeHeld();

// While an object lives, the window thread's event loop delivers no posted event itself: meanwhile is called on each
// of its turns instead, and delivers what may go out (QCoreApplication::sendPostedEvents for a receiver or a type).
// Held ones nest: the outermost decides. Does nothing where no source was found.
class PostedEventsHeld {
public:
    explicit PostedEventsHeld(std::function<void()> meanwhile);
    ~PostedEventsHeld();
    PostedEventsHeld(const PostedEventsHeld&) = delete;
    PostedEventsHeld& operator=(const PostedEventsHeld&) = delete;

    // Whether posted events are held now (false where no source was found).
    bool active() const { return active_; }

private:
    bool active_ = false;
};

}  // namespace quorvel::ui::detail
