/*
 * Builds the users window and passes its input on. Typing on the first page goes straight into the
 * edit buffer of the shared Users table, except for the password, which is held back in the
 * window. Closing the window is what saves the row, through UserAdmin, and a failed save keeps the
 * window open. The other two pages hand their input to UserAdmin at once on a button press.
 * Showing the window opens the table if needed and loads the row, which also forgets any typed
 * password.
 */
#include "patients/Users.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QVBoxLayout>

#include "patients/ControlFiles.h"
#include "patients/FieldFilters.h"
#include "patients/UserAdmin.h"
#include "platform/ui/NamedWidgets.h"
#include "shell/CommonVar.h"
#include "shell/DataModule1.h"
#include "shell/FormRegistry.h"

namespace quorvel {

namespace {

// Levels run from 0 to 4. Together with the field's length of 1, this leaves fieldEdited with a
// single digit or nothing to convert.
bool isLevelDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('4'); }

}  // namespace

TUsers::TUsers(TDataModule1* dm, QWidget* parent) : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint), dm_(dm)
{
    setObjectName(QStringLiteral("Users"));
    setWindowTitle(QStringLiteral("Потребители"));

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));

    // --- the current user ---
    auto* current = new QWidget;
    current->setObjectName(QStringLiteral("TabSheet1"));
    EgnEdit = ui::lineEdit(current, "EgnEdit", 10);
    UserNameEdit = ui::lineEdit(current, "UserNameEdit", 60);
    PasswordEdit = ui::lineEdit(current, "PasswordEdit", 200);
    maskWithHash(PasswordEdit);
    RightsEdit = ui::lineEdit(current, "RightsEdit", 1);
    PhoneEdit = ui::lineEdit(current, "PhoneEdit", 20);
    EmailEdit = ui::lineEdit(current, "EmailEdit", 80);
    FirstNameEdit = ui::lineEdit(current, "FirstNameEdit", 60);
    SecondNameEdit = ui::lineEdit(current, "SecondNameEdit", 60);
    FamilyNameEdit = ui::lineEdit(current, "FamilyNameEdit", 60);
    keepOnly(EgnEdit, isPlainDigit);
    keepOnly(RightsEdit, isLevelDigit);
    auto* currentForm = new QFormLayout(current);
    currentForm->addRow(QStringLiteral("ЕГН"), EgnEdit);
    currentForm->addRow(QStringLiteral("Потребител"), UserNameEdit);
    currentForm->addRow(QStringLiteral("Парола"), PasswordEdit);
    currentForm->addRow(QStringLiteral("Ниво"), RightsEdit);
    currentForm->addRow(QStringLiteral("тел."), PhoneEdit);
    currentForm->addRow(QStringLiteral("Имейл"), EmailEdit);
    currentForm->addRow(QStringLiteral("Име"), FirstNameEdit);
    currentForm->addRow(QStringLiteral("Презиме"), SecondNameEdit);
    currentForm->addRow(QStringLiteral("Фамилия"), FamilyNameEdit);
    const std::pair<QLineEdit*, const char*> bound[] = {
        {EgnEdit, "EGN"},       {UserNameEdit, "USER_NAME"},   {PasswordEdit, "U_PASSWORD"},
        {RightsEdit, "RIGHTS"}, {PhoneEdit, "PHONE"},          {EmailEdit, "EMAIL"},
        {FirstNameEdit, "FIRST_NAME"}, {SecondNameEdit, "SECOND_NAME"}, {FamilyNameEdit, "FAMILI_NAME"},
    };
    // textEdited fires only for the user's changes, not for setText, so filling the fields in
    // loadCurrentRow does not put the table into edit. The lambda keeps its own copies of the
    // pointer and the column, since bound ends with the constructor.
    for (const auto& [edit, column] : bound) {
        const QString col = QLatin1String(column);
        QLineEdit* e = edit;
        connect(e, &QLineEdit::textEdited, this, [this, e, col] { fieldEdited(e, col); });
    }
    for (QLineEdit* e : {FirstNameEdit, SecondNameEdit, FamilyNameEdit}) switchToCyrillicOnEnter(e);

    // --- a new user ---
    auto* adding = new QWidget;
    adding->setObjectName(QStringLiteral("TabSheet2"));
    NewFirstNameEdit = ui::lineEdit(adding, "NewFirstNameEdit", 60);
    NewSecondNameEdit = ui::lineEdit(adding, "NewSecondNameEdit", 60);
    NewFamilyNameEdit = ui::lineEdit(adding, "NewFamilyNameEdit", 60);
    NewUserNameEdit = ui::lineEdit(adding, "NewUserNameEdit", 60);
    NewPasswordEdit = ui::lineEdit(adding, "NewPasswordEdit", 100);
    maskWithHash(NewPasswordEdit);
    NewEmailEdit = ui::lineEdit(adding, "NewEmailEdit", 80);
    for (QLineEdit* e : {NewFirstNameEdit, NewSecondNameEdit, NewFamilyNameEdit}) switchToCyrillicOnEnter(e);
    AddButton = new QPushButton(QStringLiteral("Добавяне"), adding);
    AddButton->setObjectName(QStringLiteral("AddButton"));
    auto* addForm = new QFormLayout;
    addForm->addRow(QStringLiteral("Име"), NewFirstNameEdit);
    addForm->addRow(QStringLiteral("Презиме"), NewSecondNameEdit);
    addForm->addRow(QStringLiteral("Фамилия"), NewFamilyNameEdit);
    addForm->addRow(QStringLiteral("Потребител"), NewUserNameEdit);
    addForm->addRow(QStringLiteral("Парола"), NewPasswordEdit);
    addForm->addRow(QStringLiteral("Имейл"), NewEmailEdit);
    auto* addBox = new QVBoxLayout(adding);
    addBox->addLayout(addForm);
    addBox->addStretch(1);
    addBox->addWidget(AddButton, 0, Qt::AlignRight);
    connect(AddButton, &QPushButton::clicked, this, &TUsers::addUser);

    // --- removing a user ---
    auto* removing = new QWidget;
    removing->setObjectName(QStringLiteral("TabSheet3"));
    RegisteredUsers = new QGroupBox(QStringLiteral("Регистрирани потребители"), removing);
    RegisteredUsers->setObjectName(QStringLiteral("RegisteredUsers"));
    auto* listHolder = new QWidget;
    userList_ = new QVBoxLayout(listHolder);
    // This stretch stays last: fillRemovalList inserts the choices at positions 0, 1, 2 and so on,
    // before it, which keeps them at the top.
    userList_->addStretch(1);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(listHolder);
    scroll->setFocusPolicy(Qt::NoFocus);  // Tab goes to the users' choices in it, not to the area
    (new QVBoxLayout(RegisteredUsers))->addWidget(scroll);
    userChoice_ = new QButtonGroup(this);
    RemoveButton = new QPushButton(QStringLiteral("Премахни"), removing);
    RemoveButton->setObjectName(QStringLiteral("RemoveButton"));
    auto* removeBox = new QVBoxLayout(removing);
    removeBox->addWidget(RegisteredUsers, 1);
    removeBox->addWidget(RemoveButton, 0, Qt::AlignRight);
    connect(RemoveButton, &QPushButton::clicked, this, &TUsers::removeUser);

    PageControl1->addTab(current, QStringLiteral("Текущ потребител"));
    PageControl1->addTab(adding, QStringLiteral("Добавяне на нов потребител"));
    PageControl1->addTab(removing, QStringLiteral("Премахване"));
    // Index 2 is the third addTab call above, so reordering the pages means changing it. The list
    // is read again each time the page is chosen, so a user just added on the second page shows
    // up.
    connect(PageControl1, &QTabWidget::currentChanged, this, [this](int index) {
        if (index == 2) fillRemovalList();
    });

    ExitButton = new QPushButton(QStringLiteral("Изход"), this);
    ExitButton->setObjectName(QStringLiteral("ExitButton"));
    connect(ExitButton, &QPushButton::clicked, this, &QWidget::close);

    auto* box = new QVBoxLayout(this);
    box->addWidget(PageControl1, 1);
    box->addWidget(ExitButton, 0, Qt::AlignRight);
    resize(580, 420);
}

