#include "patients/PatientRules.h"

#include "platform/db/Table.h"
#include "shell/CommonVarHelpers.h"

namespace quorvel::patients {

namespace {

bool isAsciiDigit(QChar c) { return c >= u'0' && c <= u'9'; }

int digitAt(const QString& s, int i) { return s[i].unicode() - u'0'; }

bool isTenDigits(const QString& egn)
{
    if (egn.size() != 10) return false;
    for (QChar c : egn)
        if (!isAsciiDigit(c)) return false;
    return true;
}

}  // namespace

QDate birthDateFromEgn(const QString& egn)
{
    if (egn.size() < 6) return {};
    for (int i = 0; i < 6; ++i)
        if (!isAsciiDigit(egn[i])) return {};
    const int yy = digitAt(egn, 0) * 10 + digitAt(egn, 1);
    const int mm = digitAt(egn, 2) * 10 + digitAt(egn, 3);
    const int dd = digitAt(egn, 4) * 10 + digitAt(egn, 5);

    // The month carries the century: +20 for the 1800s, +40 for the 2000s.
    int year = 0, month = 0;
    if (mm >= 1 && mm <= 12) {
        year = 1900 + yy;
        month = mm;
    } else if (mm >= 21 && mm <= 32) {
        year = 1800 + yy;
        month = mm - 20;
    } else if (mm >= 41 && mm <= 52) {
        year = 2000 + yy;
        month = mm - 40;
    } else {
        return {};
    }
    // QDate refuses day 0, days past the month's end and 29 February of common years.
    return QDate(year, month, dd);
}

QString egnBirthDateProblem(const QString& egn, const QDate& today)
{
    if (!isTenDigits(egn)) return {};
    const QString lead = QStringLiteral("ЕГН не съдържа действителна дата на раждане: ");
    const QDate born = birthDateFromEgn(egn);
    if (born.isValid()) {
        if (today.isValid() && born > today)
            return lead + QStringLiteral("%1 е след днешната дата.").arg(born.toString(QStringLiteral("dd.MM.yyyy")));
        return {};
    }
    const int mm = digitAt(egn, 2) * 10 + digitAt(egn, 3);
    const bool monthKnown = (mm >= 1 && mm <= 12) || (mm >= 21 && mm <= 32) || (mm >= 41 && mm <= 52);
    if (!monthKnown) return lead + QStringLiteral("месец %1 не съществува.").arg(egn.mid(2, 2));
    // The month is right, so the day is not: name the date as it would read.
    const int century = mm > 40 ? 2000 : mm > 20 ? 1800 : 1900;
    const int month = mm > 40 ? mm - 40 : mm > 20 ? mm - 20 : mm;
    return lead + QStringLiteral("датата %1.%2.%3 не съществува.")
                      .arg(egn.mid(4, 2))
                      .arg(month, 2, 10, QLatin1Char('0'))
                      .arg(century + digitAt(egn, 0) * 10 + digitAt(egn, 1));
}

QString sexFromEgn(const QString& egn)
{
    if (egn.size() < 9 || !isAsciiDigit(egn[8])) return {};
    return (digitAt(egn, 8) % 2 ? SexFemale : SexMale).toString();
}

EgnFacts analyseEgn(const QString& egn)
{
    EgnFacts f;
    if (!isTenDigits(egn)) return f;
    f.wellFormed = true;
    f.checkDigitOk = IsValidEgn(egn);
    f.birthDate = birthDateFromEgn(egn);
    f.sex = sexFromEgn(egn);
    return f;
}

bool egnCheckDigitAccepted(const QString& egn, bool foreignerNumber)
{
    return foreignerNumber || IsValidEgn(egn);
}

bool egnSexAccepted(const QString& egn, const QString& sex, bool foreignerNumber)
{
    if (foreignerNumber) return true;
    const QString expected = sexFromEgn(egn);
    return expected.isEmpty() || sex.toUpper() == expected;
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
    patient.setValue(QStringLiteral("PAT_ACTIV"), PatActivRegistered);
    patient.setValue(QStringLiteral("DISPANS"), FlagNo);
    patient.setValue(QStringLiteral("FREE_OFCHARGE"), FlagNo);
}

}  // namespace quorvel::patients
