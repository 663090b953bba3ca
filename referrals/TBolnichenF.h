#pragma once
// "Болничен лист": the dialog of the sick-leave sheet's own row, a window over the examination window that stays
// on top. "Запис" numbers the sheet in the ambulatory journal when its number is empty, stores it, links a new
// sheet to the examination record and closes; "Копиране на предходен" fills the workplace, reason, regime and
// family-member fields from the patient's previous sheet; "Изход" closes without saving.

#include <QPointer>
#include <QWidget>

#include "referrals/SickLeaveSheet.h"

class QButtonGroup;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace quorvel {

class TMDIChild;
class TClickLabel;

class TBolnichenF : public QWidget {
    Q_OBJECT
public:
    explicit TBolnichenF(TMDIChild& owner);

    QLineEdit *DBEdit1, *DBEdit10;                                            // journal number, date
    QLineEdit *DBEdit2, *DBEdit3, *DBEdit4, *DBEdit5, *DBEdit6, *DBEdit7, *DBEdit8;  // workplace
    QComboBox *DBComboBox1, *DBComboBox2;                                     // reason, regime
    QDateEdit *DateTimePicker1, *DateTimePicker2, *DateTimePicker3;          // birth, pregnancy term, check-up
    TClickLabel *Label15, *Label16;                                           // "изтрий" of term and birth
    QLineEdit *DBEdit13, *DBEdit14, *DBEdit15, *DBEdit16;                    // days per regime
    QLineEdit *DBEdit11, *DBEdit12, *DBEdit17;                               // family member
    QRadioButton *EgnItem, *EnchItem;                                         // DBRadioGroup1
    QPushButton *BitBtn1, *BitBtn2, *Button1;

    SickLeaveSheet& sheet() { return sheet_; }
    // The record's stored sheet could not be read (the doctor was told): the dialog is not to be shown.
    bool unreadable() const { return unreadable_; }

    // "Запис": true when the sheet was stored (the dialog then closes).
    bool BitBtn1Click();
    // "Копиране на предходен".
    void BitBtn2Click();
    // The close-up of the term's and the birth's calendars: the picked date is the sheet's.
    void DateTimePicker2CloseUp();
    void DateTimePicker1CloseUp();

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void display();
    void collect();

    QPointer<TMDIChild> owner_;
    SickLeaveSheet sheet_;
    QButtonGroup* kind_;
    bool unreadable_ = false;
};

// "Бланка": the dialog of the record's sheet (brought forward when open); refuses without the "болничен лист" mark.
void openSickLeaveSheet(TMDIChild& owner);

}  // namespace quorvel
