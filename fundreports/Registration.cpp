#include "fundreports/Registration.h"

#include "fundreports/AnketReport.h"
#include "fundreports/ConcatXml.h"
#include "fundreports/ElectrReport.h"
#include "fundreports/MsgBoard.h"
#include "fundreports/SpecialistStatement.h"
#include "fundreports/StandReg.h"
#include "shell/MainForm.h"
#include "fundreports/NewPathReport.h"
#include "fundreports/PriceNap.h"
#include "fundreports/ProfilactVisit.h"
#include "fundreports/SimpAmbDesc.h"
#include "shell/Seams.h"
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
    // "Отчети за ОПЛ" › "Спецификация": a new window each time, behind the documents guard of the menu row.
    mainmenu::registerOpener(QStringLiteral("N42"), [] {
        TMainForm* main = mainmenu::mainWindow();
        if (main && main->dataModule1()) fundreports::TStandReg::open(main, *main->dataModule1());
    });
    // "Отчети за СИМП" › "Спецификация": a new window each time, behind the documents guard of the menu row.
    mainmenu::registerOpener(QStringLiteral("N19"), [] {
        TMainForm* main = mainmenu::mainWindow();
        if (main && main->dataModule1()) fundreports::TSpecZaMed::open(main, *main->dataModule1());
    });
    FormRegistry::instance().registerFactory("NewPathReport", [] { return new fundreports::TNewPathReport; });
    // "Отчети за ОПЛ" › "Новозаписани пациенти": the question guard of the menu row runs first.
    mainmenu::registerOpener(QStringLiteral("N99"), [] { fundreports::TNewPathReport::showReport(); });
    FormRegistry::instance().registerFactory("AnketReport", [] { return new fundreports::TAnketReport; });
    // "Отчети за ОПЛ" › "Отчет \"Анкетна карта\"": the question guard of the menu row runs first.
    mainmenu::registerOpener(QStringLiteral("N100"), [] { fundreports::TAnketReport::showReport(); });
    // "Обединяване на отчети": the specialist's menu opens a new window, the general practitioner's shows the open one.
    mainmenu::registerOpener(QStringLiteral("N53"), [] { fundreports::TConcatXML::openReplace(); });
    mainmenu::registerOpener(QStringLiteral("N35"), [] { fundreports::TConcatXML::openKeep(); });
    // "Профилактични/Бременни/Диспансерни/Имунизирани - опис": a new window in place of an open one, no guard.
    mainmenu::registerOpener(QStringLiteral("N44"), [] { fundreports::TProfilactVisit::open(); });
    // "Опис на амб. листи" opens a new window after its question; "Опис на амбулаторни листи" shows the open one.
    mainmenu::registerOpener(QStringLiteral("N33"), [] { fundreports::TSimpAmbDesc::openReplace(); });
    mainmenu::registerOpener(QStringLiteral("N61"), [] { fundreports::TSimpAmbDesc::openKeep(); });
    // The referral-standards monitor: created at start, hidden until shown; the doctor switch recomputes it.
    FormRegistry::instance().registerFactory("PriceNap", [] { return new fundreports::TPriceNap; });
    seams::RegStand = [] {
        if (auto* monitor = FormRegistry::instance().get<fundreports::TPriceNap>(QStringLiteral("PriceNap")))
            monitor->RegStand();
    };
}

}  // namespace quorvel
