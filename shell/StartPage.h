#pragma once
// The start page set up after a log-in: the help panel docked at the main window's right edge and, when the
// computer is on line and the maker's start page answers, the start-page window filling the workspace behind the
// documents.

#include "shell/ScreenBrowser.h"

namespace quorvel {

class TMainForm;

namespace startpage {

// The setting that holds the start page's full address; without it there is no start page.
inline constexpr const char* kStartPageUrlKey = "Maker/StartPageUrl";

enum class Outcome {
    Shown,        // the start-page window is in the workspace
    Offline,      // the computer is off line: the help panel only
    ProbeFailed,  // no address set, or the start page did not answer: the help panel only
};

// Sets CommonVar.StartPageUrl, shows and docks the help panel, probes the start page (one GET through probe,
// the reply discarded) and places the start-page window. Never throws.
Outcome CreateWebScreen(TMainForm& main, const TScreenBrowser::Fetch& probe = {});

// The size rule of the start page: the workspace between toolbar and status bar less a 4-pixel margin.
QRect startPageGeometry(const TMainForm& main);

}  // namespace startpage
}  // namespace quorvel
