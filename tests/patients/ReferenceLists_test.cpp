// The shipped reference lists: they load into a new database once, a list already there is left alone, a damaged
// file loads nothing at all, and a new practice's database gets them.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "fixtures/TestEnv.h"
#include "patients/ReferenceLists.h"
#include "patients/UserAdmin.h"
#include "platform/db/DbError.h"

using namespace quorvel;

namespace {

// The table name is put into the text of the statement because SQL does not allow a parameter in
// that place. Pass only fixed names from the code.
int count(test::TestDatabase& base, const char* table)
{
    return base.exec(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table))).toInt();
}

// The four tables that must still be empty after a failed load.
const char* const kTables[] = {"CODEDOCTORS", "RZOKCODES", "HEALTREGCODES", "OBSHINACODES"};

TEST(ReferenceLists, LoadOnceIntoEmptyTables)
{
    test::TestDatabase base;
    // A fund list the practice already has stays as it is; the other lists still load.
    base.exec("INSERT INTO RZOKCODES (RZOK_ID, RZOK_COD, RZOK_NAME) VALUES (0, '02', 'Бургас')");
    const ReferenceListsResult loaded = ReferenceLists::loadInto(base.db());
    // The one row entered above is enough to skip the whole list: the result reports 0 funds and
    // the table still has 1 row.
    EXPECT_EQ(loaded.funds, 0);
    EXPECT_EQ(count(base, "RZOKCODES"), 1);
    EXPECT_GE(loaded.specialities, 30);
    EXPECT_EQ(loaded.regions, 28);
    EXPECT_GT(loaded.municipalities, 0);
    // The table started empty, so the reported number must equal the rows now in it.
    EXPECT_EQ(count(base, "CODEDOCTORS"), loaded.specialities);
    EXPECT_EQ(count(base, "OBSHINACODES"), loaded.municipalities);

    // General practice is there under a code that makes the practice a general practitioner's; it is the only one.
    EXPECT_TRUE(base.exec("SELECT DOCT_CODE FROM CODEDOCTORS WHERE DOCTSPEC_NAME = ?", {QStringLiteral("ОПЛ")})
                    .toString()
                    .startsWith("00"));
    // Counts by the prefix '00' and not by name, so a second speciality with such a code would be
    // noticed whatever it is called.
    EXPECT_EQ(base.exec("SELECT COUNT(*) FROM CODEDOCTORS WHERE DOCT_CODE STARTING WITH '00'").toInt(), 1);
    EXPECT_EQ(base.exec("SELECT HELT_REG_NAME FROM HEALTREGCODES WHERE HELT_REG_COD = '16'").toString(), "Пловдив");

    const ReferenceListsResult again = ReferenceLists::loadInto(base.db());
    // Each table has rows by now, so the second call must add nothing to any of the four; the sum
    // covers them in one check.
    EXPECT_EQ(again.specialities + again.funds + again.regions + again.municipalities, 0);
    EXPECT_EQ(count(base, "CODEDOCTORS"), loaded.specialities);
}

TEST(ReferenceLists, TheFundsAreTheTwentyEightWithTheirCodes)
{
    test::TestDatabase base;
    ReferenceLists::loadInto(base.db());
    EXPECT_EQ(count(base, "RZOKCODES"), 28);
    // As many different codes as rows means that no code occurs twice.
    EXPECT_EQ(base.exec("SELECT COUNT(DISTINCT RZOK_COD) FROM RZOKCODES").toInt(), 28);
    // The codes are text, and the leading zero makes '01' sort first.
    EXPECT_EQ(base.exec("SELECT MIN(RZOK_COD) || '-' || MAX(RZOK_COD) FROM RZOKCODES").toString(), "01-28");
    EXPECT_TRUE(base.exec("SELECT RZOK_NAME FROM RZOKCODES WHERE RZOK_COD = '22'").toString().contains("София"));
}

TEST(ReferenceLists, ADamagedFileLoadsNothing)
{
    // Each text replaces one shipped file. In "no name" the first line is good and only the second
    // is damaged, so a loader that stored lines as it read them would leave a row behind.
    struct Case {
        const char* what;
        const char* file;
        const char* text;
    } cases[] = {
        {"no name", "rzok.tsv", "01\tБлагоевград\n02\n"},
        {"three fields", "codedoctors.tsv", "00\tОПЛ\textra\n"},
        {"code too long", "rzok.tsv", "011\tБлагоевград\n"},
        {"code twice", "codedoctors.tsv", "00\tОПЛ\n00\tХирургия\n"},
        {"empty code", "health-regions.tsv", "\tПловдив\n"},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        // The other files are the shipped ones, so the failure can come only from the file
        // replaced below.
        for (const QString& f : QDir(ReferenceLists::defaultFolder()).entryList({"*.tsv"}))
            QFile::copy(QDir(ReferenceLists::defaultFolder()).filePath(f), dir.filePath(f));
        // QFile::copy takes over the permissions too, so a copy of a read-only file could not
        // simply be written over.
        QFile::remove(dir.filePath(c.file));
        test::writeFile(dir.filePath(c.file), c.text);
        test::TestDatabase base;
        EXPECT_THROW(ReferenceLists::loadInto(base.db(), dir.path()), db::DbError) << c.what;
        // All four tables are checked, not just that of the damaged file: the good lists must not
        // be stored either.
        for (const char* t : kTables) EXPECT_EQ(count(base, t), 0) << c.what << " " << t;
    }
    QTemporaryDir empty;
    test::TestDatabase base;
    // A folder without the files is reported as such by shipped(), while loading from it throws
    // instead of quietly storing nothing.
    EXPECT_FALSE(ReferenceLists::shipped(empty.path()));
    EXPECT_THROW(ReferenceLists::loadInto(base.db(), empty.path()), db::DbError);
}

TEST(ReferenceLists, ANewPracticeDatabaseHasThem)
{
    test::TempHome home;
    NewUser user;
    user.userName = QStringLiteral("doctor");
    user.password = QStringLiteral("secret-1");
    QStringList made;
    const QString mainPath = home.file("Data/NEW.gdb"), docPath = home.file("Data/NEW_Anketa.gdb");
    // The folder is made first so that both database files have a place to go.
    QDir().mkpath(home.file("Data"));
    UserAdmin::createNewDatabases(mainPath, docPath, user, made);
    // The test does not call loadInto itself, so these rows can come only from creating the
    // databases.
    EXPECT_GE(test::peekAt(mainPath, "SELECT COUNT(*) FROM CODEDOCTORS").toInt(), 30);
    EXPECT_EQ(test::peekAt(mainPath, "SELECT COUNT(*) FROM RZOKCODES").toInt(), 28);
    EXPECT_EQ(test::peekAt(mainPath, "SELECT COUNT(*) FROM HEALTREGCODES").toInt(), 28);
    EXPECT_GT(test::peekAt(mainPath, "SELECT COUNT(*) FROM OBSHINACODES").toInt(), 0);
}

}  // namespace
