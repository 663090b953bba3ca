#pragma once
// "Регистър профилактични прегледи на лица над 18 г.": the register of the insured adults followed by yearly
// prophylactic examinations. Made once at start, shown by the menu command, hidden and disabled when closed. It
// lists the registered active adults (born before 1 January of the working year - 18), edited in place;
// "всички >18г" registers every active adult at once, "Премахване" takes one patient out and "Премахни" clears
// the patients struck off up to a date.

#include "registers/PatientRegister.h"

class QDateEdit;
class QGroupBox;
class QLabel;
class QPushButton;
class QShowEvent;

namespace quorvel {

class TRegProfilakt : public TPatientRegisterWindow {
    Q_OBJECT
public:
    explicit TRegProfilakt(QWidget* parent = nullptr, db::Database* db = nullptr);

    static const std::vector<RegisterColumn>& gridColumns();

    // The menu command: enables the window and shows it (reading the register again when it is up already).
    void open();

    // The register (registered adults) or every active adult, as after a mass registration the doctor declined.
    enum class View { Register, Adults };
    View view() const { return view_; }

    QDateEdit *DateTimePicker1, *DateTimePicker2;  // "От дата :", "До дата :" (the export's period)
    QDateEdit* DateTimePicker3;                    // "Всички отписани преди дата: "
    QLabel* Label3;                                // the export's red notice
    QGroupBox* GroupBox1;                          // the clearing group
    QPushButton* BitBtn1;                          // "Запис"
    QPushButton* BitBtn2;                          // "всички >18г"
    QPushButton* BitBtn3;                          // "Експорт"
    QPushButton* BitBtn4;                          // "Премахване"
    QPushButton* BitBtn7;                          // "Премахване на отписани"
    QPushButton* BitBtn8;                          // "Премахни"

    void FormShow() override;
    void BitBtn1Click();
    void BitBtn2Click();
    void BitBtn3Click();
    void BitBtn4Click();
    void BitBtn7Click();
    void BitBtn8Click();

protected:
    void applyFilter(db::Table& table) override;
    void closeEvent(QCloseEvent* e) override;

private:
    View view_ = View::Register;
};

}  // namespace quorvel
