/*
 * Fills the hooks through which the rest of the program reaches the online part: function objects
 * in seams, form factories in FormRegistry and main-menu openers stored under keys such as N101.
 * The lambdas do their work when they are called, not here, and the ones that need a form look it
 * up in the registry by name at that moment. The name in a lookup must therefore stay the same as
 * the name its factory was registered under. registerOnlineObjects ends by calling
 * registerSupportObjects, so a single call covers both.
 */
#include "online/Registration.h"

#include "online/AmbLToServTh.h"
#include "online/CommunicatorForm.h"
#include "online/DocEmailCheck.h"
#include "online/NorvanePrices.h"
#include "online/SkypeForm.h"
#include "online/SystemFunctions.h"
#include "online/GetSIMPNapThread.h"
#include "online/HealthStatusCheck.h"
#include "online/NapToServerThread.h"
#include "online/PriceListImport.h"
#include "online/ProgramInstall.h"
#include "online/SimpNapReceiveForm.h"
#include "online/UpdatesForm.h"
#include "shell/FormRegistry.h"
#include "shell/MainForm.h"
#include "shell/MainMenu.h"
#include "shell/CommonVar.h"
#include "shell/Seams.h"

#include <QCoreApplication>

#include <utility>

namespace quorvel {

void registerOnlineObjects()
{
    seams::PostAmbLRecord = [](const QString& record) { online::AmbLToServTh::post(record); };
    seams::PostSimpNapRecord = [](const QString& record) { online::NapToServerThread::post(record); };
    seams::RequestSimpNap = [](seams::SimpNapRequest request) {
        online::GetSIMPNapThread::request(request.xml, request.asking);
    };
    FormRegistry::instance().registerFactory(QStringLiteral("SimpNapReceiveForm"), [] { return new TSimpNapReceiveForm; });
    seams::CheckHealthStatus = [](seams::HealthStatusRequest request) {
        online::startHealthStatusCheck(std::move(request));
    };
    online::setUpdateImporter(std::make_shared<online::PriceListImporter>());
    FormRegistry::instance().registerFactory(QStringLiteral("UpdatesForm"), [] { return new TUpdatesForm; });
    seams::CheckNewVer = [] {
        // A null from the registry makes the command a silent no-op; the openers and hooks below
        // that fetch a form follow the same pattern.
        if (auto* form = FormRegistry::instance().get<TUpdatesForm>(QStringLiteral("UpdatesForm"))) form->CheckNewVer();
    };
    // "Служебни данни" -> "Актуализации на цени и лекарства": enables and shows the window.
    mainmenu::registerOpener(QStringLiteral("N101"), [] {
        if (auto* form = FormRegistry::instance().get<TUpdatesForm>(QStringLiteral("UpdatesForm"))) {
            // Enabling comes first because show() does not lift a disabled state. raise() and
            // activateWindow() matter when the window is already open behind another one, where
            // show() alone would change nothing.
            form->setEnabled(true);
            form->show();
            form->raise();
            form->activateWindow();
        }
    });
    seams::ShowUpdatesFirstPage = [](bool show) {
        if (auto* form = FormRegistry::instance().get<TUpdatesForm>(QStringLiteral("UpdatesForm")))
            form->showFirstPage(show);
    };
    // A program that an earlier version of the updater left under its second name only gets its name back.
    static bool restoreAtExit = false;
    // std::exchange sets the flag and gives back its old value, so a second call of this function
    // connects nothing more. The application is tested first: without one the flag stays false,
    // and a later call can still connect.
    if (auto* app = QCoreApplication::instance(); app && !std::exchange(restoreAtExit, true))
        QObject::connect(app, &QCoreApplication::aboutToQuit, app,
                         [] { online::restoreProgramName(QCoreApplication::applicationDirPath()); });
    seams::CheckHealthStatusNow = [](seams::HealthStatusRequest request) {
        return online::checkHealthStatusNow(std::move(request));
    };
    registerSupportObjects();
}

void registerSupportObjects()
{
    FormRegistry::instance().registerFactory(QStringLiteral("CommunicatorForm"), [] { return new TCommunicatorForm; });
    // Captures nothing, so the same opener can be copied into both menu entries.
    const auto openCommunicator = [] {
        if (auto* form = FormRegistry::instance().get<TCommunicatorForm>(QStringLiteral("CommunicatorForm"))) form->open();
    };
    mainmenu::registerOpener(QStringLiteral("N21"), openCommunicator);
    mainmenu::registerOpener(QStringLiteral("N24"), openCommunicator);
    seams::StartDocEmailCheck = [] {
        // DoctorUin is read each time the check starts, not when the hook is installed, so a
        // doctor chosen later is the one used.
        online::DocEmailCheck::start(online::DocEmailCheck::inputFor(CommonVar.DoctorUin), QCoreApplication::instance(),
                                     [](const QString& path) {
                                         auto* form = FormRegistry::instance().get<TCommunicatorForm>(
                                             QStringLiteral("CommunicatorForm"));
                                         // False tells the check that the mail was not shown,
                                         // either because there is no form or because showMail
                                         // said so.
                                         return form && form->showMail(path);
                                     });
    };
    mainmenu::registerOpener(QStringLiteral("N27"), [] {
        mainmenu::openKeep(QStringLiteral("SystFuncForm"), [](QWidget* owner) { return new TSystemFunctions(owner); });
    });
    mainmenu::registerOpener(QStringLiteral("N96"), [] {
        mainmenu::openReplace(QStringLiteral("NorvanePrices"), [](QWidget* owner) {
            // Shown where the window places itself, not centred.
            auto* w = new TNorvanePrices(owner);
            w->setEnabled(true);
            w->show();
            return w;
        });
    });
    seams::OpenSupportCall = [] { TSkypeForm::open(mainmenu::mainWindow()); };
}

}  // namespace quorvel
