#include "app/WindowManager.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QHash>
#include <QScreen>
#include <QThread>
#include <QWindow>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>

#include "platform/ui/Windows.h"

namespace quorvel::test::wm {

namespace {

xcb_connection_t* connection()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_window_t root(xcb_connection_t* c) { return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root; }

xcb_atom_t atom(xcb_connection_t* c, const char* name)
{
    const auto cookie = xcb_intern_atom(c, 0, uint16_t(strlen(name)), name);
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&free)> reply(xcb_intern_atom_reply(c, cookie, nullptr), &free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// The window ids a property of window holds (type WINDOW).
std::vector<xcb_window_t> windows(xcb_connection_t* c, xcb_window_t window, const char* property,
                                  xcb_atom_t name = XCB_ATOM_NONE)
{
    std::vector<xcb_window_t> out;
    if (name == XCB_ATOM_NONE) name = atom(c, property);
    const auto cookie = xcb_get_property(c, 0, window, name, XCB_ATOM_WINDOW, 0, 4096);
    std::unique_ptr<xcb_get_property_reply_t, decltype(&free)> reply(xcb_get_property_reply(c, cookie, nullptr), &free);
    if (!reply || reply->format != 32) return out;
    const auto* ids = static_cast<const xcb_window_t*>(xcb_get_property_value(reply.get()));
    out.assign(ids, ids + xcb_get_property_value_length(reply.get()) / 4);
    return out;
}

template <typename T>
using Reply = std::unique_ptr<T, decltype(&free)>;

xcb_window_t parentOf(xcb_connection_t* c, xcb_window_t w)
{
    Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr), &free);
    return tree ? tree->parent : xcb_window_t(XCB_WINDOW_NONE);
}

std::vector<xcb_window_t> childrenOf(xcb_connection_t* c, xcb_window_t w)
{
    Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr), &free);
    if (!tree) return {};
    const xcb_window_t* ids = xcb_query_tree_children(tree.get());
    return {ids, ids + xcb_query_tree_children_length(tree.get())};
}

// A mapped window's place in its parent; empty for one not shown.
QRect shownRect(xcb_connection_t* c, xcb_window_t w)
{
    Reply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr), &free);
    Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr), &free);
    if (!attributes || !geometry || attributes->map_state != XCB_MAP_STATE_VIEWABLE) return {};
    return {geometry->x, geometry->y, geometry->width, geometry->height};
}

// Of the windows ids, the shown one at least minHeight high that lies highest up and is widest (area decides
// between the frame's title bar and its resize edges; the label is the widest part of the title bar).
xcb_window_t widest(xcb_connection_t* c, const std::vector<xcb_window_t>& ids, int minHeight, bool byArea)
{
    xcb_window_t best = XCB_WINDOW_NONE;
    long bestSize = 0;
    for (xcb_window_t id : ids) {
        const QRect r = shownRect(c, id);
        if (r.height() < minHeight) continue;
        const long size = byArea ? long(r.width()) * r.height() : r.width();
        if (byArea && r.top() > 4) continue;  // the title bar lies at the frame's top
        if (size > bestSize) {
            bestSize = size;
            best = id;
        }
    }
    return best;
}

// The title as the window manager drew it: the width of its label (the part of the title bar that holds the text)
// and the width of what is drawn there, from its first column that differs from the label's background (its left
// edge, as the text stands between small blank edges) to its last.
struct DrawnTitle {
    int labelWidth = 0;
    int inkWidth = 0;
};

