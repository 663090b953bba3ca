// The doctor record: the personal number as it is typed, the registration-number warnings, and the save.
#include <gtest/gtest.h>

#include "PracticeFixture.h"
#include "patients/DoctorRecord.h"

using namespace quorvel;

namespace {

// The two texts tell which part failed: month 13 gives this one, while day 31 in April gives the
// next.
const QString kMonth = QStringLiteral("Грешно ЕГН! Невалиден месец на раждане.");
const QString kDate = QStringLiteral("Грешно ЕГН! Невалидна дата на раждане.");
const QString kFundWarning =
    QStringLiteral("Първите две цифри от Регистрационния номер вероятно са грешни! Не отговарят на посочената РЗОК!");
const QString kNoMunicipality = QStringLiteral("Кодът на практиката е сгрешен в часта код на община!");
// This notice also comes for a correct number, since it asks the doctor to confirm the
// municipality found. A clean save therefore still leaves one message.
QString municipality(const QString& name)
{
    return QStringLiteral("Според въведения код практиката е регистрирана в община :") + name +
           QStringLiteral(", ако това не е така значи кодът Ви е сгрешен!");
}

// Gives each test two users without doctor rows and three municipality codes, two of which
// overlap. The record is not in editing until a test calls startEditing, and the values set after
// that stay in the row buffer until save.
class DoctorRecordTest : public test::PracticeTest {
protected:
    void SetUp() override
    {
        PracticeTest::SetUp();
        execute("INSERT INTO USERS (USER_ID, USER_NAME, EGN) VALUES (7, 'doc', '8001010001')");
        // A second user, so that a doctor row with the same personal number can belong to somebody
        // else.
        execute("INSERT INTO USERS (USER_ID, USER_NAME, EGN) VALUES (8, 'other', '8001010002')");
        // Table order is key order; two municipalities begin with "02" and the first one counts.
        execute("INSERT INTO OBSHINACODES (OBSHINA_ID, OBSHINA_COD, OBSHINA_NAME) VALUES (1, '01', 'Благоевград')");
        execute("INSERT INTO OBSHINACODES (OBSHINA_ID, OBSHINA_COD, OBSHINA_NAME) VALUES (2, '0201', 'Бургас')");
        execute("INSERT INTO OBSHINACODES (OBSHINA_ID, OBSHINA_COD, OBSHINA_NAME) VALUES (3, '02', 'Айтос')");
    }

    // A well-formed record for user 7: fund 02, municipality 02, valid ЕГН.
    void fillValid(DoctorRecord& r)
    {
        // Needs startEditing first, because the values go into the row being edited.
        r.setValue("PROFF_EGN", validEgn);
        r.setValue("FIRST_NAME", QStringLiteral("Петър"));
        r.setValue("FAMILI_NAME", QStringLiteral("Петров"));
        // Digits 1-2 match LOC_RZOK and digits 3-4 find Бургас, so saving these values gives the
        // municipality notice and nothing else.
        r.setValue("REG_PROFF_NUM", "0202111001");
        r.setValue("LOC_RZOK", "02");
    }

    const QString validEgn = QStringLiteral("7501020018");  // check digit right
    // Works on the tables of dm, so a second DoctorRecord made from the same dm shares their state
    // and rows.
    DoctorRecord record{dm};
};

}  // namespace

