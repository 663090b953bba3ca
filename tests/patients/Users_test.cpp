// The users window offscreen: its controls by name, the field filters, the close checks, and the add and
// remove tabs wired to the control files.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>

#include "PracticeFixture.h"
#include "patients/Users.h"
#include "platform/core/Folders.h"
#include "platform/core/PasswordHash.h"

using namespace quorvel;
using test::crlf;
using File = ControlFiles::File;

namespace {

// Drives a real TUsers window through its widgets, then checks what that left behind: the text in
// the fields, the row buffer of dm.Users, the USERS table read by query, and the raw DocName and
// Nastr files. Each test gets its own window, and the controls are reached by object name, so
// renaming one in the window breaks the lookup here. A test shows the window before it types or
// clicks, because once shown the dataset is open and the first tab is current. Recorded messages
// are compared as whole lists, so an extra one fails the test too.
class UsersWindowTest : public test::PracticeTest {
protected:
    // Line edits are the default because most lookups here want one; any other widget needs its
    // type named.
    template <class T = QLineEdit>
    T* control(const char* name)
    {
        return test::child<T>(&window, name);
    }

    // The base part of the fixture is built before this member and destroyed after it, so the
    // window never outlives what the base holds.
    TUsers window{&dm};
};

}  // namespace

TEST_F(UsersWindowTest, ControlsAreFoundByNameAndShowingSelectsTheFirstTab)
{
    EXPECT_EQ(window.objectName(), QStringLiteral("Users"));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Потребители"));
    for (const char* name : {"EgnEdit", "UserNameEdit", "PasswordEdit", "RightsEdit", "PhoneEdit", "EmailEdit",
                             "FirstNameEdit", "SecondNameEdit", "FamilyNameEdit", "NewFirstNameEdit", "NewSecondNameEdit",
                             "NewFamilyNameEdit", "NewUserNameEdit", "NewPasswordEdit", "NewEmailEdit"})
        control(name);
    EXPECT_EQ(control<QPushButton>("AddButton")->text(), QStringLiteral("Добавяне"));
    EXPECT_EQ(control<QPushButton>("RemoveButton")->text(), QStringLiteral("Премахни"));
    EXPECT_EQ(control<QPushButton>("ExitButton")->text(), QStringLiteral("Изход"));
    EXPECT_EQ(control<QGroupBox>("RegisteredUsers")->title(), QStringLiteral("Регистрирани потребители"));
    EXPECT_EQ(control("PasswordEdit")->echoMode(), QLineEdit::Password);
    EXPECT_EQ(control("NewPasswordEdit")->echoMode(), QLineEdit::Password);

    auto* tabs = control<QTabWidget>("PageControl1");
    ASSERT_EQ(tabs->count(), 3);
    EXPECT_EQ(tabs->tabText(0), QStringLiteral("Текущ потребител"));
    EXPECT_EQ(tabs->tabText(1), QStringLiteral("Добавяне на нов потребител"));
    EXPECT_EQ(tabs->tabText(2), QStringLiteral("Премахване"));
    // Moved off the first tab on purpose: with index 0 already current, the check after show()
    // would prove nothing.
    tabs->setCurrentIndex(2);
    window.show();
    EXPECT_EQ(tabs->currentIndex(), 0);
    EXPECT_TRUE(dm.Users.isOpen());
    window.hide();
}

TEST_F(UsersWindowTest, TypedCharactersOutsideAFieldsSetGoAtOnce)
{
    window.show();
    struct Case {
        const char* field;
        QString typed;
        QString kept;
    };
    // Typing "9Ж3" loses the 9 (above 4) and the letter, leaving "3"; the personal number loses
    // its Cyrillic letter, the space and the x, leaving "800101".
    const Case cases[] = {
        {"RightsEdit", "a", ""},
        {"RightsEdit", "5", ""},  // levels are 0 to 4
        {"RightsEdit", "9Ж3", "3"},
        {"EgnEdit", QStringLiteral("80а01 x01"), "800101"},
    };
    for (const Case& c : cases) {
        QLineEdit* e = control(c.field);
        e->clear();
        test::typeInto(e, c.typed);
        EXPECT_EQ(e->text(), c.kept) << c.field << " " << c.typed.toStdString();
        EXPECT_EQ(e->cursorPosition(), e->text().size());
    }
    // What the row holds is what the field shows.
    EXPECT_EQ(dm.Users.bufferValue("EGN").toString(), "800101");
    // The last RightsEdit case decides this value, so a case added after it changes the number
    // expected here.
    EXPECT_EQ(dm.Users.bufferValue("RIGHTS").toInt(), 3);
    // hide() sends no close event, so this half-filled row does not meet the checks that close()
    // runs.
    window.hide();
}

