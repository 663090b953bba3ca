// The patient card: the save with its stops and warnings, refusals by the database, the delete that asks
// first, the immunisation marks, the typing rules, the envelope letter's data, and the window offscreen.
#include "patients/PatientCard.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <functional>

#include "PracticeFixture.h"
#include "fixtures/RecordReads.h"
#include "patients/PatientForm.h"
#include "platform/db/StatementPlans.h"
#include "platform/db/Table.h"
#include "platform/text/Formats.h"
#include "platform/ui/LengthLimit.h"

using namespace quorvel;
using patients::ImmunisationMark;
using patients::ImmunisationSlots;
using SaveResult = PatientCard::SaveResult;

namespace {

// The expected texts are written out here in full and compared whole, so a change of one character
// in the card's wording fails the tests that use them.
const QString kBadEgn = QStringLiteral("Некоректно ЕГН!");
// The letter „Ж“ is part of this text, so it fits just the direction tested here: a number with an
// odd ninth digit (female) against a marked „М“.
const QString kSexMismatch = QStringLiteral(
    "Има несъответствие между ЕГН и маркиран пол! Според ЕГН полът е „Ж“. Да бъде ли записан пациентът с пол „Ж“? Ако "
    "полът е верен, натиснете „Отказ“ и поправете ЕГН.");
const QString kParentEgn = QStringLiteral("Некоректно ЕГН на родител!");
const QString kNoNumber = QStringLiteral("Не е попълнено нито ЕГН, нито идентификационен номер!");
const QString kBadCountry = QStringLiteral("Маркиран е идентификационен номер на чужденец. Грешен или липсващ код на държава!");
const QString kNoName = QStringLiteral("Липсва име на пациент!");
// The space after the exclamation mark belongs to the text; the comparison is exact, so trimming
// it here would fail the case.
const QString kRegBeforeBirth = QStringLiteral("Датата на регистрация не може да предхожда датата на раждане! ");
const QString kDuplicateEgn = QStringLiteral("Вече съществува пациент с това ЕГН!");
// The same wording is expected from two kinds of row: a new foreigner under a substitute number
// and a patient with a personal number of his own. In both the save is stopped before anything is
// written.
const QString kDuplicateForeigner = QStringLiteral("Вече съществува чужденец с този идентификационен номер!");
const QString kHasDocuments = QStringLiteral("Има издадени документи на това лице, за това то не може да бъде премахнато!");

// The length matters: identifierTyped() is tested with this text cut to 19 characters, which must
// not start a search, and with the whole of it, which must.
const QString kIdentA = QStringLiteral("DE000000000000000001");  // 20 characters
// Differs from the first identifier in its last character alone, so a comparison that stopped
// early would take the two for the same person.
const QString kIdentB = QStringLiteral("DE000000000000000002");

// Ties one card to the fixture's data module and recorded messages. The tests drive the card
// directly and then read the table through peek() and count(), so they check what was stored and
// not what the card believes. Each test gets a fresh object, hence a card that has opened nothing
// yet.
class PatientCardTest : public test::PracticeTest {
protected:
    // A change of structure made by another connection (the card's connection has not used the table yet).
    void ddl(const QString& sql)
    {
        // The connection lives for this one call. It is gone before the card reads the table, so a
        // test must call ddl() before it first opens the card.
        db::Database other;
        other.connect(dbPath);
        test::executeImmediate(other, sql);
    }
    // Counts the rows that match a condition. The condition is pasted into the SQL as it stands,
    // while the values for its question marks are bound in order from the list.
    int count(const QString& where, const QVariantList& params = {})
    {
        // The trailing space after WHERE keeps the keyword apart from the condition appended to
        // it.
        return peek(QStringLiteral("SELECT COUNT(*) FROM PATIENT WHERE ") + where, params).toInt();
    }
    // Inserts one stored patient past the card, so none of the card's checks apply, and returns
    // the key of the row. The key is read back by EGN, so the number must not be in the table
    // already.
    int insertPatient(const QString& egn, const QString& name, const QString& ident = QString())
    {
        // The sex is derived from the number, so the row does not contradict itself: 8012310028
        // has 2 as its ninth digit, which is even and gives „М“. An empty identifier is bound as
        // NULL and not as empty text, so rows without one do not look like holders of the same
        // identifier.
        execute("INSERT INTO PATIENT (PATIENT_ID, EGN, NAME, SEX, IDENT_NUM) VALUES (0, ?, ?, ?, ?)",
                {egn, name, patients::sexFromEgn(egn), ident.isEmpty() ? QVariant() : QVariant(ident)});
        return peek("SELECT PATIENT_ID FROM PATIENT WHERE EGN = ?", {egn}).toInt();
    }

    // Built on the data module of the base class, which exists by then because a base is
    // constructed before the members of a derived class.
    PatientCard card{dm};
};

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Save

TEST_F(PatientCardTest, SaveStopsWarnsAndStoresByTheCaseTable)
{
    // This number is repeated by a later case, which must then be refused by the database.
    insertPatient("8012310028", QStringLiteral("ПЕТЪР"));
    // Holds the second identifier, which the last case of the table tries to give to a new
    // foreigner.
    insertPatient("9001010000", QStringLiteral("ДЖОН"), kIdentB);

    using Values = std::vector<std::pair<const char*, QVariant>>;
    const QDate born(1990, 1, 1), reg(2020, 6, 1);
    // One row of the table: what is put on a fresh card, what the window would hand over with it,
    // and what must come of the save. The defaults describe a visible number field and a birth
    // date someone chose, so a case states just its differences.
    struct Case {
        const char* what;
        Values values;
        // The texts in the order they are shown. An empty list is a demand too: the save must then
        // say nothing.
        QStringList messages;
        SaveResult result;
        // For a saved case a null pointer demands that BORN_DATE is NULL, so a case that expects a
        // date must name it. For a case that is not saved the field is not looked at.
        const char* bornStored = nullptr;  // dd.MM.yyyy of the stored BORN_DATE
        // False stands for the card of a foreigner under a substitute number, where the field is
        // hidden.
        bool egnVisible = true;
        // The date in the birth picker. It matters when the number gives no date, and it is what
        // the registration date is compared with: a case picks 01.01.2021 with a registration of
        // 01.06.2020 and is stopped, although its number says 1975.
        QDate bornPicked = QDate(1990, 1, 1);
        // Stored unchanged by each saved case. Where the birth picker holds 02.01.2049 the
        // registration is set to the same day, so that the order of the two dates cannot stop that
        // case first.
        QDate regPicked = QDate(2020, 6, 1);
        bool bornChosen = true;  // false: the picker shows the stand-in date of a row without one
    };
    // The three pieces build one sentence: this opening, then the reason, then what became of the
    // date. Month 00 with a chosen date ends in „Записана е датата от полето“, month 13 without
    // one ends in „не е записана“.
    const QString noRealDate = QStringLiteral("ЕГН не съдържа действителна дата на раждане: ");
    const QString notStored = QStringLiteral(" Датата на раждане не е записана.");
    const QString pickedStored = QStringLiteral(" Записана е датата от полето „Дата на ражд.“.");
    // What the picker shows for a row without a date. The cases that pass it as the birth date
    // also set bornChosen to false; otherwise it would count as a real choice and be stored.
    const QDate today = QDate::currentDate();
    // The number's first six digits hold the date, with 40 added to the month for years from 2000:
    // 0544100047 is 10.04.2005 and 0552101247 is 10.12.2005. The last digit is a check: for
    // 7501020023 the weighted sum is 14+20+5+18+12 = 69, and 69 mod 11 = 3. So 7501020024 only
    // draws a warning, and 0500100040 passes the check (54 mod 11 = 10, written as 0) yet has no
    // month. The order of the cases counts: kIdentA is free until the foreigner under 0000000001
    // takes it.
    const Case cases[] = {
        {"valid", {{"EGN", "7501020023"}, {"NAME", QStringLiteral("ИВАН")}, {"SEX", QStringLiteral("М")}}, {}, SaveResult::Saved,
         "02.01.1975"},
        {"wrong check digit: warning, stored",
         {{"EGN", "7501020024"}, {"NAME", QStringLiteral("ИВАН")}, {"SEX", QStringLiteral("М")}}, {kBadEgn}, SaveResult::Saved,
         "02.01.1975"},
        {"nine digits: refused", {{"EGN", "750102002"}, {"NAME", QStringLiteral("ИВАН")}}, {kBadEgn}, SaveResult::Stopped},
        {"eleven characters never reach the field, ten with a letter inside are refused",
         {{"EGN", "75010a0023"}, {"NAME", QStringLiteral("ИВАН")}, {"SEX", QStringLiteral("М")}}, {kBadEgn},
         SaveResult::Stopped},
        {"ninth digit odd, sex М: the doctor takes the number's sex",
         {{"EGN", "7501020039"}, {"NAME", QStringLiteral("МАРИЯ")}, {"SEX", QStringLiteral("М")}}, {kSexMismatch},
         SaveResult::Saved, "02.01.1975"},
        {"lower-case sex letter matches",
         {{"EGN", "7504151238"}, {"NAME", QStringLiteral("МАРИЯ")}, {"SEX", QStringLiteral("ж")}}, {}, SaveResult::Saved,
         "15.04.1975"},
        {"foreigner's number: neither check digit nor sex, no birth date from it",
         {{"EGN", "7501020019"}, {"EGN_ENCH", 1}, {"NAME", QStringLiteral("ДЖОН")}, {"SEX", QStringLiteral("М")}}, {},
         SaveResult::Saved, "01.01.1990"},
        {"parent's number with a wrong check digit: warning, stored",
         {{"EGN", "0544100047"}, {"NAME", QStringLiteral("ДЕТЕ")}, {"SEX", QStringLiteral("М")}, {"PARENT_EGN", "7501020010"}},
         {kParentEgn}, SaveResult::Saved, "10.04.2005"},
        {"parent holds a foreigner's number: not checked",
         {{"EGN", "0552101247"}, {"NAME", QStringLiteral("ДЕТЕ")}, {"SEX", QStringLiteral("М")}, {"PARENT_EGN", "1234567890"},
          {"PARENT_EGN_ENCH", 1}},
         {}, SaveResult::Saved, "10.12.2005"},
        {"month 00 gives no date: the picked one stays, and the card says why",
         {{"EGN", "0500100040"}, {"NAME", QStringLiteral("ДЕТЕ")}, {"SEX", QStringLiteral("М")}},
         {noRealDate + QStringLiteral("месец 00 не съществува.") + pickedStored}, SaveResult::Saved, "01.01.1990"},
        {"month 13 and no date chosen: no birth date at all, never today",
         {{"EGN", "7513041249"}, {"NAME", QStringLiteral("ИВАН")}, {"SEX", QStringLiteral("М")}},
         {noRealDate + QStringLiteral("месец 13 не съществува.") + notStored}, SaveResult::Saved, nullptr, true, today,
         today, false},
        {"31 April and no date chosen",
         {{"EGN", "7504311249"}, {"NAME", QStringLiteral("ИВАН")}, {"SEX", QStringLiteral("М")}},
         {noRealDate + QStringLiteral("датата 31.04.1975 не съществува.") + notStored}, SaveResult::Saved, nullptr, true,
         today, today, false},
        {"29 February of a common year",
         {{"EGN", "8602291241"}, {"NAME", QStringLiteral("ИВАН")}, {"SEX", QStringLiteral("М")}},
         {noRealDate + QStringLiteral("датата 29.02.1986 не съществува.") + notStored}, SaveResult::Saved, nullptr, true,
         today, today, false},
        {"a date after today is no birth date either",
         {{"EGN", "4941011246"}, {"NAME", QStringLiteral("ИВАН")}, {"SEX", QStringLiteral("М")}},
         {noRealDate + QStringLiteral("01.01.2049 е след днешната дата.") + notStored}, SaveResult::Saved, nullptr, true,
         today, today, false},
        {"a future date handed over as the picker's is not stored either",
         {{"EGN", "4941021244"}, {"NAME", QStringLiteral("ИВАН")}, {"SEX", QStringLiteral("М")}},
         {noRealDate + QStringLiteral("02.01.2049 е след днешната дата.") + notStored}, SaveResult::Saved, nullptr, true,
         QDate(2049, 1, 2), QDate(2049, 1, 2)},
        {"the number's date when nobody chose one, and a past registration does not stop it",
         {{"EGN", "7504151243"}, {"NAME", QStringLiteral("ИВАН")}, {"SEX", QStringLiteral("М")}}, {}, SaveResult::Saved,
         "15.04.1975", true, today, QDate(2020, 6, 1), false},
        {"foreigner's number with no date chosen: none stored",
         {{"EGN", "7501020027"}, {"EGN_ENCH", 1}, {"NAME", QStringLiteral("ДЖОН")}, {"SEX", QStringLiteral("М")}}, {},
         SaveResult::Saved, nullptr, true, today, today, false},
        {"registration before the picked birth date, whatever the number says",
         {{"EGN", "7504151243"}, {"NAME", QStringLiteral("ИВАН")}, {"SEX", QStringLiteral("М")}}, {kRegBeforeBirth},
         SaveResult::Stopped, nullptr, true, QDate(2021, 1, 1), QDate(2020, 6, 1)},
        {"repeated personal number", {{"EGN", "8012310028"}, {"NAME", QStringLiteral("ПЕТЪР")}, {"SEX", QStringLiteral("М")}},
         {kDuplicateEgn}, SaveResult::Refused},
        {"neither number nor identifier", {{"NAME", QStringLiteral("ИВАН")}}, {kNoNumber}, SaveResult::Stopped},
        {"identifier without a country", {{"IDENT_NUM", kIdentA}, {"NAME", QStringLiteral("ДЖОН")}}, {kBadCountry},
         SaveResult::Stopped},
        {"identifier with country BG", {{"IDENT_NUM", kIdentA}, {"COUNTRY_NUM", "BG"}, {"NAME", QStringLiteral("ДЖОН")}},
         {kBadCountry}, SaveResult::Stopped},
        {"no first name", {{"EGN", "7501020023"}, {"FAMILI_NAME", QStringLiteral("ИВАНОВ")}}, {kNoName}, SaveResult::Stopped},
        {"foreigner with a substitute number, field hidden",
         {{"EGN", "0000000001"}, {"IDENT_NUM", kIdentA}, {"COUNTRY_NUM", "DE"}, {"NAME", QStringLiteral("ДЖОН")},
          {"SEX", QStringLiteral("Ж")}},
         {}, SaveResult::Saved, "01.01.1990", false},
        {"a new foreigner whose identifier is taken",
         {{"EGN", "0000000002"}, {"IDENT_NUM", kIdentB}, {"COUNTRY_NUM", "DE"}, {"NAME", QStringLiteral("ДЖОН")},
          {"SEX", QStringLiteral("М")}},
         {kDuplicateForeigner}, SaveResult::Stopped, nullptr, false},
    };

    // The cases share one table and one card. Rows saved by earlier cases stay, which is why later
    // ones may meet a number that is already stored.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The recorder keeps adding to its list, so it is emptied to leave just this case's texts.
        // No answer is queued for the question about the sex; that case expects Saved, so it
        // counts on an unanswered question being accepted.
        messages.records.clear();
        card.startNew();
        // Columns that a case does not name keep what startNew() put in the row, and the check of
        // the flags after the save relies on that.
        for (const auto& [column, value] : c.values) card.setValue(QLatin1String(column), value);
        // Read before the save, because a number refused as repeated is emptied on the card and
        // could not be looked up afterwards.
        const QString egn = card.value("EGN").toString();
        // A case that must store nothing can still use a number that is in the table: "no first
        // name" repeats 7501020023, stored by the first case. The count is therefore compared with
        // this one and not with zero.
        const int before = egn.isEmpty() ? 0 : count("EGN = ?", {egn});

        // The input carries what lives in the window and not in the row: the dates of the two
        // pickers, whether the number field can be seen and whether the birth date was chosen. The
        // child-register texts are left empty here.
        PatientCard::SaveInput in;
        in.bornDate = c.bornPicked;
        in.regDate = c.regPicked;
        in.egnVisible = c.egnVisible;
        in.bornDateChosen = c.bornChosen;
        const PatientCard::SaveOutcome out = card.save(in);

        // Compares the whole list, so a second message, a missing one or another order fails as
        // well as a wrong text.
        EXPECT_EQ(messages.texts(), c.messages);
        for (const auto& m : messages.records) EXPECT_EQ(m.caption, QStringLiteral("Внимание"));
        EXPECT_EQ(out.result, c.result);
        if (c.result == SaveResult::Saved) {
            EXPECT_FALSE(dm.Patient.isOpen());  // closed after the save
            // Exactly one row: the save inserted the patient, and did so once.
            EXPECT_EQ(count("EGN = ?", {egn}), 1);
            const QVariant born = peek("SELECT BORN_DATE FROM PATIENT WHERE EGN = ?", {egn});
            // The text form dd.MM.yyyy is compared, so a swapped day and month would show. In the
            // other branch even today's date is a failure, because the column must hold NULL.
            if (c.bornStored) EXPECT_EQ(text::shortDate(born.toDate()), QLatin1String(c.bornStored));
            else EXPECT_TRUE(born.isNull()) << born.toString().toStdString();
            EXPECT_EQ(peek("SELECT REG_DATE FROM PATIENT WHERE EGN = ?", {egn}).toDate(), c.regPicked);
            // These four values come from startNew(), as no case sets them: active, two flags off,
            // one on. Joining with || gives NULL as soon as one part is NULL, so a column left
            // without its default fails the comparison too.
            EXPECT_EQ(peek("SELECT PAT_ACTIV || '|' || DISPANS || '|' || FREE_OFCHARGE || '|' || ZOSL FROM PATIENT "
                           "WHERE EGN = ?",
                           {egn})
                          .toString(),
                      "1|0|0|1");
        } else {
            // Nothing reached the database and the row is still there to correct.
            if (!egn.isEmpty()) {
                // For the repeated number both counts are 1: the row stored at the start, and no
                // second one.
                EXPECT_EQ(count("EGN = ?", {egn}), before);
            }
            // A stopped or refused save must leave the card inserting, so that the doctor can
            // correct the row and press the button again. It is then discarded to give the next
            // case a fresh start.
            EXPECT_TRUE(card.isInserting());
            card.discard();
        }
    }
    // Looks for both malformed numbers once more after the whole table has run, in case a later
    // save had written a row left over from an earlier case.
    EXPECT_EQ(count("EGN = '750102002' OR EGN = '75010a0023'"), 0);
}

