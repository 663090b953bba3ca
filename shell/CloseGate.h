#pragma once
// The close gate of the main window: whether a request to close runs the exit sequence, is refused, or lets the
// window close at once. Its state is the program-wide pair CloseArmed / CloseCount, set when the main window is
// created (armed, no requests) and by the shared SQL routine's fatal path (disarmed, count 9), after which the
// program closes without the exit question, the backup or the end markers.
//
// A request that comes right after a refused exit is absorbed and re-arms the gate; the one after it runs the
// exit sequence again. However often the exit is refused, a request never closes the window without the
// sequence: only the fatal path's count lets it through at once.

#include "shell/CommonVar.h"

namespace quorvel {

enum class CloseDecision {
    RunExit,   // run the exit sequence (the gate is now disarmed)
    Refuse,    // keep the window open, say nothing
    CloseNow,  // close without the sequence (after the fatal path)
};

// One close request.
CloseDecision closeRequested(CommonVarState& state);
// The exit sequence refused the close: the count starts again from this request.
void exitRefused(CommonVarState& state);

// The count the fatal path leaves.
inline constexpr int kFatalCloseCount = 9;

}  // namespace quorvel
