#include "platform/os/SingleInstance.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>
#include <optional>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "fixtures/TestEnv.h"
#include "platform/core/Folders.h"

using namespace quorvel;
using os::SingleInstance;

namespace {

const QString kName = QStringLiteral("QuorvelUnicCopy");

// Makes a folder read-only for the life of the object. Whether that stops this process from writing depends on
// who runs the tests (the administrator writes anyway): see stopsWriting().
class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(const QString& path) : path_(path)
    {
        QFile::setPermissions(path_, QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                         QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther);
    }
    ~ReadOnlyFolder()
    {
        QFile::setPermissions(path_, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    bool stopsWriting() const
    {
        QFile probe(Folders::join(path_, QStringLiteral("probe")));
        if (!probe.open(QIODevice::WriteOnly)) return true;
        probe.close();
        probe.remove();
        return false;
    }

private:
    QString path_;
};

// The process id of a program that has ended: the owner of a lock left by a crashed copy.
qint64 vanishedPid()
{
    QProcess p;
    p.start(QStringLiteral("true"), {});
    p.waitForStarted();
    const qint64 pid = p.processId();
    p.waitForFinished();
    return pid;
}

}  // namespace

TEST(SingleInstanceLock, OnlyARunningHolderIsASecondCopyAndAnUnwritableFolderIsNamed)
{
    struct Case {
        const char* name;
        std::optional<QString> home;  // QUORVEL_HOME; nullopt: a fresh temporary folder
        bool readOnly;                // the lock's folder exists and is made read-only
        bool staleLock;               // a lock left there by a copy that has ended
        bool heldHere;                // a running holder of the lock (this process)
        SingleInstance::Failure expected;
        QString folder;               // expected unwritable folder; "<run>": the lock's folder
    };
    const Case cases[] = {
        {"free: the lock is taken", std::nullopt, false, false, false, SingleInstance::Failure::None, ""},
        {"a running copy holds it", std::nullopt, false, false, true, SingleInstance::Failure::HeldByAnotherCopy, ""},
        {"a crashed copy's lock is taken over", std::nullopt, false, true, false, SingleInstance::Failure::None, ""},
        {"a practice folder on a read-only file system", QStringLiteral("/proc/self"), false, false, false,
         SingleInstance::Failure::CannotWrite, QStringLiteral("/proc/self")},
        {"a read-only lock folder", std::nullopt, true, false, false, SingleInstance::Failure::CannotWrite, "<run>"},
        {"a crashed copy's lock in a read-only folder", std::nullopt, true, true, false,
         SingleInstance::Failure::CannotWrite, "<run>"},
        {"a running copy's lock in a read-only folder", std::nullopt, true, false, true,
         SingleInstance::Failure::HeldByAnotherCopy, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempHome temp;
        std::optional<test::EnvVar> home;
        if (c.home) home.emplace("QUORVEL_HOME", *c.home);
        const QString run = Folders::runtimeDir();
        if (!c.home) {
            ASSERT_TRUE(QDir().mkpath(run));
        }

        std::optional<SingleInstance> holder;
        if (c.heldHere) {
            holder.emplace(kName);
            ASSERT_TRUE(holder->acquire());
        }
        if (c.staleLock) {
            // A lock file as a copy writes it, whose process has since ended.
            const QString path = SingleInstance(kName).lockPath();
            {
                QLockFile writer(path);
                ASSERT_TRUE(writer.tryLock(0));
                QFile f(path);
                ASSERT_TRUE(f.open(QIODevice::ReadOnly));
                QByteArray contents = f.readAll();
                f.close();
                contents = QByteArray::number(vanishedPid()) + contents.mid(contents.indexOf('\n'));
                writer.unlock();
                ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                f.write(contents);
            }
        }
        std::optional<ReadOnlyFolder> readOnly;
        if (c.readOnly) {
            readOnly.emplace(run);
            if (!readOnly->stopsWriting()) {
                std::printf("[ SKIPPED  ] %s: this user writes into read-only folders\n", c.name);
                continue;
            }
        }

        SingleInstance second(kName);
        const bool acquired = second.acquire();
        EXPECT_EQ(acquired, c.expected == SingleInstance::Failure::None);
        EXPECT_EQ(second.held(), acquired);
        EXPECT_EQ(second.failure(), c.expected);
        const QString folder = c.folder == QLatin1String("<run>") ? QDir::toNativeSeparators(run) : c.folder;
        EXPECT_EQ(second.unwritableFolder(), folder);
    }
}

// The hold belongs to the holding process: another program holding the lock file is a running copy, and once it
// is killed (no chance to tidy up) the lock is free at once, its file left behind notwithstanding.
TEST(SingleInstanceLock, AHolderInAnotherProcessHoldsUntilItEnds)
{
    test::TempHome temp;
    ASSERT_TRUE(QDir().mkpath(Folders::runtimeDir()));
    const QString path = SingleInstance(kName).lockPath();
    QProcess holder;
    // One process that opens the file, locks it and then becomes a long sleep, still holding it.
    holder.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("exec 9>>\"$0\" && flock 9 && exec sleep 600"), path});
    ASSERT_TRUE(holder.waitForStarted());
    // The lock is taken as the process starts; wait until it is seen (looked at without taking it for long, and
    // without removing the file as a copy that lets go does).
    const auto heldElsewhere = [&] {
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return false;
        const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
        ::close(fd);
        return held;
    };
    for (QDeadlineTimer seen(test::kSlowMachineMs); !heldElsewhere() && !seen.hasExpired();) QThread::msleep(10);
    SingleInstance copy(kName);
    EXPECT_FALSE(copy.acquire());
    EXPECT_EQ(copy.failure(), SingleInstance::Failure::HeldByAnotherCopy);

    holder.kill();
    holder.waitForFinished();
    // flock(1), which took the lock for the shell, may still be ending with the same open file in its hands when
    // the shell is killed; the lock is free once that last holder is gone.
    for (QDeadlineTimer gone(test::kSlowMachineMs); heldElsewhere() && !gone.hasExpired();) QThread::msleep(10);
    EXPECT_TRUE(QFileInfo::exists(path));
    EXPECT_TRUE(copy.acquire());
    EXPECT_EQ(copy.failure(), SingleInstance::Failure::None);
    // The file names this process as its holder, in the form lock files of earlier versions were read.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readLine().trimmed(), QByteArray::number(QCoreApplication::applicationPid()));
    f.close();
    copy.release();
    EXPECT_FALSE(QFileInfo::exists(path));  // a copy that ends takes its lock file with it
}
