#include "shell/CloseGate.h"

namespace quorvel {

CloseDecision closeRequested(CommonVarState& s)
{
    ++s.CloseCount;
    if (!s.CloseArmed) {
        if (s.CloseCount > 1) s.CloseArmed = true;
        if (s.CloseCount <= 2) return CloseDecision::Refuse;
        // Only the fatal path leaves the count above two without the gate being armed; every refused exit
        // brings it back to one.
        return s.CloseCount > kFatalCloseCount ? CloseDecision::CloseNow : CloseDecision::Refuse;
    }
    s.CloseArmed = false;
    return CloseDecision::RunExit;
}

void exitRefused(CommonVarState& s)
{
    s.CloseCount = 1;
}

}  // namespace quorvel
