#include "platform/ui/Windows.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QEvent>
#include <QFontMetrics>
#include <QLayout>
#include <QMainWindow>
#include <QMargins>
#include <QPointer>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <vector>

namespace quorvel::ui {

namespace {

// The room a window manager's title bar takes beside the title: the window's icon, its three buttons, the gaps
// (openbox's take 108 pixels).
constexpr int kTitleDecorations = 110;
// How long a window just placed waits for the window manager to frame it (a busy machine takes a while).
constexpr int kFramingWaitMs = 10000;

std::function<QWidget*()>& anchorSource()
{
    static std::function<QWidget*()> source;
    return source;
}

QWidget* anchorWindow() { return anchorSource() ? anchorSource()() : nullptr; }

QMargins marginsBetween(const QRect& frame, const QRect& inner)
{
    return {inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
            frame.bottom() - inner.bottom()};
}

// The frame the window manager has drawn around window, none while it has drawn none. The window's own handle
// knows it: QWidget::frameGeometry keeps the frame it first saw, often none at all. While the window manager is still
// making the frame, the handle may work one out from a frame not yet grown around the window: none either.
QMargins drawnFrame(const QWidget* window)
{
    const QMargins m = window->windowHandle() ? window->windowHandle()->frameMargins()
                                              : marginsBetween(window->frameGeometry(), window->geometry());
    if (m.left() < 0 || m.top() < 0 || m.right() < 0 || m.bottom() < 0) return {};
    return m;
}

// The window with its frame, where the window manager drew one.
QRect framed(const QWidget* window) { return window->geometry().marginsAdded(drawnFrame(window)); }

// The window manager's frame around window; before it is first framed, the frame the main window has (the same
// manager decorates both alike).
QMargins frameMarginsOf(const QWidget* window)
{
    const QMargins own = drawnFrame(window);
    if (!own.isNull()) return own;
    const QWidget* anchor = anchorWindow();
    if (anchor && anchor != window && anchor->isVisible()) return drawnFrame(anchor);
    return {};
}

// A window not shown yet gets the size its showing would give it (as QWidget::setVisible does).
void giveOpeningSize(QWidget* window)
{
    if (window->isVisible()) return;
    if (QLayout* l = window->layout()) l->activate();
    if (!window->testAttribute(Qt::WA_Resized)) {
        window->adjustSize();
        window->setAttribute(Qt::WA_Resized, false);
    }
}

// Makes window no larger than the room, as far as its minimum size lets it.
void fitInto(QWidget* window, const QRect& room, const QMargins& m)
{
    const QSize most(room.width() - m.left() - m.right(), room.height() - m.top() - m.bottom());
    const QSize size = window->size();
    if (size.width() <= most.width() && size.height() <= most.height()) return;
    const QSize smaller = size.boundedTo(most).expandedTo(window->minimumSize());
    if (smaller != size) window->resize(smaller);
}

// Where the frame's top-left corner is, m being the frame. Before the window is created its position is the frame's;
// afterwards QWidget::pos() subtracts the frame QWidget knows of, which may still be none.
QPoint frameCorner(const QWidget* window, const QMargins& m)
{
    if (!window->testAttribute(Qt::WA_WState_Created)) return window->pos();
    return window->geometry().topLeft() - QPoint(m.left(), m.top());
}

// Puts the frame's top-left corner at to. QWidget::move means the frame but counts with the frame QWidget knows of,
// which may still be none, and platforms differ in what they then take the point for: where the window landed is
// looked at with the frame m, and a miss is made good once.
void moveFrameTo(QWidget* window, const QPoint& to, const QMargins& m)
{
    window->move(to);
    if (!window->testAttribute(Qt::WA_WState_Created)) return;
    const QPoint miss = frameCorner(window, m) - to;
    if (!miss.isNull()) window->move(to - miss);
}

// Moves the frame's top-left corner so that the frame lies in the room; right and bottom first, so that a window
// larger than the room keeps its title bar and left edge in reach.
void moveInto(QWidget* window, const QRect& room, const QMargins& m)
{
    const QSize outer = window->size().grownBy(m);
    const QPoint at = frameCorner(window, m);
    QPoint to = at;
    to.setX(std::max(room.left(), std::min(to.x(), room.right() + 1 - outer.width())));
    to.setY(std::max(room.top(), std::min(to.y(), room.bottom() + 1 - outer.height())));
    if (to != at) moveFrameTo(window, to, m);
}

// The windows a rule places: not menus, drop-down lists, tool tips or the splash.
bool placeable(const QWidget* w)
{
    if (!w->isWindow() || w->testAttribute(Qt::WA_DontShowOnScreen)) return false;
    switch (w->windowType()) {
    case Qt::Window:
    case Qt::Dialog:
    case Qt::Tool:
    case Qt::Sheet:
        return true;
    default:
        return false;
    }
}

// A window at least as wide as its whole title needs, where its own widths allow.
void fitTitle(QWidget* window)
{
    const int wanted = widthForTitle(window);
    if (window->width() < wanted && window->maximumWidth() >= wanted) window->resize(wanted, window->height());
}

// A window shown while a box waits for its answer goes under the box again: the box holds the keyboard, and the
// doctor has to see what it asks.
void keepBoxAbove(QWidget* shown)
{
    QWidget* box = QApplication::activeModalWidget();
    if (!box || box == shown || box->isAncestorOf(shown) || shown->isModal()) return;
    QTimer::singleShot(0, box, [box = QPointer<QWidget>(box)] {
        if (!box || !box->isVisible()) return;
        box->raise();
        box->activateWindow();
    });
}

class Placement : public QObject {
public:
    explicit Placement(QObject* parent) : QObject(parent)
    {
        // The windows just placed are looked at every little while until the window manager has framed them and
        // left them alone: it may frame a window without moving it, or move it several times, and the program hears
        // of it late and out of order. Only a frame that has kept still since the last look is judged.
        look_.setInterval(100);
        connect(&look_, &QTimer::timeout, this, &Placement::lookAgain);
    }

