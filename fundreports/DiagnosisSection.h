#pragma once
// The diagnoses of a sheet in the monthly report: the main diagnosis with its name, its code and the linked code
// that specifies it, then up to four accompanying diagnoses, each looked up by its key in the ICD code list. On
// the way: whether the fund allows the code, the length of the main and linked codes, and the patient's age for
// the four codes of routine examinations.

#include <QHash>
#include <QString>
#include <QVariant>
#include <memory>

#include "fundreports/MonthReport.h"
#include "fundreports/SheetHeadSection.h"

namespace quorvel::db {
class Database;
class Transaction;
class Query;
}  // namespace quorvel::db

namespace quorvel::fundreports {

// One row of the ICD code list; every value null when the key has no row.
struct IcdRow {
    QVariant code;    // MKB_CODE
    QVariant name;    // DESEAS_NAME
    QVariant active;  // ACTIVE_MKB
};

// The code list read by key on the run's own transaction, one prepared statement with the key bound. The run
// reads one snapshot, so a key's row is read once and kept for the rest of the run.
class IcdLookup {
public:
    IcdLookup(db::Database& db, db::Transaction& tra);
    ~IcdLookup();
    IcdLookup(const IcdLookup&) = delete;
    IcdLookup& operator=(const IcdLookup&) = delete;

    IcdRow find(const QVariant& key);

private:
    std::unique_ptr<db::Query> query_;
    QHash<qint64, IcdRow> rows_;
};

// The age tests of the routine-examination codes "Z00.0" to "Z00.3": the warning for a patient born on born
// when the main code is code in month, or an empty text when the age fits (or the code has no test).
QString routineAgeWarning(const QString& code, const QDate& born, const ReportMonth& month);

class DiagnosisSection {
public:
    DiagnosisSection(ReportFile& file, ReportFindings& findings, IcdLookup& icd, const ReportMonth& month);

    // From "<MainDiag>" to the last accompanying diagnosis; every line ends with a line break.
    void write(const SheetField& sheet);

private:
    // The allowed test, then the code (cut to keep characters when keep > 0); false when the code is missing.
    bool writeCode(const char* tag, const IcdRow& row, int keep, const QString& notAllowed, const QString& tail);
    void checkLength(const IcdRow& row, const QString& tail);

    ReportFile& file_;
    ReportFindings& findings_;
    IcdLookup& icd_;
    ReportMonth month_;
};

}  // namespace quorvel::fundreports
