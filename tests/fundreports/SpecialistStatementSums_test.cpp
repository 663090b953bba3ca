// Saved sums of the specialist's window: the 272-byte records byte by byte, hand-made files, the joining of
// several files by caption, and "Запис" / "Обща сума" / the list as the doctor uses them.

#include <QFile>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QTableWidget>
#include <QtEndian>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "fundreports/ReportFixture.h"
#include "fundreports/SpecialistStatement.h"
#include "fundreports/SpecialistStatementSums.h"
#include "fundreports/StandReg.h"

namespace quorvel::test {
namespace {

using fundreports::Decimal;
using fundreports::joinSavedSums;
using fundreports::JointSumEntry;
using fundreports::SpecSumFile;
using fundreports::SavedSumLayout;
using fundreports::SavedSumRecord;
using fundreports::TSpecZaMed;
using fundreports::TStandReg;

// An empty cell has no other sign in the file than this number, -1.0. A real count of minus one
// must therefore be stored as a slightly different value, which the test of minus one below
// covers.
constexpr double kEmpty = SpecSumFile::kEmpty;

// Reads one of the two numbers of a record straight from the bytes, independently of decode().
// Within a record they stand at offsets 256 and 264. The offset is not checked, so eight bytes
// must follow it.
double doubleAt(const QByteArray& b, int at)
{
    quint64 bits;
    // Copying the bytes avoids reading a double through a pointer that may not be aligned for it.
    std::memcpy(&bits, b.constData() + at, 8);
    return std::bit_cast<double>(qFromLittleEndian(bits));
}

// Builds a record without encode(), so decode() can be given contents that the window itself would
// not write. The parts are 1 length byte, 255 of label and two numbers of 8, together 272. The
// label must not exceed 255 bytes, or the copy would run into the numbers.
QByteArray rawRecord(const QByteArray& label, double first, double second, int length = -1)
{
    QByteArray r(SpecSumFile::kRecordSize, 'x');  // the unused rest of the label field is rubbish in old files
    r[0] = char(length < 0 ? label.size() : length);
    std::memcpy(r.data() + 1, label.constData(), label.size());
    // The bit patterns are turned to little-endian before copying, so the hand-made file is the
    // same on a machine of either byte order.
    const quint64 a = qToLittleEndian(std::bit_cast<quint64>(first)), b = qToLittleEndian(std::bit_cast<quint64>(second));
    std::memcpy(r.data() + 256, &a, 8);
    std::memcpy(r.data() + 264, &b, 8);
    return r;
}

TEST(SavedSumFileBytes, RecordLayoutLabelsAndEmptyMarker)
{
    const QString cyrillic = QStringLiteral("Първични посещения");
    // The three records cover an ordinary caption, an empty one with two empty cells, and one of
    // 300 letters that does not fit its field.
    const QList<SavedSumRecord> records{SpecSumFile::record(cyrillic, 12, 0), SpecSumFile::record(QString(), kEmpty, kEmpty),
                                       SpecSumFile::record(QString(300, QLatin1Char('a')), 1.5, 2.25)};
    const QByteArray b = SpecSumFile::encode(records);
    ASSERT_EQ(b.size(), 3 * 272);
    // The caption in Windows-1251, its length in the first byte.
    EXPECT_EQ(uchar(b[0]), 18);
    // Windows-1251 uses one byte for each letter, so the 18 characters of the caption take 18
    // bytes; in UTF-8 they would take more.
    EXPECT_EQ(b.mid(1, 18), text::toCp1251(cyrillic));
    EXPECT_EQ(uchar(b[1]), 0xCF);  // "П"
    EXPECT_EQ(doubleAt(b, 256), 12.0);
    EXPECT_EQ(doubleAt(b, 264), 0.0);
    // Little-endian whatever the machine: 12.0 is 0x4028000000000000.
    EXPECT_EQ(b.mid(256, 8), QByteArray::fromHex("0000000000002840"));
    // An empty caption is one space; empty cells are -1.0.
    EXPECT_EQ(uchar(b[272]), 1);
    EXPECT_EQ(b[273], ' ');
    // As a double -1.0 is 0xBFF0000000000000, so in little-endian order the bytes f0 and bf come
    // last.
    EXPECT_EQ(b.mid(272 + 256, 8), QByteArray::fromHex("000000000000f0bf"));
    EXPECT_EQ(doubleAt(b, 272 + 264), -1.0);
    // A caption longer than the field is cut to 255.
    EXPECT_EQ(uchar(b[544]), 255);
    // The third record starts at 2 * 272 = 544, and its second number must not have been moved or
    // overwritten by the long caption before it.
    EXPECT_EQ(doubleAt(b, 544 + 264), 2.25);

    const auto back = SpecSumFile::decode(b);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->size(), 3);
    // decode() leaves the label as Windows-1251 bytes, and the files are later joined on these
    // bytes without converting them.
    EXPECT_EQ(back->at(0).label, text::toCp1251(cyrillic));
    EXPECT_EQ(back->at(1).first, kEmpty);
    EXPECT_EQ(back->at(2).label.size(), 255);
    EXPECT_EQ(back->at(2).first, 1.5);
}

TEST(SavedSumFileBytes, HandMadeFilesAreCheckedWhole)
{
    const QByteArray one = rawRecord("Ред", 3, 0);
    // A file is accepted or refused as a whole: one bad number in the second record refuses the
    // good first one too. The size must be a multiple of 272, so 544 bytes pass and 554 do not. An
    // empty file is valid and has no records, and a finite number such as 1e300 is refused for its
    // size.
    const struct {
        const char* what;
        QByteArray bytes;
        int records;  // -1: refused
    } cases[] = {
        {"empty file", QByteArray(), 0},
        {"two records", one + one, 2},
        {"a trailing piece", one + one + QByteArray(10, '\0'), -1},
        {"shorter than a record", QByteArray(100, 'a'), -1},
        {"zero-length label", rawRecord("", 1, 0), 1},
        {"not a number", rawRecord("Ред", std::numeric_limits<double>::quiet_NaN(), 0), -1},
        {"infinite second value", one + rawRecord("Ред", 1, std::numeric_limits<double>::infinity()), -1},
        {"beyond any count", rawRecord("Ред", 1e300, 0), -1},
    };
    for (const auto& c : cases) {
        // A new string for each case, so a reason left by an earlier refusal cannot pass for this
        // one.
        QString reason;
        const auto r = SpecSumFile::decode(c.bytes, &reason);
        if (c.records < 0) {
            EXPECT_FALSE(r) << c.what;
            EXPECT_FALSE(reason.isEmpty()) << c.what;
        } else {
            ASSERT_TRUE(r) << c.what;
            EXPECT_EQ(r->size(), c.records) << c.what;
        }
    }
    // The label field's rubbish beyond the length is not part of the label.
    EXPECT_EQ(SpecSumFile::decode(rawRecord("ab", 1, 0))->at(0).label, QByteArray("ab"));
}

// Records of the joining tests, labels in Latin; the window's layout of 50 + 22 rows, entries 61 to 69 money.
SavedSumRecord rec(const char* label, double first, double second = 0) { return {QByteArray(label), first, second}; }
// Entries are numbered from 0 through both grids: 0 to 49 are the rows of the first and 50 to 71
// those of the second. Entry 61 is thus 50 + 11, row 12 of the second grid, and entry 69 is row
// 20.
const SavedSumLayout kLayout;

// A base whose entry 61, row 12 of the referral standards, is the money row "m".
QList<SavedSumRecord> moneyBase(double first, double second)
{
    QList<SavedSumRecord> base;
    // The 61 fillers take entries 0 to 60, which puts "m" at entry 61, the first money row. Each
    // filler counts 1, and the case that adds 0.004 to "r11" builds on that.
    for (int i = 0; i < 61; ++i) base << SavedSumRecord{"r" + QByteArray::number(i), 1, 0};
    base << rec("m", first, second);
    return base;
}

// The separator is given as a point, so the expected values do not depend on the default locale.
// The result stays optional, because an absent value is itself one of the expected outcomes.
std::optional<Decimal> dec(const char* text) { return Decimal::parse(QString::fromLatin1(text), QStringLiteral(".")); }

TEST(SavedSumJoin, FilesAddByCaption)
{
    ASSERT_TRUE(kLayout.money(61) && kLayout.money(69));
    // Checks the edges of the money range from both sides, since the cases below depend on which
    // entries are rounded.
    ASSERT_FALSE(kLayout.money(60) || kLayout.money(70) || kLayout.money(11));
    const std::optional<Decimal> none;
    // Money is rounded half up to two places for each value read: 0.1 + 0.2 + 0.00 gives 0.3, and
    // 0.01 + 0.00 + 0.00 gives 0.01. The binary double for 1.005 lies slightly below it, so
    // reaching 1.01 takes the decimal as typed and not the exact binary value.
    const struct {
        const char* what;
        // The first file is the base and sets the captions and their order. Later files only add
        // to rows the base has, so "zzz" in a third file is dropped.
        QList<QList<SavedSumRecord>> files;
        int entry;
        // No value and nought are different results: a row empty in all files stays without a
        // value, while an entry past the end of the base is nought.
        std::optional<Decimal> first, second;
        const char* label;
    } cases[] = {
        {"one file gives itself back", {{rec("a", 5), rec("b", 7)}}, 1, dec("7"), dec("0"), "b"},
        {"two files", {{rec("a", 5), rec("b", 7)}, {rec("b", 3), rec("a", 1)}}, 1, dec("10"), dec("0"), "b"},
        {"three files", {{rec("a", 5)}, {rec("a", 1)}, {rec("a", 2), rec("zzz", 9)}}, 0, dec("8"), dec("0"), "a"},
        {"an empty later value adds nothing", {{rec("a", 5)}, {rec("a", kEmpty)}}, 0, dec("5"), dec("0"), "a"},
        {"a later number starts an empty base value",
         {{rec("a", 1), rec("b", 1), rec("c", kEmpty, kEmpty)}, {rec("c", 4, kEmpty)}}, 2, dec("4"), none, "c"},
        {"empty everywhere stays empty", {{rec("a", 1), rec("b", 1), rec("c", kEmpty, kEmpty)}, {rec("c", kEmpty, kEmpty)}},
         2, none, none, "c"},
        {"a caption matches byte for byte only", {{rec("a", 5)}, {rec("A", 1), rec("a ", 1)}}, 0, dec("5"), dec("0"), "a"},
        {"money in stotinki, rounded once as read", {moneyBase(0.1, 0.005), {rec("m", 0.2, 0.004)}, {rec("m", 0.004, 0.004)}},
         61, dec("0.3"), dec("0.01"), "m"},
        {"money typed to the half stotinka, half up: 0,285", {moneyBase(0.285, 1.005)}, 61, dec("0.29"), dec("1.01"), "m"},
        {"12,34 + 0,285", {moneyBase(12.34, 0), {rec("m", 0.285, 0)}}, 61, dec("12.63"), dec("0"), "m"},
        {"a count is not rounded to stotinki", {moneyBase(0.1, 0), {rec("r11", 0.004, 0)}}, 11, dec("1.004"), dec("0"), "r11"},
        {"counts keep a typed fraction until shown", {{rec("a", 1.5)}, {rec("a", 1.5)}}, 0, dec("3"), dec("0"), "a"},
        {"beyond the base: empty caption and nought", {{rec("a", 1)}, {rec("b", 1)}}, 4, dec("0"), dec("0"), ""},
        {"a zero-length base label keeps its place", {{rec("a", 1), rec("", 9), rec("c", 2)}, {rec("", 5), rec("c", 1)}},
         1, dec("0"), dec("0"), ""},
        {"... and the next record its row", {{rec("a", 1), rec("", 9), rec("c", 2)}, {rec("", 5), rec("c", 1)}}, 2,
         dec("3"), dec("0"), "c"},
    };
    for (const auto& c : cases) {
        const QList<JointSumEntry> t = joinSavedSums(c.files, kLayout);
        // The table has its full 99 entries even when the base holds a single record.
        ASSERT_EQ(t.size(), SavedSumLayout::kTableSize) << c.what;
        EXPECT_EQ(t[c.entry].label, QByteArray(c.label)) << c.what;
        EXPECT_EQ(t[c.entry].first, c.first) << c.what;
        EXPECT_EQ(t[c.entry].second, c.second) << c.what;
    }
    // Without a base there is no table at all, not one of 99 noughts.
    EXPECT_TRUE(joinSavedSums({}, kLayout).isEmpty());
}

TEST(SavedSumJoin, RepeatedCaptionsJoinByOccurrence)
{
    // Rows 2 and 9 share a caption, as do the empty procedure rows written as one space.
    const QList<SavedSumRecord> base{rec("cons", 10), rec("x", 1), rec("cons", 20), rec(" ", 0), rec(" ", 0)};
    const QList<SavedSumRecord> later{rec(" ", 4), rec("cons", 1), rec("cons", 2), rec("cons", 3), rec(" ", 5), rec(" ", 6)};
    // The first "cons" gives 10 + 1 = 11 and the second 20 + 2 = 22. The two blank rows take 4 and
    // 5 in turn. The later file's third "cons" and third " " have no partner left in the base and
    // are dropped.
    const QList<JointSumEntry> t = joinSavedSums({base, later}, SavedSumLayout{50, 22});
    EXPECT_EQ(t[0].first, dec("11"));
    EXPECT_EQ(t[2].first, dec("22"));  // the second "cons" into the second; the third finds no row
    EXPECT_EQ(t[3].first, dec("4"));
    EXPECT_EQ(t[4].first, dec("5"));  // the third " " finds no row
}

TEST(SavedSumJoin, OnlyTheFirst99RecordsOfTheBaseAreRead)
{
    QList<SavedSumRecord> base;
    // Label and value are both the record's number, so a shifted row would show at once. The
    // records run from 0 to 100, two more than are read.
    for (int i = 0; i < 101; ++i) base << SavedSumRecord{QByteArray::number(i), double(i), 0};
    const QList<JointSumEntry> t = joinSavedSums({base, {rec("98", 1), rec("99", 1), rec("100", 1)}}, SavedSumLayout{50, 22});
    ASSERT_EQ(t.size(), 99);
    // Record 98 is the last one read: 98 + 1 = 99. The captions "99" and "100" are not in the
    // table, so what the later file has for them is lost.
    EXPECT_EQ(t[98].first, dec("99"));
    EXPECT_EQ(t[98].label, QByteArray("98"));
}

// The window: its grids saved and added together.
class SavedSumWindowTest : public ReportTest {
protected:
    void SetUp() override
    {
        ReportTest::SetUp();
        QLocale::setDefault(QLocale(QLocale::Bulgarian, QLocale::Bulgaria));
        seedDoctor();
        // With this price the 104 consultations of the joint months come to 104 * 12.5 = 1300.
        execute("UPDATE COMMONDATA SET PRICE_CONSULT = 12.5");
        w = std::make_unique<TSpecZaMed>(dm, nullptr, QDate(2024, 3, 10));
        // The file dialogs are replaced by functions that answer at once, as a real one would stop
        // the test. An empty answer stands for Cancel, and the counter shows whether the save got
        // as far as asking.
        w->askSaveFile = [this] {
            ++saveAsked;
            return nextSave;
        };
        w->askOpenFile = [this] { return nextOpen; };
    }
    void TearDown() override
    {
        // The window was built on dm, so it goes before the base fixture takes its parts down.
        w.reset();
        QLocale::setDefault(QLocale::c());
        ReportTest::TearDown();
    }
    QString cell(const QTableWidget* g, int column, int row) { return TStandReg::cell(g, column, row); }
    void put(QTableWidget* g, int column, int row, const QString& text) { TStandReg::setCell(g, column, row, text); }
    // A computed month as the individual run leaves it: every count cell a number, row 21 of the standards empty.
    void fillCounts(int base)
    {
        // Each count differs by row and by base: row 2 is 2 with base 0 and 102 with base 100, so
        // a value added into the wrong row is noticed.
        for (int r = 1; r <= 50; ++r) put(w->StringGrid1, 1, r, QString::number(base + r));
        // Column 2 uses twice the base, so with base 100 row 3 is 103 in column 1 and 203 in
        // column 2, and mixed-up columns show.
        for (int r = 1; r <= 22; ++r)
            for (int c : {1, 2}) put(w->StringGrid2, c, r, r == 21 ? QString() : QString::number(base * c + r));
        // This must follow the loop above, since it replaces the whole numbers of the money rows
        // with amounts such as "12,25" for row 12.
        for (int r = 12; r <= 20; ++r) put(w->StringGrid2, 1, r, QStringLiteral("%1,25").arg(base + r));
    }
    void save(const QString& name)
    {
        // The answer has to be set before the click, because the handler asks for the file name
        // while the click is still running.
        nextSave = home.file(name);
        w->BitBtn8->click();
    }
    void add(const QString& name)
    {
        // Adding only puts the path on the list, so the file need not exist yet; it is opened when
        // the sum is made.
        nextOpen = home.file(name);
        w->BitBtn7->click();
    }

