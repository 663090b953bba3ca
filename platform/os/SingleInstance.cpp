#include "platform/os/SingleInstance.h"

#include "platform/core/Folders.h"

namespace quorvel::os {

SingleInstance::SingleInstance(const QString& name) : name_(name) {}

SingleInstance::~SingleInstance() { release(); }

QString SingleInstance::lockPath() const { return Folders::join(Folders::runtimeDir(), name_ + QStringLiteral(".lock")); }

bool SingleInstance::acquire()
{
    if (held_) return true;
    if (!Folders::ensure(Folders::runtimeDir())) return false;
    lock_ = std::make_unique<QLockFile>(lockPath());
    lock_->setStaleLockTime(0);  // only a dead owner makes a lock stale, never its age
    held_ = lock_->tryLock(0);
    if (!held_) lock_.reset();
    return held_;
}

void SingleInstance::release()
{
    if (lock_) lock_->unlock();
    lock_.reset();
    held_ = false;
}

}  // namespace quorvel::os
