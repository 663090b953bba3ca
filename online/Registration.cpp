#include "online/Registration.h"

#include "online/AmbLToServTh.h"
#include "online/HealthStatusCheck.h"
#include "online/NapToServerThread.h"
#include "shell/Seams.h"

namespace quorvel {

void registerOnlineObjects()
{
    seams::PostAmbLRecord = [](const QString& record) { online::AmbLToServTh::post(record); };
    seams::PostSimpNapRecord = [](const QString& record) { online::NapToServerThread::post(record); };
    seams::CheckHealthStatus = [](seams::HealthStatusRequest request) {
        online::startHealthStatusCheck(std::move(request));
    };
    seams::CheckHealthStatusNow = [](seams::HealthStatusRequest request) {
        return online::checkHealthStatusNow(std::move(request));
    };
}

}  // namespace quorvel
