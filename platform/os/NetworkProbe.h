#pragma once
// Whether the computer is on line: the counterpart of the Windows test InetIsOffline. Here a computer is on
// line when a network interface other than loopback is up and has an address. Tests and a settings switch can
// force the answer.

#include <optional>

namespace quorvel::os {

class NetworkProbe {
public:
    static bool isOnline();
    static void setOverride(std::optional<bool> online);
};

}  // namespace quorvel::os
