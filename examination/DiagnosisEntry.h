#pragma once
// The rules of choosing a diagnosis in the examination window, without the window: what a chosen lead code
// fills in (the visit-purpose defaults of the prophylactic codes, the primary or secondary visit), the two
// checks that tie a programme mark of the sheet to the lead code (risk group and maternal health), the pattern
// of the search by disease name, and the reads of the patient's last examination whose texts the window offers
// to copy. Every value goes to the database as a bound parameter.

#include <QDate>
#include <QString>
#include <QTime>
#include <QVariant>
#include <QVariantMap>
#include <optional>

namespace quorvel {

namespace db {
class Database;
}

namespace DiagnosisRules {

// The codes of a routine prophylactic examination; the last three are those of children and adolescents.
inline const QString kGeneralCheck = QStringLiteral("Z00");
inline const QString kAdultCheck = QStringLiteral("Z00.0");

// What choosing a lead code sets after the copy offers. fields: the columns of the sheet and their new values
// (only those that change); checkProphylaxis: the code is a prophylactic examination's, and the prophylaxis
// standard of the patient is to be checked. purposeFlags: the current values of PROFILAKT_OBS, DISP_OBS, VSD,
// RECEPT_HOSPIT and WORK_EKSPERT (absent or null counts as not set).
struct LeadDefaults {
    QVariantMap fields;
    bool checkProphylaxis = false;
};
LeadDefaults leadDefaults(const QString& code, const QVariantMap& purposeFlags);

// AMB_OBS_SUB of a general practitioner's new office visit when the doctor leaves the lead box: secondary when
// a saved sheet of the patient has the same lead code, except for the prophylactic codes Z00.0 to Z00.3.
QString officeVisitKind(bool savedSheetWithSameLead, const QString& code);

// The risk-group mark belongs to a screening code (the first six of the screening list); an empty code is none.
bool riskGroupAllowed(const QString& leadCode);
// The maternal-health programme belongs to a pregnancy code: the first 14 of list 1 for a specialist, the first
// 15 of list 2 for a general practitioner.
bool maternalProgrammeAllowed(const QString& leadCode, bool isSpecialist);

// The LIKE pattern of a typed disease name: from the second character on, every space a "%", with "%" at both
// ends ("хипер тония" gives "%ипер%тония%"). A typed "%", "_" or backslash stands for itself and is escaped
// with a backslash. Nothing for fewer than two characters: such a search asks nothing.
std::optional<QString> nameSearchPattern(const QString& typed);

// A disease name fitted into a text column of that many characters.
QString fitted(const QString& name, int maxLength);

}  // namespace DiagnosisRules

class DiagnosisEntry {
public:
    explicit DiagnosisEntry(db::Database& db);

    // SECOND_AMB_LIST: the patient's last examination with this lead diagnosis before the given moment.
    struct LastExamination {
        int sheetId = 0;
        QVariant anamnesis, condition, therapy;  // OB_ANAMNEZA, OB_CONDIT, OB_TERAPY
    };
    std::optional<LastExamination> lastExamination(const QVariant& patientId, const QDate& date, const QTime& time,
                                                   int doctorId, int periodId, const QVariant& mkbId) const;

    // OBSERV_DESCR of a saved sheet.
    QVariant testsOf(int sheetId) const;
    // ATTEND_ILL_1, ATTEND_MKB_1 ... ATTEND_ILL_4, ATTEND_MKB_4 of a saved sheet, nulls included.
    QVariantMap accompanyingOf(int sheetId) const;
    // DISP_OBS of a saved sheet is 1.
    bool wasDispensary(int sheetId) const;
    // A saved sheet of the patient has this lead diagnosis.
    bool savedSheetWithLead(const QVariant& patientId, const QVariant& mkbId) const;

private:
    db::Database& db_;
};

}  // namespace quorvel
