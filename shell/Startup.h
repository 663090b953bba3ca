#pragma once
// The start-up of the main program: one copy only, the splash window, the long-lived objects created in their
// fixed order, the help side panel last (the program runs on without it), then the message loop.

#include <QString>
#include <functional>

class QApplication;

namespace quorvel {

extern const char* const kOneCopyMessage;
extern const char* const kNoPlayerMessage;
// "%1": the folder in which the one-copy lock cannot be made.
extern const char* const kFolderNotWritableMessage;

// What start-up says when there is no video help: where to install the player from (Help/PlayerDownloadUrl), or,
// without that setting, what to install.
QString noPlayerMessage();
// What start-up says before it ends because nastr.txt names no main database.
QString noDatabasePathMessage();

// Registers the factories of every long-lived object built so far (the main window, the data module, the
// log-in window, the help panel). Later parts of the program add theirs beside these.
void registerShellObjects();

struct StartupResult {
    bool started = false;  // false: another copy runs, or its lock cannot be made; the message was shown and
                           // nothing was created
};

// Runs start-up steps 1 to 6; the caller runs the message loop when started is true. The one-copy lock is held
// by the returned object's owner until releaseSingleInstance().
StartupResult startDesk(QApplication& app);
void releaseSingleInstance();

// Runs the whole program: start-up, the message loop, and the release of what start-up took. The caller has
// registered the factories of every part of the program first.
int runDesk(QApplication& app);

}  // namespace quorvel
