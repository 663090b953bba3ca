// Which database paths are worth trying again: a server of the practice's network may come up, a file on this
// computer that is not there stays missing. The start and exit markers.
#include "shell/DeskStart.h"

#include "platform/core/Folders.h"
#include "tests/fixtures/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <functional>
#include <gtest/gtest.h>

using namespace quorvel;

TEST(DatabasePathKind, OnlyAServerOfTheNetworkIsTriedAgain)
{
    struct Case {
        const char* path;
        bool server;
    };
    const Case cases[] = {
        {"server:/data/SANVORO.GDB", true},
        {"192.168.1.10:D:\\Quorvel\\Data\\SANVORO.GDB", true},
        {"server/3051:/data/SANVORO.GDB", true},
        {"inet://server/data/SANVORO.GDB", true},
        {"/home/doctor/Quorvel/Data/SANVORO.GDB", false},
        {"/data/odd:name.gdb", false},
        {"C:\\Quorvel\\Data\\SANVORO.GDB", false},  // a drive letter, not a server called C
        {"Data/SANVORO.GDB", false},
        {"\xe2\x80\xb0PNG\x1a bin", false},
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(deskstart::isServerPath(QString::fromUtf8(c.path)), c.server) << c.path;
}

// The start marker is written while start-up goes on: rewritten in place when the last end's marker is there and
// as long, else written beside it and renamed over it. Either way the file holds the new marker alone, and a link
// in its place is replaced, never written through.
TEST(StartMarker, HoldsTheNewMarkerWhateverWasThere)
{
    test::TempHome home;
    struct Case {
        const char* name;
        std::function<void()> before;
    };
    const QString power = deskstart::powerPath();
    const QString elsewhere = test::beside(QStringLiteral("other.txt"));
    const Case cases[] = {
        {"none", [] {}},
        {"last end, same length", [&] { test::writeFile(power, "EndOK\r\n"); }},
        {"longer", [&] { test::writeFile(power, "EndOK\r\nleft over\r\n"); }},
        {"shorter", [&] { test::writeFile(power, "End\r\n"); }},
        {"empty", [&] { test::writeFile(power, ""); }},
        {"a link", [&] {
             test::writeFile(elsewhere, "EndOK\r\n");
             QFile::link(elsewhere, power);
         }},
    };
    for (const Case& c : cases) {
        QFile::remove(power);
        QFile::remove(elsewhere);
        Folders::ensure(Folders::programDir());
        c.before();
        ASSERT_TRUE(deskstart::writePowerMarker(QStringLiteral("BegOk"), true)) << c.name;
        ASSERT_TRUE(deskstart::writePowerMarker(QStringLiteral("BegOk"), true)) << c.name;  // the next start
        EXPECT_EQ(test::readFile(power), "BegOk\r\n") << c.name;
        EXPECT_FALSE(QFileInfo(power).isSymLink()) << c.name;
        if (QFile::exists(elsewhere)) {
            EXPECT_EQ(test::readFile(elsewhere), "EndOK\r\n") << c.name;
        }
        // The exit marker, written as before, waits for the start marker's flush.
        ASSERT_TRUE(deskstart::writePowerMarker(QStringLiteral("EndOK"))) << c.name;
        EXPECT_EQ(test::readFile(power), "EndOK\r\n") << c.name;
        EXPECT_EQ(QDir(Folders::programDir()).entryList({QStringLiteral("Power.txt.*")}, QDir::Files), QStringList())
            << c.name;  // no temporary file left beside it
    }
}