    bool eventFilter(QObject* o, QEvent* e) override
    {
        // A window the window manager shows again (restored from the task bar) keeps where the user has it.
        if (e->type() != QEvent::Show || e->spontaneous() || !o->isWidgetType()) return false;
        auto* w = static_cast<QWidget*>(o);
        if (!placeable(w) || w == anchorWindow()) return false;
        fitTitle(w);
        if (w->testAttribute(Qt::WA_Moved)) {
            keepOnScreen(w);
            remember(w);
        } else if (qobject_cast<QDialog*>(w)) {
            // A dialog takes its size as it shows and centres itself on the window it belongs to; then it is kept in
            // the room.
            QTimer::singleShot(0, w, [this, w] {
                keepOnScreen(w);
                remember(w);
            });
        } else {
            centreOver(w, anchorWindow());
            remember(w);
        }
        keepBoxAbove(w);
        return false;
    }

    bool placing(const QWidget* w) const
    {
        return std::any_of(placed_.begin(), placed_.end(), [w](const Placed& p) { return p.window == w; });
    }

private:
    struct Placed {
        QPointer<QWidget> window;
        QPoint at;  // where its frame was put
        QElapsedTimer since;
        QRect seen;  // the frame at the last look
        int corrections = 0;
    };

    // A window just placed, for a while: the window manager has yet to frame it, and may put it elsewhere.
    void remember(QWidget* w)
    {
        forget(w);
        placed_.push_back({w, frameCorner(w, frameMarginsOf(w)), {}, {}, 0});
        placed_.back().since.start();
        if (!look_.isActive()) look_.start();
    }

    void forget(const QWidget* w)
    {
        placed_.erase(std::remove_if(placed_.begin(), placed_.end(), [w](const Placed& p) { return !p.window || p.window == w; }),
                      placed_.end());
    }

