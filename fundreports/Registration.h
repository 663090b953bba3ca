#pragma once
// Connects the fund's monthly reports to the menu.

namespace quorvel {

void registerFundReportsObjects();

}  // namespace quorvel
