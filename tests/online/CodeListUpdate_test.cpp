// The code lists brought into every database of nastr.txt: the full ICD-10 list (about 12,000 codes made here from
// the sample's chapters and blocks) as a workbook and as a text file in the other encoding, with the counts the
// preview promised, the codes under their chapters and blocks, the sheets' diagnoses kept by key, dropped codes
// inactive and still on the old sheets; a failure in one database that leaves it as it was; another workstation at
// work on the list; and the other lists with their own rules.
#include <gtest/gtest.h>

#include <QFile>
#include <QSet>

#include "fixtures/TestEnv.h"
#include "online/CodeListTable.h"
#include "online/CodeListUpdate.h"
#include "online/IcdGroups.h"
#include "patients/DiagnosisSample.h"
#include "patients/ReferenceLists.h"
#include "platform/core/Settings.h"
#include "platform/db/DbError.h"
#include "platform/office/WorkbookWriter.h"
#include "platform/text/Cp1251.h"

using namespace quorvel;
using namespace quorvel::online;
using codelists::Kind;

namespace {

constexpr int kListSize = 12000;
// Codes the generated part of the list cannot bring back (it makes only .0, .1, .2, .8 and .9).
const QStringList kDropped{"A09", "B86", "B35.3"};
const QString kRenamed = QStringLiteral("I10");
const QString kNewName = QStringLiteral("Есенциална хипертония (ново наименование)");

struct ListEntry {
    QString code, name;
};

int ordinal(const QString& category) { return (category.at(0).unicode() - u'A') * 100 + category.mid(1, 2).toInt(); }
QString category(int ordinal) { return QStringLiteral("%1%2").arg(QChar(u'A' + ordinal / 100)).arg(ordinal % 100, 2, 10, QLatin1Char('0')); }

// The sample as it ships.
codelists::List sample()
{
    QFile f(DiagnosisSample::defaultPath());
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    codelists::List list;
    EXPECT_TRUE(codelists::read(Kind::Icd, f.readAll(), f.fileName(), &list, nullptr));
    return list;
}

// The full list: the sample's codes (three dropped, one renamed), four codes that test the groups, then codes of
// every chapter's categories in turn until there are kListSize.
std::vector<ListEntry> fullList()
{
    const codelists::List s = sample();
    std::vector<ListEntry> out;
    QSet<QString> taken;
    auto add = [&](const QString& code, const QString& name) {
        if (taken.contains(code) || int(out.size()) >= kListSize) return;
        taken.insert(code);
        out.push_back({code, name});
    };
    for (const codelists::Row& r : s.rows)
        if (!kDropped.contains(r.code)) add(r.code, r.code == kRenamed ? kNewName : r.name);
    add("J20.0", "Остър бронхит, причинен от Mycoplasma pneumoniae");  // block J20–J22
    add("A20.0", "Бубонна чума");                                     // chapter I, no block of the sample
    add("V01.0", "Пешеходец, пострадал при сблъсък с велосипед");     // chapter XX
    add("V00.0", "Пешеходец, пострадал при транспортна злополука");   // before every chapter
    for (const codelists::Group& g : s.groups) {
        if (!g.parent.isEmpty()) continue;
        const auto range = rangeOfGroup(g.name);
        if (!range) continue;
        for (int c = ordinal(range->from); c <= ordinal(range->to); ++c)
            if (c % 100 <= 99)
                for (int sub : {0, 1, 2, 8, 9})
                    add(category(c) + QLatin1Char('.') + QString::number(sub), QStringLiteral("Диагноза %1.%2").arg(category(c)).arg(sub));
    }
    return out;
}

class CodeListUpdateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const QString& path : {first, second}) {
            test::createTestDatabase(path);
            db::Database d;
            d.connect(path);
            DiagnosisSample::loadInto(d);
            ReferenceLists::loadInto(d);
        }
        test::writeFile(test::beside("nastr.txt"), test::crlf({first, second}));
    }
    void TearDown() override { test::releaseOtherWorkstation(); }

    static QVariant at(const QString& path, const QString& sql, const QVariantList& params = {})
    {
        return test::peekAt(path, sql, params);
    }
    static QVariant groupOf(const QString& path, const QString& code)
    {
        return at(path, "SELECT g.GROUP_NAME FROM MKB_CODE c JOIN MKB_GROUP g ON g.GROUP_ID = c.GROUP_ID WHERE c.MKB_CODE = ?",
                  {code});
    }
    // A sheet of the doctor with that lead diagnosis, as an earlier visit left it.
    static int sheetWith(const QString& path, const QString& code)
    {
        const QVariant mkb = at(path, "SELECT MKB_ID FROM MKB_CODE WHERE MKB_CODE = ?", {code});
        return test::executeAt(path, "INSERT INTO AMBULATLIST (AMBULLIST_ID, LEAD_MKB) VALUES (0, ?) RETURNING AMBULLIST_ID",
                               {mkb})
            .toInt();
    }

    test::TempHome home;
    QString first = home.file("SANVORO.GDB"), second = home.file("SECOND.GDB");
};