// The pointer given to the constructor wins, else the registry is asked; the result can be null,
// which the callers test before use.
TDataModule1* TUsers::dataModule() const
{
    return dm_ ? dm_ : FormRegistry::instance().get<TDataModule1>(QStringLiteral("DataModule1"));
}

void TUsers::showEvent(QShowEvent* e)
{
    PageControl1->setCurrentIndex(0);
    if (TDataModule1* dm = dataModule(); dm && dm->SanvoroDB.isConnected() && !dm->Users.isOpen()) dm->Users.open();
    loadCurrentRow();
    centreOnMainWindow(this);
    QWidget::showEvent(e);
}

void TUsers::loadCurrentRow()
{
    TDataModule1* dm = dataModule();
    // Once a row is loaded, the password field shows the stored value; without this reset the next
    // save would hash and write an old entry again.
    typedPassword_.reset();
    currentRow_ = -1;
    if (!dm || !dm->Users.isOpen()) return;
    db::Table& t = dm->Users;
    const bool editing = t.state() == db::Table::State::Edit || t.state() == db::Table::State::Insert;
    // The logged-in user's row when it is listed, else the first row.
    if (editing) currentRow_ = t.editRow();
    else if (t.rowCount() > 0) currentRow_ = std::max(0, t.findKey(CommonVar.UserId));
    auto shown = [&](const char* column) {
        const QString col = QLatin1String(column);
        return (editing ? t.bufferValue(col) : t.value(currentRow_, col)).toString();
    };
    EgnEdit->setText(shown("EGN"));
    UserNameEdit->setText(shown("USER_NAME"));
    PasswordEdit->setText(shown("U_PASSWORD"));
    RightsEdit->setText(shown("RIGHTS"));
    PhoneEdit->setText(shown("PHONE"));
    EmailEdit->setText(shown("EMAIL"));
    FirstNameEdit->setText(shown("FIRST_NAME"));
    SecondNameEdit->setText(shown("SECOND_NAME"));
    FamilyNameEdit->setText(shown("FAMILI_NAME"));
}

