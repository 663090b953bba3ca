#pragma once
// What the fund's workbooks of the maternal, child and adult-prophylaxis registers are made of, read in one
// transaction of the caller (a read-only snapshot, so the register sheet and the examination sheet agree): the
// register rows of PATIENT in the window's order, and the period's examinations with their referrals,
// immunisations and procedures joined in one statement instead of a lookup per cell (the test codes of their lab
// referrals come from TestCodeLists, read for all of them at once).
//
// The helpers that turn values into the workbook's texts live here too, so that the three exports write a date,
// a name or a code list alike.

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <array>
#include <vector>

namespace quorvel::db {
class Transaction;
}

namespace quorvel::registersheets {

// Which register of PATIENT a list is made of; each has its own columns.
enum class Register { Maternal, Child, Prophylaxis };

// The rows a register window shows: its condition with the values bound to it, and its order. The window and its
// export take it from the same function, so the export lists what the doctor sees.
struct RegisterSelection {
    QString condition;
    QVariantList params;
    QString order;  // columns of PATIENT ("EGN, PATIENT_ID")
};

RegisterSelection maternalSelection();
RegisterSelection childSelection(int workingYear, const QString& fund);
// The prophylaxis register, or every active adult (the view after a declined mass registration).
RegisterSelection prophylaxisSelection(int workingYear, bool adultsOnly);

// One register row; a null column is an invalid QVariant. The register columns are those of the register read:
// inclusion date and code, striking-off date and reason, referral number and date (maternal and child), week.
struct RegisterEntry {
    QVariant egn, egnEnch, bornDate, name, secondName, familyName;
    QVariant regMkb, regDate, unregDate, unregReason, napNum, napDate, gestation;
};

std::vector<RegisterEntry> readRegister(db::Transaction& tra, Register reg, const RegisterSelection& selection);

// Which examinations a workbook's second sheet lists.
enum class ExamKind {
    MaternalProgramme,     // programme "01"
    AdultProphylaxis,      // prophylactic examinations of adults
    ChildProphylaxis,      // prophylactic examinations, patients born on or after a bound
    ChildCare,             // the same, or with an immunisation
};

struct ExamSelection {
    ExamKind kind = ExamKind::MaternalProgramme;
    QDate from, to;  // both included
    QDate bornFrom;  // the children's kinds only
};

struct ExamRecord {
    QVariant egn, sheetNumber, date, mkbCode, gestationWeek;
    std::array<QVariant, 6> specialityCodes;  // SIMP_NUM_1 .. SIMP_NUM_6
    std::array<QVariant, 6> specialistNumbers;  // MED_NAP_1 .. MED_NAP_6
    std::array<QVariant, 6> labNumbers;       // NAP_OBSERV_1 .. NAP_OBSERV_6
    std::array<QVariant, 6> labLinks;         // OBS_MED_NAP1_ID .. OBS_MED_NAP6_ID
    std::array<QVariant, 3> immunisationCodes;  // of IMMUNTYPE_ID, IMMUNTYPE_ID1, IMMUNTYPE_ID2
    std::array<QVariant, 3> procedureCodes;     // of C_SIMP_1_ID .. C_SIMP_3_ID
    bool registeredWithCode = false;  // maternal: a patient of this ЕГН has this code in the maternal register
    bool registered = false;          // prophylaxis: a patient of this ЕГН is in the prophylaxis register
};

// The examinations in the order the database returns them (no order is asked for, as the fund needs none).
std::vector<ExamRecord> readExaminations(db::Transaction& tra, const ExamSelection& selection);
// The lab referral keys of the examinations, for the test-code lists read in one go.
QVariantList labReferralKeys(const std::vector<ExamRecord>& exams);
QVariantList labLinks(const ExamRecord& exam);

// The personal numbers of the active children of a fund, born on or after bornFrom, that are not in the child
// register, by personal number; a child without one comes as its name in brackets.
QStringList childrenOutsideRegister(db::Transaction& tra, const QDate& bornFrom, const QString& fund);

// --- texts of the workbooks -------------------------------------------------------------------------------------

// Not null (an empty text is set).
bool isSet(const QVariant& v);
// The parts that are present, joined by one blank.
QString joinedName(const QVariant& first, const QVariant& second, const QVariant& family);
// The first two characters of each immunisation code present, joined by ";".
QString immunisationCodes(const ExamRecord& exam);
// The lab referral numbers whose slot has both its link and its number, joined by ";".
QString labReferralNumbers(const ExamRecord& exam);
// Whether a procedure code bears the fund's mark for the maternal programme: longer than four characters, "8" in
// the first and second place and "7" in the fourth.
bool procedureMarked(const QString& code);

}  // namespace quorvel::registersheets
