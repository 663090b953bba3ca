/*
 * Judges what a patient's personal number says and whether it is acceptable, and supplies the
 * column names and starting values of a patient row. The checks keep no state and leave the
 * decoding to the text helpers. Only drawing a substitute number reads the database. Such a number
 * is later recognised by its leading zeros alone, which is how the patient pages know to show the
 * identifier in its place.
 */
#include "patients/PatientRules.h"

#include "platform/db/Query.h"
#include "platform/db/Table.h"
#include "platform/text/PersonalNumber.h"

namespace quorvel::patients {

QDate birthDateFromEgn(const QString& egn) { return text::egnBirthDate(egn); }

QString egnBirthDateProblem(const QString& egn, const QDate& today)
{
    // An empty result means no complaint about the date, so a number that is not ten digits passes
    // here and has to be caught elsewhere.
    if (!text::isTenDigitNumber(egn)) return {};
    const QString lead = QStringLiteral("ЕГН не съдържа действителна дата на раждане: ");
    const QDate born = birthDateFromEgn(egn);
    if (born.isValid()) {
        // A birth date of today is accepted; an invalid today switches this test off.
        if (today.isValid() && born > today)
            return lead + QStringLiteral("%1 е след днешната дата.").arg(born.toString(QStringLiteral("dd.MM.yyyy")));
        return {};
    }
    // Dereferenced untested, so this relies on the ten-digit check above.
    const text::EgnDateParts parts = *text::egnDateParts(egn);
    // The decoded month is tested, but the message quotes the two digits as typed.
    if (parts.month == 0 || parts.month > 12) return lead + QStringLiteral("месец %1 не съществува.").arg(egn.mid(2, 2));
    // The month is right, so the day is not: name the date as it would read.
    return lead + QStringLiteral("датата %1.%2.%3 не съществува.")
                      .arg(egn.mid(4, 2))
                      .arg(parts.month, 2, 10, QLatin1Char('0'))
                      .arg(parts.year);
}

QString sexFromEgn(const QString& egn) { return text::egnSex(egn); }

bool egnCheckDigitOk(const QString& egn) { return text::egnCheckDigitValid(egn); }

EgnFacts analyseEgn(const QString& egn)
{
    EgnFacts f;
    if (!text::isTenDigitNumber(egn)) return f;
    f.wellFormed = true;
    f.checkDigitOk = egnCheckDigitOk(egn);
    f.birthDate = birthDateFromEgn(egn);
    f.sex = sexFromEgn(egn);
    return f;
}

bool egnCheckDigitAccepted(const QString& egn, bool foreignerNumber)
{
    return foreignerNumber || egnCheckDigitOk(egn);
}

bool egnSexAccepted(const QString& egn, const QString& sex, bool foreignerNumber)
{
    if (foreignerNumber) return true;
    const QString expected = sexFromEgn(egn);
    // Where the number yields no sex, either one is accepted; lower case matches too.
    return expected.isEmpty() || sex.toUpper() == expected;
}

bool isSubstituteNumber(const QString& egn, bool foreignerNumber)
{
    // Month 00 exists in no real number, so the prefix cannot hide a genuine birth date.
    return !foreignerNumber && text::isTenDigitNumber(egn) && egn.startsWith(QLatin1String("0000"));
}

QString newSubstituteNumber(db::Database& db)
{
    // Generator value 57 becomes 0000000057; if a patient already holds it, the next value is
    // drawn. Nothing is reserved in the register, only the generator moves on.
    for (;;) {
        const QString number =
            QString::number(db::scalar(db, QStringLiteral("SELECT NEXT VALUE FOR GEN_FOREIGNER_NUM FROM RDB$DATABASE"))
                                .toLongLong())
                .rightJustified(10, QLatin1Char('0'));
        // Through the personal number's unique index: reading it reads no patient.
        if (!db::exists(db, QStringLiteral("SELECT FIRST 1 1 FROM PATIENT WHERE EGN = ?"), {number})) return number;
    }
}

QString immunisationColumn(const ImmunisationSlot& slot, ImmunisationMark mark)
{
    switch (mark) {
    case ImmunisationMark::Given: return slot.column.toString();
    case ImmunisationMark::TemporaryContraindication: return slot.column.toString() + QStringLiteral("_VP");
    case ImmunisationMark::PermanentContraindication: return slot.column.toString() + QStringLiteral("_TP");
    }
    return {};
}

QStringList immunisationColumns()
{
    QStringList columns;
    columns.reserve(int(ImmunisationSlots.size()) * 3);
    for (const ImmunisationSlot& slot : ImmunisationSlots)
        for (ImmunisationMark m : {ImmunisationMark::Given, ImmunisationMark::TemporaryContraindication,
                                   ImmunisationMark::PermanentContraindication})
            columns << immunisationColumn(slot, m);
    return columns;
}

void applyNewPatientDefaults(db::Table& patient)
{
    // A list import leaves a null PAT_ACTIV null, so a new row needs a definite value.
    patient.setValue(QStringLiteral("PAT_ACTIV"), PatActivRegistered);
    patient.setValue(QStringLiteral("DISPANS"), FlagNo);
    patient.setValue(QStringLiteral("FREE_OFCHARGE"), FlagNo);
}

}  // namespace quorvel::patients
