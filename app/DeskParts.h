#pragma once
// Every part of the main program registered with the shell, in the program's order: the shell's own long-lived
// objects, then each part's windows, menu commands and seams. quorveldesk calls it at its start; whatever must run
// the program as the practice does (the whole-program tests, the log-in benchmark) calls the same.

namespace quorvel {

void registerDeskParts();

}  // namespace quorvel
