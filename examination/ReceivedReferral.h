#pragma once
// The rules of a specialist's received referral that need no window: which kinds of disease a referral blank
// allows, the look-up of the primary visit that a secondary visit continues, the 30-day warning on it, and the
// list of patients announced for an examination.

#include <QDate>
#include <QString>
#include <QTime>
#include <QVariant>
#include <QVariantMap>
#include <vector>

#include "platform/db/Database.h"

namespace quorvel::receivedreferral {

// The VISIT_TYPE group (ACTIVE_CODE) of a referral blank kind: "3" 2, "3A" 3, "6" 4; 0 for anything else.
int visitTypeGroup(const QString& blankKind);

// What the secondary visit takes over from the earlier examination.
struct PrimaryVisit {
    enum class Source { None, Primary, Earlier };
    // Primary: found by the first look-up (the primary visit itself); Earlier: found only by the second attempt;
    // None: no earlier examination at all (Earlier with a null referring doctor takes nothing over).
    Source source = Source::None;
    QVariant listId;           // the earlier sheet
    QVariant referringDoctor;  // OPL_DOC_ID
    QVariant referralNumber;   // OPL_NUM
    QVariant firstVisitNumber; // AMBLIST_FIRSTVISIT_NUM
    QVariant firstVisitDate;   // DATE_FIRST_VIS
    bool takesOver() const { return !referringDoctor.isNull() && referringDoctor.isValid(); }
};

struct VisitQuery {
    QVariant patientId;
    QDate date;
    QTime time;
    int doctorId = 0;
    int periodId = 0;
    QVariant leadMkb;
};

// The first look-up (LAST_AMB_LIST), then, when it names no referring doctor, the second (LAST_AMB_LIST_REAL).
// The first gives the primary visit's own date; the second the primary visit date the earlier sheet names.
PrimaryVisit findPrimaryVisit(db::Database& db, const VisitQuery& q);

// "Първичния преглед е на повече от 30 дена!" is due: a specialist's examination more than 30 days after the
// primary visit, unless the sheet is marked for expertise of working ability, hospital admission, highly
// specialised activity, dispensary or prophylactic examination (sheet: column -> value).
bool primaryVisitTooOld(const QDate& examDate, const QDate& firstVisitDate, bool specialist, const QVariantMap& sheet);

// The referral columns a waiting-list entry carries into the sheet, in this order.
const QStringList& waitingReferralColumns();

// One patient announced for an examination, with his referral's data (column -> value, upper case).
struct WaitingEntry {
    QVariantMap values;
    QVariant key() const { return values.value(QStringLiteral("RESERV_ID")); }
};

// The waiting list in a transaction of its own on the main database.
std::vector<WaitingEntry> waitingEntries(db::Database& db);
// Deletes one entry and commits; false when it was gone already.
bool removeWaitingEntry(db::Database& db, const QVariant& reservId);

}  // namespace quorvel::receivedreferral
