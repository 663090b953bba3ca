#pragma once
// The doctor window "Лекар": the doctor record of the logged-in user. Created on demand by the main menu,
// owned by the main window under the name "DoctorsForm", freed when closed. The checks and the save live in
// DoctorRecord.

#include <QWidget>

#include "patients/DoctorRecord.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace quorvel {

class TDataModule1;

class TDoctForm : public QWidget {
    Q_OBJECT
public:
    explicit TDoctForm(TDataModule1& dm, QWidget* parent = nullptr);

    // What the menu command does: frees an older "DoctorsForm" of the main window, creates the window owned
    // by it, puts the user's doctor row into editing (or starts one) and shows the window.
    static TDoctForm* open(QWidget* mainWindow, TDataModule1& dm, int userId);

    DoctorRecord& record() { return record_; }
    // Shows the record's values in the fields.
    void loadFields();

    QLineEdit *EgnEdit, *FirstNameEdit, *SecondNameEdit, *FamilyNameEdit, *UinEdit, *RegNumberEdit, *ContractEdit,
        *ContractDateEdit, *SubstituteUinEdit, *SubstituteEgnEdit, *SubstituteNameEdit, *PhoneEdit, *EmailEdit,
        *RegionEdit, *AddressEdit, *TownEdit, *PracticeNameEdit, *PostCodeEdit, *PostBoxEdit;
    QCheckBox *EgnEnchCheck, *MovingCheck, *ReplaceCheck, *HiredCheck;
    QComboBox *SpecialityCombo, *FundCombo, *RegionCombo;
    QPushButton *SaveButton, *ExitButton;

private:
    void bindText(QLineEdit* edit, const char* column);
    void bindCheck(QCheckBox* box, const char* column);
    void egnEdited();
    // Takes the typed contract date into the row; false when the text is no date (the row keeps its own).
    bool contractDateEdited();
    void fillLists();
    void save();

    TDataModule1& dm_;
    DoctorRecord record_;
    int userId_ = 0;
    bool loading_ = false;
};

}  // namespace quorvel
