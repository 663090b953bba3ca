// The test processes open their files without synchronous writes (tests/support/NoDiskFlush.cpp, loaded first by
// ctest): every form of open a program may call must still open the file it names, with the mode it asks for,
// and only the synchronous-write flags may be dropped.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool noDiskFlushLoaded() { return qgetenv("LD_PRELOAD").contains("libquorvel_test_preload"); }

}  // namespace

TEST(NoDiskFlush, EveryFormOfOpenOpensTheFileWithItsModeAndWithoutSyncWrites)
{
    if (!noDiskFlushLoaded()) GTEST_SKIP() << "run without the tests' preloaded library";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const int folder = ::open(QFile::encodeName(dir.path()).constData(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(folder, 0);
    const struct {
        const char* name;
        std::function<int(const QByteArray&, int, mode_t)> open;
    } forms[] = {
        {"open", [](const QByteArray& p, int f, mode_t m) { return ::open(p.constData(), f, m); }},
        {"open64", [](const QByteArray& p, int f, mode_t m) { return ::open64(p.constData(), f, m); }},
        {"openat", [&](const QByteArray& p, int f, mode_t m) { return ::openat(folder, p.constData(), f, m); }},
        {"openat64", [&](const QByteArray& p, int f, mode_t m) { return ::openat64(folder, p.constData(), f, m); }},
    };
    const mode_t mask = ::umask(022);
    for (const auto& form : forms) {
        SCOPED_TRACE(form.name);
        const QByteArray name = QByteArray(form.name) + ".dat";
        const bool relative = name.startsWith("openat");
        const QByteArray path = relative ? name : QFile::encodeName(dir.filePath(QString::fromLatin1(name)));
        const int fd = form.open(path, O_WRONLY | O_CREAT | O_EXCL | O_SYNC | O_DSYNC | O_CLOEXEC, 0640);
        ASSERT_GE(fd, 0);
        const int flags = ::fcntl(fd, F_GETFL);
        EXPECT_EQ(flags & (O_SYNC | O_DSYNC), 0);
        EXPECT_EQ(flags & O_ACCMODE, O_WRONLY);
        EXPECT_EQ(::fcntl(fd, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
        EXPECT_EQ(::write(fd, "abc", 3), 3);
        EXPECT_EQ(::fsync(fd), 0);
        EXPECT_EQ(::fdatasync(fd), 0);
        ::close(fd);
        EXPECT_EQ(::fsync(fd), -1) << "a closed descriptor is still refused";

        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(dir.filePath(QString::fromLatin1(name))).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0640u);
        EXPECT_EQ(st.st_size, 3);
        // O_EXCL is kept: the file is there now.
        EXPECT_LT(form.open(path, O_WRONLY | O_CREAT | O_EXCL, 0640), 0);
    }
    ::umask(mask);
    ::close(folder);
}
