// The window's thread while one of its calls to a database server waits (platform/ui/CallWait.h).
#include "platform/ui/CallWait.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QElapsedTimer>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QScopeGuard>
#include <QTimerEvent>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <deque>
#include <memory>
#include <optional>
#include <typeinfo>
#include <vector>

#include "platform/db/CallWatch.h"
#include "platform/os/TerminationSignals.h"
#include "platform/ui/HeldPostedEvents.h"
#include "platform/ui/Messages.h"

// Qt's entry for mouse input as a window system hands it over (the one its test library uses): the input the wait
// held for a window goes out through it, as the window system would have delivered it.
Q_GUI_EXPORT void qt_handleMouseEvent(QWindow* window, const QPointF& local, const QPointF& global,
                                      Qt::MouseButtons state, Qt::MouseButton button, QEvent::Type type,
                                      Qt::KeyboardModifiers mods, int timestamp);

namespace quorvel::ui {

namespace {

// How often the waiting thread looks at its windows, and when the busy cursor shows.
constexpr int kSliceMs = 20;
constexpr int kBusyCursorMs = 400;

// A queued call of the program (afterCalls): its own event, so that it can be held and delivered later like any
// other.
class DeferredCall final : public QEvent {
public:
    static QEvent::Type kind()
    {
        static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
        return type;
    }
    explicit DeferredCall(std::function<void()> fn) : QEvent(kind()), fn_(std::move(fn)) {}
    DeferredCall* clone() const override { return new DeferredCall(*this); }
    void run() const
    {
        if (fn_) fn_();
    }

protected:
    DeferredCall(const DeferredCall&) = default;

private:
    std::function<void()> fn_;
};

// The turn of the event loop that delivers what a call held.
QEvent::Type replayKind()
{
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

enum class During { Pass, Hold, Drop };

// Clicks, keys and the window manager's close: meant for a window as it stood when they came.
bool isInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::NonClientAreaMouseMove:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Shortcut:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::InputMethod:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::Close:
        return true;
    default:
        return false;
    }
}

// What becomes of an event that reaches an object of the window's thread while a call waits.
During duringCall(const QObject* receiver, const QEvent& e)
{
    const QEvent::Type type = e.type();
    if (type == DeferredCall::kind() || (isInput(type) && type != QEvent::Close)) return During::Hold;
    switch (type) {
    // The pointer's comings and goings, the active window and the focus, help requests, timers that fired all the
    // same, the program's end: later, as the input.
    case QEvent::HoverEnter:
    case QEvent::HoverLeave:
    case QEvent::HoverMove:
    case QEvent::Enter:
    case QEvent::Leave:
    case QEvent::ToolTip:
    case QEvent::WhatsThis:
    case QEvent::StatusTip:
    case QEvent::FocusIn:
    case QEvent::FocusOut:
    case QEvent::FocusAboutToChange:
    case QEvent::WindowActivate:
    case QEvent::WindowDeactivate:
    case QEvent::ActivationChange:
    case QEvent::ApplicationStateChange:
    case QEvent::ApplicationActivate:
    case QEvent::ApplicationDeactivate:
    case QEvent::Timer:
    case QEvent::Quit:
    // A polish Qt queued for a window walks the window's children; a call made by a child's destructor while the
    // window is being deleted would have it walk children already gone. Polishing waits like the rest.
    case QEvent::PolishRequest:
        return During::Hold;
    // A window the window manager shows again (from the taskbar) or hides: its handlers may read the database.
    // Shown or hidden by Qt itself, a widget is painted as it is.
    case QEvent::Show:
    case QEvent::Hide:
        return e.spontaneous() && receiver->isWidgetType() ? During::Hold : During::Pass;
    // The window manager's close (its button, Alt+F4) is held by the wait while it reads what the window system
    // sent (Waiting::eventFilter): the window closes once the call has ended. A close the program asks for (which
    // Qt delivers as the window system's too) is decided by its sender at once.
    case QEvent::Close:
        return During::Pass;
    // A socket notifier fires again while its socket has data; a drag refers to data that is gone later.
    case QEvent::SockAct:
    case QEvent::SockClose:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::DragLeave:
    case QEvent::Drop:
        return During::Drop;
    default:
        // What the screen needs (expose, paint, update requests, geometry, layout, style), what Qt delivers for its
        // own bookkeeping (children, deferred deletes, which it keeps back by itself), a widget asked whether it
        // takes a key itself (which changes nothing), and what cannot be held (a queued call of Qt's own where the
        // posted events cannot be held).
        return During::Pass;
    }
}

// The modal windows open now: what was held for a window waits while a box opened since is up.
std::vector<QPointer<QWidget>> openModals()
{
    std::vector<QPointer<QWidget>> out;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isModal() && w->isVisible()) out.emplace_back(w);
    return out;
}

