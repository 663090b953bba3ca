#pragma once
// The printed referral for hospitalisation ("НАПРАВЛЕНИЕ ЗА ХОСПИТАЛИЗАЦИЯ"): the whole blank drawn on plain A4
// paper, its referring part filled from the saved examination record (clinical pathway, the "спешен"/"планов"
// marks, the lead diagnosis), its patient and its doctor. The hospital's part is left for the hospital's hand.
//
// The referral has no table of its own: it is the examination record's hospitalisation columns.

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

class THospitRep : public QObject {
    Q_OBJECT
public:
    explicit THospitRep(QObject* owner = nullptr);

    report::ReportForm& form() { return form_; }
    const report::ReportForm& form() const { return form_; }

    // The examination record (one parameter, its key) with its patient, its doctor, the doctor's speciality and
    // the lead diagnosis; a missing doctor, speciality or diagnosis row leaves its columns null.
    static QString sql();

    // Reads the record in one read-only transaction and fills the form; `leadText` is the lead diagnosis's text
    // as the window shows it. False when the record was not found. Database errors are thrown (db::DbError).
    bool load(db::Database& db, int sheetId, const QString& leadText, bool substituteDoctor);
    void fill(const QVariantMap& row, const QString& leadText, bool substituteDoctor);

    // The empty form of the test print.
    static std::unique_ptr<report::ReportForm> blank();

    const QStringList& dataLabels() const { return data_; }
    QString text(const QString& label) const;

private:
    void build();

    report::ReportForm form_;
    QStringList data_;
};

}  // namespace quorvel
