/*
 * Holds the statements for the coupon table and turns its rows into CutTalon values and back. A
 * null id is the sign used throughout: read() returns it for a coupon that is gone, and save()
 * takes it to mean an insert. Changing a stored coupon relies on comparing the row with the values
 * the caller read, not on keeping it locked while it is edited.
 */
#include "referrals/CutTalons.h"

#include "platform/db/Database.h"
#include "platform/db/Query.h"

namespace quorvel {

namespace {

// Empty inputs go in as NULL. save() uses the same conversion for the values it compares, so a
// coupon read with a NULL number or date still matches its row.
QVariant orNull(const QString& text) { return text.isEmpty() ? QVariant() : QVariant(text); }
QVariant orNull(const QDate& date) { return date.isValid() ? QVariant(date) : QVariant(); }

}  // namespace

QString CutTalons::listSql()
{
    return QStringLiteral("SELECT TALON_ID, TALON_DATE, TALON_NUM FROM CUT_TALON_LKK "
                          "WHERE TALON_DATE >= ? AND TALON_DATE <= ? ORDER BY TALON_DATE, TALON_ID");
}

std::vector<CutTalon> CutTalons::list(const QDate& from, const QDate& to) const
{
    db::Transaction t(db_, db::TransactionParams::report());
    db::Query q(db_, t);
    q.setSql(listSql());
    q.setParams({from, to});
    q.open();
    std::vector<CutTalon> rows;
    // The positions follow listSql(): 0 key, 1 date, 2 number. CutTalon takes the number before
    // the date, hence field 2 ahead of field 1.
    for (; !q.eof(); q.next()) rows.push_back({q.field(0), q.field(2).toString(), q.field(1).toDate()});
    q.close();
    t.commit();
    return rows;
}

CutTalon CutTalons::read(const QVariant& id) const
{
    const QVariantMap row = db::firstRow(
        db_, QStringLiteral("SELECT TALON_ID, TALON_DATE, TALON_NUM FROM CUT_TALON_LKK WHERE TALON_ID = ?"), {id});
    if (row.isEmpty()) return {};
    return {row.value(QStringLiteral("TALON_ID")), row.value(QStringLiteral("TALON_NUM")).toString(),
            row.value(QStringLiteral("TALON_DATE")).toDate()};
}

CutTalons::Outcome CutTalons::save(CutTalon& talon, const CutTalon& asRead)
{
    db::Transaction t(db_);
    db::TransactionGuard guard(t);
    if (talon.id.isNull() || !talon.id.isValid()) {
        // The 0 is not the final key: RETURNING brings back the one the row really got.
        const QVariant key = db::scalar(
            t, QStringLiteral("INSERT INTO CUT_TALON_LKK (TALON_ID, TALON_NUM, TALON_DATE) VALUES (0, ?, ?) RETURNING TALON_ID"),
            {orNull(talon.number), orNull(talon.date)});
        guard.commit();
        // Set only after the commit. If that throws, the coupon still has no id and counts as new.
        talon.id = key;
        return Outcome::Inserted;
    }
    db::Query q(db_, t);
    // With a plain "=" a NULL would match nothing, and a coupon stored without a number or date
    // could never be changed.
    q.setSql(QStringLiteral("UPDATE CUT_TALON_LKK SET TALON_NUM = ?, TALON_DATE = ? WHERE TALON_ID = ? AND "
                            "TALON_NUM IS NOT DISTINCT FROM ? AND TALON_DATE IS NOT DISTINCT FROM ?"));
    q.setParams({orNull(talon.number), orNull(talon.date), talon.id, orNull(asRead.number), orNull(asRead.date)});
    q.open();
    const int changed = q.rowsAffected();
    q.close();
    if (changed == 1) {
        guard.commit();
        return Outcome::Updated;
    }
    // The update matched no row, either because the values differ or because the coupon is gone.
    // Looking up the key alone, in the same transaction, tells which.
    const bool exists = db::exists(t, QStringLiteral("SELECT 1 FROM CUT_TALON_LKK WHERE TALON_ID = ?"), {talon.id});
    guard.commit();
    return exists ? Outcome::ChangedElsewhere : Outcome::Gone;
}

}  // namespace quorvel
