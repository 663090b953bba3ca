#pragma once
// The talon for medical expertise ("ТАЛОН ЗА МЕ", the fund's blank No. 6) drawn whole on plain A4 paper: its main
// part filled from the saved examination record, its patient and its doctor, and five tear-off coupons left for
// the hands of the consulted specialists.

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <memory>
#include <utility>

#include "platform/report/ReportForm.h"

namespace quorvel {

namespace db {
class Database;
}

class TLKKRep : public QObject {
    Q_OBJECT
public:
    explicit TLKKRep(QObject* owner = nullptr);

    report::ReportForm& form() { return form_; }
    const report::ReportForm& form() const { return form_; }

    // The examination record by its key (one parameter) with its patient, its doctor and the codes of its four
    // diagnoses; a missing patient, doctor or diagnosis row leaves its columns null.
    static QString sql();
    // Reads the record in one read-only transaction; empty when it was not found. Database errors are thrown
    // (db::DbError).
    static QVariantMap read(db::Database& db, int sheetId);

    // The two boxed parts of a diagnosis code on the talon: the code padded to six characters, the main part up
    // to the first "." (at most five characters), the second part after it up to the fifth character; each
    // spaced. "J45.0" -> ("J 4 5 ", "0 "), "I10" -> ("I 1 0     ", "").
    static std::pair<QString, QString> codeParts(const QString& code);

    // talonBox / sheetBox: the texts of the window's boxes "Талон за ЛКК N:" and the sheet number.
    void fill(const QVariantMap& row, const QString& talonBox, const QString& sheetBox, bool substituteDoctor);

    // The empty talon of the test print.
    static std::unique_ptr<report::ReportForm> blank();

    const QStringList& dataLabels() const { return data_; }
    QString text(const QString& label) const;

private:
    void build();

    report::ReportForm form_;
    QStringList data_;
};

}  // namespace quorvel
