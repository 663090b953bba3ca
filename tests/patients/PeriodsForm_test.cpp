// The periods window offscreen: its boxes, the grid, and its three buttons.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDateEdit>
#include <QPushButton>
#include <QTableWidget>

#include "PracticeFixture.h"
#include "patients/PeriodsForm.h"

using namespace quorvel;

namespace {
class PeriodsFormTest : public test::PracticeTest {
protected:
    // Opens the window over the main window and finds its controls.
    void open()
    {
        ensureSheetsTable();
        form = TPeriodsForm::open(&mainWindow, dm);
        begin = form->findChild<QDateEdit*>("BeginDatePicker");
        end = form->findChild<QDateEdit*>("EndDatePicker");
        active = form->findChild<QCheckBox*>("ActiveCheckBox");
        grid = form->findChild<QTableWidget*>("PeriodsGrid");
        ASSERT_TRUE(begin && end && active && grid);
    }
    void press(const char* button) { form->findChild<QPushButton*>(QLatin1String(button))->click(); }

    QWidget mainWindow;
    TPeriodsForm* form = nullptr;
    QDateEdit *begin = nullptr, *end = nullptr;
    QCheckBox* active = nullptr;
    QTableWidget* grid = nullptr;
};
}  // namespace

TEST_F(PeriodsFormTest, NewEditAndRemoveThroughTheWindow)
{
    open();
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Договорни периоди с НЗОК"));
    EXPECT_EQ(begin->date(), QDate::currentDate());
    EXPECT_EQ(end->date(), QDate::currentDate());

    // The end before the beginning: no period.
    end->setDate(QDate::currentDate().addDays(-1));
    press("NewButton");
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Краят на периода предхожда началото!")});

    begin->setDate(QDate(2024, 1, 1));
    end->setDate(QDate(2024, 6, 30));
    active->setChecked(true);
    press("NewButton");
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
    press("EditButton");
    EXPECT_EQ(messages.texts().size(), 1) << messages.texts().join("|").toStdString();
    EXPECT_EQ(grid->item(0, 1)->text(), "31.05.2024");

    press("RemoveButton");
    EXPECT_EQ(grid->rowCount(), 0);
    EXPECT_EQ(peek("SELECT COUNT(*) FROM PERIODS").toInt(), 0);
}

// Opened on a practice with its period, the boxes show the highlighted period: typing the new end alone and
// "Редактиране" changes only the end. A period of one day is taken; a refused change keeps what was typed; a period
// another workstation changed since the window read it is not overwritten.
TEST_F(PeriodsFormTest, TheBoxesShowTheHighlightedPeriodAndAnEditChangesOnlyWhatWasTyped)
{
    ensureSheetsTable();
    execute("INSERT INTO PERIODS (PERIOD_ID, BEG_DATA, END_DATA, PERIOD_STATUS) VALUES (0, ?, ?, ?)",
            {QDate(2026, 1, 1), QDate(2026, 12, 31), QStringLiteral("активен")});
    open();
    ASSERT_EQ(grid->currentRow(), 0);
    EXPECT_EQ(begin->date(), QDate(2026, 1, 1));
    EXPECT_EQ(end->date(), QDate(2026, 12, 31));
    EXPECT_TRUE(active->isChecked());

    end->setDate(QDate(2029, 12, 31));
    press("EditButton");
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();
    const auto stored = [&] {
        return peek("SELECT BEG_DATA || ' ' || END_DATA || ' ' || PERIOD_STATUS FROM PERIODS").toString().toStdString();
    };
    EXPECT_EQ(stored(), "2026-01-01 2029-12-31 активен");

    // One day, after the other period.
    begin->setDate(QDate(2030, 1, 1));
    end->setDate(QDate(2030, 1, 1));
    active->setChecked(false);
    press("NewButton");
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();
    ASSERT_EQ(grid->rowCount(), 2);
    EXPECT_EQ(grid->item(grid->currentRow(), 0)->text(), "01.01.2030");
    EXPECT_EQ(grid->item(grid->currentRow(), 1)->text(), "01.01.2030");

    // The keyboard's highlight fills the boxes; a refused edit keeps what was typed.
    grid->setCurrentCell(grid->currentRow() == 0 ? 1 : 0, 0);
    EXPECT_EQ(begin->date(), QDate(2026, 1, 1));
    EXPECT_TRUE(active->isChecked());
    end->setDate(QDate(2025, 12, 31));
    press("EditButton");
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Краят на периода предхожда началото!")});
    EXPECT_EQ(end->date(), QDate(2025, 12, 31));
    EXPECT_EQ(begin->date(), QDate(2026, 1, 1));

    // Another workstation changes the period meanwhile: this window's edit leaves it as stored.
    messages.records.clear();
    execute("UPDATE PERIODS SET END_DATA = ? WHERE BEG_DATA = ?", {QDate(2028, 6, 30), QDate(2026, 1, 1)});
    end->setDate(QDate(2027, 12, 31));
    press("EditButton");
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_TRUE(messages.texts()[0].startsWith(QStringLiteral("Периодът е променен или премахнат от друг потребител")));
    EXPECT_EQ(peek("SELECT END_DATA FROM PERIODS WHERE BEG_DATA = ?", {QDate(2026, 1, 1)}).toDate(), QDate(2028, 6, 30));
    // Read again, the period shows as stored and the edit goes through.
    messages.records.clear();
    Q_EMIT grid->cellClicked(grid->currentRow(), 0);
    EXPECT_EQ(end->date(), QDate(2028, 6, 30));
    end->setDate(QDate(2027, 12, 31));
    press("EditButton");
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();
    EXPECT_EQ(peek("SELECT END_DATA FROM PERIODS WHERE BEG_DATA = ?", {QDate(2026, 1, 1)}).toDate(), QDate(2027, 12, 31));
}