    void lookAgain()
    {
        std::vector<QPointer<QWidget>> done;
        for (Placed& p : placed_)
            if (!p.window || settle(p)) done.push_back(p.window);
        for (const QPointer<QWidget>& w : done) forget(w);
        if (placed_.empty()) look_.stop();
    }

    // Once framed, the window goes back where it was placed, kept in the room with the frame it really has; true
    // when it is done with (from then on it stays where the user puts it). A window manager that keeps undoing the
    // corrections, or that never frames the window (or none at all), is left to win.
    bool settle(Placed& p)
    {
        QWidget* w = p.window;
        const QMargins m = drawnFrame(w);
        if (!w->isVisible() || p.corrections >= 3 || p.since.elapsed() > kFramingWaitMs) return true;
        if (m.isNull()) return false;
        const QRect frame(frameCorner(w, m), w->size().grownBy(m));
        if (frame != p.seen) {
            p.seen = frame;
            return false;
        }
        const QRect room = roomFor(w);
        if (frame.topLeft() == p.at && (!room.isValid() || room.contains(frame))) return true;
        ++p.corrections;
        if (frame.topLeft() != p.at) moveFrameTo(w, p.at, m);
        keepOnScreen(w);
        p.at = frameCorner(w, m);
        p.seen = {};
        return false;
    }

    std::vector<Placed> placed_;
    QTimer look_;
};

// A turn of the mouse wheel over scrolling content scrolls it (see the header): a choice box or a date, time or
// number box there that does not have the keyboard lets the wheel pass on to what holds it, as a label does.
class WheelScrollsContent : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() != QEvent::Show && e->type() != QEvent::Wheel) return false;
        if (!qobject_cast<QComboBox*>(o) && !qobject_cast<QAbstractSpinBox*>(o)) return false;
        auto* box = static_cast<QWidget*>(o);
        if (!inScrollingContent(box)) return false;
        if (e->type() == QEvent::Show) {
            // Qt gives such a box the keyboard at a turn of the wheel, before the box sees the wheel: from now on
            // only a click or Tab does.
            if (box->focusPolicy() == Qt::WheelFocus) box->setFocusPolicy(Qt::StrongFocus);
            return false;
        }
        if (box->hasFocus()) return false;
        // Ignored, the wheel goes on to the box's parents and so to the scrolling area.
        e->ignore();
        return true;
    }

private:
    static bool inScrollingContent(const QWidget* w)
    {
        for (const QWidget* p = w->parentWidget(); p && !p->isWindow(); p = p->parentWidget())
            if (const auto* area = qobject_cast<const QScrollArea*>(p); area && area->widget() && area->widget()->isAncestorOf(w))
                return true;
        return false;
    }
};

}  // namespace

void setPlacementAnchor(std::function<QWidget*()> anchor) { anchorSource() = std::move(anchor); }

int widthForTitle(const QWidget* window)
{
    if (window->windowTitle().isEmpty()) return 0;
    // Drawn bold, as the usual decorations draw it.
    QFont bold = window->font();
    bold.setBold(true);
    // The window manager draws with a font of its own, which may run wider than the program's: a tenth to spare.
    return QFontMetrics(bold).horizontalAdvance(shownTitle(window)) * 11 / 10 + kTitleDecorations;
}

QString shownTitle(const QWidget* window)
{
    // Qt hands the window manager the title followed by the program's name ("Внимание! — Quorvel"), unless the
    // title already ends with it.
    const QString title = window->windowTitle();
    const QString program = QGuiApplication::applicationDisplayName();
    if (title.isEmpty() || program.isEmpty() || title.endsWith(program)) return title;
    return title + QStringLiteral(" \u2014 ") + program;
}

