// Contract periods: dates in order, no overlaps, at most one active period, counters restarted, and periods
// with ambulatory sheets kept.
#include <gtest/gtest.h>

#include "PracticeFixture.h"
#include "patients/ContractPeriods.h"

using namespace quorvel;

namespace {

const QString kOrder = QStringLiteral("Краят на периода предхожда началото!");
const QString kOverlap = QStringLiteral("Този период се застъпва с вече съществуващ период!");
const QString kOneActive = QStringLiteral("Само един период може да е текущо активен!");

QDate d(int y, int m, int day) { return QDate(y, m, day); }

class ContractPeriodsTest : public test::PracticeTest {
protected:
    void SetUp() override
    {
        PracticeTest::SetUp();
        ensureSheetsTable();
        execute("UPDATE COUNTERS SET AMBLIST_NUM = 41, MEDNAP1_NUM = 5, NAPFORDIAG6_NUM = 9, LKK_TAL_NUM = 3, "
                "RECEPT_COUNT = 77");
    }
    void addSheet(int number, int periodId)
    {
        execute("INSERT INTO AMBULATLIST (AMBULATLIST_NUM, PERIOD_ID) VALUES (?, ?)", {number, periodId});
    }
    int idOf(const QDate& begin) { return peek("SELECT PERIOD_ID FROM PERIODS WHERE BEG_DATA = ?", {begin}).toInt(); }
    int activeCount() { return peek("SELECT COUNT(*) FROM PERIODS WHERE PERIOD_STATUS = 'активен'").toInt(); }

    ContractPeriods periods{dm};
};

}  // namespace

TEST_F(ContractPeriodsTest, ANewPeriodNeedsOrderedDatesAndNoOverlap)
{
    ASSERT_EQ(periods.addPeriod(d(2024, 1, 1), d(2024, 6, 30), false), ContractPeriods::Result::Done);
    EXPECT_EQ(peek("SELECT PERIOD_STATUS FROM PERIODS").toString(), QStringLiteral("неактивен"));
    EXPECT_GT(idOf(d(2024, 1, 1)), 0);
    EXPECT_EQ(dm.Periods.rowCount(), 1);  // the table is read again after the action

    struct Case {
        QDate begin, end;
        QString message;  // empty: accepted
    };
    const Case cases[] = {
        {d(2024, 9, 1), d(2024, 8, 1), kOrder},
        {d(2024, 9, 1), d(2024, 8, 31), kOrder},
        {d(2024, 6, 30), d(2024, 12, 31), kOverlap},  // starts on the other's last day
        {d(2023, 12, 1), d(2024, 1, 1), kOverlap},    // ends on the other's first day
        {d(2024, 3, 1), d(2024, 4, 1), kOverlap},     // inside it
        {d(2023, 1, 1), d(2024, 12, 31), kOverlap},   // around it
        {d(2024, 7, 1), d(2024, 12, 31), {}},         // the day after
        {d(2023, 1, 1), d(2023, 12, 31), {}},         // before it, without touching
        {d(2025, 3, 1), d(2025, 3, 1), {}},           // one day is a period of its own
        {d(2025, 3, 1), d(2025, 3, 1), kOverlap},
    };
    for (const Case& c : cases) {
        messages.records.clear();
        const auto r = periods.addPeriod(c.begin, c.end, false);
        if (c.message.isEmpty()) {
            EXPECT_EQ(r, ContractPeriods::Result::Done) << c.begin.toString().toStdString();
            EXPECT_TRUE(messages.records.empty());
        } else {
            EXPECT_EQ(r, ContractPeriods::Result::Refused) << c.begin.toString().toStdString();
            ASSERT_EQ(messages.records.size(), 1u);
            EXPECT_EQ(messages.records[0].caption, QStringLiteral("Внимание"));
            EXPECT_EQ(messages.records[0].text, c.message);
        }
    }
    EXPECT_EQ(peek("SELECT COUNT(*) FROM PERIODS").toInt(), 4);
}

