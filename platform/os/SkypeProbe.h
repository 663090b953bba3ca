#pragma once
// Whether a Skype client is installed for the current user: the counterpart of the Windows test for the
// "Software\Skype\Phone" key. Here a client is present when a desktop entry of the XDG application folders
// handles the "skype:" link scheme, or when a Skype program lies on the PATH. Nothing is started to find out.

#include <QString>

namespace quorvel::os {

class SkypeProbe {
public:
    static bool clientPresent();
    // What was found (the desktop entry's or the program's path), empty when none.
    static QString findClient();
};

}  // namespace quorvel::os
