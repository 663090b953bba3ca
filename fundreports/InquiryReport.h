#pragma once
// The monthly report of the adults' questionnaire cards for the regional fund: one XML file with the practice,
// the doctor, one InquiryCard per prophylactic sheet of the month that has a card in the documents database, and
// the patients struck off the risk-group register in the month. What is missing or out of range goes to the error
// board as a finding and never stops the run. Also the command that marks the cards as fully filled.

#include <QDate>
#include <QString>
#include <QVariant>
#include <functional>
#include <optional>

namespace quorvel::db {
class Database;
}

namespace quorvel::fundreports {

class ReportFindings;

// "AK_" practice number "_" UIN "_" yyyymm ".xml"; "Error" in place of "AK_" practice number when the practice
// number is null; just "Error" when the UIN is null. A "/" or "\" in a value becomes "_", so the name stays in
// the folder the user chose.
QString inquiryFileName(const QVariant& practiceNumber, const QVariant& uin, int year, int month);

// A measurement typed with "," or "." as its decimal separator, whatever the workstation's locale; nothing for a
// text that is not a finite number (blanks around it are allowed).
std::optional<double> readDecimal(const QString& text);
// A whole number such as the systolic pressure; nothing when the text is not one.
std::optional<qlonglong> readWhole(const QString& text);
// The value rounded to `digits` significant digits in plain decimal notation with "." and without trailing
// zeros: never an exponent, whatever its size (5.256 -> "5.26", 12.34 -> "12.3", 6 -> "6", 1234 -> "1230").
QString significantText(double value, int digits = 3);

// The code of a reason for striking a patient off the risk-group register (exact text); empty for any other text.
QString unregisterReasonCode(const QString& reason);

// The statements of the run, so that a benchmark can time the bare reads beside the whole report.
struct InquiryReportSql {
    static QString doctor();        // ? = doctor key
    // ?, ? = first day of the month, first day of the next month; then 1, 1, 1 (prophylactic, adult, signed)
    static QString sheets();
    static QString card();          // ? = card key (documents database)
    static QString illnesses();     // ?, ? = patient key, 0
    static QString unregistered();  // ?, ? = the month's days, as sheets()
};

class InquiryReport {
public:
    enum class Outcome { Written, Cancelled, Failed };

    // main: the practice's database (doctor, sheets, patients, register); documents: the cards.
    InquiryReport(db::Database& main, db::Database& documents, ReportFindings& findings);

    // Reads the doctor, asks for the file under the proposed name (an empty answer cancels), then writes the file
    // whole from one snapshot of each database. Failed: error() says what failed; no file is left behind.
    Outcome run(int year, int month, int doctorId, const std::function<QString(const QString& proposedName)>& chooseFile);

    const QString& error() const { return error_; }
    const QString& path() const { return path_; }
    int cardCount() const { return cards_; }
    int unregisteredCount() const { return unregistered_; }

private:
    db::Database& main_;
    db::Database& documents_;
    ReportFindings& findings_;
    QString error_;
    QString path_;
    int cards_ = 0;
    int unregistered_ = 0;
};

// Marks every card not yet marked as fully filled, all in one transaction; the number of cards marked. A card
// that another workstation holds ends it with the database's lock conflict (db::DbError) and marks nothing.
int markAllCardsFull(db::Database& documents, int lockTimeoutSeconds = 5);

}  // namespace quorvel::fundreports
