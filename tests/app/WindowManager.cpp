#include "app/WindowManager.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QThread>
#include <QWindow>
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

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

}  // namespace

QRect frameOf(const QWidget* window)
{
    xcb_connection_t* c = connection();
    if (!c || !window->windowHandle())
        return window->windowHandle() ? window->windowHandle()->frameGeometry() : window->frameGeometry();
    // As the X server has the window now, with the frame the window manager announces for it.
    const auto w = xcb_window_t(window->winId());
    std::unique_ptr<xcb_get_geometry_reply_t, decltype(&free)> geometry(
        xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr), &free);
    std::unique_ptr<xcb_translate_coordinates_reply_t, decltype(&free)> at(
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, w, root(c), 0, 0), nullptr), &free);
    if (!geometry || !at) return window->windowHandle()->frameGeometry();
    QRect frame(at->dst_x, at->dst_y, geometry->width, geometry->height);
    const auto cookie = xcb_get_property(c, 0, w, atom(c, "_NET_FRAME_EXTENTS"), XCB_ATOM_CARDINAL, 0, 4);
    std::unique_ptr<xcb_get_property_reply_t, decltype(&free)> extents(xcb_get_property_reply(c, cookie, nullptr), &free);
    if (extents && extents->format == 32 && xcb_get_property_value_length(extents.get()) == 16) {
        const auto* e = static_cast<const uint32_t*>(xcb_get_property_value(extents.get()));  // left, right, top, bottom
        frame.adjust(-int(e[0]), -int(e[2]), int(e[1]), int(e[3]));
    }
    return frame;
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

bool settle(QWidget* window, int ms)
{
    QElapsedTimer t;
    t.start();
    QRect last;
    QElapsedTimer still;
    while (t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (!window->isVisible()) return false;
        const QRect frame = frameOf(window);
        if (frame != last) {
            last = frame;
            still.start();
        } else if (framed(window) && !ui::isBeingPlaced(window) && still.elapsed() >= 300) {
            return true;
        }
        QThread::msleep(5);
    }
    return false;
}

}  // namespace quorvel::test::wm
