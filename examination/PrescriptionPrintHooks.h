#pragma once
// The print buttons "Rp I П-т" … "Rp IX П-т" of the examination window print through the prescription library,
// which is built on top of this one and installs the routine here when the program starts. Until it does (a
// program or test without prescriptions) the buttons print nothing.

#include <functional>

namespace quorvel {

class TMDIChild;

namespace prescriptionhooks {

// Prints the stored prescription of slot 1 to 9 of the window (its help click already handled).
inline std::function<void(TMDIChild& window, int slot)>& printSlot()
{
    static std::function<void(TMDIChild&, int)> hook;
    return hook;
}

}  // namespace prescriptionhooks

}  // namespace quorvel