TEST_F(DoctorRecordTest, TheTypedPersonalNumberKeepsDigitsAndAtTenDigitsNeedsABirthDate)
{
    struct Case {
        const char* typed;
        const char* kept;
        QString message;  // empty: none
    };
    // Months 41-52 mean a birth from 2000 on: 0541010000 is January 2005, and 0042290000 is 29
    // February 2000. The check digit is not judged while typing: 8802290000 passes although its
    // sum, 159 mod 11, asks for a 5 at the end.
    const Case cases[] = {
        {"", "", {}},
        {"75a", "75", {}},               // a letter goes at once
        {"7513", "7513", {}},            // month 13 is not judged before the tenth digit
        {"75 01-02", "750102", {}},
        {"7501020018", "7501020018", {}},
        {"7513010000", "", kMonth},      // month 13
        {"7500010000", "", kMonth},      // month 0
        {"7553010000", "", kMonth},      // month 53
        {"7504310000", "", kDate},       // 31 April
        {"7501000000", "", kDate},       // day 0
        {"8802290000", "8802290000", {}},  // 29 February of a leap year
        {"8502290000", "", kDate},         // 29 February of any other year
        {"0541010000", "0541010000", {}},  // born 2005: months 41-52
        {"0042290000", "0042290000", {}},  // 29 February 2000
        {"0142290000", "", kDate},         // 29 February 2001
        {"1552310000", "1552310000", {}},  // 31 December 2015
        {"7522010000", "", kMonth},      // month 22 names no month
    };
    for (const Case& c : cases) {
        messages.records.clear();
        // Starts as true so that a call which leaves the flag unset fails the cases where nothing
        // is emptied.
        bool emptied = true;
        EXPECT_EQ(DoctorRecord::acceptTypedEgn(QString::fromLatin1(c.typed), &emptied), QString::fromLatin1(c.kept))
            << c.typed;
        // The flag reports a rejected number, not an empty result: the empty input gives an empty
        // text with the flag false.
        EXPECT_EQ(emptied, !c.message.isEmpty()) << c.typed;
        if (c.message.isEmpty()) {
            EXPECT_TRUE(messages.records.empty()) << c.typed;
        } else {
            // ASSERT leaves the test here on a wrong count, so records[0] below is not read from
            // an empty list.
            ASSERT_EQ(messages.records.size(), 1u) << c.typed;
            EXPECT_EQ(messages.records[0].caption, QStringLiteral("Внимание"));
            EXPECT_EQ(messages.records[0].text, c.message) << c.typed;
        }
    }
}