// The database, through its unique key on the number, is what finds the repetition, so the result
// is Refused and not Stopped. The card must survive the failed insert: just the number goes, the
// rest is kept, and the same row is then stored under another number.
TEST_F(PatientCardTest, RepeatedNumberEmptiesTheFieldAndTheRowCanBeSavedAfterCorrection)
{
    insertPatient("8012310028", QStringLiteral("ПЕТЪР"));
    card.startNew();
    card.setValue("EGN", "8012310028");
    card.setValue("NAME", QStringLiteral("ИВАН"));
    card.setValue("PHONE", "0888123456");
    // The order of the values is registration date, birth date, the two child-register texts and
    // the visibility of the number field. The two dates share a type, so swapping them would
    // compile.
    const auto out = card.save({QDate(2020, 1, 1), QDate(1980, 12, 31), {}, {}, true});
    EXPECT_EQ(out.result, SaveResult::Refused);
    // Tells the window that the number was taken off the card, apart from the result, since a
    // refusal for another reason must leave the number alone.
    EXPECT_TRUE(out.egnEmptied);
    EXPECT_TRUE(card.value("EGN").isNull());
    EXPECT_EQ(card.value("PHONE").toString(), "0888123456");  // the rest of what was typed stays

    messages.records.clear();
    card.setValue("EGN", "7501020023");
    // Saved without startNew() in between, which shows that the refused row can still be written.
    EXPECT_EQ(card.save({QDate(2020, 1, 1), QDate(1975, 1, 2), {}, {}, true}).result, SaveResult::Saved);
    EXPECT_TRUE(messages.texts().isEmpty());
    // The phone was typed before the refusal and not again, so finding it stored proves that the
    // row was carried over whole.
    EXPECT_EQ(peek("SELECT PHONE FROM PATIENT WHERE EGN = '7501020023'").toString(), "0888123456");
}

// Guards against taking any error of the database for a repeated EGN. A second unique key fails an
// insert and a trigger fails an update; in both the number must stay on the card and the message
// must carry the database's own reason.
TEST_F(PatientCardTest, OtherRefusalsAreToldAsWhatTheyAreNotAsARepeatedNumber)
{
    // A second unique key and a rule of the database that refuses a row.
    ddl("ALTER TABLE PATIENT ADD CONSTRAINT UQ_TEST_AMB_CARTA UNIQUE (AMB_CARTA)");
    // The exception has to exist before the trigger that raises it can be created.
    ddl("CREATE EXCEPTION E_TEST_REFUSED 'refused by a rule'");
    // Acts before an update alone, so the inserts of this test pass it, and raises just for the
    // phone '000', so the row can be opened for editing as usual.
    ddl("CREATE TRIGGER PATIENT_TEST_BU FOR PATIENT ACTIVE BEFORE UPDATE AS BEGIN "
        "IF (NEW.PHONE = '000') THEN EXCEPTION E_TEST_REFUSED; END");
    // The holder of card number A1, which the new patient below then repeats under a different
    // EGN.
    execute("INSERT INTO PATIENT (PATIENT_ID, EGN, NAME, SEX, AMB_CARTA) VALUES (0, '8012310028', 'ПЕТЪР', 'М', 'A1')");

    // Insert: the other unique key.
    card.startNew();
    card.setValue("EGN", "7501020023");
    card.setValue("NAME", QStringLiteral("ИВАН"));
    card.setValue("AMB_CARTA", "A1");
    auto out = card.save({QDate(2020, 1, 1), QDate(1975, 1, 2), {}, {}, true});
    EXPECT_EQ(out.result, SaveResult::Refused);
    // The breach is one of a unique key, like that of a repeated EGN, but of another key: the card
    // has to tell them apart by the constraint and not by the kind of error.
    EXPECT_FALSE(out.egnEmptied);
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_TRUE(messages.texts()[0].startsWith(QStringLiteral("Грешка при запис: "))) << messages.texts()[0].toStdString();
    // The name of the constraint comes from the database's text, so its presence shows that the
    // real cause reached the doctor.
    EXPECT_TRUE(messages.texts()[0].contains("UQ_TEST_AMB_CARTA"));
    EXPECT_EQ(card.value("EGN").toString(), "7501020023");
    EXPECT_TRUE(card.isInserting());
    // Changing the one disputed value is enough; everything else still stands on the card from
    // before the refusal.
    card.setValue("AMB_CARTA", "A2");
    EXPECT_EQ(card.save({QDate(2020, 1, 1), QDate(1975, 1, 2), {}, {}, true}).result, SaveResult::Saved);

    // Edit: a rule of the database.
    messages.records.clear();
    const int id = peek("SELECT PATIENT_ID FROM PATIENT WHERE EGN = '8012310028'").toInt();
    ASSERT_TRUE(card.startEdit(id));
    card.setValue("PHONE", "000");
    // The birth date handed over is the one in the number 8012310028, so nothing but the trigger
    // can stop this save.
    out = card.save({QDate(2020, 1, 1), QDate(1980, 12, 31), {}, {}, true});
    EXPECT_EQ(out.result, SaveResult::Refused);
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_TRUE(messages.texts()[0].contains("refused by a rule"));
    EXPECT_NE(messages.texts()[0], kDuplicateEgn);
    // A refused update leaves the card editing, as a refused insert leaves it inserting.
    EXPECT_TRUE(card.isEditing());
    // The stored phone is still NULL, as the row was inserted without one: the failed update left
    // no part of itself behind.
    EXPECT_EQ(peek("SELECT PHONE FROM PATIENT WHERE PATIENT_ID = ?", {id}), QVariant());
}

