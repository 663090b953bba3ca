/*
 * Checks how much of the practice's monthly referral limit is left and how the main form's label
 * shows it. The figures are read from the test database for a given day, turned into a caption,
 * and put on the label by a click, which also starts a one-minute timer that later restores a
 * neutral text. The day is fixed by the fixture, both as an argument and through the helper's
 * replaceable today function, so the results do not depend on the clock.
 */
#include "shell/MonthLimit.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLocale>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

#include "fixtures/MainDatabaseTest.h"
#include "shell/MainForm.h"

using namespace quorvel;

namespace {

// WindowText is the palette role a QLabel draws its text with.
QColor textColour(const QLabel* label) { return label->palette().color(QPalette::WindowText); }

class MonthLimitTest : public test::MainDatabaseTest {
protected:
    // A test referral of price dated on date, linked from `links` places of examination records.
    void referral(int id, const QDate& date, const char* price, int links = 1)
    {
        execute("INSERT INTO MEDNAPRAVL (NAP_ID, NAP_DATE, PRICE) VALUES (?, ?, ?)", {id, date, QString::fromLatin1(price)});
        // Links rotate through the six numbered columns, each in its own record. Referral 105 with
        // two links gives record 1050 using column 1 and record 1051 using column 2. Record
        // numbers stay unique up to ten links per referral.
        for (int i = 0; i < links; ++i)
            execute(QStringLiteral("INSERT INTO AMBULATLIST (AMBULLIST_ID, OBS_MED_NAP%1_ID) VALUES (?, ?)").arg(i % 6 + 1),
                    {id * 10 + i, id});
    }
    // As the practice reads it: the decimal comma of the program's Bulgarian locale, no group separator.
    QString amount(double v) const
    {
        // Seven significant digits without trailing zeros: 487.5 becomes "487,5" and 500.00
        // becomes "500".
        return QStringLiteral("  Оставащ лимит: ") + QString::number(v, 'g', 7).replace(QLatin1Char('.'), QLatin1Char(','));
    }
    const QDate today{2026, 3, 17};
    const test::ProgramLocale bulgarian;
};

TEST_F(MonthLimitTest, TheAmountLeftCountsThisMonthsReferralsOnce)
{
    // The data function runs inside the loop, after the tables are emptied, not when the array is
    // built.
    struct Case {
        const char* name;
        const char* limit;  // null: not set
        std::function<void()> data;
        double left;
    };
    // Shared by the lambdas and counted up across cases, so no referral number is used twice.
    int id = 100;
    const Case cases[] = {
        {"no limit, 30.00 spent", nullptr, [&] { referral(++id, today, "30.00"); }, -30},
        {"no referrals: the limit itself", "500.00", [] {}, 500},
        {"the 1st counts, the last day of last month does not", "500.00",
         [&] {
             // Only this one counts: 500 - 12.50 = 487.5. The other two fall just outside the
             // range from the 1st of the month to today.
             referral(++id, QDate(2026, 3, 1), "12.50");
             referral(++id, QDate(2026, 2, 28), "40.00");
             referral(++id, QDate(2026, 3, 18), "7.00");  // after today
         },
         487.5},
        {"linked twice and from two places: once", "100.00", [&] { referral(++id, today, "25.20", 2); }, 74.8},
        {"not linked to any examination", "100.00", [&] { execute("INSERT INTO MEDNAPRAVL (NAP_ID, NAP_DATE, PRICE) VALUES (?, ?, 9)", {++id, today}); }, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Links go before the referrals they point to, so none is left referring to a deleted row.
        execute("DELETE FROM AMBULATLIST");
        execute("DELETE FROM MEDNAPRAVL");
        // An invalid QVariant is bound as NULL. A limit that is not set counts as zero, hence -30
        // after spending 30.
        execute("UPDATE COMMONDATA SET MONTHLIMIT = ?", {c.limit ? QVariant(QString::fromLatin1(c.limit)) : QVariant()});
        c.data();
        const monthlimit::Remaining r = monthlimit::read(dm.SanvoroDB, today);
        // Compares with a small tolerance, as 100 - 25.20 need not be exactly 74.8 in binary.
        // Counting the doubly linked referral twice would give 49.6.
        EXPECT_DOUBLE_EQ(r.left(), c.left);
        EXPECT_EQ(monthlimit::caption(r), amount(c.left));
    }
}

TEST_F(MonthLimitTest, TheLabelShowsTheAmountForAMinuteAfterTheLastClick)
{
    TMainForm main;
    // The form needs the data module before the first click, which reads the limit from it.
    main.setDataModules(&dm, nullptr);
    auto* helper = main.findChild<monthlimit::LimitLabel*>();
    ASSERT_NE(helper, nullptr);
    // Must be replaced before the click, or the sum would be taken for the real current month.
    helper->today = [this] { return today; };
    QTimer* timer = main.findChild<QTimer*>(QStringLiteral("Timer2"));
    ASSERT_NE(timer, nullptr);
    EXPECT_FALSE(timer->isActive());
    EXPECT_EQ(main.Label1->text(), monthlimit::kDesignCaption);

    execute("UPDATE COMMONDATA SET MONTHLIMIT = 200");
    referral(1, today, "50.00");
    helper->Label1Click();
    EXPECT_EQ(main.Label1->text(), amount(150));
    EXPECT_EQ(textColour(main.Label1), QColor(Qt::red));
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 60000);

    // A second click later restarts the minute and shows the fresh amount.
    timer->start(10000);  // the first minute is 50 seconds through
    referral(2, today, "20.00");
    helper->Label1Click();
    EXPECT_EQ(main.Label1->text(), amount(130));
    EXPECT_GT(timer->remainingTime(), 50000);

    // The minute runs out: grey, the neutral text, the timer off.
    timer->setInterval(30);
    timer->start();
    test::waitUntil([timer] { return !timer->isActive(); });
    EXPECT_EQ(main.Label1->text(), monthlimit::kNeutralCaption);
    EXPECT_EQ(textColour(main.Label1), QColor(0x80, 0x80, 0x80));
    EXPECT_FALSE(timer->isActive());

}

TEST_F(MonthLimitTest, AFailingSumIsReportedAndLeavesTheLabelAsItWas)
{
    // A database without the practice's tables: the sum cannot be read.
    test::TestDatabase other(QStringLiteral("documents"));
    QWidget window;
    auto* label = new QLabel(QStringLiteral("  Оставащ лимит: 12"), &window);
    // The database is supplied through a function. The helper is declared after the window and is
    // therefore destroyed before the label it works on.
    monthlimit::LimitLabel helper(label, [&] { return &other.db(); });
    helper.Label1Click();
    ASSERT_EQ(messages.records.size(), 1u);
    EXPECT_EQ(label->text(), QStringLiteral("  Оставащ лимит: 12"));
    // The label was created without a colour of its own, so the red comes from the helper even
    // though the read failed.
    EXPECT_EQ(textColour(label), QColor(Qt::red));
    // A running timer would later replace the kept amount with the neutral text.
    EXPECT_FALSE(helper.timer()->isActive());
}

}  // namespace
