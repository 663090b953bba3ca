#pragma once
// The documents of a sheet that live in rows of their own, the prescriptions and the sick-leave sheet, once the
// sheet lets them go (a save without them, another workstation's save, the sheet removed): they stay issued, so
// what the sheet said of each (its number, its patient, the sick leave's days) is written into the document's own
// row in the same transaction, and the listings find it there with a note that no sheet holds it.

#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <optional>

#include "examination/IssuedPrescriptions.h"

namespace quorvel::db {
class Transaction;
}

namespace quorvel::issued {

// The sick-leave sheet a sheet links (BOL_LIST_ID), with the numbers it is known by.
struct SickLeave {
    QVariant key;      // BOLNICHEN_ID
    QVariant number;   // the sheet's HOSPLIST_NUM; null when it had none
    QVariant journal;  // B_LIST_N of its row, its number in the ambulatory journal; null when not known
};

// The sick-leave sheet `before` links and `after` does not (an empty `after`: the sheet is gone).
std::optional<SickLeave> sickLeaveDropped(const QVariantMap& before, const QVariantMap& after);

// Writes into the row of each prescription of the list its number and series (when known) and the patient, in
// the caller's transaction.
void keep(db::Transaction& tra, const List& prescriptions, const QVariant& patientId);
// Writes into the rows of the prescriptions and the sick-leave sheet that `before` names and `after` does not what
// `before` says of them, in the caller's transaction.
void keepDropped(db::Transaction& tra, const QVariantMap& before, const QVariantMap& after);

// What a sheet leaves issued when it goes, and whose they are.
struct Left {
    List prescriptions;
    std::optional<SickLeave> sickLeave;
    QVariantMap sheet;  // the sheet as stored, as far as it was known
    QVariantMap typed;  // the window's record: its prescriptions not yet on the stored sheet
};
// Keeps all of it, as keepDropped does for a sheet that is gone.
void keep(db::Transaction& tra, const Left& left);

// "Болничен лист № N (№ J в амбулаторния журнал) остава издаден …"; one line a document, the prescriptions
// first; empty for nothing left.
QString leftMessage(const Left& left, Reason reason);

}  // namespace quorvel::issued
