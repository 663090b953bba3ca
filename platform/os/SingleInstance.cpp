#include "platform/os/SingleInstance.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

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
    const QByteArray path = QFile::encodeName(lockPath());
    int fd = -1;
    // A copy that ends removes the file while it still holds it; a lock taken on a file removed meanwhile holds
    // nothing, so the file is opened again until the locked file is the one under the name.
    for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
        fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0) {
            failWriting(folder);
            return false;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int err = errno;
            ::close(fd);
            // Only a process that still runs can hold the lock.
            if (err == EWOULDBLOCK) failure_ = Failure::HeldByAnotherCopy;
            else failWriting(folder);
            return false;
        }
        struct stat held{}, named{};
        if (::fstat(fd, &held) != 0 || ::stat(path.constData(), &named) != 0 || held.st_ino != named.st_ino ||
            held.st_dev != named.st_dev) {
            ::close(fd);
            fd = -1;
        }
    }
    if (fd < 0) {
        failWriting(folder);
        return false;
    }
    // A file left behind in a folder that no longer takes writing is not taken over: the program could not keep
    // its other files there either.
    if (::access(QFile::encodeName(folder).constData(), W_OK) != 0) {
        ::close(fd);
        failWriting(folder);
        return false;
    }
    // The holder, as Qt's lock files name it: process id, program, host, machine and boot.
    const QByteArray holder = QByteArray::number(QCoreApplication::applicationPid()) + '\n' +
                              QFileInfo(QCoreApplication::applicationFilePath()).fileName().toUtf8() + '\n' +
                              QSysInfo::machineHostName().toUtf8() + '\n' + QSysInfo::machineUniqueId() + '\n' +
                              QSysInfo::bootUniqueId() + '\n';
    // Written over the start of the file, never truncated: a file a crashed copy left behind keeps a tail after
    // the five lines, which no reader looks at, and cutting a file that was written just before (as the copy of a
    // test run killed moments ago left it) can make the system wait for its earlier writing first.
    if (::pwrite(fd, holder.constData(), size_t(holder.size()), 0) != holder.size()) {
        ::close(fd);
        failWriting(folder);
        return false;
    }
    fd_ = fd;
    held_ = true;
    return true;
}

std::optional<qint64> SingleInstance::holder(const QString& name)
{
    const QByteArray path = QFile::encodeName(SingleInstance(name).lockPath());
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;  // no file: nobody holds it
    // A shared hold is refused only while a process holds the lock; taken, it is let go at once.
    if (::flock(fd, LOCK_SH | LOCK_NB) == 0) {
        ::close(fd);
        return std::nullopt;
    }
    char text[32] = {};
    const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
    ::close(fd);
    const QByteArray first = n > 0 ? QByteArray(text, int(n)).split('\n').value(0) : QByteArray();
    bool ok = false;
    const qint64 pid = first.toLongLong(&ok);
    return ok && pid > 0 ? pid : 0;
}

void SingleInstance::release()
{
    // The file goes while it is still held (see acquire()); closing then ends the hold.
    if (fd_ >= 0) {
        ::unlink(QFile::encodeName(lockPath()).constData());
        ::close(fd_);
    }
    fd_ = -1;
    held_ = false;
}

}  // namespace quorvel::os
