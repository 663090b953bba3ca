// Local tables on SQLite files: the exclusive open, what counts as a sound table of ours, the all-or-nothing
// refill and its speed, and the one-step replacement of a file.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <memory>

#include "fixtures/TestEnv.h"
#include "fixtures/Timing.h"
#include "platform/localdb/LocalTable.h"

using namespace quorvel::localdb;
using quorvel::test::readFile;
using quorvel::test::writeFile;

namespace {

TableDef codes()
{
    TableDef d;
    d.fileName = QStringLiteral("Codes.db");
    d.columns = {{QStringLiteral("CODE_ID"), Type::Integer, true}, {QStringLiteral("CODE"), Type::Text},
                 {QStringLiteral("NAME"), Type::Text}};
    return d;
}

// Hands out n rows (id, "C<id>", "име <id>") to replaceRows.
std::function<bool(QVariantList&)> generated(int n)
{
    auto i = std::make_shared<int>(0);
    return [i, n](QVariantList& row) {
        if (*i >= n) return false;
        ++*i;
        row = {*i, QStringLiteral("C%1").arg(*i), QStringLiteral("име %1").arg(*i)};
        return true;
    };
}

class LocalTableTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(createTableFile(path, codes())); }
    void fill(int n)
    {
        LocalTable t;
        ASSERT_TRUE(t.open(path, codes(), OpenMode::Exclusive));
        t.replaceRows(generated(n));
    }

    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("Codes.db"));
};

TEST_F(LocalTableTest, ExclusiveOpenShutsOutEveryOtherOpenUntilClosed)
{
    LocalTable holder;
    ASSERT_TRUE(holder.open(path, codes(), OpenMode::Exclusive));

    LocalTable other;
    QString error;
    EXPECT_FALSE(other.open(path, codes(), OpenMode::Exclusive, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("locked"))) << error.toStdString();
    EXPECT_FALSE(other.open(path, codes(), OpenMode::Shared));
    EXPECT_FALSE(other.isOpen());

    holder.close();
    EXPECT_TRUE(other.open(path, codes(), OpenMode::Exclusive));
    EXPECT_FALSE(holder.open(path, codes(), OpenMode::Exclusive));
}

TEST_F(LocalTableTest, SharedOpensLiveSideBySide)
{
    LocalTable a, b;
    ASSERT_TRUE(a.open(path, codes(), OpenMode::Shared));
    EXPECT_TRUE(b.open(path, codes(), OpenMode::Shared));
}

TEST_F(LocalTableTest, MissingFileIsNotCreatedByAnOpen)
{
    const QString missing = dir.filePath(QStringLiteral("Missing.db"));
    LocalTable t;
    QString error;
    EXPECT_FALSE(t.open(missing, codes(), OpenMode::Exclusive, &error));
    EXPECT_FALSE(QFile::exists(missing));
    EXPECT_TRUE(error.contains(QStringLiteral("Missing.db")));
}

TEST_F(LocalTableTest, OnlyASoundTableOfTheExpectedColumnsOpens)
{
    fill(300);  // several pages, so that a cut file loses rows
    const QByteArray good = readFile(path);
    ASSERT_GT(good.size(), 3 * 4096);

    TableDef otherColumns = codes();
    otherColumns.columns.pop_back();

    struct Case {
        const char* what;
        std::function<void()> damage;
        TableDef def;
    };
    const Case cases[] = {
        {"garbage", [&] { writeFile(path, QByteArray(8192, 'x')); }, codes()},
        {"empty file", [&] { writeFile(path, QByteArray()); }, codes()},
        {"cut in half", [&] { writeFile(path, good.left(good.size() / 2)); }, codes()},
        {"cut inside a page", [&] { writeFile(path, good.left(good.size() - 100)); }, codes()},
        {"other columns", [] {}, otherColumns},
        {"a trigger inside",
         [&] {
             QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("plant"));
             db.setDatabaseName(path);
             ASSERT_TRUE(db.open());
             QSqlQuery(db).exec(QStringLiteral(
                 "CREATE TRIGGER t AFTER DELETE ON Codes BEGIN INSERT INTO Codes VALUES (NULL, 'x', 'y'); END"));
             db.close();
             db = QSqlDatabase();
             QSqlDatabase::removeDatabase(QStringLiteral("plant"));
         },
         codes()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(path, good);
        c.damage();
        LocalTable t;
        QString error;
        EXPECT_FALSE(t.open(path, c.def, OpenMode::Exclusive, &error));
        EXPECT_FALSE(error.isEmpty());
        EXPECT_FALSE(isValidTableFile(path, c.def));
    }
    writeFile(path, good);
    EXPECT_TRUE(isValidTableFile(path, codes()));
}