TEST_F(DoctorRecordTest, RegistrationNumberWarnings)
{
    struct Case {
        const char* regNumber;
        const char* fund;
        QStringList warnings;
    };
    // A municipality matches when its code begins with digits 3-4 of the number. For 0202111001
    // that is 02, which fits both 0201 and 02, and the row with the lower key wins. The fund
    // warning comes first when both apply. Equal texts are not enough to avoid it: "0" with fund
    // "0" still warns, because the two digits are not there.
    const Case cases[] = {
        {"0202111001", "02", {municipality(QStringLiteral("Бургас"))}},  // first "02…" in table order
        {"0201111001", "02", {municipality(QStringLiteral("Благоевград"))}},
        {"0202111001", "22", {kFundWarning, municipality(QStringLiteral("Бургас"))}},
        {"0202111001", "", {kFundWarning, municipality(QStringLiteral("Бургас"))}},
        {"0299111001", "02", {kNoMunicipality}},
        {"020", "02", {kNoMunicipality}},  // too short to hold a municipality code
        {"0", "0", {kFundWarning, kNoMunicipality}},
        {"", "", {kFundWarning, kNoMunicipality}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(record.registrationWarnings(QString::fromLatin1(c.regNumber), QString::fromLatin1(c.fund)), c.warnings)
            << c.regNumber << " / " << c.fund;
}

TEST_F(DoctorRecordTest, ANewRecordIsSavedForTheUserAfterTheWarnings)
{
    // User 7 has no doctor row yet, so this begins an insert.
    record.startEditing(7);
    EXPECT_EQ(dm.Doctors.state(), db::Table::State::Insert);
    EXPECT_TRUE(dm.SIMP.isOpen());
    fillValid(record);
    record.setValue("REG_PROFF_NUM", "0299111001");  // no such municipality: only a warning

    ASSERT_EQ(record.save(7), DoctorRecord::SaveResult::Saved);
    EXPECT_EQ(messages.texts(), QStringList{kNoMunicipality});
    EXPECT_EQ(peek("SELECT USER_ID FROM DOCTORS WHERE PROFF_EGN = ?", {validEgn}).toInt(), 7);
    // The test sets no PROFF_ID, so a positive key shows that one was assigned on the way to the
    // table.
    EXPECT_GT(peek("SELECT PROFF_ID FROM DOCTORS").toInt(), 0);
    EXPECT_FALSE(record.isEditing());
    EXPECT_TRUE(dm.DocTrans.isActive());  // started again for the next edit
    // The saved values can still be read after editing has ended, so a window can go on showing
    // them.
    EXPECT_EQ(record.value("FAMILI_NAME").toString(), QStringLiteral("Петров"));

    // Opening again finds the user's row and edits it in place.
    DoctorRecord again(dm);
    again.startEditing(7);
    EXPECT_EQ(dm.Doctors.state(), db::Table::State::Edit);
    again.setValue("TOWN", QStringLiteral("Бургас"));
    ASSERT_EQ(again.save(7), DoctorRecord::SaveResult::Saved);
    // One row after two saves: the second one updated the row found for user 7.
    EXPECT_EQ(peek("SELECT COUNT(*) FROM DOCTORS").toInt(), 1);
    EXPECT_EQ(peek("SELECT TOWN FROM DOCTORS").toString(), QStringLiteral("Бургас"));
}

TEST_F(DoctorRecordTest, ABadCheckDigitOnlyWarnsButAShortNumberSavesNothing)
{
    record.startEditing(7);
    fillValid(record);
    // The first nine digits sum to 63, and 63 mod 11 is 8, so a final 9 is wrong. The length is
    // right, and that is enough to save.
    record.setValue("PROFF_EGN", "7501020019");
    ASSERT_EQ(record.save(7), DoctorRecord::SaveResult::Saved);
    // The order matters: registration notices come before the messages about the personal number.
    EXPECT_EQ(messages.texts(), (QStringList{municipality(QStringLiteral("Бургас")), QStringLiteral("Некоректно ЕГН!")}));

    messages.records.clear();
    // The successful save ended editing, so the row has to be opened again before values are set.
    record.startEditing(7);
    record.setValue("PROFF_EGN", "750102001");
    record.setValue("TOWN", QStringLiteral("Варна"));
    EXPECT_EQ(record.save(7), DoctorRecord::SaveResult::ShortEgn);
    EXPECT_EQ(messages.texts().last(), QStringLiteral("Некоректен ЕГН!"));
    // Editing goes on after the refusal, so the number can be corrected, while the table keeps the
    // values of the earlier save.
    EXPECT_TRUE(record.isEditing());
    EXPECT_TRUE(peek("SELECT TOWN FROM DOCTORS").isNull());
    EXPECT_EQ(peek("SELECT PROFF_EGN FROM DOCTORS").toString(), "7501020019");
}

TEST_F(DoctorRecordTest, ARepeatedPersonalNumberIsRefusedEmptiedAndTheRestOfTheRowKept)
{
    // Stored before the record is opened and under user 8, so user 7 still starts with a new row
    // and the clash appears at save.
    execute("INSERT INTO DOCTORS (PROFF_ID, USER_ID, PROFF_EGN) VALUES (0, 8, ?)", {validEgn});
    record.startEditing(7);
    fillValid(record);
    record.setValue("TOWN", QStringLiteral("Бургас"));

    ASSERT_EQ(record.save(7), DoctorRecord::SaveResult::Refused);
    EXPECT_EQ(messages.texts().last(), QStringLiteral("Вече съществува лекар с това ЕГН!"));
    // Committed and read again: the other doctor's row is in the table...
    EXPECT_EQ(dm.Doctors.rowCount(), 1);
    EXPECT_TRUE(dm.DocTrans.isActive());
    // ...and what was typed is still there to correct, without the repeated number.
    EXPECT_TRUE(record.isEditing());
    // Just the repeated number is emptied; the town typed with it survives the reread of the
    // table.
    EXPECT_TRUE(record.value("PROFF_EGN").toString().isEmpty());
    EXPECT_EQ(record.value("TOWN").toString(), QStringLiteral("Бургас"));
    EXPECT_EQ(peek("SELECT COUNT(*) FROM DOCTORS WHERE USER_ID = 7").toInt(), 0);

    messages.records.clear();
    // A different number with a right check digit: the sum is 69, and 69 mod 11 is 3.
    record.setValue("PROFF_EGN", "7501020023");
    // Saved without another startEditing, which shows that the row kept after the refusal is still
    // a working insert for user 7.
    ASSERT_EQ(record.save(7), DoctorRecord::SaveResult::Saved);
    EXPECT_EQ(peek("SELECT TOWN FROM DOCTORS WHERE USER_ID = 7").toString(), QStringLiteral("Бургас"));
}
