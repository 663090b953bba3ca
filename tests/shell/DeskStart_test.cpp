// Which database paths are worth trying again: a server of the practice's network may come up, a file on this
// computer that is not there stays missing.
#include "shell/DeskStart.h"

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
