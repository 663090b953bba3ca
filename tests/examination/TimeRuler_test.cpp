// The examination time ruler: the next time it proposes from the day's last examination and the practice's
// spacing settings (the save's own rule: never before the last examination, never past midnight), the list it
// shows, and how the examination window's time field opens and closes it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QTimeEdit>
#include <QTreeWidget>

#include "examination/ExamFixture.h"
#include "examination/ExamWindow.h"
#include "examination/TimeRuler.h"
#include "fixtures/TestEnv.h"
#include "shell/FormRegistry.h"

using namespace quorvel;
using namespace quorvel::test;

namespace {

// A fixed day keeps the proposal cases independent of the clock; the list test expects it printed
// as 05.03.2024.
const QDate kDay(2024, 3, 5);

// One seeded examination, the latest of kDay. A null programme is stored as SQL NULL, and the
// flags default to 0, so a case names only what affects its spacing.
struct Last {
    QTime time;
    const char* kind;  // AMB_OBS_SUB
    int dispensary = 0;
    const char* programme = nullptr;
    int vsd = 0;
};

// Each row expects the last time plus the spacing that applies to it: 10:00 with a primary spacing
// of 15 gives 10:15. A picker time already past that point is kept, so 10:30 stays 10:30, unless
// timePost is set, which brings it back to 10:15. Near midnight only hour and minute are capped:
// 23:50:30 plus 20 minutes becomes 23:59:30, the seconds surviving.
TEST(TimeRulerProposals, TheNextTimeAsTheSaveWouldSpaceIt)
{
    test::TestDatabase base;
    struct Case {
        const char* what;
        std::optional<Last> last;
        // The four values differ within the VSD and maternal cases, so the result shows which one
        // was used. A specialist's VSD examination gives 10:20 although the settings are 15, 10,
        // 40 and 30: its 20 minutes come from none of them.
        QVariant primary, secondary, dispensary, maternal;  // the settings; null counts as 20
        QTime picker;
        // With the same examination and settings, specialist alone moves the maternal case from
        // 10:10 (secondary spacing) to 10:30 (maternal spacing).
        bool specialist, timePost;
        QTime next;
    } cases[] = {
        {"no examination yet", std::nullopt, 15, 10, {}, {}, QTime(10, 5), false, false, QTime(10, 5)},
        {"too close to a primary one", Last{QTime(10, 0), "първичен"}, 15, 10, {}, {}, QTime(10, 5), false, false, QTime(10, 15)},
        {"far enough", Last{QTime(10, 0), "първичен"}, 15, 10, {}, {}, QTime(10, 30), false, false, QTime(10, 30)},
        {"far enough, but the program sets the time", Last{QTime(10, 0), "първичен"}, 15, 10, {}, {}, QTime(10, 30), false,
         true, QTime(10, 15)},
        {"secondary and dispensary, no setting", Last{QTime(10, 0), "вторичен", 1}, 15, 10, {}, {}, QTime(10, 5), false,
         false, QTime(10, 20)},
        {"primary wins over dispensary", Last{QTime(10, 0), "първичен", 1}, 15, 10, 40, {}, QTime(10, 5), false, false,
         QTime(10, 15)},
        {"a specialist's VSD examination", Last{QTime(10, 0), "вторичен", 0, nullptr, 1}, 15, 10, 40, 30, QTime(10, 5),
         true, false, QTime(10, 20)},
        {"a general practitioner's VSD examination", Last{QTime(10, 0), "вторичен", 0, nullptr, 1}, 15, 10, 40, 30,
         QTime(10, 5), false, false, QTime(10, 10)},
        {"a specialist's maternal examination", Last{QTime(10, 0), "", 0, "01"}, 15, 10, 40, 30, QTime(10, 5), true, false,
         QTime(10, 30)},
        {"a general practitioner's maternal examination", Last{QTime(10, 0), "", 0, "01"}, 15, 10, 40, 30, QTime(10, 5),
         false, false, QTime(10, 10)},
        {"into the next hour", Last{QTime(10, 50), "първичен"}, 20, 10, {}, {}, QTime(10, 55), false, false, QTime(11, 10)},
        {"never past midnight", Last{QTime(23, 50, 30), "първичен"}, 20, 10, {}, {}, QTime(23, 55), false, false,
         QTime(23, 59, 30)},
        {"never before the last one", Last{QTime(10, 0), "първичен"}, 15, 10, {}, {}, QTime(9, 0), false, false,
         QTime(10, 15)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Rows of the preceding case would otherwise compete for being the day's last examination.
        base.exec("DELETE FROM AMBULATLIST");
        base.exec("UPDATE COMMONDATA SET OBSERV_TIME_DEL = ?, SEC_TIME_DEL = ?, DISP_TIME_DEL = ?, WOMAN_TIME_DEL = ?",
                  {c.primary, c.secondary, c.dispensary, c.maternal});
        // An earlier examination of the day and one of another day never count.
        base.exec("INSERT INTO AMBULATLIST (AMBULLIST_ID, OBSERV_DATA, OBSERV_TIME, AMB_OBS_SUB) VALUES (0, ?, '08:00', ?)",
                  {kDay, QStringLiteral("първичен")});
        // 23:59 is later on the clock than any seeded last examination, so a read that ignored the
        // date would take this row and push the proposal to the end of the day.
        base.exec("INSERT INTO AMBULATLIST (AMBULLIST_ID, OBSERV_DATA, OBSERV_TIME) VALUES (0, ?, '23:59')",
                  {kDay.addDays(-1)});
        // Yesterday's row stays in the table, so the empty-day case also proves that it is
        // ignored: the picker's 10:05 must come back unchanged.
        if (!c.last) base.exec("DELETE FROM AMBULATLIST WHERE OBSERV_DATA = ?", {kDay});
        if (c.last)
            base.exec("INSERT INTO AMBULATLIST (AMBULLIST_ID, OBSERV_DATA, OBSERV_TIME, AMB_OBS_SUB, DISP_OBS, COMMPROG_NUM, "
                      "VSD) VALUES (0, ?, ?, ?, ?, ?, ?)",
                      {kDay, c.last->time, QString::fromUtf8(c.last->kind), c.last->dispensary,
                       c.last->programme ? QVariant(QString::fromUtf8(c.last->programme)) : QVariant(), c.last->vsd});
        // The plan is read after all rows and settings are in place, since it takes both from the
        // database.
        const TimeRulerPlan plan = TimeRulerPlan::read(base.db(), kDay, c.picker, c.specialist, c.timePost);
        EXPECT_EQ(plan.next, c.next) << plan.next.toString().toStdString();
    }
}

// The plan is filled by hand, without a database, so only the formatting and ordering of the lines
// are tested. The proposed time has its own line even when an examination stands at the same time.
TEST(TimeRulerProposals, TheListShowsTheDayAndTheNextTimeOnce)
{
    TimeRulerPlan plan;
    plan.date = kDay;
    plan.next = QTime(10, 5);
    EXPECT_EQ(plan.entries(), (QStringList{"Прегледи за деня", "05.03.2024", "------------", "10:05:00  следващ"}));

    // Each pair is a time and a sheet number. A null number leaves the time and its spaces without
    // "N:", and the examination at 10:05 equals the proposal, to fix which of the two comes first.
    plan.examinations = {{QTime(9, 0), 12}, {QTime(9, 40, 15), QVariant()}, {QTime(10, 5), 14}, {QTime(11, 0), 15}};
    EXPECT_EQ(plan.entries(), (QStringList{"Прегледи за деня", "05.03.2024", "------------", "09:00:00    N: 12",
                                           "09:40:15    ", "10:05:00    N: 14", "10:05:00  следващ", "11:00:00    N: 15"}));
    // The index counts the heading lines too: three of them, then the examinations at 09:00,
    // 09:40:15 and 10:05, put the proposal at 6.
    EXPECT_EQ(plan.nextEntryIndex(), 6);
}

class TimeRulerWindowTest : public ExamWindowTestBase {
protected:
    // The base goes first because execute needs its database. A primary examination today at 10:00
    // with a spacing of 15 makes 10:15 the proposal for any earlier time in the field.
    void SetUp() override
    {
        ExamWindowTestBase::SetUp();
        execute("UPDATE COMMONDATA SET OBSERV_TIME_DEL = 15");
        execute("INSERT INTO AMBULATLIST (AMBULLIST_ID, OBSERV_DATA, OBSERV_TIME, AMBULATLIST_NUM, AMB_OBS_SUB) "
                "VALUES (0, ?, '10:00', 7, ?)",
                {QDate::currentDate(), QStringLiteral("първичен")});
    }
    // The ruler is one shared window that outlives a test. Left open, it would not be filled again
    // by the next test's click, so it is closed before the base tears down.
    void TearDown() override
    {
        if (TTimeRuller::shared()->isVisible()) TTimeRuller::shared()->close();
        ExamWindowTestBase::TearDown();
    }
    // Sends only the press, with no release, and sendEvent delivers it at once, so the ruler's
    // state can be checked as soon as this returns.
    static void click(QWidget* w)
    {
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), w->mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w, &press);
    }
};

