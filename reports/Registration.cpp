/*
 * Connects the report windows to the program by binding menu item names to openers and window
 * names to factories. The openers are stored functions: when a command runs, it looks up what it
 * needs, gives up quietly if that is not there, and then shows its window. Windows come about in
 * two ways: through mainmenu::openReplace or openKeep, which receive a function that makes the
 * window for an owner, or through a FormRegistry factory for windows that live for the whole run.
 * Most of them work on the data module's connection SanvoroDB and take the user, doctor or year
 * from CommonVar.
 */
#include "reports/Registration.h"

#include "platform/db/DbError.h"
#include "platform/ui/Messages.h"
#include "reports/AmbJournal.h"
#include "examination/RecordSearchWindow.h"
#include "reports/AsthmaReport.h"
#include "reports/DrugProtocols.h"
#include "reports/Duplicates.h"
#include "reports/ImmunRCZ.h"
#include "reports/MountSprav.h"
#include "reports/PatExport.h"
#include "reports/ProgramPatients.h"
#include "reports/GreenList.h"
#include "reports/ImpSheets.h"
#include "reports/IssuedReferrals.h"
#include "reports/OtherRegions.h"
#include "reports/MenuDocuments.h"
#include "reports/PracticeDataPrint.h"
#include "reports/PrescribedDrugs.h"
#include "reports/ProformaInvoice.h"
#include "reports/RczListWindows.h"
#include "reports/RecBooks.h"
#include "reports/RCZForm.h"
#include "shell/FormRegistry.h"
#include "shell/CommonVar.h"
#include "shell/DataModule1.h"
#include "shell/MainForm.h"
#include "shell/MainMenu.h"
#include "platform/ui/Windows.h"

namespace quorvel {

namespace {

// "Справки": the immunisation count, the patient export, the duplicate check, the monthly lists, the asthma
// programme report and the programme patients' file.
void registerCountsAndLists()
{
    // Looks the data module up when a command runs, not at registration, and gives null while the
    // main window or its module is absent. The openers below copy this lambda, because the local
    // variable is gone by the time they are called.
    const auto database = []() -> TDataModule1* {
        TMainForm* main = mainmenu::mainWindow();
        return main ? main->dataModule1() : nullptr;
    };
    mainmenu::registerOpener(QStringLiteral("N51"), [database] {
        TDataModule1* dm = database();
        if (!dm) return;
        mainmenu::openReplace(QStringLiteral("RCZImmun"), [dm](QWidget* owner) -> QWidget* {
            return new reports::TRCZImmun(dm->SanvoroDB, owner);
        });
    });
    // The window gets a function that asks the data module whether an export runs, so the answer
    // is current at each use. The function holds the dm pointer, so the module has to outlive the
    // window.
    mainmenu::registerOpener(QStringLiteral("N49"), [database] {
        TDataModule1* dm = database();
        if (!dm) return;
        mainmenu::openKeep(QStringLiteral("PatExport"), [dm](QWidget* owner) -> QWidget* {
            return new reports::TPatExport(dm->SanvoroDB, [dm] { return dm->ExcelRun(); }, owner);
        });
    });
    mainmenu::registerOpener(QStringLiteral("N72"), [database] {
        TDataModule1* dm = database();
        if (!dm) return;
        QWidget* w = mainmenu::openReplace(QStringLiteral("DublazeForm"), [dm](QWidget* owner) -> QWidget* {
            return new reports::TDublazeForm(dm->SanvoroDB, owner);
        });
        // The window is enabled after every opening, whatever state it was made in. The test is
        // needed because openReplace hands back a pointer that may be null.
        if (w) w->setEnabled(true);
    });
    // Three commands share the one window "MountSprav" and differ in the panel they bring up.
    // showPanel is called after openKeep in every case, so a window already open from another
    // command switches to the panel asked for.
    const auto openMonthLists = [database](int panel) {
        TDataModule1* dm = database();
        if (!dm) return;
        QWidget* w = mainmenu::openKeep(QStringLiteral("MountSprav"), [dm](QWidget* owner) -> QWidget* {
            // The "Spravki" window is passed as a lookup and not as a pointer, so it is searched
            // for when it is needed and may be made later than this window.
            return new reports::TMountSprav(dm->SanvoroDB, CommonVar.CurrentYear, CommonVar.DoctorId, [] {
                return FormRegistry::instance().get<TSpravki>(QStringLiteral("Spravki"));
            }, owner);
        });
        // openKeep returns a plain QWidget pointer. The cast gives null both for a null pointer
        // and for a widget of another type, and then no panel is chosen.
        if (auto* m = dynamic_cast<reports::TMountSprav*>(w)) m->showPanel(panel);
    };
    // Panel 3 belongs to N15, panel 1 to MountDispItem and panel 2 to MountProgItem; the numbers
    // must agree with what showPanel expects.
    mainmenu::registerOpener(QStringLiteral("N15"), [openMonthLists] { openMonthLists(3); });
    mainmenu::registerOpener(QStringLiteral("MountDispItem"), [openMonthLists] { openMonthLists(1); });
    mainmenu::registerOpener(QStringLiteral("MountProgItem"), [openMonthLists] { openMonthLists(2); });

    // The asthma report is made hidden at start with the other long-lived windows; its command shows it.
    FormRegistry::instance().registerFactory(QStringLiteral("MontOtch"), [] {
        // Made with a null database, because the factory does not look for the data module. The
        // opener below supplies the connection before the window is shown.
        return new reports::TMontOtch(nullptr, FormRegistry::instance().get<QWidget>(QStringLiteral("MainForm")));
    });
    mainmenu::registerOpener(QStringLiteral("MontOtchItem"), [database] {
        TDataModule1* dm = database();
        auto* form = FormRegistry::instance().get<reports::TMontOtch>(QStringLiteral("MontOtch"));
        if (!dm || !form) return;
        // Has to come before the window is shown, since the factory left the database null.
        // Setting it again at later commands keeps the pointer current.
        form->setDatabase(&dm->SanvoroDB);
        ui::centreOver(form, mainmenu::mainWindow());
        // showNormal also brings back a minimised window, which raise and activateWindow alone
        // would not do.
        form->showNormal();
        form->raise();
        form->activateWindow();
    });
    mainmenu::registerOpener(QStringLiteral("XLSFormItem"), [database] {
        TDataModule1* dm = database();
        if (!dm) return;
        mainmenu::openKeep(QStringLiteral("XLSForm"), [dm](QWidget* owner) -> QWidget* {
            return new reports::TXLSForm(dm->SanvoroDB, CommonVar.DoctorId, owner);
        });
    });
}

}  // namespace

// The openers and factories are bound to names here and run later, so their lookups of the main
// window and the data module happen at the time of use. The helper lambdas are local and are
// copied into the stored functions, so nothing refers to this function's variables after it
// returns.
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

