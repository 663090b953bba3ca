#pragma once
// The printed referral for a clinical procedure: the fund's form "МЕДИЦИНСКО НАПРАВЛЕНИЕ ЗА КЛИНИЧНА ПРОЦЕДУРА /
// ПРОЦЕДУРА ЗА ИНТЕНЗИВНО ЛЕЧЕНИЕ" drawn whole on plain A4 paper, filled from the logged-in doctor, the sheet's
// patient and the talon the sheet links. The receiving institution's part and the table of procedures carried out
// are left for the hand.

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <memory>

#include "platform/report/ReportForm.h"

namespace quorvel {

namespace db {
class Database;
}

class TClinicProcQuRep : public QObject {
    Q_OBJECT
public:
    explicit TClinicProcQuRep(QObject* owner = nullptr);

    report::ReportForm& form() { return form_; }
    const report::ReportForm& form() const { return form_; }

    // The logged-in doctor with the speciality row (parameter: the doctor's key); no speciality row, no row.
    static QString doctorSql();
    // The sheet's patient and talon (parameter: the sheet's key).
    static QString talonSql();

    struct Sender {
        QVariantMap doctor;      // the first statement's row; empty when none
        bool specialist = false; // the practice is a specialist's
        bool substitute = false; // the toolbar's "Преглежда заместващ лекар"
    };
    // Reads both rows in one read-only transaction and fills the form. False when the sheet's talon was not
    // found. Database errors are thrown (db::DbError).
    bool load(db::Database& db, int doctorId, int sheetId, bool specialist, bool substitute);
    void fill(const Sender& sender, const QVariantMap& talon);

    // The name of a procedure code "01" to "07"; empty for any other.
    static QString procedureName(const QString& code);

    static std::unique_ptr<report::ReportForm> blank();
    QString text(const QString& label) const;

private:
    void build();

    report::ReportForm form_;
    QStringList data_;
};

}  // namespace quorvel
