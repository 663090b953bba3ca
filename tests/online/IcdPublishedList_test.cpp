// The ICD-10 list as it is published, brought into the databases of nastr.txt: its chapter and block rows make the
// blocks a database lacks, each under its chapter, and every new code goes under its block; the longest names go in
// whole, into a database made before they fitted too; a character Windows-1251 lacks is named and stored by the
// rule, so that the same file then previews as unchanged; a list that would retire or rename much of what a
// database has is warned of in words; and every reader of nastr.txt takes the same lines as databases.
#include <gtest/gtest.h>

#include <QFile>

#include "fixtures/TestEnv.h"
#include "online/CodeListTable.h"
#include "online/CodeListUpdate.h"
#include "patients/DiagnosisSample.h"
#include "shell/DoctorSwitch.h"
#include "shell/Password.h"
#include "shell/SchemaUpgrade.h"

using namespace quorvel;
using namespace quorvel::online;
using codelists::Kind;

namespace {

// 270 characters, longer than the names a database made before kept.
const QString kLongName = [] {
    const QString start = QStringLiteral("Отравяне с и въздействие на неопиоидни аналгетици, антипиретици и "
                                         "антиревматични средства, с неопределено намерение: ");
    return start + QString(270 - start.size(), QChar(u'я'));
}();

// A list shaped as the published one: a title, the column names, chapter rows with their numerals and block rows
// with their ranges before the codes.
const QString kPublished = QStringLiteral(
                               "МКБ-10, издание 2025\n"
                               "Код\tНаименование\n"
                               "I\tНЯКОИ ИНФЕКЦИОЗНИ И ПАРАЗИТНИ БОЛЕСТИ\n"
                               "A00-A09\tЧревни инфекциозни болести\n"
                               "A04.9\tБактериална чревна инфекция, неуточнена\n"
                               "A20-A28\tНякои бактериални зоонози\n"
                               "A20.0\tБубонна чума\n"
                               "A20.1\tЦелулокутанна чума\n"
                               "II\tНОВООБРАЗУВАНИЯ\n"
                               "C81-C96\tЗлокачествени новообразувания на лимфната, кръвотворната и сродните им тъкани\n"
                               "C88.0\tМакроглобулинемия на Waldenström\n"
                               "XX\tВЪНШНИ ПРИЧИНИ ЗА ЗАБОЛЕВАЕМОСТ И СМЪРТНОСТ\n"
                               "Y10-Y34\tСъбития с неопределено намерение\n"
                               "Y11.2\t") +
                           kLongName + QLatin1Char('\n');

class IcdPublishedListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::createTestDatabase(first);
        test::createTestDatabase(older);
        {
            // A database made before the longest names fitted: its names hold 255 characters.
            db::Database d;
            d.connect(older);
            for (const char* sql : {"ALTER TABLE MKB_CODE DROP DESEAS_NAME", "ALTER TABLE MKB_CODE ADD DESEAS_NAME VARCHAR(255)",
                                    "ALTER TABLE MKB_CODE ALTER DESEAS_NAME POSITION 3"})
                test::executeImmediate(d, sql);
        }
        for (const QString& path : {first, older}) {
            db::Database d;
            d.connect(path);
            DiagnosisSample::loadInto(d);
        }
    }
    void TearDown() override { test::releaseOtherWorkstation(); }

    codelists::List listOf(const QByteArray& bytes)
    {
        const QString path = home.file("mkb10.txt");
        test::writeFile(path, bytes);
        CodeTable table;
        QString error;
        EXPECT_TRUE(readCodeTable(path, &table, &error)) << error.toStdString();
        const IcdColumns columns = guessIcdColumns(table);
        EXPECT_EQ(columns.firstRow, 3);
        codelists::List list;
        EXPECT_TRUE(icdFromTable(table, columns, "mkb10.txt", &list, &error)) << error.toStdString();
        return list;
    }
    static QVariant at(const QString& path, const QString& sql, const QVariantList& params = {})
    {
        return test::peekAt(path, sql, params);
    }
    // The code's block and that block's chapter, by name.
    static QString placeOf(const QString& path, const QString& code)
    {
        return at(path,
                  "SELECT b.GROUP_NAME || ' / ' || c.GROUP_NAME FROM MKB_CODE m JOIN MKB_GROUP b ON b.GROUP_ID = m.GROUP_ID "
                  "JOIN MKB_GROUP c ON c.GROUP_ID = b.IN_GROUP WHERE m.MKB_CODE = ?",
                  {code})
            .toString();
    }

    test::TempHome home;
    QString first = home.file("FIRST.GDB"), older = home.file("OLDER.GDB");
};

