#pragma once
// What the examination window needs to know about the patient of a typed personal number and about the sheet
// it edits: the patient's row, the dispensary and prophylaxis hint, the earlier examinations, the values a new
// patient starts with, whether a specialist's electronic-referral request is due, and the duplicate sheet
// number check of the close. Every statement takes its values as bound parameters; nothing here shows a window.

#include <QDate>
#include <QString>
#include <QTime>
#include <QVariant>
#include <QVariantMap>
#include <optional>
#include <vector>

namespace quorvel {

class TDataModule1;

class PatientLookup {
public:
    explicit PatientLookup(TDataModule1& dm);

    struct Patient {
        int id = 0;
        QString firstName, secondName, familyName;  // empty when null
        QVariant rpBookNumber;                      // RP_BOOK_NUM
        QVariant active;                            // PAT_ACTIV
        QVariant insured;                           // ZOSL
    };
    // The PATIENT row of this personal number.
    std::optional<Patient> find(const QString& egn) const;

    // "чужденци": the ten-digit substitute number of a foreigner without a personal number
    // (patients::newSubstituteNumber): the next value of a generator of its own, apart from the patients' keys,
    // padded with "0"; a value some patient already holds as his number is passed over.
    QString foreignerNumber() const;

    // The hint of the personal-number field: "Диспансеризиран. " with the latest dispensary examination for a
    // patient on the dispensary register, then the latest prophylactic examination; empty when neither applies.
    QString hint(int patientId) const;

    struct EarlierExam {
        int sheetId = 0;
        QDate date;
        QTime time;        // invalid when the sheet has none
        QVariant number;   // AMBULATLIST_NUM; null when the sheet has none
        QString leadCode;  // the lead diagnosis' code
        // "05.03.2024 10:30  № 17  J06.9": sheets of one day with one diagnosis still tell apart.
        QString caption() const;
    };
    // The sheets of the patient with this number that have a lead diagnosis, each once, newest first; the sheet
    // excludeSheetId (the one being edited) is left out.
    std::vector<EarlierExam> earlierExams(const QString& egn, int excludeSheetId = 0) const;
    // The same for a patient already found.
    std::vector<EarlierExam> earlierExamsOf(int patientId, int excludeSheetId = 0) const;

    struct Doctor {
        QString regProffNum, fundCode, healthRegion;  // REG_PROFF_NUM, LOC_RZOK, HELT_REG
    };
    // The logged-in doctor's row (CommonVar.DoctorId).
    Doctor doctor() const;

    // The two-character speciality code of the doctor of the user (two blanks when none).
    QString specialityCode(int userId) const;

    // False when a patient with this number is off the dispensary register and had a sheet within the 40 days
    // before today: the referral then comes from the earlier visit and no request is sent.
    bool referralRequestDue(const QString& egn, const QDate& today) const;

    // The request for an electronic referral: one line of XML without a header.
    static QString simpNapQuery(const QString& egn, const QString& specialityCode);

    // Birth date and sex of a personal number by the register's rule (patients::birthDateFromEgn,
    // patients::sexFromEgn): a number without a real date gives an invalid date, and the new patient no BORN_DATE.
    static QDate bornDate(const QString& egn);
    static QString sex(const QString& egn);

    // The values a patient the register does not hold starts with: the number, the doctor's fund and region,
    // sex, birth date (when the number holds one) and the names of the insurance reply that are not empty.
    static QVariantMap newPatientValues(const QString& egn, const Doctor& doctor, const QString& firstName,
                                        const QString& secondName, const QString& familyName);

    // True when another sheet than sheetId holds the same number in the calendar year of date.
    bool sheetNumberTaken(int sheetId, int sheetNumber, const QDate& date) const;

private:
    TDataModule1& dm_;
};

}  // namespace quorvel
