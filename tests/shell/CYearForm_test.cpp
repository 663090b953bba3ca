// The working-year window: the year box keeps to 2000..2030, "Запис" changes the working year and the main
// window's status line and leaves the window open; a year the box cannot take is named, never dropped unseen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>

#include "fixtures/TestEnv.h"
#include "platform/ui/Messages.h"
#include "shell/CYearForm.h"
#include "shell/CommonVar.h"
#include "shell/FormRegistry.h"
#include "shell/MainForm.h"

using namespace quorvel;

namespace {

class CYearFormTest : public ::testing::Test {
protected:
    // The form registry and CommonVar outlive a single test, so both are cleared before and after
    // it. Without that, a window or working year left by one test would decide what the next one
    // sees.
    void SetUp() override
    {
        FormRegistry::instance().reset();
        ResetCommonVar();
    }
    void TearDown() override
    {
        FormRegistry::instance().reset();
        ResetCommonVar();
    }
    test::TempHome home;
};

// Finds the panel by its prefix, not its position, so reordering the status line does not matter.
// If no label matches it returns an empty string, which then fails the text comparison.
QString workingYearPanel(TMainForm& main)
{
    for (QLabel* l : main.statusBar()->findChildren<QLabel*>())
        if (l->text().startsWith(QStringLiteral("Текуща година:"))) return l->text();
    return {};
}

}  // namespace

TEST_F(CYearFormTest, AYearOutsideTheRangeShowsClampedAndTheArrowsDoNotWrap)
{
    struct Case {
        int current;
        int shown;
    };
    // The second number is the first clamped to 2000..2030: 1999 shows as 2000 and 2031 as 2030,
    // while CommonVar keeps 1999 or 2031 until something is saved.
    const Case cases[] = {{2024, 2024}, {2000, 2000}, {2030, 2030}, {1999, 2000}, {2031, 2030}, {0, 2000}, {9999, 2030}};
    QWidget main;
    for (const Case& c : cases) {
        CommonVar.CurrentYear = static_cast<quint16>(c.current);
        // Opened again on every pass without closing the last one; the count after the loop relies
        // on this to show that windows do not pile up under the parent.
        TCYearForm* form = TCYearForm::open(&main);
        auto* box = form->findChild<QSpinBox*>(QStringLiteral("UpDown1"));
        ASSERT_TRUE(box);
        EXPECT_EQ(box->value(), c.shown) << c.current;
        EXPECT_EQ(form->findChild<QLineEdit*>(QStringLiteral("Edit1"))->text(), QString::number(c.shown));
        EXPECT_EQ(CommonVar.CurrentYear, c.current) << "showing changes nothing";
    }
    // One window of the name at a time.
    EXPECT_EQ(main.findChildren<TCYearForm*>().size(), 1);

    TCYearForm* form = main.findChild<TCYearForm*>();
    form->UpDown1->setValue(2030);
    // With wrapping on, a step up from 2030 would land on 2000, and the step down further below
    // would land on 2030.
    form->UpDown1->stepUp();
    EXPECT_EQ(form->UpDown1->value(), 2030);
    form->UpDown1->setValue(2031);
    EXPECT_EQ(form->UpDown1->value(), 2030);
    form->UpDown1->setValue(2000);
    form->UpDown1->stepDown();
    EXPECT_EQ(form->UpDown1->value(), 2000);
}

TEST_F(CYearFormTest, SaveSetsTheWorkingYearAndTheStatusLineAndTheWindowStays)
{
    TMainForm main;
    // The status line and CommonVar are set separately, so both must start at 2026 for a later
    // difference to come from the save.
    main.showWorkingYear(2026);
    CommonVar.CurrentYear = 2026;
    // QPointer turns null when the form is destroyed, which lets the last checks tell a freed
    // window from a hidden one.
    QPointer<TCYearForm> form = TCYearForm::open(&main);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Текуща година"));
    form->UpDown1->setValue(2023);
    EXPECT_EQ(CommonVar.CurrentYear, 2026) << "nothing changes before Запис";

    form->findChild<QPushButton*>(QStringLiteral("BitBtn2"))->click();
    EXPECT_EQ(CommonVar.CurrentYear, 2023);
    EXPECT_EQ(workingYearPanel(main), QStringLiteral("Текуща година: 2023"));
    EXPECT_TRUE(form && form->isVisible());

    form->findChild<QPushButton*>(QStringLiteral("BitBtn1"))->click();
    // No event loop runs here, so the deferred deletion has to be delivered by hand before the
    // pointer is checked.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(form) << "a closed window frees itself";
    EXPECT_EQ(CommonVar.CurrentYear, 2023);
}

TEST_F(CYearFormTest, AYearTheBoxCannotTakeIsNamedAndChangesNothing)
{
    TMainForm main;
    main.showWorkingYear(2026);
    CommonVar.CurrentYear = 2026;
    ui::RecordingSink messages;
    TCYearForm* form = TCYearForm::open(&main);
    // Selecting everything first makes the first digit replace the old year instead of being added
    // to it. The keys go straight to the box, so the test needs no real keyboard focus.
    const auto type = [form](const QString& keys) {
        form->UpDown1->selectAll();
        for (QChar c : keys) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_0 + c.digitValue(), Qt::NoModifier, QString(c));
            QApplication::sendEvent(form->UpDown1, &press);
        }
    };
    struct Case {
        const char* typed;
        enum { Button, ButtonAfterLeaving, Enter } how;
        int year;  // the working year afterwards
        bool told;
    };
    // The rows share one form and run in order: the refused years leave 2026, then 2027 is taken,
    // and 2028 starts from 2027.
    const Case cases[] = {
        {"1899", Case::Button, 2026, true},
        {"1899", Case::ButtonAfterLeaving, 2026, true},  // the box has shown 2026 again by the time of the click
        {"2045", Case::Enter, 2026, true},
        {"2027", Case::Enter, 2027, false},
        {"2028", Case::ButtonAfterLeaving, 2028, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        messages.records.clear();
        type(QString::fromLatin1(c.typed));
        if (c.how == Case::Enter) {
            QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QApplication::sendEvent(form->UpDown1, &enter);
        } else {
            if (c.how == Case::ButtonAfterLeaving) {
                // Leaving the box makes it settle its text before the click, so the refused entry
                // must be remembered from before that moment.
                QFocusEvent out(QEvent::FocusOut, Qt::MouseFocusReason);
                QApplication::sendEvent(form->UpDown1, &out);
            }
            form->BitBtn2->click();
        }
        EXPECT_EQ(CommonVar.CurrentYear, c.year);
        EXPECT_EQ(workingYearPanel(main), QStringLiteral("Текуща година: %1").arg(c.year));
        EXPECT_EQ(form->UpDown1->value(), c.year);
        // Stops here on a wrong count, because the next line reads the first record.
        ASSERT_EQ(messages.records.size(), c.told ? 1u : 0u);
        if (c.told) EXPECT_TRUE(messages.records[0].text.contains(QStringLiteral("от 2000 до 2030"))) << messages.records[0].text.toStdString();
    }
}
