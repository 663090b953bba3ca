// Document counters on a fresh main database: a number is taken in the caller's transaction, never twice when
// two workstations take at the same moment, and given back when the caller rolls back.
#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <QVariantMap>
#include <algorithm>
#include <chrono>
#include <future>
#include <numeric>
#include <thread>
#include <vector>

#include "fixtures/TestEnv.h"
#include "platform/db/Query.h"
#include "shell/DocumentCounters.h"

using namespace quorvel;

namespace {

// The first test walks this list in order on one database. Each kind must find its column still
// NULL when its turn comes, so two kinds that shared a column would fail at the later one. A new
// kind is covered by that test only once it is added here.
const CounterKind kAllKinds[] = {
    CounterKind::AmbListNum,     CounterKind::MedNap1Num,     CounterKind::MedNap2Num,     CounterKind::MedNap3Num,
    CounterKind::HighSpecNum,    CounterKind::NapForDiag1Num, CounterKind::NapForDiag2Num, CounterKind::NapForDiag3Num,
    CounterKind::NapForDiag4Num, CounterKind::NapForDiag5Num, CounterKind::NapForDiag6Num, CounterKind::LkkTalNum,
    CounterKind::BolnichNum,     CounterKind::BolnichAlJurnal, CounterKind::ReceptCount,   CounterKind::ReceptSer,
    CounterKind::ReceptBlock,    CounterKind::MedProtCounter, CounterKind::TelkNum,
};

// The tests take numbers through base.db() or a second connection, then check the result through
// yet another connection, so a number that was taken but not committed still reads as the old
// value.
class DocumentCountersTest : public ::testing::Test {
protected:
    // The COUNTERS rows as another workstation sees them: committed values only, column name to value.
    std::vector<QVariantMap> committedRows()
    {
        // Connecting anew on each call lets the read start after whatever the test has just
        // committed. The transaction and the query are declared after the connection, so they are
        // destroyed before it.
        db::Database other;
        other.connect(base.path());
        db::Transaction t(other, db::TransactionParams::report());
        db::Query q(other, t);
        q.setSql("SELECT * FROM COUNTERS");
        q.open();
        std::vector<QVariantMap> rows;
        for (; !q.eof(); q.next()) {
            QVariantMap row;
            for (int i = 0; i < q.fieldCount(); ++i) row.insert(q.fieldName(i), q.field(i));
            rows.push_back(row);
        }
        return rows;
    }
    QVariant committed(CounterKind kind)
    {
        const auto rows = committedRows();
        // With no row, or more than one, the answer is an invalid QVariant, which also counts as
        // null and turns into 0. A null here therefore does not prove that the row exists; tests
        // that care check the size of committedRows() as well.
        return rows.size() == 1 ? rows.front().value(DocumentCounters::columnName(kind)) : QVariant();
    }

    // Members are built in the order of declaration and destroyed in reverse, so the home is there
    // before the database is made and goes after it.
    test::TempHome home;
    test::TestDatabase base;
};

}  // namespace

TEST_F(DocumentCountersTest, AnEmptyCounterStartsAtOneAndOnlyItsOwnColumnMoves)
{
    for (const CounterKind kind : kAllKinds) {
        const QString column = DocumentCounters::columnName(kind);
        SCOPED_TRACE(column.toStdString());
        const auto before = committedRows();
        ASSERT_EQ(before.size(), 1u);
        ASSERT_TRUE(before.front().contains(column));
        // A fresh column holds NULL, not 0: current() has to answer std::nullopt for it, and the
        // first number is then 1.
        EXPECT_TRUE(before.front().value(column).isNull());

        db::Transaction t(base.db());
        EXPECT_EQ(DocumentCounters::current(t, kind), std::nullopt);
        EXPECT_EQ(DocumentCounters::takeNext(t, kind), 1);
        EXPECT_EQ(DocumentCounters::current(t, kind), 1);
        t.commit();

        // The whole row is compared, not just one column: the row from before with this single
        // value replaced. A take that moved a neighbouring column as well would fail here.
        QVariantMap expected = before.front();
        expected[column] = 1;
        EXPECT_EQ(committedRows().front(), expected);
    }
    db::Transaction t(base.db());
    // The loop left 1 committed in this column, so the next take continues with 2 instead of
    // starting over.
    EXPECT_EQ(DocumentCounters::takeNext(t, CounterKind::AmbListNum), 2);
    t.commit();
    EXPECT_EQ(committed(CounterKind::AmbListNum).toInt(), 2);
}