// An identifier is one person's, whichever way the card was opened and whatever the row holds as its number: another
// patient's row holding it stops the save, the card's own row does not.
TEST_F(PatientCardTest, AnIdentifierAnotherPatientHoldsStopsTheSaveOnEveryPath)
{
    // The holder of the identifier. The cases below try to give it to somebody else by each way of
    // opening a card.
    insertPatient("9001010000", QStringLiteral("ДЖОН"), kIdentA);
    const int substitute = insertPatient("0000000007", QStringLiteral("ДЖЕЙН"));
    const int numbered = insertPatient("7501020023", QStringLiteral("ИВАН"));
    execute("INSERT INTO PATIENT (PATIENT_ID, NAME) VALUES (0, 'БЕЗ НОМЕР')");
    // This row has no EGN, so insertPatient() and its lookup by number cannot be used; the name
    // serves to find the key.
    const int withoutNumber = peek("SELECT PATIENT_ID FROM PATIENT WHERE NAME = 'БЕЗ НОМЕР'").toInt();
    // The same foreigner appears twice, with the number field hidden and shown, because the search
    // for the identifier must not depend on how the card was opened.
    const struct {
        const char* what;
        int patient;  // 0: "Нов пациент"
        bool egnVisible;
    } cases[] = {
        {"a foreigner under a substitute number, from the examination window", substitute, false},
        {"the same foreigner opened from the patient list", substitute, true},
        {"a patient with a personal number", numbered, true},
        {"a patient without a personal number", withoutNumber, true},
        {"\"Нов пациент\" with the identifier alone", 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        messages.records.clear();
        if (c.patient) ASSERT_TRUE(card.startEdit(c.patient));
        else card.startNew();
        // All five cards are given a name, so that the missing-name stop cannot come first and
        // hide the one being tested.
        card.setValue("NAME", QStringLiteral("ДЖЕЙН"));
        if (!c.patient) card.setValue("SEX", QStringLiteral("Ж"));  // a new card has none
        card.setValue("IDENT_NUM", kIdentA);
        card.setValue("COUNTRY_NUM", "DE");
        // Stopped and not Refused: the card itself searches for the identifier before it writes,
        // and no error of the database is involved.
        EXPECT_EQ(card.save({QDate(2020, 1, 1), QDate(1990, 1, 1), {}, {}, c.egnVisible}).result, SaveResult::Stopped);
        EXPECT_EQ(messages.texts(), QStringList{kDuplicateForeigner});
        // Drops what was typed, so that the next case opens its row from the table.
        card.discard();
    }
    // Just the first holder is left with it: five attempts stored nothing.
    EXPECT_EQ(count("IDENT_NUM = ?", {kIdentA}), 1);

    // The card's own row holding the identifier is no other patient's.
    ASSERT_TRUE(card.startEdit(substitute));
    // The second identifier belongs to nobody in this test, so the row may take it and becomes the
    // rightful holder for the check that follows.
    card.setValue("IDENT_NUM", kIdentB);
    card.setValue("COUNTRY_NUM", "DE");
    // The second child-register text is no date, and Saved is expected all the same on this path
    // with the number field hidden. The first one, 01.02.2020, is read back from CH_REG_DATE at
    // the end of the test.
    ASSERT_EQ(card.save({QDate(2020, 1, 1), QDate(1990, 1, 1), "01.02.2020", "не е дата", false}).result,
              SaveResult::Saved);
    messages.records.clear();
    // Reopened, the row now holds the identifier itself. A search that did not leave out the
    // card's own row would find it and stop every later change to this patient.
    ASSERT_TRUE(card.startEdit(substitute));
    card.setValue("PHONE", "0888123456");
    // Here the number field is visible with 0000000007 in it, and still no message is expected
    // about its check digit or its month 00.
    EXPECT_EQ(card.save({QDate(2020, 1, 1), QDate(1990, 1, 1), "01.02.2020", {}, true}).result, SaveResult::Saved);
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();
    EXPECT_EQ(peek("SELECT PHONE FROM PATIENT WHERE PATIENT_ID = ?", {substitute}).toString(), "0888123456");
    // The child-register edits of a foreigner are kept as well.
    EXPECT_EQ(peek("SELECT CH_REG_DATE FROM PATIENT WHERE PATIENT_ID = ?", {substitute}).toDate(), QDate(2020, 2, 1));
}

// A new patient with a foreigner's identifier alone (no personal number typed) is a foreigner without a personal
// number: he is stored under a substitute number, which he keeps and nobody sees; a substitute number another
// patient took meanwhile gives way to the next.
TEST_F(PatientCardTest, ANewPatientWithOnlyAForeignersIdentifierIsStoredUnderASubstituteNumber)
{
    // The generator is set to a known place, so the numbers below can be predicted: 41 is offered
    // first, is held by the row inserted next, and gives way to 42.
    execute("ALTER SEQUENCE GEN_FOREIGNER_NUM RESTART WITH 40");
    insertPatient("0000000041", QStringLiteral("ДЖЕЙН"));  // the generator's next number, held since an earlier version
    card.startNew();
    card.setValue("NAME", QStringLiteral("ДЖЕЙН"));
    card.setValue("IDENT_NUM", kIdentA);
    card.setValue("COUNTRY_NUM", "DE");
    // Nothing tells her sex: none is assumed, and "Запис" names it.
    EXPECT_TRUE(card.value("SEX").isNull());
    // The stop for the missing sex leaves the card inserting, with name, identifier and country
    // still on it; the second attempt adds the sex and nothing else.
    const PatientCard::SaveOutcome unsexed = card.save({QDate(2020, 1, 1), QDate(1990, 1, 1), {}, {}, true});
    EXPECT_EQ(unsexed.result, SaveResult::Stopped);
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Не е посочен пол на пациента! Изберете „М“ или „Ж“ в полето "
                                                           "„пол“.")});
    // No row was written under a substitute number before the sex was found missing.
    EXPECT_EQ(count("IDENT_NUM = '" + kIdentA + "'"), 0);
    EXPECT_TRUE(card.isInserting());
    messages.records.clear();
    card.setValue("SEX", QStringLiteral("Ж"));
    const PatientCard::SaveOutcome out = card.save({QDate(2020, 1, 1), QDate(1990, 1, 1), {}, {}, true});
    EXPECT_EQ(out.result, SaveResult::Saved);
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();
    // The row holds 42 with „Ж“, although the ninth digit of 0000000042 is even. A substitute
    // number tells nothing about the sex, and the card neither corrects nor questions the one
    // chosen.
    EXPECT_EQ(peek("SELECT EGN || ' ' || SEX FROM PATIENT WHERE IDENT_NUM = ?", {kIdentA}).toString(),
              QStringLiteral("0000000042 Ж"));
    // Stays empty because the card showed no number before the save; there was nothing to replace,
    // just one to assign.
    EXPECT_FALSE(out.substituteReplaced.has_value());

    // A foreigner opened under a substitute number another workstation's patient holds by now.
    messages.records.clear();
    // Nobody holds 43 yet, so the card starts a new row under it. The other patient must be
    // inserted after this line: before it, the call would open his row for editing.
    card.startForEgn("0000000043");
    insertPatient("0000000043", QStringLiteral("ПЕТЪР"));
    card.setValue("NAME", QStringLiteral("МАРК"));
    card.setValue("SEX", QStringLiteral("М"));
    const PatientCard::SaveOutcome again = card.save({QDate(2020, 1, 1), QDate(1990, 1, 1), {}, {}, false});
    EXPECT_EQ(again.result, SaveResult::Saved);
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();
    // An ASSERT, because the next lines read through the optional and must not do so when it is
    // empty.
    ASSERT_TRUE(again.substituteReplaced.has_value());
    // The pair is the number the card was opened with and the one stored in its place. The caller
    // needs both, as it may still refer to the old one: 43 was taken, so 44 is the next.
    EXPECT_EQ(again.substituteReplaced->first, "0000000043");
    EXPECT_EQ(again.substituteReplaced->second, "0000000044");
    EXPECT_EQ(peek("SELECT NAME FROM PATIENT WHERE EGN = '0000000044'").toString(), QStringLiteral("МАРК"));
    // The patient who took 43 first keeps his row untouched; the replacement must not overwrite
    // him.
    EXPECT_EQ(peek("SELECT NAME FROM PATIENT WHERE EGN = '0000000043'").toString(), QStringLiteral("ПЕТЪР"));
}

// The sex a personal number holds is never stored against it: the doctor takes the number's, or goes back to mend
// the number (or the sex), and nothing is stored meanwhile.
TEST_F(PatientCardTest, ASexAgainstThePersonalNumberIsTakenFromTheNumberOrRefused)
{
    // Both answers to the same question on the same data: 4505057895 has 9 as its ninth digit,
    // which is odd and means „Ж“, while the card says „М“.
    for (const bool takeNumbers : {true, false}) {
        SCOPED_TRACE(takeNumbers ? "the number's sex taken" : "refused");
        // Removes what the pass with "yes" stored; otherwise the second pass would start with the
        // number already taken.
        execute("DELETE FROM PATIENT WHERE EGN = '4505057895'");
        messages.records.clear();
        // Queued before the save, which asks its question and takes the answer within the one
        // call.
        messages.answers = {takeNumbers};
        card.startNew();
        card.setValue("EGN", "4505057895");
        card.setValue("NAME", QStringLiteral("МАРИЯ"));
        card.setValue("SEX", QStringLiteral("М"));
        const PatientCard::SaveOutcome out = card.save({QDate(2020, 1, 1), QDate(1945, 5, 5), {}, {}, true});
        // Stops here when nothing was recorded, as the next line takes the first element.
        ASSERT_FALSE(messages.records.empty());
        EXPECT_EQ(messages.records[0].kind, ui::MessageRecord::Kind::Question);
        if (takeNumbers) {
            EXPECT_EQ(out.result, SaveResult::Saved);
            // The letter is also handed back, so that the window can show what was stored in place
            // of what was typed.
            EXPECT_EQ(out.sexFromEgn, QStringLiteral("Ж"));
            EXPECT_EQ(peek("SELECT SEX FROM PATIENT WHERE EGN = '4505057895'").toString(), QStringLiteral("Ж"));
        } else {
            EXPECT_EQ(out.result, SaveResult::Stopped);
            EXPECT_EQ(count("EGN = '4505057895'"), 0);
            // After a "no" the row is still open on the card, with the number and the sex there to
            // correct.
            EXPECT_TRUE(card.isInserting());
            card.discard();
        }
    }
}

// ---------------------------------------------------------------------------------------------------------
// One row read, one row written