TEST_F(LocalTableTest, ReplaceRowsIsAllOrNothing)
{
    fill(5);
    LocalTable t;
    ASSERT_TRUE(t.open(path, codes(), OpenMode::Exclusive));

    // The source fails on its third row: the five old rows stay.
    int handed = 0;
    EXPECT_THROW(t.replaceRows([&](QVariantList& row) {
        if (++handed == 3) throw std::runtime_error("source lost");
        row = {100 + handed, QStringLiteral("N"), QStringLiteral("new")};
        return true;
    }),
                 std::runtime_error);
    EXPECT_EQ(t.rowCount(), 5);

    // A row the table refuses (a repeated key) leaves the old rows too.
    EXPECT_THROW(t.replaceRows([n = 0](QVariantList& row) mutable {
        if (++n > 2) return false;
        row = {7, QStringLiteral("same key"), QVariant()};
        return true;
    }),
                 LocalError);
    EXPECT_EQ(t.rowCount(), 5);

    // A complete source replaces every row; missing trailing values are NULL.
    EXPECT_EQ(t.replaceRows([n = 0](QVariantList& row) mutable {
        if (++n > 2) return false;
        row = {n, QStringLiteral("Ж%1").arg(n)};
        return true;
    }),
              2);
    const auto rows = t.rows(QStringLiteral("CODE_ID"));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1][1].toString(), QStringLiteral("Ж2"));
    EXPECT_FALSE(rows[1][2].isValid());
}

TEST_F(LocalTableTest, HundredThousandRowsLoadInAboutASecond)
{
    LocalTable t;
    ASSERT_TRUE(t.open(path, codes(), OpenMode::Exclusive));
    QElapsedTimer timer;
    timer.start();
    const qint64 processorBefore = quorvel::test::processorMs();
    EXPECT_EQ(t.replaceRows(generated(100000)), 100000);
    const qint64 processor = quorvel::test::processorMs() - processorBefore;
    RecordProperty("load_ms", static_cast<int>(timer.elapsed()));
    RecordProperty("load_processor_ms", static_cast<int>(processor));
    // About a second, counted in the processor time the load costs, which the other programs of a loaded machine
    // hardly change (its time on the clock grows with them): allowed three, for the caches and cores they share.
    // That the rows go in one transaction is shown by the all-or-nothing case above, whatever the machine.
    if (quorvel::test::speedLimitsChecked()) {
        EXPECT_LT(processor, 3000);
    }
    EXPECT_EQ(t.rowCount(), 100000);
}

TEST_F(LocalTableTest, DownloadedBytesReplaceATableOnlyWhenSound)
{
    fill(3);
    const QByteArray sound = readFile(path);
    const QString target = dir.filePath(QStringLiteral("Target.db"));
    TableDef targetDef = codes();
    targetDef.fileName = QStringLiteral("Target.db");
    ASSERT_TRUE(createTableFile(target, targetDef));
    const QByteArray before = readFile(target);

    QString why;
    EXPECT_FALSE(installTableBytes(QByteArray("<html>not found</html>"), target, codes(), &why));
    EXPECT_FALSE(why.isEmpty());
    EXPECT_FALSE(installTableBytes(sound.left(sound.size() / 2), target, codes()));
    EXPECT_EQ(readFile(target), before);

    EXPECT_TRUE(installTableBytes(sound, target, codes()));
    EXPECT_EQ(readFile(target), sound);
    // No temporary file is left behind either way.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral(".Target")).size(), 0);
}

TEST_F(LocalTableTest, ReplaceFileSucceedsWhileAnotherHolderHasTheOldFile)
{
    fill(4);
    const QString copy = dir.filePath(QStringLiteral("Copy.db"));
    ASSERT_TRUE(createTableFile(copy, codes()));  // empty, same table

    LocalTable holder;
    ASSERT_TRUE(holder.open(path, codes(), OpenMode::Exclusive));
    EXPECT_TRUE(replaceFile(copy, path));
    holder.close();

    LocalTable t;
    ASSERT_TRUE(t.open(path, codes(), OpenMode::Exclusive));
    EXPECT_EQ(t.rowCount(), 0);
}

}  // namespace
