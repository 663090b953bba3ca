// The named controls the windows build: each is found by its name under its parent and carries what the windows
// rely on (length limit that refuses a longer text whole, pop-up calendar and date format, width of a list, tool tip).
#include "platform/ui/NamedWidgets.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>

#include "platform/ui/LengthLimit.h"
#include "platform/ui/Messages.h"

using namespace quorvel;

// Builds one of each control under a single parent widget that is never shown, then looks each up
// by widget type and object name and checks its settings. The length limit and the date format are
// checked by use: text is inserted and a date is set, and the result is read back. The recorder
// counts the message a refused text causes. The last control is made without a parent, so its
// ownership differs from the others.
TEST(NamedWidgetsTest, EachControlIsFoundByItsNameWithItsSettings)
{
    ui::RecordingSink messages;
    QWidget window;
    ui::button(&window, "SaveButton", QStringLiteral("Запис"), QStringLiteral("Записва листа"));
    ui::button(&window, "PlainButton", QStringLiteral("Отказ"));
    ui::lineEdit(&window, "EgnEdit", 10);
    ui::checkBox(&window, "ActiveCheck", QStringLiteral("Активен"));
    ui::comboBox(&window, "FundCombo", 24);
    ui::groupBox(&window, "GroupBox1", QStringLiteral("Лични данни"));
    ui::datePicker(&window, "BeginDatePicker");

    auto* save = window.findChild<QPushButton*>(QStringLiteral("SaveButton"));
    // Stops the test here, since the lines below dereference the pointer.
    ASSERT_NE(save, nullptr);
    EXPECT_EQ(save->text(), QStringLiteral("Запис"));
    EXPECT_EQ(save->toolTip(), QStringLiteral("Записва листа"));
    ASSERT_NE(window.findChild<QPushButton*>(QStringLiteral("PlainButton")), nullptr);
    EXPECT_TRUE(window.findChild<QPushButton*>(QStringLiteral("PlainButton"))->toolTip().isEmpty());

    auto* edit = window.findChild<QLineEdit*>(QStringLiteral("EgnEdit"));
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(ui::lengthLimit(edit), 10);
    // Twelve characters against a limit of 10. Qt's own maxLength would keep the first ten,
    // 7501020018, so an empty box tells refusal from cutting.
    edit->insert(QStringLiteral("750102001899"));
    EXPECT_TRUE(edit->text().isEmpty()) << "a longer text refused whole, never cut";
    // The count is read only after a turn of the event loop, where a message posted by the refusal
    // gets delivered.
    QCoreApplication::processEvents();
    EXPECT_EQ(messages.records.size(), 1u);
    // Exactly ten characters, so the limit itself is allowed.
    edit->insert(QStringLiteral("7501020018"));
    EXPECT_EQ(edit->text(), QStringLiteral("7501020018"));

    auto* check = window.findChild<QCheckBox*>(QStringLiteral("ActiveCheck"));
    ASSERT_NE(check, nullptr);
    EXPECT_EQ(check->text(), QStringLiteral("Активен"));

    auto* combo = window.findChild<QComboBox*>(QStringLiteral("FundCombo"));
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->minimumContentsLength(), 24);
    // Under this policy the width follows the 24 characters above, not the longest item.
    EXPECT_EQ(combo->sizeAdjustPolicy(), QComboBox::AdjustToMinimumContentsLengthWithIcon);

    auto* group = window.findChild<QGroupBox*>(QStringLiteral("GroupBox1"));
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->title(), QStringLiteral("Лични данни"));

    auto* date = window.findChild<QDateEdit*>(QStringLiteral("BeginDatePicker"));
    ASSERT_NE(date, nullptr);
    EXPECT_TRUE(date->calendarPopup());
    // A one-digit day and month show the zero padding: 7 and 3 become 07.03.
    date->setDate(QDate(2026, 3, 7));
    EXPECT_EQ(date->text(), QStringLiteral("07.03.2026"));

    // Without a parent the control waits for a layout to take it.
    std::unique_ptr<QPushButton> loose(ui::button(nullptr, "Loose", QStringLiteral("X")));
    // No parent will delete this button, so the unique_ptr must own it.
    EXPECT_EQ(loose->parent(), nullptr);
    EXPECT_EQ(loose->objectName(), QStringLiteral("Loose"));
}
