/*
 * Works out which documents a sheet no longer holds, writes what the sheet said of them into their
 * own rows, and words the notice to the user. Columns are read from maps of sheet values, and
 * empty values become null before they reach SQL or the message. The writes run in the caller's
 * transaction, so they stand or fall with its other work.
 */
#include "examination/IssuedDocuments.h"

#include <QStringList>

#include "examination/AmbSheet.h"
#include "examination/SheetValues.h"
#include "platform/db/Query.h"

namespace quorvel::issued {

namespace {

using sheetvalues::isEmpty;

QVariant keptColumn(const QVariantMap& sheet, const char* name) { return sheetvalues::get(sheet, QLatin1String(name)); }
// Turns every kind of empty value into one null, which COALESCE in the updates and isNull in
// leftMessage both rely on.
QVariant keptValue(const QVariant& v) { return isEmpty(v) ? QVariant() : v; }

// The parameters fill the question marks by position, so their order must match the SQL.
// Committing is left to the caller.
void writeKept(db::Transaction& tra, const QString& sql, const QVariantList& params)
{
    db::Query q(tra.database(), tra);
    q.setSql(sql);
    q.setParams(params);
    q.open();
    q.close();
}

}  // namespace

std::optional<SickLeave> sickLeaveDropped(const QVariantMap& before, const QVariantMap& after)
{
    const QVariant key = keptColumn(before, "BOL_LIST_ID");
    if (isEmpty(key)) return std::nullopt;
    const QVariant still = keptColumn(after, "BOL_LIST_ID");
    // Compared as numbers, so a key held as text in one map and as an integer in the other still
    // counts as the same sheet.
    if (!isEmpty(still) && still.toLongLong() == key.toLongLong()) return std::nullopt;
    // The journal number is not a column of the sheet, so it stays null here for a caller to fill
    // in.
    return SickLeave{key, keptValue(keptColumn(before, "HOSPLIST_NUM")), QVariant()};
}

void keep(db::Transaction& tra, const List& prescriptions, const QVariant& patientId)
{
    // A null parameter keeps what the row already has: a prescription with a number but no series
    // updates REP_NUM and leaves REP_SER alone.
    for (const Prescription& p : prescriptions)
        writeKept(tra,
            QStringLiteral("UPDATE RPFORM SET PATIENT_ID = COALESCE(?, PATIENT_ID), REP_SER = COALESCE(?, REP_SER), "
                           "REP_NUM = COALESCE(?, REP_NUM) WHERE RPFORM_ID = ?"),
            {keptValue(patientId), keptValue(p.series), keptValue(p.number), p.key});
}

void keepDropped(db::Transaction& tra, const QVariantMap& before, const QVariantMap& after)
{
    const QVariant patient = keptColumn(before, "PATIENT_ID");
    keep(tra, droppedFrom(before, after), patient);
    // Only the patient goes through COALESCE here. The number and the two dates are written as
    // `before` has them, null included.
    if (const auto s = sickLeaveDropped(before, after))
        writeKept(tra,
            QStringLiteral("UPDATE BOLNICH_LIST SET PATIENT_ID = COALESCE(?, PATIENT_ID), HOSPLIST_NUM = ?, "
                           "BOLLNICH_OT = ?, BOLLNICH_DO = ? WHERE BOLNICHEN_ID = ?"),
            {keptValue(patient), s->number, keptValue(keptColumn(before, "BOLLNICH_OT")), keptValue(keptColumn(before, "BOLLNICH_DO")),
             s->key});
}

void keep(db::Transaction& tra, const Left& left)
{
    // The window's record first: the stored sheet's word on a prescription both name is the last.
    keep(tra, left.prescriptions, keptColumn(left.typed, "PATIENT_ID"));
    // The empty second map makes every document the record names count as dropped.
    keepDropped(tra, left.typed, {});
    keepDropped(tra, left.sheet, {});
}

// Number 5 and journal number 12 give "Болничен лист № 5 (№ 12 в амбулаторния журнал)", and with
// neither known the name ends in "(без номер)".
QString leftMessage(const Left& left, Reason reason)
{
    QStringList lines;
    if (const QString p = message(left.prescriptions, reason); !p.isEmpty()) lines << p;
    if (const auto& s = left.sickLeave) {
        QString name = QStringLiteral("Болничен лист");
        if (!s->number.isNull()) name += QStringLiteral(" № %1").arg(s->number.toString());
        if (!s->journal.isNull()) name += QStringLiteral(" (№ %1 в амбулаторния журнал)").arg(s->journal.toString());
        if (s->number.isNull() && s->journal.isNull()) name += QStringLiteral(" (без номер)");
        // Both texts go into one arg() call, so a percent sign inside the name is not taken for a
        // placeholder.
        lines << QStringLiteral("%1 остава издаден и номерът му е използван, но %2.")
                     .arg(name, whyLeft(reason, Pronoun::Him));
    }
    return lines.join(QLatin1Char('\n'));
}

}  // namespace quorvel::issued