class FullIcdList : public CodeListUpdateTest, public ::testing::WithParamInterface<const char*> {
protected:
    // The list as the fund's workbook (a heading, the column names, then number, code and name), or as a text file in
    // Windows-1251 with the code and name only.
    codelists::List listFromFile(const std::vector<ListEntry>& entries)
    {
        const bool workbook = QString::fromLatin1(GetParam()) == "xlsx";
        const QString path = home.file(workbook ? "mkb10.xlsx" : "mkb10.txt");
        IcdColumns columns{1, 2, 3};
        if (workbook) {
            office::WorkbookWriter book;
            office::Worksheet& sheet = book.sheet();
            sheet.setText("A1", "МКБ-10");
            sheet.setText("B2", "Код");
            sheet.setText("C2", "Наименование");
            for (int i = 0; i < int(entries.size()); ++i) {
                sheet.setNumber(i + 3, 0, i + 1);
                sheet.setText(i + 3, 1, entries[size_t(i)].code);
                sheet.setText(i + 3, 2, entries[size_t(i)].name);
            }
            EXPECT_TRUE(book.save(path));
        } else {
            QString text;
            for (const ListEntry& e : entries) text += e.code + QLatin1Char('\t') + e.name + QStringLiteral("\r\n");
            test::writeFile(path, text::toCp1251(text));
            columns = {0, 1, 1};
        }
        CodeTable table;
        QString error;
        EXPECT_TRUE(readCodeTable(path, &table, &error)) << error.toStdString();
        const IcdColumns guess = guessIcdColumns(table);
        EXPECT_EQ(guess.code, columns.code);
        EXPECT_EQ(guess.name, columns.name);
        EXPECT_EQ(guess.firstRow, columns.firstRow);
        codelists::List list;
        EXPECT_TRUE(icdFromTable(table, columns, path, &list, &error)) << error.toStdString();
        return list;
    }
};

