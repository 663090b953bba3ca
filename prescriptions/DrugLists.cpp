/*
 * Fills the drug and diagnosis lists from two sources: the workstation's cached tables and the
 * main database. The drugs of one diagnosis need a join across two cache files, so that query
 * opens one and attaches the other, while the simpler cache lookups go through localcodes::select.
 * The two lookups turn a local error into an empty result; the main database's list catches
 * nothing, so its errors reach the caller.
 */
#include "prescriptions/DrugLists.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include "examination/LocalCodes.h"
#include "platform/db/Query.h"
#include "platform/localdb/LocalTable.h"
#include "shell/LocalCache.h"

namespace quorvel {

namespace {

QString text(const QVariant& v) { return v.isNull() ? QString() : v.toString().trimmed(); }

DrugRow drugRow(const QVariant& id, const QVariant& sell, const QVariant& code, const QVariant& active,
                const QVariant& quant)
{
    return {id, text(sell), text(code), text(active), text(quant)};
}

}  // namespace

// The old rows go first, so every early return leaves an empty list rather than the previous
// diagnosis's drugs. The key must be set before the call.
void MkbMedQuery::reopen()
{
    rows_.clear();
    if (mkbId_.isNull()) return;
    const QString drugs = QStringLiteral("LocMedLi.db");
    const QString pairs = QStringLiteral("LockMKBMed.db");
    const localcache::Mirror* m = localcache::mirror(drugs);
    if (!m || !localcache::mirror(pairs)) return;
    localdb::LocalTable table;
    if (!table.open(localcache::cachePath(drugs), m->local, localdb::OpenMode::Shared)) return;
    {
        // The connection handle and the queries live in this inner block so that they are gone
        // before table.close(); QtSql expects none in use when a connection is removed.
        QSqlDatabase sqlite = table.database();
        QSqlQuery attach(sqlite);
        attach.prepare(QStringLiteral("ATTACH DATABASE ? AS rel"));
        attach.addBindValue(localcache::cachePath(pairs));
        if (attach.exec()) {
            QSqlQuery q(sqlite);
            q.setForwardOnly(true);
            QString sql = QStringLiteral(
                "SELECT L.MED_ID, L.SELL_NAME, L.NZOK_COD, L.ACTIVE_MED, L.QUANT_MED_MAT FROM LocMedLi L "
                "JOIN rel.LockMKBMed R ON R.MED_ID = L.MED_ID WHERE R.MKB_ID = ?");
            // The filter and the order come together, and the second marker exists only in this
            // case, so its value is bound under the same condition below.
            if (activeOnly_) sql += QStringLiteral(" AND L.ACTIVE_MED = ? ORDER BY L.SELL_NAME");
            if (q.prepare(sql)) {
                q.addBindValue(mkbId_.toInt());
                if (activeOnly_) q.addBindValue(kActiveFlag);
                if (q.exec())
                    while (q.next()) rows_.push_back(drugRow(q.value(0), q.value(1), q.value(2), q.value(3), q.value(4)));
            }
            // SQLite refuses to detach a database while a statement is still reading from it.
            q.finish();
            QSqlQuery detach(sqlite);
            detach.exec(QStringLiteral("DETACH DATABASE rel"));
        }
    }
    table.close();
}

namespace druglists {

std::vector<DiagnosisRow> diagnosesOf(const QVariantList& mkbIds)
{
    std::vector<DiagnosisRow> out;
    QVariantList keys;
    for (const QVariant& k : mkbIds)
        if (!k.isNull()) keys << k.toInt();
    // Without keys the list would be "IN ()", so the query is not run at all.
    if (keys.isEmpty()) return out;
    QStringList marks;
    // One marker for each key: two keys give "IN (?, ?)".
    for (qsizetype i = 0; i < keys.size(); ++i) marks << QStringLiteral("?");
    try {
        for (const QVariantList& r :
             localcodes::select(QStringLiteral("LockMkb.db"),
                                QStringLiteral("SELECT MKB_ID, MKB_CODE, DESEAS_NAME FROM LockMkb WHERE MKB_ID IN (%1) "
                                               "ORDER BY rowid")
                                    .arg(marks.join(QStringLiteral(", "))),
                                keys))
            out.push_back({r[0], text(r[1]), text(r[2])});
    } catch (const localdb::LocalError&) {
        out.clear();
    }
    return out;
}

std::vector<DrugRow> activeDrugs(db::Database& db)
{
    std::vector<DrugRow> out;
    db::Transaction tra(db, db::TransactionParams::report());
    db::Query q(db, tra);
    q.setSql(QStringLiteral(
        "SELECT MED_ID, SELL_NAME, NZOK_COD, ACTIVE_MED, QUANT_MED_MAT FROM MEDLIST WHERE ACTIVE_MED = ? ORDER BY MED_ID"));
    q.setParams({kActiveFlag});
    q.open();
    for (const QVariantList& r : q.fetchAll()) out.push_back(drugRow(r[0], r[1], r[2], r[3], r[4]));
    return out;
}

QVariantMap localDrug(const QVariant& medId)
{
    if (medId.isNull()) return {};
    const localcache::Mirror* m = localcache::mirror(QStringLiteral("LocMedLi.db"));
    try {
        const auto rows = localcodes::select(QStringLiteral("LocMedLi.db"),
                                             QStringLiteral("SELECT * FROM LocMedLi WHERE MED_ID = ?"), {medId.toInt()});
        if (rows.empty() || !m) return {};
        QVariantMap out;
        const QStringList names = m->local.columnNames();
        // Values have no names of their own here: they are paired by position with the mirror's
        // column names, so both must keep the same order. The shorter of the two ends the loop.
        for (int i = 0; i < names.size() && i < rows.front().size(); ++i) out.insert(names[i].toUpper(), rows.front()[i]);
        return out;
    } catch (const localdb::LocalError&) {
        return {};
    }
}

}  // namespace druglists

}  // namespace quorvel
