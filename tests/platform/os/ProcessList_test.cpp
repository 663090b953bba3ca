#include "platform/os/ProcessList.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

using quorvel::os::processExists;
using quorvel::os::processNameMatches;

namespace {

TEST(ProcessList, NameMatching)
{
    struct Case {
        const char* executable;
        const char* sought;
        bool match;
    };
    const Case cases[] = {
        {"cmd.exe", "CMD.EXE", true},                  // capital letters sought
        {"C:\\Windows\\System32\\cmd.exe", "cmd.exe", true},  // full path stored: its file-name part
        {"/usr/bin/cmd.exe", "cmd.exe", true},
        {"/usr/bin/cmd.exe", "/USR/BIN/CMD.EXE", true},  // the whole name
        {"/usr/bin/cmd.exe.old", "cmd.exe", false},
        {"xcmd.exe", "cmd.exe", false},
        {"", "cmd.exe", false},
        {"cmd.exe", "", false},
        {"ЦМД", "цмд", false},  // only a-z are compared in either case
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.executable) + " / " + c.sought);
        EXPECT_EQ(processNameMatches(QString::fromUtf8(c.executable), QString::fromUtf8(c.sought)), c.match);
    }
}

TEST(ProcessList, ScansEveryProcessOfAProcFolder)
{
    QTemporaryDir proc;
    auto process = [&](const char* pid, const QByteArray& cmdline) {
        QDir(proc.path()).mkpath(QString::fromLatin1(pid));
        QFile f(proc.filePath(QString::fromLatin1(pid) + QStringLiteral("/cmdline")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(cmdline);
    };
    process("1", QByteArray("/sbin/init\0splash\0", 18));
    process("77", QByteArray("/opt/wine/CMD.EXE\0/c\0x.bat\0", 27));
    QDir(proc.path()).mkpath(QStringLiteral("self"));  // not a process number: passed over
    EXPECT_TRUE(processExists(QStringLiteral("cmd.exe"), proc.path()));
    EXPECT_TRUE(processExists(QStringLiteral("init"), proc.path()));
    EXPECT_FALSE(processExists(QStringLiteral("splash"), proc.path())) << "arguments are no program names";
    EXPECT_FALSE(processExists(QStringLiteral("skypeforlinux"), proc.path()));
    QTemporaryDir empty;
    EXPECT_FALSE(processExists(QStringLiteral("init"), empty.path()));
}

TEST(ProcessList, FindsThisVeryProgramOnTheRealSystem)
{
    const QString self = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    ASSERT_FALSE(self.isEmpty());
    EXPECT_TRUE(processExists(self));
    EXPECT_FALSE(processExists(QStringLiteral("no-such-program-runs-here")));
}

}  // namespace
