#pragma once
// Connects the online part (the exchange with the maker's web service and the insurance-status check) to the rest
// of the program.

namespace quorvel {

void registerOnlineObjects();
// The support windows (message, system functions, call, price list) and the mailbox check; part of the above.
void registerSupportObjects();

}  // namespace quorvel
