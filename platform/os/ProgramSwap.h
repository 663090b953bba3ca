#pragma once
// The swap of a program update's files into the program's folder, kept in a journal so that a power cut or a killed
// process at any moment leaves every program file there, old or new, and the next start of any program of the system
// (quorveldesk, quorvelsvc, quorvelsetup) finishes the swap, or puts every file back when that cannot be done, and
// says which.
//
// The update first gathers its new files in ".update-new" beside the program's (with, when it brings a new program
// file, a second link to the running program for its second name). The swap is then a list of steps: a file about
// to be replaced kept in ".update-old" (a second link to it, or a copy where the disk cannot link), a gathered file
// renamed over the one it replaces (rename(2) puts the new file in place whole, and the old name is never empty), a
// folder made. The list is written to ".update-journal" and forced to disk before the first step. A kept file and a
// gathered file each change place only by their own step, so the files themselves tell how far the swap came: the
// last step that shows is the last one taken. Putting a file back is the kept file renamed over the new one, again
// one rename; a file the update added is removed. The clean-up (the update's folders removed) comes only after the
// journal says that the swap is over, and which way it went, so that a clean-up cut short is finished, not judged.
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
    enum class Kind {
        Keep,        // the file at path kept in ".update-old" (path itself stays as it is)
        Place,       // ".update-new/<path>" renamed over path (or to it, when nothing lies there)
        MakeFolder,  // the folder path made
        Move,        // path renamed to `to`: the steps of a journal that an earlier version of the program wrote
    };
    Kind kind = Kind::Place;
    QString path;  // relative to the program's folder
    QString to;    // Move only
};

// What a package puts into the program's folder, in the package's order.
struct SwapEntry {
    QString path;  // relative, without a trailing slash
    bool folder = false;
};

// The steps that put the gathered files in place, planned on the folder as it is now: when the package brings a new
// program file and one lies there, the running program (program) is first linked into the staging folder as
// movedProgram, so that it takes that second name as the new one takes its own (an older moved copy is kept); each
// file a new one replaces is kept, then the new one renamed over it; each missing folder made. False with the reason
// when an entry comes twice, a folder lies where a file goes, or the running program cannot be gathered.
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
    // After a run that took every step: the journal says so, then the kept and gathered files and the journal go.
    void finish();

    // Where a step was taken: forward, back (put back), or the clean-up after either.
    enum class Phase { Forward, Back, CleanUp };
    // Tests: called after each step is taken, with its phase and how many steps of that phase came before it, e.g.
    // to end the process there.
    static std::function<void(Phase phase, int step)>& stepDone();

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

    // The user's words for what was found and done; for Busy, that an update is under way. Empty for None.
    QString message(const QString& programDir) const;
};

// Finishes an update that did not end in the folder (a journal lies there), or puts every file back when a step
// cannot be taken or the update was already going back. held: the caller holds the folder's lock already; otherwise
// another program's hold is waited for at most waitMs (Busy after that).
UpdateRecovery recoverProgramUpdate(const QString& programDir, bool held = false, int waitMs = 2000);

}  // namespace quorvel::os