TEST_F(TimeRulerWindowTest, ClickingTheTimeShowsTheDayAndLeavingTheFieldClosesIt)
{
    TMDIChild* w = TMDIChild::CreateExamWindow(nullptr, &dm);
    auto* time = w->findChild<QTimeEdit*>("DateTimePicker2");
    // 10:05 lies within 15 minutes of the 10:00 examination, so the ruler must propose 10:15 and
    // not the field's own time.
    time->setTime(QTime(10, 5));
    click(time);
    TTimeRuller* ruler = TTimeRuller::shared();
    ASSERT_TRUE(ruler->isVisible());
    EXPECT_EQ(ruler->entries(), (QStringList{"Прегледи за деня", QDate::currentDate().toString("dd.MM.yyyy"), "------------",
                                             "10:00:00    N: 7", "10:15:00  следващ"}));
    // Already open: not filled again.
    time->setTime(QTime(11, 0));
    // A refill would now propose 11:00, which is far enough from 10:00; the unchanged 10:15 proves
    // that the second click left the list alone.
    click(time);
    EXPECT_EQ(ruler->entries().last(), "10:15:00  следващ");

    w->DateTimePicker2Exit();
    EXPECT_FALSE(ruler->isVisible());
    // The time typed into the field is the sheet's.
    EXPECT_EQ(w->fieldValue("OBSERV_TIME").toTime(), QTime(11, 0));
}

