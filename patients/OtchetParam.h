#pragma once
// The window "Общи данни за отчетите": the logged-in doctor's report data (REPORTDATA), as the fund's reports,
// statements of services and invoices print them. Created by the main menu, owned by the main window under the name
// "OtchetParam", freed when closed. The row and its save live in ReportData.

#include <QWidget>
#include <map>

#include "patients/ReportData.h"

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace quorvel {

class TDataModule1;

class TOtchetParam : public QWidget {
    Q_OBJECT
public:
    explicit TOtchetParam(TDataModule1& dm, QWidget* parent = nullptr);

    // What the menu command does: frees an older "OtchetParam" of the main window, creates the window owned by it,
    // reads the row of CommonVar.DoctorId (or starts a new one) and shows the window centred on the main window.
    static TOtchetParam* open(QWidget* mainWindow, TDataModule1& dm);

    // Reads the doctor's row and shows it in the fields.
    void load(int doctorId);
    ReportData& record() { return record_; }

    QLineEdit* field(const QString& column) const;
    QCheckBox* box(const QString& column) const;
    QPushButton *SaveButton, *ExitButton;

    // "Запис": the fields into the row, DOCT_ID := CommonVar.DoctorId, written and committed at once. False when
    // nothing was stored (bad input, no doctor record, a change by another workstation, a database error).
    bool save();

private:
    void showFields();

    TDataModule1& dm_;
    ReportData record_;
    std::map<QString, QLineEdit*> fields_;
    std::map<QString, QCheckBox*> boxes_;
};

}  // namespace quorvel
