#include "reports/Registration.h"

#include "platform/db/DbError.h"
#include "platform/ui/Messages.h"
#include "reports/DrugProtocols.h"
#include "reports/GreenList.h"
#include "reports/IssuedReferrals.h"
#include "reports/MenuDocuments.h"
#include "reports/PracticeDataPrint.h"
#include "reports/PrescribedDrugs.h"
#include "reports/ProformaInvoice.h"
#include "reports/RecBooks.h"
#include "reports/RCZForm.h"
#include "shell/FormRegistry.h"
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
    // Workbooks and documents the main menu makes itself.
    reports::registerMenuDocumentCommands();

    mainmenu::registerOpener(QStringLiteral("N94"), openRcz);
    mainmenu::registerOpener(QStringLiteral("N95"), openRcz);

    // "Справки" › the lists of issued referrals, drug protocols and prescribed drugs.
    mainmenu::registerOpener(QStringLiteral("N68"), [] {
        TMainForm* main = mainmenu::mainWindow();
        if (!main || !main->dataModule1()) return;
        TDataModule1* dm = main->dataModule1();
        mainmenu::openReplace(QStringLiteral("SprSIMPNap"), [dm](QWidget* owner) -> QWidget* {
            return new reports::TSprSIMPNap(dm->SanvoroDB, owner);
        });
    });

    mainmenu::registerOpener(QStringLiteral("N45"), [] {
        TMainForm* main = mainmenu::mainWindow();
        if (!main || !main->dataModule1()) return;
        TDataModule1* dm = main->dataModule1();
        mainmenu::openReplace(QStringLiteral("SprMedProt"), [dm](QWidget* owner) -> QWidget* {
            return new reports::TSprMedProt(dm->SanvoroDB, dm->MedPrQu.sql(), owner);
        });
    });

    mainmenu::registerOpener(QStringLiteral("N67"), [] {
        TMainForm* main = mainmenu::mainWindow();
        if (!main || !main->dataModule1()) return;
        TDataModule1* dm = main->dataModule1();
        mainmenu::openReplace(QStringLiteral("MedSprav"), [dm](QWidget* owner) -> QWidget* {
            return new reports::TMedSprav(dm->SanvoroDB, CommonVar.UserId, [dm] { return dm->ExcelRun(); }, owner);
        });
    });

    // "Опис Зелени рецепти": one window kept for the run, hidden by its "Изход".
    mainmenu::registerOpener(QStringLiteral("N84"), [] {
        TMainForm* main = mainmenu::mainWindow();
        if (!main || !main->dataModule1()) return;
        TDataModule1* dm = main->dataModule1();
        mainmenu::openKeep(QStringLiteral("GreenRp"), [dm](QWidget* owner) -> QWidget* {
            return new reports::TGreenRp(dm->SanvoroDB, [] { return int(CommonVar.UserId); },
                                         [dm] { return dm->ExcelRun(); }, owner);
        });
    });

    // "Опис рецептурни книжки": kept for the run; showing it touches no connection, so no open window loses edits.
    mainmenu::registerOpener(QStringLiteral("N29"), [] {
        TMainForm* main = mainmenu::mainWindow();
        if (!main || !main->dataModule1()) return;
        TDataModule1* dm = main->dataModule1();
        mainmenu::openKeep(QStringLiteral("RecBookForm"), [dm](QWidget* owner) -> QWidget* {
            return new reports::TRecBookForm(dm->SanvoroDB, [] { return int(CommonVar.UserId); },
                                             [dm] { return dm->ExcelRun(); }, owner);
        });
    });

    // The invoice and the practice-data print live for the whole run, made with the other windows at start.
    FormRegistry& registry = FormRegistry::instance();
    registry.registerFactory(QStringLiteral("FakturaForm"), [] { return new reports::TFakturaForm; });
    registry.registerFactory(QStringLiteral("FaktRp"), [] { return new reports::TFaktRp; });
    registry.registerFactory(QStringLiteral("TimeSpecPrint"), [] { return new reports::TTimeSpecPrint; });
    registry.registerFactory(QStringLiteral("DocDataRep"), [] { return new reports::TDocDataRep; });

    // "Проформа Фактура": the supplier from the practice data, refreshed at every command, then the window.
    mainmenu::registerOpener(QStringLiteral("N91"), [] {
        auto* form = FormRegistry::instance().get<reports::TFakturaForm>(QStringLiteral("FakturaForm"));
        TMainForm* main = mainmenu::mainWindow();
        if (!form || !main || !main->dataModule1()) return;
        try {
            form->setSupplier(reports::readSupplier(main->dataModule1()->SanvoroDB));
        } catch (const db::DbError& e) {
            ui::showMessage(QStringLiteral("Внимание"),
                            QStringLiteral("Данните на практиката не можаха да бъдат прочетени: %1").arg(e.message()));
        }
        form->show();
        form->raise();
        form->activateWindow();
    });
}

}  // namespace quorvel