std::optional<DrawnTitle> drawnTitle(const QWidget* window)
{
    xcb_connection_t* c = connection();
    if (!c) return std::nullopt;
    // The frame is the client's ancestor just below the root; its title bar a child at its top, holding the label,
    // the icon and the buttons (openbox's frames).
    const xcb_window_t rootWindow = root(c);
    xcb_window_t frame = xcb_window_t(window->winId());
    for (xcb_window_t p = parentOf(c, frame); p != XCB_WINDOW_NONE && p != rootWindow; p = parentOf(c, p)) frame = p;
    const xcb_window_t bar = widest(c, childrenOf(c, frame), 8, true);
    const xcb_window_t label = bar == XCB_WINDOW_NONE ? bar : widest(c, childrenOf(c, bar), 8, false);
    const QRect at = label == XCB_WINDOW_NONE ? QRect() : shownRect(c, label);
    if (at.isEmpty()) return std::nullopt;
    Reply<xcb_get_image_reply_t> image(
        xcb_get_image_reply(c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, label, 0, 0, uint16_t(at.width()),
                                             uint16_t(at.height()), ~0u),
                            nullptr),
        &free);
    if (!image || image->depth < 24 || xcb_get_image_data_length(image.get()) < at.width() * at.height() * 4)
        return std::nullopt;
    const auto* pixels = reinterpret_cast<const uint32_t*>(xcb_get_image_data(image.get()));
    int first = -1, last = -1;
    for (int x = 0; x < at.width(); ++x)
        for (int y = 0; y < at.height(); ++y)
            if ((pixels[y * at.width() + x] & 0xffffff) != (pixels[y * at.width()] & 0xffffff)) {
                if (first < 0) first = x;
                last = x;
                break;
            }
    return DrawnTitle{at.width(), first < 0 ? 0 : last - first + 1};
}

// The title window gave the window manager (_NET_WM_NAME).
QString handedTitle(const QWidget* window)
{
    xcb_connection_t* c = connection();
    const auto cookie = xcb_get_property(c, 0, xcb_window_t(window->winId()), atom(c, "_NET_WM_NAME"),
                                         atom(c, "UTF8_STRING"), 0, 4096);
    Reply<xcb_get_property_reply_t> name(xcb_get_property_reply(c, cookie, nullptr), &free);
    if (!name || name->format != 8) return window->windowTitle();
    return QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(name.get())),
                             xcb_get_property_value_length(name.get()));
}

// Makes window the active window; false when the window manager did not within ms.
bool activate(QWidget* window, int ms = kSlowMachineMs)
{
    QElapsedTimer asked;
    for (const QDeadlineTimer deadline(ms); active() != window->winId() && !deadline.hasExpired();) {
        if (!asked.isValid() || asked.elapsed() >= 500) {
            window->raise();
            window->activateWindow();
            asked.start();
        }
        wait(20);
    }
    return active() == window->winId();
}

// The drawn title of window once something is drawn in it (the window manager paints a frame's title a moment
// after it framed it).
std::optional<DrawnTitle> drawnTitleOnceThere(const QWidget* window)
{
    std::optional<DrawnTitle> t;
    for (const QDeadlineTimer deadline(kSlowMachineMs); !deadline.hasExpired();) {
        t = drawnTitle(window);
        if (t && t->inkWidth > 0) return t;
        wait(20);
    }
    return t;
}

// Turns the event loop until covered() is false, raising window now and then; whether it is uncovered then.
bool raisedUntil(QWidget* window, const std::function<bool()>& covered)
{
    QElapsedTimer raised;
    for (const QDeadlineTimer deadline(kSlowMachineMs); covered() && !deadline.hasExpired();) {
        if (!raised.isValid() || raised.elapsed() >= 200) {
            window->raise();
            raised.start();
        }
        wait(20);
    }
    return !covered();
}

