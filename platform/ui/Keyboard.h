#pragma once
// The keyboard as a doctor who types all day uses it: a window opened for him takes the keyboard in its first field,
// Return presses the button that has the keyboard or the window's default one, and F10 or Alt alone reach the menus.

#include <initializer_list>
#include <vector>

class QAbstractItemView;
class QApplication;
class QMainWindow;
class QWidget;

namespace quorvel::ui {

// Whether w takes typed input: a text, number, date or choice box that can be changed, or a list.
bool takesInput(const QWidget* w);

// The field a window's keyboard starts in: the first in its Tab order that takes typed input, shown and enabled;
// else the first that takes Tab at all; null when nothing in it does.
QWidget* firstField(QWidget* window);

// Gives window the keyboard: it is raised and made active (a window of the main window's workspace becomes the
// workspace's active one, in the main window made active), and its first field takes the cursor unless something in
// it was given the keyboard already. The window manager makes a window active in its own time: the request is made
// once the window is shown, and what is typed meanwhile into the window that still has the keyboard goes to this one
// instead (for the user asked for it and types into it), until it is active, a click goes elsewhere or a box comes
// up. For a window the user asked for (a command of the menus); every window takes the keyboard anyway as it is shown
// (keyboardFollowsWindows).
void takeKeyboard(QWidget* window);

// Every window of the program takes the keyboard as it is shown, as takeKeyboard gives it, and one shown again starts
// in its first field, not in the one left last (unless the code that shows it gave the keyboard to another); once it
// closes, the keyboard goes back to the window that had it when it opened, as it does after a box or a file dialog
// (a window manager hands it to a window of its own choice, openbox to the one used last); where that window has
// gone too, to the one that had it before, else to the window used last. Once a menu closes, the window the window
// manager made active meanwhile has the keyboard (Qt takes no word of it while a menu is open). A window that only shows
// something for a moment and goes by itself (Qt::WA_ShowWithoutActivating) leaves the keyboard where it is. Installed
// once on the application.
void keyboardFollowsWindows(QApplication& app);

// Tab follows the screen, installed once on the application: Tab and Shift+Tab leave a table, list or tree for the
// window's next and previous stop, and so do Ctrl+Tab and Ctrl+Shift+Tab (the arrows walk its rows and cells; a cell
// being typed into is taken first); they leave a text of several lines likewise, none of which takes a tab character
// (what is written there goes to print and to other programs, where a tab has no place); a date or time box is one stop, not one for its day, its month and its year or its
// hours and minutes (the arrows and a typed date work inside it); a field Tab goes to is scrolled into sight, also when
// Tab comes into a scrolling area from outside it.
void tabFollowsTheScreen(QApplication& app);

// Return and Enter on a row of view do what the mouse does to open it, for the row under the cursor: a double click,
// or a click where one click opens it. A cell being typed into keeps them.
enum class OpensBy { DoubleClick, Click };
void openRowsByReturn(QAbstractItemView* view, OpensBy by = OpensBy::DoubleClick);

// Chains the Tab order through widgets in the order given; Shift+Tab goes back the same way.
void tabInOrder(const std::vector<QWidget*>& widgets);
inline void tabInOrder(std::initializer_list<QWidget*> widgets) { tabInOrder(std::vector<QWidget*>(widgets)); }

// Return and Enter in every window, installed once on the application: on a push button that has the keyboard they
// press it, as Space does (Qt does so only inside dialogs); in a one-line box of a window of its own that is no dialog
// (a dialog does it itself) they press the window's default button, where it has one that can be pressed.
void pressButtonsByReturn(QApplication& app);

// F10 and Alt alone (pressed and let go) reach the main window's menus: the first menu opens, and the arrows go on
// from there. In the program's other windows (not a box that waits for an answer) they open the main window's first
// menu as F10 does there; the window keeps the keyboard once the menu closes.
void reachMenusByKeyboard(QMainWindow& main);

// Gives the keyboard to main's menu bar on its first menu, as Alt alone does (no menu opens): where the main window
// has nothing else that takes keys, its menus do. Only while main is the active window and no menu or box is open.
void keyboardToMenuBar(QMainWindow& main);

// Whether a window shown or asked for (takeKeyboard) has yet to be made active by the window manager.
bool windowTakingKeyboard();

}  // namespace quorvel::ui
