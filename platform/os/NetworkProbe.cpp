#include "platform/os/NetworkProbe.h"

#include <QNetworkInterface>

namespace quorvel::os {
namespace {
std::optional<bool> g_override;
}

void NetworkProbe::setOverride(std::optional<bool> online) { g_override = online; }

bool NetworkProbe::isOnline()
{
    if (g_override) return *g_override;
    for (const QNetworkInterface& ni : QNetworkInterface::allInterfaces()) {
        const auto f = ni.flags();
        if (!(f & QNetworkInterface::IsUp) || !(f & QNetworkInterface::IsRunning) || (f & QNetworkInterface::IsLoopBack))
            continue;
        for (const QNetworkAddressEntry& a : ni.addressEntries()) {
            if (!a.ip().isLoopback() && !a.ip().isLinkLocal()) return true;
        }
    }
    return false;
}

}  // namespace quorvel::os