TEST_F(DocumentCountersTest, ARolledBackSaveGivesItsNumberBack)
{
    // The two counters start far apart, so a number taken from the wrong column would show at
    // once.
    base.exec("UPDATE COUNTERS SET AMBLIST_NUM = 41, MEDNAP1_NUM = 7");
    {
        db::Transaction save(base.db());
        EXPECT_EQ(DocumentCounters::takeNext(save, CounterKind::AmbListNum), 42);
        EXPECT_EQ(DocumentCounters::takeNext(save, CounterKind::MedNap1Num), 8);
        // A second take in the same transaction builds on its own uncommitted value: 7 gives 8,
        // then 9. The rollback below undoes both steps together, back to 7.
        EXPECT_EQ(DocumentCounters::takeNext(save, CounterKind::MedNap1Num), 9);
        save.rollback();
    }
    EXPECT_EQ(committed(CounterKind::AmbListNum).toInt(), 41);
    EXPECT_EQ(committed(CounterKind::MedNap1Num).toInt(), 7);
    {
        // A transaction dropped without a commit (an exception during the save) gives the number back as well.
        db::Transaction save(base.db());
        EXPECT_EQ(DocumentCounters::takeNext(save, CounterKind::AmbListNum), 42);
    }
    EXPECT_EQ(committed(CounterKind::AmbListNum).toInt(), 41);

    db::Transaction save(base.db());
    // 42 is handed out for the third time, because neither earlier save kept it. Only this commit
    // makes it final.
    EXPECT_EQ(DocumentCounters::takeNext(save, CounterKind::AmbListNum), 42);
    save.commit();
    EXPECT_EQ(committed(CounterKind::AmbListNum).toInt(), 42);
}

