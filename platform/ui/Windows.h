#pragma once
// Placing and replacing the program's own windows.
//
// Every window of the program opens inside its screen and below the main window's menu bar (the room): one that
// no rule places opens centred on the main window, a placed one is moved into the room, and one larger than the
// room is made smaller as far as its minimum size lets it. A window that comes up while a message box waits for
// an answer never covers that box.

#include <QRect>
#include <QScrollArea>
#include <QString>
#include <functional>

class QApplication;
class QWidget;

namespace quorvel::ui {

// The window the others keep clear of and are centred on when nothing places them (the main window); null while
// there is none.
void setPlacementAnchor(std::function<QWidget*()> anchor);

// The width a window needs for the window manager to show its whole title beside its icon and buttons; every window
// placed is made at least as wide where its own widths allow (a window of fixed size sees to it itself).
int widthForTitle(const QWidget* window);
// The title the window manager is given for window: its own with the program's name after it.
QString shownTitle(const QWidget* window);

// The part of window's screen that a window of the program may take: the screen's available area, without the
// main window's menu bar and what lies above it while the main window is shown on that screen.
QRect roomFor(const QWidget* window);

// The largest size window itself may have in its room, the window manager's frame around it taken off.
QSize mostSizeFor(const QWidget* window);

// Centres window on over (its owner, the main window), or on its screen while over is missing or hidden, and
// keeps it in the room. A window not shown yet is first given the size its showing would give it, so that it is
// centred at the size it opens with.
void centreOver(QWidget* window, QWidget* over);

// Moves window into the room of its screen, smaller first when it is larger than the room and its minimum size
// allows; the top-left corner wins when it still does not fit.
void keepOnScreen(QWidget* window);

// Places every top-level window of the program as it is shown (see above); installed once on the application.
void placeWindowsOnShow(QApplication& app);
// Whether the placement is still at window: waiting for the window manager to frame it, or putting it back where it
// belongs once framed. False once done with it (from then on the window stays where the user puts it).
bool isBeingPlaced(const QWidget* window);

// The one way a window stays whole on a small screen (a laptop's 1366x768): its content in this area, which scrolls
// and has no frame of its own, and the buttons that save or end the window below it, outside the scrolled part, so
// that they stay in sight. The area asks for its whole content (Qt's own stops at 36 by 24 lines), so a window opens
// showing all of it wherever the room allows; where not, the placement makes the window as small as the room and
// the content scrolls. Sizes that a window used to fix belong to its content: the window itself keeps only the
// minimum of what stays outside the area. The wheel scrolls it (see scrollContentByWheel); Tab passes the area itself
// by (the field it goes to comes into sight, see tabFollowsTheScreen).
class ScrollingContent : public QScrollArea {
public:
    explicit ScrollingContent(QWidget* content, QWidget* parent = nullptr);
    QSize sizeHint() const override;
};

// A turn of the mouse wheel over scrolling content (a QScrollArea's, as in a ScrollingContent) scrolls it, also
// where the pointer passes over a choice box or a date, time or number box: only such a box that has the keyboard
// (clicked into or reached by Tab) takes the wheel and changes its value. Qt's own boxes take the wheel as soon as
// the pointer is over them, which changes a record unseen while the user only scrolls. Installed once on the
// application (a ScrollingContent installs it as well).
void scrollContentByWheel(QApplication& app);

// Gives window the size that shows its whole content (QWidget's own opening size stops at two thirds of the screen);
// the placement then fits it into the room. For a window whose content is in a ScrollingContent.
void openAtWholeSize(QWidget* window, QSize atLeast = {});

// Frees every direct child of owner named name: the older window a command opened under that component name,
// with whatever was typed into it.
void freeChildrenNamed(QWidget* owner, const QString& name);

}  // namespace quorvel::ui
