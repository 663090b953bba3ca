#pragma once
// "Регистър детско здравеопазване": the child health register, made by either menu command (the general
// practitioner's replaces an open window, the specialist's brings it up) and freed when closed. It lists the
// registered active children of the doctor's fund born on or after 1 January of the working year - 18, edited in
// place, and clears the children who left up to a date.

#include "registers/PatientRegister.h"

class QDateEdit;
class QGroupBox;
class QLabel;
class QPushButton;
class QShowEvent;

namespace quorvel {

namespace registerexports {
enum class ChildVariant;
}

class TRegChild : public TPatientRegisterWindow {
    Q_OBJECT
public:
    explicit TRegChild(QWidget* parent = nullptr, db::Database* db = nullptr);

    static const std::vector<RegisterColumn>& gridColumns();

    QDateEdit *DateTimePicker1, *DateTimePicker2;  // the exports' period
    QLabel* Label3;                                // the exports' red notice
    QPushButton* BitBtn1;                          // "Запис"
    QPushButton *BitBtn2, *BitBtn3, *BitBtn4;      // "Експорт СИМП", "Експорт ОПЛ", "Експорт ОПЛ с дати на раждане"
    QPushButton* BitBtn7;                          // "Премахване на отписани"
    QGroupBox* GroupBox1;                          // the clearing group
    QDateEdit* DateTimePicker3;                    // "Всички отписани преди дата: "
    QPushButton* BitBtn8;                          // "Премахни"

    void BitBtn1Click();
    // "Експорт СИМП", "Експорт ОПЛ", "Експорт ОПЛ с дати на раждане".
    void exportWorkbook(registerexports::ChildVariant variant);
    void BitBtn7Click();
    void BitBtn8Click();

protected:
    void applyFilter(db::Table& table) override;
};

}  // namespace quorvel