TEST_F(PatientCardTest, EachOpenerReadsItsOwnRowThroughAnIndexNotTheRegister)
{
    // A register of some size: whatever reads it whole reads thousands of rows.
    test::executeImmediate(dm.SanvoroDB,
                           "EXECUTE BLOCK AS DECLARE i INTEGER = 1; BEGIN WHILE (i <= 3000) DO BEGIN "
                           "INSERT INTO PATIENT (PATIENT_ID, EGN, NAME) VALUES (10000 + :i, 7000000000 + :i * 7, 'ИМЕ' || :i); "
                           "i = i + 1; END END");
    // Stands outside the generated rows, so that a jump by identifier has to find a patient the
    // card was not on.
    const int foreigner = insertPatient("0000000004", QStringLiteral("ДЖОН"), kIdentA);
    // The generated row 1500 has the key 10000 + 1500 = 11500 and the number 7000000000 + 10500 =
    // 7000010500. The LL is needed, as the value does not fit in 32 bits.
    const QString egn1500 = QString::number(7000000000LL + 1500 * 7);
    // Each way of opening the card is a function, so the loop can measure all of them between the
    // same two readings.
    struct Case {
        const char* what;
        // A failed ASSERT inside one of these leaves just the lambda; the loop goes on, and the
        // checks after the call report the wrong row.
        std::function<void()> open;
        QString egn;      // the personal number the card then shows
        bool inserting;
    };
    const Case cases[] = {
        {"the patient list's patient", [&] { ASSERT_TRUE(card.startEdit(11500)); }, egn1500, false},
        {"\"Нов пациент\"", [&] { card.startNew(); }, QString(), true},
        {"a new number typed in the examination window",
         [&] { card.startInserted({{"EGN", "7501020023"}, {"NAME", QStringLiteral("ИВАН")}}); }, "7501020023", true},
        {"\"?\" of the examination window", [&] { card.startForEgn(egn1500); }, egn1500, false},
        {"\"?\" for a number the register lacks", [&] { card.startForEgn("0000000009"); }, "0000000009", true},
        {"a foreigner's identifier that names another patient",
         [&] {
             ASSERT_TRUE(card.startEdit(11500));
             ASSERT_TRUE(card.identifierTyped(kIdentA));
         },
         "0000000004", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Closes the previous card before the first reading, so that closing it is not counted
        // against the next one.
        card.discard();
        QStringList plans;
        // Collects the plan of the statements run while the card opens. The observer refers to the
        // local list by reference and is therefore taken off again within the same pass, before
        // the list goes away.
        db::setPlanObserver(dm.SanvoroDB, [&plans](const QString&, const QString& plan) { plans << plan; });
        const test::TableReads before = test::tableReads(dm.SanvoroDB, "PATIENT");
        c.open();
        // The counters keep growing for the connection, so the reads of one opening are the
        // difference between two readings.
        const test::TableReads read = test::tableReads(dm.SanvoroDB, "PATIENT") - before;
        db::setPlanObserver(dm.SanvoroDB, {});
        // NATURAL in a plan means that the table is read from end to end. This names the guilty
        // statement, where the counters below give just the number of rows.
        for (const QString& plan : plans) EXPECT_FALSE(plan.contains(QLatin1String("PATIENT NATURAL"))) << plan.toStdString();
        // With three thousand generated rows a single full read would show here in the thousands.
        EXPECT_EQ(read.sequential, 0);
        // Its own row; for the identifier, also the row it names.
        EXPECT_LE(read.indexed, 3);
        // Reading little is not enough: the card must also be in the right state and show the
        // right patient.
        EXPECT_EQ(card.isInserting(), c.inserting);
        EXPECT_EQ(card.value("EGN").toString(), c.egn);
    }
    // Rests on the last case of the table, which jumps by identifier; adding a case after it would
    // change what is expected here.
    EXPECT_EQ(card.patientId(), foreigner);
    card.discard();
}

// For each case the same steps run: the card reads the row, the doctor types, another workstation
// commits, the card saves. What decides is the value the card read at first: a column it did not
// change keeps the other's value, and a column both changed differently stops the save once, with
// a message.
TEST_F(PatientCardTest, ASaveNeverWritesOverUnseenWhatAnotherWorkstationChangedSinceTheCardReadIt)
{
    using Values = std::vector<std::pair<const char*, QVariant>>;
    const int id = insertPatient("7501020023", QStringLiteral("ИВАН"));
    // Puts the columns used below back to known values, as each case leaves the row changed. It
    // runs before the card opens the row.
    const auto reset = [&] {
        execute("UPDATE PATIENT SET NAME = 'ИВАН', PHONE = '111', TOWN = 'СОФИЯ', REG_DATE = '2019-05-06', "
                "BORN_DATE = '1975-01-02' WHERE PATIENT_ID = ?",
                {id});
    };
    struct Case {
        const char* what;
        Values typed;             // on the card
        const char* elsewhere;    // what another workstation commits after the card read the row
        // ChangedElsewhere means that nothing at all was stored, not even the columns nobody else
        // touched.
        SaveResult first;         // the first "Запис"
        Values afterFirst;        // the row as stored then
        // Looked at just when the first save did not go through.
        Values afterSecond;       // and after a second "Запис" (none: not pressed)
    };
    // In the conflict case the phone was read as 111, typed as 333 and stored elsewhere as 222.
    // The first save leaves 222 and also СОФИЯ, although the town was not in dispute; the second
    // writes 333 and ВАРНА. When both sides wrote 444 there is nothing to decide, and the save
    // passes without a word.
    const Case cases[] = {
        {"a column the card left alone keeps the other's change", {{"TOWN", QStringLiteral("ВАРНА")}},
         "UPDATE PATIENT SET PHONE = '222' WHERE EGN = '7501020023'", SaveResult::Saved,
         {{"TOWN", QStringLiteral("ВАРНА")}, {"PHONE", "222"}}, {}},
        {"a column both changed: nothing stored, the doctor told; his second save goes over it",
         {{"PHONE", "333"}, {"TOWN", QStringLiteral("ВАРНА")}}, "UPDATE PATIENT SET PHONE = '222' WHERE EGN = '7501020023'",
         SaveResult::ChangedElsewhere, {{"PHONE", "222"}, {"TOWN", QStringLiteral("СОФИЯ")}},
         {{"PHONE", "333"}, {"TOWN", QStringLiteral("ВАРНА")}}},
        {"a date the card only showed is not written back", {{"NAME", QStringLiteral("ИВО")}},
         "UPDATE PATIENT SET REG_DATE = '2021-01-01' WHERE EGN = '7501020023'", SaveResult::Saved,
         {{"NAME", QStringLiteral("ИВО")}, {"REG_DATE", QDate(2021, 1, 1)}}, {}},
        {"both changed a column to the same value", {{"PHONE", "444"}},
         "UPDATE PATIENT SET PHONE = '444' WHERE EGN = '7501020023'", SaveResult::Saved, {{"PHONE", "444"}}, {}},
        {"nothing changed on the card: nothing written", {}, "UPDATE PATIENT SET NAME = 'ДРУГ' WHERE EGN = '7501020023'",
         SaveResult::Saved, {{"NAME", QStringLiteral("ДРУГ")}, {"PHONE", "111"}}, {}},
    };
    // A column name cannot be bound as a parameter, so it is put into the text of the query; just
    // the names from the table above come here.
    const auto expectStored = [&](const Values& values) {
        for (const auto& [column, value] : values)
            EXPECT_EQ(peek(QStringLiteral("SELECT %1 FROM PATIENT WHERE PATIENT_ID = ?").arg(QLatin1String(column)), {id}),
                      value)
                << column;
    };
    // The pickers show the row's dates, as the card window does.
    const PatientCard::SaveInput shown{QDate(2019, 5, 6), QDate(1975, 1, 2), {}, {}, true};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reset();
        messages.records.clear();
        // The card must read the row before the other workstation changes it, otherwise it would
        // start from the new values and see no conflict.
        ASSERT_TRUE(card.startEdit(id));
        for (const auto& [column, value] : c.typed) card.setValue(QLatin1String(column), value);
        // The texts hold Cyrillic in UTF-8, so they are converted explicitly before they are run.
        execute(QString::fromUtf8(c.elsewhere));

        EXPECT_EQ(card.save(shown).result, c.first);
        expectStored(c.afterFirst);
        // A save that went through must be silent, and no second one is tried, so afterSecond
        // stays empty in those cases.
        if (c.first == SaveResult::Saved) {
            EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();
            continue;
        }
        // Told what the row holds now; what he typed is still on the card.
        ASSERT_EQ(messages.texts().size(), 1);
        EXPECT_TRUE(messages.texts()[0].contains(QStringLiteral("променени от друго работно място"))) << messages.texts()[0].toStdString();
        // The other workstation's value is named in the message, so the doctor can judge whether
        // to go over it.
        EXPECT_TRUE(messages.texts()[0].contains("222"));
        for (const auto& [column, value] : c.typed) EXPECT_EQ(card.value(QLatin1String(column)), value) << column;
        // Pressed again with nothing changed in between: having been told is what lets the second
        // save pass, this time with both typed values.
        EXPECT_EQ(card.save(shown).result, SaveResult::Saved);
        expectStored(c.afterSecond);
    }

    // Removed elsewhere meanwhile: nothing is stored and nothing typed is lost.
    messages.records.clear();
    ASSERT_TRUE(card.startEdit(id));
    card.setValue("PHONE", "555");
    // The row disappears while the card is editing it, so the update has nothing to write to.
    execute("DELETE FROM PATIENT WHERE PATIENT_ID = ?", {id});
    // Refused, not ChangedElsewhere: there is no row left that a second save could go over.
    EXPECT_EQ(card.save(shown).result, SaveResult::Refused);
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_TRUE(messages.texts()[0].contains(QStringLiteral("премахнат е от друго работно място"))) << messages.texts()[0].toStdString();
    EXPECT_TRUE(card.isEditing());
    EXPECT_EQ(card.value("PHONE").toString(), "555");
    // The patient is not brought back by the save; what was typed stays on the card and nowhere
    // else.
    EXPECT_EQ(count("PATIENT_ID = ?", {id}), 0);
    card.discard();
}

// ---------------------------------------------------------------------------------------------------------
// Delete

TEST_F(PatientCardTest, RemoveAsksFirstAndTheDatabaseProtectsPatientsWithDocuments)
{
    const int id = insertPatient("7501020018", QStringLiteral("ИВАН"));

    // Cancel keeps the row and the card's editing.
    ASSERT_TRUE(card.startEdit(id));
    card.setValue("PHONE", "0888");
    // Answers the question with "no", which must end the call before the database is asked for
    // anything.
    messages.answers = {false};
    EXPECT_EQ(card.remove(), PatientCard::RemoveResult::Declined);
    // One message means the question alone, with nothing reported after it.
    ASSERT_EQ(messages.records.size(), 1u);
    EXPECT_EQ(messages.records[0].kind, ui::MessageRecord::Kind::Question);
    EXPECT_EQ(count("PATIENT_ID = ?", {id}), 1);
    EXPECT_EQ(card.value("PHONE").toString(), "0888");

    // Documents refer to the patient: refused, told, the row stays with what was typed.
    execute("INSERT INTO PATHVALUES (PATHVALUES_ID, PATIENT_ID) VALUES (0, ?)", {id});
    messages.records.clear();
    // This time the question is accepted, so the delete really reaches the database, and the row
    // in PATHVALUES is what holds it back.
    messages.answers = {true};
    EXPECT_EQ(card.remove(), PatientCard::RemoveResult::Refused);
    // The last text, since the question comes first and the refusal after it.
    EXPECT_EQ(messages.texts().last(), kHasDocuments);
    EXPECT_EQ(count("PATIENT_ID = ?", {id}), 1);
    EXPECT_TRUE(card.isEditing());
    // A refused delete must not cost the doctor the phone typed earlier in the test.
    EXPECT_EQ(card.value("PHONE").toString(), "0888");

    // Without documents: deleted after OK, Patient closed.
    execute("DELETE FROM PATHVALUES");
    messages.records.clear();
    messages.answers = {true};
    EXPECT_EQ(card.remove(), PatientCard::RemoveResult::Removed);
    EXPECT_EQ(count("PATIENT_ID = ?", {id}), 0);
    // After a delete the dataset is closed, as it is after a save; in the refused case above it
    // stayed open for editing.
    EXPECT_FALSE(dm.Patient.isOpen());

    // A new row that was never stored is only given up.
    card.startNew();
    // An answer is queued here as well, so the test passes whether or not the card asks about a
    // row that was never stored.
    messages.answers = {true};
    EXPECT_EQ(card.remove(), PatientCard::RemoveResult::Removed);
    // The whole table is counted: giving up the new row neither stored nor left anything.
    EXPECT_EQ(peek("SELECT COUNT(*) FROM PATIENT").toInt(), 0);
}

// ---------------------------------------------------------------------------------------------------------
// Immunisation marks

TEST_F(PatientCardTest, TickingOneMarkOfASlotClearsTheOtherTwoClearingChangesNothingElse)
{
    // The three marks of a slot exclude one another; the loops below try each of them in each
    // slot.
    const ImmunisationMark marks[] = {ImmunisationMark::Given, ImmunisationMark::TemporaryContraindication,
                                      ImmunisationMark::PermanentContraindication};
    card.startNew();
    // The full list of columns, so that the test also sees a tick that reaches into another slot.
    const QStringList all = patients::immunisationColumns();
    for (const auto& slot : ImmunisationSlots) {
        for (ImmunisationMark m : marks) {
            SCOPED_TRACE(patients::immunisationColumn(slot, m).toStdString());
            // Every column 1 first, so that any column the tick should leave alone shows it.
            for (const QString& c : all) card.setValue(c, 1);
            // With 1 in each column, a tick must leave its own at 1 and turn exactly two others to
            // 0.
            card.markImmunisation(slot, m, true);
            for (const QString& c : all) {
                // The columns of a slot are its own name and that name with three more characters:
                // T_55YEAR, T_55YEAR_TP and T_55YEAR_VP have 8, 11 and 11. The length is compared
                // as well as the beginning, because another slot's name could start with the same
                // letters.
                const bool sameSlot = c.startsWith(slot.column.toString()) &&
                                      (c.size() == slot.column.size() || c.size() == slot.column.size() + 3);
                int expected = 1;
                if (sameSlot && c != patients::immunisationColumn(slot, m)) expected = 0;
                EXPECT_EQ(card.value(c).toInt(), expected) << c.toStdString();
            }
            // Filled with 1 again, since the tick has just cleared two of them and would hide what
            // the clearing does.
            for (const QString& c : all) card.setValue(c, 1);
            // Clearing is not the reverse of ticking: the column itself goes to 0 and the other
            // two stay at 1, even though a tick would not have left them so.
            card.markImmunisation(slot, m, false);
            for (const QString& c : all)
                EXPECT_EQ(card.value(c).toInt(), c == patients::immunisationColumn(slot, m) ? 0 : 1) << c.toStdString();
        }
    }
}

// ---------------------------------------------------------------------------------------------------------
// Typing rules

TEST_F(PatientCardTest, TypingRulesOfTheNumberSexCountryAndIdentifierFields)
{
    // Only characters at the end are dropped, and as many as there are: "12ab" becomes "12". A
    // letter in the middle stays, so "75a01" is unchanged and is left for the save to refuse.
    const std::pair<const char*, const char*> numbers[] = {
        {"75010", "75010"}, {"7501x", "7501"}, {"75a01", "75a01"}, {"12ab", "12"}, {"x", ""}, {"", ""},
    };
    for (const auto& [typed, kept] : numbers) EXPECT_EQ(PatientCard::withoutTrailingNonDigit(typed), kept) << typed;

    // One Cyrillic letter is accepted and returned as a capital. The Latin M looks the same on
    // screen but is another character, and would be stored as a value that matches no sex.
    const std::pair<QString, QString> sexes[] = {
        {QStringLiteral("М"), QStringLiteral("М")}, {QStringLiteral("ж"), QStringLiteral("Ж")},
        {QStringLiteral("M"), QString()},  // Latin M
        {QStringLiteral("x"), QString()},          {QStringLiteral("МЖ"), QString()},
    };
    for (const auto& [typed, kept] : sexes) EXPECT_EQ(PatientCard::acceptedSexLetter(typed), kept) << typed.toStdString();

    // The insurance number gives an empty country "BG", never replaces one.
    card.startNew();
    // The returned value says whether the country was filled in; the second call, with DE already
    // there, changes nothing and says so.
    EXPECT_TRUE(card.socialNumberTyped());
    EXPECT_EQ(card.value("COUNTRY_NUM").toString(), "BG");
    card.setValue("COUNTRY_NUM", "DE");
    EXPECT_FALSE(card.socialNumberTyped());
    EXPECT_EQ(card.value("COUNTRY_NUM").toString(), "DE");
    card.discard();

    // A full identifier that another patient has moves the card to that patient.
    const int existing = insertPatient("0000000009", QStringLiteral("ДЖОН"), kIdentA);
    card.startNew();
    // Nineteen characters are an identifier still being typed. A search at this point could move
    // the card to another patient in the middle of a word.
    EXPECT_FALSE(card.identifierTyped(kIdentA.left(19)));
    EXPECT_FALSE(card.identifierTyped(kIdentB));  // nobody has it
    EXPECT_TRUE(card.isInserting());
    // The new, empty row is given up and the holder's row is opened in its place, which the state
    // and the key below confirm.
    EXPECT_TRUE(card.identifierTyped(kIdentA));
    EXPECT_EQ(dm.Patient.state(), db::Table::State::Edit);
    EXPECT_EQ(card.patientId(), existing);
    EXPECT_EQ(card.value("NAME").toString(), QStringLiteral("ДЖОН"));
    // A row that already has its identifier stored does not move.
    const int other = insertPatient("0000000010", QStringLiteral("ДЖЕЙН"), kIdentB);
    ASSERT_TRUE(card.startEdit(other));
    // The card keeps its patient although the typed identifier belongs to somebody else; jumping
    // away here would drop the changes to a stored row. The save is what stops such an identifier.
    EXPECT_FALSE(card.identifierTyped(kIdentA));
    EXPECT_EQ(card.patientId(), other);
}

