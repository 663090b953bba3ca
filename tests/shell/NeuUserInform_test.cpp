// The welcome window: its task tree, what a click on each node does, and the check box that stops it from
// showing, stored in the practice settings at once.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTreeWidget>

#include "fixtures/MainDatabaseTest.h"
#include "platform/core/Settings.h"
#include "shell/MainMenu.h"
#include "shell/NeuUserInform.h"

using namespace quorvel;

namespace {

// The fixture replaces what a click would really start with recorders: a menu command leaves its
// item name in ran and a video leaves its topic number in videos. A test then reads the two lists
// to see what a node did, and in what order.
class NeuUserInformTest : public test::MainDatabaseTest {
protected:
    void SetUp() override
    {
        test::MainDatabaseTest::SetUp();
        // The names stand in the order of the tree's menu nodes, so clicking nodes 1, 4, 7 and so
        // on to 25 must give this same list. The lambda copies item, a pointer to a string
        // literal; a reference to the loop variable would dangle by the time of a click.
        for (const char* item : {"N7", "N18", "N20", "N31", "N71", "N78", "N34", "N87", "N9"})
            mainmenu::registerOpener(QLatin1String(item), [this, item] { ran << QLatin1String(item); });
    }
    void TearDown() override
    {
        // The registered openers hold this fixture's address, so they must go before the fixture
        // does, or a later test could call into a destroyed object.
        mainmenu::resetOpeners();
        test::MainDatabaseTest::TearDown();
    }
    TNeuUserInform* window()
    {
        // The video player is replaced before any click, so a video node only records its topic.
        auto* form = new TNeuUserInform(&dm, &owner);
        form->playVideo = [this](int topic) { videos << topic; };
        form->show();
        return form;
    }
    // Selecting an item in code does not emit itemClicked, so the signal is sent by hand after the
    // selection. A failed ASSERT_TRUE leaves only this helper; the calling test goes on with its
    // next click.
    void click(TNeuUserInform* form, int number)
    {
        QTreeWidgetItem* item = form->node(number);
        ASSERT_TRUE(item) << number;
        form->TreeView1->setCurrentItem(item);
        Q_EMIT form->TreeView1->itemClicked(item, 0);
    }

    QWidget owner;
    QStringList ran;
    QList<int> videos;
};

}  // namespace

TEST_F(NeuUserInformTest, TheTreeHoldsTheTasksEachWithItsMenuAndVideoNode)
{
    // Indexed by node number: task g has its heading at 3g, its menu node at 3g + 1 and its video
    // node at 3g + 2. The ninth task has no video, which makes 8 * 3 + 2 = 26 texts.
    const char* texts[26] = {
        "1. Въвеждане на личните данни на лекаря",
        "Извършва се от меню „Създаване“/„Лекар“",
        "Натиснете тук за видео помощ",
        "2. Въвеждане на данните за спецификацията",
        "Извършва се от меню „Служебни данни“/„Данни за отчетите“",
        "Натиснете тук за видео помощ",
        "3. Настройка на печата на документите",
        "Извършва се от меню „Служебни данни“/„Настройка на печата“",
        "Натиснете тук за видео помощ",
        "4. Настройка на номерата на документите",
        "Извършва се от меню „Служебни данни“/„Настройки на броячите“",  // the menu item's own name
        "Натиснете тук за видео помощ",
        "5. Поставяне на пациентската листа /само ОПЛ/",
        "Извършва се от меню „Служебни данни“/„Поставяне на пациентска листа“",
        "Натиснете тук за видео помощ",
        "6. Поставяне на диспансерния регистър",
        "Извършва се от меню „Служебни данни“/„Поставяне на диспанс. рег.“",
        "Натиснете тук за видео помощ",
        "7. Прехвърляне на прегледи от други програми",
        "Извършва се от меню „Служебни данни“/„Прехвърляне на данни от други прогр.“",
        "Натиснете тук за видео помощ",
        "8. Настройка на клавиатурата",
        "Извършва се от меню „Служебни данни“/„Настройки на клавиатурата“",
        "Натиснете тук за видео помощ",
        "9. Въвеждане на договорния период с НЗОК /нужен за следващото влизане/",
        "Извършва се от меню „Служебни данни“/„Периоди“",
    };
    TNeuUserInform* form = window();
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Добре дошли!"));
    EXPECT_EQ(form->objectName(), QStringLiteral("NastrInfo"));
    EXPECT_TRUE(form->windowFlags() & Qt::WindowStaysOnTopHint);
    QTreeWidget* tree = form->findChild<QTreeWidget*>(QStringLiteral("TreeView1"));
    ASSERT_TRUE(tree);
    // Eight tasks with their menu command and video, then the contract period the next log-in asks for.
    ASSERT_EQ(tree->topLevelItemCount(), 9);
    int number = 0;
    for (int g = 0; g < 9; ++g) {
        QTreeWidgetItem* group = tree->topLevelItem(g);
        // This has to be an ASSERT: with more children than expected, number would run past the
        // end of texts.
        ASSERT_EQ(group->childCount(), g < 8 ? 2 : 1);
        QList<QTreeWidgetItem*> items{group};
        for (int c = 0; c < group->childCount(); ++c) items << group->child(c);
        for (QTreeWidgetItem* item : items) {
            EXPECT_EQ(item->text(0), QString::fromUtf8(texts[number])) << number;
            // Each item carries its own number, counted from 0 down the tree with a heading before
            // its children. For example, the video node of the second task is 5.
            EXPECT_EQ(item->data(0, Qt::UserRole).toInt(), number);
            ++number;
        }
    }
    EXPECT_EQ(form->findChild<QPushButton*>(QStringLiteral("BitBtn1"))->text(), QStringLiteral("Затвори"));
    EXPECT_EQ(form->findChild<QCheckBox*>(QStringLiteral("DBCheckBox1"))->text(),
              QStringLiteral("За да не виждате повече този прозорец, щракнете тук"));
    EXPECT_FALSE(form->findChild<QPlainTextEdit*>(QStringLiteral("Memo1"))->toPlainText().isEmpty());
}

