// The ambulatory journal: which sheets of the month it takes, the cells of a row, the header and the bordered
// block as read back from the file, an empty month, and a journal broken off that leaves no file.
#include "reports/AmbJournal.h"
#include "reports/ListsFixture.h"

#include "examination/IssuedDocuments.h"
#include "platform/db/Query.h"

#include <QComboBox>
#include <QPushButton>
#include <stdexcept>

using namespace quorvel;
using namespace quorvel::reports;
using quorvel::test::ListsTest;

namespace {

// These tests follow the ambulatory journal through its stages: `readJournal` turns the stored
// sheets of one month into rows, `fillJournalSheet` lays the rows out on a worksheet, and
// `exportJournal` does both and leaves a workbook on disk. The database tests first store a doctor
// and, where needed, patients and sheets through the fixture, then commit before the journal is
// read. Cell texts are mostly checked in the file read back, borders and other styles on a
// worksheet filled in memory. The last test goes through the window, from the chosen month to the
// opened workbook.
class AmbJournalTest : public ListsTest {
protected:
    QStringList numbers(const Journal& j)
    {
        // Row order is kept, so one comparison checks both which sheets were taken and how they
        // are sorted.
        QStringList out;
        for (const JournalRow& r : j.rows) out << r.sheetNumber;
        return out;
    }
};

TEST(AmbJournalText, MonthPeriodAndAddress)
{
    // The period is half-open: its second date is the first day of the next month and no longer
    // belongs to it. December therefore has to carry into January of the following year.
    EXPECT_EQ(monthPeriod(2026, 12), std::make_pair(QDate(2026, 12, 1), QDate(2027, 1, 1)));
    EXPECT_EQ(monthPeriod(2026, 2), std::make_pair(QDate(2026, 2, 1), QDate(2026, 3, 1)));
    EXPECT_EQ(journalAddress("София", "Витоша", "12"), "София ул. Витоша N: 12");
    // "ул." goes with the street name and disappears with it, while the number keeps its own "N:"
    // mark.
    EXPECT_EQ(journalAddress("София", "", "12"), "София N: 12");
    EXPECT_EQ(journalAddress("", "", ""), "");
}

TEST_F(AmbJournalTest, SelectsTheMonthsUnpaidSheetsWithADiagnosisInNumberOrder)
{
    doctor();
    const int p = person();
    const QVariant lead = codeId("J06.9");
    // Number 30 is stored before number 20, so a journal in order of insertion would fail the
    // December comparison. This sheet leaves PAY_OBSERV out and the next one stores 0; both have
    // to be taken as unpaid.
    sheet(p, QDate(2026, 12, 31), {{"LEAD_MKB", lead}, {"AMBULATLIST_NUM", 30}});
    sheet(p, QDate(2026, 12, 1), {{"LEAD_MKB", lead}, {"AMBULATLIST_NUM", 20}, {"PAY_OBSERV", 0}});
    sheet(p, QDate(2026, 12, 2), {{"LEAD_MKB", lead}, {"AMBULATLIST_NUM", 21}, {"PAY_OBSERV", 1}});  // paid
    sheet(p, QDate(2026, 12, 3), {{"AMBULATLIST_NUM", 22}});                                        // no diagnosis
    // 1 January 2027 is the excluded end of December's period and the included start of January's,
    // so this sheet may appear only under 2027, month 1.
    sheet(p, QDate(2027, 1, 1), {{"LEAD_MKB", lead}, {"AMBULATLIST_NUM", 40}});                     // next year
    sheet(p, QDate(2026, 11, 30), {{"LEAD_MKB", lead}, {"AMBULATLIST_NUM", 10}});
    commit();
    EXPECT_EQ(numbers(readJournal(dm.SanvoroDB, 2026, 12, 7)), (QStringList{"20", "30"}));
    EXPECT_EQ(numbers(readJournal(dm.SanvoroDB, 2026, 11, 7)), (QStringList{"10"}));
    EXPECT_EQ(numbers(readJournal(dm.SanvoroDB, 2027, 1, 7)), (QStringList{"40"}));
    EXPECT_TRUE(readJournal(dm.SanvoroDB, 2025, 12, 7).rows.empty());  // the working year, not today's
}

TEST_F(AmbJournalTest, RowCellsAsReadBackFromTheFile)
{
    doctor();
    const QVariant lead = codeId("I10");
    // Born on 31 December, seen on 1 January: not yet a year old.
    const int baby = person({{"BORN_DATE", QDate(2025, 12, 31)}, {"TOWN", QStringLiteral("София")},
                             {"STREET", QStringLiteral("Витоша")}, {"STREET_NUM", QStringLiteral("12А")}});
    sheet(baby, QDate(2026, 1, 1), {{"LEAD_MKB", lead}, {"LEADING_DIAG", QStringLiteral("Хипертония")},
                                    {"HOSPLIST_NUM", 12}, {"BOLLNICH_OT", QDate(2026, 1, 1)},
                                    {"BOLLNICH_DO", QDate(2026, 1, 5)}, {"GREENREP_SER", QStringLiteral("А")},
                                    {"GREENREP_NUM", 1234}});
    // 2026 - 1999 gives 27, but on 2 January the birthday of 31 December has not come round yet,
    // so the expected age is 26.
    const int other = person({{"SECOND_NAME", nullText()}, {"BORN_DATE", QDate(1999, 12, 31)}});
    sheet(other, QDate(2026, 1, 2), {{"LEAD_MKB", lead}, {"HOSPLIST_NUM", 13}, {"BOLLNICH_OT", QDate(2026, 1, 2)},
                                     {"GREENREP_NUM", 55}});
    const int born = person({{"BORN_DATE", QDate(2026, 1, 3)}, {"TOWN", QStringLiteral("Бургас")}});
    sheet(born, QDate(2026, 1, 3), {{"LEAD_MKB", lead}});
    commit();

    QString path, error;
    ASSERT_TRUE(exportJournal(dm.SanvoroDB, 2026, 1, 7, &path, &error)) << error.toStdString();
    const office::Workbook book = readBack(path);
    EXPECT_EQ(book.cell("B2"), "");
    EXPECT_EQ(book.cell("B5"), "Амбулаторен журнал за месец");
    EXPECT_EQ(book.cell("B6"), "РЦЗ N: 2201123456");
    EXPECT_EQ(book.cell("B7"), "име на лекаря Иван Петров Иванов");
    EXPECT_EQ(book.cell("E7"), "код специалност 0105");
    EXPECT_EQ(book.cell("B8"), "ЕГН на лекаря 7001011234");
    EXPECT_EQ(book.cell("E8"), "УИН на лекаря 1234567890");
    EXPECT_EQ(book.cell("A9"), "No. по ред");
    EXPECT_EQ(book.cell("I9"), "зелена рецепта ");
    // Row 10 numbers the nine columns under their captions, which is why the first sheet's row is
    // row 11.
    EXPECT_EQ(book.cell("A10"), "1");
    EXPECT_EQ(book.cell("I10"), "9");
    // The expected texts stand in column order from A to I. No AMBULATLIST_NUM was given for this
    // sheet, so 101 is the number the fixture assigns.
    const QStringList first{"1", "101", "", "Мария Петрова Иванова", "0", "София ул. Витоша N: 12А", "Хипертония",
                            "N:12 от: 01.01.2026 до: 05.01.2026", "А 1234"};
    // `cell` takes the row counted from 1 and the column from 0, so (11, 0) is A11. Column C is
    // left out here and only has to be non-empty.
    for (int c = 0; c < first.size(); ++c)
        if (c != 2) {
            EXPECT_EQ(book.cell(11, c), first.at(c)) << "column " << c;
        }
    EXPECT_FALSE(book.cell("C11").isEmpty());
    // No second name, a sick leave without its end, a green prescription without its series: all empty.
    EXPECT_EQ(book.cell("D12"), "");
    EXPECT_EQ(book.cell("E12"), "26");
    EXPECT_EQ(book.cell("F12"), "");
    EXPECT_EQ(book.cell("H12"), "");
    EXPECT_EQ(book.cell("I12"), "");
    EXPECT_EQ(book.cell("E13"), "0");  // seen on the day of birth
    EXPECT_EQ(book.cell("F13"), "Бургас");
    // Ten heading rows and three sheets make 13; nothing may be written below the last sheet.
    EXPECT_EQ(book.lastRow(), 13);

    office::WorkbookWriter writer;
    office::Worksheet& s = writer.sheet(0);
    fillJournalSheet(s, readJournal(dm.SanvoroDB, 2026, 1, 7));
    // The bordered block runs from A9 to I13, that is from the captions to the last sheet. I14
    // just below it and J9 just to its right must stay outside.
    EXPECT_EQ(s.effectiveStyle("I13").border, true);
    EXPECT_NE(s.effectiveStyle("I14").border, true);
    EXPECT_NE(s.effectiveStyle("J9").border, true);
    EXPECT_EQ(s.effectiveStyle("A9").border, true);
    EXPECT_EQ(s.effectiveStyle("C1").wrap, false);
    EXPECT_EQ(s.effectiveStyle("C11").wrap, true);
    EXPECT_EQ(s.effectiveStyle("D11").fontSize, 8.0);
    // "@" is the spreadsheet's text format, which keeps a cell's content as written instead of
    // reading it as a number or date.
    EXPECT_EQ(s.effectiveStyle("D11").numberFormat, "@");
}

// A sick-leave sheet whose sheet was removed is still issued: the removal keeps in its row what the sheet said of
// it, and the journal of its month lists it after the sheets, with a note in place of the sheet's number. One that
// a sheet still links is the sheet's row alone.
TEST_F(AmbJournalTest, ASickLeaveSheetWhoseSheetWasRemovedIsListedWithANote)
{
    doctor();
    const int p = person({{"TOWN", QStringLiteral("София")}});
    const QVariant lead = codeId("J06.9");
    const QDate day(2026, 3, 2);
    // B_LIST_N is the sick-leave sheet's number in its own journal, 12 here. It is separate from
    // HOSPLIST_NUM, 555 on the ambulatory sheet below, and the expected note text shows both.
    insert("BOLNICH_LIST", {{"BOLNICHEN_ID", 1}, {"B_LIST_N", 12}, {"BOLNICH_DATA", day}});
    insert("BOLNICH_LIST", {{"BOLNICHEN_ID", 2}, {"B_LIST_N", 13}, {"BOLNICH_DATA", day}});
    const int removed = sheet(p, day, {{"LEAD_MKB", lead}, {"BOL_LIST_ID", 1}, {"HOSPLIST_NUM", 555},
                                       {"BOLLNICH_OT", day}, {"BOLLNICH_DO", day.addDays(4)}});
    // This sheet stays and still links sick-leave sheet 2. If linked ones were listed separately
    // as well, the journal would have three rows instead of two.
    sheet(p, day, {{"LEAD_MKB", lead}, {"BOL_LIST_ID", 2}, {"HOSPLIST_NUM", 556}, {"BOLLNICH_OT", day},
                   {"BOLLNICH_DO", day.addDays(2)}});
    // The removal: what the sheet said of its documents kept, then the sheet deleted, in one transaction.
    issued::keepDropped(*tra, db::firstRow(*tra, "SELECT * FROM AMBULATLIST WHERE AMBULLIST_ID = ?", {removed}), {});
    // The row has been read and handed over by now; with the delete first, the SELECT above would
    // find nothing to keep.
    run("DELETE FROM AMBULATLIST WHERE AMBULLIST_ID = ?", {removed});
    commit();

    const Journal j = readJournal(dm.SanvoroDB, 2026, 3, 7);
    // Sheet 102 comes first and the note after it. The assertion also guards the access to the
    // second row below.
    ASSERT_EQ(numbers(j), (QStringList{"102", QString::fromUtf8(kOnNoSheet)}));
    const JournalRow& r = j.rows.at(1);
    EXPECT_EQ(r.date, day);
    EXPECT_EQ(r.names.toStdString(), "Мария Петрова Иванова");
    EXPECT_EQ(r.age.toStdString(), "41");
    EXPECT_EQ(r.address.toStdString(), "София");
    EXPECT_EQ(r.sickLeave.toStdString(), "N:555 от: 02.03.2026 до: 06.03.2026, в журнала N:12");
    EXPECT_TRUE(readJournal(dm.SanvoroDB, 2026, 4, 7).rows.empty());
}

// Without sheets the captions and column numbers remain, followed by a single blank bordered row.
// That row's border stops at G, whereas a filled block reaches I.
TEST_F(AmbJournalTest, EmptyMonthHasHeaderNumbersAndTheShortBlock)
{
    doctor();
    commit();
    office::WorkbookWriter writer;
    office::Worksheet& s = writer.sheet(0);
    fillJournalSheet(s, readJournal(dm.SanvoroDB, 2026, 3, 7));
    EXPECT_EQ(s.text("B2"), "");
    EXPECT_EQ(s.text("G10"), "7");
    EXPECT_EQ(s.text("A11"), "");
    EXPECT_EQ(s.effectiveStyle("G11").border, true);
    EXPECT_NE(s.effectiveStyle("H11").border, true);
    EXPECT_NE(s.effectiveStyle("A12").border, true);
}

TEST_F(AmbJournalTest, BrokenOffOrUnreadableLeavesNoFile)
{
    doctor();
    const int p = person();
    for (int i = 0; i < 3; ++i) sheet(p, QDate(2026, 5, 1 + i), {{"LEAD_MKB", codeId("I10")}});
    commit();
    QString path, error;
    // The callback throws at step 2 of three sheets, in the middle of the export. The exception
    // must not escape: the call returns false and its text arrives in `error`.
    EXPECT_FALSE(exportJournal(dm.SanvoroDB, 2026, 5, 7, &path, &error, [](int n, int) {
        if (n == 2) throw std::runtime_error("прекъснато");
    }));
    EXPECT_TRUE(error.contains("прекъснато"));
    // Disconnecting comes last because the first export needs the connection. The second one fails
    // already at reading, with a message of its own, and the folder check at the end covers both
    // failures.
    dm.SanvoroDB.disconnect();
    EXPECT_FALSE(exportJournal(dm.SanvoroDB, 2026, 5, 7, &path, &error));
    EXPECT_TRUE(error.startsWith("Амбулаторните листове не можаха да бъдат прочетени"));
    EXPECT_TRUE(exportedFiles().isEmpty());
}

TEST_F(AmbJournalTest, WindowNeedsAMonthAndTakesTheWorkingYear)
{
    doctor();
    const int p = person();
    sheet(p, QDate(2024, 2, 10), {{"LEAD_MKB", codeId("I10")}});
    commit();
    int year = 2024;
    // The window gets its year through a callback, here 2024 to match the stored sheet; taking
    // today's year would miss that sheet.
    TJurnalForm form([this] { return &dm.SanvoroDB; }, [] { return 7; }, [&] { return year; }, {});
    EXPECT_EQ(form.windowTitle(), "Амбулаторен журнал");
    auto* box = form.findChild<QComboBox*>("ComboBox1");
    ASSERT_NE(box, nullptr);
    auto* button = form.findChild<QPushButton*>("BitBtn1");
    button->click();  // no month: nothing
    box->setEditText("Февр");  // a typed text that names no month: nothing
    button->click();
    EXPECT_TRUE(opened.isEmpty());
    // The list counts months from 0, so index 1 is February, the month of the sheet of 10 February
    // 2024.
    box->setCurrentIndex(1);
    button->click();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(readBack(opened.at(0)).cell("B11"), "101");
}

}  // namespace
