#pragma once
// Connects the yearly lists for the regional health centre to the menu.

namespace quorvel {

void registerReportsObjects();

}  // namespace quorvel
