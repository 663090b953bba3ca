/*
 * Gives two windows a factory in the form registry and a main-menu opener each. An opener asks the
 * registry for its window by name whenever it runs, so the factory and opener strings must match;
 * a null result opens nothing.
 */
#include "shell/MaintenanceWindows.h"

#include "shell/FormRegistry.h"
#include "shell/KeybOpForm.h"
#include "shell/MainMenu.h"
#include "shell/SwitchDBSec.h"

namespace quorvel {

void registerMaintenanceWindows()
{
    auto& r = FormRegistry::instance();
    r.registerFactory(QStringLiteral("SwitchDBSec"), [] {
        return new TSwitchDBSec(FormRegistry::instance().get<QWidget>(QStringLiteral("MainForm")));
    });
    r.registerFactory(QStringLiteral("KeybOpForm"), [] {
        return new TKeybOpForm(FormRegistry::instance().get<QWidget>(QStringLiteral("MainForm")));
    });
    mainmenu::registerOpener(QStringLiteral("N73"), [] {
        if (auto* w = FormRegistry::instance().get<TSwitchDBSec>(QStringLiteral("SwitchDBSec"))) w->open();
    });
    mainmenu::registerOpener(QStringLiteral("N87"), [] {
        if (auto* w = FormRegistry::instance().get<TKeybOpForm>(QStringLiteral("KeybOpForm"))) w->open();
    });
}

}  // namespace quorvel
