/*
 * Lists contract periods in a grid and lets the user add, change or remove them through two date
 * pickers and a check box. Each refill stores the key, dates and status as read in the grid's item
 * data; selection, editing and the boxes take them from there, not from the table. The buttons
 * hand the work to ContractPeriods, after which the grid is filled again and the boxes follow the
 * highlighted row only when the result is Done. While a refill runs, filling_ is set so that its
 * own cell changes do not overwrite typed dates.
 */
#include "patients/PeriodsForm.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QScopedValueRollback>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QVBoxLayout>

#include "patients/FieldFilters.h"
#include "platform/text/Formats.h"
#include "platform/ui/NamedWidgets.h"
#include "platform/ui/Windows.h"
#include "shell/DataModule1.h"

namespace quorvel {

TPeriodsForm::TPeriodsForm(TDataModule1& dm, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint), dm_(dm), periods_(dm)
{
    setObjectName(QStringLiteral("PeriodsForm"));
    setWindowTitle(QStringLiteral("Договорни периоди с НЗОК"));
    // Closing destroys the object, so the pointer returned by open() must not be used after the
    // window is closed.
    setAttribute(Qt::WA_DeleteOnClose);

    BeginDatePicker = ui::datePicker(this, "BeginDatePicker");
    EndDatePicker = ui::datePicker(this, "EndDatePicker");
    ActiveCheckBox = new QCheckBox(QStringLiteral("Активен/Неактивен"), this);
    ActiveCheckBox->setObjectName(QStringLiteral("ActiveCheckBox"));
    PeriodsGrid = new QTableWidget(0, 3, this);
    PeriodsGrid->setObjectName(QStringLiteral("PeriodsGrid"));
    PeriodsGrid->setHorizontalHeaderLabels({QStringLiteral("Начало"), QStringLiteral("Край"), QStringLiteral("Акт./Неакт.")});
    PeriodsGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    PeriodsGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    PeriodsGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    PeriodsGrid->verticalHeader()->hide();
    PeriodsGrid->horizontalHeader()->setStretchLastSection(true);
    NewButton = ui::button(this, "NewButton", QStringLiteral("Нов"));
    EditButton = ui::button(this, "EditButton", QStringLiteral("Редактиране"));
    RemoveButton = ui::button(this, "RemoveButton", QStringLiteral("Премахване"));

    auto* pickers = new QFormLayout;
    pickers->addRow(QStringLiteral("Начало"), BeginDatePicker);
    pickers->addRow(QStringLiteral("Край"), EndDatePicker);
    pickers->addRow(QString(), ActiveCheckBox);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(NewButton);
    buttons->addWidget(EditButton);
    buttons->addWidget(RemoveButton);
    buttons->addStretch(1);
    auto* box = new QVBoxLayout(this);
    box->addLayout(pickers);
    box->addWidget(PeriodsGrid, 1);
    box->addLayout(buttons);
    resize(420, 380);

    connect(PeriodsGrid, &QTableWidget::cellClicked, this, [this](int row, int) { rowClicked(row); });
    // The keyboard moves the highlight as a click does; the grid's own refills are not the doctor's choice.
    connect(PeriodsGrid, &QTableWidget::currentCellChanged, this, [this](int row, int, int previous, int) {
        // A refill moves the current cell too, and without the filling_ test it would load the
        // boxes over what was typed, even after a refused action.
        if (!filling_ && row != previous) rowClicked(row);
    });
    connect(NewButton, &QPushButton::clicked, this, [this] {
        // Both dates are copied before anything else runs, so selectPeriod looks for exactly the
        // pair that was passed to addPeriod.
        const QDate begin = BeginDatePicker->date(), end = EndDatePicker->date();
        const auto result = periods_.addPeriod(begin, end, ActiveCheckBox->isChecked());
        // The new row must be in the grid before selectPeriod can find it. The second refill in
        // afterAction then keeps that row, because it restores the highlight by key.
        fillGrid();
        if (result == ContractPeriods::Result::Done) selectPeriod(begin, end);
        afterAction(result);
    });
    connect(EditButton, &QPushButton::clicked, this, [this] {
        // The period is compared with the row as the grid showed it to the doctor, never with a table read again
        // now (after a lost connection closed it): a change made elsewhere meanwhile, or the period gone, is
        // refused and what was typed stays.
        afterAction(periods_.editPeriod(currentKey(), BeginDatePicker->date(), EndDatePicker->date(),
                                        ActiveCheckBox->isChecked(), periodAt(PeriodsGrid->currentRow())));
    });
    // Once the row is gone its key is not found by the refill, so the first remaining row is
    // highlighted and its period goes into the boxes.
    connect(RemoveButton, &QPushButton::clicked, this, [this] { afterAction(periods_.removePeriod(currentKey())); });
}

TPeriodsForm* TPeriodsForm::open(QWidget* mainWindow, TDataModule1& dm)
{
    // Must run before the constructor, which gives the new window the same name and parent.
    ui::freeChildrenNamed(mainWindow, QStringLiteral("PeriodsForm"));
    auto* form = new TPeriodsForm(dm, mainWindow);
    // show() leads to showEvent, which fills the grid from Periods, so the transaction and the
    // table are made ready first.
    dm.SanvoroTransaction.start();
    if (!dm.Periods.isOpen()) dm.Periods.open();
    form->show();
    centreOnMainWindow(form);
    return form;
}

void TPeriodsForm::showEvent(QShowEvent* e)
{
    // The boxes show the highlighted period, so that "Редактиране" changes only what is typed; without a period
    // they stand on today.
    if (!e->spontaneous()) {  // not when the window comes back from the taskbar with what was typed
        // Today is set first and rowClicked may then replace it; with an empty grid or an
        // incomplete row it changes nothing and today stays.
        BeginDatePicker->setDate(QDate::currentDate());
        EndDatePicker->setDate(QDate::currentDate());
        fillGrid();
        rowClicked(PeriodsGrid->currentRow());
    }
    QWidget::showEvent(e);
}

void TPeriodsForm::afterAction(ContractPeriods::Result result)
{
    fillGrid();
    if (result == ContractPeriods::Result::Done) rowClicked(PeriodsGrid->currentRow());
}

void TPeriodsForm::selectPeriod(const QDate& begin, const QDate& end)
{
    for (int r = 0; r < PeriodsGrid->rowCount(); ++r)
        if (const auto p = periodAt(r); p && p->begin == begin && p->end == end) {
            // filling_ is false here, so an unblocked change of cell would call rowClicked;
            // loading the boxes is left to afterAction.
            const QSignalBlocker quiet(PeriodsGrid);
            PeriodsGrid->setCurrentCell(r, 0);
            return;
        }
}

std::optional<ContractPeriods::Period> TPeriodsForm::periodAt(int row) const
{
    // An empty grid has current row -1, which ends here as no period.
    if (row < 0 || row >= PeriodsGrid->rowCount()) return std::nullopt;
    const QTableWidgetItem *begin = PeriodsGrid->item(row, 0), *end = PeriodsGrid->item(row, 1),
                           *status = PeriodsGrid->item(row, 2);
    if (!begin || !end || !status) return std::nullopt;
    // The begin date sits one role higher than the other values because Qt::UserRole of column 0
    // already holds PERIOD_ID.
    return ContractPeriods::Period{begin->data(Qt::UserRole + 1).toDate(), end->data(Qt::UserRole).toDate(),
                                   status->data(Qt::UserRole).toString()};
}

QVariant TPeriodsForm::currentKey() const
{
    const int row = PeriodsGrid->currentRow();
    if (row < 0 || !PeriodsGrid->item(row, 0)) return QVariant();
    return PeriodsGrid->item(row, 0)->data(Qt::UserRole);
}

void TPeriodsForm::fillGrid()
{
    // The flag is restored on every way out, including the early return and an exception from
    // open().
    const QScopedValueRollback<bool> quiet(filling_, true);
    // Taken before the rows are dropped, since the key lives in the items that setRowCount(0)
    // deletes.
    const QVariant keep = currentKey();
    db::Table& t = dm_.Periods;
    if (!dm_.SanvoroDB.isConnected()) {
        PeriodsGrid->setRowCount(0);
        return;
    }
    // A table that cannot be read now (a server away) leaves the grid and its highlighted period as they were.
    if (!t.isOpen()) t.open();
    PeriodsGrid->setRowCount(0);
    PeriodsGrid->setRowCount(t.rowCount());
    int current = -1;
    for (int r = 0; r < t.rowCount(); ++r) {
        const QVariant key = t.value(r, QStringLiteral("PERIOD_ID"));
        // Each row keeps the period as read, so that an edit compares with what the doctor was shown.
        const QDate beginDate = t.value(r, QStringLiteral("BEG_DATA")).toDate();
        const QDate endDate = t.value(r, QStringLiteral("END_DATA")).toDate();
        const QString status = t.value(r, QStringLiteral("PERIOD_STATUS")).toString();
        auto* begin = new QTableWidgetItem(text::shortDate(beginDate));
        begin->setData(Qt::UserRole, key);
        begin->setData(Qt::UserRole + 1, beginDate);
        PeriodsGrid->setItem(r, 0, begin);
        auto* end = new QTableWidgetItem(text::shortDate(endDate));
        end->setData(Qt::UserRole, endDate);
        PeriodsGrid->setItem(r, 1, end);
        auto* state = new QTableWidgetItem(status);
        state->setData(Qt::UserRole, status);
        PeriodsGrid->setItem(r, 2, state);
        // With key 7 highlighted before and keys 4, 7, 9 read now, current becomes 1. If 7 is gone
        // it stays -1 and row 0 is highlighted instead.
        if (key == keep) current = r;
    }
    if (current >= 0) PeriodsGrid->setCurrentCell(current, 0);
    else if (t.rowCount() > 0) PeriodsGrid->setCurrentCell(0, 0);
}

void TPeriodsForm::rowClicked(int row)
{
    const auto p = periodAt(row);
    // All values are tested before the first box changes, so the boxes never mix two periods.
    if (!p || !p->begin.isValid() || !p->end.isValid() || p->status.isEmpty()) return;
    BeginDatePicker->setDate(p->begin);
    EndDatePicker->setDate(p->end);
    ActiveCheckBox->setChecked(p->status == QString::fromUtf8(ContractPeriods::kActive));
}

}  // namespace quorvel
