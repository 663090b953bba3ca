#pragma once
// The window "Договорни периоди с НЗОК": the practice's contract periods with the fund. Created on demand,
// owned by the main window under the name "PeriodsForm", freed when closed. The rules live in ContractPeriods.

#include <QVariant>
#include <QWidget>
#include <optional>

#include "patients/ContractPeriods.h"

class QCheckBox;
class QDateEdit;
class QPushButton;
class QTableWidget;

namespace quorvel {

class TDataModule1;

class TPeriodsForm : public QWidget {
    Q_OBJECT
public:
    explicit TPeriodsForm(TDataModule1& dm, QWidget* parent = nullptr);

    // Frees an older "PeriodsForm" of the main window, creates the window owned by it and shows it.
    static TPeriodsForm* open(QWidget* mainWindow, TDataModule1& dm);

    QDateEdit *BeginDatePicker, *EndDatePicker;
    QCheckBox* ActiveCheckBox;
    QTableWidget* PeriodsGrid;
    QPushButton *NewButton, *EditButton, *RemoveButton;

    // Reads the table Periods into the grid; the current row keeps its period when it is still there. The boxes
    // are left as they are.
    void fillGrid();

protected:
    void showEvent(QShowEvent* e) override;

private:
    QVariant currentKey() const;
    void rowClicked(int row);
    // The period of that row as the grid shows it (as it was read when the grid was filled); nothing without one.
    std::optional<ContractPeriods::Period> periodAt(int row) const;
    // After an action: the grid read again and, when the action was done, the boxes showing the highlighted
    // period; a refused action leaves what was typed.
    void afterAction(ContractPeriods::Result result);
    void selectPeriod(const QDate& begin, const QDate& end);

    TDataModule1& dm_;
    ContractPeriods periods_;
    bool filling_ = false;
};

}  // namespace quorvel
