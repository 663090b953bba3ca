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

// How the bytes decide the encoding: UTF-8 when they are UTF-8, or UTF-8 but for a few stray bytes (whose lines are
// named, the others read right); Windows-1251 otherwise; and either on the user's word, with the lines that are not
// text in it named.
TEST(NastrEncoding, TheBytesDecideTheEncodingAndNameTheLinesThatAreNotTextInIt)
{
    QStringList cyrillic;
    for (int i = 1; i <= 12; ++i) cyrillic << QStringLiteral("/home/лекар/База %1/MAIN.GDB").arg(i);
    const QByteArray utf8 = cyrillic.join('\n').toUtf8();
    QByteArray stray = utf8;
    stray.insert(stray.indexOf("База 7"), '\xFF');
    const QByteArray cp1251 = text::toCp1251(cyrillic.join("\r\n"));
    struct Case {
        const char* what;
        QByteArray bytes;
        TextEncoding asked, used;
        QList<int> badLines;
    };
    const Case cases[] = {
        {"UTF-8", utf8, TextEncoding::Guess, TextEncoding::Utf8, {}},
        {"UTF-8 with a stray byte", stray, TextEncoding::Guess, TextEncoding::Utf8, {7}},
        {"UTF-8 with a byte-order mark and a stray byte", "\xEF\xBB\xBF" + stray, TextEncoding::Guess, TextEncoding::Utf8, {7}},
        {"Windows-1251", cp1251, TextEncoding::Guess, TextEncoding::Cp1251, {}},
        {"Windows-1251 read as UTF-8", cp1251, TextEncoding::Utf8, TextEncoding::Utf8, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
        {"UTF-8 read as Windows-1251", QStringLiteral("ИИ\nаа\nИ").toUtf8(), TextEncoding::Cp1251, TextEncoding::Cp1251, {1, 3}},
        {"plain ASCII", "C:\\Data\\MAIN.GDB\r\n", TextEncoding::Guess, TextEncoding::Utf8, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const DecodedText d = ControlFileReader::decodeText(c.bytes, c.asked);
        EXPECT_EQ(d.encoding, c.used);
        EXPECT_EQ(d.badLines, c.badLines);
        if (c.asked != TextEncoding::Guess || c.bytes.startsWith("C:")) continue;
        // The lines that read right are the ones written.
        const QStringList lines = ControlFileReader::splitText(d.text);
        ASSERT_EQ(lines.size(), cyrillic.size());
        for (int i = 0; i < lines.size(); ++i)
            if (!c.badLines.contains(i + 1)) EXPECT_EQ(lines[i].toStdString(), cyrillic[i].toStdString());
    }

    // nastr.txt saved here and damaged in one place: the database of every other line is still found.
    test::TempHome home;
    test::writeFile(ControlFileReader::path(QStringLiteral("nastr.txt")), stray);
    const deskstart::DatabasePaths paths = deskstart::readDatabasePaths();
    EXPECT_EQ(paths.dbPath.toStdString(), cyrillic[0].toStdString());
    EXPECT_EQ(paths.secondDbPath.toStdString(), cyrillic[1].toStdString());
}
