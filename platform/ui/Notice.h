#pragma once
// A word beside a box about what the box did with what was just typed into it (a letter taken in its plain form).
// It takes neither the keyboard nor the mouse, so the doctor types on into the box while it shows: a modal box there
// would take the keys typed after the one it tells of, and a blank among them would press its button. The notice
// stays while it can be read, whatever is typed: it goes kNoticeShownMs after it last changed, on a click, when the
// keyboard goes on to a box it covers, or when its box or the box's window hides or closes. A new notice takes the place of the one shown (one at a time). It only
// paints: nothing of the program runs from it.

#include <QRect>
#include <QSize>
#include <QString>

class QWidget;

namespace quorvel::ui {

inline constexpr int kNoticeShownMs = 8000;

// The notice's widget, found by this name among the top-level widgets.
inline constexpr char kNoticeName[] = "BoxNotice";

// Shows text just below box, or above it where the screen has no room below, inside box's screen.
void showNoticeBeside(QWidget* box, const QString& text);

// Where a notice of size goes for a box at box on a screen whose free area is screen (all global): below the box, its
// left edge with the box's, else above it, else beside it (right, then left), moved sideways or up as little as keeps
// it inside the screen; where none of these leaves the box clear (a box nearly as large as the screen), at the
// screen's bottom.
QRect noticePlace(const QRect& box, const QSize& size, const QRect& screen);

}  // namespace quorvel::ui
