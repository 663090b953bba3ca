#pragma once
// Connects the examination windows to the rest of the program.

namespace quorvel {

void registerExaminationObjects();

}  // namespace quorvel
