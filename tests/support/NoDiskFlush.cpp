// Part of the library every test process loads first (LD_PRELOAD, see tests/CMakeLists.txt): the test programs
// and the programs a test starts. Not part of anything a practice runs.
//
// Why: the programs write a practice's files through to the disk: the databases the setup program makes carry
// forced writes (every page written with O_SYNC), the local lists are SQLite files that sync their journal at
// every commit, settings and control files are replaced by saving to a new file that is synced first. A test's
// files live a few seconds in a temporary folder and no test can tell whether they reached the platter (a killed
// process loses nothing the kernel holds), but each flush waits for the disk: the test programs spent a sixth of
// their time at -j4 waiting there, and with more of them at once they queued behind each other's flushes.
//
// How: fsync, fdatasync and sync_file_range return at once (EBADF for a descriptor that is not open, as before);
// a file opened for synchronous writes (O_SYNC, O_DSYNC) is opened without them. Everything a program reads back
// is the same: the kernel's page cache holds what was written.
#include <cerrno>
#include <cstdarg>
#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

constexpr int kSyncFlags = O_SYNC | O_DSYNC;

bool needsMode(int flags) { return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE; }

// The mode argument is there only when the flags ask for one.
mode_t modeOf(int flags, va_list& ap) { return needsMode(flags) ? va_arg(ap, mode_t) : 0; }

int openAt(int dir, const char* path, int flags, mode_t mode)
{
    return static_cast<int>(::syscall(SYS_openat, dir, path, flags & ~kSyncFlags, mode));
}

int flushed(int fd) { return ::fcntl(fd, F_GETFD) == -1 ? -1 : 0; }

}  // namespace

extern "C" {

int fsync(int fd) { return flushed(fd); }
int fdatasync(int fd) { return flushed(fd); }
int sync_file_range(int fd, off64_t, off64_t, unsigned int) { return flushed(fd); }

int open(const char* path, int flags, ...)
{
    va_list ap;
    va_start(ap, flags);
    const int fd = openAt(AT_FDCWD, path, flags, modeOf(flags, ap));
    va_end(ap);
    return fd;
}

int openat(int dir, const char* path, int flags, ...)
{
    va_list ap;
    va_start(ap, flags);
    const int fd = openAt(dir, path, flags, modeOf(flags, ap));
    va_end(ap);
    return fd;
}

// On this platform the large-file forms are the same calls under another name.
int open64(const char* path, int flags, ...) __attribute__((alias("open")));
int openat64(int dir, const char* path, int flags, ...) __attribute__((alias("openat")));

// The checked forms a program built with _FORTIFY_SOURCE calls when it passes no mode.
int __open_2(const char* path, int flags) { return openAt(AT_FDCWD, path, flags, 0); }
int __open64_2(const char* path, int flags) { return openAt(AT_FDCWD, path, flags, 0); }
int __openat_2(int dir, const char* path, int flags) { return openAt(dir, path, flags, 0); }
int __openat64_2(int dir, const char* path, int flags) { return openAt(dir, path, flags, 0); }

}  // extern "C"
