#include "registers/Registration.h"

#include "examination/RegisterHooks.h"
#include "registers/DispQuForm.h"
#include "registers/RegDispans.h"
#include "shell/FormRegistry.h"
#include "shell/MainMenu.h"

namespace quorvel {

void registerRegistersObjects()
{
    auto& r = FormRegistry::instance();
    // The dispensary register's editor and its inclusion dialog live for the whole run, above the main window.
    r.registerFactory(QStringLiteral("RegDispans"), [] {
        return new TRegDispans(FormRegistry::instance().get<QWidget>(QStringLiteral("MainForm")));
    });
    r.registerFactory(QStringLiteral("DispQuForm"), [] {
        return new TDispQuForm(FormRegistry::instance().get<QWidget>(QStringLiteral("MainForm")));
    });
    // "Диспансерен регистър" under "Отчети за ОПЛ" and under "Отчети за СИМП"; the documents guard runs first.
    for (const char* item : {"N69", "N70"})
        mainmenu::registerOpener(QString::fromLatin1(item), [] {
            if (auto* editor = FormRegistry::instance().get<TRegDispans>(QStringLiteral("RegDispans"))) editor->open();
        });
    registerhooks::OfferDispensary = [](const DispensaryOffer& offer) { offerDispensary(offer); };
}

}  // namespace quorvel
