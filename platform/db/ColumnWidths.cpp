#include "platform/db/ColumnWidths.h"

#include <map>
#include <mutex>
#include <utility>

#include "platform/db/Query.h"
#include "platform/db/StatementPlans.h"

namespace quorvel::db {

QHash<QString, int> textWidths(Database& db, const QString& table)
{
    static std::mutex lock;
    // (stamp, table) -> widths: a stamp is never the same for two attachments, so another database never reads
    // this one's widths.
    static std::map<std::pair<quint64, QString>, QHash<QString, int>> kept;
    const quint64 stamp = structureStamp(db);
    const QString name = table.toUpper();
    {
        const std::lock_guard<std::mutex> hold(lock);
        if (const auto it = kept.find({stamp, name}); stamp != 0 && it != kept.end()) return it->second;
    }
    QHash<QString, int> widths;
    Transaction tra(db, TransactionParams::report());
    Query q(db, tra);
    q.setSql(QStringLiteral(
        "SELECT TRIM(RF.RDB$FIELD_NAME), F.RDB$FIELD_TYPE, F.RDB$CHARACTER_LENGTH FROM RDB$RELATION_FIELDS RF "
        "JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE WHERE RF.RDB$RELATION_NAME = ?"));
    q.setParams({name});
    constexpr int kChar = 14, kVarchar = 37;
    for (q.open(); !q.eof(); q.next()) {
        const int type = q.field(1).toInt();
        const QVariant length = q.field(2);
        if ((type == kChar || type == kVarchar) && !length.isNull() && length.toInt() > 0)
            widths.insert(q.field(0).toString().toUpper(), length.toInt());
    }
    q.close();
    tra.commit();
    const std::lock_guard<std::mutex> hold(lock);
    if (stamp != 0) {
        // Attachments come and go; what older ones read is let go now and then.
        if (kept.size() > 64) kept.clear();
        kept[{stamp, name}] = widths;
    }
    return widths;
}

}  // namespace quorvel::db