TEST_F(ContractPeriodsTest, OnlyOnePeriodIsActiveAndANewActivePeriodRestartsTheCounters)
{
    ASSERT_EQ(periods.addPeriod(d(2024, 1, 1), d(2024, 6, 30), false), ContractPeriods::Result::Done);
    EXPECT_EQ(peek("SELECT AMBLIST_NUM FROM COUNTERS").toInt(), 41);  // an inactive period leaves them
    EXPECT_EQ(periods.activePeriodId(), 0);

    ASSERT_EQ(periods.addPeriod(d(2024, 7, 1), d(2024, 12, 31), true), ContractPeriods::Result::Done);
    EXPECT_EQ(periods.activePeriodId(), idOf(d(2024, 7, 1)));
    EXPECT_EQ(peek("SELECT AMBLIST_NUM + MEDNAP1_NUM + MEDNAP2_NUM + MEDNAP3_NUM + NAPFORDIAG1_NUM + NAPFORDIAG2_NUM + "
                   "NAPFORDIAG3_NUM + NAPFORDIAG4_NUM + NAPFORDIAG5_NUM + NAPFORDIAG6_NUM + LKK_TAL_NUM FROM COUNTERS")
                  .toInt(),
              0);
    EXPECT_EQ(peek("SELECT RECEPT_COUNT FROM COUNTERS").toInt(), 77);  // not one of the eleven

    // A second active one, new or by a change, is refused.
    EXPECT_EQ(periods.addPeriod(d(2025, 1, 1), d(2025, 6, 30), true), ContractPeriods::Result::Refused);
    EXPECT_EQ(periods.editPeriod(idOf(d(2024, 1, 1)), d(2024, 1, 1), d(2024, 6, 30), true),
              ContractPeriods::Result::Refused);
    EXPECT_EQ(messages.texts(), (QStringList{kOneActive, kOneActive}));
    EXPECT_EQ(activeCount(), 1);
    EXPECT_EQ(peek("SELECT COUNT(*) FROM PERIODS").toInt(), 2);
}

TEST_F(ContractPeriodsTest, APracticesFirstPeriodKeepsTheNumbersEnteredBeforeIt)
{
    // A new practice enters the numbers of its last documents before it can make a period; the first period
    // must not throw them away, or the next sheet would repeat a number already issued on paper.
    ASSERT_EQ(periods.addPeriod(d(2024, 1, 1), d(2024, 12, 31), true), ContractPeriods::Result::Done);
    EXPECT_EQ(peek("SELECT AMBLIST_NUM FROM COUNTERS").toInt(), 41);
    EXPECT_EQ(peek("SELECT LKK_TAL_NUM FROM COUNTERS").toInt(), 3);
    EXPECT_EQ(periods.activePeriodId(), idOf(d(2024, 1, 1)));
}

TEST_F(ContractPeriodsTest, ChangingAPeriod)
{
    ASSERT_EQ(periods.addPeriod(d(2024, 1, 1), d(2024, 6, 30), true), ContractPeriods::Result::Done);
    ASSERT_EQ(periods.addPeriod(d(2024, 7, 1), d(2024, 12, 31), false), ContractPeriods::Result::Done);
    const int first = idOf(d(2024, 1, 1)), second = idOf(d(2024, 7, 1));

    EXPECT_EQ(periods.editPeriod(QVariant(), d(2024, 1, 1), d(2024, 2, 1), false), ContractPeriods::Result::NothingChosen);
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Няма избран период!")});

    // The active period itself may stay active with new dates; dates still in order and clear of the others.
    messages.records.clear();
    EXPECT_EQ(periods.editPeriod(first, d(2024, 1, 1), d(2024, 5, 31), true), ContractPeriods::Result::Done);
    EXPECT_EQ(periods.editPeriod(first, d(2024, 5, 31), d(2024, 5, 1), true), ContractPeriods::Result::Refused);
    EXPECT_EQ(periods.editPeriod(first, d(2024, 1, 1), d(2024, 7, 15), true), ContractPeriods::Result::Refused);
    EXPECT_EQ(messages.texts(), (QStringList{kOrder, kOverlap}));
    EXPECT_EQ(peek("SELECT END_DATA FROM PERIODS WHERE PERIOD_ID = ?", {first}).toDate(), d(2024, 5, 31));

    // Handing over: the first made inactive, then the second active; numbering goes on after the highest sheet.
    addSheet(120, first);
    addSheet(87, first);
    ASSERT_EQ(periods.editPeriod(first, d(2024, 1, 1), d(2024, 5, 31), false), ContractPeriods::Result::Done);
    EXPECT_EQ(activeCount(), 0);
    ASSERT_EQ(periods.editPeriod(second, d(2024, 6, 1), d(2024, 12, 31), true), ContractPeriods::Result::Done);
    EXPECT_EQ(periods.activePeriodId(), second);
    EXPECT_EQ(peek("SELECT AMBLIST_NUM FROM COUNTERS").toInt(), 120);
    EXPECT_EQ(peek("SELECT BEG_DATA FROM PERIODS WHERE PERIOD_ID = ?", {second}).toDate(), d(2024, 6, 1));
}

