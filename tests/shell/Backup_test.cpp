// Copies of the databases: the names of the rotating backups, a gbak backup of a database in use that restores
// with the same rows, failures and stops that leave the earlier backup alone, the file copy for the flash
// drive, and the removal of update downloads.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include "fixtures/TestEnv.h"
#include "platform/db/Query.h"
#include "shell/Backup.h"

using namespace quorvel;

namespace {

using test::readFile;
using test::writeFile;

}  // namespace

TEST(BackupNames, BaseNameIsTheFileNameUpToItsFirstDot)
{
    // The name begins after the last slash, backslash or colon, and only there is the first dot
    // looked for. Searching the whole path for a dot would cut "/srv/d.b/NoDot" inside its folder.
    const struct {
        const char* path;
        const char* base;
    } cases[] = {
        {"/srv/quorvel/Data/SANVORO.GDB", "SANVORO"},
        {"/srv/quorvel/Data/sanvoro.backup.fdb", "sanvoro"},
        {"D:\\Quorvel\\Data\\Base.gdb", "Base"},
        {"server:/var/db/Main.fdb", "Main"},
        {"server:Main.fdb", "Main"},
        {"/srv/d.b/NoDot", "NoDot"},
        {"Main.fdb", "Main"},
    };
    for (const auto& c : cases) EXPECT_EQ(backup::baseName(QString::fromUtf8(c.path)), QString::fromUtf8(c.base)) << c.path;
}

TEST(BackupNames, EveryDayOfTheMonthHasItsDigitAndTenDaysApartShareAFile)
{
    QSet<QString> names;
    for (int day = 1; day <= 31; ++day) {
        const QString path = backup::rotatingBackupPath("/arx", "/data/SANVORO.GDB", QDate(2025, 1, day));
        // The last digit of the day picks the file: the 10th, 20th and 30th share SANVORO0.gdb,
        // and the 31st replaces the copy of the 1st and the 21st.
        EXPECT_EQ(path, QStringLiteral("/arx/SANVORO%1.gdb").arg(day % 10)) << day;
        names.insert(path);
    }
    EXPECT_EQ(names.size(), 10);
    // The 7th, 17th and 27th replace one another's copy.
    for (int day : {7, 17, 27})
        EXPECT_EQ(backup::rotatingBackupPath("/arx", "/data/SANVORO.GDB", QDate(2024, 2, day)), "/arx/SANVORO7.gdb");
}

// Gives each test a database with two committed patients, and a separate folder for the copies.
// Cyrillic letters and the characters <&> in the names show whether text comes through a backup
// and restore unchanged.
class BackupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::execute(base.db(), "INSERT INTO PATIENT (PATIENT_ID, EGN, NAME) VALUES (0, '8001011234', ?)",
                      {QStringLiteral("Иван")});
        test::execute(base.db(), "INSERT INTO PATIENT (PATIENT_ID, EGN, NAME) VALUES (0, '7502023456', ?)",
                      {QStringLiteral("Мария <&>")});
    }
    QString file(const QString& name) const { return QDir(dir.path()).filePath(name); }

    // Members are built in this order and destroyed in reverse, so the home is in place before the
    // database is made and outlasts it.
    test::TempHome home;
    test::TestDatabase base;
    QTemporaryDir dir;
};

TEST_F(BackupTest, ABackupOfADatabaseInUseRestoresWithTheSameRows)
{
    // An open transaction with a change nobody committed: not part of a consistent backup.
    db::Transaction open(base.db());
    db::Query pending(base.db(), open);
    pending.setSql("INSERT INTO PATIENT (PATIENT_ID, EGN, NAME) VALUES (0, '9999999999', 'uncommitted')");
    // open() runs the insert, and nothing commits it. gbak reads from a snapshot, so this third
    // patient must be missing from the restored rows.
    pending.open();

    // Counted beforehand because the backup takes the number as the total for its progress; the
    // last report must then read tables out of tables.
    const int tables = backup::tableCount(base.db());
    EXPECT_GT(tables, 10);
    QStringList steps;
    int lastDone = -1, lastTotal = -1;
    backup::Progress progress;
    // Only the latest counts are kept. A report may come without a table name, and such reports
    // are left out of the steps.
    progress.report = [&](int done, int total, const QString& what) {
        lastDone = done;
        lastTotal = total;
        if (!what.isEmpty()) steps << what;
    };
    const QString target = file("SANVORO7.gdb");
    const backup::Result r = backup::backupDatabase(base.path(), target, {}, tables, progress);
    ASSERT_TRUE(r.ok()) << r.error.toStdString();
    // Rolled back only after the backup, so that the change stays open for as long as gbak is
    // reading.
    open.rollback();

    EXPECT_TRUE(steps.contains("PATIENT"));
    EXPECT_EQ(lastDone, tables);
    EXPECT_EQ(lastTotal, tables);
    EXPECT_EQ(QFileInfo(target).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0)
        << "patients' data is for the owner only";
    // The name with ".part" must be gone after a success, a failure and a stop alike.
    EXPECT_FALSE(QFileInfo::exists(target + ".part"));

    const QString restored = file("restored.fdb");
    ASSERT_EQ(test::restoreBackup(target, restored), QString());
    EXPECT_EQ(test::patientRowsAt(restored), test::patientRowsAt(base.path()));
    // The comparison with the source would also pass if both lists were wrong in the same way, so
    // the rows are spelled out as well.
    EXPECT_EQ(test::patientRowsAt(restored), QStringList({"8001011234 Иван", "7502023456 Мария <&>"}));
}

