#pragma once
// Conditions that find patients along PATIENT's expression indexes (data/schema/main.sql). The database uses such an
// index only for a statement that repeats its expression word for word, so the statements take them from here.

#include <QString>

namespace quorvel::patients {

// Registered with the practice (PAT_ACTIV 1), along IX_PATIENT_REGISTERED; alias is the table's alias in the
// statement, if it has one. A plain PAT_ACTIV = 1 reads every patient the practice ever had.
inline QString onRegister(const QString& alias = {})
{
    return QStringLiteral("NULLIF(%1PAT_ACTIV, 0) = 1").arg(alias.isEmpty() ? QString() : alias + QLatin1Char('.'));
}

// A registered patient's birth date, null for everyone else, along IX_PATIENT_REGISTERED_BORN: compared with a
// date, it finds the registered patients born then and no one else.
inline QString registeredBirthDate() { return QStringLiteral("IIF(PAT_ACTIV = 1, BORN_DATE, NULL)"); }

// Marked as on the dispensary register (DISPANS not 0, or null), along IX_PATIENT_DISPANS_SET.
inline QString dispensaryMarked() { return QStringLiteral("IIF(DISPANS = 0, NULL, 1) = 1"); }

// A registered patient's registration date, null for everyone else, along IX_PATIENT_REGISTERED_SINCE: compared with
// a period, it finds the registered patients who came to the practice then.
inline QString registeredSince() { return QStringLiteral("IIF(PAT_ACTIV = 1, REG_DATE, NULL)"); }

// The date a woman was taken onto the maternal register while she is still on it (no date of leaving it), null for
// everyone else, along IX_PATIENT_MATERNAL_OPEN; registered with the practice or not.
inline QString maternalRegisterOpen() { return QStringLiteral("IIF(WOM_UNREG_DATE IS NULL, WOMREG_DATE, NULL)"); }

// The same of the child register, along IX_PATIENT_CHILD_OPEN.
inline QString childRegisterOpen() { return QStringLiteral("IIF(CH_UNREG_DATE IS NULL, CH_REG_DATE, NULL)"); }

}  // namespace quorvel::patients
