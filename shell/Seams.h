#pragma once
// Points where the shell calls into parts of the program that are built on their own (updates, the support
// mailbox, the start page). Each part installs its function when the program starts; until then the shell
// calls a default that does nothing, and nothing depends on the part being there.

#include <functional>

namespace quorvel::seams {

// The update check run at every log-in press: sets CommonVar.UpdateAvailable and CommonVar.SiteReachable.
inline std::function<void()> CheckNewVer;
// Starts the doctor's mailbox check in the background (the log-in does not wait for it).
inline std::function<void()> StartDocEmailCheck;
// Fills the main window with the start page after log-in.
inline std::function<void()> CreateWebScreen;
// Shows the update window on its first page (the log-in does this when an update is offered).
inline std::function<void()> ShowUpdatesFirstPage;

template <class F, class... A>
void call(const std::function<F>& f, A&&... a)
{
    if (f) f(std::forward<A>(a)...);
}

}  // namespace quorvel::seams