// ---------------------------------------------------------------------------------------------------------
// Envelope letter

TEST_F(PatientCardTest, EnvelopeLetterOfTheDoctorAndTheStoredPatient)
{
    // Takes the parts by value as QVariant, so that texts, numbers and missing values can be mixed
    // in a call. The order is street, its number, block, entrance, floor, apartment.
    const auto line = [](QVariant s, QVariant n, QVariant b, QVariant e, QVariant f, QVariant a) {
        return PatientCard::envelopeStreetLine(s, n, b, e, f, a);
    };
    // Each part brings its own label and a leading space and is left out together with them when
    // it is empty, so the line starts with a space and an address without parts gives an empty
    // text.
    EXPECT_EQ(line(QStringLiteral("ВИТОША"), "12", QVariant(), QVariant(), QVariant(), QVariant()),
              QStringLiteral(" Улица : ВИТОША N: 12"));
    EXPECT_EQ(line(QVariant(), QVariant(), "104", "Б", 3, 12), QStringLiteral(" блок 104 вх. Б ет. 3 ап. 12"));
    EXPECT_EQ(line(QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant()), QString());

    execute("INSERT INTO DOCTORS (PROFF_ID, FIRST_NAME, FAMILI_NAME, ADDRESS, TOWN, DOC_POSTE_CODE, DOC_P_BOX) "
            "VALUES (5, 'Мария', 'Петрова', 'ул. Раковски 1', 'Бургас', '8000', '12')");
    // Has a street, a number and a floor but no block, entrance or apartment, so that the letter
    // below has to skip parts in the middle of the line.
    execute("INSERT INTO PATIENT (PATIENT_ID, EGN, NAME, SECOND_NAME, FAMILI_NAME, TOWN, STREET, STREET_NUM, FLOOR, "
            "PAT_POSTE_CODE) VALUES (0, '7501020018', 'ИВАН', 'ПЕТРОВ', 'ИВАНОВ', 'БУРГАС', 'ЦАР СИМЕОН', '5', 2, '8001')");
    const int id = peek("SELECT PATIENT_ID FROM PATIENT").toInt();

    card.startNew();
    // The letter is made from the stored patient, so a row that is still being inserted gives
    // none.
    EXPECT_FALSE(card.envelopeLetter(5).has_value());  // a new row has no letter yet
    card.discard();
    ASSERT_TRUE(card.startEdit(id));
    const auto l = card.envelopeLetter(5);
    // Stops the test when there is no letter, since the lines below read through it.
    ASSERT_TRUE(l.has_value());
    EXPECT_EQ(l->senderFamilyName, QStringLiteral("Петрова"));
    EXPECT_EQ(l->senderFirstName, QStringLiteral("Мария"));
    EXPECT_EQ(l->senderAddress, QStringLiteral("ул. Раковски 1"));
    EXPECT_EQ(l->senderPostCode, "8000");
    EXPECT_EQ(l->senderPostBox, "12");
    EXPECT_EQ(l->recipientFirstName + ' ' + l->recipientSecondName + ' ' + l->recipientFamilyName,
              QStringLiteral("ИВАН ПЕТРОВ ИВАНОВ"));
    // The floor follows directly after the street number: the block and the entrance are empty and
    // leave neither label nor gap.
    EXPECT_EQ(l->streetLine, QStringLiteral(" Улица : ЦАР СИМЕОН N: 5 ет. 2"));
    EXPECT_EQ(l->recipientTown, QStringLiteral("БУРГАС"));
    EXPECT_EQ(l->recipientPostCode, "8001");
}

// ---------------------------------------------------------------------------------------------------------
// The window

namespace {

// Puts the real window on top of the card's fixture. The form has a card of its own, reached
// through form->card(); the inherited member is another object on the same data module, so the
// tests here should ask the form's one.
class PatientFormTest : public PatientCardTest {
protected:
    void SetUp() override
    {
        // The base has to run first, because the inserts that follow need the database it
        // prepares.
        PatientCardTest::SetUp();
        // One region and one fund, both with the code 02. They are stored before the form is
        // built, so its lists can offer them, and the tests count on exactly these.
        execute("INSERT INTO HEALTREGCODES (HELT_REG_ID, HELT_REG_COD, HELT_REG_NAME) VALUES (1, '02', 'Бургас')");
        execute("INSERT INTO RZOKCODES (RZOK_ID, RZOK_COD, RZOK_NAME) VALUES (1, '02', 'Бургас')");
        form = std::make_unique<TPatientForm>(&dm);
    }
    template <class T = QLineEdit>
    T* control(const char* name)
    {
        // Looks a control up by its object name and type. The names are therefore part of what is
        // tested: renaming a control breaks the tests that ask for it.
        return test::child<T>(form.get(), name);
    }
    // With QUORVEL_SHOT_DIR set, the tab is rendered there as a PNG to look at.
    void shoot(int tab, const QString& file)
    {
        const QString dir = qEnvironmentVariable("QUORVEL_SHOT_DIR");
        // Without the variable nothing is rendered, and the shown tab stays as the test left it.
        if (dir.isEmpty()) return;
        form->PageControl1->setCurrentIndex(tab);
        // Lets the page that was just switched to lay itself out before the picture is taken.
        QApplication::processEvents();
        form->grab().save(QDir(dir).filePath(file));
    }

    // The field's text replaced as the doctor replaces it: all of it selected, then typed over (or deleted).
    static void retype(QLineEdit* e, const QString& text)
    {
        e->selectAll();
        // Typing an empty text would send no key and leave the selected text standing, so emptying
        // goes through the Delete key instead.
        if (!text.isEmpty()) {
            test::typeInto(e, text);
            return;
        }
        QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
        QApplication::sendEvent(e, &del);
    }

    // Created in SetUp() and not as a plain member, since the lists need their rows first. As a
    // member of the derived class it is destroyed before the card and the data module it uses.
    std::unique_ptr<TPatientForm> form;
};

}  // namespace

TEST_F(PatientFormTest, NewPatientShowsEveryControlByNameOnSevenTabs)
{
    form->openNewPatient();
    EXPECT_EQ(form->objectName(), QStringLiteral("PatientForm"));
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Нов пациент"));
    EXPECT_TRUE(form->isVisible());
    // A freshly opened card counts as unsaved until a save is tried.
    EXPECT_TRUE(form->CardUnsaved);
    EXPECT_EQ(dm.Patient.state(), db::Table::State::Insert);

    QStringList tabs;
    for (int i = 0; i < form->PageControl1->count(); ++i) tabs << form->PageControl1->tabText(i);
    // The list is compared whole and in order. The space at the end of "Доп. данни " belongs to
    // the caption.
    EXPECT_EQ(tabs, (QStringList{"Регистрация", "Доп. данни ", "Регистри", "Имунизации", "Врем. противопок.",
                                 "Трайни противопоказания", "Общи данни"}));

    EXPECT_FALSE(control("DBEdit1")->isReadOnly());
    EXPECT_TRUE(control<QCheckBox>("DBCheckBox1")->isChecked());     // "Записан / Отписан"
    EXPECT_FALSE(control<QCheckBox>("DBCheckBox104")->isChecked());  // "Освободен от потрбителска такса"
    EXPECT_TRUE(control<QCheckBox>("ZoslCheck")->isChecked());
    // An assumed sex could be stored without anybody having chosen it, so the field starts empty
    // while the flags above have defaults.
    EXPECT_TRUE(control("SexEdit")->text().isEmpty());  // no sex assumed
    EXPECT_EQ(control<QDateEdit>("RegDatePicker")->date(), QDate::currentDate());
    EXPECT_EQ(control<QComboBox>("RzokCombo")->count(), 1);
    // No region is preselected, although the list has one entry that a combo box could have chosen
    // by itself.
    EXPECT_EQ(control<QComboBox>("RegionCombo")->currentIndex(), -1);
    // The controls are not used here; looking each of them up by name and type is the whole check.
    for (const char* name :
         {"NameEdit", "SecondNameEdit", "FamilyNameEdit", "TownEdit", "StreetEdit", "StreetNumEdit", "HouseComplexEdit",
          "BlokEdit", "EntranceEdit", "FloorEdit", "ApartmentEdit", "ObshtinaEdit", "OblastEdit", "TownCodeEdit",
          "PostCodeEdit", "PostBoxEdit", "PhoneEdit", "EmailEdit", "MarriedStatusEdit", "NationalityEdit", "AmbCartaEdit",
          "HeltBookEdit", "RpBookNumEdit", "KnDataEdit", "KnMkbEdit", "EndRegDateEdit", "SocialNumberEdit", "IdentNumEdit",
          "PersIdNumberEdit", "HeltBookNumEdit", "EuropHealthcardEdit", "OsigInstCodeEdit", "OsigInstNameEdit",
          "UdostDocumentEdit", "NomUdostDocEdit", "UdostDateIzdEdit", "UdostValidFromEdit", "UdostValidToEdit",
          "ParentEgnEdit", "ParentNameEdit", "ParentSecondNameEdit", "ParentFamilyNameEdit", "ParentSexEdit",
          "ParentBornDateEdit", "ParentSocInsuranceEdit", "ParentCodeInsuranceEdit", "ParentNameInsuranceEdit",
          "WomRegDateEdit", "WomUnregDateEdit", "WomRegGestacEdit", "ChRegDateEdit", "ChUnregDateEdit",
          "ProfilakRegDateEdit", "ProfilakUnregDateEdit", "RegionCodeEdit", "RzokCodeEdit"})
        control(name);
    for (const char* name : {"CountryCombo", "ParentCountryCombo", "WomUnregReasonCombo", "WomRegMkbCombo",
                             "ChUnregReasonCombo", "ProfilakUnregReasonCombo", "SettlementCombo"})
        control<QComboBox>(name);
    for (const char* name : {"SaveButton1", "SaveButton2", "SaveButton3", "SaveButton4", "SaveButton5", "SaveButton6",
                             "SaveButton7", "CancelButton", "LetterButton", "RemoveButton"})
        control<QPushButton>(name);
    // The check boxes carry the names of their columns, so the list of columns is enough to find
    // them.
    for (const QString& column : patients::immunisationColumns())
        EXPECT_NE(form->findChild<QCheckBox*>(column), nullptr) << column.toStdString();
    for (int code = 0; code <= 8; ++code)
        EXPECT_NE(form->findChild<QAbstractButton*>(QStringLiteral("ChoiceType%1").arg(code)), nullptr);

    for (int i = 0; i < form->PageControl1->count(); ++i) shoot(i, QStringLiteral("PatientForm-%1.png").arg(i));
}

