#include "reports/Registration.h"

#include "reports/RCZForm.h"
#include "shell/CommonVar.h"
#include "shell/DataModule1.h"
#include "shell/MainForm.h"
#include "shell/MainMenu.h"

namespace quorvel {

void registerReportsObjects()
{
    // "Отчети за СИМП" and "Отчети за ОПЛ" › "РЦЗ - годишен отчет": each command frees the older window.
    const auto openRcz = [] {
        TMainForm* main = mainmenu::mainWindow();
        if (!main || !main->dataModule1()) return;
        TDataModule1* dm = main->dataModule1();
        mainmenu::openReplace(QStringLiteral("RCZ"), [dm](QWidget* owner) -> QWidget* {
            return new reports::TRCZ(dm->SanvoroDB, CommonVar.CurrentYear, owner);
        });
    };
    mainmenu::registerOpener(QStringLiteral("N94"), openRcz);
    mainmenu::registerOpener(QStringLiteral("N95"), openRcz);
}

}  // namespace quorvel