// The first key gives the warning and clears the window's TimeRulerOn; the second finds it cleared
// and stays silent, and a later click opens nothing.
TEST_F(TimeRulerWindowTest, TheFirstKeyOfANewUserWhenTheProgramSetsTheTimeWarnsOnceAndTurnsTheRulerOff)
{
    CommonVar.TimePostOn = true;
    TMDIChild* w = TMDIChild::CreateExamWindow(nullptr, &dm);
    auto* time = w->findChild<QTimeEdit*>("DateTimePicker2");
    time->setFocus();
    typeInto(time, "1");
    typeInto(time, "2");
    // An assertion, not an expectation, because the next checks index records[0] and must not run
    // on an empty list.
    ASSERT_EQ(messages.records.size(), 1u);
    EXPECT_EQ(messages.records[0].caption, "Внимание!");
    EXPECT_TRUE(messages.records[0].text.startsWith("Часът на прегледа се поставя от програмата"));
    EXPECT_FALSE(w->TimeRulerOn);
    click(time);
    EXPECT_FALSE(TTimeRuller::shared()->isVisible());

    // An experienced user is not told, and keeps the ruler.
    CommonVar.IsOldUser = true;
    messages.records.clear();
    // TimeRulerOn belongs to each window: the first one still has it off, while this new one
    // starts with it on and keeps it after a key.
    TMDIChild* other = TMDIChild::CreateExamWindow(nullptr, &dm);
    typeInto(other->findChild<QTimeEdit*>("DateTimePicker2"), "1");
    EXPECT_TRUE(messages.records.empty());
    EXPECT_TRUE(other->TimeRulerOn);
}

}  // namespace

// The place is 5 pixels right of the window and 50 below its top: 100 + 1000 + 5 gives 1105, and
// 80 + 50 gives 130. When the ruler's 170 pixels don't fit there, it moves inside the right edge,
// as 1800 + 5 + 170 exceeds 1920 and gives 1625. A ruler too low is lifted to end at the screen's
// bottom, 1040 - 420 = 620.
TEST(TimeRulerPlace, BesideTheWindowWhereThereIsRoomElseInsideItsRightEdge)
{
    const QRect screen(0, 0, 1920, 1040);
    const QSize ruler(170, 420);
    struct Case {
        const char* name;
        QRect window;
        QPoint expected;
    };
    const Case cases[] = {
        {"room to the right", QRect(100, 80, 1000, 700), QPoint(1105, 130)},
        {"maximised", QRect(0, 0, 1920, 1040), QPoint(1920 - 5 - 170, 50)},
        {"near the right edge", QRect(900, 80, 900, 700), QPoint(1800 - 5 - 170, 130)},
        {"low on the screen", QRect(100, 900, 600, 140), QPoint(705, 1040 - 420)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QPoint at = timeRulerPlace(c.window, ruler, screen);
        EXPECT_EQ(at, c.expected);
        // Checked apart from the expected point, so a new case with a wrong expectation cannot
        // accept a ruler that hangs off the screen.
        EXPECT_TRUE(screen.contains(QRect(at, ruler))) << at.x() << "," << at.y();
    }
}

TEST_F(TimeRulerWindowTest, OnAMaximisedWindowTheRulerStaysOnTheScreen)
{
    TMDIChild* w = TMDIChild::CreateExamWindow(nullptr, &dm);
    w->showMaximized();
    // Lets the maximised geometry take effect before the click, since the ruler's place is worked
    // out from the window's rectangle.
    QApplication::processEvents();
    auto* time = w->findChild<QTimeEdit*>("DateTimePicker2");
    click(time);
    TTimeRuller* ruler = TTimeRuller::shared();
    ASSERT_TRUE(ruler->isVisible());
    const QRect screen = w->screen()->availableGeometry();
    // Both pos and frameGeometry count the window frame, so the title bar and borders must fit on
    // the screen as well.
    EXPECT_TRUE(screen.contains(QRect(ruler->pos(), ruler->frameGeometry().size())))
        << ruler->x() << "," << ruler->y() << " screen " << screen.width() << "x" << screen.height();
    w->DateTimePicker2Exit();
}