// Drives the card as a user would, field by field, and then compares a single stored row with all
// of it. It covers the way from a control through the card to the column, where the tests above
// set the columns directly.
TEST_F(PatientFormTest, TypedFieldsFilterAndTheSaveButtonStoresAndCloses)
{
    form->openNewPatient();
    QLineEdit* egn = control("DBEdit1");
    test::typeInto(egn, "750102002x");
    EXPECT_EQ(egn->text(), "750102002");  // a letter at the end goes at once
    // The tenth digit completes the number to 7501020023; had the x stayed in the field, it would
    // have ended up inside the number.
    test::typeInto(egn, "3");
    test::typeInto(control("NameEdit"), QStringLiteral("иван"));
    EXPECT_EQ(control("NameEdit")->text(), QStringLiteral("ИВАН"));
    test::typeInto(control("FamilyNameEdit"), QStringLiteral("иванов"));
    // Emptied first, because the complete number has already given the sex and the next lines test
    // the field's own filter.
    control("SexEdit")->clear();
    test::typeInto(control("SexEdit"), "x");
    EXPECT_TRUE(control("SexEdit")->text().isEmpty());
    control<QToolButton>("SexMaleButton")->click();
    EXPECT_EQ(control("SexEdit")->text(), QStringLiteral("М"));
    test::typeInto(control("FloorEdit"), "3a");
    EXPECT_EQ(control("FloorEdit")->text(), "3");
    // One digit is enough to bring BG into the empty country field.
    test::typeInto(control("SocialNumberEdit"), "1");
    EXPECT_EQ(control<QComboBox>("CountryCombo")->currentText(), "BG");
    // Sends the signal of a choice from the list, which is how the code field learns of it; the
    // entry chosen is the first, code 02.
    control<QComboBox>("RzokCombo")->activated(0);
    EXPECT_EQ(control("RzokCodeEdit")->text(), "02");
    control<QAbstractButton>("ChoiceType2")->click();
    test::typeInto(control("ChRegDateEdit"), "01.02.2020");
    // Different from today's date that the picker started with, so finding it stored proves that
    // the picker was read.
    control<QDateEdit>("RegDatePicker")->setDate(QDate(2021, 3, 4));
    control<QDateEdit>("BornDatePicker")->setDate(QDate(1975, 1, 1));  // the number's date wins over it

    // Another of the seven buttons than the other tests press, as each tab has its own and they
    // must do the same.
    control<QPushButton>("SaveButton3")->click();  // any of the seven
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();
    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(form->CardUnsaved);
    // Eight columns in one text: typed, chosen from a list, clicked and defaulted. A single NULL
    // among them would make the whole text NULL.
    EXPECT_EQ(peek("SELECT NAME || '|' || FAMILI_NAME || '|' || SEX || '|' || FLOOR || '|' || COUNTRY_NUM || '|' || "
                   "LOC_RZOK || '|' || CHOISE_TYPE || '|' || PAT_ACTIV FROM PATIENT WHERE EGN = '7501020023'")
                  .toString(),
              QStringLiteral("ИВАН|ИВАНОВ|М|3|BG|02|2|1"));
    EXPECT_EQ(peek("SELECT BORN_DATE FROM PATIENT").toDate(), QDate(1975, 1, 2));
    EXPECT_EQ(peek("SELECT REG_DATE FROM PATIENT").toDate(), QDate(2021, 3, 4));
    EXPECT_EQ(peek("SELECT CH_REG_DATE FROM PATIENT").toDate(), QDate(2020, 2, 1));
}

TEST_F(PatientFormTest, AStoppedSaveKeepsTheCardOpenAndAHalfTypedDateIsNotStoredSilently)
{
    form->openNewPatient();
    test::typeInto(control("DBEdit1"), "750102002");
    test::typeInto(control("NameEdit"), QStringLiteral("ИВАН"));
    control<QPushButton>("SaveButton1")->click();
    EXPECT_EQ(messages.texts(), QStringList{kBadEgn});
    EXPECT_TRUE(form->isVisible());
    // The flag is already false although nothing was stored: pressing the button clears it,
    // whatever comes of the save. It must not be read as "the row is in the database".
    EXPECT_FALSE(form->CardUnsaved);

    messages.records.clear();
    // Adds the missing tenth digit to the nine still in the field, which itself shows that the
    // stopped save left the text alone.
    test::typeInto(control("DBEdit1"), "3");
    // The field has an input mask, so typing starts where the cursor stands; it is set to the
    // beginning to fill the day first.
    control("EndRegDateEdit")->setCursorPosition(0);
    test::typeInto(control("EndRegDateEdit"), "3112");
    // Day and month are there and the year is not. The dots come from the mask.
    EXPECT_EQ(control("EndRegDateEdit")->text(), "31.12.");
    control<QPushButton>("SaveButton1")->click();
    // The half-typed date stops the save and is named by the label of its field, so that it is not
    // dropped unnoticed.
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Некоректна дата в поле „Дата прекратяване на регистрация“!")});
    EXPECT_EQ(peek("SELECT COUNT(*) FROM PATIENT").toInt(), 0);

    // The "x" button empties the date; the save then goes through.
    messages.records.clear();
    control<QToolButton>("EndRegClearButton")->click();
    control<QPushButton>("SaveButton1")->click();
    EXPECT_TRUE(messages.texts().isEmpty());
    // Counting with END_REG_DATE IS NULL checks two things at once: the row was stored, and the
    // emptied date is NULL.
    EXPECT_EQ(peek("SELECT COUNT(*) FROM PATIENT WHERE END_REG_DATE IS NULL").toInt(), 1);
}

TEST_F(PatientFormTest, DatesTypedTheShortWayAreTakenAndATextThatIsNoDateStopsTheSave)
{
    // Holds for the length of the test, as the dates here are typed and read day first.
    const test::ProgramLocale bulgarian;
    form->openNewPatient();
    test::typeInto(control("DBEdit1"), "7501020023");
    test::typeInto(control("NameEdit"), QStringLiteral("ИВАН"));
    // The masked field: the dots typed jump over the mask's empty places.
    control("EndRegDateEdit")->setCursorPosition(0);
    // Without leading zeros the 5 and the 3 each fill one of two places; the typed dot moves on to
    // the next part, and the result is 5 March 2030.
    test::typeInto(control("EndRegDateEdit"), "5.3.2030");
    test::typeInto(control("ChUnregDateEdit"), "5.3.25");  // a year of two digits names no century
    control<QPushButton>("SaveButton1")->click();
    // One message, about the other field: the short form in the masked field was understood, and
    // just the year of two digits is turned away.
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Некоректна дата в поле „Дата на отписване“!")});
    EXPECT_EQ(peek("SELECT COUNT(*) FROM PATIENT").toInt(), 0);
    EXPECT_TRUE(form->isVisible());

    messages.records.clear();
    // This field is emptied before the full date is typed, as the refused text was left in it.
    control("ChUnregDateEdit")->clear();
    test::typeInto(control("ChUnregDateEdit"), "5.3.2025");
    test::typeInto(control("ChRegDateEdit"), "1.2.2020");
    control<QPushButton>("SaveButton1")->click();
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();
    EXPECT_EQ(peek("SELECT END_REG_DATE FROM PATIENT").toDate(), QDate(2030, 3, 5));
    EXPECT_EQ(peek("SELECT CH_REG_DATE FROM PATIENT").toDate(), QDate(2020, 2, 1));
    EXPECT_EQ(peek("SELECT CH_UNREG_DATE FROM PATIENT").toDate(), QDate(2025, 3, 5));
}

TEST_F(PatientFormTest, ImmunisationBoxesExcludeEachOtherOnScreen)
{
    form->openNewPatient();
    auto box = [this](const char* name) { return control<QCheckBox>(name); };
    // The second click belongs to the same slot and must take the first tick away; the third is in
    // another slot and must disturb neither.
    box("T_55YEAR")->click();
    box("T_55YEAR_TP")->click();
    box("T_65YEAR")->click();
    EXPECT_FALSE(box("T_55YEAR")->isChecked());
    EXPECT_TRUE(box("T_55YEAR_TP")->isChecked());

    // "Т" at 55 years on the temporary-contraindication tab clears T_55YEAR and T_55YEAR_TP only.
    box("T_55YEAR_VP")->click();
    EXPECT_TRUE(box("T_55YEAR_VP")->isChecked());
    EXPECT_FALSE(box("T_55YEAR")->isChecked());
    EXPECT_FALSE(box("T_55YEAR_TP")->isChecked());
    EXPECT_TRUE(box("T_65YEAR")->isChecked());
    // The screen and the row are checked apart: a box could look cleared while its column still
    // held 1 and would be stored so.
    EXPECT_EQ(form->card().value("T_55YEAR_TP").toInt(), 0);
    EXPECT_EQ(form->card().value("T_55YEAR").toInt(), 0);
    EXPECT_EQ(form->card().value("T_55YEAR_VP").toInt(), 1);

    // Clearing a tick touches nothing else.
    box("T_55YEAR_VP")->click();
    EXPECT_EQ(form->card().value("T_55YEAR_VP").toInt(), 0);
    // The other slot's tick is read from the row here, where a clearing that reached too far would
    // show.
    EXPECT_EQ(form->card().value("T_65YEAR").toInt(), 1);
    shoot(4, "PatientForm-immunisation-ticked.png");
}

TEST_F(PatientFormTest, ListOpenerCancelAndRemove)
{
    // Has a date in the child register, a region and one immunisation mark, so that one opening
    // shows several kinds of control being filled from the row.
    execute("INSERT INTO PATIENT (PATIENT_ID, EGN, NAME, BORN_DATE, REG_DATE, CH_REG_DATE, HELT_REGION, T_45YEAR) "
            "VALUES (0, '7501020018', 'ИВАН', '1975-01-02', '2019-05-06', '2020-02-01', '02', 1)");
    const int id = peek("SELECT PATIENT_ID FROM PATIENT").toInt();

    // A key that no row has: the opening says so once and returns false, and the test goes on with
    // the same form.
    EXPECT_FALSE(form->openPatient(id + 100));
    EXPECT_EQ(messages.texts().size(), 1);
    messages.records.clear();

    ASSERT_TRUE(form->openPatient(id));
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Пациент - редактиране"));
    EXPECT_EQ(dm.Patient.state(), db::Table::State::Edit);
    EXPECT_EQ(control("DBEdit1")->text(), "7501020018");
    EXPECT_EQ(control("NameEdit")->text(), QStringLiteral("ИВАН"));
    EXPECT_EQ(control("RegionCodeEdit")->text(), "02");
    EXPECT_EQ(control<QDateEdit>("BornDatePicker")->date(), QDate(1975, 1, 2));
    EXPECT_EQ(control<QDateEdit>("RegDatePicker")->date(), QDate(2019, 5, 6));
    EXPECT_EQ(control("ChRegDateEdit")->text(), "01.02.2020");
    EXPECT_TRUE(control<QCheckBox>("T_45YEAR")->isChecked());
    shoot(0, "PatientForm-edit.png");

    // "Отказ": nothing stored, the card unsaved, Patient closed.
    test::typeInto(control("NameEdit"), QStringLiteral("ОВ"));
    // The name was changed just before, so the unchanged name in the table shows that the button
    // gives up the typing.
    control<QPushButton>("CancelButton")->click();
    EXPECT_FALSE(form->isVisible());
    // The same value as on a new card; after the button for giving up, the flag again says that
    // nothing was saved.
    EXPECT_TRUE(form->CardUnsaved);
    EXPECT_FALSE(dm.Patient.isOpen());
    EXPECT_EQ(peek("SELECT NAME FROM PATIENT").toString(), QStringLiteral("ИВАН"));

    // "Премахни" asks; Cancel keeps the patient and the card.
    ASSERT_TRUE(form->openPatient(id));
    // Set after the card is open and before the click, since the question is asked and answered
    // inside the click.
    messages.answers = {false};
    control<QPushButton>("RemoveButton")->click();
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(peek("SELECT COUNT(*) FROM PATIENT").toInt(), 1);
    messages.answers = {true};
    control<QPushButton>("RemoveButton")->click();
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(peek("SELECT COUNT(*) FROM PATIENT").toInt(), 0);
    // Both clicks asked, and neither produced another message; the list has not been emptied
    // between them.
    EXPECT_EQ(messages.records.size(), 2u);
}

