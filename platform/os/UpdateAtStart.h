#pragma once
// What each program of the system (quorveldesk, quorvelsvc, quorvelsetup) does first at its start: a program update
// left unfinished in its folder is ended (ProgramSwap.h) before anything else runs from there. When another file is
// then in place of the running program (the update finished, or undone after the new program was already in place,
// by this program or by another one that ended it while this one waited for it or was starting), the program starts
// that file in its own process, with the same arguments, so that nobody works on with a version that is no longer on
// the disk; the started copy then tells what was done, as the first one would have.

#include <QByteArray>
#include <QString>

#include <vector>

#include "platform/os/ProgramSwap.h"

namespace quorvel::os {

// The command line the program was started with, copied before anything (QApplication) takes arguments out of it.
class CommandLine {
public:
    CommandLine(int argc, char** argv);
    const std::vector<QByteArray>& arguments() const { return arguments_; }

private:
    std::vector<QByteArray> arguments_;
};

struct UpdateAtStart {
    UpdateRecovery recovery;
    // Another file is in place of the running program, and it could not be started: the user must start it.
    bool restartFailed = false;
    // The user's words for what was found and done; empty when there was nothing.
    QString message;
    // Whether the program ends once it has said so: another program is updating the folder, or this one is no
    // longer the program on the disk.
    bool mustEnd() const { return restartFailed || recovery.outcome == UpdateRecovery::Outcome::Busy; }
};

// Ends an update left unfinished in the folder of program (the running program's file; the name the process was
// started under is taken from the system where it can be read, as a file replaced meanwhile has no other), waiting at
// most waitMs for another program of the system that holds the folder's update lock. When the running program is no
// longer the file at program afterwards, whoever ended the update, that file is started in this process (execv) with
// the command line's arguments, and the call returns only when it cannot be.
UpdateAtStart endUnfinishedUpdate(const QString& program, const CommandLine& commandLine, int waitMs = 2000);

// Whether the running process was started from another file than the one that now lies at path.
bool runsReplacedFile(const QString& path);

}  // namespace quorvel::os
