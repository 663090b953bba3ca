// The doctor window offscreen: controls by name, the personal-number and digit fields, the region picker, and
// "Запис".
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include "PracticeFixture.h"
#include "patients/DoctForm.h"

using namespace quorvel;

namespace {

// Each test starts with the window open for user 7, who has no DOCTORS row yet. The code tables
// hold one row each, so entry 0 of the region and fund combos is the seeded row, with code 02 in
// both, and municipality code 01 is the one that can be found.
class DoctFormTest : public test::PracticeTest {
protected:
    void SetUp() override
    {
        PracticeTest::SetUp();
        execute("INSERT INTO USERS (USER_ID, USER_NAME) VALUES (7, 'doc')");
        execute("INSERT INTO HEALTREGCODES (HELT_REG_ID, HELT_REG_COD, HELT_REG_NAME) VALUES (1, '02', 'Бургас')");
        execute("INSERT INTO RZOKCODES (RZOK_ID, RZOK_COD, RZOK_NAME) VALUES (1, '02', 'Бургас')");
        execute("INSERT INTO OBSHINACODES (OBSHINA_ID, OBSHINA_COD, OBSHINA_NAME) VALUES (1, '01', 'Айтос')");
        // Opened after the inserts, so that the user and the code rows are already there when the
        // window looks for them.
        form = TDoctForm::open(&mainWindow, dm, 7);
    }
    template <class T = QLineEdit>
    T* control(const char* name)
    {
        return test::child<T>(form, name);
    }

    QWidget mainWindow;
    // Not an owner: the window is a child of mainWindow, which deletes it. A second open destroys
    // the old window, so this pointer must be set again from the result.
    TDoctForm* form = nullptr;
};

}  // namespace

TEST_F(DoctFormTest, OpensOnceUnderItsNameWithTheUsersRowInEditing)
{
    EXPECT_EQ(form->objectName(), QStringLiteral("DoctorsForm"));
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Лекар"));
    EXPECT_TRUE(form->isVisible());
    // User 7 has no row to edit, so opening starts a new one instead of going to Edit.
    EXPECT_EQ(dm.Doctors.state(), db::Table::State::Insert);
    // The results are dropped because finding each control by name and type is the whole check.
    for (const char* name : {"EgnEdit", "FirstNameEdit", "SecondNameEdit", "FamilyNameEdit", "UinEdit", "RegNumberEdit",
                             "ContractEdit", "ContractDateEdit", "SubstituteUinEdit", "SubstituteEgnEdit",
                             "SubstituteNameEdit", "PhoneEdit", "EmailEdit", "RegionEdit", "AddressEdit", "TownEdit",
                             "PracticeNameEdit", "PostCodeEdit", "PostBoxEdit"})
        control(name);
    for (const char* name : {"EgnEnchCheck", "MovingCheck", "ReplaceCheck", "HiredCheck"}) control<QCheckBox>(name);
    EXPECT_EQ(control<QComboBox>("FundCombo")->count(), 1);
    EXPECT_EQ(control<QComboBox>("RegionCombo")->itemText(0), QStringLiteral("Бургас"));
    EXPECT_TRUE(control("RegionEdit")->isReadOnly());

    // The menu command again: the older window goes, one window remains.
    QPointer<TDoctForm> older = form;
    form = TDoctForm::open(&mainWindow, dm, 7);
    // A QPointer turns null when its object is destroyed, so the older window is really gone here
    // and not just hidden.
    EXPECT_TRUE(older.isNull());
    EXPECT_EQ(mainWindow.findChildren<TDoctForm*>().size(), 1);
}

TEST_F(DoctFormTest, FieldsFilterWhatIsTyped)
{
    struct Case {
        const char* field;
        QString typed;
        QString kept;
    };
    const Case cases[] = {
        {"RegNumberEdit", "02a02-111", "0202111"},
        {"UinEdit", QStringLiteral("12б34"), "1234"},
        {"SubstituteUinEdit", "12 34", "1234"},
        {"SubstituteEgnEdit", "75 01", "7501"},
        {"EgnEdit", "75x04", "7504"},
    };
    for (const Case& c : cases) {
        QLineEdit* e = control(c.field);
        test::typeInto(e, c.typed);
        EXPECT_EQ(e->text(), c.kept) << c.field;
    }
    // What is typed reaches the row buffer at once, already filtered, before any save.
    EXPECT_EQ(dm.Doctors.bufferValue("REG_PROFF_NUM").toString(), "0202111");

    // An older substitute UIN with a blank is replaced by the next key press.
    control("SubstituteUinEdit")->setText("12 3");
    // The old text is dropped as a whole: the result is 9, not 1239.
    test::typeInto(control("SubstituteUinEdit"), "9");
    EXPECT_EQ(control("SubstituteUinEdit")->text(), "9");

    // The tenth digit of an impossible birth date empties the field and the row.
    test::typeInto(control("EgnEdit"), "310000");  // 31 April
    // The loop above left 7504 in the field and typing continues from there, which makes
    // 7504310000: month 04, day 31.
    EXPECT_TRUE(control("EgnEdit")->text().isEmpty());
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Грешно ЕГН! Невалидна дата на раждане.")});
    EXPECT_TRUE(dm.Doctors.bufferValue("PROFF_EGN").isNull());
}

