#pragma once
// The doctor switch and the keyboard options: their long-lived windows and their main-menu commands.

namespace quorvel {

void registerMaintenanceWindows();

}  // namespace quorvel
