// The events posted to the window thread's objects, held in Qt's queue while a call waits
// (platform/ui/HeldPostedEvents.h).
#include "platform/ui/HeldPostedEvents.h"

#include <glib.h>

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>

namespace quorvel::ui::detail {

namespace {

// How long the event loop may sleep while posted events are held (a box opened meanwhile runs a loop of its own,
// which then wakes this often to hand out what may go out).
constexpr int kTurnMs = 20;
// How many turns of the event loop the search for the source may take.
constexpr int kSearchTurns = 10;

struct Source {
    GSource* source = nullptr;                        // Qt's source of posted events; held by a reference
    QAbstractEventDispatcher* dispatcher = nullptr;   // the dispatcher it belongs to
    const GSourceFuncs* qtFuncs = nullptr;            // what the source does when nothing is held
    GSourceFuncs heldFuncs{};                         // what it does meanwhile
    int depth = 0;
    std::function<void()> meanwhile;
};

Source& theSource()
{
    static Source s;
    return s;
}

bool usable(const Source& s)
{
    return s.source && !g_source_is_destroyed(s.source) && s.dispatcher == QAbstractEventDispatcher::instance() &&
           s.qtFuncs && s.qtFuncs->prepare && s.qtFuncs->check;
}

// Qt's own preparation and check note whether the loop was woken since it last delivered posted events; the window
// system's source reads that note to know whether the X server sent something. Both still run, their verdict is
// ignored: the source never delivers on its own, it wakes every turn to hand out what may go out.
gboolean heldPrepare(GSource* source, gint* timeout)
{
    gint qtTimeout = -1;
    theSource().qtFuncs->prepare(source, &qtTimeout);
    if (timeout) *timeout = kTurnMs;
    return FALSE;
}

gboolean heldCheck(GSource* source)
{
    theSource().qtFuncs->check(source);
    return TRUE;
}

gboolean heldDispatch(GSource*, GSourceFunc, gpointer)
{
    if (const auto& meanwhile = theSource().meanwhile) meanwhile();
    return TRUE;
}

// Notes the glib source that is delivering the event it receives, and that it came.
class Probe final : public QObject {
public:
    static QEvent::Type kind()
    {
        static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
        return type;
    }
    bool delivered = false;
    GSource* source = nullptr;

protected:
    bool event(QEvent* e) override
    {
        if (e->type() != kind()) return QObject::event(e);
        delivered = true;
        source = g_main_current_source();
        return true;
    }
};

constexpr QEventLoop::ProcessEventsFlags kProbeTurn =
    QEventLoop::ExcludeUserInputEvents | QEventLoop::ExcludeSocketNotifiers | QEventLoop::X11ExcludeTimers;

// Turns the event loop until probe's event came, at most kSearchTurns times; whether it came.
bool turnUntilDelivered(const Probe& probe)
{
    for (int turn = 0; turn < kSearchTurns && !probe.delivered; ++turn) QCoreApplication::processEvents(kProbeTurn);
    return probe.delivered;
}

// The hold tried: an event posted while posted events are held stays in the queue while the loop turns, and comes
// once the hold ends.
bool holdKeepsEventsBack()
{
    Probe probe;
    {
        const PostedEventsHeld held([] {});
        QCoreApplication::postEvent(&probe, new QEvent(Probe::kind()));
        for (int turn = 0; turn < kSearchTurns; ++turn) QCoreApplication::processEvents(kProbeTurn);
    }
    const bool keptBack = !probe.delivered;
    return turnUntilDelivered(probe) && keptBack;
}

}  // namespace

bool postedEventsCanBeHeld() { return usable(theSource()); }

bool findPostedEventsSource()
{
    Source& s = theSource();
    if (usable(s)) return true;
    if (s.depth > 0 || !QCoreApplication::instance()) return false;
    if (s.source) g_source_unref(s.source);
    s = Source{};
    Probe probe;
    QCoreApplication::postEvent(&probe, new QEvent(Probe::kind()));
    turnUntilDelivered(probe);
    const GSourceFuncs* funcs = probe.source ? probe.source->source_funcs : nullptr;
    if (!funcs || !funcs->prepare || !funcs->check) {
        qWarning("The event loop delivers posted events from no glib source: a call to a database server waits "
                 "without turning the event loop");
        return false;
    }
    s.source = g_source_ref(probe.source);
    s.dispatcher = QAbstractEventDispatcher::instance();
    s.qtFuncs = funcs;
    s.heldFuncs = *funcs;
    s.heldFuncs.prepare = heldPrepare;
    s.heldFuncs.check = heldCheck;
    s.heldFuncs.dispatch = heldDispatch;
    if (!holdKeepsEventsBack()) {
        const char* name = g_source_get_name(s.source);
        qWarning("The event loop's source of posted events (%s) does not hold them: a call to a database server waits "
                 "without turning the event loop",
                 name ? name : "unnamed");
        g_source_unref(s.source);
        s = Source{};
        return false;
    }
    return true;
}

PostedEventsHeld::PostedEventsHeld(std::function<void()> meanwhile)
{
    Source& s = theSource();
    if (!usable(s)) return;
    active_ = true;
    if (s.depth++ > 0) return;
    s.meanwhile = std::move(meanwhile);
    s.source->source_funcs = &s.heldFuncs;
}

PostedEventsHeld::~PostedEventsHeld()
{
    if (!active_) return;
    Source& s = theSource();
    if (--s.depth > 0) return;
    s.source->source_funcs = s.qtFuncs;
    s.meanwhile = {};
    // The next turn of the loop delivers what was held, and the window system's source reads what came meanwhile.
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance()) dispatcher->wakeUp();
}

}  // namespace quorvel::ui::detail
