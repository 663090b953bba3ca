#include "online/Registration.h"

#include "online/AmbLToServTh.h"
#include "shell/Seams.h"

namespace quorvel {

void registerOnlineObjects()
{
    seams::PostAmbLRecord = [](const QString& record) { online::AmbLToServTh::post(record); };
}

}  // namespace quorvel
