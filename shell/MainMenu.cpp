/*
 * Turns the menu table into actions and runs commands by item name. An action made by buildMenus()
 * calls run(), which checks for an opener, passes the row's guard, calls the opener and then gives
 * the keyboard to the window that appeared. Two statics carry the state: the map of openers and a
 * guarded pointer to the main window. Openers may be registered before or after the menus are
 * built, since buildMenus() and registerOpener() both bring the enabled state up to date.
 */
#include "shell/MainMenu.h"

#include <QAction>
#include <QApplication>
#include <QHash>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <exception>
#include <map>

#include "platform/ui/Keyboard.h"
#include "platform/ui/Messages.h"
#include "platform/ui/Windows.h"
#include "shell/FormRegistry.h"
#include "shell/MainForm.h"

namespace quorvel::mainmenu {

namespace {

const QString kCaution = QStringLiteral("Внимание!");
const QString kCloseDocumentsText = QStringLiteral("Затворете всички документи!");
const QString kQuestionGuardText = QStringLiteral(
    "Внимание! Ако има отворени документи, трябва да ги затворите! Ако няма такива, натиснете „Добре“.");

std::map<QString, Opener>& openers()
{
    static std::map<QString, Opener> map;
    return map;
}

// The pointer turns null when the window is destroyed, and mainWindow() then falls back to the
// registry.
QPointer<TMainForm>& explicitMain()
{
    static QPointer<TMainForm> main;
    return main;
}

// The document windows of the workspace: every child window except the start page.
QList<QMdiSubWindow*> documentWindows(TMainForm* main, bool startPageMustBeVisible, bool* blocked)
{
    QList<QMdiSubWindow*> docs;
    *blocked = false;
    if (!main || !main->workspace()) return docs;
    for (QMdiSubWindow* sub : main->workspace()->subWindowList()) {
        const bool startPage = main->StartPageWindow && (sub == main->StartPageWindow || sub->widget() == main->StartPageWindow);
        if (startPage) {
            // blocked can be set although the list stays empty: a hidden start page is enough when
            // it must be visible. Callers therefore test blocked, not the list.
            if (startPageMustBeVisible && sub->isHidden()) *blocked = true;
            continue;
        }
        docs.append(sub);
    }
    if (!docs.isEmpty()) *blocked = true;
    return docs;
}

// The windows shown now: the program's top-level windows and the workspace's sub-windows.
QList<QPointer<QWidget>> shownWindows()
{
    // Guarded pointers, because a command may destroy windows between two of these lists. The type
    // test below leaves out popups and tool tips, so an open menu does not count as a window.
    QList<QPointer<QWidget>> shown;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && (w->windowType() == Qt::Window || w->windowType() == Qt::Dialog || w->windowType() == Qt::Tool))
            shown << w;
    if (TMainForm* main = mainWindow(); main && main->workspace())
        for (QMdiSubWindow* sub : main->workspace()->subWindowList())
            if (sub->isVisible()) shown << sub;
    return shown;
}

// A window a command opened takes the keyboard, as if the doctor had clicked into it: the last one it showed, else
// the window of the command's component name that it brought up again.
void giveKeyboardToOpened(const QList<QPointer<QWidget>>& before, const MenuRow* r)
{
    if (QApplication::activeModalWidget()) return;
    QWidget* opened = nullptr;
    // The last match wins, and sub-windows follow top-level windows in the list. A window
    // destroyed meanwhile has become null in before, so a new one at the same address still counts
    // as new.
    for (const QPointer<QWidget>& w : shownWindows())
        if (w && !before.contains(w) && w != mainWindow()) opened = w;
    if (!opened && r && *r->componentName)
        if (QWidget* w = findWindow(QString::fromLatin1(r->componentName)); w && w->isVisible() && w->isWindow())
            opened = w;
    if (opened) ui::takeKeyboard(opened);
}

void showCentred(QWidget* w)
{
    w->show();
    if (w->isWindow()) ui::centreOver(w, w->parentWidget());
    w->raise();
    w->activateWindow();
}

}  // namespace

const std::vector<MenuRow>& table()
{
    // Items in menu order. A row whose way is Disabled never acts; a row without an opener stays disabled
    // until the window behind it is part of the program.
    static const std::vector<MenuRow> rows = {
#include "shell/MainMenuTable.inc"
    };
    return rows;
}

const MenuRow* row(const QString& item)
{
    for (const MenuRow& r : table())
        if (item == QLatin1String(r.item)) return &r;
    return nullptr;
}

// A second registration replaces the first, and an empty function leaves the item disabled.
void registerOpener(const QString& item, Opener opener)
{
    openers()[item] = std::move(opener);
    // Only this item can have changed; the subsystems register dozens of openers while the main window is made.
    if (TMainForm* main = mainWindow())
        if (auto* a = main->findChild<QAction*>(item)) a->setEnabled(hasOpener(item));
}

bool hasOpener(const QString& item)
{
    const MenuRow* r = row(item);
    // The row has the last word: an opener registered for a Disabled or Hidden item is ignored. An
    // item without a row needs just an opener.
    if (r && (r->way == Way::Disabled || r->way == Way::Hidden)) return false;
    auto it = openers().find(item);
    return it != openers().end() && static_cast<bool>(it->second);
}

void resetOpeners() { openers().clear(); }

TMainForm* mainWindow()
{
    if (explicitMain()) return explicitMain();
    return FormRegistry::instance().get<TMainForm>(QStringLiteral("MainForm"));
}

