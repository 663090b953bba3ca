#include "online/Registration.h"

#include "online/AmbLToServTh.h"
#include "online/GetSIMPNapThread.h"
#include "online/HealthStatusCheck.h"
#include "online/NapToServerThread.h"
#include "online/SimpNapReceiveForm.h"
#include "shell/FormRegistry.h"
#include "shell/Seams.h"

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
    seams::CheckHealthStatusNow = [](seams::HealthStatusRequest request) {
        return online::checkHealthStatusNow(std::move(request));
    };
}

}  // namespace quorvel
