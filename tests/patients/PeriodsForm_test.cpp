// The periods window offscreen: pickers set to today, the grid, and its three buttons.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDateEdit>
#include <QPushButton>
#include <QTableWidget>

#include "PracticeFixture.h"
#include "patients/PeriodsForm.h"

using namespace quorvel;

namespace {
class PeriodsFormTest : public test::PracticeTest {};
}  // namespace

TEST_F(PeriodsFormTest, NewEditAndRemoveThroughTheWindow)
{
    ensureSheetsTable();
    QWidget mainWindow;
    TPeriodsForm* form = TPeriodsForm::open(&mainWindow, dm);
    auto* begin = form->findChild<QDateEdit*>("BeginDatePicker");
    auto* end = form->findChild<QDateEdit*>("EndDatePicker");
    auto* active = form->findChild<QCheckBox*>("ActiveCheckBox");
    auto* grid = form->findChild<QTableWidget*>("PeriodsGrid");
    ASSERT_TRUE(begin && end && active && grid);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Договорни периоди с НЗОК"));
    EXPECT_EQ(begin->date(), QDate::currentDate());
    EXPECT_EQ(end->date(), QDate::currentDate());

    // Both pickers on today: no period.
    form->findChild<QPushButton*>("NewButton")->click();
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Краят на периода предхожда началото!")});

    begin->setDate(QDate(2024, 1, 1));
    end->setDate(QDate(2024, 6, 30));
    active->setChecked(true);
    form->findChild<QPushButton*>("NewButton")->click();
    ASSERT_EQ(grid->rowCount(), 1);
    EXPECT_EQ(grid->item(0, 0)->text(), "01.01.2024");
    EXPECT_EQ(grid->item(0, 1)->text(), "30.06.2024");
    EXPECT_EQ(grid->item(0, 2)->text(), QStringLiteral("активен"));

    // A click on the row copies it back into the pickers.
    begin->setDate(QDate::currentDate());
    active->setChecked(false);
    Q_EMIT grid->cellClicked(0, 1);
    EXPECT_EQ(begin->date(), QDate(2024, 1, 1));
    EXPECT_TRUE(active->isChecked());

    end->setDate(QDate(2024, 5, 31));
    form->findChild<QPushButton*>("EditButton")->click();
    EXPECT_EQ(messages.texts().size(), 1) << messages.texts().join("|").toStdString();
    EXPECT_EQ(grid->item(0, 1)->text(), "31.05.2024");

    form->findChild<QPushButton*>("RemoveButton")->click();
    EXPECT_EQ(grid->rowCount(), 0);
    EXPECT_EQ(peek("SELECT COUNT(*) FROM PERIODS").toInt(), 0);
}