// A click or a move of the mouse that came to a window, as the window system said it.
struct MouseInput {
    QPointF local, global;
    Qt::MouseButtons buttons;
    Qt::MouseButton button;
    Qt::KeyboardModifiers modifiers;
    ulong timestamp = 0;
};

struct Held {
    QPointer<QObject> receiver;
    std::unique_ptr<QEvent> event;
    std::optional<MouseInput> mouse;        // a window's mouse input: the window system says it again
    std::vector<QPointer<QWidget>> modals;  // the modal windows open when the call that held it ended
    // Text an input method composed (a dead key's letter, a composed one): the input method sends it to the box that
    // has the focus as it composes, and a click held before it has not moved the focus yet. It goes to the box of
    // that window that has the focus when it is delivered, after the click: the box it was typed into.
    QPointer<QWidget> composedFor;
};

// Whether receiver is, or lies within, window (a widget of it, or the window system's window of it).
bool belongsTo(const QObject* receiver, const QWidget* window)
{
    if (!receiver || !window) return false;
    if (receiver->isWidgetType()) return static_cast<const QWidget*>(receiver)->window() == window;
    if (receiver->isWindowType()) return window->windowHandle() == receiver;
    for (const QObject* o = receiver; o; o = o->parent())
        if (o == window) return true;
    return false;
}

class Waiting : public QObject {
public:
    static Waiting& instance()
    {
        static Waiting* w = new Waiting;  // lives as long as the program, as its filter does
        return *w;
    }

    void install()
    {
        if (installed_) return;
        installed_ = true;
        QCoreApplication::instance()->installEventFilter(this);
        db::setCallWaitHook([this](db::CallInProgress& call) { wait(call); });
        detail::findPostedEventsSource();
        // Any turn of an event loop reads what the window system kept during a call that could not read it.
        if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance())
            connect(dispatcher, &QAbstractEventDispatcher::awake, this, [this] {
                if (!taking_) leftWithWindowSystem_ = false;
            });
    }
    bool installed() const { return installed_; }
    bool waiting() const { return depth_ > 0; }

    // A box run while a call waits (BoxDuringCall): the input that came before it is taken first, for the windows
    // it was meant for.
    void openBox(QWidget* box)
    {
        if (std::find(boxes_.begin(), boxes_.end(), box) != boxes_.end()) return;
        takeInput();
        boxes_.emplace_back(box);
    }
    void closeBox(QWidget* box)
    {
        std::erase_if(boxes_, [box](const QPointer<QWidget>& b) { return !b || b == box; });
    }