TEST_F(DoctFormTest, TheRegionPickerWritesTheCodeAndSaveStoresTheRow)
{
    // Qt emits activated for a choice made by the user, not for setCurrentIndex, so the test emits
    // it to stand for a pick.
    Q_EMIT control<QComboBox>("RegionCombo")->activated(0);
    EXPECT_EQ(control("RegionEdit")->text(), "02");
    Q_EMIT control<QComboBox>("FundCombo")->activated(0);
    // Digits 1-2 (02) agree with the fund and digits 3-4 (01) name Айтос, so this number brings
    // the municipality notice and no fund warning.
    test::typeInto(control("RegNumberEdit"), "0201111001");
    test::typeInto(control("FamilyNameEdit"), QStringLiteral("Петров"));
    control<QCheckBox>("HiredCheck")->setChecked(true);
    control("ContractDateEdit")->setText("15.03.2024");

    // Nine digits: the birth date is never judged while typing, and it is the save that refuses
    // the number.
    test::typeInto(control("EgnEdit"), "750102001");
    control<QPushButton>("SaveButton")->click();
    EXPECT_EQ(messages.texts().last(), QStringLiteral("Некоректен ЕГН!"));
    EXPECT_EQ(peek("SELECT COUNT(*) FROM DOCTORS").toInt(), 0);

    // Cleared so that the exact comparison below sees the messages of the second save alone.
    messages.records.clear();
    // Completes the number to 7501020018. The weighted sum of the first nine digits is 63, and 63
    // mod 11 is 8, so no check-digit message joins the list.
    test::typeInto(control("EgnEdit"), "8");
    control<QPushButton>("SaveButton")->click();
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Според въведения код практиката е регистрирана в община :"
                                                           "Айтос, ако това не е така значи кодът Ви е сгрешен!")});
    // Joining with || gives NULL if one part is NULL, so one comparison proves that all five
    // columns were stored. The two 02 values come from the combos and the 1 from HiredCheck.
    EXPECT_EQ(peek("SELECT FAMILI_NAME || '|' || HELT_REG || '|' || LOC_RZOK || '|' || CONTRACT_DOC || '|' || USER_ID "
                   "FROM DOCTORS WHERE PROFF_EGN = '7501020018'")
                  .toString(),
              QStringLiteral("Петров|02|02|1|7"));
    EXPECT_EQ(peek("SELECT CONTRACT_DATE FROM DOCTORS").toDate(), QDate(2024, 3, 15));
    EXPECT_TRUE(form->isVisible());  // the window stays open
    EXPECT_EQ(control("FamilyNameEdit")->text(), QStringLiteral("Петров"));
}

TEST_F(DoctFormTest, TheContractDateTakesTheShortFormAndATextThatIsNoDateStoresNothing)
{
    const test::ProgramLocale bulgarian;
    Q_EMIT control<QComboBox>("RegionCombo")->activated(0);
    Q_EMIT control<QComboBox>("FundCombo")->activated(0);
    test::typeInto(control("RegNumberEdit"), "0201111001");
    test::typeInto(control("FamilyNameEdit"), QStringLiteral("Петров"));
    test::typeInto(control("EgnEdit"), "7501020018");
    // A day or month of one digit is accepted, as 5.3.2024 below shows; it is the two-digit year
    // that stops this save.
    test::typeInto(control("ContractDateEdit"), "15.3.24");
    control<QPushButton>("SaveButton")->click();
    ASSERT_FALSE(messages.texts().isEmpty());
    EXPECT_EQ(messages.texts().last(),
              QStringLiteral("Некоректна дата на договора „15.3.24“! Въведете я като дд.мм.гггг. Данните не са записани."));
    EXPECT_EQ(peek("SELECT COUNT(*) FROM DOCTORS").toInt(), 0);
    EXPECT_EQ(control("ContractDateEdit")->text(), "15.3.24");  // kept for the doctor to mend

    // Typing adds to what the field holds, so the refused text has to go first.
    control("ContractDateEdit")->clear();
    test::typeInto(control("ContractDateEdit"), "5.3.2024");
    // No other field is filled again: the refused save kept the rest of the row.
    control<QPushButton>("SaveButton")->click();
    EXPECT_EQ(peek("SELECT CONTRACT_DATE FROM DOCTORS").toDate(), QDate(2024, 3, 5));
    // After a save the field shows the stored date in full form, whatever form was typed.
    EXPECT_EQ(control("ContractDateEdit")->text(), "05.03.2024");
}
