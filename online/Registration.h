#pragma once
// Connects the online part (the exchange with the maker's web service) to the rest of the program.

namespace quorvel {

void registerOnlineObjects();

}  // namespace quorvel