TEST_P(FullIcdList, GoesIntoEveryDatabaseOfTheControlFile)
{
    const std::vector<ListEntry> entries = fullList();
    ASSERT_EQ(int(entries.size()), kListSize);
    const int sampleCodes = at(first, "SELECT COUNT(*) FROM MKB_CODE").toInt();
    const int kept = sheetWith(first, "J20.9"), dropped = sheetWith(first, "A09");
    const QVariant keptKey = at(first, "SELECT MKB_ID FROM MKB_CODE WHERE MKB_CODE = 'J20.9'");
    const QVariant renamedKey = at(first, "SELECT MKB_ID FROM MKB_CODE WHERE MKB_CODE = ?", {kRenamed});

    const CodeListUpdate update(listFromFile(entries));
    const QStringList databases = codeListDatabases(first);
    ASSERT_EQ(databases, (QStringList{first, second}));
    std::vector<std::pair<int, int>> steps;
    const auto preview = runOverDatabases(update, databases, false, [&](int done, int total) { steps.push_back({done, total}); });
    EXPECT_EQ(steps, (std::vector<std::pair<int, int>>{{0, 2}, {1, 2}, {2, 2}}));
    ASSERT_EQ(preview.size(), 2u);
    const int added = kListSize - (sampleCodes - int(kDropped.size()));
    const CodeListCounts expected{added, 1, int(kDropped.size()), 0, 1};  // the group of other codes
    for (const DatabaseOutcome& o : preview) {
        EXPECT_TRUE(o.ok) << o.error.toStdString();
        EXPECT_EQ(o.counts, expected);
    }
    EXPECT_EQ(at(first, "SELECT COUNT(*) FROM MKB_CODE").toInt(), sampleCodes);  // the preview wrote nothing

    const auto applied = runOverDatabases(update, databases, true);
    for (const QString& path : databases) {
        SCOPED_TRACE(path.toStdString());
        const DatabaseOutcome& o = applied[size_t(databases.indexOf(path))];
        EXPECT_TRUE(o.ok) << o.error.toStdString();
        EXPECT_EQ(o.counts, expected);
        EXPECT_EQ(at(path, "SELECT COUNT(*) FROM MKB_CODE").toInt(), sampleCodes + added);
        EXPECT_EQ(at(path, "SELECT COUNT(*) FROM MKB_CODE WHERE ACTIVE_MKB = ?", {QStringLiteral("Д")}).toInt(), kListSize);
        EXPECT_EQ(at(path, "SELECT COUNT(DISTINCT MKB_CODE) FROM MKB_CODE").toInt(), sampleCodes + added);
        for (const QString& code : kDropped)
            EXPECT_EQ(at(path, "SELECT ACTIVE_MKB FROM MKB_CODE WHERE MKB_CODE = ?", {code}).toString(), "Н");
        // Under the narrowest block or chapter of its code; outside every chapter, in a group of its own.
        EXPECT_EQ(groupOf(path, "J20.0").toString(), "Други остри респираторни инфекции на долните дихателни пътища (J20–J22)");
        EXPECT_EQ(groupOf(path, "A20.0").toString(), "Някои инфекциозни и паразитни болести (A00–B99)");
        EXPECT_EQ(groupOf(path, "V01.0").toString(), "Външни причини за заболеваемост и смъртност (V01–Y98)");
        EXPECT_EQ(groupOf(path, "V00.0").toString(), kOtherCodesGroup);
        EXPECT_EQ(at(path, "SELECT IN_GROUP FROM MKB_GROUP WHERE GROUP_NAME = ?", {kOtherCodesGroup}).toInt(), -1);
        EXPECT_EQ(at(path, "SELECT COUNT(*) FROM MKB_CODE WHERE GROUP_ID IS NULL").toInt(), 0);
    }
    // Keys never change: the sheets keep their diagnoses, the dropped one too, with its code and name.
    EXPECT_EQ(at(first, "SELECT MKB_ID FROM MKB_CODE WHERE MKB_CODE = 'J20.9'"), keptKey);
    EXPECT_EQ(at(first, "SELECT MKB_ID FROM MKB_CODE WHERE MKB_CODE = ?", {kRenamed}), renamedKey);
    EXPECT_EQ(at(first, "SELECT DESEAS_NAME FROM MKB_CODE WHERE MKB_CODE = ?", {kRenamed}).toString(), kNewName);
    const QString onSheet = "SELECT m.MKB_CODE || ' ' || m.DESEAS_NAME FROM AMBULATLIST a JOIN MKB_CODE m ON "
                            "m.MKB_ID = a.LEAD_MKB WHERE a.AMBULLIST_ID = ?";
    EXPECT_EQ(at(first, onSheet, {kept}).toString(), "J20.9 Остър бронхит, неуточнен");
    EXPECT_EQ(at(first, onSheet, {dropped}).toString(),
              "A09 Диария и гастроентерит с предполагаем инфекциозен произход");

    // The same list again changes nothing.
    for (const DatabaseOutcome& o : runOverDatabases(update, databases, false)) EXPECT_EQ(o.counts, CodeListCounts{});
}

INSTANTIATE_TEST_SUITE_P(WorkbookAndText, FullIcdList, ::testing::Values("xlsx", "txt"));

codelists::List ownIcd(const QString& text)
{
    codelists::List list;
    EXPECT_TRUE(codelists::read(Kind::Icd, text.toUtf8(), "list.tsv", &list, nullptr));
    return list;
}