// How wide title is drawn whole, in an active window's title bar: drawn on a window as wide as the screen (the
// widest any window of the program may be), shown as a box of its own, above every other. Empty when even there
// the title is cut, or when the window manager did not show it.
std::optional<int> wholeTitleWidth(const QString& title)
{
    // Only a width read is kept: a look the window manager did not answer in time is tried again next time.
    static QHash<QString, int> known;
    if (const auto it = known.constFind(title); it != known.constEnd()) return *it;
    // Above the program's windows that stay on top, whose frames would otherwise hide its title bar.
    QWidget probe(nullptr, Qt::Window | Qt::WindowStaysOnTopHint);
    probe.setWindowTitle(title);
    probe.setWindowModality(Qt::ApplicationModal);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    probe.resize(screen.width() - 2, 40);
    probe.move(screen.topLeft());
    probe.show();
    std::optional<int> width;
    const auto onTop = [&probe] {
        const std::vector<WId> order = stacking();
        return !order.empty() && order.back() == probe.winId();
    };
    if (settle(&probe) && activate(&probe)) raisedUntil(&probe, [&] { return !onTop(); });
    if (onTop())
        if (const auto t = drawnTitleOnceThere(&probe); t && t->inkWidth > 0 && t->inkWidth < t->labelWidth - 6)
            width = t->inkWidth;
    probe.hide();
    if (width) known.insert(title, *width);
    return width;
}

}  // namespace

QRect frameOfClient(xcb_connection_t* c, xcb_window_t w);

namespace {

// Whether a window stacked above window covers part of its title bar (which then cannot be read back).
bool titleCovered(const QWidget* window)
{
    xcb_connection_t* c = connection();
    const std::vector<WId> order = stacking();
    const auto at = std::find(order.cbegin(), order.cend(), window->winId());
    if (at == order.cend()) return true;
    const QRect frame = frameOf(window);
    const QRect bar(frame.left(), frame.top(), frame.width(), window->mapToGlobal(QPoint(0, 0)).y() - frame.top());
    for (auto above = at + 1; above != order.cend(); ++above)
        if (frameOfClient(c, xcb_window_t(*above)).intersects(bar)) return true;
    return false;
}

}  // namespace

::testing::AssertionResult titleWhole(QWidget* window)
{
    const QRect frame = frameOf(window);
    // A window the window manager leaves inactive is still judged, by its inactive title: a short try.
    const bool wasActive = activate(window, 2000);
    if (!raisedUntil(window, [window] { return titleCovered(window); })) return ::testing::AssertionFailure() << "its title bar is covered by another window";
    const auto drawn = drawnTitleOnceThere(window);
    if (!drawn) return ::testing::AssertionFailure() << "no title bar of the window manager found";
    // The title as the program handed it to the window manager (Qt adds the program's name).
    const QString title = handedTitle(window);
    const std::optional<int> whole = wholeTitleWidth(title);
    if (window->isVisible() && wasActive) activate(window, 2000);
    if (!whole)
        return ::testing::AssertionFailure() << "the title \"" << title.toStdString()
                                             << "\" is cut even on a window as wide as the screen";
    // An inactive title is drawn without the active one's shadow, one column narrower.
    const int allowance = wasActive ? 0 : 1;
    if (drawn->inkWidth + allowance >= *whole) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the title \"" << title.toStdString() << "\" is cut: drawn "
                                         << drawn->inkWidth << " px wide of " << *whole << " in a label of "
                                         << drawn->labelWidth << " px (window " << frame.width() << " px wide)";
}

// The frame of the client window w as the X server has it now, with the frame the window manager announces for it;
// empty when the server does not know the window.
QRect frameOfClient(xcb_connection_t* c, xcb_window_t w)
{
    std::unique_ptr<xcb_get_geometry_reply_t, decltype(&free)> geometry(
        xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr), &free);
    std::unique_ptr<xcb_translate_coordinates_reply_t, decltype(&free)> at(
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, w, root(c), 0, 0), nullptr), &free);
    if (!geometry || !at) return {};
    QRect frame(at->dst_x, at->dst_y, geometry->width, geometry->height);
    const auto cookie = xcb_get_property(c, 0, w, atom(c, "_NET_FRAME_EXTENTS"), XCB_ATOM_CARDINAL, 0, 4);
    std::unique_ptr<xcb_get_property_reply_t, decltype(&free)> extents(xcb_get_property_reply(c, cookie, nullptr), &free);
    if (extents && extents->format == 32 && xcb_get_property_value_length(extents.get()) == 16) {
        const auto* e = static_cast<const uint32_t*>(xcb_get_property_value(extents.get()));  // left, right, top, bottom
        frame.adjust(-int(e[0]), -int(e[2]), int(e[1]), int(e[3]));
    }
    return frame;
}

