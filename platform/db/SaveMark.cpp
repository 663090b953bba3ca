/*
 * Makes the random mark for a save and later compares it with the marks read from the row to say
 * what became of that save. The overloads taking a Database or a Transaction fetch the two mark
 * columns by key and hand the row to the overload that decides. Nothing is kept between calls, so
 * the caller holds the mark until it has asked.
 */
#include "platform/db/SaveMark.h"

#include <QRandomGenerator>
#include <QVariantMap>

#include "platform/db/Database.h"
#include "platform/db/Query.h"

namespace quorvel::db {

QString saveMarkTrigger(const QString& table) { return table.toUpper() + QStringLiteral("_SAVE_MARK"); }

QString newSaveMark()
{
    QString mark;
    mark.reserve(32);
    // Each 32-bit number is padded with zeros to 8 digits, 1f becoming 0000001f, so four of them
    // give 32 digits.
    for (int i = 0; i < 4; ++i)
        mark += QStringLiteral("%1").arg(QRandomGenerator::system()->generate(), 8, 16, QLatin1Char('0'));
    return mark;
}

namespace {

QString markedRow(const QString& table, const QString& keyColumn)
{
    return QStringLiteral("SELECT %3, %4 FROM %1 WHERE %2 = ?")
        .arg(table, keyColumn, QLatin1String(kSaveMarkColumn), QLatin1String(kFirstSaveMarkColumn));
}

bool askable(const QVariant& key, const QString& mark) { return !mark.isEmpty() && key.isValid() && !key.isNull(); }

QString columnOf(const QVariantMap& row, const char* column)
{
    for (auto it = row.cbegin(); it != row.cend(); ++it)
        if (it.key().compare(QLatin1String(column), Qt::CaseInsensitive) == 0) return it.value().toString().trimmed();
    return {};
}

}  // namespace

LostSave lostSave(const QVariantMap& row, const QString& mark, bool newRow)
{
    // An empty mark has to stop here: columnOf gives an empty text for a missing or NULL column,
    // which would compare equal and report Stored.
    if (row.isEmpty() || mark.isEmpty()) return LostSave::NotStored;
    const bool latest = columnOf(row, kSaveMarkColumn) == mark;
    if (!newRow) return latest ? LostSave::Stored : LostSave::NotStored;
    // For a new row saved with mark A, first A and latest B gives StoredChangedSince, while first
    // B gives NotStored whatever the latest mark is.
    if (columnOf(row, kFirstSaveMarkColumn) != mark) return LostSave::NotStored;
    return latest ? LostSave::Stored : LostSave::StoredChangedSince;
}

LostSave lostSave(Database& db, const QString& table, const QString& keyColumn, const QVariant& key,
                  const QString& mark, bool newRow)
{
    if (!askable(key, mark)) return LostSave::NotStored;
    return lostSave(firstRow(db, markedRow(table, keyColumn), {key}), mark, newRow);
}

LostSave lostSave(Transaction& tra, const QString& table, const QString& keyColumn, const QVariant& key,
                  const QString& mark, bool newRow)
{
    if (!askable(key, mark)) return LostSave::NotStored;
    return lostSave(firstRow(tra, markedRow(table, keyColumn), {key}), mark, newRow);
}

}  // namespace quorvel::db