TEST_F(CodeListUpdateTest, AFailureInOneDatabaseLeavesItAsItWasAndTheOthersGoOn)
{
    // The second database refuses one code of the list, after the first ones have gone in.
    {
        db::Database d;
        d.connect(second);
        test::executeImmediate(d, "CREATE EXCEPTION E_REFUSED 'refused'");
        test::executeImmediate(d, "CREATE TRIGGER REFUSE_Z FOR MKB_CODE BEFORE INSERT AS BEGIN IF (NEW.MKB_CODE = 'Z99.9') "
                                  "THEN EXCEPTION E_REFUSED; END");
    }
    const codelists::List list = ownIcd("G\tX\t\tБолести на дихателната система (J00–J99)\nC\tJ20.0\tX\tОстър бронхит\n"
                                        "G\tXXI\t\tФактори (Z00–Z99)\nC\tZ99.9\tXXI\tЗависимост от апарат\n");
    const auto before = at(second, "SELECT COUNT(*) || '/' || SUM(IIF(ACTIVE_MKB = 'Д', 1, 0)) FROM MKB_CODE").toString();
    const auto outcomes = runOverDatabases(CodeListUpdate(list), {first, second}, true);
    ASSERT_EQ(outcomes.size(), 2u);
    EXPECT_TRUE(outcomes[0].ok);
    EXPECT_EQ(outcomes[0].counts.added, 2);
    EXPECT_FALSE(outcomes[1].ok);
    // The window shows the program's words; the engine's stay for the log.
    EXPECT_EQ(outcomes[1].error, "базата данни отказа действието (подробностите са записани във файла LANError.txt)");
    EXPECT_TRUE(outcomes[1].engineText.contains("refused")) << outcomes[1].engineText.toStdString();
    EXPECT_EQ(at(second, "SELECT COUNT(*) || '/' || SUM(IIF(ACTIVE_MKB = 'Д', 1, 0)) FROM MKB_CODE").toString(), before);
    EXPECT_EQ(at(second, "SELECT COUNT(*) FROM MKB_CODE WHERE MKB_CODE = 'J20.0'").toInt(), 0);
    EXPECT_EQ(at(first, "SELECT COUNT(*) FROM MKB_CODE WHERE ACTIVE_MKB = 'Д'").toInt(), 2);
}

TEST_F(CodeListUpdateTest, AnotherWorkstationAtWorkOnTheListIsWaitedForNotOverwritten)
{
    Settings::setValue(QString::fromLatin1(Settings::DbLockTimeout), 1);
    const codelists::List list = ownIcd("G\tX\t\tБолести на дихателната система (J00–J99)\nC\tJ20.0\tX\tОстър бронхит\n");
    const int codes = at(first, "SELECT COUNT(*) FROM MKB_CODE").toInt();
    {
        test::PendingChange other(first, "UPDATE COMMONDATA SET MDD_VER = MDD_VER");
        const auto outcomes = runOverDatabases(CodeListUpdate(list), {first}, true);
        EXPECT_FALSE(outcomes[0].ok);
        EXPECT_EQ(outcomes[0].error, "Друго работно място променя списъка в момента; опитайте отново след малко.");
        EXPECT_EQ(at(first, "SELECT COUNT(*) FROM MKB_CODE").toInt(), codes);
    }
    const auto outcomes = runOverDatabases(CodeListUpdate(list), {first}, true);
    EXPECT_TRUE(outcomes[0].ok);
    EXPECT_EQ(at(first, "SELECT COUNT(*) FROM MKB_CODE WHERE ACTIVE_MKB = 'Д'").toInt(), 1);
}

TEST_F(CodeListUpdateTest, TheMakersListRecordsItsVersionWhereTheDatabaseHasTheColumn)
{
    const codelists::List list = ownIcd("G\tX\t\tБолести на дихателната система (J00–J99)\nC\tJ20.0\tX\tОстър бронхит\n");
    {
        db::Database d;
        d.connect(second);
        test::executeImmediate(d, "ALTER TABLE COMMONDATA DROP MKB_VER");
    }
    const auto outcomes = runOverDatabases(CodeListUpdate(list, QStringLiteral("15.03.2025")), {first, second}, true);
    EXPECT_TRUE(outcomes[0].ok && outcomes[1].ok);
    EXPECT_EQ(at(first, "SELECT MKB_VER FROM COMMONDATA").toString(), "15.03.2025");
    EXPECT_EQ(at(second, "SELECT COUNT(*) FROM MKB_CODE WHERE MKB_CODE = 'J20.0'").toInt(), 1);
    // A file of the practice carries no version of the maker's.
    runOverDatabases(CodeListUpdate(list), {first}, true);
    EXPECT_EQ(at(first, "SELECT MKB_VER FROM COMMONDATA").toString(), "15.03.2025");
}