QRect frameOf(const QWidget* window)
{
    xcb_connection_t* c = connection();
    if (!c || !window->windowHandle())
        return window->windowHandle() ? window->windowHandle()->frameGeometry() : window->frameGeometry();
    const QRect frame = frameOfClient(c, xcb_window_t(window->winId()));
    return frame.isEmpty() ? window->windowHandle()->frameGeometry() : frame;
}

// Whether the window manager has announced the frame it drew around window.
bool framed(const QWidget* window)
{
    xcb_connection_t* c = connection();
    if (!c) return !window->windowHandle()->frameMargins().isNull();
    const auto cookie = xcb_get_property(c, 0, xcb_window_t(window->winId()), atom(c, "_NET_FRAME_EXTENTS"),
                                         XCB_ATOM_CARDINAL, 0, 4);
    std::unique_ptr<xcb_get_property_reply_t, decltype(&free)> extents(xcb_get_property_reply(c, cookie, nullptr), &free);
    return extents && extents->format == 32 && xcb_get_property_value_length(extents.get()) == 16;
}

::testing::AssertionResult shownAbove(const QWidget* upper, const QWidget* lower)
{
    xcb_connection_t* c = connection();
    if (!c) return ::testing::AssertionFailure() << "no X server";
    const xcb_window_t top = root(c);
    const auto atRoot = [c, top](const QWidget* w) {
        // The window's own id as the platform now has it: a tooltip's first X window may have been replaced by the
        // time it shows, and QWidget::winId() keeps the first.
        xcb_window_t x = xcb_window_t(w->windowHandle() ? w->windowHandle()->winId() : w->winId());
        for (xcb_window_t up = parentOf(c, x); up != XCB_WINDOW_NONE && up != top; up = parentOf(c, x)) x = up;
        return x;
    };
    const xcb_window_t u = atRoot(upper), l = atRoot(lower);
    if (shownRect(c, u).isEmpty()) return ::testing::AssertionFailure() << "it is not shown on the X server";
    const std::vector<xcb_window_t> order = childrenOf(c, top);  // the lowest first
    const auto at = [&order](xcb_window_t w) { return std::find(order.cbegin(), order.cend(), w) - order.cbegin(); };
    if (at(u) == qsizetype(order.size()) || at(l) == qsizetype(order.size()))
        return ::testing::AssertionFailure() << "a window the root does not hold";
    if (at(u) < at(l)) return ::testing::AssertionFailure() << "stacked at " << at(u) << ", under " << at(l);
    return ::testing::AssertionSuccess();
}

bool expected() { return !qEnvironmentVariableIsEmpty("QUORVEL_TEST_WINDOW_MANAGER"); }

::testing::AssertionResult running()
{
    xcb_connection_t* c = connection();
    if (!c)
        return ::testing::AssertionFailure() << "the program does not draw on an X server (platform "
                                             << QGuiApplication::platformName().toStdString() << ")";
    // A window manager that follows the freedesktop rules names its check window on the root, and the check
    // window names itself.
    const std::vector<xcb_window_t> check = windows(c, root(c), "_NET_SUPPORTING_WM_CHECK");
    if (check.empty() || windows(c, check.front(), "_NET_SUPPORTING_WM_CHECK") != check)
        return ::testing::AssertionFailure() << "no window manager runs on the X server";
    return ::testing::AssertionSuccess();
}

std::vector<WId> stacking()
{
    std::vector<WId> out;
    if (xcb_connection_t* c = connection())
        for (xcb_window_t w : windows(c, root(c), "_NET_CLIENT_LIST_STACKING")) out.push_back(w);
    return out;
}

WId active()
{
    xcb_connection_t* c = connection();
    if (!c) return 0;
    const std::vector<xcb_window_t> a = windows(c, root(c), "_NET_ACTIVE_WINDOW");
    return a.empty() ? 0 : a.front();
}

