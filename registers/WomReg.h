#pragma once
// The maternal health register's two windows. TWomReg, the general practitioner's, is made by the menu command
// (replacing an open one) and freed when closed; TWomRegSimp, the specialist's, is made once at start and only
// shown and hidden. Both list the active women with an inclusion date, edited in place.

#include "registers/PatientRegister.h"

class QDateEdit;
class QLabel;
class QPushButton;
class QShowEvent;

namespace quorvel {

// The columns the maternal grids show, the general practitioner's eleven; the specialist's are the first nine.
const std::vector<RegisterColumn>& maternalColumns();
// Rows of the maternal register: registered women of active cards.
void applyMaternalFilter(db::Table& table);

class TWomReg : public TPatientRegisterWindow {
    Q_OBJECT
public:
    explicit TWomReg(QWidget* parent = nullptr, db::Database* db = nullptr);

    QDateEdit *DateTimePicker1, *DateTimePicker2;  // "От дата :", "До дата :" (the export's period)
    QLabel* Label3;                                // the export's red notice
    QPushButton* BitBtn1;                          // "Запис"
    QPushButton* BitBtn2;                          // "Експорт"
    QPushButton* BitBtn3;                          // "Премахване"
    QPushButton* BitBtn4;                          // "За помощ натиснете тук!"

    void BitBtn1Click();
    void BitBtn2Click();
    void BitBtn3Click();
    void BitBtn4Click();

protected:
    void applyFilter(db::Table& table) override { applyMaternalFilter(table); }
};

class TWomRegSimp : public TPatientRegisterWindow {
    Q_OBJECT
public:
    explicit TWomRegSimp(QWidget* parent = nullptr, db::Database* db = nullptr);

    // The menu command: shows the window, and reads the register again when it is up already.
    void open();

    QDateEdit *DateTimePicker1, *DateTimePicker2;
    QLabel* Label3;
    QPushButton* BitBtn1;  // "Запис"
    QPushButton* BitBtn2;  // "Експорт"
    QPushButton* BitBtn3;  // "Експорт с датите на раждане"

    void BitBtn1Click();
    void BitBtn2Click();
    void BitBtn3Click();

protected:
    void applyFilter(db::Table& table) override { applyMaternalFilter(table); }
};

}  // namespace quorvel
