#pragma once
// The window "Избор на лекар": lists the doctors of a shared installation and moves this workstation's main
// connection to the chosen doctor's database (shell/DoctorSwitch.h). Made at start and kept for the whole run;
// the menu command enables and shows it. It closes itself 3 seconds after a switch.

#include <QWidget>

#include "shell/DoctorSwitch.h"

class QButtonGroup;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class QVBoxLayout;

namespace quorvel {

class TDataModule1;

class TSwitchDBSec : public QWidget {
    Q_OBJECT
public:
    // The data module is dm, else the registry's "DataModule1".
    explicit TSwitchDBSec(QWidget* parent = nullptr, TDataModule1* dm = nullptr);

    QGroupBox* RadioGroup1;  // "Лекари"
    QLabel* Problem;         // why no doctor is offered, when the control files disagree
    QLineEdit* Edit1;        // the user's name
    QLineEdit* MaskEdit1;    // the user's password
    QPushButton* BitBtn1;    // "Превключване"
    QPushButton* BitBtn2;    // "Изход"
    QTimer* Timer1;

    static constexpr int CloseDelayMs = 3000;

    // Enables the window, reads the two lists and shows it centred on the main window.
    void open();
    void FormShow();
    void BitBtn1Click();
    void Timer1Timer();

    const DoctorDatabases& doctors() const { return doctors_; }
    int chosen() const;
    void choose(int index);
    // What the last press gave (tests).
    DoctorSwitch::Result lastResult() const { return last_; }

private:
    TDataModule1* dataModule() const;

    TDataModule1* dm_;
    QVBoxLayout* listLayout_;
    QButtonGroup* buttons_;
    DoctorDatabases doctors_;
    DoctorSwitch::Result last_ = DoctorSwitch::Result::NoConnection;
    bool busy_ = false;
};

}  // namespace quorvel
