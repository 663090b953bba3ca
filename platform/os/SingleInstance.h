#pragma once
// The one-copy rule of a program: a lock file per user and name, held for the whole run (the counterpart of a
// named mutex). The hold is the system's advisory lock on the open file, which ends with the process however it
// ends, so a file left by a crashed copy is simply taken over. The file also names its holder (process id,
// program, host) in the form Qt's lock files use, so that a copy of an earlier version of the program, which
// judged the file by its contents, still sees a running holder.
//
// A copy that ends removes the file. Nothing is forced to the disk: a lock is only about the processes running
// now, and a flush to the disk cost the program's start tens of milliseconds on a busy disk.

#include <QString>

#include <optional>

namespace quorvel::os {

class SingleInstance {
public:
    // Why acquire() failed. Only a lock that a running copy holds means a second copy; a folder in which the lock
    // cannot be made is another matter, and the user must be told which folder it is.
    enum class Failure {
        None,
        HeldByAnotherCopy,  // a running process holds the lock
        CannotWrite,        // the lock file cannot be made or taken over: see unwritableFolder()
    };

    explicit SingleInstance(const QString& name);
    ~SingleInstance();
    // True when this process now holds the lock; false when another running copy holds it or it cannot be made.
    bool acquire();
    bool held() const { return held_; }
    void release();
    QString lockPath() const;

    // The process id of the running process that holds name's lock (0 when its file does not say), nullopt while
    // none holds it. Asking takes nothing: a copy starting meanwhile may be refused for the moment (see acquire()).
    static std::optional<qint64> holder(const QString& name);

    // What the last acquire() ran into; None after a success.
    Failure failure() const { return failure_; }
    // With CannotWrite: the folder that could not be written (the lock's folder, or the nearest existing folder
    // above it when the lock's folder could not be made).
    const QString& unwritableFolder() const { return unwritableFolder_; }

private:
    void failWriting(const QString& folder);

    QString name_;
    int fd_ = -1;  // the open lock file while held
    bool held_ = false;
    Failure failure_ = Failure::None;
    QString unwritableFolder_;
};

}  // namespace quorvel::os