// A card closed by its frame's button or Alt+F4 (the window manager's close) with something typed that is not stored
// asks first, as the sheet asks: "Да" (and Escape) keeps the card open with what was typed, only "Не, затвори без
// запис" gives it up. A card closed as it was shown, or by "Отказ", closes without a question.
TEST_F(PatientFormTest, ACardClosedWithTypedDataAsksFirst)
{
    execute("INSERT INTO PATIENT (PATIENT_ID, EGN, NAME, BORN_DATE, REG_DATE) "
            "VALUES (0, '7501020018', 'ИВАН', '1975-01-02', '2019-05-06')");
    const int id = peek("SELECT PATIENT_ID FROM PATIENT").toInt();
    // Each case opens the card, types or does not, and then closes it. The question must depend on
    // a difference from what was shown: defaults filled in at the opening are no typed data.
    const struct {
        const char* what;
        std::function<void()> open, type;
        // Here "true" keeps the card open and "false" lets it close with the typing lost, the
        // reverse of what the word "close" might suggest.
        std::vector<bool> answers;  // to the question, in turn (true: "Да")
        bool asked;
        bool closed;
    } cases[] = {
        {"a new patient with a typed number, kept", [&] { form->openNewPatient(); },
         [&] { test::typeInto(control("DBEdit1"), QStringLiteral("7501020018")); }, {true}, true, false},
        {"a new patient with a typed number, given up", [&] { form->openNewPatient(); },
         [&] { test::typeInto(control("DBEdit1"), QStringLiteral("7501020018")); }, {false}, true, true},
        {"a new patient as shown", [&] { form->openNewPatient(); }, [] {}, {}, false, true},
        {"a stored patient's registration date changed", [&] { ASSERT_TRUE(form->openPatient(id)); },
         [&] { control<QDateEdit>("RegDatePicker")->setDate(QDate(2020, 1, 2)); }, {true}, true, false},
        {"a stored patient as read", [&] { ASSERT_TRUE(form->openPatient(id)); }, [] {}, {}, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.open();
        c.type();
        // Emptied after the typing, so that just what the closing itself says is counted below.
        messages.records.clear();
        messages.answers.assign(c.answers.begin(), c.answers.end());
        // close() sends the window a close event, the same way the frame's button does, and so
        // reaches the question.
        form->close();
        EXPECT_EQ(messages.records.size(), c.asked ? 1u : 0u) << messages.texts().join(" / ").toStdString();
        if (c.asked && !messages.records.empty())
            EXPECT_EQ(messages.records[0].text,
                      QStringLiteral("Данните на пациента не са записани. Желаете ли да ги запишете?"));
        EXPECT_EQ(form->isVisible(), !c.closed);
        // The dataset has to follow the window: open while the card is kept, closed when it goes.
        EXPECT_EQ(dm.Patient.isOpen(), !c.closed);
        // The case is recognised by the word "number" in its description. Rewording the
        // description would switch this check off without a failure.
        if (!c.closed && std::string(c.what).find("number") != std::string::npos)
            EXPECT_EQ(control("DBEdit1")->text(), "7501020018") << "what was typed is gone";
        // The card kept open is given up by "Отказ", without a question.
        messages.records.clear();
        // Pressed in the cases where the card is already closed as well; it must then do no harm
        // and still ask nothing.
        control<QPushButton>("CancelButton")->click();
        EXPECT_TRUE(messages.records.empty());
        EXPECT_FALSE(form->isVisible());
        EXPECT_FALSE(dm.Patient.isOpen());
    }
    // The first line of defence against a closing that stores: the table has the one row it began
    // with, and its date is the original one.
    EXPECT_EQ(peek("SELECT COUNT(*) FROM PATIENT").toInt(), 1) << "nothing stored";
    EXPECT_EQ(peek("SELECT REG_DATE FROM PATIENT").toDate(), QDate(2019, 5, 6));
}

// A patient stored without a personal number (placed from a list or kept by an earlier version), with or without a
// foreigner's identifier, opens from the patient list, is saved with his changes and is given a number later; a
// number once stored is never taken away, and a typed one is checked as any other.
TEST_F(PatientFormTest, APatientWithoutANumberIsSavedAndGivenOneLater)
{
    // The two kinds of patient go through the same four steps and differ in one place, the message
    // when the stored number is emptied.
    struct Case {
        const char* what;
        QVariant ident, country;
    };
    const Case cases[] = {
        {"no number at all", QVariant(), QVariant()},
        {"only a foreigner's identifier", kIdentA, QStringLiteral("DE")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        execute("DELETE FROM PATIENT");
        // The key comes back from the insert itself, since the row has no number to look it up by.
        const int id = execute("INSERT INTO PATIENT (PATIENT_ID, NAME, FAMILI_NAME, SEX, IDENT_NUM, COUNTRY_NUM, PAT_ACTIV) "
                               "VALUES (0, 'ИВАН', 'ПЕТРОВ', 'М', ?, ?, 1) RETURNING PATIENT_ID",
                               {c.ident, c.country})
                           .toInt();
        messages.records.clear();

        // A change of name saved, the number still empty.
        ASSERT_TRUE(form->openPatient(id));
        EXPECT_TRUE(control("DBEdit1")->text().isEmpty());
        retype(control("FamilyNameEdit"), QStringLiteral("ГЕОРГИЕВ"));
        control<QPushButton>("SaveButton1")->click();
        EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();
        EXPECT_FALSE(form->isVisible());
        EXPECT_EQ(peek("SELECT FAMILI_NAME FROM PATIENT WHERE PATIENT_ID = ?", {id}).toString(), QStringLiteral("ГЕОРГИЕВ"));
        // The missing number must stay NULL. Stored as empty text it would be a value, and two
        // such patients could collide under the unique key.
        EXPECT_TRUE(peek("SELECT EGN FROM PATIENT WHERE PATIENT_ID = ?", {id}).isNull());

        // Nine digits are no number: refused, the card stays.
        ASSERT_TRUE(form->openPatient(id));
        // Nine digits are more than nothing, so the permission to have no number no longer applies
        // and the usual check does.
        test::typeInto(control("DBEdit1"), "750102002");
        control<QPushButton>("SaveButton1")->click();
        EXPECT_EQ(messages.texts().join('|').toStdString(), kBadEgn.toStdString());
        EXPECT_TRUE(form->isVisible());
        messages.records.clear();

        // Ten: stored, with the birth date the number gives.
        retype(control("DBEdit1"), "7501020023");
        control<QPushButton>("SaveButton1")->click();
        EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();
        EXPECT_EQ(peek("SELECT EGN FROM PATIENT WHERE PATIENT_ID = ?", {id}).toString(), "7501020023");
        // The row had no birth date; the number now brings one, 02.01.1975, without anybody
        // touching the picker.
        EXPECT_EQ(peek("SELECT BORN_DATE FROM PATIENT WHERE PATIENT_ID = ?", {id}).toDate(), QDate(1975, 1, 2));

        // Once stored, the number cannot be emptied.
        ASSERT_TRUE(form->openPatient(id));
        retype(control("DBEdit1"), QString());
        control<QPushButton>("SaveButton1")->click();
        // Without an identifier nothing would be left to know the patient by, hence the message
        // about both. With one, the card must still not let the stored number go, and it reports
        // the number as incorrect.
        EXPECT_EQ(messages.texts().join('|').toStdString(),
                  (c.ident.isNull() ? kNoNumber : kBadEgn).toStdString());
        EXPECT_TRUE(form->isVisible());
        control<QPushButton>("CancelButton")->click();
        // Read after the card was given up, so it shows that neither the save nor the closing took
        // the number away.
        EXPECT_EQ(peek("SELECT EGN FROM PATIENT WHERE PATIENT_ID = ?", {id}).toString(), "7501020023");
        messages.records.clear();
    }
}

// Uses one form for three openings in a row, so it also shows that what one opener hides or locks
// is put back by the next.
TEST_F(PatientFormTest, ExaminationOpenersHideOrLockThePersonalNumber)
{
    form->openFromExamination({{"EGN", "7501020023"}, {"NAME", QStringLiteral("ИВАН")}, {"LOC_RZOK", "02"}},
                              QStringLiteral("Нов пациент"));
    // The check box is hidden, but the column behind it must still get its default, which the
    // check of PAT_ACTIV confirms.
    EXPECT_TRUE(control<QCheckBox>("DBCheckBox1")->isHidden());
    EXPECT_EQ(control("DBEdit1")->text(), "7501020023");
    EXPECT_EQ(form->card().value("PAT_ACTIV").toInt(), 1);
    control<QPushButton>("SaveButton1")->click();
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(peek("SELECT LOC_RZOK FROM PATIENT WHERE EGN = '7501020023'").toString(), "02");

    // "?": the patient's row, the number read-only.
    form->openForEgn("7501020023", true);
    EXPECT_EQ(dm.Patient.state(), db::Table::State::Edit);
    // The examination window asked for this very number; editing it here would part the card from
    // the patient it was opened for.
    EXPECT_TRUE(control("DBEdit1")->isReadOnly());
    EXPECT_FALSE(control<QCheckBox>("DBCheckBox1")->isHidden());
    control<QPushButton>("CancelButton")->click();

    // "чужденци": a substitute number, the field hidden; the foreigner's save path applies.
    form->openForeigner("0000000003");
    // A substitute number is not the patient's own, so it is kept in the row and not shown.
    EXPECT_TRUE(control("DBEdit1")->isHidden());
    EXPECT_EQ(dm.Patient.state(), db::Table::State::Insert);
    test::typeInto(control("NameEdit"), QStringLiteral("ДЖОН"));
    test::typeInto(control("IdentNumEdit"), kIdentA);
    // The country is typed into the editable list, which has to reach the column just as a choice
    // from it does.
    control<QComboBox>("CountryCombo")->setEditText("DE");
    control<QToolButton>("SexMaleButton")->click();
    control<QPushButton>("SaveButton1")->click();
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();
    // Looked up by the substitute number: it was stored unchanged, because nobody else had taken
    // it.
    EXPECT_EQ(peek("SELECT IDENT_NUM || '|' || COUNTRY_NUM FROM PATIENT WHERE EGN = '0000000003'").toString(),
              kIdentA + "|DE");
}

TEST_F(PatientFormTest, ANumberThatIsNoRealDateStoresNoBirthDateAndTheCardSaysWhy)
{
    // The examination window found no date in the number, so the row it hands over has none.
    form->openFromExamination({{"EGN", "7513041249"}, {"NAME", QStringLiteral("ИВАН")}, {"SEX", QStringLiteral("М")}},
                              QStringLiteral("Нов пациент"));
    auto* hint = control<QLabel>("BornDateHint");
    // Asks whether the label would show with its form, so the answer is about the hint itself.
    EXPECT_TRUE(hint->isVisibleTo(form.get()));
    EXPECT_EQ(hint->text(), QStringLiteral("ЕГН не съдържа действителна дата на раждане: месец 13 не съществува. "
                                           "Поправете ЕГН или изберете датата на раждане."));
    shoot(0, QStringLiteral("PatientForm-no-birth-date.png"));

    // Mending the number takes the hint away; a slip of another kind brings it back.
    QLineEdit* egn = control("DBEdit1");
    egn->clear();
    test::typeInto(egn, "7504151243");
    // The hint follows the typing: a number with the real date 15.04.1975 takes it away before
    // anything is saved.
    EXPECT_FALSE(hint->isVisibleTo(form.get()));
    egn->clear();
    test::typeInto(egn, "7504311249");
    EXPECT_TRUE(hint->isVisibleTo(form.get()));
    // The hint gives the date as read from the number, here the 31st of a month with 30 days, so
    // the doctor can see which digits to look at.
    EXPECT_TRUE(hint->text().contains(QStringLiteral("31.04.1975")));
    // A foreigner's number says nothing about a date.
    control<QCheckBox>("EgnEnchCheck")->click();
    EXPECT_FALSE(hint->isVisibleTo(form.get()));
    // Unmarking brings the hint back with the number unchanged, so it depends on both the number
    // and the mark.
    control<QCheckBox>("EgnEnchCheck")->click();
    EXPECT_TRUE(hint->isVisibleTo(form.get()));

    // Saved as it stands: the picker's stand-in (today) is no birth date.
    EXPECT_EQ(control<QDateEdit>("BornDatePicker")->date(), QDate::currentDate());
    control<QPushButton>("SaveButton1")->click();
    // The ending differs from the hint's: the hint asks for a correction, while this message
    // reports that no date was stored.
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("ЕГН не съдържа действителна дата на раждане: датата 31.04.1975 "
                                                           "не съществува. Датата на раждане не е записана.")});
    // The message is a warning and not a stop; the patient is stored and the card closes.
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(peek("SELECT BORN_DATE FROM PATIENT WHERE EGN = '7504311249'").isNull());

    // A date the doctor chooses on the card is stored.
    messages.records.clear();
    const int id = peek("SELECT PATIENT_ID FROM PATIENT WHERE EGN = '7504311249'").toInt();
    ASSERT_TRUE(form->openPatient(id));
    EXPECT_TRUE(hint->isVisibleTo(form.get()));
    // The number still holds the impossible 31 April. A date set by hand is what separates this
    // save from the one before, and it is the one stored.
    control<QDateEdit>("BornDatePicker")->setDate(QDate(1975, 4, 30));
    control<QPushButton>("SaveButton1")->click();
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("ЕГН не съдържа действителна дата на раждане: датата 31.04.1975 "
                                                           "не съществува. Записана е датата от полето „Дата на ражд.“.")});
    EXPECT_EQ(peek("SELECT BORN_DATE FROM PATIENT WHERE EGN = '7504311249'").toDate(), QDate(1975, 4, 30));
}