    std::unique_ptr<TSpecZaMed> w;
    QString nextSave, nextOpen;
    int saveAsked = 0;
};

TEST_F(SavedSumWindowTest, SavedMonthsAddUpIntoTheGridsPricedAndSummed)
{
    // A click on a disabled button does nothing, so the buttons are checked before the tests rely
    // on them.
    for (QWidget* b : {static_cast<QWidget*>(w->BitBtn8), static_cast<QWidget*>(w->BitBtn7),
                       static_cast<QWidget*>(w->BitBtn10), static_cast<QWidget*>(w->BitBtn9)})
        EXPECT_TRUE(b->isEnabled());
    fillCounts(0);
    save(QStringLiteral("a.sum"));
    const QByteArray a = readFile(home.file(QStringLiteral("a.sum")));
    // Each row of the two grids has its record, 50 + 22 = 72, including rows with empty cells.
    ASSERT_EQ(a.size(), 72 * 272);
    // Row 21 of the second grid is record 50 + 20 = 70, counted from 0, one past the last money
    // entry.
    const QByteArray row21 = a.mid((50 + 20) * 272, 272);
    EXPECT_EQ(text::fromCp1251(row21.mid(1, uchar(row21[0]))), QStringLiteral("Издадени направления извън регулативни стандарти"));
    EXPECT_EQ(doubleAt(row21, 256), -1.0);
    EXPECT_EQ(doubleAt(row21, 264), -1.0);
    EXPECT_EQ(doubleAt(a.mid((50 + 11) * 272, 272), 256), 12.25);  // money with the decimal comma
    EXPECT_EQ(doubleAt(a.mid(0, 272), 264), 0.0);                  // no second value in the payment kinds

    fillCounts(100);
    // Row 5 would otherwise hold 105; left empty, it must keep the 5 of the first file in the sum.
    put(w->StringGrid1, 1, 5, QString());  // an empty cell adds nothing
    save(QStringLiteral("b.sum"));
    // The window now shows something else; the sum puts the joint figures back.
    for (int r = 1; r <= 50; ++r) put(w->StringGrid1, 0, r, QStringLiteral("x"));
    put(w->StringGrid2, 1, 21, QStringLiteral("typed"));
    // The first file on the list becomes the base, so its captions are the ones put back into the
    // grid.
    add(QStringLiteral("a.sum"));
    add(QStringLiteral("b.sum"));
    ASSERT_EQ(w->ListBox1->count(), 2);
    EXPECT_EQ(w->ListBox1->item(0)->text(), home.file(QStringLiteral("a.sum")));
    w->BitBtn9->click();

    EXPECT_TRUE(messages.records.empty()) << messages.texts().join(QLatin1Char('|')).toStdString();
    // The captions were overwritten with "x", so this text can only have come back through the
    // sum.
    EXPECT_EQ(cell(w->StringGrid1, 0, 50), QStringLiteral("Вторични посещения"));
    EXPECT_EQ(cell(w->StringGrid1, 1, 2), QStringLiteral("104"));  // 2 + 102
    EXPECT_EQ(cell(w->StringGrid1, 1, 5), QStringLiteral("5"));
    EXPECT_EQ(cell(w->StringGrid1, 2, 2), QStringLiteral("12,5"));  // prices filled again
    EXPECT_EQ(cell(w->StringGrid1, 3, 2), QStringLiteral("1300"));  // and "Изчисли" run
    EXPECT_EQ(cell(w->StringGrid2, 1, 12), QStringLiteral("124,5"));  // 12,25 + 112,25
    EXPECT_EQ(cell(w->StringGrid2, 2, 3), QStringLiteral("206"));     // 3 + 203
    EXPECT_EQ(cell(w->StringGrid2, 1, 21), QStringLiteral("typed"));  // empty in both: the cell is left alone
}

TEST_F(SavedSumWindowTest, ABadCellWritesNothingAndKeepsTheOlderFile)
{
    fillCounts(0);
    save(QStringLiteral("a.sum"));
    const QByteArray before = readFile(home.file(QStringLiteral("a.sum")));
    ASSERT_EQ(saveAsked, 1);
    // One character too many makes the cell neither a number nor empty. It sits in the second
    // value column, so the message has to name both the row and the column.
    put(w->StringGrid2, 2, 7, QStringLiteral("7x"));
    save(QStringLiteral("a.sum"));
    ASSERT_EQ(messages.records.size(), 1u);
    EXPECT_TRUE(messages.records[0].text.contains(QStringLiteral("3А за ЗЗОЛ с хронично заболяване (тип 2)")));
    EXPECT_TRUE(messages.records[0].text.contains(QStringLiteral("„7x“")));
    EXPECT_EQ(saveAsked, 1);  // refused before the dialog
    // The older file must be the same byte for byte, which rules out that it was opened for
    // writing before the cells were checked.
    EXPECT_EQ(readFile(home.file(QStringLiteral("a.sum"))), before);

    // Cancel in the dialog writes nothing either; a folder that cannot be written is said so.
    put(w->StringGrid2, 2, 7, QStringLiteral("7"));
    // The button is clicked directly, because save() would set a file name again and there would
    // be nothing to cancel.
    nextSave.clear();
    w->BitBtn8->click();
    EXPECT_EQ(messages.records.size(), 1u);
    save(QStringLiteral("no/such/folder/a.sum"));
    ASSERT_EQ(messages.records.size(), 2u);
    EXPECT_TRUE(messages.records[1].text.startsWith(QStringLiteral("Файлът")));
}

TEST_F(SavedSumWindowTest, AFileThatFailsLeavesTheGridsAsTheyWere)
{
    fillCounts(0);
    save(QStringLiteral("a.sum"));
    QFile bad(home.file(QStringLiteral("bad.sum")));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    // Four extra bytes after 72 good records make the size no multiple of 272, so the file opens
    // but must be refused.
    bad.write(readFile(home.file(QStringLiteral("a.sum"))) + QByteArray("tail"));
    // Closing writes out what is still buffered, so the sum finds the whole file.
    bad.close();
    put(w->StringGrid1, 1, 2, QStringLiteral("77"));
    // In both rounds the first file is good and the second fails, once for its contents and once
    // because it does not exist. The figures already read from the first must not appear.
    for (const char* second : {"bad.sum", "missing.sum"}) {
        w->ListBox1->clear();
        add(QStringLiteral("a.sum"));
        add(QString::fromLatin1(second));
        messages.records.clear();
        w->BitBtn9->click();
        ASSERT_EQ(messages.records.size(), 1u) << second;
        EXPECT_TRUE(messages.records[0].text.contains(home.file(QString::fromLatin1(second)))) << second;
        EXPECT_EQ(cell(w->StringGrid1, 1, 2), QStringLiteral("77")) << second;
        // The amount column is still empty, so the calculation that follows a successful sum was
        // not started either.
        EXPECT_TRUE(cell(w->StringGrid1, 3, 2).isEmpty()) << second;
    }
    // An empty list changes nothing.
    w->ListBox1->clear();
    w->BitBtn9->click();
    EXPECT_EQ(cell(w->StringGrid1, 0, 2), QStringLiteral("Прегледи по чл.154 ал.(1) т.1 от НРД"));
    EXPECT_EQ(cell(w->StringGrid1, 1, 2), QStringLiteral("77"));
}

TEST_F(SavedSumWindowTest, TheListTakesChosenFilesAndLosesTheSelectedOne)
{
    nextOpen.clear();
    w->BitBtn7->click();  // cancelled
    EXPECT_EQ(w->ListBox1->count(), 0);
    add(QStringLiteral("a.sum"));
    add(QStringLiteral("b.sum"));
    add(QStringLiteral("c.sum"));
    // The selection is cleared first, so the test does not depend on what adding a file leaves
    // selected. With nothing selected the button removes nothing.
    w->ListBox1->clearSelection();
    w->BitBtn10->click();
    EXPECT_EQ(w->ListBox1->count(), 3);
    // The middle entry is taken, so the last one has to move up to index 1; removing the first or
    // the last would leave a different list.
    w->ListBox1->item(1)->setSelected(true);
    w->BitBtn10->click();
    ASSERT_EQ(w->ListBox1->count(), 2);
    EXPECT_EQ(w->ListBox1->item(1)->text(), home.file(QStringLiteral("c.sum")));
}

TEST_F(SavedSumWindowTest, ACountOfMinusOneIsANumberNotAnEmptyCell)
{
    // Two qualifying procedures on one sheet take row 2 below nought.
    fillCounts(0);
    put(w->StringGrid1, 1, 2, QStringLiteral("-1"));
    // The second grid's second column is tried as well, as both numbers of a record use the same
    // empty marker.
    put(w->StringGrid2, 2, 3, QStringLiteral("-1"));
    save(QStringLiteral("minus.sum"));
    fillCounts(0);
    put(w->StringGrid1, 1, 2, QStringLiteral("5"));
    put(w->StringGrid2, 2, 3, QStringLiteral("5"));
    save(QStringLiteral("five.sum"));

    // Alone, the file gives the count back; with the other month it adds as -1.
    add(QStringLiteral("minus.sum"));
    // A value taken for empty would leave this text in the cell, as an empty joint value does not
    // overwrite it. Finding "-1" shows that the number was read.
    put(w->StringGrid1, 1, 2, QStringLiteral("typed"));
    w->BitBtn9->click();
    EXPECT_EQ(cell(w->StringGrid1, 1, 2), QStringLiteral("-1"));
    EXPECT_EQ(cell(w->StringGrid2, 2, 3), QStringLiteral("-1"));
    // The first file is still on the list, so the sum is now -1 + 5 = 4 in both cells.
    add(QStringLiteral("five.sum"));
    w->BitBtn9->click();
    EXPECT_EQ(cell(w->StringGrid1, 1, 2), QStringLiteral("4"));
    EXPECT_EQ(cell(w->StringGrid2, 2, 3), QStringLiteral("4"));
    EXPECT_TRUE(messages.records.empty()) << messages.texts().join(QLatin1Char('|')).toStdString();

    // An older installation's file keeps its empty marker: -1.0 exactly still adds nothing.
    const QList<QList<SavedSumRecord>> older{{rec("a", kEmpty)}, {rec("a", 5)}};
    EXPECT_EQ(joinSavedSums(older).at(0).first, dec("5"));
    // cellValue() must give something other than the marker for -1, and the join must still count
    // it as exactly -1: the result is 4, where the marker itself gives 5.
    const QList<QList<SavedSumRecord>> ours{{rec("a", SpecSumFile::cellValue(-1))}, {rec("a", 5)}};
    EXPECT_EQ(joinSavedSums(ours).at(0).first, dec("4"));
}

// "Обща сума" of money typed to the half stotinka: every amount exact, rounded half up as it is read.
TEST_F(SavedSumWindowTest, MoneyTypedToTheHalfStotinkaIsSummedExactly)
{
    fillCounts(0);
    // The three amounts try the rounding alone and in a sum: 0,285 becomes 0,29, 1,005 becomes
    // 1,01, and 12,34 is joined in the second file by another 0,285.
    put(w->StringGrid2, 1, 12, QStringLiteral("0,285"));
    put(w->StringGrid2, 1, 13, QStringLiteral("1,005"));
    put(w->StringGrid2, 1, 14, QStringLiteral("12,34"));
    save(QStringLiteral("a.sum"));
    fillCounts(0);
    // Noughts in rows 12 and 13 let the joint figure show the rounding of the first file's amount
    // alone.
    for (int r = 12; r <= 13; ++r) put(w->StringGrid2, 1, r, QStringLiteral("0"));
    put(w->StringGrid2, 1, 14, QStringLiteral("0,285"));
    save(QStringLiteral("b.sum"));
    add(QStringLiteral("a.sum"));
    add(QStringLiteral("b.sum"));
    w->BitBtn9->click();
    EXPECT_TRUE(messages.records.empty()) << messages.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(cell(w->StringGrid2, 1, 12).toStdString(), "0,29");
    EXPECT_EQ(cell(w->StringGrid2, 1, 13).toStdString(), "1,01");
    // The half is rounded up before adding: 12,34 + 0,29 = 12,63.
    EXPECT_EQ(cell(w->StringGrid2, 1, 14).toStdString(), "12,63");
}

}  // namespace
}  // namespace quorvel::test
