#include "platform/ui/Windows.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QFontMetrics>
#include <QLayout>
#include <QMainWindow>
#include <QMargins>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <vector>

namespace quorvel::ui {

namespace {

// The room a window manager's title bar takes beside the title: the window's icon, its three buttons, the gaps.
constexpr int kTitleDecorations = 90;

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

// The window manager's frame around window; before it is first shown, the frame the main window has (the same
// manager decorates both alike).
QMargins frameMarginsOf(const QWidget* window)
{
    const QRect frame = window->frameGeometry();
    if (frame != window->geometry()) return marginsBetween(frame, window->geometry());
    const QWidget* anchor = anchorWindow();
    if (anchor && anchor != window && anchor->isVisible()) return marginsBetween(anchor->frameGeometry(), anchor->geometry());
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

// Moves the frame's top-left corner (a window's pos()) so that the frame lies in the room; right and bottom first,
// so that a window larger than the room keeps its title bar and left edge in reach.
void moveInto(QWidget* window, const QRect& room, const QMargins& m)
{
    const QSize outer = window->size().grownBy(m);
    QPoint to = window->pos();
    to.setX(std::max(room.left(), std::min(to.x(), room.right() + 1 - outer.width())));
    to.setY(std::max(room.top(), std::min(to.y(), room.bottom() + 1 - outer.height())));
    if (to != window->pos()) window->move(to);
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
    using QObject::QObject;
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (!o->isWidgetType()) return false;
        auto* w = static_cast<QWidget*>(o);
        if (e->type() == QEvent::Move) {
            settle(w);
            return false;
        }
        // A window the window manager shows again (restored from the task bar) keeps where the user has it.
        if (e->type() != QEvent::Show || e->spontaneous() || !placeable(w) || w == anchorWindow()) return false;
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

private:
    struct Placed {
        QPointer<QWidget> window;
        QPoint at;  // where its frame was put
        int corrections = 0;
    };

    // A window just placed, for a while: the window manager has yet to frame it, and may put it elsewhere.
    void remember(QWidget* w)
    {
        placed_.erase(std::remove_if(placed_.begin(), placed_.end(), [w](const Placed& p) { return !p.window || p.window == w; }),
                      placed_.end());
        placed_.push_back({w, w->pos()});
        // A window manager that puts the frame where it was asked moves nothing: the frame is looked at a little
        // later instead.
        for (int ms : {100, 400})
            QTimer::singleShot(ms, this, [this, w = QPointer<QWidget>(w)] {
                if (w) settle(w);
            });
        QTimer::singleShot(1500, this, [this, w = QPointer<QWidget>(w)] {
            placed_.erase(std::remove_if(placed_.begin(), placed_.end(), [&w](const Placed& p) { return p.window == w; }),
                          placed_.end());
        });
    }

    // Once framed, the window goes back where it was placed, kept in the room with the frame it really has.
    void settle(QWidget* w)
    {
        for (Placed& p : placed_) {
            if (p.window != w) continue;
            if (w->frameGeometry() == w->geometry() || p.corrections >= 3) return;
            ++p.corrections;
            if (w->pos() != p.at) w->move(p.at);
            keepOnScreen(w);
            p.at = w->pos();
            return;
        }
    }

    std::vector<Placed> placed_;
};

}  // namespace

void setPlacementAnchor(std::function<QWidget*()> anchor) { anchorSource() = std::move(anchor); }

int widthForTitle(const QWidget* window)
{
    if (window->windowTitle().isEmpty()) return 0;
    // Drawn bold, as the usual decorations draw it.
    QFont bold = window->font();
    bold.setBold(true);
    return QFontMetrics(bold).horizontalAdvance(window->windowTitle()) + kTitleDecorations;
}

QRect roomFor(const QWidget* window)
{
    QScreen* screen = QGuiApplication::screenAt(window->frameGeometry().center());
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

void centreOver(QWidget* window, QWidget* over)
{
    giveOpeningSize(window);
    const QRect room = roomFor(window);
    const QMargins m = frameMarginsOf(window);
    if (room.isValid()) fitInto(window, room, m);
    QRect area = room;
    if (over && over->isVisible() && over != window) {
        area = over->frameGeometry();
        if (room.intersects(area)) area &= room;
    }
    if (area.isValid()) {
        const QSize outer = window->size().grownBy(m);
        const QPoint to(area.left() + (area.width() - outer.width()) / 2, area.top() + (area.height() - outer.height()) / 2);
        // A window already where it belongs is not moved again: a second move of a window the window manager is
        // still framing lands it elsewhere.
        if (to != window->pos() || !window->testAttribute(Qt::WA_Moved)) window->move(to);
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

void placeWindowsOnShow(QApplication& app)
{
    static QPointer<Placement> placement;
    if (placement) return;
    placement = new Placement(&app);
    app.installEventFilter(placement);
}

void freeChildrenNamed(QWidget* owner, const QString& name)
{
    if (!owner) return;
    for (QWidget* old : owner->findChildren<QWidget*>(name, Qt::FindDirectChildrenOnly)) delete old;
}

}  // namespace quorvel::ui