// A lost connection left the periods table closed (its read again after an action failed). The edit then compares
// with the period as the grid showed it: one another workstation changed or removed meanwhile is refused with the
// message, nothing is stored over it or over another period, and the dates typed stay in the boxes.
TEST_F(PeriodsFormTest, AfterALostConnectionClosedTheTableAnEditComparesWithThePeriodTheGridShowed)
{
    ensureSheetsTable();
    const struct {
        const char* what;
        const char* elsewhere;
        QVariant storedEnd;  // of the highlighted period afterwards; invalid: gone
    } cases[] = {
        {"changed by another workstation", "UPDATE PERIODS SET END_DATA = '2026-09-30' WHERE BEG_DATA = '2026-01-01'",
         QDate(2026, 9, 30)},
        {"removed by another workstation", "DELETE FROM PERIODS WHERE BEG_DATA = '2026-01-01'", QVariant()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        execute("DELETE FROM PERIODS");
        execute("INSERT INTO PERIODS (PERIOD_ID, BEG_DATA, END_DATA, PERIOD_STATUS) VALUES (0, ?, ?, ?)",
                {QDate(2025, 1, 1), QDate(2025, 12, 31), QStringLiteral("неактивен")});
        execute("INSERT INTO PERIODS (PERIOD_ID, BEG_DATA, END_DATA, PERIOD_STATUS) VALUES (0, ?, ?, ?)",
                {QDate(2026, 1, 1), QDate(2026, 12, 31), QStringLiteral("активен")});
        dm.Periods.close();  // the window reads the periods as they now stand
        open();
        ASSERT_EQ(grid->rowCount(), 2);
        const int row = grid->item(0, 0)->text() == "01.01.2026" ? 0 : 1;
        grid->setCurrentCell(row, 0);
        ASSERT_EQ(begin->date(), QDate(2026, 1, 1));

        dm.Periods.close();
        execute(c.elsewhere);
        begin->setDate(QDate(2026, 2, 1));
        end->setDate(QDate(2026, 10, 31));
        messages.records.clear();
        press("EditButton");

        ASSERT_EQ(messages.texts().size(), 1) << messages.texts().join('|').toStdString();
        EXPECT_TRUE(messages.texts()[0].startsWith(QStringLiteral("Периодът е променен или премахнат от друг потребител")))
            << messages.texts()[0].toStdString();
        EXPECT_EQ(peek("SELECT END_DATA FROM PERIODS WHERE BEG_DATA = ?", {QDate(2026, 1, 1)}), c.storedEnd);
        EXPECT_EQ(peek("SELECT BEG_DATA || ' ' || END_DATA || ' ' || PERIOD_STATUS FROM PERIODS WHERE BEG_DATA < ?",
                       {QDate(2026, 1, 1)})
                      .toString()
                      .toStdString(),
                  "2025-01-01 2025-12-31 неактивен");
        EXPECT_EQ(peek("SELECT COUNT(*) FROM PERIODS WHERE BEG_DATA = ?", {QDate(2026, 2, 1)}).toInt(), 0);
        EXPECT_EQ(begin->date(), QDate(2026, 2, 1));
        EXPECT_EQ(end->date(), QDate(2026, 10, 31));
        EXPECT_TRUE(active->isChecked());
        delete form;
    }
}