TEST_F(IcdPublishedListTest, ChaptersAndBlocksAreMadeAndTheCodesGoUnderThem)
{
    const CodeListUpdate update(listOf(kPublished.toUtf8()));
    // The character the databases lack is named before anything is written.
    ASSERT_EQ(update.storedOtherwise().size(), 1u);
    EXPECT_EQ(storedOtherwiseText(update.storedOtherwise()).toStdString(), "C88.0 („ö“)");

    const QStringList databases{first, older};
    for (const DatabaseOutcome& o : runOverDatabases(update, databases, false)) {
        SCOPED_TRACE(o.path.toStdString());
        ASSERT_TRUE(o.ok) << o.error.toStdString();
        EXPECT_EQ(o.counts.added, 4);        // A20.0, A20.1, C88.0, Y11.2
        EXPECT_EQ(o.counts.groupsAdded, 2);  // the blocks A20–A28 and Y10–Y34
        EXPECT_EQ(o.scale.chaptersAdded, 0);
    }
    for (const DatabaseOutcome& o : runOverDatabases(update, databases, true)) {
        SCOPED_TRACE(o.path.toStdString());
        ASSERT_TRUE(o.ok) << o.error.toStdString();
        EXPECT_EQ(o.counts.groupsAdded, 2);
    }
    for (const QString& path : databases) {
        SCOPED_TRACE(path.toStdString());
        // New blocks under the database's chapters, matched by their ranges; the codes under their blocks.
        EXPECT_EQ(placeOf(path, "A20.0").toStdString(),
                  "Някои бактериални зоонози (A20–A28) / Някои инфекциозни и паразитни болести (A00–B99)");
        EXPECT_EQ(placeOf(path, "A20.1"), placeOf(path, "A20.0"));
        EXPECT_EQ(placeOf(path, "Y11.2").toStdString(),
                  "Събития с неопределено намерение (Y10–Y34) / Външни причини за заболеваемост и смъртност (V01–Y98)");
        // A block the database has keeps its name and place.
        EXPECT_EQ(placeOf(path, "C88.0").toStdString(),
                  "Злокачествени новообразувания на лимфната, кръвотворната и сродните им тъкани (C81–C96) / "
                  "Новообразувания (C00–D48)");
        EXPECT_EQ(at(path, "SELECT COUNT(*) FROM MKB_GROUP WHERE IN_GROUP = -1").toInt(), 22);  // no chapter twice
        // Every name whole; the one Windows-1251 cannot hold stored by the rule.
        EXPECT_EQ(at(path, "SELECT DESEAS_NAME FROM MKB_CODE WHERE MKB_CODE = 'Y11.2'").toString(), kLongName);
        EXPECT_EQ(at(path, "SELECT DESEAS_NAME FROM MKB_CODE WHERE MKB_CODE = 'C88.0'").toString(),
                  "Макроглобулинемия на Waldenstrom");
    }
    // The database made before the long names fitted was widened as a new database is made.
    {
        db::Database d;
        d.connect(older);
        db::SchemaProbe probe(d);
        EXPECT_EQ(probe.characterLength("MKB_CODE", "DESEAS_NAME"), kDiagnosisNameWidth);
    }
    // The same file again changes nothing.
    const CodeListUpdate again(listOf(kPublished.toUtf8()));
    for (const DatabaseOutcome& o : runOverDatabases(again, databases, false)) {
        EXPECT_TRUE(o.ok) << o.error.toStdString();
        EXPECT_EQ(o.counts, CodeListCounts{});
    }
}

// A file that is UTF-8 but for one stray byte names the line, and nothing is taken from it.
TEST_F(IcdPublishedListTest, AStrayByteNamesItsLineAndNothingIsWritten)
{
    QByteArray bytes = kPublished.toUtf8();
    bytes.insert(bytes.indexOf("Бубонна"), '\xFF');
    const QString path = home.file("mkb10.txt");
    test::writeFile(path, bytes);
    CodeTable table;
    QString error;
    ASSERT_TRUE(readCodeTable(path, &table, &error));
    EXPECT_EQ(table.encoding, text::TextEncoding::Utf8);
    EXPECT_EQ(table.rows.at(0).value(0).toStdString(), "МКБ-10, издание 2025");  // the other lines read right
    codelists::List list;
    EXPECT_FALSE(icdFromTable(table, guessIcdColumns(table), "mkb10.txt", &list, &error));
    EXPECT_EQ(error.toStdString(), "mkb10.txt, ред 7: байтове, които не са текст в кодиране UTF-8");
    EXPECT_TRUE(list.rows.empty());
}

