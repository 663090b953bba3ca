#include "shell/Application.h"

#include <exception>

#include "platform/db/ConnectionLoss.h"
#include "platform/db/DbError.h"
#include "platform/ui/CallWait.h"
#include "platform/ui/DateEntry.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Language.h"
#include "platform/ui/Messages.h"
#include "platform/ui/PlainLook.h"
#include "shell/ConnectionNotice.h"
#include "platform/ui/Windows.h"
#include "shell/MainMenu.h"
#include "shell/MainForm.h"

namespace quorvel {

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {}

void prepareApplication(QApplication& app)
{
    QApplication::setApplicationName(QStringLiteral("Quorvel"));
    QApplication::setOrganizationName(QStringLiteral("Quorvel"));
    // The program's title, which Qt adds to every window's title: each window makes room for it (ui::widthForTitle).
    QApplication::setApplicationDisplayName(QStringLiteral("Quorvel"));
    ui::useBulgarian(app);
    ui::setPlacementAnchor([]() -> QWidget* { return mainmenu::mainWindow(); });
    ui::placeWindowsOnShow(app);
    ui::scrollContentByWheel(app);
    ui::takeTypedDatesEverywhere(app);
    ui::pressButtonsByReturn(app);
    ui::keyboardFollowsWindows(app);
    ui::tabFollowsTheScreen(app);
    ui::showFocusOnEveryBox(app);
    // While a call to a database server waits, the windows repaint and nothing else of the program runs.
    ui::keepWindowsPaintedDuringCalls();
}

bool TApplication::notify(QObject* receiver, QEvent* event)
{
    return deliverGuarded([&] { return QApplication::notify(receiver, event); });
}

bool deliverGuarded(const std::function<bool()>& deliver)
{
    // An event handled from the outermost level is one action of the user: it meets a server that is away once.
    const db::ActionScope action;
    try {
        return deliver();
    } catch (const db::DbError& e) {
        // A server that is away is told in the program's words, once for the action that met it.
        if (e.isConnectionLost()) tellConnectionLost(e);
        else if (e.isLockConflict()) ui::showMessage(QStringLiteral("Внимание!"), db::DbError::lockConflictText());
        else ui::showMessage(QStringLiteral("Внимание!"), e.message());
    } catch (const std::exception& e) {
        ui::showMessage(QStringLiteral("Внимание!"), QString::fromLocal8Bit(e.what()));
    } catch (...) {
        ui::showMessage(QStringLiteral("Внимание!"), QStringLiteral("Неочаквана грешка."));
    }
    return false;
}

}  // namespace quorvel
