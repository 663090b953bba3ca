#include "fundreports/Registration.h"

#include "fundreports/ElectrReport.h"
#include "fundreports/MsgBoard.h"
#include "shell/FormRegistry.h"
#include "shell/MainMenu.h"

namespace quorvel {

void registerFundReportsObjects()
{
    FormRegistry::instance().registerFactory("ElectrReport", [] { return new fundreports::TElectrReport; });
    FormRegistry::instance().registerFactory("MsgBoard", [] { return new fundreports::TMsgBoard; });
    // "Отчети за СИМП" and "Отчети за ОПЛ" › "Електронен отчет": the documents guard of the menu row runs first.
    mainmenu::registerOpener(QStringLiteral("N43"), [] { fundreports::TElectrReport::showReport(); });
    mainmenu::registerOpener(QStringLiteral("N62"), [] { fundreports::TElectrReport::showReport(); });
}

}  // namespace quorvel
