#pragma once
// Connects the practice's registers to the menu and to the examination save.

namespace quorvel {

void registerRegistersObjects();

}  // namespace quorvel