TEST_F(DocumentCountersTest, ASecondWorkstationWaitsForTheFirstAndGetsTheNumberItLeaves)
{
    struct Case {
        const char* name;
        bool firstCommits;
        int secondGets;
    };
    // From an empty counter the first save takes 1. If it commits, the waiting one continues with
    // 2; if it rolls back, the counter is empty again and the waiting one gets 1.
    const Case cases[] = {{"first saves", true, 2}, {"first cancels", false, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both cases share one database, so the counter is emptied again; otherwise the second
        // case would start from the 2 that the first one committed.
        base.exec("UPDATE COUNTERS SET LKK_TAL_NUM = NULL");

        db::Transaction first(base.db());
        ASSERT_EQ(DocumentCounters::takeNext(first, CounterKind::LkkTalNum), 1);

        db::Database otherDb;
        otherDb.connect(base.path());
        // The lock time-out of 30 seconds is far longer than the 400 ms the test watches for, so
        // the wait ends because the first save ends and not because the time runs out.
        db::Transaction second(otherDb, db::TransactionParams::writer(30));
        // The call blocks, so it needs its own thread while this one stays free to end the first
        // save. It uses the second transaction by reference; the future is declared later and is
        // destroyed first, and its destructor waits for the thread.
        auto taken = std::async(std::launch::async, [&] { return DocumentCounters::takeNext(second, CounterKind::LkkTalNum); });
        // The row is held by the first save: the second one waits instead of reading the same last number.
        EXPECT_EQ(taken.wait_for(std::chrono::milliseconds(400)), std::future_status::timeout);

        if (c.firstCommits) first.commit();
        else first.rollback();
        // The first save must have ended before get(), or both would wait until the lock time-out.
        // An exception thrown in the thread comes out here too.
        EXPECT_EQ(taken.get(), c.secondGets);
        second.commit();
        EXPECT_EQ(committed(CounterKind::LkkTalNum).toInt(), c.secondGets);
    }
}

TEST_F(DocumentCountersTest, AWorkstationThatWaitsTooLongIsToldAndTakesNothing)
{
    base.exec("UPDATE COUNTERS SET AMBLIST_NUM = 10");
    db::Transaction first(base.db());
    // This save keeps the row held through both rounds of the loop and commits only after them.
    ASSERT_EQ(DocumentCounters::takeNext(first, CounterKind::AmbListNum), 11);

    db::Database otherDb;
    otherDb.connect(base.path());
    for (const int timeoutSeconds : {1, 3}) {
        db::Transaction second(otherDb, db::TransactionParams::writer(timeoutSeconds));
        QElapsedTimer waited;
        waited.start();
        try {
            DocumentCounters::takeNext(second, CounterKind::AmbListNum);
            ADD_FAILURE() << "a number was taken past a row another save holds";
        } catch (const db::DbError& e) {
            EXPECT_TRUE(e.isLockConflict()) << e.message().toStdString();
        }
        // The time is read before the statistics query below, so that query does not count towards
        // the wait.
        const qint64 tookMs = waited.elapsed();
        // One wait of about the lock time-out, never a second one on top of it, as the engine counts the waits of
        // the transaction. Only a one-second time-out, which the engine may end at once (it counts whole seconds),
        // is waited for once more within that second.
        const int waits = db::scalar(second, "SELECT r.MON$RECORD_WAITS FROM MON$TRANSACTIONS t JOIN MON$RECORD_STATS r "
                                             "ON r.MON$STAT_ID = t.MON$STAT_ID WHERE t.MON$TRANSACTION_ID = "
                                             "CURRENT_TRANSACTION")
                              .toInt();
        EXPECT_GE(waits, 1) << timeoutSeconds;
        EXPECT_LE(waits, timeoutSeconds == 1 ? 2 : 1) << timeoutSeconds;
        // With a time-out of 3 the call must return within 3000 ms plus the margin; a second full
        // wait would take about 6000 ms.
        EXPECT_LT(tookMs, timeoutSeconds * 1000 + test::kSpanMarginMs) << timeoutSeconds;
        second.rollback();
    }
    first.commit();
    // The failed takes left no trace: the first save's 11 stands, not 12 or 13.
    EXPECT_EQ(committed(CounterKind::AmbListNum).toInt(), 11);
}

TEST_F(DocumentCountersTest, TwoWorkstationsTakingAtOnceGetEveryNumberOnce)
{
    constexpr int kRounds = 60;
    // Each thread fills its own Workstation, and the test reads them only after both joins, so no
    // lock is needed.
    struct Workstation {
        std::vector<int> committed;
        int rolledBack = 0;
        std::string error;
    };
    const auto work = [this](int offset, Workstation& ws) {
        try {
            // The connection is opened inside the thread, so the two workers share neither a
            // connection nor a transaction.
            db::Database db;
            db.connect(base.path());
            db::Transaction t(db, db::TransactionParams::writer(30));
            for (int round = 0; round < kRounds; ++round) {
                const int n = DocumentCounters::takeNext(t, CounterKind::AmbListNum);
                // The save goes on for a moment with the number taken, so the other workstation meets the row held.
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                // Every fifth save fails after it took its number.
                if ((round + offset) % 5 == 0) {
                    t.rollback();
                    ++ws.rolledBack;
                } else {
                    t.commit();
                    // The number is noted only after the commit has returned, so the list holds
                    // numbers that were really kept.
                    ws.committed.push_back(n);
                }
            }
        } catch (const db::DbError& e) {
            // An exception that left the thread function would end the whole test program. The
            // text is kept instead and checked after the joins.
            ws.error = e.message().toStdString();
        }
    };
    Workstation a, b;
    std::thread ta(work, 0, std::ref(a));
    std::thread tb(work, 2, std::ref(b));
    ta.join();
    tb.join();
    ASSERT_EQ(a.error, "");
    ASSERT_EQ(b.error, "");

    std::vector<int> all = a.committed;
    all.insert(all.end(), b.committed.begin(), b.committed.end());
    std::sort(all.begin(), all.end());
    // 120 rounds less 12 and 12 rolled back leave 96 numbers, which must be exactly 1 to 96. They
    // are sorted first because the order in which the two workers take turns is not fixed.
    std::vector<int> expected(2 * kRounds - a.rolledBack - b.rolledBack);
    std::iota(expected.begin(), expected.end(), 1);
    EXPECT_EQ(all, expected);  // no number twice, none lost to a rolled-back save
    EXPECT_EQ(committed(CounterKind::AmbListNum).toInt(), int(expected.size()));
}

TEST_F(DocumentCountersTest, ACounterThatNumbersOnlyOnceStartedStaysEmpty)
{
    {
        db::Transaction t(base.db());
        // On an empty counter this variant answers std::nullopt and leaves the column NULL, where
        // takeNext() would start it at 1. Once a value is stored it counts like takeNext(), here
        // from 7 to 8.
        EXPECT_EQ(DocumentCounters::takeNextIfStarted(t, CounterKind::BolnichNum), std::nullopt);
        t.commit();
    }
    EXPECT_TRUE(committed(CounterKind::BolnichNum).isNull());

    base.exec("UPDATE COUNTERS SET BOLNICH_NUM = 7");
    db::Transaction t(base.db());
    EXPECT_EQ(DocumentCounters::takeNextIfStarted(t, CounterKind::BolnichNum), 8);
    t.commit();
    EXPECT_EQ(committed(CounterKind::BolnichNum).toInt(), 8);
}

TEST_F(DocumentCountersTest, SettingAndReadingACounter)
{
    db::Transaction t(base.db());
    DocumentCounters::set(t, CounterKind::TelkNum, 120);
    DocumentCounters::set(t, CounterKind::ReceptSer, 0);
    EXPECT_EQ(DocumentCounters::current(t, CounterKind::TelkNum), 120);
    EXPECT_EQ(DocumentCounters::current(t, CounterKind::ReceptSer), 0);  // 0 is a value, not "none"
    t.commit();
    EXPECT_EQ(committed(CounterKind::TelkNum).toInt(), 120);

    // Setting std::nullopt clears the column, so the next take starts again at 1 and not at 121.
    // The same transaction object goes on working after its commit.
    DocumentCounters::set(t, CounterKind::TelkNum, std::nullopt);
    EXPECT_EQ(DocumentCounters::takeNext(t, CounterKind::TelkNum), 1);
    t.commit();
    EXPECT_EQ(committed(CounterKind::TelkNum).toInt(), 1);
    EXPECT_EQ(committedRows().size(), 1u);
}

TEST_F(DocumentCountersTest, AMissingCountersRowIsMadeAgainByTheFirstNumber)
{
    base.exec("DELETE FROM COUNTERS");
    db::Transaction t(base.db());
    EXPECT_EQ(DocumentCounters::current(t, CounterKind::AmbListNum), std::nullopt);
    // Neither reading nor the only-if-started variant fails on an empty table; both answer as they
    // do for a NULL column.
    EXPECT_EQ(DocumentCounters::takeNextIfStarted(t, CounterKind::BolnichNum), std::nullopt);
    EXPECT_EQ(DocumentCounters::takeNext(t, CounterKind::AmbListNum), 1);
    // The first take has just made the row in this transaction. The second must find and use it,
    // not insert another, hence the check for exactly one row below.
    EXPECT_EQ(DocumentCounters::takeNext(t, CounterKind::MedNap1Num), 1);
    t.commit();
    ASSERT_EQ(committedRows().size(), 1u);
    EXPECT_EQ(committed(CounterKind::AmbListNum).toInt(), 1);
    EXPECT_EQ(committed(CounterKind::MedNap1Num).toInt(), 1);

    base.exec("DELETE FROM COUNTERS");
    // set() has to make the missing row too; an UPDATE alone would match nothing and the 3 would
    // be lost.
    DocumentCounters::set(t, CounterKind::ReceptSer, 3);
    t.commit();
    ASSERT_EQ(committedRows().size(), 1u);
    EXPECT_EQ(committed(CounterKind::ReceptSer).toInt(), 3);
}

TEST_F(DocumentCountersTest, ACompareAndSetWritesOnlyOverTheValueItExpects)
{
    struct Case {
        const char* name;
        // In all three fields std::nullopt stands for a NULL column, so "no number yet" can be
        // expected and written like any value.
        std::optional<int> stored, expected, value;
        bool written;
    };
    const Case cases[] = {
        {"as expected", 10, 10, 25, true},
        {"moved meanwhile", 11, 10, 25, false},
        {"none issued, as expected", std::nullopt, std::nullopt, 3, true},
        {"issued meanwhile", 1, std::nullopt, 3, false},
        {"cleared meanwhile", std::nullopt, 10, 3, false},
        {"cleared on purpose", 10, 10, std::nullopt, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        base.exec("UPDATE COUNTERS SET TELK_NUM = ?", {c.stored ? QVariant(*c.stored) : QVariant()});
        db::Transaction t(base.db());
        EXPECT_EQ(DocumentCounters::compareAndSet(t, CounterKind::TelkNum, c.expected, c.value), c.written);
        t.commit();
        // A refused write must leave the stored value as it was: with 11 stored, 10 expected and
        // 25 offered, the column still holds 11.
        const std::optional<int> now = c.written ? c.value : c.stored;
        const QVariant seen = committed(CounterKind::TelkNum);
        // NULL is turned into std::nullopt explicitly, since toInt() would make it 0, which is a
        // real counter value.
        EXPECT_EQ(seen.isNull() ? std::nullopt : std::optional<int>(seen.toInt()), now);
    }

    base.exec("DELETE FROM COUNTERS");
    db::Transaction t(base.db());
    // A missing row counts as an empty counter: expecting 4 is refused, while expecting nothing
    // succeeds and makes the row with 5.
    EXPECT_FALSE(DocumentCounters::compareAndSet(t, CounterKind::TelkNum, 4, 5));
    EXPECT_TRUE(DocumentCounters::compareAndSet(t, CounterKind::TelkNum, std::nullopt, 5));
    t.commit();
    EXPECT_EQ(committed(CounterKind::TelkNum).toInt(), 5);
}

TEST_F(DocumentCountersTest, ACompareAndSetThatWaitedForAnotherSaveSeesWhatThatSaveLeft)
{
    base.exec("UPDATE COUNTERS SET AMBLIST_NUM = 10");
    for (const bool firstCommits : {true, false}) {
        SCOPED_TRACE(firstCommits ? "first saves" : "first cancels");
        base.exec("UPDATE COUNTERS SET AMBLIST_NUM = 10");
        db::Transaction first(base.db());
        ASSERT_EQ(DocumentCounters::takeNext(first, CounterKind::AmbListNum), 11);

        db::Database otherDb;
        otherDb.connect(base.path());
        db::Transaction second(otherDb, db::TransactionParams::writer(30));
        auto written = std::async(std::launch::async, [&] {
            // The 10 it expects is the committed value at the moment of the call. The comparison
            // has to hold for the row as it is after the wait: 11 after a commit, so nothing is
            // written, or still 10 after a rollback, so 500 goes in.
            return DocumentCounters::compareAndSet(second, CounterKind::AmbListNum, 10, 500);
        });
        EXPECT_EQ(written.wait_for(std::chrono::milliseconds(400)), std::future_status::timeout);
        if (firstCommits) first.commit();
        else first.rollback();
        EXPECT_EQ(written.get(), !firstCommits);
        second.commit();
        EXPECT_EQ(committed(CounterKind::AmbListNum).toInt(), firstCommits ? 11 : 500);
    }
}