TEST_F(BackupTest, AFailedOrStoppedBackupLeavesTheEarlierOneAndSaysSo)
{
    const QString target = file("SANVORO3.gdb");
    // Stands for the earlier copy under the same rotating name. Its text need not be a real
    // backup: the tests below only check that the bytes stay as they were.
    writeFile(target, "the backup of ten days ago");

    const backup::Result missing = backup::backupDatabase(file("gone.fdb"), target, {}, 0);
    EXPECT_EQ(missing.outcome, backup::Result::Outcome::Failed);
    EXPECT_TRUE(missing.error.contains("gone.fdb")) << missing.error.toStdString();
    EXPECT_EQ(readFile(target), "the backup of ten days ago");
    EXPECT_FALSE(QFileInfo::exists(target + ".part"));

    backup::Progress stop;
    // Answers yes from the first time it is asked, so the backup is stopped as early as it looks.
    stop.cancelled = [] { return true; };
    const backup::Result stopped = backup::backupDatabase(base.path(), target, {}, 0, stop);
    EXPECT_EQ(stopped.outcome, backup::Result::Outcome::Cancelled);
    EXPECT_EQ(readFile(target), "the backup of ten days ago");
    EXPECT_FALSE(QFileInfo::exists(target + ".part"));

    // A missing target folder is reported as a failure with a text.
    const backup::Result noFolder = backup::backupDatabase(base.path(), file("no/such/folder/x.gdb"), {}, 0);
    EXPECT_EQ(noFolder.outcome, backup::Result::Outcome::Failed);
    EXPECT_FALSE(noFolder.error.isEmpty());
}

TEST_F(BackupTest, TheFileCopyReplacesItsTargetOnlyWhenComplete)
{
    const QString from = file("local.gdb");
    // The 17 bytes beyond 3 MiB make the size no whole number of megabytes, so a copy that loses
    // the remainder is noticed. The total expected below is 4, the size in MiB rounded up.
    QByteArray content(3 * 1024 * 1024 + 17, '\0');
    // As 7 is odd, the pattern runs through all 256 byte values before it repeats, zero included.
    for (int i = 0; i < content.size(); ++i) content[i] = char(i * 7);
    writeFile(from, content);
    const QString to = file("flash/copy.gdb");
    writeFile(to, "yesterday's copy");

    backup::Progress stop;
    stop.cancelled = [] { return true; };
    EXPECT_EQ(backup::copyFile(from, to, stop).outcome, backup::Result::Outcome::Cancelled);
    EXPECT_EQ(readFile(to), "yesterday's copy");

    int reports = 0, total = 0;
    backup::Progress progress;
    progress.report = [&](int, int t, const QString&) {
        ++reports;
        total = t;
    };
    ASSERT_TRUE(backup::copyFile(from, to, progress).ok());
    EXPECT_EQ(readFile(to), content);
    EXPECT_FALSE(test::othersMayRead(to)) << "a copy of a database holds every patient";
    EXPECT_EQ(total, 4);
    // At least one report for each of the 4 units; more are allowed.
    EXPECT_GE(reports, 4);

    EXPECT_EQ(backup::copyFile(file("missing.gdb"), to).outcome, backup::Result::Outcome::Failed);
    EXPECT_EQ(backup::copyFile(from, file("no/such/folder/copy.gdb")).outcome, backup::Result::Outcome::Failed);
    // Neither failure may touch the good copy, not even the first, which names that copy as its
    // target.
    EXPECT_EQ(readFile(to), content);
}

TEST(BackupDownloads, OnlyTheUpdateDownloadsAreRemoved)
{
    QTemporaryDir dir;
    // Case does not matter, as "drugs-lower.txt" shows, and neither the date nor the .txt ending
    // is enough: "VSD01.02.2025.txt" is built like the Drugs file and stays.
    const QStringList removed = {"Drugs01.02.2025.txt", "MKB.zip", "Prices.xls", "OstrevikNew.dll", "SIMPCodes.txt",
                                 "Install8004.exe", "drugs-lower.txt", "setup.exe"};
    const QStringList kept = {"VSD01.02.2025.txt", "Readme.txt", "ARX.txt", "notes.txt"};
    for (const QString& n : removed + kept) writeFile(dir.filePath(n), "x");
    ASSERT_TRUE(QDir(dir.path()).mkdir("Downloads"));  // a folder is not a download

    // The return value is the number of files deleted, here 8.
    EXPECT_EQ(backup::removeUpdateDownloads(dir.path()), removed.size());
    QStringList left = QDir(dir.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    QStringList expected = kept;
    expected << "Downloads";
    // entryList() returns the names sorted, so the expected list needs the same order, with
    // capitals before "notes.txt".
    expected.sort();
    EXPECT_EQ(left, expected);
    // A folder that does not exist counts as nothing removed.
    EXPECT_EQ(backup::removeUpdateDownloads(dir.filePath("missing")), 0);
}
