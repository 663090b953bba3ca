// Where the main window's keyboard goes when nothing of it that takes keys has it: after a box closes with no sheet
// open it is on the menus (as Alt alone gives them), with a sheet open in the sheet's field, and after a menu command
// that opened nothing on the menus again; never on the workspace itself, where typed keys go nowhere. Escape that
// leaves the menus is the user's choice and is kept.
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <memory>

#include "fixtures/TestEnv.h"
#include "fixtures/Timing.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Messages.h"
#include "shell/CommonVar.h"
#include "shell/FormRegistry.h"
#include "shell/MainForm.h"

using namespace quorvel;

namespace {

class MainFormKeyboardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ui::keyboardFollowsWindows(*qApp);
        FormRegistry::instance().reset();
        ResetCommonVar();
        main = std::make_unique<TMainForm>();
        main->setMenusEnabled(true);
        main->show();
        main->activateWindow();
        ASSERT_TRUE(activeWindow(main.get())) << (QApplication::activeWindow() ? QApplication::activeWindow()->metaObject()->className() : "none")
                                              << " " << (QApplication::activeModalWidget() ? "modal" : "");
    }
    void TearDown() override
    {
        main.reset();
        FormRegistry::instance().reset();
        ResetCommonVar();
    }
    static bool activeWindow(QWidget* w)
    {
        return test::waitUntil([w] { return QApplication::activeWindow() == w; }, test::kSlowMachineMs);
    }
    // A box of the main window, answered at once.
    void boxAnswered()
    {
        QDialog box(main.get());
        (new QVBoxLayout(&box))->addWidget(new QLineEdit);
        QTimer::singleShot(0, &box, [&box] {
            if (activeWindow(&box)) box.accept();
        });
        box.exec();
    }
    bool onTheMenus() const
    {
        return test::waitUntil(
            [this] { return main->menuBar()->hasFocus() && main->menuBar()->activeAction() == main->File1->menuAction(); },
            test::kSlowMachineMs);
    }

    test::TempHome home;
    ui::RecordingSink messages;
    std::unique_ptr<TMainForm> main;
};

TEST_F(MainFormKeyboardTest, AfterABoxWithNoSheetOpenTheMenusHaveTheKeyboard)
{
    main->workspace()->setFocus();
    boxAnswered();
    EXPECT_TRUE(activeWindow(main.get()));
    EXPECT_TRUE(onTheMenus()) << "the keyboard is on " << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "nothing");
    EXPECT_FALSE(main->workspace()->hasFocus());
    EXPECT_FALSE(main->CheckBox1->hasFocus());
}

TEST_F(MainFormKeyboardTest, AfterABoxTheSheetInUseHasTheKeyboardInItsField)
{
    auto* sheet = new QWidget;
    auto* field = new QLineEdit(sheet);
    (new QVBoxLayout(sheet))->addWidget(field);
    main->workspace()->addSubWindow(sheet)->show();
    main->workspace()->setFocus();
    boxAnswered();
    EXPECT_TRUE(test::waitUntil([&] { return field->hasFocus(); }, test::kSlowMachineMs));
    EXPECT_EQ(main->menuBar()->activeAction(), nullptr);
}

TEST_F(MainFormKeyboardTest, AMenuCommandThatOpensNothingLeavesTheKeyboardOnTheMenus)
{
    main->workspace()->setFocus();
    // "Прозорци" → "Каскадно" with no window open, as the menu chooses it.
    Q_EMIT main->menuBar()->triggered(main->WindowCascade1);
    EXPECT_TRUE(onTheMenus());
    // Escape leaves the menus where the user chose to: the keyboard is not pulled back onto them.
    QTest::keyClick(main->menuBar(), Qt::Key_Escape);
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();  // what the key queued has run
    EXPECT_EQ(main->menuBar()->activeAction(), nullptr);
}

}  // namespace