void setMainWindow(TMainForm* main) { explicitMain() = main; }

bool noDocumentsOpen(bool startPageMustBeVisible)
{
    bool blocked = false;
    documentWindows(mainWindow(), startPageMustBeVisible, &blocked);
    return !blocked;
}

bool documentsGuard(bool startPageMustBeVisible)
{
    if (noDocumentsOpen(startPageMustBeVisible)) return true;
    ui::showMessage(kCaution, kCloseDocumentsText);
    return false;
}

bool questionGuard() { return ui::ask(QStringLiteral("Внимание"), kQuestionGuardText); }

bool run(const QString& item)
{
    // Tested before the guard, so an item that cannot run does not ask the user to close
    // documents.
    if (!hasOpener(item)) return false;
    const MenuRow* r = row(item);
    switch (r ? r->guard : Guard::None) {
    case Guard::None:
        break;
    case Guard::Documents:
        if (!documentsGuard(false)) return false;
        break;
    case Guard::DocumentsVisibleStartPage:
        if (!documentsGuard(true)) return false;
        break;
    case Guard::DocumentsRaise: {
        bool blocked = false;
        const QList<QMdiSubWindow*> docs = documentWindows(mainWindow(), false, &blocked);
        if (blocked) {
            // The user sees which documents are still open before being asked to close them.
            for (QMdiSubWindow* sub : docs) {
                sub->raise();
                sub->repaint();
            }
            ui::showMessage(kCaution, kCloseDocumentsText);
            return false;
        }
        break;
    }
    case Guard::Question:
        if (!questionGuard()) return false;
        break;
    }
    // A failure inside a command is reported and the menu stays usable.
    const QList<QPointer<QWidget>> before = shownWindows();
    try {
        // hasOpener() has found the entry, so the index operator adds none. An exception skips the
        // keyboard step, is shown as a message and still gives true: false means that the command
        // was not started.
        openers()[item]();
        giveKeyboardToOpened(before, r);
    } catch (const std::exception& e) {
        ui::showMessage(kCaution, QString::fromUtf8(e.what()));
    } catch (...) {
        ui::showMessage(kCaution, QStringLiteral("Командата не можа да бъде изпълнена."));
    }
    return true;
}

QWidget* findWindow(const QString& componentName)
{
    TMainForm* main = mainWindow();
    if (!main) return nullptr;
    // The search stops at direct children, so a widget of the same name inside another form is not
    // taken for the window.
    return main->findChild<QWidget*>(componentName, Qt::FindDirectChildrenOnly);
}

QWidget* openReplace(const QString& componentName, const std::function<QWidget*(QWidget* owner)>& create)
{
    TMainForm* main = mainWindow();
    // Freed before create runs, because the new window gets the same name and a later call would
    // free it too. When create gives null, the older window is already gone.
    ui::freeChildrenNamed(main, componentName);
    QWidget* w = create(main);
    if (!w) return nullptr;
    w->setObjectName(componentName);
    if (!w->isVisible()) showCentred(w);
    return w;
}

QWidget* openKeep(const QString& componentName, const std::function<QWidget*(QWidget* owner)>& create)
{
    // An existing window is not centred again and create is not called.
    if (QWidget* existing = findWindow(componentName)) {
        existing->show();
        existing->raise();
        existing->activateWindow();
        return existing;
    }
    return openReplace(componentName, create);
}

void buildMenus(TMainForm& main)
{
    // From here on mainWindow() answers with this window without asking the registry, even while
    // its constructor is still running.
    explicitMain() = &main;
    const std::map<QString, QMenu*> menus = {
        {QStringLiteral("File1"), main.File1},   {QStringLiteral("Edit1"), main.Edit1},
        {QStringLiteral("N2"), main.N2},         {QStringLiteral("N12"), main.N12},
        {QStringLiteral("Window1"), main.Window1}, {QStringLiteral("N17"), main.N17},
        {QStringLiteral("N28"), main.N28},       {QStringLiteral("Help1"), main.Help1},
        {QStringLiteral("Services"), main.Services},
    };
    for (const MenuRow& r : table()) {
        auto m = menus.find(QString::fromLatin1(r.menu));
        // A row whose menu name is not in the map, or whose menu is null, gets no action.
        if (m == menus.end() || !m->second) continue;
        const QString name = QString::fromLatin1(r.item);
        if (name == QLatin1String("FileExitItem")) m->second->addSeparator();
        QAction* a = m->second->addAction(QString::fromUtf8(r.caption));
        a->setObjectName(name);
        a->setVisible(r.way != Way::Hidden);
        // The name is captured by value because the action outlives this loop; main as the context
        // ends the connection with the window.
        QObject::connect(a, &QAction::triggered, &main, [name] { run(name); });
    }
    updateItems(main);
}

void updateItems(TMainForm& main)
{
    // One walk over the window's objects, not one per menu row.
    QHash<QString, QAction*> actions;
    // Unnamed actions are skipped, and of several with one name the first found is kept.
    for (QAction* a : main.findChildren<QAction*>())
        if (!a->objectName().isEmpty() && !actions.contains(a->objectName())) actions.insert(a->objectName(), a);
    for (const MenuRow& r : table()) {
        const QString name = QString::fromLatin1(r.item);
        if (QAction* a = actions.value(name)) a->setEnabled(hasOpener(name));
    }
}

}  // namespace quorvel::mainmenu
