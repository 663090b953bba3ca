#pragma once
// The printed referral for tests: the fund's blank "Бл. МЗ - НЗОК N: 4" ("НАПРАВЛЕНИЕ ЗА  МЕДИКО - ДИАГНОСТИЧНА
// ДЕЙНОСТ") drawn whole on plain A4 paper, filled from one saved MEDNAPRAVL row with its patient, its doctor and
// the doctor's speciality; below it, when the practice asks for it (COMMONDATA.MDD_ANS), a strip on which the
// laboratory writes the results.
//
// The layout keeps the blank's printed texts, rules and boxes switched off; NapDiagFrames() switches them on, so
// the same layout serves the print and the empty test print of the print settings.

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <memory>

#include "platform/report/ReportForm.h"

namespace quorvel {

namespace db {
class Database;
}

class TNapDiagRep : public QObject {
    Q_OBJECT
public:
    explicit TNapDiagRep(QObject* owner = nullptr);

    report::ReportForm& form() { return form_; }
    const report::ReportForm& form() const { return form_; }

    // What the fill looks up besides the row: the code of a diagnosis (MKB_CODE.MKB_CODE by MKB_ID) and of a
    // test group (CODEOBSERVPACKET.OBSERV_CODE by OBSERV_ID); empty when there is none.
    struct Lookups {
        std::function<QString(int)> mkbCode;
        std::function<QString(int)> groupCode;
    };
    struct Flags {
        bool substituteDoctor = false;  // the toolbar box "Преглежда заместващ лекар"
        bool resultsStrip = false;      // MddAnsOn
    };

    // The referral, its patient, its doctor and the doctor's speciality in one row; one parameter, NAP_ID. A
    // missing patient, doctor or speciality gives no row.
    static QString sql();

    // Reads the referral with this key and everything its fill looks up in one read-only transaction and fills
    // the form. False when the query found no row (the blank then prints with its fields empty). Database errors
    // are thrown (db::DbError).
    bool load(db::Database& db, int referralId, const Flags& flags);
    // Fills every data label from one row of sql() (an empty map: no row).
    void fill(const QVariantMap& row, const Lookups& lookups, const Flags& flags);

    // Switches on the blank's printed parts and frames its three mark boxes.
    void NapDiagFrames();

    // The empty blank of the test print: the whole form with no data.
    static std::unique_ptr<report::ReportForm> blank();

    const QStringList& fixedElements() const { return fixed_; }
    const QStringList& dataLabels() const { return data_; }
    const QStringList& stripElements() const { return strip_; }
    QString text(const QString& label) const;

private:
    void build();

    report::ReportForm form_;
    QStringList fixed_, data_, marks_, strip_;
};

}  // namespace quorvel
