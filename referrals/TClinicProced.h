#pragma once
// "Направление за клинична процедура": the editor of the examination record's one referral for a clinical
// procedure, a tool window over the examination window that stays on top. "Запис" stores the talon (the first
// save inserts it and writes its key into the record's link), "Изход" or the close box asks about changes the
// talon does not hold yet.

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

#include "referrals/ClinicTalon.h"

class QButtonGroup;
class QComboBox;
class QDateEdit;
class QPushButton;
class QRadioButton;
class QGroupBox;

namespace quorvel {

class TMDIChild;

class TClinicProced : public QWidget {
    Q_OBJECT
public:
    // Opens on the talon of the record's link, or on a new one.
    explicit TClinicProced(TMDIChild& owner);
    ~TClinicProced() override;

    QDateEdit* DateTimePicker1;
    QGroupBox* RadioGroup1;
    QRadioButton *Emergency, *Planned;
    QComboBox* ComboBox1;
    QPushButton *BitBtn1, *BitBtn2;

    // The talon's key; -1 while it is not stored.
    int TalonId() const;
    // What the form shows now.
    ClinicTalonInput shown() const;
    bool TalonChanged() const;

    // "Запис". True when the talon was stored.
    bool BitBtn1Click();

    // The answer to the close question; a test puts its own in place of the message box.
    enum class CloseAnswer { Save, Drop, Stay };
    static std::function<CloseAnswer(QWidget* parent)>& closeQuestion();

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void display(const ClinicTalonInput& in);

    QPointer<TMDIChild> owner_;
    ClinicTalon talon_;
    QButtonGroup* marks_;
};

// The "Клинична процедура" button of the referral area: checks the record, then opens the editor or brings the
// open one forward.
void openClinicProcedure(TMDIChild& owner);

}  // namespace quorvel
