// One personal-number rule: the birth date and sex that the examination window gives a patient it does not know
// are the ones the patient card stores for the same number, across the centuries the month part carries and the
// numbers that hold no date.
#include <gtest/gtest.h>

#include "examination/PatientLookup.h"
#include "patients/PatientCard.h"
#include "patients/PracticeFixture.h"
#include "platform/text/Formats.h"

using namespace quorvel;

namespace {

class PersonalNumberRuleTest : public test::PracticeTest {
protected:
    PatientCard card{dm};
};

}  // namespace

TEST_F(PersonalNumberRuleTest, TheExaminationLookupAndTheCardReadANumberAlike)
{
    const QString noDateWarning = QStringLiteral("ЕГН не съдържа действителна дата на раждане: ");
    const QString sexMismatch = QStringLiteral("Има несъответствие между ЕГН и маркиран пол!");
    const struct {
        const char* egn;  // every one with its right check digit
        const char* born;  // dd.MM.yyyy; "" when the number holds no date
        const char* sex;
    } cases[] = {
        {"7504151238", "15.04.1975", "Ж"},
        {"7504151243", "15.04.1975", "М"},
        {"0101151237", "15.01.1901", "Ж"},
        {"9912311245", "31.12.1999", "М"},
        {"0544101233", "10.04.2005", "Ж"},  // months 41-52: the 2000s
        {"0552101247", "10.12.2005", "М"},
        {"0042291239", "29.02.2000", "Ж"},  // 2000 is a leap year
        {"0525101233", "", "Ж"},  // months 13 to 39 name no month
        {"8532101247", "", "М"},
        {"8533101236", "", "Ж"},  // month part 33
        {"0500101241", "", "М"},  // 00
        {"0540101235", "", "Ж"},  // 40
        {"0553101241", "", "М"},  // 53
        {"7502301236", "", "Ж"},  // 30 February
        {"0002291245", "", "М"},  // 1900 is no leap year
    };
    const PatientLookup::Doctor doctor{QStringLiteral("2300000001"), QStringLiteral("22"), QStringLiteral("07")};
    const QDate regDate(2024, 3, 1);

    for (const auto& c : cases) {
        SCOPED_TRACE(c.egn);
        const QString egn = QString::fromLatin1(c.egn);
        const QString sex = QString::fromUtf8(c.sex);
        const QDate born = text::parseShortDate(QString::fromLatin1(c.born));

        // The examination window's new patient.
        EXPECT_EQ(PatientLookup::bornDate(egn), born);
        EXPECT_EQ(PatientLookup::sex(egn), sex);
        const QVariantMap fresh = PatientLookup::newPatientValues(egn, doctor, {}, {}, {});
        EXPECT_EQ(fresh.value(QStringLiteral("BORN_DATE")).toDate(), born);
        EXPECT_EQ(fresh.contains(QStringLiteral("BORN_DATE")), born.isValid());
        EXPECT_EQ(fresh.value(QStringLiteral("SEX")).toString(), sex);

        // The card completes that patient, the birth date picker left at its stand-in: the number's date is
        // stored, or none.
        messages.records.clear();
        card.startInserted(fresh);
        card.setValue(QStringLiteral("NAME"), QStringLiteral("ИВАН"));
        PatientCard::SaveInput in;
        in.regDate = regDate;
        in.bornDate = QDate(1900, 1, 1);
        in.bornDateChosen = false;
        ASSERT_EQ(card.save(in).result, PatientCard::SaveResult::Saved) << messages.texts().join('\n').toStdString();
        const QVariant stored = peek("SELECT BORN_DATE FROM PATIENT WHERE EGN = ?", {egn});
        EXPECT_EQ(stored.isNull() ? QDate() : stored.toDate(), born);
        EXPECT_EQ(messages.texts().size(), born.isValid() ? 0 : 1) << messages.texts().join('\n').toStdString();
        if (!born.isValid() && !messages.texts().isEmpty()) {
            EXPECT_TRUE(messages.texts()[0].startsWith(noDateWarning));
        }
        for (const QString& t : messages.texts()) EXPECT_FALSE(t.startsWith(sexMismatch)) << t.toStdString();

        // The sex the lookup gives is the only one the card stores: any other is asked about, and the number's
        // taken.
        messages.records.clear();
        const int id = peek("SELECT PATIENT_ID FROM PATIENT WHERE EGN = ?", {egn}).toInt();
        ASSERT_TRUE(card.startEdit(id));
        card.setValue(QStringLiteral("SEX"), sex == QStringLiteral("М") ? QStringLiteral("Ж") : QStringLiteral("М"));
        in.bornDateChosen = true;
        in.bornDate = born.isValid() ? born : QDate(1980, 1, 1);
        card.save(in);
        ASSERT_FALSE(messages.records.empty());
        EXPECT_EQ(messages.records[0].kind, ui::MessageRecord::Kind::Question);
        EXPECT_TRUE(messages.records[0].text.startsWith(sexMismatch)) << messages.texts().join('\n').toStdString();
        EXPECT_EQ(peek("SELECT SEX FROM PATIENT WHERE PATIENT_ID = ?", {id}).toString(), sex);
        if (card.isEditing()) card.discard();
    }
}
