#include "platform/db/SaveMark.h"

#include <QRandomGenerator>

#include "platform/db/Query.h"

namespace quorvel::db {

QString newSaveMark()
{
    QString mark;
    mark.reserve(32);
    for (int i = 0; i < 4; ++i)
        mark += QStringLiteral("%1").arg(QRandomGenerator::system()->generate(), 8, 16, QLatin1Char('0'));
    return mark;
}

namespace {

QString markedRow(const QString& table, const QString& keyColumn)
{
    return QStringLiteral("SELECT FIRST 1 1 FROM %1 WHERE %2 = ? AND %3 = ?")
        .arg(table, keyColumn, QLatin1String(kSaveMarkColumn));
}

bool askable(const QVariant& key, const QString& mark) { return !mark.isEmpty() && key.isValid() && !key.isNull(); }

}  // namespace

bool carriesMark(Database& db, const QString& table, const QString& keyColumn, const QVariant& key, const QString& mark)
{
    return askable(key, mark) && exists(db, markedRow(table, keyColumn), {key, mark});
}

bool carriesMark(Transaction& tra, const QString& table, const QString& keyColumn, const QVariant& key,
                 const QString& mark)
{
    return askable(key, mark) && exists(tra, markedRow(table, keyColumn), {key, mark});
}

}  // namespace quorvel::db
