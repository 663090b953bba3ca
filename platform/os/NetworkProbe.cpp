#include "platform/os/NetworkProbe.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

namespace quorvel::os {
namespace {
std::optional<bool> g_override;

// An address that reaches beyond this computer: neither loopback nor link-local (169.254/16, fe80::/10).
bool reachesOut(const sockaddr* a)
{
    if (a->sa_family == AF_INET) {
        const uint32_t ip = ntohl(reinterpret_cast<const sockaddr_in*>(a)->sin_addr.s_addr);
        return (ip >> 24) != 127 && (ip >> 16) != 0xA9FE;
    }
    if (a->sa_family == AF_INET6) {
        const in6_addr& ip = reinterpret_cast<const sockaddr_in6*>(a)->sin6_addr;
        return !IN6_IS_ADDR_LOOPBACK(&ip) && !IN6_IS_ADDR_LINKLOCAL(&ip) && !IN6_IS_ADDR_UNSPECIFIED(&ip);
    }
    return false;
}
}  // namespace

void NetworkProbe::setOverride(std::optional<bool> online) { g_override = online; }

// Read straight from the system's interface list: the Qt network module for this one question alone would be
// loaded at every start of the programs.
bool NetworkProbe::isOnline()
{
    if (g_override) return *g_override;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return false;
    bool online = false;
    for (const ifaddrs* i = list; i && !online; i = i->ifa_next) {
        const unsigned f = i->ifa_flags;
        if (!i->ifa_addr || !(f & IFF_UP) || !(f & IFF_RUNNING) || (f & IFF_LOOPBACK)) continue;
        online = reachesOut(i->ifa_addr);
    }
    freeifaddrs(list);
    return online;
}

}  // namespace quorvel::os
