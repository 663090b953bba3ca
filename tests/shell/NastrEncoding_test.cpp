// nastr.txt and reserv.txt as the start reads them: Windows-1251 from the setup program and older workstations,
// UTF-8 when written with an editor here; a Cyrillic path reads back as it was written either way, and the
// message about a missing database names it so.
#include <gtest/gtest.h>

#include "fixtures/TestEnv.h"
#include "platform/text/Cp1251.h"
#include "shell/ControlFileReader.h"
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