// A text longer than its column, typed or pasted into any field of the card: refused whole, with the field and the
// column's width named, and the field keeps what it had; nothing is ever cut to fit.
TEST_F(PatientFormTest, ATextLongerThanItsColumnIsRefusedWithTheFieldAndItsWidthNamedNeverCut)
{
    form->openNewPatient();
    const QString hundred(100, QChar(u'Е'));
    // Names, captions and widths as the refusal must report them; the block, with a width of 7, is
    // the narrowest.
    const struct {
        const char* field;
        const char* caption;
        int width;
    } fields[] = {{"NameEdit", "Име", 20}, {"FamilyNameEdit", "Фамилия", 20}, {"TownEdit", "град/село", 20},
                  {"StreetEdit", "улица", 30}, {"EmailEdit", "Имейл", 80}, {"OsigInstNameEdit",
                  "Социално осигурителна институция ИМЕ", 200}, {"BlokEdit", "блок", 7}};
    for (const auto& f : fields) {
        SCOPED_TRACE(f.field);
        QLineEdit* e = control(f.field);
        e->clear();
        // Six letters, short enough for the narrowest field, to show afterwards that the refused
        // paste left them alone.
        test::typeInto(e, QStringLiteral("ГЕОРГИ"));
        messages.records.clear();
        // The paste would fit an empty field exactly, but not beside what is there: for the name 6
        // + 20 = 26 against a width of 20. The message must give the 26.
        e->insert(QString(f.width, QChar(u'Е')));  // a paste that the field cannot take beside what it holds
        // The refusal is looked for after the waiting events have run, so it need not appear
        // during the insert itself.
        QCoreApplication::processEvents();
        EXPECT_EQ(e->text(), QStringLiteral("ГЕОРГИ"));
        ASSERT_EQ(messages.records.size(), 1u) << messages.texts().join('|').toStdString();
        EXPECT_EQ(messages.records[0].text,
                  QStringLiteral("Полето „%1“ побира най-много %2 знака. Текст от %3 знака не е приет: проверете "
                                 "го (например за излишни интервали) и го въведете отново.")
                      .arg(QString::fromUtf8(f.caption))
                      .arg(f.width)
                      .arg(f.width + 6));
        // What fits is taken whole.
        e->clear();
        // Exactly the width must pass, so that the limit is not one character too strict.
        e->insert(QString(f.width, QChar(u'Е')));
        EXPECT_EQ(e->text().size(), f.width);
    }
    // A name of a hundred characters pasted: refused whole.
    messages.records.clear();
    control("NameEdit")->clear();
    control("NameEdit")->insert(hundred);
    QCoreApplication::processEvents();
    EXPECT_TRUE(control("NameEdit")->text().isEmpty());
    EXPECT_EQ(messages.texts(),
              QStringList{QStringLiteral("Полето „Име“ побира най-много 20 знака. Текст от 100 знака "
                                         "не е приет: проверете го (например за излишни интервали) "
                                         "и го въведете отново.")});

    // The notes likewise.
    messages.records.clear();
    auto* notes = control<QPlainTextEdit>("CommonDataMemo");
    notes->setPlainText(QStringLiteral("Алергия към пеницилин"));
    // The notes hold 21 characters and the paste brings 500, together 521. The paste alone would
    // have reached the limit without passing it.
    notes->insertPlainText(QString(500, QChar(u'А')));
    QCoreApplication::processEvents();
    EXPECT_EQ(notes->toPlainText(), QStringLiteral("Алергия към пеницилин"));
    ASSERT_EQ(messages.records.size(), 1u);
    EXPECT_TRUE(messages.records[0].text.startsWith(QStringLiteral("Полето „Общи данни“ побира най-много 500 знака.")))
        << messages.records[0].text.toStdString();

    // Stored as typed.
    messages.records.clear();
    control("NameEdit")->clear();
    // Cut to 20 characters, the full width of the field, so the stored name also shows that the
    // column takes as much as the field does.
    test::typeInto(control("NameEdit"), QStringLiteral("ГЕОРГИЕЕЕЕЕЕЕЕЕЕЕЕЕЕЕ").left(20));
    test::typeInto(control("DBEdit1"), QStringLiteral("7501020023"));
    control<QPushButton>("SaveButton1")->click();
    EXPECT_EQ(peek("SELECT NAME FROM PATIENT WHERE EGN = '7501020023'").toString(),
              QStringLiteral("ГЕОРГИЕЕЕЕЕЕЕЕЕЕЕЕЕЕ").left(20));
}

// A foreigner's name with letters the database cannot hold: the card shows their plain forms and says so, and the row
// holds exactly what the card showed, never "?". A new card without a personal number is stored only with a sex
// chosen, the missing sex named at "Запис".
TEST_F(PatientFormTest, AForeignNameIsStoredAsTheCardShowsItAndASexIsChosenNotAssumed)
{
    form->openNewPatient();
    messages.records.clear();
    control("NameEdit")->insert(QStringLiteral("Jürgen"));
    control("FamilyNameEdit")->insert(QStringLiteral("Müller-Łoś"));
    QCoreApplication::processEvents();
    // Kept as shown on the card and compared with the stored row at the end, so the test holds the
    // two to each other and not to a text of its own.
    const QString name = control("NameEdit")->text(), family = control("FamilyNameEdit")->text();
    // Compared in capitals, as what matters here is the plain letter and not the case the field
    // gave it.
    EXPECT_EQ(name.toUpper(), QStringLiteral("JURGEN"));
    EXPECT_EQ(family.toUpper(), QStringLiteral("MULLER-LOS"));
    // One message for each field, in the order they were filled, with the replaced letters in the
    // order they stand: in "Müller-Łoś" the o is plain and is not listed.
    EXPECT_EQ(messages.texts(),
              (QStringList{ui::plainFormMessage(QStringLiteral("Име"), {QStringLiteral("ü")}, {QStringLiteral("u")}),
                           ui::plainFormMessage(QStringLiteral("Фамилия"),
                                                {QStringLiteral("ü"), QStringLiteral("Ł"), QStringLiteral("ś")},
                                                {QStringLiteral("u"), QStringLiteral("L"), QStringLiteral("s")})}));
    control("IdentNumEdit")->insert(QStringLiteral("DE000000000000000077"));
    control<QComboBox>("CountryCombo")->setEditText("DE");
    messages.records.clear();
    control<QPushButton>("SaveButton1")->click();
    // Just the sex is named: the identifier and the country are there, and a missing personal
    // number is no fault for a foreigner.
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Не е посочен пол на пациента! Изберете „М“ или „Ж“ в полето "
                                                           "„пол“.")});
    EXPECT_TRUE(form->isVisible());
    messages.records.clear();
    control<QToolButton>("SexFemaleButton")->click();
    control<QPushButton>("SaveButton1")->click();
    EXPECT_TRUE(messages.records.empty()) << messages.texts().join('|').toStdString();
    // An altered letter or a "?" in the row would differ from the text read off the card earlier.
    EXPECT_EQ(peek("SELECT NAME || '|' || FAMILI_NAME || '|' || SEX FROM PATIENT WHERE IDENT_NUM = 'DE000000000000000077'")
                  .toString(),
              name + "|" + family + QStringLiteral("|Ж"));
}

// A personal number typed on the card shows at once the birth date and the sex it holds, and a row stored so holds
// them; a region or fund code typed beside its list is taken when the list has it and named when it has not.
TEST_F(PatientFormTest, ATypedNumberGivesTheBirthDateAndSexAndTypedCodesAreTakenOrNamed)
{
    form->openNewPatient();
    // No sex is assumed: the number typed gives it.
    EXPECT_TRUE(form->card().value("SEX").isNull());
    EXPECT_TRUE(control("SexEdit")->text().isEmpty());
    test::typeInto(control("DBEdit1"), QStringLiteral("4505057895"));
    // The ninth digit of 4505057895 is 9, odd, so „Ж“; its first six digits give 05.05.1945. Both
    // are shown on the card before any button is pressed.
    EXPECT_EQ(control("SexEdit")->text(), QStringLiteral("Ж"));
    EXPECT_EQ(control<QDateEdit>("BornDatePicker")->date(), QDate(1945, 5, 5));
    test::typeInto(control("NameEdit"), QStringLiteral("МАРИЯ"));

    // Types a code as a user does: into the field, over what was there, then out of it. The check
    // of the code belongs to leaving the field.
    const auto typeCode = [&](const char* field, const QString& code) {
        QLineEdit* e = control(field);
        e->setFocus();
        e->selectAll();
        test::typeInto(e, code);
        // The signal is sent by hand, since no Tab key goes through the window here.
        emit e->editingFinished();  // Tab
    };
    messages.records.clear();
    typeCode("RzokCodeEdit", QStringLiteral("99"));
    ASSERT_EQ(messages.texts(),
              QStringList{QStringLiteral("Няма РЗОК с код „99“! Изберете от списъка или въведете код от "
                                         "него.")});
    // An unknown code is removed from the field and from the row, so it cannot be stored later by
    // a save that does not look at it again.
    EXPECT_TRUE(control("RzokCodeEdit")->text().isEmpty());
    EXPECT_TRUE(form->card().value("LOC_RZOK").isNull());
    messages.records.clear();
    typeCode("RzokCodeEdit", QStringLiteral("02"));
    typeCode("RegionCodeEdit", QStringLiteral("2"));  // one digit is the code with its leading zero
    EXPECT_TRUE(messages.records.empty()) << messages.texts().join('|').toStdString();
    // Typing moves the list along too, so the field and the list beside it do not name different
    // funds.
    EXPECT_EQ(control<QComboBox>("RzokCombo")->currentData().toString(), "02");
    EXPECT_EQ(control("RegionCodeEdit")->text(), "02");

    // The sex, birth date and fund were not set by any click, so the row below shows that derived
    // and typed values are stored as the chosen ones are.
    control<QPushButton>("SaveButton1")->click();
    EXPECT_TRUE(messages.records.empty()) << messages.texts().join('|').toStdString();
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(peek("SELECT SEX || '|' || BORN_DATE || '|' || LOC_RZOK || '|' || HELT_REGION FROM PATIENT "
                   "WHERE EGN = '4505057895'")
                  .toString(),
              QStringLiteral("Ж|1945-05-05|02|02"));
}

// A row of an earlier version without a registration date keeps none at "Запис": the picker's stand-in date is
// nobody's choice. A date the doctor picks is stored.
TEST_F(PatientFormTest, ARegistrationDateIsNotMadeUpAtTheSave)
{
    // Without REG_DATE and BORN_DATE, as an old row may be. The pickers cannot be empty and show a
    // date all the same, which must not be taken for the row's.
    execute("INSERT INTO PATIENT (PATIENT_ID, EGN, NAME, SEX) VALUES (0, '7501020023', 'ИВАН', 'М')");
    const int id = peek("SELECT PATIENT_ID FROM PATIENT").toInt();
    ASSERT_TRUE(form->openPatient(id));
    // A change in another column, so that the save really writes the row and could have written
    // the picker's date with it.
    test::typeInto(control("PhoneEdit"), QStringLiteral("0888123456"));
    control<QPushButton>("SaveButton1")->click();
    EXPECT_EQ(peek("SELECT PHONE FROM PATIENT WHERE PATIENT_ID = ?", {id}).toString(), "0888123456");
    EXPECT_TRUE(peek("SELECT REG_DATE FROM PATIENT WHERE PATIENT_ID = ?", {id}).isNull());

    ASSERT_TRUE(form->openPatient(id));
    // A changed picker counts as a choice; this separates the second save from the first, where
    // the picker was left as it stood.
    control<QDateEdit>("RegDatePicker")->setDate(QDate(2019, 3, 1));
    control<QPushButton>("SaveButton1")->click();
    EXPECT_EQ(peek("SELECT REG_DATE FROM PATIENT WHERE PATIENT_ID = ?", {id}).toDate(), QDate(2019, 3, 1));
}

// The birth and registration dates are past: a year typed with two digits is one of the last hundred years, and a
// date after today is named and not taken.
TEST_F(PatientFormTest, ATwoDigitYearInTheBirthDateIsOfThePastCentury)
{
    const test::ProgramLocale bulgarian;
    form->openNewPatient();
    for (const char* name : {"BornDatePicker", "RegDatePicker"}) {
        SCOPED_TRACE(name);
        auto* box = control<QDateEdit>(name);
        // A starting date in another century than the one expected, so that 1975 cannot come from
        // a century left standing in the picker.
        box->setDate(QDate(2000, 1, 1));
        test::typeInto(box, "01.03.75");
        // Enter ends the entry, and the year 75 is then settled as 1975, since 2075 would be after
        // today.
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(box, &enter);
        EXPECT_EQ(box->date(), QDate(1975, 3, 1));
        EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();

        test::typeInto(box, "01.03.2075");
        // A year typed in full is not moved to another century: 2075 is refused as it stands and
        // the picker keeps 1975.
        EXPECT_EQ(box->date(), QDate(1975, 3, 1));
        ASSERT_EQ(messages.texts().size(), 1);
        EXPECT_TRUE(messages.texts()[0].startsWith(QStringLiteral("Датата 01.03.2075 е след днешната")));
        // Emptied for the second picker, whose first entry must again pass without a message.
        messages.records.clear();
    }
}
