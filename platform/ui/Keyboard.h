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
// (a window manager hands it to a window of its own choice, openbox to the one used last). A window that only shows
// something for a moment and goes by itself (Qt::WA_ShowWithoutActivating) leaves the keyboard where it is. Installed
// once on the application.
void keyboardFollowsWindows(QApplication& app);

// Tab follows the screen, installed once on the application: Tab and Shift+Tab leave a table, list or tree for the
// window's next and previous stop, and so do Ctrl+Tab and Ctrl+Shift+Tab (the arrows walk its rows and cells; a cell
// being typed into is taken first); a date or time box is one stop, not one for its day, its month and its year or its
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
// from there.
void reachMenusByKeyboard(QMainWindow& main);

}  // namespace quorvel::ui
