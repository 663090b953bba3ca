// The recoding hand-off: the report named in the hand-off file ends up in UTF-8 whatever it was written in.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "platform/text/Cp1251.h"
#include "platform/text/FileToUtf.h"

using namespace quorvel::text;

namespace {

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

QByteArray readBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

const QString kDoc = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Practice><PracticeName>ИППМП Здраве – Ъъ</PracticeName></Practice>\r\n");

}  // namespace

TEST(FileToUtf, RecodesWindows1251InPlaceAndLeavesUtf8AsItIs)
{
    QTemporaryDir dir;
    const QString report = dir.filePath(QStringLiteral("PL_Отчет_202603.xml"));
    const QString handOff = dir.filePath(QStringLiteral("BName.txt"));
    writeBytes(handOff, report.toUtf8() + "\r\n");

    // Windows-1251 in, the same text in UTF-8 out under the same name, with nothing left beside it.
    writeBytes(report, toCp1251(kDoc));
    ASSERT_FALSE(isValidUtf8(readBytes(report)));
    EXPECT_EQ(fileToUTFfile(handOff), QString());
    EXPECT_EQ(readBytes(report), kDoc.toUtf8());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);

    // A second run finds valid UTF-8 and changes nothing (no double recoding of the Cyrillic).
    EXPECT_EQ(fileToUTFfile(handOff), QString());
    EXPECT_EQ(readBytes(report), kDoc.toUtf8());

    // Plain ASCII counts as UTF-8.
    writeBytes(report, "<a>x</a>");
    EXPECT_EQ(fileToUTFfile(handOff), QString());
    EXPECT_EQ(readBytes(report), QByteArray("<a>x</a>"));
}

TEST(FileToUtf, AHandOffFileInWindows1251IsReadToo)
{
    QTemporaryDir dir;
    const QString report = dir.filePath(QStringLiteral("Отчети/PL.xml"));
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("Отчети"))));
    writeBytes(report, toCp1251(kDoc));
    const QString handOff = dir.filePath(QStringLiteral("BName.txt"));
    writeBytes(handOff, toCp1251(report));
    EXPECT_EQ(fileToUTFfile(handOff), QString());
    EXPECT_EQ(readBytes(report), kDoc.toUtf8());
}

TEST(FileToUtf, FailuresSayWhatFailedAndLeaveTheFile)
{
    QTemporaryDir dir;
    const QString handOff = dir.filePath(QStringLiteral("BName.txt"));
    EXPECT_TRUE(fileToUTFfile(handOff).contains(QStringLiteral("BName.txt")));  // no hand-off file

    writeBytes(handOff, "");
    EXPECT_FALSE(fileToUTFfile(handOff).isEmpty());  // no path in it

    const QString missing = dir.filePath(QStringLiteral("missing.xml"));
    writeBytes(handOff, missing.toUtf8());
    EXPECT_TRUE(fileToUTFfile(handOff).contains(QStringLiteral("missing.xml")));
    EXPECT_FALSE(QFile::exists(missing));

    EXPECT_TRUE(isValidUtf8(QByteArray()));
    EXPECT_FALSE(isValidUtf8(QByteArray("\xC0\xAF", 2)));  // overlong form
    EXPECT_FALSE(isValidUtf8(QByteArray("\xE0\xA0", 2)));  // cut short
}
