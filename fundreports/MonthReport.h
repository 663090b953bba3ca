#pragma once
// The run of the electronic monthly report: the logged-in doctor's header, then one record element per signed
// ambulatory sheet of the month, written into the report file for the fund. The whole run reads one snapshot of
// the database in a read-only transaction of its own, so sheets saved meanwhile by another workstation never
// make the file half old and half new, and nothing of the program's shared queries is touched.

#include <QDate>
#include <QString>
#include <QVariant>
#include <functional>

#include "fundreports/ReportFile.h"

namespace quorvel::db {
class Database;
class Transaction;
class Query;
}  // namespace quorvel::db

namespace quorvel::fundreports {

class ReportFindings;
class SheetHeadSection;
class DiagnosisSection;

// The reporting month of the working year: its first day (inclusive) and the first day of the next month
// (exclusive); the last day is the one before.
struct ReportMonth {
    int month = 0;
    int year = 0;
    QDate first, next;
    QDate last() const { return next.addDays(-1); }
    static ReportMonth of(int month, int year);
};

// The doctor's row that heads the file (null values where the row or the column is missing).
struct DoctorHeader {
    QVariant practiceNumber;  // REG_PROFF_NUM
    QVariant practiceName;    // PRACTIC_NAME
    QVariant uin;             // UNIC_DOC_ID
    QVariant egn;             // PROFF_EGN
    QVariant firstName, secondName, familyName;
    QVariant specialityCode;  // CODEDOCTORS.DOCT_CODE
};

// "AL_" practice number "_" UIN "_" speciality "_" yyyymm ".xml"; "Error_..." without a practice number, "Error"
// without a UIN. A "/" or "\" inside a value becomes "_", so the name never leaves the chosen folder.
QString proposedFileName(const DoctorHeader& doctor, int year, int month);

// Whether a sheet gets the documents element: any of its nine document marks.
bool documentsCondition(const std::function<QVariant(const QString& column)>& field);

// True for a mark column that holds the number 1 (a null never counts).
bool markSet(const QVariant& v);

class MonthReportWriter {
public:
    // Answers the file dialog: the proposed name in, the chosen path out; an empty path is a cancelled dialog.
    using ChooseFile = std::function<QString(const QString& proposedName)>;
    // Stopped: the month holds a sheet without a number (MonthPreChecks); nothing was offered or written.
    enum class Outcome { Written, Cancelled, Failed, Stopped };

    MonthReportWriter(db::Database& db, ReportFindings& findings, FileEncoding encoding = FileEncoding::Cp1251);

    // The month's pre-checks run first, on the run's snapshot; the duplicate-test check only when asked for.
    void setDuplicateTestCheck(bool on) { duplicateTests_ = on; }
    Outcome run(const ReportMonth& month, int doctorId, const ChooseFile& choose);

    const QString& proposedName() const { return proposedName_; }
    const QString& chosenPath() const { return chosenPath_; }
    // Where the file ended: the chosen path, or "Error" + the proposed name in the chosen folder.
    const QString& writtenPath() const { return writtenPath_; }
    // What failed, for the user (Outcome::Failed).
    const QString& error() const { return error_; }
    int sheetCount() const { return sheetCount_; }

    // The select list of the record query: every column of the sheet, then the patient's and the doctor's; a
    // name the sheet already has comes again as "P_" (patient) or "D_" (doctor) + name, a doctor's name the
    // patient has as "D_" + name.
    static QString recordQuerySql(db::Transaction& tra);

private:
    DoctorHeader readDoctor(db::Transaction& tra, int doctorId);
    void writeHead(ReportFile& file, const DoctorHeader& doctor, const ReportMonth& month);
    struct Sections;
    void writeRecord(ReportFile& file, Sections& sections, const db::Query& sheet);

    db::Database& db_;
    ReportFindings& findings_;
    FileEncoding encoding_;
    QString proposedName_, chosenPath_, writtenPath_, error_;
    int sheetCount_ = 0;
    bool duplicateTests_ = false;
};

}  // namespace quorvel::fundreports
