#pragma once
// The swap of a program update's files into the program's folder, kept in a journal so that a power cut or a killed
// process half way does not leave a mix of old and new files: the next start of any program of the system
// (quorveldesk, quorvelsvc, quorvelsetup) finishes the swap, or puts every file back when that cannot be done, and
// says which.
//
// The update first gathers its new files in ".update-new" beside the program's. The swap is then a list of steps,
// each a rename inside the program's folder (a file kept aside in ".update-old", the running program moved to its
// second name, a new file moved into place) or a folder made. The list is written to ".update-journal" and forced to
// disk before the first step. A rename happens whole or not at all and the steps go in order, so the files
// themselves tell how far the swap came: the last step whose rename shows is the last one taken.
//
// One swap or recovery at a time in a folder: they hold the folder's update lock, whichever program runs them.

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QLockFile;

namespace quorvel::os {

inline constexpr const char* kUpdateStagingFolder = ".update-new";
inline constexpr const char* kUpdateKeptFolder = ".update-old";
inline constexpr const char* kUpdateJournalName = ".update-journal";
inline constexpr const char* kUpdateLockName = ".update-lock";

// Whether a name in the program's folder is one of the update's own (its folders, journal and lock).
bool isUpdateWorkName(const QString& name);

struct SwapStep {
    enum class Kind { Move, MakeFolder };
    Kind kind = Kind::Move;
    QString from;  // Move: the path renamed; MakeFolder: the folder made. Relative to the program's folder.
    QString to;    // Move: its new path
};

// What a package puts into the program's folder, in the package's order.
struct SwapEntry {
    QString path;  // relative, without a trailing slash
    bool folder = false;
};

// The steps that put the gathered files in place, planned on the folder as it is now: the running program (program)
// moved aside to movedProgram first, an older moved copy kept; each file a new one replaces kept, then the new one
// moved in from the staging folder; each missing folder made. False with the reason when an entry comes twice.
bool planProgramSwap(const QString& programDir, const std::vector<SwapEntry>& entries, const QString& program,
                     const QString& movedProgram, std::vector<SwapStep>* steps, QString* error);

// Holds the folder's update lock for its life (waiting at most waitMs for another program to let it go).
class UpdateLock {
public:
    UpdateLock(const QString& programDir, int waitMs);
    ~UpdateLock();
    UpdateLock(const UpdateLock&) = delete;
    UpdateLock& operator=(const UpdateLock&) = delete;
    bool held() const;

private:
    std::unique_ptr<QLockFile> lock_;
};

// A swap under way; the caller holds the UpdateLock.
class ProgramSwap {
public:
    ProgramSwap(QString programDir, QString version, std::vector<SwapStep> steps);

    // Writes the journal and takes every step in order; false at the first that fails (error names it). The
    // journal stays: undo() or the next start puts the steps taken back.
    bool run(QString* error);
    // Puts back every step taken, last first, after noting in the journal that the swap goes back. True when all
    // went back (the update's folders and journal are then gone); otherwise the paths of the program's folder that
    // are not as they were are in notRestored, and the kept copies and the journal stay for the next start.
    bool undo(QStringList* notRestored);
    // After a run that took every step: the kept and gathered files and the journal go.
    void finish();

    // Tests: called after each step is taken (back: put back), with its index, e.g. to end the process there.
    static std::function<void(bool back, int step)>& stepDone();

private:
    QString dir_, version_;
    std::vector<SwapStep> steps_;
};

struct UpdateRecovery {
    enum class Outcome {
        None,        // no update was left unfinished
        Finished,    // every step of it is taken now: the new version is in place
        RolledBack,  // every file is back as it was before it
        Incomplete,  // some files could not be put back (notRestored); the kept copies stay in ".update-old"
        Unreadable,  // a journal lies there that cannot be read: nothing was touched
        Busy,        // another program of the system holds the update lock: it is updating now
    };
    Outcome outcome = Outcome::None;
    QString version;
    QStringList notRestored;

    // The user's words for what was found and done; empty for None and Busy.
    QString message(const QString& programDir) const;
};

// Finishes an update that did not end in the folder (a journal lies there), or puts every file back when a step
// cannot be taken or the update was already going back. held: the caller holds the folder's lock already.
UpdateRecovery recoverProgramUpdate(const QString& programDir, bool held = false);

}  // namespace quorvel::os
