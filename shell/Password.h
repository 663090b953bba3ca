#pragma once
// The log-in window: sits on top of the main window from the start, translucent, until a user logs in. When
// several doctors share the installation it first offers the choice of doctor, which chooses the main
// database. "Вход" connects and readies that database, fills the program-wide state of the workstation, the
// practice, the user and the doctor, opens the menus the user may use and closes the window after 3 seconds.

#include <QDialog>
#include <QPointer>
#include <QStringList>
#include <optional>

#include "shell/DoctorList.h"

class QButtonGroup;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

namespace quorvel {

namespace db {
class Database;
}
class TDataModule1;
class TMainForm;

// The row of USERS whose USER_NAME is name and whose stored password the typed one verifies (a salted hash, or
// the plain text an older database kept); the first such row by USER_ID. Runs on CommQu: a server error reaches
// the caller.
struct UserMatch {
    qint32 userId = 0;
    QString storedPassword;
};
std::optional<UserMatch> findUser(TDataModule1& dm, const QString& name, const QString& password);
// The same check on another attachment (a database not yet taken into use), in a read-only transaction of its own.
std::optional<UserMatch> findUser(db::Database& database, const QString& name, const QString& password);

// Copies the workstation-independent practice settings of COMMONDATA into CommonVar (the switches, the keyboard
// layout, the tree setting and the proxy). Returns false when the shared SQL routine refused.
bool copyPracticeSettings(TDataModule1& dm);

class TPassword : public QDialog {
    Q_OBJECT
public:
    // The main window is the parent when it is a TMainForm, else the registry's "MainForm"; the data module is dm,
    // else the registry's "DataModule1".
    explicit TPassword(QWidget* parent = nullptr, TDataModule1* dm = nullptr);

    QGroupBox* RadioGroup1;
    QLabel* Label1;
    QLineEdit* Edit1;
    QLabel* Label2;
    QLineEdit* MaskEdit1;
    QPushButton* BitBtn1;
    QTimer* CloseTimer;

    // The window's handlers.
    void RadioGroup1Click(int index);
    void BitBtn1Click();
    void CloseTimerTimer();

    bool doctorChoiceShown() const { return choiceShown_; }
    const QString& chosenPath() const { return chosenPath_; }
    // The databases of the doctors offered, in their order (shell/DoctorList.h).
    const QStringList& paths() const { return paths_; }

    static constexpr int ChoiceHeight = 208;
    static constexpr int CloseDelayMs = 3000;

Q_SIGNALS:
    // A press of "Вход" whose user passed the check (whatever the doctor's record and period then allowed).
    void loggedIn();

protected:
    void closeEvent(QCloseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void FormCreate();
    void FormClose();
    TMainForm* mainForm() const;
    TDataModule1* dataModule() const;
    void logIn(TDataModule1& dm, TMainForm* main);
    void setUpDoctor(TDataModule1& dm, TMainForm* main);

    QPointer<TDataModule1> dm_;
    QButtonGroup* choiceButtons_ = nullptr;
    QString chosenPath_;
    QStringList paths_;
    bool choiceShown_ = false;
    bool busy_ = false;
    bool waitsForPeriod_ = false;  // logged in without an active contract period
};

}  // namespace quorvel
