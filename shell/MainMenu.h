#pragma once
// The commands of the main menu. One table lists every item with its caption, how it opens its window and the
// guard it passes first; the parts of the program that own a window register the item's opener when the
// program starts (the shell cannot include them). An item without an opener stays disabled.
//
// Ways of opening a window:
//   replace: an older window of the component name that the main window owns is freed, a new one is created;
//   keep:    an existing window of that name is shown again, otherwise one is created;
//   show:    a long-lived window made at start is shown.
// Guards: the documents guard refuses while an examination (any child window but the start page) is open; the
// question guard asks the user to close open documents first.

#include <QString>
#include <functional>
#include <vector>

class QAction;
class QMenu;
class QWidget;

namespace quorvel {

class TMainForm;

namespace mainmenu {

// Disabled: shown greyed, never acts. Hidden: an item the log-in switches off that has no command of its own; it is
// kept for the log-in but not shown.
enum class Way { Replace, Keep, Show, Action, Standard, Disabled, Hidden };
// DocumentsRaise: the electronic report's guard, which brings every open document to the front before it refuses.
enum class Guard { None, Documents, DocumentsVisibleStartPage, DocumentsRaise, Question };

struct MenuRow {
    const char* menu;           // objectName of the top menu ("File1", "N2" ...)
    const char* item;           // objectName of the item ("N8")
    const char* caption;
    Way way;
    const char* componentName;  // the window's component name; empty for commands that open none
    Guard guard;
};

// Every item of the main menu in menu order.
const std::vector<MenuRow>& table();
const MenuRow* row(const QString& item);

// An opener does the command's own work (create/show its window); the guard of the row runs before it.
using Opener = std::function<void()>;
void registerOpener(const QString& item, Opener opener);
bool hasOpener(const QString& item);
// Forgets every opener (tests).
void resetOpeners();

// Runs the command of an item as if the user chose it: its guard, then its opener. False when the guard refused
// or the item has no opener yet.
bool run(const QString& item);

// The main window the commands work on (the registry's "MainForm" unless a test sets one).
TMainForm* mainWindow();
void setMainWindow(TMainForm* main);

// The documents guard: true when no child window of the workspace is open but the start page (which must also be
// visible when startPageMustBeVisible). Otherwise shows "Затворете всички документи!" and returns false.
bool documentsGuard(bool startPageMustBeVisible = false);
// True when no document window is open (the test of the documents guard without its message).
bool noDocumentsOpen(bool startPageMustBeVisible = false);
// The question guard: "Внимание! Ако има отворени документи ..." with OK and Cancel; true for OK.
bool questionGuard();

// Replace: frees every direct child of the main window named componentName, then creates the window with create
// (its parent the main window), names it and shows it centred on the main window.
QWidget* openReplace(const QString& componentName, const std::function<QWidget*(QWidget* owner)>& create);
// Keep: shows the existing child of that name, else creates it as openReplace does.
QWidget* openKeep(const QString& componentName, const std::function<QWidget*(QWidget* owner)>& create);
// The child of the main window of that name, if any.
QWidget* findWindow(const QString& componentName);

// Builds the menus of the main window from the table (called by the main window's constructor).
void buildMenus(TMainForm& main);
// Enables each item that has an opener (and the standard ones) and disables the rest; called when openers change
// and after a log-in enables the menus.
void updateItems(TMainForm& main);

}  // namespace mainmenu
}  // namespace quorvel