void TUsers::fieldEdited(QLineEdit* edit, const QString& column)
{
    TDataModule1* dm = dataModule();
    if (!dm || !dm->SanvoroDB.isConnected()) return;
    db::Table& t = dm->Users;
    if (!t.isOpen()) t.open();
    // The first keystroke starts the edit, or appends a row when none is loaded; later ones find
    // the table in Edit or Insert and just set their column.
    if (t.state() == db::Table::State::Browse) {
        if (currentRow_ >= 0 && currentRow_ < t.rowCount()) t.edit(currentRow_);
        else t.append();
    }
    const QString text = edit->text();
    // This has to come after the edit has started: with only the password changed, saveCurrentUser
    // would otherwise find no edit and store nothing.
    if (edit == PasswordEdit) {
        // Hashed once, when the row is saved; the typed text never reaches the row as it is.
        typedPassword_ = text;
        return;
    }
    QVariant value;
    // An emptied field becomes a null value rather than an empty text, and "3" in RIGHTS becomes
    // the number 3. An empty RIGHTS then fails the check on saving instead of being stored as
    // level 0.
    if (!text.isEmpty()) value = column == QLatin1String("RIGHTS") ? QVariant(text.toInt()) : QVariant(text);
    t.setValue(column, value);
}

void TUsers::closeEvent(QCloseEvent* e)
{
    TDataModule1* dm = dataModule();
    if (dm && dm->SanvoroDB.isConnected()) {
        UserAdmin admin(*dm);
        const auto result = admin.saveCurrentUser(typedPassword_);
        if (result == UserAdmin::SaveResult::CheckFailed || result == UserAdmin::SaveResult::Refused) {
            // A refused row may have lost its EGN in the buffer, so the field is read back to show
            // the same.
            if (result == UserAdmin::SaveResult::Refused)
                EgnEdit->setText(dm->Users.bufferValue(QStringLiteral("EGN")).toString());
            e->ignore();
            return;
        }
        // Loading again drops the typed password and shows the stored hash, so the plain text does
        // not stay in the closed window.
        if (result == UserAdmin::SaveResult::Saved) loadCurrentRow();
    }
    QWidget::closeEvent(e);
}

void TUsers::addUser()
{
    TDataModule1* dm = dataModule();
    if (!dm) return;
    NewUser user;
    user.firstName = NewFirstNameEdit->text();
    user.secondName = NewSecondNameEdit->text();
    user.familyName = NewFamilyNameEdit->text();
    user.userName = NewUserNameEdit->text();
    user.password = NewPasswordEdit->text();
    user.email = NewEmailEdit->text();
    // Taken from the first page as it stands now, including names typed but not saved yet;
    // UserAdmin uses it only when DocName.txt lists fewer than two names.
    const QString current = FirstNameEdit->text().trimmed() + QLatin1Char(' ') + FamilyNameEdit->text().trimmed();
    UserAdmin admin(*dm);
    if (admin.addUser(user, current) == UserAdmin::AddResult::Added) NewPasswordEdit->clear();
}

void TUsers::fillRemovalList()
{
    // buttons() returns a copy of the list, so removing from the group while looping is allowed.
    // Deleting a widget takes it out of its layout too.
    for (QAbstractButton* b : userChoice_->buttons()) {
        userChoice_->removeButton(b);
        delete b;
    }
    const QStringList names = UserAdmin::registeredUsers();
    for (int i = 0; i < names.size(); ++i) {
        auto* item = new QRadioButton(names[i]);
        item->setObjectName(QStringLiteral("RegisteredUser%1").arg(i + 1));
        // The id is the position in registeredUsers(), which is the index UserAdmin::removeUser
        // expects. A fresh list has no choice made, so checkedId() gives -1 until one is clicked.
        userChoice_->addButton(item, i);
        userList_->insertWidget(i, item);
    }
}

void TUsers::removeUser()
{
    TDataModule1* dm = dataModule();
    const int chosen = userChoice_->checkedId();
    if (dm && chosen >= 0) {
        UserAdmin admin(*dm);
        admin.removeUser(chosen);
    }
    // Refilled after a refusal too, since the control files decide what is listed; UserAdmin has
    // already shown any message.
    fillRemovalList();
}

}  // namespace quorvel
