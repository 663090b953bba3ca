/*
 * Connects the windows of this part to the shell. registerPatientsObjects registers factories for
 * three windows, openers for the menu commands and functions for the shell's seams. The openers
 * look up the main window and its data module, or ask FormRegistry for a window, each time they
 * run and not at registration, so registration does not need those objects to exist. An opener
 * whose window or data module is absent does nothing.
 */
#include "patients/Registration.h"

#include "patients/CodesForm.h"
#include "patients/CommParamForm.h"
#include "patients/DoctForm.h"
#include "patients/Neosig.h"
#include "patients/ObshCode.h"
#include "patients/ReservLong.h"
#include "patients/OtchetParam.h"
#include "patients/PatListAdd.h"
#include "patients/PatientSelect.h"
#include "patients/PersData.h"
#include "patients/PatientForm.h"
#include "patients/PeriodsForm.h"
#include "patients/Users.h"
#include "shell/CommonVar.h"
#include "shell/DataModule1.h"
#include "shell/FormRegistry.h"
#include "shell/MainForm.h"
#include "shell/MainMenu.h"
#include "shell/MaintenanceWindows.h"
#include "shell/Seams.h"
#include "platform/ui/Windows.h"

namespace quorvel {

namespace {

// The main window and its data module when both are there (a command does nothing before the start-up made them).
template <class F>
void withMainAndData(F&& f)
{
    // The data module is asked for only when there is a main window. f gets references, so it need
    // not test for null itself.
    TMainForm* main = mainmenu::mainWindow();
    TDataModule1* dm = main ? main->dataModule1() : nullptr;
    if (main && dm) f(*main, *dm);
}

// The name must be one registered with FormRegistry, such as "Users" in registerPatientsObjects.
// The callers test the pointer before using it.
template <class T>
T* registryWindow(const char* name)
{
    return FormRegistry::instance().get<T>(QString::fromLatin1(name));
}

void registerMenuCommands()
{
    using mainmenu::registerOpener;
    registerOpener(QStringLiteral("N5"), [] {
        if (auto* card = registryWindow<TPatientForm>("PatientForm")) {
            card->setEnabled(true);
            card->openNewPatient();
        }
    });
    registerOpener(QStringLiteral("N7"), [] {
        // CommonVar.UserId is read when the command runs, so the form opens for the user of that
        // moment and not for the one at registration.
        withMainAndData([](TMainForm& main, TDataModule1& dm) { TDoctForm::open(&main, dm, CommonVar.UserId); });
    });
    registerOpener(QStringLiteral("N6"), [] {
        if (auto* users = registryWindow<TUsers>("Users")) {
            users->setEnabled(true);
            users->show();
            users->raise();
            users->activateWindow();
        }
    });
    registerOpener(QStringLiteral("N10"), [] {
        withMainAndData([](TMainForm&, TDataModule1& dm) {
            // The inner function receives the owner from openReplace and captures the data module
            // by reference, so the module has to be alive when the form is built.
            mainmenu::openReplace(QStringLiteral("CommParamForm"),
                                  [&dm](QWidget* owner) { return new TCommParamForm(dm, owner); });
        });
    });
    // A new practice must be able to make its first contract period: the log-in refuses to work without one.
    registerOpener(QStringLiteral("N9"), [] {
        withMainAndData([](TMainForm& main, TDataModule1& dm) { TPeriodsForm::open(&main, dm); });
    });
    registerOpener(QStringLiteral("N8"), [] {
        withMainAndData([](TMainForm& main, TDataModule1& dm) { TCodesForm::open(&main, dm); });
    });
    registerOpener(QStringLiteral("N71"), [] {
        withMainAndData([](TMainForm& main, TDataModule1& dm) { TPathListAdd::open(&main, dm); });
    });
    registerOpener(QStringLiteral("N90"), [] {
        if (auto* neosig = registryWindow<TNeosig>("Neosig")) {
            neosig->setEnabled(true);
            neosig->show();
            ui::centreOver(neosig, mainmenu::mainWindow());
            neosig->raise();
            neosig->activateWindow();
        }
    });
    registerOpener(QStringLiteral("N16"), [] {
        withMainAndData([](TMainForm& main, TDataModule1& dm) { TPatientSelect::open(&main, dm); });
    });
    registerOpener(QStringLiteral("N50"), [] {
        withMainAndData([](TMainForm& main, TDataModule1& dm) { TObshCode::open(&main, dm); });
    });
    registerOpener(QStringLiteral("N89"), [] {
        withMainAndData([](TMainForm& main, TDataModule1& dm) { TReservLong::open(&main, &dm); });
    });
    registerOpener(QStringLiteral("N18"), [] {
        withMainAndData([](TMainForm& main, TDataModule1& dm) { TOtchetParam::open(&main, dm); });
    });
}

}  // namespace

// The factory names must match the ones the openers above pass to registryWindow, letter for
// letter; the compiler cannot check these strings.
void registerPatientsObjects()
{
    // Windows of this part register their factories here as they are built.
    FormRegistry::instance().registerFactory("Users", [] { return new TUsers; });
    FormRegistry::instance().registerFactory("PatientForm", [] { return new TPatientForm; });
    FormRegistry::instance().registerFactory("Neosig", [] { return new TNeosig; });
    registerMenuCommands();
    registerMaintenanceWindows();
    // The seams let the shell reach these windows through function objects, without naming their
    // types. Assigning one replaces whatever it held before.
    seams::ShowPersData = [] { TPersData::showAfterLogin(mainmenu::mainWindow()); };
    seams::StopPatientListImport = [] {
        if (TMainForm* main = mainmenu::mainWindow())
            if (auto* form = qobject_cast<TPathListAdd*>(main->PatListForm.data())) form->stopImport();
    };
    // Here main is the main database, not the main window as in the lines above.
    seams::RepairPatientListMarks = [](db::Database& main) { TPathListAdd::repairLeftMarks(main); };
}

}  // namespace quorvel
