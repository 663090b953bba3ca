// The window's thread while one of its calls to a database server waits (platform/ui/CallWait.h).
#include "platform/ui/CallWait.h"

#include <QCoreApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QTimerEvent>
#include <memory>
#include <typeinfo>
#include <vector>

#include "platform/db/CallWatch.h"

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

enum class During { Pass, Hold, Drop };

// What becomes of an event that reaches an object of the window's thread while a call waits.
During duringCall(QEvent::Type type)
{
    if (type == DeferredCall::kind()) return During::Hold;
    switch (type) {
    // Input that reaches the program other than through the window system (which keeps its own queued), the
    // active window and the focus, help requests, timers that fired all the same, the program's end: later.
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
    case QEvent::ShortcutOverride:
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
    // A socket notifier fires again while its socket has data; a drag refers to data that is gone later.
    case QEvent::SockAct:
    case QEvent::SockClose:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::DragLeave:
    case QEvent::Drop:
        return During::Drop;
    default:
        // What the screen needs (expose, paint, update requests, geometry, layout, polish, show and hide, style),
        // what Qt delivers for its own bookkeeping (children, deferred deletes, which it keeps back by itself) and
        // what cannot be held (a close that its sender decides on at once, a queued call of Qt's own).
        return During::Pass;
    }
}

struct Held {
    QPointer<QObject> receiver;
    std::unique_ptr<QEvent> event;
};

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
    }
    bool installed() const { return installed_; }
    bool waiting() const { return depth_ > 0; }

protected:
    bool eventFilter(QObject* receiver, QEvent* e) override
    {
        const QEvent::Type type = e->type();
        if (depth_ == 0) {
            if (type != DeferredCall::kind()) return false;
            static_cast<DeferredCall*>(e)->run();
            return true;
        }
        switch (duringCall(type)) {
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
        std::unique_ptr<QEvent> copy(e->clone());
        // An event whose copy would lose what it carries cannot be held: it goes through.
        if (!copy || typeid(*copy) != typeid(*e)) return false;
        held_.push_back({QPointer<QObject>(receiver), std::move(copy)});
        return true;
    }

private:
    void wait(db::CallInProgress& call)
    {
        if (!QCoreApplication::instance() || QCoreApplication::closingDown()) {
            // The program's end: no window to keep painted.
            while (!call.endedWithin(1000)) {
            }
            return;
        }
        ++depth_;
        QElapsedTimer clock;
        clock.start();
        bool busyCursor = false;
        const QEventLoop::ProcessEventsFlags flags =
            QEventLoop::ExcludeUserInputEvents | QEventLoop::ExcludeSocketNotifiers | QEventLoop::X11ExcludeTimers;
        // A call that ends within a slice leaves the windows as they were: nothing is handled for it.
        while (!call.endedWithin(kSliceMs)) {
            QCoreApplication::processEvents(flags);
            if (!busyCursor && clock.elapsed() >= kBusyCursorMs &&
                qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
                QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
                busyCursor = true;
            }
        }
        if (busyCursor) QGuiApplication::restoreOverrideCursor();
        if (--depth_ == 0) release();
    }

    // What was held goes back to the event queue, in its order, for the event loop the caller returns to.
    void release()
    {
        for (Held& h : std::exchange(held_, {}))
            if (h.receiver) QCoreApplication::postEvent(h.receiver, h.event.release());
    }

    bool installed_ = false;
    int depth_ = 0;
    std::vector<Held> held_;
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

}  // namespace quorvel::ui
