#pragma once
// What the window manager decided, read from the X server: whether one runs, the stacking of the program's windows,
// the active one, and when a window it frames has come to rest. The tests of this folder run twice: on the offscreen
// platform, and on an X server of their own under openbox (tests/app/under-openbox.sh), which sets
// QUORVEL_TEST_WINDOW_MANAGER.

#include <gtest/gtest.h>

#include <QWidget>
#include <vector>

#include "fixtures/Timing.h"

namespace quorvel::test::wm {

// Whether this run is the one under a window manager.
bool expected();

// Succeeds when the program draws on an X server whose root names a running window manager.
::testing::AssertionResult running();

// The program's top-level windows (and every other client) as the window manager stacks them, the lowest first.
std::vector<WId> stacking();

// The window the window manager has made active; 0 when none.
WId active();

// The window that window tells the window manager it belongs to (WM_TRANSIENT_FOR); 0 when none.
WId transientFor(const QWidget* window);

// The window's frame as the window manager drew it, read from the X server (the program's own idea of it may lag:
// QWidget::frameGeometry keeps the frame it first saw, QWindow's the frame it worked out while the frame grew).
QRect frameOf(const QWidget* window);

// Whether upper is shown on the X server (mapped and viewable) and stacked above lower there, each by the window the
// root holds for it (a framed window by its frame, a window the window manager leaves alone by itself).
::testing::AssertionResult shownAbove(const QWidget* upper, const QWidget* lower);

// Turns the event loop until window is framed by the window manager, the program's placement is done with it (it
// may move the window once it sees the frame) and its frame has kept still for a moment; false when that did not
// happen within ms.
bool settle(QWidget* window, int ms = kSlowMachineMs);

// Turns the event loop for ms.
void wait(int ms);

// Whether the window manager draws the whole title of window (shown and framed), read back from the pixels of its
// title bar: the title as drawn there is as wide as the same title drawn on a window as wide as the screen. The
// window is made active first, as a doctor's click would (the drawing of an active title may differ).
::testing::AssertionResult titleWhole(QWidget* window);

}  // namespace quorvel::test::wm
