#pragma once
// The users window "Потребители": the current user row of the connected main database, adding a user with a
// new pair of databases, and removing a user from the control files. Created at start, shown and hidden for
// the whole run. The rules live in UserAdmin; this window gathers the input and shows the rows.

#include <QWidget>
#include <optional>

class QButtonGroup;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QVBoxLayout;

namespace quorvel {

class TDataModule1;

class TUsers : public QWidget {
    Q_OBJECT
public:
    // dm: the data module to work on; the program's own one when null.
    explicit TUsers(TDataModule1* dm = nullptr, QWidget* parent = nullptr);

    QTabWidget* PageControl1;
    // "Текущ потребител": bound to the current row of the table Users.
    QLineEdit *EgnEdit, *UserNameEdit, *PasswordEdit, *RightsEdit, *PhoneEdit, *EmailEdit, *FirstNameEdit,
        *SecondNameEdit, *FamilyNameEdit;
    // "Добавяне на нов потребител"
    QLineEdit *NewFirstNameEdit, *NewSecondNameEdit, *NewFamilyNameEdit, *NewUserNameEdit, *NewPasswordEdit,
        *NewEmailEdit;
    QPushButton* AddButton;
    // "Премахване"
    QGroupBox* RegisteredUsers;
    QPushButton* RemoveButton;
    QPushButton* ExitButton;

    // Fills the removal tab from DocName.txt.
    void fillRemovalList();

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    TDataModule1* dataModule() const;
    void loadCurrentRow();
    void fieldEdited(QLineEdit* edit, const QString& column);
    void addUser();
    void removeUser();

    TDataModule1* dm_;
    int currentRow_ = -1;
    std::optional<QString> typedPassword_;
    QButtonGroup* userChoice_;
    QVBoxLayout* userList_;
};

}  // namespace quorvel
