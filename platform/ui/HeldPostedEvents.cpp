// The events posted to the window thread's objects, held in Qt's queue while a call waits
// (platform/ui/HeldPostedEvents.h).
#include "platform/ui/HeldPostedEvents.h"

#include <glib.h>

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>

namespace quorvel::ui::detail {

namespace {

// The name Qt gives the glib source from which its event dispatcher delivers posted events.
constexpr const char* kPostedEventsSourceName = "[Qt] GPostEventSource";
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

// Notes the glib source that is delivering the event it receives.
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
        GSource* current = g_main_current_source();
        if (current && g_strcmp0(g_source_get_name(current), kPostedEventsSourceName) == 0) source = current;
        return true;
    }
};

}  // namespace

bool findPostedEventsSource()
{
    Source& s = theSource();
    if (usable(s)) return true;
    if (s.depth > 0 || !QCoreApplication::instance()) return false;
    if (s.source) g_source_unref(s.source);
    s = Source{};
    Probe probe;
    QCoreApplication::postEvent(&probe, new QEvent(Probe::kind()));
    for (int turn = 0; turn < kSearchTurns && !probe.delivered; ++turn)
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::ExcludeSocketNotifiers |
                                        QEventLoop::X11ExcludeTimers);
    if (!probe.source) {
        qWarning("The event loop has no glib source of posted events: queued calls are not held while a database "
                 "call waits");
        return false;
    }
    s.source = g_source_ref(probe.source);
    s.dispatcher = QAbstractEventDispatcher::instance();
    s.qtFuncs = probe.source->source_funcs;
    s.heldFuncs = *s.qtFuncs;
    s.heldFuncs.prepare = heldPrepare;
    s.heldFuncs.check = heldCheck;
    s.heldFuncs.dispatch = heldDispatch;
    return usable(s);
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
