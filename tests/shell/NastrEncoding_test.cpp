// nastr.txt and reserv.txt as the start reads them: Windows-1251 from the setup program and older workstations,
// UTF-8 when written with an editor here; a Cyrillic path reads back as it was written either way, the message
// about a missing database names it so, and a stray byte in a UTF-8 file spoils only its own line.
#include <gtest/gtest.h>

#include "fixtures/TestEnv.h"
#include "platform/text/Cp1251.h"
#include "shell/ControlFileReader.h"
#include "shell/DatabaseLines.h"
#include "shell/DeskStart.h"

using namespace quorvel;

TEST(NastrEncoding, ACyrillicPathReadsBackInEitherEncoding)
{
    test::TempHome home;
    const QString main = QStringLiteral("/home/лекар/Документи/База/MAIN.GDB");
    const QString second = QStringLiteral("/srv/данни/второ.gdb");
    struct Case {
        const char* what;
        QByteArray nastr;
    };
    const Case cases[] = {
        {"Windows-1251, CR LF", text::toCp1251(main + "\r\n" + second + "\r\n")},
        {"UTF-8, LF", (main + "\n" + second + "\n").toUtf8()},
        {"UTF-8 with a byte-order mark", "\xEF\xBB\xBF" + (main + "\r\n" + second).toUtf8()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::writeFile(ControlFileReader::path(QStringLiteral("nastr.txt")), c.nastr);
        test::writeFile(ControlFileReader::path(QStringLiteral("reserv.txt")), c.nastr);
        const deskstart::DatabasePaths paths = deskstart::readDatabasePaths();
        EXPECT_TRUE(paths.nastrRead);
        EXPECT_EQ(paths.dbPath, main);
        EXPECT_EQ(paths.secondDbPath, second);
        EXPECT_EQ(paths.reservDbPath, main);
        // The message about a path that names no file quotes it as written, with its line.
        const QString problem = deskstart::lastingConnectProblem(main, 0, {});
        EXPECT_TRUE(problem.contains(main)) << problem.toStdString();
        EXPECT_TRUE(problem.contains(QStringLiteral("ред 1 на файла"))) << problem.toStdString();
    }
}

// nastr.txt saved here and damaged in one place: the database of every other line is still found, a path with only a
// few Cyrillic letters among them.
TEST(NastrEncoding, AStrayByteSpoilsOnlyItsOwnLine)
{
    test::TempHome home;
    struct Case {
        const char* what;
        QStringList lines;
        int damaged;  // the line (from 0) that gets a stray byte
    };
    QStringList twelve;
    for (int i = 1; i <= 12; ++i) twelve << QStringLiteral("/home/лекар/База %1/MAIN.GDB").arg(i);
    const Case cases[] = {
        {"twelve Cyrillic paths, the seventh damaged", twelve, 6},
        {"Latin paths and one Cyrillic, another damaged",
         {"/srv/quorvel/Sanvoro.gdb", "/srv/quorvel/Sanvoro_Втори.gdb", "/srv/quorvel/Third.gdb"}, 2},
        {"the damaged line the only Cyrillic one", {"/srv/quorvel/Sanvoro.gdb", "/srv/quorvel/Втори.gdb"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QByteArray bytes = c.lines.join("\r\n").toUtf8();
        const QByteArray damaged = c.lines[c.damaged].toUtf8();
        bytes.insert(bytes.indexOf(damaged) + damaged.size() - 4, '\xFF');  // before ".gdb"
        test::writeFile(ControlFileReader::path(QStringLiteral("nastr.txt")), bytes);
        const std::optional<nastr::DatabaseLines> read = nastr::readDatabaseLines();
        ASSERT_TRUE(read.has_value());
        const QStringList paths = read->paths();
        ASSERT_EQ(paths.size(), c.lines.size());
        for (int i = 0; i < paths.size(); ++i) {
            if (i != c.damaged) {
                EXPECT_EQ(paths[i].toStdString(), c.lines[i].toStdString()) << "line " << i + 1;
            }
        }
        const deskstart::DatabasePaths start = deskstart::readDatabasePaths();
        if (c.damaged != 0) {
            EXPECT_EQ(start.dbPath.toStdString(), c.lines[0].toStdString());
        }
        if (c.damaged != 1) {
            EXPECT_EQ(start.secondDbPath.toStdString(), c.lines[1].toStdString());
        }
    }
}
