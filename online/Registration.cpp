#include "online/Registration.h"

#include "online/AmbLToServTh.h"
#include "online/GetSIMPNapThread.h"
#include "online/HealthStatusCheck.h"
#include "online/NapToServerThread.h"
#include "online/PriceListImport.h"
#include "online/ProgramInstall.h"
#include "online/SimpNapReceiveForm.h"
#include "online/UpdatesForm.h"
#include "shell/FormRegistry.h"
#include "shell/MainMenu.h"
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
        if (auto* form = FormRegistry::instance().get<TUpdatesForm>(QStringLiteral("UpdatesForm"))) form->CheckNewVer();
    };
    // "Служебни данни" -> "Актуализации на цени и лекарства": enables and shows the window.
    mainmenu::registerOpener(QStringLiteral("N101"), [] {
        if (auto* form = FormRegistry::instance().get<TUpdatesForm>(QStringLiteral("UpdatesForm"))) {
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
    // A program update that brought no new program file must not leave the program without its name.
    static bool restoreAtExit = false;
    if (auto* app = QCoreApplication::instance(); app && !std::exchange(restoreAtExit, true))
        QObject::connect(app, &QCoreApplication::aboutToQuit, app,
                         [] { online::restoreProgramName(QCoreApplication::applicationDirPath()); });
    seams::CheckHealthStatusNow = [](seams::HealthStatusRequest request) {
        return online::checkHealthStatusNow(std::move(request));
    };
}

}  // namespace quorvel
