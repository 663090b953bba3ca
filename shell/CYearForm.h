#pragma once
// The window "Текуща година": the working year of every report, kept in CommonVar.CurrentYear until the program
// ends (the next start begins with the calendar year again). Created on demand, owned by the main window under
// the name "CYearForm", freed when closed.

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace quorvel {

class TCYearForm : public QWidget {
    Q_OBJECT
public:
    static constexpr int kFirstYear = 2000;
    static constexpr int kLastYear = 2030;

    explicit TCYearForm(QWidget* parent = nullptr);

    // Frees an older "CYearForm" of the main window, creates the window owned by it and shows it centred.
    static TCYearForm* open(QWidget* mainWindow);

    QLabel* Label1 = nullptr;
    // The year box with its arrows: UpDown1 is the whole box, Edit1 its text field.
    QSpinBox* UpDown1 = nullptr;
    QLineEdit* Edit1 = nullptr;
    QPushButton* BitBtn1 = nullptr;  // "Изход"
    QPushButton* BitBtn2 = nullptr;  // "Запис"

    void FormShow();
    void BitBtn1Click();
    void BitBtn2Click();

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    // What was typed into the box that it could not take (a year outside the range): the box shows its last year
    // again once it loses the focus, and "Запис" says why nothing changes.
    QString refused_;
};

}  // namespace quorvel
