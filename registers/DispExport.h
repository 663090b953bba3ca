#pragma once
// The dispensary register's workbook for the fund, without a window: the register's checks for duplicate entries
// and zero dossier numbers, sheet 1 with the doctor heading and the entries begun by the "До" date, sheet 2 with
// the period's dispensary examinations (tests, high-tech referrals, specialities) and a finding for every one whose
// patient is not in the register with that diagnosis. Everything is read in one snapshot, so the two sheets and
// the findings describe one state of the register even while other workstations write.

#include <QDate>
#include <QString>
#include <QStringList>

namespace quorvel {

namespace db {
class Database;
}  // namespace db

class RegisterExportFrame;

class DispRegisterExport {
public:
    enum class Outcome {
        Refused,     // another workbook export is being written; the board has its first line only
        NoTemplate,  // the template description is missing or damaged: message() says so
        NoDoctor,    // the doctor record gives no usable file name: message() says so
        NotSaved,    // the workbook could not be written: message() says so
        Written,     // path() holds the workbook
    };

    DispRegisterExport(db::Database& db, RegisterExportFrame& frame);

    // The template description in data/templates.
    static QString templateName() { return QStringLiteral("disp_register"); }
    // The text shown when the template is missing.
    static QString missingTemplateText() { return QStringLiteral("Източника на файла с диспансерни липсва!"); }

    // One run for the logged-in user's doctor, from the frame's start to its end line.
    Outcome run(const QDate& from, const QDate& to, int userId);

    const QString& path() const { return path_; }
    const QString& message() const { return message_; }

    // The lines of the two checks, as the board gets them.
    static QString duplicateLine(const QString& egn, const QString& code);
    static QString zeroNumberLine(const QString& egn, const QString& code);
    static QString missingEntryLine(const QString& egn, const QString& code);

private:
    db::Database& db_;
    RegisterExportFrame& frame_;
    QString path_;
    QString message_;
};

}  // namespace quorvel
