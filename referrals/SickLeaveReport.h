#pragma once
// The printed sick-leave sheet: only the values, each at its place on the fund's pre-printed blank, many of them
// one character to a box (boxes spaced by two or three blanks). The data are the saved examination record, its
// linked sheet row, the patient and the doctor.

#include <QDate>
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

// A day count of 0 to 50 in Bulgarian words ("седем", "двадесет и четири"); empty for any other count.
QString DaysInWords(int days);

class TBolnichQRep : public QObject {
    Q_OBJECT
public:
    explicit TBolnichQRep(QObject* owner = nullptr);

    report::ReportForm& form() { return form_; }
    const report::ReportForm& form() const { return form_; }

    // The sheet by the examination's link (one parameter). Outer joins: a missing patient, doctor or diagnosis
    // row leaves its columns null, so that the print can tell which one is missing.
    static QString sql();
    // Reads the row in one read-only transaction; empty when the sheet was not found. Database errors are thrown
    // (db::DbError).
    static QVariantMap read(db::Database& db, int sickLeaveId);

    // The two marks of the examination window: "първичен" and "продължение".
    struct Marks {
        bool primary = false, continuation = false;
    };
    void fill(const QVariantMap& row, Marks marks);

    // The empty form of the test print: every field shows its own name where it prints.
    static std::unique_ptr<report::ReportForm> blank();

    const QStringList& fields() const { return fields_; }
    QString text(const QString& label) const;

private:
    void build();

    report::ReportForm form_;
    QStringList fields_;
};

}  // namespace quorvel