TEST_F(CodeListUpdateTest, TheDatabasesAreEveryLineOfTheControlFileOnce)
{
    test::writeFile(test::beside("nastr.txt"), test::crlf({first, "", second, first}));
    EXPECT_EQ(codeListDatabases(first), (QStringList{first, second}));
    EXPECT_EQ(codeListDatabases(second), (QStringList{first, second}));
    const QString other = home.file("OTHER.GDB");
    EXPECT_EQ(codeListDatabases(other), (QStringList{other, first, second}));
}

TEST_F(CodeListUpdateTest, TheOtherListsFollowTheirOwnRules)
{
    struct Case {
        Kind kind;
        const char* text;
        CodeListCounts counts;
        const char* check;  // a statement that gives "1" when the list was applied as it should
    };
    const Case cases[] = {
        // A renamed speciality keeps its key; one no longer listed stays as it is (the table has no mark).
        {Kind::Specialities, "00\tОбща медицина\n99\tНова специалност\n",
         {1, 1, 0, 0, 0},
         "SELECT IIF((SELECT DOCTSPEC_NAME FROM CODEDOCTORS WHERE DOCT_CODE = '00') = 'Обща медицина' AND "
         "(SELECT COUNT(*) FROM CODEDOCTORS WHERE DOCT_CODE = '99') = 1, 1, 0) FROM RDB$DATABASE"},
        // A municipality is known by its number and name: the same number under another name is another one.
        {Kind::Municipalities, "03\tБлагоевград\n03\tСимитли\n", {1, 0, 0, 0, 0},
         "SELECT IIF(COUNT(*) = 2, 1, 0) FROM OBSHINACODES WHERE OBSHINA_COD = '03'"},
        // An immunisation no longer listed is disabled, never deleted.
        {Kind::Immunisations, "06\tБЦЖ\n", {0, 1, 0, 0, 0},
         "SELECT IIF(SUM(IIF(ENABLED_YN = 'Д', 1, 0)) = 1, 1, 0) FROM CODEIMMUNIZATIONS"},
        // A new test takes the list's price; a known test keeps its own (the price list sets prices).
        {Kind::LabTests, "01\tКлинична лаборатория\t01\tПълна кръвна картина\t9.99\n"
                         "01\tКлинична лаборатория\t99\tНово изследване\t4.50\n",
         {1, 0, 0, 0, 0},
         "SELECT IIF((SELECT PRICE FROM SUB_OBS_CODE WHERE OBS_SUB_CODE = '01' AND OBS_ID = (SELECT OBSERV_ID FROM "
         "CODEOBSERVPACKET WHERE OBSERV_CODE = '01')) = 2.92 AND (SELECT PRICE FROM SUB_OBS_CODE WHERE OBS_SUB_CODE = "
         "'99') = 4.5, 1, 0) FROM RDB$DATABASE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const QString path = home.file(QStringLiteral("LIST%1.GDB").arg(int(c.kind)));
        test::createTestDatabase(path);
        db::Database d;
        d.connect(path);
        ReferenceLists::loadInto(d);
        const QString table = QLatin1String(codelists::info(c.kind).table);
        const int before = test::execute(d, QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)).toInt();
        codelists::List list;
        ASSERT_TRUE(codelists::read(c.kind, QByteArray(c.text), "list.tsv", &list, nullptr));
        const CodeListUpdate update(list);
        CodeListCounts expected = c.counts;
        const int listed = int(list.rows.size()) - expected.added;
        if (codelists::info(c.kind).activeColumn[0]) expected.deactivated = before - listed;
        else expected.kept = before - listed;
        if (c.kind == Kind::LabTests) expected.deactivated += test::execute(d, "SELECT COUNT(*) - 1 FROM CODEOBSERVPACKET").toInt();
        EXPECT_EQ(update.preview(d), expected);
        EXPECT_EQ(update.apply(d), expected);
        EXPECT_EQ(test::execute(d, QString::fromUtf8(c.check)).toInt(), 1);
        EXPECT_EQ(test::execute(d, QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)).toInt(), before + expected.added);
        // Once more: nothing to do but the rows no longer listed, which stay as they are.
        CodeListCounts again;
        again.kept = expected.kept;
        EXPECT_EQ(update.preview(d), again);
    }
}

}  // namespace
