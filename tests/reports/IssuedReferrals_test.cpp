// The lists of issued referrals: which examinations each list takes, their order, and the sheet as written.
#include "platform/office/WorkbookReader.h"
#include "platform/office/WorkbookWriter.h"
#include "reports/IssuedReferrals.h"
#include "reports/RczFixture.h"

#include <QFile>
#include <QFileInfo>

using namespace quorvel;
using namespace quorvel::reports;
using quorvel::test::RczTest;

namespace {

// Keeps one patient and writes examinations that differ in day, time and the referral columns
// filled. The sheet number is 100 plus the examination's key, so the tests can name an expected
// row by its number.
class IssuedReferralsTest : public RczTest {
protected:
    void SetUp() override
    {
        // The base class goes first, because run() needs the database it prepares.
        RczTest::SetUp();
        patient = run(QStringLiteral("INSERT INTO PATIENT (PATIENT_ID, EGN, NAME, SECOND_NAME, FAMILI_NAME)"
                                     " VALUES (1, '0041011234', 'Мария', 'Иванова', 'Колева') RETURNING PATIENT_ID"),
                      {})
                      .toInt();
    }
    // An examination with the given referral columns set (column name -> value).
    void exam(int id, const QDate& day, const QTime& time, const QVariantMap& referrals)
    {
        // Names, marks and values grow in the same pass over the map, so the nth extra mark
        // belongs to the nth extra column. With MED_NAP_2 and SIMP_NUM_2 the statement ends in
        // seven marks, five fixed and two added. Column names go into the SQL text as they are;
        // the values are bound.
        QString columns, marks;
        QVariantList params{id, patient, day, time, 100 + id};
        for (auto it = referrals.begin(); it != referrals.end(); ++it) {
            columns += QStringLiteral(", ") + it.key();
            marks += QStringLiteral(", ?");
            params << it.value();
        }
        run(QStringLiteral("INSERT INTO AMBULATLIST (AMBULLIST_ID, PATIENT_ID, OBSERV_DATA, OBSERV_TIME,"
                           " AMBULATLIST_NUM") +
                columns + QStringLiteral(") VALUES (?, ?, ?, ?, ?") + marks + QStringLiteral(")"),
            params);
    }
    // Keeps the order of the rows as read, so an expected vector checks the sorting as well as the
    // choice.
    std::vector<int> sheetNumbers(ReferralList list, const QDate& from, const QDate& to)
    {
        std::vector<int> out;
        for (const auto& r : readIssuedReferrals(dm.SanvoroDB, list, from, to)) out.push_back(r.sheetNumber.toInt());
        return out;
    }
    int patient = 0;
};

const QDate kDay(2026, 3, 10);

TEST_F(IssuedReferralsTest, EachListTakesItsOwnReferralsInDateAndTimeOrder)
{
    // The keys run against the time of day: 101 is at 11:00 and 102 at 9:30, so 102 must come
    // first. Sheet 103 is at 8:00 but a day later and still comes last, which shows that the date
    // counts before the time.
    exam(1, kDay, QTime(11, 0), {{"MED_NAP_2", 7002}, {"SIMP_NUM_2", "05"}});      // only the second slot
    exam(2, kDay, QTime(9, 30), {{"MED_NAP_1", 7001}, {"NAP_OBSERV_4", 9004}});   // both kinds
    exam(3, kDay.addDays(1), QTime(8, 0), {{"MED_NAP_3", 7003}});                  // the last day
    exam(4, kDay, QTime(10, 0), {{"SIMP_NUM_1", "05"}});  // a code without number
    exam(5, kDay.addDays(2), QTime(8, 0), {{"NAP_OBSERV_6", 9006}});               // after the range
    exam(6, kDay, QTime(12, 0), {{"NAP_OBSERV_1", 9001}});
    commit();

    // Both ends of the period belong to it: 103 falls on the last day and is taken. Sheet 102 has
    // a referral of both kinds and so appears in both lists; 104, with a code but no number,
    // appears in neither.
    EXPECT_EQ(sheetNumbers(ReferralList::Specialists, kDay, kDay.addDays(1)), (std::vector<int>{102, 101, 103}));
    EXPECT_EQ(sheetNumbers(ReferralList::Tests, kDay, kDay.addDays(1)), (std::vector<int>{102, 106}));
    EXPECT_EQ(sheetNumbers(ReferralList::Specialists, kDay, kDay), (std::vector<int>{102, 101}));

    const auto rows = readIssuedReferrals(dm.SanvoroDB, ReferralList::Specialists, kDay, kDay);
    // Six cells stand for three pairs of number and code. The second pair fills the third and
    // fourth cell, and unused slots stay as empty texts so that later ones keep their columns. The
    // tests list has six single numbers instead, so NAP_OBSERV_4 lands in the fourth cell.
    EXPECT_EQ(rows[1].referrals, (QStringList{"", "", "7002", "05", "", ""}));
    const auto tests = readIssuedReferrals(dm.SanvoroDB, ReferralList::Tests, kDay, kDay);
    EXPECT_EQ(tests[0].referrals, (QStringList{"", "", "", "9004", "", ""}));
}

TEST_F(IssuedReferralsTest, WorkbookReadsBackWithHeadingsRowsAndBorderedBlock)
{
    exam(1, kDay, QTime(9, 0), {{"MED_NAP_2", 7002}, {"SIMP_NUM_2", "05"}});
    exam(2, kDay, QTime(10, 0), {{"MED_NAP_1", 7001}, {"SIMP_NUM_1", "14"}});
    commit();

    QString path, error;
    ASSERT_TRUE(exportIssuedReferrals(dm.SanvoroDB, ReferralList::Specialists, kDay, kDay, &path, &error))
        << error.toStdString();
    office::Workbook book;
    ASSERT_TRUE(book.open(path, &error)) << error.toStdString();
    EXPECT_EQ(book.cell("A9"), "Пореден номер");
    EXPECT_EQ(book.cell("M9"), "Код на специалист направление 3");
    EXPECT_EQ(book.cell("B2"), "");  // no leftover warning in a finished list
    EXPECT_EQ(book.cell("A10"), "1");
    EXPECT_EQ(book.cell("C10"), "101");
    EXPECT_EQ(book.cell("D10"), "0041011234");
    EXPECT_EQ(book.cell("G10"), "Колева");
    EXPECT_EQ(book.cell("H10"), "");
    // The referral cells begin at H, after number, date, sheet number, EGN and three names. Slot 2
    // therefore starts at J, and the empty slot 1 leaves H blank.
    EXPECT_EQ(book.cell("J10"), "7002");
    EXPECT_EQ(book.cell("K10"), "05");
    EXPECT_EQ(book.cell("A11"), "2");
    EXPECT_EQ(book.cell("H11"), "7001");
    EXPECT_EQ(book.cell("I11"), "14");
    EXPECT_EQ(book.lastRow(), 11);
    // Masking with the two read rights and comparing with an empty set demands that neither group
    // nor others may read a file full of patient data.
    EXPECT_EQ(QFile(path).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());

    // The layout in the sheet: the date as a date, the block bordered one row past the last, the wrap off on
    // the top block only, fitted widths.
    office::WorkbookWriter writer;
    auto& sheet = writer.sheet(0);
    fillIssuedReferralSheet(sheet, ReferralList::Specialists,
                            readIssuedReferrals(dm.SanvoroDB, ReferralList::Specialists, kDay, kDay));
    EXPECT_EQ(sheet.text("B10"), "10.03.2026");
    EXPECT_EQ(sheet.effectiveStyle("M12").border, true);
    EXPECT_NE(sheet.effectiveStyle("M13").border, true);
    EXPECT_NE(sheet.effectiveStyle("N9").border, true);
    EXPECT_EQ(sheet.effectiveStyle("A1").wrap, false);
    EXPECT_EQ(sheet.effectiveStyle("A10").wrap, true);
    // The text format keeps the leading zeros of an EGN such as 0041011234, which a number would
    // lose.
    EXPECT_EQ(sheet.effectiveStyle("D10").numberFormat, "@");
    // Columns count from 0 here, so this compares M with A. A width that was never set counts as 0
    // and fails the check.
    EXPECT_GT(sheet.columnWidth(12).value_or(0), sheet.columnWidth(0).value_or(0));
}

TEST_F(IssuedReferralsTest, EmptyPeriodGivesHeadingsAndTheTwoRowBlock)
{
    commit();
    office::WorkbookWriter writer;
    auto& sheet = writer.sheet(0);
    fillIssuedReferralSheet(sheet, ReferralList::Tests, readIssuedReferrals(dm.SanvoroDB, ReferralList::Tests, kDay, kDay));
    EXPECT_EQ(sheet.text("M9"), "Номер на направление за МДД 6");
    EXPECT_EQ(sheet.text("A10"), "");
    EXPECT_EQ(sheet.effectiveStyle("A10").border, true);
    EXPECT_EQ(sheet.effectiveStyle("M10").border, true);
    EXPECT_NE(sheet.effectiveStyle("A11").border, true);
}

TEST_F(IssuedReferralsTest, DatabaseFailureLeavesNoFileAndSaysWhy)
{
    commit();
    // Disconnecting after the commit makes the reading itself fail, so the message must be the one
    // for referrals that could not be read, and no path may be handed back.
    dm.SanvoroDB.disconnect();
    QString path, error;
    EXPECT_FALSE(exportIssuedReferrals(dm.SanvoroDB, ReferralList::Specialists, kDay, kDay, &path, &error));
    EXPECT_TRUE(error.startsWith("Направленията не можаха да бъдат прочетени"));
    EXPECT_TRUE(path.isEmpty());
}

}  // namespace
