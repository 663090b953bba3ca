#pragma once
// The one-copy rule of a program: a lock file per user and name, held for the whole run (the counterpart of a
// named mutex). A lock left by a crashed copy is taken over, because its process no longer exists.

#include <QLockFile>
#include <QString>
#include <memory>

namespace quorvel::os {

class SingleInstance {
public:
    explicit SingleInstance(const QString& name);
    ~SingleInstance();
    // True when this process now holds the lock; false when another running copy holds it or it cannot be made.
    bool acquire();
    bool held() const { return held_; }
    void release();
    QString lockPath() const;

private:
    QString name_;
    std::unique_ptr<QLockFile> lock_;
    bool held_ = false;
};

}  // namespace quorvel::os
