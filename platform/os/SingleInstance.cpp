#include "platform/os/SingleInstance.h"

#include <QDir>
#include <QFileInfo>
#include <cerrno>
#include <csignal>

#include "platform/core/Folders.h"

namespace quorvel::os {

namespace {

// The nearest folder of path (itself or one above it) that exists: the one whose rights stopped the lock's folder
// from being made.
QString nearestExistingFolder(const QString& path)
{
    QString at = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    while (!at.isEmpty()) {
        const QFileInfo info(at);
        if (info.exists()) return info.isDir() ? at : info.absolutePath();
        const QString up = info.absolutePath();
        if (up == at) break;
        at = up;
    }
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// Whether the process that wrote the lock still runs. A lock whose owner cannot be told is taken as held.
bool ownerRuns(const QLockFile& lock)
{
    qint64 pid = 0;
    QString host, app;
    if (!lock.getLockInfo(&pid, &host, &app) || pid <= 0) return true;
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

}  // namespace

SingleInstance::SingleInstance(const QString& name) : name_(name) {}

SingleInstance::~SingleInstance() { release(); }

QString SingleInstance::lockPath() const { return Folders::join(Folders::runtimeDir(), name_ + QStringLiteral(".lock")); }

void SingleInstance::failWriting(const QString& folder)
{
    failure_ = Failure::CannotWrite;
    unwritableFolder_ = QDir::toNativeSeparators(folder);
}

bool SingleInstance::acquire()
{
    if (held_) return true;
    failure_ = Failure::None;
    unwritableFolder_.clear();
    const QString folder = Folders::runtimeDir();
    if (!Folders::ensure(folder) || !QFileInfo(folder).isDir()) {
        failWriting(nearestExistingFolder(folder));
        return false;
    }
    lock_ = std::make_unique<QLockFile>(lockPath());
    lock_->setStaleLockTime(0);  // only a dead owner makes a lock stale, never its age
    held_ = lock_->tryLock(0);
    if (!held_) {
        // A lock of a vanished copy that cannot be removed is no second copy either: the folder refuses writing.
        if (lock_->error() == QLockFile::LockFailedError && ownerRuns(*lock_)) failure_ = Failure::HeldByAnotherCopy;
        else failWriting(folder);
        lock_.reset();
    }
    return held_;
}

void SingleInstance::release()
{
    if (lock_) lock_->unlock();
    lock_.reset();
    held_ = false;
}

}  // namespace quorvel::os
