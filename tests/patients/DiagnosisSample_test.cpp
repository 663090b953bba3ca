// The shipped sample of the ICD-10 code list: it loads into an empty database with its groups as a tree and the
// codes the examination window's rules name, it never loads over a list already there, and a damaged file loads
// nothing at all.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "fixtures/TestEnv.h"
#include "patients/DiagnosisSample.h"
#include "platform/db/DbError.h"

using namespace quorvel;

namespace {

TEST(DiagnosisSample, LoadsTheGroupsAndCodesOnceIntoAnEmptyList)
{
    test::TestDatabase base;
    const DiagnosisSampleResult loaded = DiagnosisSample::loadInto(base.db());
    EXPECT_GE(loaded.codes, 300);
    EXPECT_GE(loaded.groups, 20);
    EXPECT_EQ(base.exec("SELECT COUNT(*) FROM MKB_CODE").toInt(), loaded.codes);
    EXPECT_EQ(base.exec("SELECT COUNT(*) FROM MKB_CODE WHERE ACTIVE_MKB = ?", {QStringLiteral("Д")}).toInt(), loaded.codes);
    EXPECT_EQ(base.exec("SELECT COUNT(DISTINCT MKB_CODE) FROM MKB_CODE").toInt(), loaded.codes);

    // The codes the examination window's rules and lists name are there, each in a group, with a Bulgarian name.
    // Among them the whole pregnancy list and the screening list.
    const QStringList needed{"Z00",   "Z00.0", "Z00.1", "Z00.2", "Z00.3", "I10",   "E11.9", "J44.9", "J45.9",
                             "Z34.0", "Z34.8", "Z34.9", "Z39.2", "Z35.0", "Z35.1", "Z35.2", "Z35.3", "Z35.4",
                             "Z35.5", "Z35.6", "Z35.7", "Z35.8", "Z35.9", "Z12.1", "Z12.5", "Z13.1", "Z13.6",
                             "Z12.4", "Z12.3"};
    for (const QString& code : needed) {
        const QVariant group = base.exec("SELECT GROUP_ID FROM MKB_CODE WHERE MKB_CODE = ?", {code});
        ASSERT_FALSE(group.isNull()) << code.toStdString();
        EXPECT_EQ(base.exec("SELECT ACTIVE_GR FROM MKB_GROUP WHERE GROUP_ID = ?", {group}).toString(), "Д");
        const QString name = base.exec("SELECT DESEAS_NAME FROM MKB_CODE WHERE MKB_CODE = ?", {code}).toString();
        EXPECT_FALSE(name.isEmpty()) << code.toStdString();
    }
    EXPECT_EQ(base.exec("SELECT DESEAS_NAME FROM MKB_CODE WHERE MKB_CODE = 'Z00.0'").toString(), "Общ медицински преглед");
    // Top groups hang from -1; every other group from a group of the list.
    EXPECT_GE(base.exec("SELECT COUNT(*) FROM MKB_GROUP WHERE IN_GROUP = -1").toInt(), 19);
    EXPECT_EQ(base.exec("SELECT COUNT(*) FROM MKB_GROUP g WHERE g.IN_GROUP <> -1 AND NOT EXISTS "
                        "(SELECT 1 FROM MKB_GROUP p WHERE p.GROUP_ID = g.IN_GROUP)")
                  .toInt(),
              0);

    // A list already there is left alone.
    const DiagnosisSampleResult again = DiagnosisSample::loadInto(base.db());
    EXPECT_EQ(again.codes, 0);
    EXPECT_EQ(base.exec("SELECT COUNT(*) FROM MKB_CODE").toInt(), loaded.codes);
}

TEST(DiagnosisSample, ADamagedFileLoadsNothing)
{
    QTemporaryDir dir;
    struct Case {
        const char* what;
        const char* text;
    } cases[] = {
        {"unknown group", "G\tA\t\tГрупа\nC\tA00\tB\tХолера\n"},
        {"missing field", "G\tA\t\tГрупа\nC\tA00\tA\n"},
        {"unknown kind", "G\tA\t\tГрупа\nX\tA00\tA\tХолера\n"},
        {"group twice", "G\tA\t\tГрупа\nG\tA\t\tГрупа\n"},
    };
    for (const Case& c : cases) {
        test::TestDatabase base;
        const QString path = dir.filePath("sample.tsv");
        test::writeFile(path, c.text);
        EXPECT_THROW(DiagnosisSample::loadInto(base.db(), path), db::DbError) << c.what;
        EXPECT_EQ(base.exec("SELECT COUNT(*) FROM MKB_GROUP").toInt(), 0) << c.what;
    }
    test::TestDatabase base;
    EXPECT_THROW(DiagnosisSample::loadInto(base.db(), dir.filePath("missing.tsv")), db::DbError);
}

}  // namespace
