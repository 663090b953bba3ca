// The control files beside the program: Windows-1251 lines, CR LF written, CR LF or LF read.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "fixtures/TestEnv.h"
#include "patients/ControlFiles.h"
#include "platform/core/Folders.h"
#include "platform/text/Cp1251.h"

using namespace quorvel;
using File = ControlFiles::File;

namespace {

QByteArray readRaw(File f)
{
    QFile in(ControlFiles::path(f));
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray("<missing>");
}

void writeRaw(File f, const QByteArray& b) { test::writeFile(ControlFiles::path(f), b); }

}  // namespace

TEST(ControlFiles, LiveBesideTheProgram)
{
    test::TempHome home;
    EXPECT_EQ(ControlFiles::path(File::Nastr), home.file("nastr.txt"));
    EXPECT_EQ(ControlFiles::path(File::DocName), home.file("DocName.txt"));
    EXPECT_EQ(ControlFiles::path(File::AnkNast), home.file("AnkNast.txt"));
}

TEST(ControlFiles, ReadsLinesEndedEitherWay)
{
    test::TempHome home;
    struct Case {
        QByteArray bytes;
        QStringList lines;
    };
    const QByteArray ivan = text::toCp1251(QStringLiteral("Иван Петров"));
    const Case cases[] = {
        {"", {}},
        {"\r\n", {""}},
        {"a", {"a"}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\nb\n", {"a", "b"}},
        {"a\r\nb", {"a", "b"}},       // the last line without its line end still counts
        {"a\r\n\r\nb\r\n", {"a", "", "b"}},  // an empty line keeps its place
        {ivan + "\r\n/x/y.gdb\n", {QStringLiteral("Иван Петров"), "/x/y.gdb"}},
        // A file written by an editor here: UTF-8, with or without a byte-order mark; the whole file decides.
        {QStringLiteral("/home/лекар/База данни/MAIN.GDB\r\n").toUtf8(), {QStringLiteral("/home/лекар/База данни/MAIN.GDB")}},
        {"\xEF\xBB\xBF" + QStringLiteral("/данни/a.gdb\n/b.gdb").toUtf8(), {QStringLiteral("/данни/a.gdb"), "/b.gdb"}},
    };
    for (const Case& c : cases) {
        writeRaw(File::DocName, c.bytes);
        EXPECT_EQ(ControlFiles::read(File::DocName), c.lines) << c.bytes.toStdString();
    }
    // One Windows-1251 line makes the whole file Windows-1251.
    writeRaw(File::DocName, "/data/a.gdb\n" + ivan);
    EXPECT_EQ(ControlFiles::read(File::DocName), (QStringList{"/data/a.gdb", QStringLiteral("Иван Петров")}));
    writeRaw(File::Nastr, "1\r\n2\r\n3\r\n4\r\n");
    EXPECT_EQ(ControlFiles::lines(File::Nastr, 2), (QStringList{"1", "2"}));

    EXPECT_FALSE(ControlFiles::read(File::AnkNast).has_value());  // missing is not the same as empty
    EXPECT_TRUE(ControlFiles::lines(File::AnkNast).isEmpty());
}

TEST(ControlFiles, WritesWindows1251WithCrLfAndAppendsAfterAnUnendedLine)
{
    test::TempHome home;
    ASSERT_TRUE(ControlFiles::write(File::DocName, {QStringLiteral("Иван Петров"), QStringLiteral("Ана Й.")}));
    EXPECT_EQ(readRaw(File::DocName), text::toCp1251(QStringLiteral("Иван Петров\r\nАна Й.\r\n")));

    writeRaw(File::Nastr, "/a.gdb");  // written by hand, no line end
    ASSERT_TRUE(ControlFiles::append(File::Nastr, QStringLiteral("/б.gdb")));
    EXPECT_EQ(readRaw(File::Nastr), QByteArray("/a.gdb\r\n") + text::toCp1251(QStringLiteral("/б.gdb\r\n")));

    // A file written here in UTF-8 gets no Windows-1251 line beside its UTF-8 ones: all its lines go over.
    writeRaw(File::Nastr, QStringLiteral("/данни/a.gdb\n").toUtf8());
    ASSERT_TRUE(ControlFiles::append(File::Nastr, QStringLiteral("/б.gdb")));
    EXPECT_EQ(readRaw(File::Nastr), text::toCp1251(QStringLiteral("/данни/a.gdb\r\n/б.gdb\r\n")));
    EXPECT_EQ(ControlFiles::lines(File::Nastr), (QStringList{QStringLiteral("/данни/a.gdb"), QStringLiteral("/б.gdb")}));

    // A line break inside an entry would shift every later line: it is written as a blank.
    ASSERT_TRUE(ControlFiles::append(File::AnkNast, QStringLiteral("x\ny\rz")));
    EXPECT_EQ(readRaw(File::AnkNast), QByteArray("x y z\r\n"));
}

TEST(ControlFiles, AFailedWriteLeavesNothingHalfDoneAndSnapshotsRestore)
{
    test::TempHome home;
    writeRaw(File::Nastr, "/keep.gdb\r\n");
    const auto before = ControlFiles::snapshot(File::Nastr);
    ASSERT_TRUE(before.has_value());

    // A folder in the file's place cannot be replaced: the write fails and says so.
    ASSERT_TRUE(QDir().mkpath(ControlFiles::path(File::DocName)));
    EXPECT_FALSE(ControlFiles::write(File::DocName, {"x"}));
    EXPECT_FALSE(ControlFiles::append(File::DocName, "x"));
    EXPECT_TRUE(QFileInfo(ControlFiles::path(File::DocName)).isDir());

    ASSERT_TRUE(ControlFiles::write(File::Nastr, {"/other.gdb"}));
    ASSERT_TRUE(ControlFiles::restore(File::Nastr, before));
    EXPECT_EQ(readRaw(File::Nastr), QByteArray("/keep.gdb\r\n"));

    ASSERT_TRUE(ControlFiles::write(File::AnkNast, {"/d.gdb"}));
    ASSERT_TRUE(ControlFiles::restore(File::AnkNast, std::nullopt));  // it was missing: it goes again
    EXPECT_FALSE(ControlFiles::exists(File::AnkNast));
}
