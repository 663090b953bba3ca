// The report file's writer: the encoding it is given, a file that appears only complete, and nothing left behind
// by a file never finished.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "fundreports/ReportFile.h"
#include "platform/text/Cp1251.h"
#include "fixtures/TestEnv.h"

namespace quorvel::fundreports {
namespace {

QByteArray contents(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

TEST(ReportFile, WritesInTheEncodingItIsGiven)
{
    QTemporaryDir dir;
    for (const auto& [encoding, expected] :
         {std::pair{FileEncoding::Cp1251, text::toCp1251(QStringLiteral("<A>Ж &amp; ю</A>\r\n"))},
          std::pair{FileEncoding::Utf8, QStringLiteral("<A>Ж &amp; ю</A>\r\n").toUtf8()}}) {
        const QString path = dir.filePath(encoding == FileEncoding::Utf8 ? QStringLiteral("u.xml") : QStringLiteral("c.xml"));
        ReportFile file(encoding);
        ASSERT_TRUE(file.open(path));
        file.element("A", QStringLiteral("Ж & ю"));
        file.lineBreak();
        EXPECT_FALSE(QFile::exists(path));  // nothing under the name until the file is complete
        ASSERT_TRUE(file.finish(path)) << file.error().toStdString();
        EXPECT_EQ(contents(path), expected);
    }
}

TEST(ReportFile, ReplacesAnOlderFileAndLeavesNoTemporaryOne)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("r.xml"));
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("an older report, longer than the new one");
    old.close();
    ReportFile file;
    ASSERT_TRUE(file.open(path));
    // More than the writer keeps in memory, so that it goes to the disk on the way.
    for (int i = 0; i < 40000; ++i) file.element("Sign", QStringLiteral("1"));
    ASSERT_TRUE(file.finish(path));
    EXPECT_EQ(contents(path).size(), 40000 * 14);  // "<Sign>1</Sign>"
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("r.xml")});
    EXPECT_FALSE(quorvel::test::othersMayRead(path)) << "a report names the practice's patients";
}

TEST(ReportFile, AFileNeverFinishedIsRemoved)
{
    QTemporaryDir dir;
    {
        ReportFile file;
        ASSERT_TRUE(file.open(dir.filePath(QStringLiteral("r.xml"))));
        file.raw("<Practice>");
    }
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

TEST(ReportFile, MoveIntoAMissingFolderFailsAndSaysSo)
{
    QTemporaryDir dir;
    ReportFile file;
    ASSERT_TRUE(file.open(dir.filePath(QStringLiteral("r.xml"))));
    file.raw("<Practice/>");
    EXPECT_FALSE(file.finish(dir.filePath(QStringLiteral("gone/r.xml"))));
    EXPECT_FALSE(file.error().isEmpty());
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

}  // namespace
}  // namespace quorvel::fundreports
