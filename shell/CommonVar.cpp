/*
 * Defines the program-wide state and resets it by whole-object assignment.
 */
#include "shell/CommonVar.h"

namespace quorvel {

CommonVarState CommonVar;

void ResetCommonVar() { CommonVar = CommonVarState{}; }

}  // namespace quorvel
