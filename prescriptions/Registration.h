#pragma once
// Connects the prescription windows to the examination window and the menu.

namespace quorvel {

void registerPrescriptionsObjects();

}  // namespace quorvel