QRect roomFor(const QWidget* window)
{
    QScreen* screen = QGuiApplication::screenAt(framed(window).center());
    if (!screen) screen = window->screen();
    if (!screen) return {};
    QRect room = screen->availableGeometry();
    const auto* main = qobject_cast<const QMainWindow*>(anchorWindow());
    if (!main || main == window || !main->isVisible() || main->screen() != screen) return room;
    const QWidget* bar = main->menuWidget();
    if (!bar || !bar->isVisible()) return room;
    const int below = bar->mapToGlobal(QPoint(0, bar->height())).y();
    if (below > room.top() && below < room.bottom()) room.setTop(below);
    return room;
}

QSize mostSizeFor(const QWidget* window)
{
    const QRect room = roomFor(window);
    if (!room.isValid()) return {};
    const QMargins m = frameMarginsOf(window);
    return {room.width() - m.left() - m.right(), room.height() - m.top() - m.bottom()};
}

void centreOver(QWidget* window, QWidget* over)
{
    giveOpeningSize(window);
    const QRect room = roomFor(window);
    const QMargins m = frameMarginsOf(window);
    if (room.isValid()) fitInto(window, room, m);
    QRect area = room;
    if (over && over->isVisible() && over != window) {
        area = framed(over);
        if (room.intersects(area)) area &= room;
    }
    if (area.isValid()) {
        const QSize outer = window->size().grownBy(m);
        const QPoint to(area.left() + (area.width() - outer.width()) / 2, area.top() + (area.height() - outer.height()) / 2);
        // A window already where it belongs is not moved again: a second move of a window the window manager is
        // still framing lands it elsewhere.
        if (to != frameCorner(window, m) || !window->testAttribute(Qt::WA_Moved)) moveFrameTo(window, to, m);
    }
    if (room.isValid()) moveInto(window, room, m);
}

void keepOnScreen(QWidget* window)
{
    const QRect room = roomFor(window);
    if (!room.isValid()) return;
    const QMargins m = frameMarginsOf(window);
    fitInto(window, room, m);
    moveInto(window, room, m);
}

namespace {

QPointer<Placement>& placementOnShow()
{
    static QPointer<Placement> placement;
    return placement;
}

}  // namespace

void placeWindowsOnShow(QApplication& app)
{
    QPointer<Placement>& placement = placementOnShow();
    if (placement) return;
    placement = new Placement(&app);
    app.installEventFilter(placement);
}

bool isBeingPlaced(const QWidget* window)
{
    const QPointer<Placement>& placement = placementOnShow();
    return placement && window && placement->placing(window);
}

void scrollContentByWheel(QApplication& app)
{
    static QPointer<WheelScrollsContent> filter;
    if (filter) return;
    filter = new WheelScrollsContent(&app);
    app.installEventFilter(filter);
}

ScrollingContent::ScrollingContent(QWidget* content, QWidget* parent) : QScrollArea(parent)
{
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setWidget(content);
    // The content keeps the window's own background, as if it were not scrolled at all.
    viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    // The area itself is no stop of Tab: it shows nothing of its own, and Tab brings each field of it into sight.
    setFocusPolicy(Qt::NoFocus);
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) scrollContentByWheel(*app);
}

QSize ScrollingContent::sizeHint() const
{
    const QWidget* content = widget();
    if (!content) return QScrollArea::sizeHint();
    const int f = 2 * frameWidth();
    // Room for the vertical bar as well: a window made lower than its content then needs no sideways scrolling.
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    return content->sizeHint().expandedTo(content->minimumSizeHint()) + QSize(f + bar, f);
}

void openAtWholeSize(QWidget* window, QSize atLeast)
{
    if (QLayout* l = window->layout()) l->activate();
    window->resize(window->sizeHint().expandedTo(window->minimumSizeHint()).expandedTo(atLeast));
}

void freeChildrenNamed(QWidget* owner, const QString& name)
{
    if (!owner) return;
    for (QWidget* old : owner->findChildren<QWidget*>(name, Qt::FindDirectChildrenOnly)) delete old;
}

}  // namespace quorvel::ui