// The share a warning names stays on its side of the limit it passed, and short of all while it is.
TEST(MassChangeShare, IsNeverRoundedOntoTheLimitItPassedNorToAll)
{
    struct Case {
        int part, whole;
        double above;
        const char* shown;
    } cases[] = {
        {5006, 100000, kRetiredShareWarned, "5,01"},  // would round to the 5% it is above
        {54, 1000, kRetiredShareWarned, "5,4"},
        {62, 1000, kRetiredShareWarned, "6"},
        {419, 421, kRetiredShareWarned, "99,5"},  // not all of them
        {99996, 100000, kRetiredShareWarned, "99,996"},
        {421, 421, kRetiredShareWarned, "100"},
        {502, 1000, kRenamedShareWarned, "50,2"},
        {2, 3, kRenamedShareWarned, "67"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        EXPECT_EQ(shareText(c.part, c.whole, c.above).toStdString(), c.shown);
    }
    CodeListScale s;
    s.active = 100000;
    s.retired = 5006;
    s.retiredExamples = {QStringLiteral("A00.0")};
    EXPECT_TRUE(massChangeWarning(s).contains(QStringLiteral("ще направи неактивни 5006 от 100000 активни кода (5,01%)")))
        << massChangeWarning(s).toStdString();
}

// How much of a database's list a list changes: a small share passes quietly, a larger one is warned of in words,
// with the counts and examples.
TEST_F(IcdPublishedListTest, AListThatRetiresOrRenamesMuchIsWarnedOf)
{
    QFile f(DiagnosisSample::defaultPath());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    codelists::List sample;
    ASSERT_TRUE(codelists::read(Kind::Icd, f.readAll(), f.fileName(), &sample, nullptr));
    const int active = int(sample.rows.size());
    auto without = [&](int dropped) {
        codelists::List l = sample;
        l.rows.resize(l.rows.size() - size_t(dropped));
        return l;
    };
    codelists::List renamed = sample;
    for (codelists::Row& r : renamed.rows) r.name = QStringLiteral("Disease ") + r.code;
    const int mostQuietly = active / 20;  // 5%
    struct Case {
        const char* what;
        codelists::List list;
        const char* warned;  // what the warning says; empty: none
    };
    const Case cases[] = {
        {"the whole list", sample, ""},
        {"5% dropped", without(mostQuietly), ""},
        {"more than 5% dropped", without(mostQuietly + 1), "ще направи неактивни"},
        {"another language", renamed, "ще смени наименованията на"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto outcomes = runOverDatabases(CodeListUpdate(c.list), {first}, false);
        ASSERT_TRUE(outcomes.at(0).ok);
        const CodeListScale& s = outcomes[0].scale;
        EXPECT_EQ(s.active, active);
        const QString warning = massChangeWarning(s);
        EXPECT_EQ(warning.isEmpty(), QByteArray(c.warned).isEmpty()) << warning.toStdString();
        EXPECT_TRUE(warning.contains(QString::fromUtf8(c.warned))) << warning.toStdString();
    }
    const auto most = runOverDatabases(CodeListUpdate(without(active - 2)), {first}, false);
    EXPECT_EQ(massChangeWarning(most[0].scale).toStdString(),
              QStringLiteral("Списъкът ще направи неактивни %1 от %2 активни кода (%4%), например %3. Проверете дали "
                             "файлът е пълният списък на български език и дали колоните са избрани правилно.")
                  .arg(active - 2)
                  .arg(active)
                  .arg(most[0].scale.retiredExamples.join(", "))
                  .arg(shareText(active - 2, active, kRetiredShareWarned))
                  .toStdString());
    EXPECT_EQ(most[0].scale.retiredExamples.size(), 5);
    const auto other = runOverDatabases(CodeListUpdate(renamed), {first}, false);
    EXPECT_TRUE(other[0].scale.renamedExamples.at(0).startsWith(QStringLiteral("A04.9: „Бактериална чревна инфекция, "
                                                                                "неуточнена“ → „Disease A04.9“")));
}

// The log-in, the doctor switch and the code-list update take the same lines of nastr.txt as databases: the first
// forty that are not blank.
TEST_F(IcdPublishedListTest, EveryReaderOfTheControlFileTakesTheSameDatabases)
{
    QStringList names, paths;
    for (int i = 1; i <= 45; ++i) {
        // Two blank lines in each file, not in the same places.
        names << (i == 7 || i == 33 ? QString() : QStringLiteral("Д-р %1").arg(i));
        paths << (i == 2 || i == 20 ? QString() : home.file(QStringLiteral("DB%1.GDB").arg(i)));
    }
    test::writeFile(test::beside("nastr.txt"), test::crlf(paths));
    test::writeFile(test::beside("DocName.txt"), test::crlf(names));

    const QStringList offered = TPassword(nullptr, nullptr).paths();
    const QStringList switched = DoctorDatabases::read().paths;
    int beyond = 0;
    const QStringList updated = codeListDatabases(paths.first(), &beyond);
    EXPECT_EQ(offered.size(), nastr::kMaxDatabaseLines);
    EXPECT_EQ(offered.last(), home.file(QStringLiteral("DB42.GDB")));  // two blank lines above it
    EXPECT_EQ(switched.join('\n').toStdString(), offered.join('\n').toStdString());
    EXPECT_EQ(updated.join('\n').toStdString(), offered.join('\n').toStdString());
    EXPECT_EQ(beyond, 45 - 2 - nastr::kMaxDatabaseLines);
}

}  // namespace