WId transientFor(const QWidget* window)
{
    xcb_connection_t* c = connection();
    if (!c) return 0;
    const std::vector<xcb_window_t> w = windows(c, xcb_window_t(window->winId()), nullptr, XCB_ATOM_WM_TRANSIENT_FOR);
    return w.empty() ? 0 : w.front();
}

void wait(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
}

namespace {

// Whether the window manager manages window and shows it: it sets WM_STATE to NormalState when it maps the window,
// once it has framed and placed it.
bool managedAndShown(const QWidget* window)
{
    xcb_connection_t* c = connection();
    if (!c) return window->isVisible();
    const xcb_atom_t wmState = atom(c, "WM_STATE");
    const auto cookie = xcb_get_property(c, 0, xcb_window_t(window->winId()), wmState, wmState, 0, 2);
    Reply<xcb_get_property_reply_t> state(xcb_get_property_reply(c, cookie, nullptr), &free);
    if (!state || state->format != 32 || xcb_get_property_value_length(state.get()) < 4) return false;
    return *static_cast<const uint32_t*>(xcb_get_property_value(state.get())) == 1;  // NormalState
}

bool hasNetWmState(xcb_connection_t* c, xcb_window_t w, xcb_atom_t state)
{
    const auto cookie = xcb_get_property(c, 0, w, atom(c, "_NET_WM_STATE"), XCB_ATOM_ATOM, 0, 64);
    Reply<xcb_get_property_reply_t> states(xcb_get_property_reply(c, cookie, nullptr), &free);
    if (!states || states->format != 32) return false;
    const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(states.get()));
    return std::find(atoms, atoms + xcb_get_property_value_length(states.get()) / 4, state) !=
           atoms + xcb_get_property_value_length(states.get()) / 4;
}

// Waits until the window manager has handled every request of the program's sent so far (moves and resizes
// included): it handles them in the order they came, so once it has answered a later one, the earlier ones are
// done. The question: a state no window manager draws (left out of a pager's list) set on window and taken back,
// each answered by the window manager in window's _NET_WM_STATE. False when it did not answer within ms.
bool handledSoFar(const QWidget* window, const QDeadlineTimer& deadline)
{
    xcb_connection_t* c = connection();
    if (!c) return true;
    const xcb_window_t w = xcb_window_t(window->winId());
    const xcb_atom_t skipPager = atom(c, "_NET_WM_STATE_SKIP_PAGER");
    const bool had = hasNetWmState(c, w, skipPager);
    for (const bool set : {!had, had}) {
        xcb_client_message_event_t ask{};
        ask.response_type = XCB_CLIENT_MESSAGE;
        ask.format = 32;
        ask.window = w;
        ask.type = atom(c, "_NET_WM_STATE");
        ask.data.data32[0] = set ? 1 : 0;  // add, remove
        ask.data.data32[1] = skipPager;
        ask.data.data32[3] = 1;  // from an application
        xcb_send_event(c, 0, root(c), XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&ask));
        xcb_flush(c);
        while (hasNetWmState(c, w, skipPager) != set) {
            if (deadline.hasExpired()) return false;
            wait(5);
        }
    }
    return true;
}

}  // namespace

bool settle(QWidget* window, int ms)
{
    const QDeadlineTimer deadline(ms);
    // Framed, placed and shown by the window manager, and the program done with placing it.
    for (;;) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (!window->isVisible()) return false;
        if (framed(window) && managedAndShown(window) && !ui::isBeingPlaced(window)) break;
        if (deadline.hasExpired()) return false;
        QThread::msleep(5);
    }
    // Then at rest: a frame that the window manager's handling of everything asked of it so far, and the program's
    // answer to that (a placement that corrects it, a layout that grows the window), leave as it was.
    for (;;) {
        const QRect before = frameOf(window);
        if (!handledSoFar(window, deadline)) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (!window->isVisible()) return false;
        if (frameOf(window) == before && !ui::isBeingPlaced(window)) return true;
        if (deadline.hasExpired()) return false;
    }
}

}  // namespace quorvel::test::wm