protected:
    bool eventFilter(QObject* receiver, QEvent* e) override
    {
        const QEvent::Type type = e->type();
        if (type == replayKind()) {
            // Reached inside another call's wait (where posted events cannot be held), it comes again after that.
            replayScheduled_ = false;
            if (depth_ == 0) replay();
            return true;
        }
        if (depth_ == 0) {
            if (type == DeferredCall::kind()) {
                static_cast<DeferredCall*>(e)->run();
                return true;
            }
            // A box opened after a call went: what was held for the windows behind it goes now.
            if (type == QEvent::WindowUnblocked && !pending_.empty()) scheduleReplay();
            // The input read for the windows before a box blocks them: held as during a call.
            if (taking_ && ((isInput(type) && type != QEvent::Close) ||
                            (type == QEvent::Close && e->spontaneous() && receiver->isWindowType())))
                return hold(receiver, e);
            // Input that comes while what was held for the windows still waits for its turn goes after it, in its
            // order: a button let go just after the call, whose press was held, clicks once it is pressed.
            if (!pending_.empty() && !delivering_ && e->spontaneous() && isInput(type) && type != QEvent::Close &&
                !intoModalOpenedSince(receiver) && hold(receiver, e)) {
                queueAfterPending();
                return true;
            }
            if (leftWithWindowSystem_ && type == QEvent::Show && !e->spontaneous() && receiver->isWidgetType()) {
                auto* w = static_cast<QWidget*>(receiver);
                if (w->isWindow() && w->isModal()) takeInputBefore(w);
            }
            return false;
        }
        for (const QPointer<QWidget>& box : boxes_)
            if (belongsTo(receiver, box)) return false;
        // The program asked to end (SIGTERM, the session ending) is told in any event loop, a box's opened meanwhile
        // included: the box closes, and the program ends once the call has.
        if (os::TerminationSignals::isWatcher(receiver)) return false;
        // A modal window that code running meanwhile shows (a question, say) is a box of the wait: it can be answered,
        // and closed, while everything else stays held.
        if (type == QEvent::Show && !e->spontaneous() && receiver->isWidgetType()) {
            auto* w = static_cast<QWidget*>(receiver);
            if (w->isWindow() && w->isModal()) boxes_.emplace_back(w);
            return false;
        }
        // The window manager's close, read from the window system while the call waits: held like a click.
        if (type == QEvent::Close && readingWindowSystem_ && e->spontaneous() && receiver->isWindowType())
            return hold(receiver, e);
        switch (duringCall(receiver, *e)) {
        case During::Pass: return false;
        case During::Drop: return true;
        case During::Hold: break;
        }
        if (type == QEvent::Timer) {
            // A timer fires once after the call, however often it came due meanwhile.
            const int id = static_cast<QTimerEvent*>(e)->timerId();
            for (const Held& h : held_)
                if (h.receiver == receiver && h.event->type() == QEvent::Timer &&
                    static_cast<QTimerEvent*>(h.event.get())->timerId() == id)
                    return true;
        }
        return hold(receiver, e);
    }

