// The keyboard options window on a fresh main database: what closing it stores and puts in effect, the question
// when no layout is chosen, and what it leaves of another workstation's change to the settings row.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPushButton>

#include "fixtures/MainDatabaseTest.h"
#include "shell/KeybOpForm.h"

using namespace quorvel;

namespace {

class KeybOpFormTest : public test::MainDatabaseTest {
protected:
    void SetUp() override
    {
        MainDatabaseTest::SetUp();
        execute("UPDATE COMMONDATA SET AUTOKEYBORD = 0, BDLANGUAGE = 1");
        CommonVar.AutoKeyboardOn = false;
        CommonVar.KbLayout = 1;
    }
    QVariantList stored()
    {
        return {peek("SELECT AUTOKEYBORD FROM COMMONDATA"), peek("SELECT BDLANGUAGE FROM COMMONDATA")};
    }
    std::unique_ptr<TKeybOpForm> openWindow()
    {
        auto w = std::make_unique<TKeybOpForm>(nullptr, &dm);
        w->open();
        return w;
    }
};

TEST_F(KeybOpFormTest, TickedBoxAndBdsAreInEffectAtOnceAndStored)
{
    auto w = openWindow();
    EXPECT_TRUE(w->isEnabled());
    EXPECT_FALSE(w->CheckBox1->isChecked());
    EXPECT_EQ(w->chosenLayout(), 1);
    w->CheckBox1->setChecked(true);
    w->chooseLayout(2);
    w->BitBtn1->click();
    EXPECT_FALSE(w->isVisible());
    EXPECT_FALSE(w->isEnabled());
    EXPECT_TRUE(CommonVar.AutoKeyboardOn);
    EXPECT_EQ(CommonVar.KbLayout, 2);
    EXPECT_EQ(stored(), (QVariantList{1, 2}));
    EXPECT_TRUE(messages.records.empty());
}

TEST_F(KeybOpFormTest, NoLayoutAsksCancelKeepsTheWindowOkKeepsTheStoredLayout)
{
    auto w = openWindow();
    w->CheckBox1->setChecked(true);
    w->chooseLayout(0);
    messages.answers = {false};
    w->close();
    EXPECT_TRUE(w->isVisible());
    ASSERT_EQ(messages.records.size(), 1u);
    EXPECT_EQ(messages.records[0].text, TKeybOpForm::kNoLayoutQuestion);
    EXPECT_EQ(stored(), (QVariantList{0, 1}));
    EXPECT_FALSE(CommonVar.AutoKeyboardOn);

    messages.answers = {true};
    w->close();
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(stored(), (QVariantList{1, 1}));
    EXPECT_TRUE(CommonVar.AutoKeyboardOn);
    EXPECT_EQ(CommonVar.KbLayout, 0);
}

TEST_F(KeybOpFormTest, ClosingUntouchedWritesNothing)
{
    auto w = openWindow();
    // Another workstation changes the row while this window is open; this one must not write it back.
    execute("UPDATE COMMONDATA SET AUTOKEYBORD = 1, BDLANGUAGE = 4");
    w->close();
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(stored(), (QVariantList{1, 4}));
    EXPECT_TRUE(messages.records.empty());
}

TEST_F(KeybOpFormTest, AnotherWorkstationsChangeIsKept)
{
    // The other column: kept beside this window's change.
    {
        auto w = openWindow();
        execute("UPDATE COMMONDATA SET BDLANGUAGE = 3");
        w->CheckBox1->setChecked(true);
        w->close();
        EXPECT_FALSE(w->isVisible());
        EXPECT_EQ(stored(), (QVariantList{1, 3}));
        EXPECT_EQ(CommonVar.KbLayout, 3);
    }
    // The same column: nothing is overwritten; the window shows the stored row and stays open.
    {
        auto w = openWindow();
        execute("UPDATE COMMONDATA SET BDLANGUAGE = 5");
        w->chooseLayout(2);
        w->close();
        EXPECT_TRUE(w->isVisible());
        EXPECT_EQ(stored(), (QVariantList{1, 5}));
        ASSERT_FALSE(messages.records.empty());
        EXPECT_TRUE(messages.records.back().text.contains(QStringLiteral("друга работна станция")));
        EXPECT_EQ(w->chosenLayout(), 5);
        w->close();  // now untouched
        EXPECT_FALSE(w->isVisible());
    }
}

}  // namespace
