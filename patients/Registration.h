#pragma once
// Registers the long-lived windows of the patients and reference-data part of the program.

namespace quorvel {

void registerPatientsObjects();

}  // namespace quorvel
