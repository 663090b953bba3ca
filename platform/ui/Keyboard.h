#pragma once
// The keyboard as a doctor who types all day uses it: a window opened for him takes the keyboard in its first field,
// Return presses the button that has the keyboard or the window's default one, and F10 or Alt alone reach the menus.

#include <initializer_list>
#include <vector>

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
// workspace's active one), and its first field takes the cursor unless something in it was given the keyboard
// already. The window manager makes a window active in its own time: the request is made once the window is shown.
void takeKeyboard(QWidget* window);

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