TEST_F(NeuUserInformTest, GroupNodesDoNothingMenuNodesRunTheirItemVideoNodesPlayTheirTopic)
{
    TNeuUserInform* form = window();
    for (int number : {0, 3, 6, 9, 12, 15, 18, 21, 24}) click(form, number);
    EXPECT_TRUE(ran.isEmpty());
    EXPECT_TRUE(videos.isEmpty());

    // The menu nodes are those with remainder 1 when divided by 3, the ninth task's node 25 among
    // them.
    for (int number : {1, 4, 7, 10, 13, 16, 19, 22, 25}) click(form, number);
    EXPECT_EQ(ran, QStringList({"N7", "N18", "N20", "N31", "N71", "N78", "N34", "N87", "N9"}));
    EXPECT_TRUE(videos.isEmpty());

    // The menu clicks filled ran; emptied here, it shows at the end that no video node ran a menu
    // item.
    ran.clear();
    for (int number : {2, 5, 8, 11, 14, 17, 20, 23}) click(form, number);
    // Topics do not follow the node order: node 2 plays 1020, node 5 plays 1019 and node 23 plays
    // 1018.
    EXPECT_EQ(videos, QList<int>({1020, 1019, 1005, 1004, 1021, 1023, 1022, 1018}));
    EXPECT_TRUE(ran.isEmpty());
}

TEST_F(NeuUserInformTest, TheCheckBoxStoresItsChoiceAtOnceAndAloneAndClosingFrees)
{
    execute("UPDATE COMMONDATA SET STOPSHOW_NASTR = NULL, OLD_USER = 0");
    // QPointer turns null when the window is deleted, which is how the end of the test sees that
    // closing frees it.
    QPointer<TNeuUserInform> form = window();
    QCheckBox* box = form->findChild<QCheckBox*>(QStringLiteral("DBCheckBox1"));
    EXPECT_FALSE(box->isChecked()) << "an empty value counts as 0";

    // Another workstation changes a practice setting meanwhile: the tick must not put the old value back.
    execute("UPDATE COMMONDATA SET OLD_USER = 1");
    box->click();
    EXPECT_EQ(peek("SELECT STOPSHOW_NASTR FROM COMMONDATA").toInt(), 1) << "stored without closing the window";
    EXPECT_EQ(peek("SELECT OLD_USER FROM COMMONDATA").toInt(), 1);
    box->click();
    EXPECT_EQ(peek("SELECT STOPSHOW_NASTR FROM COMMONDATA"), QVariant(0));
    // The third click leaves the box ticked, so the next window has a stored 1 to show.
    box->click();
    EXPECT_TRUE(messages.texts().isEmpty());

    // A window made later shows the stored choice.
    TNeuUserInform* again = window();
    EXPECT_TRUE(again->DBCheckBox1->isChecked());

    form->findChild<QPushButton*>(QStringLiteral("BitBtn1"))->click();
    // A deferred deletion waits for the event loop, which does not run here, so its events are
    // delivered by hand.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(form);
    EXPECT_EQ(peek("SELECT STOPSHOW_NASTR FROM COMMONDATA").toInt(), 1);
}

TEST_F(NeuUserInformTest, SettingsHeldByAnotherWorkstationLeaveTheBoxAsItWas)
{
    Settings::setValue(QString::fromLatin1(Settings::DbLockTimeout), 1);
    TNeuUserInform* form = window();
    {
        // The other change writes a different column but the same row, and stays uncommitted until
        // commit() below, so the click meets a locked row.
        test::PendingChange other(dbPath, "UPDATE COMMONDATA SET OLD_USER = 1");
        form->DBCheckBox1->click();
        EXPECT_FALSE(form->DBCheckBox1->isChecked());
        // Checked with ASSERT because front() on an empty list is undefined.
        ASSERT_EQ(messages.texts().size(), 1);
        EXPECT_EQ(messages.records.front().caption, QStringLiteral("Внимание!"));
        other.commit();
    }
    // The refused click stored nothing. toInt() gives 0 for NULL as well, so either counts as
    // unticked.
    EXPECT_EQ(peek("SELECT STOPSHOW_NASTR FROM COMMONDATA").toInt(), 0);
    // The same window can store the choice once the row is free; it need not be opened again.
    form->DBCheckBox1->click();
    EXPECT_EQ(peek("SELECT STOPSHOW_NASTR FROM COMMONDATA").toInt(), 1);
}

TEST_F(NeuUserInformTest, TheSeamMakesTheWindowUnderItsOwnerAndShowsTheSkypeContact)
{
    Settings::setValue(QString::fromLatin1(TNeuUserInform::kSkypeKey), QStringLiteral("quorvel.support"));
    showWelcome(&owner);
    // Searching direct children only proves that the window's parent is the given owner itself.
    auto* form = owner.findChild<TNeuUserInform*>(QStringLiteral("NastrInfo"), Qt::FindDirectChildrenOnly);
    ASSERT_TRUE(form);
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(form->Memo2->toPlainText().contains(QStringLiteral("quorvel.support")));
}
