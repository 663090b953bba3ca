#pragma once
// The printed referral for highly specialised activities: the fund's form "Бл. МЗ-НЗОК N: 3A" ("МЕДИЦИНСКО
// НАПРАВЛЕНИЕ 3A") drawn whole on plain A4 paper, filled from one NAP_TO_VSD row with the examination record that
// links it, its patient, its doctor and the main diagnosis, and with the target speciality the slot's box shows.
//
// The layout keeps the form's captions, rules and boxes switched off; VSDNapFrames() switches them on, so the same
// layout serves the print and the empty test print of the print settings.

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

// One ВСД slot of the examination window: 1 or 2.
struct VSDNapSlot {
    int slot = 1;
    QString specialityCode;  // the key of the slot's speciality box (DOCT_CODE)
    QString specialityName;  // the text the box shows

    // The slot's columns of AMBULATLIST: the link to NAP_TO_VSD and the number.
    const char* linkColumn() const;
    const char* numberColumn() const;
};

class TVSDNapQuRep : public QObject {
    Q_OBJECT
public:
    explicit TVSDNapQuRep(QObject* owner = nullptr);

    report::ReportForm& form() { return form_; }
    const report::ReportForm& form() const { return form_; }

    struct Lookups {
        std::function<QString(int)> mkbCode;         // MKB_CODE.MKB_CODE by MKB_ID
        std::function<QString(int)> specialityCode;  // CODEDOCTORS.DOCT_CODE by DOCT_ID
    };

    // The examination record (one parameter, its key) with the slot's referral, its patient, its doctor and the
    // referral's main diagnosis code in one row; the slot's number comes back as NAPNUM.
    static QString sql(const VSDNapSlot& slot);

    // Reads the slot's referral of the sheet and what its fill looks up in one read-only transaction and fills
    // the form. False when the query found no row. Database errors are thrown (db::DbError).
    bool load(db::Database& db, int sheetId, const VSDNapSlot& slot, bool substituteDoctor);
    void fill(const QVariantMap& row, const VSDNapSlot& slot, const Lookups& lookups, bool substituteDoctor);

    // Switches on every caption, rule and box of the form and frames the eight mark boxes.
    void VSDNapFrames();

    // The empty form of the test print.
    static std::unique_ptr<report::ReportForm> blank();

    const QStringList& fixedElements() const { return fixed_; }
    const QStringList& dataLabels() const { return data_; }
    QString text(const QString& label) const;

    // The mark label of a referral type (1, 2, 4, 6, 7); empty for a type without a box.
    static QString typeMark(int type);

private:
    void build();

    report::ReportForm form_;
    QStringList fixed_, data_, marks_;
};

}  // namespace quorvel