private:
    // Keeps a copy of e for receiver, to be delivered after the call; false (the event goes through) when its copy
    // would lose what it carries.
    bool hold(QObject* receiver, QEvent* e)
    {
        if (receiver->isWindowType() && isMouse(e->type())) {
            // A copy of a mouse event shares its point with the pointing device's, which every later event changes:
            // what the window system said is kept, and said again after the call. A double click comes again with
            // its press.
            if (e->type() == QEvent::MouseButtonDblClick) return true;
            const auto* m = static_cast<const QMouseEvent*>(e);
            held_.push_back({QPointer<QObject>(receiver), std::make_unique<QEvent>(e->type()),
                             MouseInput{m->position(), m->globalPosition(), m->buttons(), m->button(), m->modifiers(),
                                        ulong(m->timestamp())},
                             {}, {}});
            return true;
        }
        std::unique_ptr<QEvent> copy(e->clone());
        if (!copy || typeid(*copy) != typeid(*e)) return false;
        QPointer<QWidget> composedFor;
        if (e->type() == QEvent::InputMethod && receiver->isWidgetType())
            composedFor = static_cast<QWidget*>(receiver)->window();
        held_.push_back({QPointer<QObject>(receiver), std::move(copy), std::nullopt, {}, composedFor});
        return true;
    }

    static bool isMouse(QEvent::Type type)
    {
        return type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease ||
               type == QEvent::MouseButtonDblClick || type == QEvent::MouseMove;
    }

    static bool terminationRequested() { return os::TerminationSignals::received() != 0; }

    void wait(db::CallInProgress& call)
    {
        if (!QCoreApplication::instance() || QCoreApplication::closingDown()) {
            // The program's end: no window to keep painted, and nobody to ask about a call that shows no sign.
            while (!call.endedWithin(100))
                if (call.needsDecision(nullptr)) call.decide(true);
            return;
        }
        if (depth_ == 0) {
            // Filters installed since see events before the last one installed: this one goes first again.
            QCoreApplication::instance()->removeEventFilter(this);
            QCoreApplication::instance()->installEventFilter(this);
        }
        ++depth_;
        // Where the posted events cannot be held, the event loop is not turned at all: it would deliver them. The
        // windows then repaint only what the program itself asked for, and the window system keeps the rest.
        const bool turning = detail::postedEventsCanBeHeld();
        std::optional<detail::PostedEventsHeld> posted;
        if (turning) posted.emplace([this] { deliverMeanwhile(); });
        QElapsedTimer clock;
        clock.start();
        bool busyCursor = false;
        bool turned = false;
        // Clicks and keys are read from the window system in their order with everything else it sends (a window
        // made active, the focus given to another), and held for the windows they came to, before a widget gets
        // them: a key typed into one window and one typed into another after a click there each reach their own.
        const QEventLoop::ProcessEventsFlags flags = QEventLoop::ExcludeSocketNotifiers | QEventLoop::X11ExcludeTimers;
        // A call that ends within a slice leaves the windows as they were: nothing is handled for it.
        while (!call.endedWithin(kSliceMs)) {
            if (turning) readWindowSystem(flags);
            else deliverMeanwhile();
            turned = true;
            if (!busyCursor && clock.elapsed() >= kBusyCursorMs &&
                qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
                QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
                busyCursor = true;
            }
            QString text;
            if (!call.needsDecision(&text)) continue;
            // Nothing proves the connection dead or alive: the doctor decides, in a box that closes by itself the
            // moment the call ends (its answer came) or the server is found at work for it. Where no box can be shown (no windows, no event loop to answer it with),
            // or the program is asked to end, the call is given up.
            if (!turning || terminationRequested() || !qobject_cast<QApplication*>(QCoreApplication::instance())) {
                call.decide(true);
                continue;
            }
            const bool giveUp = messageSink().giveUpWaiting(QStringLiteral("Внимание!"), text, [&call] {
                return terminationRequested() || call.endedWithin(0) || !call.needsDecision(nullptr);
            });
            // A call that ended meanwhile needs no decision: what it got stands.
            if (call.needsDecision(nullptr)) call.decide(giveUp || terminationRequested());
        }
        // The input the window system kept meanwhile is taken now, for the windows it was meant for: left with the
        // window system, it would go out at the next turn of any event loop, that of a box the caller opens next
        // included, where a click on a window behind the box would be lost and a key typed for the window would
        // answer the box.
        if (turned && turning) takeInput();
        // Where the event loop was not turned, the window system keeps that input until the next turn of a loop; a
        // box the caller opens first takes it before it blocks the windows (takeInputBefore).
        if (turned && !turning) leftWithWindowSystem_ = true;
        if (busyCursor) QGuiApplication::restoreOverrideCursor();
        posted.reset();
        // Input taken before a box (takeInputBefore) is released by that, past the box.
        if (--depth_ == 0 && !taking_) release();
    }

    // Handles what the window system sent, the held kinds of it held; a close the window manager asks for meanwhile
    // is held with it.
    void readWindowSystem(QEventLoop::ProcessEventsFlags flags)
    {
        const bool outer = std::exchange(readingWindowSystem_, boxes_.empty());
        QCoreApplication::processEvents(flags);
        readingWindowSystem_ = outer;
    }

    // Hands what the window system kept (clicks, keys, the window manager's close) to the windows it was meant for;
    // the filter holds it there, before a widget gets it. Posted events stay held.
    void takeInput()
    {
        if (!detail::postedEventsCanBeHeld()) return;
        if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance()) dispatcher->wakeUp();
        readWindowSystem(QEventLoop::ExcludeSocketNotifiers | QEventLoop::X11ExcludeTimers);
    }

    // What the event loop delivers of the posted events while a call waits: the requests that repaint and lay out
    // the windows, and whatever a box opened meanwhile needs.
    void deliverMeanwhile()
    {
        // The program's own code runs here (a paint, a box's handler): a window it closes closes at once.
        const bool outer = std::exchange(readingWindowSystem_, false);
        const auto restore = qScopeGuard([&] { readingWindowSystem_ = outer; });
        for (const QEvent::Type type : {QEvent::UpdateRequest, QEvent::UpdateLater, QEvent::LayoutRequest})
            QCoreApplication::sendPostedEvents(nullptr, type);
        for (const QPointer<QWidget>& box : std::vector<QPointer<QWidget>>(boxes_)) {
            if (!box) continue;
            QCoreApplication::sendPostedEvents(box, 0);
            for (QObject* part : box->findChildren<QObject*>()) QCoreApplication::sendPostedEvents(part, 0);
            if (QWindow* window = box->windowHandle()) QCoreApplication::sendPostedEvents(window, 0);
        }
    }

    // What was held goes out once the code that made the call has returned to the event loop (and after the modal
    // windows opened since, opening among them).
    void release(const QWidget* opening = nullptr)
    {
        boxes_.clear();
        if (held_.empty()) {
            if (!pending_.empty()) scheduleReplay();
            return;
        }
        std::vector<QPointer<QWidget>> modals = openModals();
        std::erase_if(modals, [opening](const QPointer<QWidget>& m) { return !m || m == opening; });
        for (Held& h : std::exchange(held_, {})) {
            h.modals = modals;
            pending_.push_back(std::move(h));
        }
        scheduleReplay();
    }

    // A modal box shown after a call that could not turn the event loop (posted events cannot be held there), before
    // any loop has turned since: the input the window system kept during the call is read now, before the box blocks
    // the windows it was meant for, held for them and delivered once the box is answered. (The box's own loop would
    // otherwise read it and drop it, a blocked window taking no input.) What the event loop delivers besides runs now,
    // as the box's loop would run it a moment later.
    void takeInputBefore(QWidget* box)
    {
        leftWithWindowSystem_ = false;
        taking_ = true;
        const auto done = qScopeGuard([this] { taking_ = false; });
        if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance()) dispatcher->wakeUp();
        QCoreApplication::processEvents(QEventLoop::ExcludeSocketNotifiers | QEventLoop::X11ExcludeTimers);
        taking_ = false;
        if (depth_ == 0) release(box);
    }

    void scheduleReplay()
    {
        if (replayScheduled_) return;
        replayScheduled_ = true;
        QCoreApplication::postEvent(QCoreApplication::instance(), new QEvent(replayKind()));
    }

    // Whether receiver lies within a modal window opened since what waits for its turn was held (a box the code
    // that made the call opened): its own input is the box's at once.
    bool intoModalOpenedSince(const QObject* receiver) const
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !belongsTo(receiver, modal)) return false;
        for (const QPointer<QWidget>& m : pending_.back().modals)
            if (m == modal) return false;
        return true;
    }

    // What was just held goes after what waits for its turn, in the same company of modal windows.
    void queueAfterPending()
    {
        const std::vector<QPointer<QWidget>> modals = pending_.back().modals;
        for (Held& h : std::exchange(held_, {})) {
            h.modals = modals;
            pending_.push_back(std::move(h));
        }
        scheduleReplay();
    }

    // Delivers what was held, in its order, as the window system would have: a modal box opened since the call
    // ended keeps it back until the box is gone (WindowUnblocked brings it here again).
    void replay()
    {
        while (!pending_.empty() && depth_ == 0) {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                bool openBefore = false;
                for (const QPointer<QWidget>& m : pending_.front().modals) openBefore = openBefore || m == modal;
                if (!openBefore) return;
            }
            Held h = std::move(pending_.front());
            pending_.pop_front();
            const bool outer = std::exchange(delivering_, true);
            deliver(h);
            delivering_ = outer;
        }
    }

    // A key that types text into a box (no Return, no shortcut, no key with Ctrl or Alt), or text from an input
    // method: what was typed, which must not be lost with a window the code hid meanwhile.
    static bool typesText(const QEvent& e)
    {
        if (e.type() == QEvent::InputMethod) return true;
        if (e.type() != QEvent::KeyPress && e.type() != QEvent::KeyRelease) return false;
        const auto& key = static_cast<const QKeyEvent&>(e);
        if (key.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
        const QString text = key.text();
        return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) { return c.isPrint(); });
    }

    static void deliver(Held& h)
    {
        QObject* to = h.receiver;
        if (h.composedFor) {
            // The box of its window that has the focus now, the clicks held before it delivered.
            QWidget* focus = h.composedFor->focusWidget();
            if (focus && focus->isVisible() && focus->isEnabled() && focus->testAttribute(Qt::WA_InputMethodEnabled))
                to = focus;
        }
        if (!to) return;
        if (isInput(h.event->type()) && !typesText(*h.event)) {
            // A click, a Return or a shortcut for a window that the code after the call closed or hid goes nowhere,
            // as the window system's would: it must not act on a window out of sight. What was typed into it is not
            // lost: it reaches its box all the same, which shows it once the window is shown again.
            if (to->isWidgetType() && !static_cast<QWidget*>(to)->isVisible()) return;
            if (to->isWindowType() && !static_cast<QWindow*>(to)->isVisible()) return;
        }
        // The window manager's close asked for meanwhile: the window is closed as its close button would have.
        if (h.event->type() == QEvent::Close && to->isWindowType()) {
            auto* window = static_cast<QWindow*>(to);
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (w->windowHandle() != window) continue;
                w->close();
                return;
            }
            window->close();
            return;
        }
        if (h.mouse) {
            const MouseInput& m = *h.mouse;
            qt_handleMouseEvent(static_cast<QWindow*>(to), m.local, m.global, m.buttons, m.button, h.event->type(),
                                m.modifiers, int(m.timestamp));
            return;
        }
        // What came from the window system goes out as it came (a handler tells a window shown again from the
        // taskbar from one the program shows).
        if (h.event->spontaneous()) QCoreApplication::instance()->notify(to, h.event.get());
        else QCoreApplication::sendEvent(to, h.event.get());
    }

    bool installed_ = false;
    int depth_ = 0;
    bool replayScheduled_ = false;
    bool readingWindowSystem_ = false;  // the wait reads what the window system sent, no box of its own open
    bool leftWithWindowSystem_ = false;  // a call that could not read the window system ended, no loop turned since
    bool taking_ = false;                // the input the window system kept is read before a box blocks its windows
    bool delivering_ = false;            // what was held is being delivered
    std::vector<Held> held_;
    std::deque<Held> pending_;
    std::vector<QPointer<QWidget>> boxes_;
};

}  // namespace

void keepWindowsPaintedDuringCalls() { Waiting::instance().install(); }

bool callUnderWay() { return Waiting::instance().waiting(); }

void afterCalls(QObject* context, std::function<void()> fn)
{
    QObject* to = context ? context : QCoreApplication::instance();
    if (!to) return;
    if (!Waiting::instance().installed()) {
        // A program without windows has no calls that wait in this way: a plain queued call.
        QMetaObject::invokeMethod(to, std::move(fn), Qt::QueuedConnection);
        return;
    }
    QCoreApplication::postEvent(to, new DeferredCall(std::move(fn)));
}

BoxDuringCall::BoxDuringCall(QWidget& box)
{
    if (!callUnderWay()) return;
    active_ = true;
    box_ = &box;
    Waiting::instance().openBox(&box);
    // The busy cursor of the wait is not the box's.
    QGuiApplication::setOverrideCursor(QCursor(Qt::ArrowCursor));
}

BoxDuringCall::~BoxDuringCall()
{
    if (!active_) return;
    QGuiApplication::restoreOverrideCursor();
    Waiting::instance().closeBox(box_);
}

}  // namespace quorvel::ui