TEST_F(UsersWindowTest, ClosingChecksTheRowAndSavesItWithTheTypedPasswordHashed)
{
    window.show();
    test::typeInto(control("UserNameEdit"), "ivan");
    test::typeInto(control("PasswordEdit"), QStringLiteral("тайна"));
    test::typeInto(control("RightsEdit"), "2");
    // Nine digits, one short of a personal number, so that the first close is refused.
    test::typeInto(control("EgnEdit"), "800101000");
    test::typeInto(control("FirstNameEdit"), QStringLiteral("Иван"));

    // close() returns false when the window ignores the close event; the row must not have reached
    // the table either.
    EXPECT_FALSE(window.close());
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Некоректен ЕГН!")});
    EXPECT_EQ(peek("SELECT COUNT(*) FROM USERS").toInt(), 0);

    // Typed after the nine digits already there, giving 8001010001, the number the query below
    // looks for.
    test::typeInto(control("EgnEdit"), "1");
    EXPECT_TRUE(window.close());
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(peek("SELECT FIRST_NAME FROM USERS WHERE EGN = '8001010001'").toString(), QStringLiteral("Иван"));
    const QString stored = peek("SELECT U_PASSWORD FROM USERS").toString();
    // The hash is checked by verifying the typed password against it, not by comparing it with a
    // fixed text; the next check rules out the plain password being stored.
    EXPECT_TRUE(verifyPassword(QStringLiteral("тайна"), stored));
    EXPECT_NE(stored, QStringLiteral("тайна"));

    // Shown again: the saved row, and closing with nothing changed saves nothing and asks nothing.
    messages.records.clear();
    window.show();
    EXPECT_EQ(control("UserNameEdit")->text(), "ivan");
    EXPECT_TRUE(window.close());
    EXPECT_TRUE(messages.records.empty());
}

TEST_F(UsersWindowTest, TheAddAndRemoveTabsWorkOnTheControlFiles)
{
    // Inserted before the window is shown, so that the first tab has a current user whose name can
    // start the doctor list.
    execute("INSERT INTO USERS (USER_ID, USER_NAME, FIRST_NAME, FAMILI_NAME) VALUES (0, 'a', 'Иван', 'Петров')");
    // Nastr starts with the connected database alone. Line by line it pairs with DocName: the
    // first doctor with the first path, the second with the second.
    putRaw(File::Nastr, crlf({dbPath}));
    window.show();

    // DocName.txt missing: the new list starts with the current user of the first tab.
    control<QTabWidget>("PageControl1")->setCurrentIndex(1);
    control("NewFirstNameEdit")->setText(QStringLiteral("Мария"));
    control("NewFamilyNameEdit")->setText(QStringLiteral("Колева"));
    control("NewUserNameEdit")->setText("maria");
    control("NewPasswordEdit")->setText("p");
    control<QPushButton>("AddButton")->click();
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Поставянето на нов потребител приключи!")});
    EXPECT_EQ(raw(File::DocName), crlf({QStringLiteral("Иван Петров"), QStringLiteral("Мария Колева")}));
    // The new path joins first and family name without the space that DocName keeps between them.
    EXPECT_EQ(raw(File::Nastr), crlf({dbPath, Folders::dataDir() + QStringLiteral("/Sanvoro_МарияКолева.gdb")}));

    // The removal tab lists the doctors; the connected one stays, the other goes.
    control<QTabWidget>("PageControl1")->setCurrentIndex(2);
    QList<QRadioButton*> items = control<QGroupBox>("RegisteredUsers")->findChildren<QRadioButton*>();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[1]->text(), QStringLiteral("Мария Колева"));

    messages.records.clear();
    control<QPushButton>("RemoveButton")->click();  // nothing chosen: nothing happens
    EXPECT_TRUE(messages.records.empty());
    items = control<QGroupBox>("RegisteredUsers")->findChildren<QRadioButton*>();  // the list is filled again
    ASSERT_EQ(items.size(), 2);
    // The first button is Иван Петров, whose line in Nastr is dbPath, the connected database.
    items[0]->setChecked(true);
    control<QPushButton>("RemoveButton")->click();
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Не може да премахнете текущия потребител!")});

    // Fetched again for the same reason as before: buttons found before a click may have been
    // replaced by it.
    items = control<QGroupBox>("RegisteredUsers")->findChildren<QRadioButton*>();
    ASSERT_EQ(items.size(), 2);
    items[1]->setChecked(true);
    control<QPushButton>("RemoveButton")->click();
    // Both files lose their second line together, which keeps names and paths paired.
    EXPECT_EQ(raw(File::DocName), crlf({QStringLiteral("Иван Петров")}));
    EXPECT_EQ(raw(File::Nastr), crlf({dbPath}));
    // findChildren also counts widgets still waiting for deleteLater, so the old buttons must have
    // left the group box by now.
    EXPECT_EQ(control<QGroupBox>("RegisteredUsers")->findChildren<QRadioButton*>().size(), 1);
    window.hide();
}
