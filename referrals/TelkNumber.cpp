/*
 * Reads, advances and steps the form number; proposing changes nothing in the database, and only
 * formSaved() writes the counter.
 */
#include "referrals/TelkNumber.h"

#include "platform/db/Database.h"

namespace quorvel::telknumber {

std::optional<int> proposed(db::Database& db)
{
    const QVariant v = db::scalar(db, QStringLiteral("SELECT TELK_NUM FROM COUNTERS"));
    if (v.isNull() || !v.isValid()) return std::nullopt;
    return v.toInt() + 1;
}

void formSaved(db::Database& db, const QString& numberBox)
{
    bool ok = false;
    const int number = numberBox.trimmed().toInt(&ok);
    if (!ok) return;
    // Comparison and update share one statement, so a concurrent save cannot slip between them.
    // With the counter at 41, saving 45 stores 45, while saving 30 keeps 41.
    db::executeCommitted(db,
                         QStringLiteral("UPDATE COUNTERS SET TELK_NUM = CASE WHEN TELK_NUM IS NULL THEN 1 "
                                        "WHEN TELK_NUM < CAST(? AS INTEGER) THEN CAST(? AS INTEGER) ELSE TELK_NUM END"),
                         {number, number});
}

QString stepped(const QString& numberBox, int step)
{
    bool ok = false;
    const int n = numberBox.trimmed().toInt(&ok);
    return QString::number(ok ? n + step : 0);
}

}  // namespace quorvel::telknumber