TEST_F(ContractPeriodsTest, AnEditNeverTakesTheSheetCounterBelowWhatWasTypedOrIssued)
{
    // The first period corrected with "Редактиране" on a new practice: the number typed in the first run stays.
    ASSERT_EQ(periods.addPeriod(d(2024, 1, 1), d(2024, 6, 30), false), ContractPeriods::Result::Done);
    const int first = idOf(d(2024, 1, 1));
    ASSERT_EQ(periods.editPeriod(first, d(2024, 1, 1), d(2024, 6, 30), true), ContractPeriods::Result::Done);
    EXPECT_EQ(peek("SELECT AMBLIST_NUM FROM COUNTERS").toInt(), 41);

    const struct {
        QVariant counter;
        int highestSheet;  // 0: none
        int expected;
    } cases[] = {{QVariant(), 0, 0}, {100, 0, 100}, {100, 120, 120}, {150, 120, 150}, {QVariant(), 7, 7}};
    for (const auto& c : cases) {
        execute("DELETE FROM AMBULATLIST");
        if (c.highestSheet) addSheet(c.highestSheet, first);
        execute("UPDATE COUNTERS SET AMBLIST_NUM = ?", {c.counter});
        ASSERT_EQ(periods.editPeriod(first, d(2024, 1, 1), d(2024, 6, 30), true), ContractPeriods::Result::Done);
        EXPECT_EQ(peek("SELECT AMBLIST_NUM FROM COUNTERS").toInt(), c.expected) << c.counter.toInt() << " " << c.highestSheet;
    }
}

TEST_F(ContractPeriodsTest, APeriodWithSheetsIsNotRemoved)
{
    ASSERT_EQ(periods.addPeriod(d(2024, 1, 1), d(2024, 6, 30), true), ContractPeriods::Result::Done);
    ASSERT_EQ(periods.addPeriod(d(2024, 7, 1), d(2024, 12, 31), false), ContractPeriods::Result::Done);
    const int first = idOf(d(2024, 1, 1)), second = idOf(d(2024, 7, 1));
    addSheet(1, first);

    EXPECT_EQ(periods.removePeriod(QVariant()), ContractPeriods::Result::NothingChosen);
    EXPECT_TRUE(messages.records.empty());
    EXPECT_EQ(periods.removePeriod(first), ContractPeriods::Result::Refused);
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral(
                                    "През този период има създадени амбулаторни листи. Периода не може да бъде премахнат!")});
    EXPECT_EQ(periods.removePeriod(second), ContractPeriods::Result::Done);
    EXPECT_EQ(peek("SELECT COUNT(*) FROM PERIODS").toInt(), 1);
    EXPECT_EQ(dm.Periods.rowCount(), 1);
    EXPECT_EQ(peek("SELECT PERIOD_ID FROM PERIODS").toInt(), first);
}

TEST_F(ContractPeriodsTest, ACommitTheServerRefusesLeavesNothingOpenAndSaysWhy)
{
    // The server refuses to commit while the transaction sees a period that begins in 2031.
    test::executeImmediate(dm.SanvoroDB, "CREATE EXCEPTION E_PERIOD_REFUSED 'the server refuses the period'");
    test::executeImmediate(dm.SanvoroDB, "CREATE TRIGGER T_REFUSE_PERIOD ON TRANSACTION COMMIT AS BEGIN "
                                         "IF (EXISTS(SELECT 1 FROM PERIODS WHERE BEG_DATA = DATE '2031-01-01')) THEN "
                                         "EXCEPTION E_PERIOD_REFUSED; END");
    ASSERT_EQ(periods.addPeriod(d(2030, 1, 1), d(2030, 6, 30), false), ContractPeriods::Result::Done);

    // An active period that follows another restarts the counters in the same unit of work.
    EXPECT_EQ(periods.addPeriod(d(2031, 1, 1), d(2031, 6, 30), true), ContractPeriods::Result::Failed);
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_TRUE(messages.texts().front().startsWith(QStringLiteral("Грешка при запис: ")));
    EXPECT_TRUE(messages.texts().front().contains("the server refuses the period")) << messages.texts().front().toStdString();
    // The window's table is read again through the shared transaction, which no longer holds the refused row.
    EXPECT_FALSE(db::exists(dm.SanvoroTransaction, "SELECT 1 FROM PERIODS WHERE BEG_DATA = ?", {d(2031, 1, 1)}));
    EXPECT_EQ(dm.Periods.rowCount(), 1);
    EXPECT_EQ(peek("SELECT COUNT(*) FROM PERIODS").toInt(), 1);
    EXPECT_EQ(peek("SELECT AMBLIST_NUM FROM COUNTERS").toInt(), 41);  // the restart went with it

    // Nothing is left holding the rows: the next period goes in at once.
    messages.records.clear();
    EXPECT_EQ(periods.addPeriod(d(2032, 1, 1), d(2032, 6, 30), true), ContractPeriods::Result::Done);
    EXPECT_TRUE(messages.records.empty());
    EXPECT_EQ(peek("SELECT AMBLIST_NUM FROM COUNTERS").toInt(), 0);
}