    // Both menu items share one opener and the one window name "RCZ", so either command replaces
    // the window that the other has opened.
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
        // The window receives the SQL text that the query MedPrQu holds at the moment of the
        // command, so it depends on that query's text having been set by then.
        mainmenu::openReplace(QStringLiteral("SprMedProt"), [dm](QWidget* owner) -> QWidget* {
            return new reports::TSprMedProt(dm->SanvoroDB, dm->MedPrQu.sql(), owner);
        });
    });

    mainmenu::registerOpener(QStringLiteral("N67"), [] {
        TMainForm* main = mainmenu::mainWindow();
        if (!main || !main->dataModule1()) return;
        TDataModule1* dm = main->dataModule1();
        mainmenu::openReplace(QStringLiteral("MedSprav"), [dm](QWidget* owner) -> QWidget* {
            // The user id can be read straight from CommonVar here, because the window is made
            // anew at each command. The windows kept for the run, such as those of N84 and N29,
            // take a function instead.
            return new reports::TMedSprav(dm->SanvoroDB, CommonVar.UserId, [dm] { return dm->ExcelRun(); }, owner);
        });
    });

    // "Опис Зелени рецепти": one window kept for the run, hidden by its "Изход".
    mainmenu::registerOpener(QStringLiteral("N84"), [] {
        TMainForm* main = mainmenu::mainWindow();
        if (!main || !main->dataModule1()) return;
        TDataModule1* dm = main->dataModule1();
        mainmenu::openKeep(QStringLiteral("GreenRp"), [dm](QWidget* owner) -> QWidget* {
            // The user id is wrapped in a function because this window outlasts a single command;
            // a number read now could be out of date when a list is made later.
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
            // TRecBookForm calls both functions at each inventory run: first the export question,
            // which can stop the run, then the user id for the doctor's heading.
            return new reports::TRecBookForm(dm->SanvoroDB, [] { return int(CommonVar.UserId); },
                                             [dm] { return dm->ExcelRun(); }, owner);
        });
    });

    // The lists for the regional health centre and the fund's workbooks of the specialist.
    const auto userId = [] { return int(CommonVar.UserId); };
    // Shared frame for openers that differ only in the item, the window name and the constructor
    // call. item is converted at once, but name is kept as a bare pointer until the command runs,
    // so it must point to text that lives as long as the program, as the string literals below do.
    const auto replaceWith = [](const char* item, const char* name, auto make) {
        mainmenu::registerOpener(QString::fromLatin1(item), [name, make] {
            TMainForm* main = mainmenu::mainWindow();
            if (!main || !main->dataModule1()) return;
            TDataModule1* dm = main->dataModule1();
            // make was copied into the opener and is copied again into this lambda, so it can be
            // called at every command. It gets the data module found just now, not one remembered
            // from registration.
            mainmenu::openReplace(QString::fromLatin1(name), [dm, make](QWidget* owner) { return make(dm, owner); });
        });
    };
    // Choosing N59 finds the data module, replaces any window named "OpisProfPreg" and calls this
    // function, which builds the new one with the owner it is given.
    replaceWith("N59", "OpisProfPreg", [userId](TDataModule1* dm, QWidget* owner) -> QWidget* {
        return new reports::TOpisProfPreg(dm->SanvoroDB, userId, [dm] { return dm->ExcelRun(); }, owner);
    });
    replaceWith("N60", "OpDispPreg", [userId](TDataModule1* dm, QWidget* owner) -> QWidget* {
        return new reports::TOpDispPreg(dm->SanvoroDB, userId, [dm] { return dm->ExcelRun(); }, owner);
    });
    replaceWith("N63", "DispRczSIMP", [userId](TDataModule1* dm, QWidget* owner) -> QWidget* {
        return new reports::TDispRczSIMP(dm->SanvoroDB, userId, [dm] { return dm->ExcelRun(); }, owner);
    });
    // Besides the user, this window takes the year as a function, so a change of CurrentYear while
    // it is open is seen at the next call.
    replaceWith("N65", "SprIMP", [userId](TDataModule1* dm, QWidget* owner) -> QWidget* {
        return new reports::TSprIMP(dm->SanvoroDB, userId, [] { return int(CommonVar.CurrentYear); },
                                    [dm] { return dm->ExcelRun(); }, owner);
    });
    // "Прегледи на лица от други области": one window at a time, brought to the front by the command.
    mainmenu::registerOpener(QStringLiteral("N52"), [] {
        TMainForm* main = mainmenu::mainWindow();
        if (!main || !main->dataModule1()) return;
        TDataModule1* dm = main->dataModule1();
        mainmenu::openKeep(QStringLiteral("SprDiffOblPath"), [dm](QWidget* owner) -> QWidget* {
            return new reports::TSprDiffOblPath(dm->SanvoroDB, [] { return int(CommonVar.DoctorId); },
                                                [dm] { return dm->ExcelRun(); }, owner);
        });
    });
    // "Амбулаторен Журнал": the window made at start, shown by the command.
    FormRegistry::instance().registerFactory(QStringLiteral("JurnalForm"), [] {
        auto* main = FormRegistry::instance().get<TMainForm>(QStringLiteral("MainForm"));
        const auto database = [] () -> db::Database* {
            TMainForm* m = mainmenu::mainWindow();
            return m && m->dataModule1() ? &m->dataModule1()->SanvoroDB : nullptr;
        };
        const auto excelRun = [] {
            TMainForm* m = mainmenu::mainWindow();
            return m && m->dataModule1() && m->dataModule1()->ExcelRun();
        };
        return new reports::TJurnalForm(database, [] { return int(CommonVar.UserId); },
                                        [] { return int(CommonVar.CurrentYear); }, excelRun, main);
    });
    mainmenu::registerOpener(QStringLiteral("N92"), [] {
        // No test for the data module is needed here, because the window asks for the database
        // through its own function. If the registry has no such window, the command does nothing.
        auto* form = FormRegistry::instance().get<QWidget>(QStringLiteral("JurnalForm"));
        if (!form) return;
        form->show();
        form->raise();
        form->activateWindow();
    });

    // The invoice and the practice-data print live for the whole run, made with the other windows at start.
    FormRegistry& registry = FormRegistry::instance();
    // These four are made without a parent widget and without a database, so their factories
    // depend on nothing else being ready. Their data has to be handed over later, as the N91
    // command does with the supplier.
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
            // Read again at each command, so changes to the practice data show up in a window that
            // lives for the whole run.
            form->setSupplier(reports::readSupplier(main->dataModule1()->SanvoroDB));
        } catch (const db::DbError& e) {
            // A failed read does not end the command. setSupplier is not reached, so after the
            // message the window opens with the supplier it had before.
            ui::showMessage(QStringLiteral("Внимание"),
                            QStringLiteral("Данните на практиката не можаха да бъдат прочетени: %1").arg(e.message()));
        }
        form->show();
        form->raise();
        form->activateWindow();
    });
    registerCountsAndLists();
}

}  // namespace quorvel
