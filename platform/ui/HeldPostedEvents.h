#pragma once
// The events posted to the window thread's objects while one of its calls to a database server waits
// (platform/ui/CallWait.h): a queued call, a zero-time timer, a worker's signal, a deferred deletion. Such an event
// cannot be taken out of Qt's queue and put back later (a queued call cannot be copied), so the event loop is kept
// from delivering them: they stay in Qt's queue, in their order, and the event loop delivers them once the wait has
// ended, as it would have without it.
//
// The event loop delivers posted events from one source of its glib main loop (the event dispatcher Qt uses on Linux,
// for the X server and for the offscreen screen alike). While posted events are held, that source hands out only
// what a caller chooses (the requests that repaint and lay out the windows); it still tells the window system's
// source that the loop was woken, so the windows go on reading the X server.

#include <functional>

namespace quorvel::ui::detail {

// Finds the event loop's source of posted events (once, on the window's thread, with the application object in
// place): it turns the event loop once. False where the event dispatcher has no such source (then posted events go
// on being delivered while a call waits).
bool findPostedEventsSource();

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
