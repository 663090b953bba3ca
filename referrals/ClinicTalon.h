#pragma once
// The examination record's one referral for a clinical procedure (a row of CLINIC_PROCED) without any window:
// the procedure list, what the editor's inputs store, the comparison that tells an unsaved change, and the save
// (insert with the key read back, or an update only while the row is as it was read).

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <memory>

#include "referrals/ReferralRules.h"

namespace quorvel {

namespace db {
class Database;
}

// What the editor shows.
struct ClinicTalonInput {
    QDate date;
    int procedure = -1;       // the chosen entry 0 to 7; -1 when the list chooses none
    QString procedureText;    // the list's text ("Процедура" until an entry is chosen)
    int mark = -1;            // 0 "Спешен", 1 "Планов", -1 none

    bool operator==(const ClinicTalonInput& o) const;
};

class ClinicTalon {
public:
    // The list's eight entries in order; the last is the blank entry.
    static const QStringList& procedures();
    static const QString& placeholder();  // "Процедура"

    // The stored code of an input: the entry's position plus one with two digits, "01" when none is chosen.
    static QString code(const ClinicTalonInput& in);
    // The row's columns for an input.
    static QVariantMap values(const ClinicTalonInput& in);
    // The input a stored row shows: a code "01" to "08" chooses its entry, "Планов" before "Спешен".
    static ClinicTalonInput fromRow(const QVariantMap& row);

    explicit ClinicTalon(db::Database& db);
    ~ClinicTalon();

    // Reads the talon of the record's link; a link naming no row gives a new talon dated `today`, never another
    // one. True when a stored talon was read. Database errors are thrown (db::DbError).
    bool open(const QVariant& link, const QDate& today);
    bool isNew() const;
    QVariant key() const;
    // What the editor showed when the talon was read or last saved.
    const ClinicTalonInput& stored() const { return stored_; }
    // True when the editor shows something the stored talon does not hold.
    bool differs(const ClinicTalonInput& shown) const { return !(shown == stored_); }

    enum class Outcome { Inserted, Updated, NoProcedure, ChangedElsewhere, Gone, Failed };
    struct SaveOutcome {
        Outcome outcome = Outcome::Failed;
        QString message;  // what the doctor is told; for a save, empty unless an earlier save stored the talon
        bool saved() const { return outcome == Outcome::Inserted || outcome == Outcome::Updated; }
    };
    // Checks and stores the input in one transaction; a refused save keeps nothing and the talon as it was.
    SaveOutcome save(const ClinicTalonInput& in);

private:
    std::unique_ptr<referrals::ReferralRow> row_;
    ClinicTalonInput stored_;
};

}  // namespace quorvel
