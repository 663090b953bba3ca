#pragma once
// Reading and comparing the values of a sheet record (AMBULATLIST column -> value, keys in any case), as the save
// and its follow-up after a lost answer both need them.

#include <QStringList>
#include <QVariantMap>

#include "platform/db/SaveMark.h"

namespace quorvel::sheetvalues {

inline bool isUpper(const QString& s)
{
    for (const QChar c : s)
        if (c.isLower()) return false;
    return true;
}

// A column of the record, whatever the case of its key: the first key in the record's order that names it. An
// upper-case name held as it is is that first key (upper case sorts before lower), so it is found without the walk;
// the walk compares only keys of the name's length.
inline QString keyOf(const QVariantMap& r, const QString& column)
{
    if (r.contains(column) && isUpper(column)) return column;
    for (auto it = r.cbegin(); it != r.cend(); ++it)
        if (it.key().size() == column.size() && it.key().compare(column, Qt::CaseInsensitive) == 0) return it.key();
    return column;
}
inline QVariant get(const QVariantMap& r, const QString& column) { return r.value(keyOf(r, column)); }
inline void put(QVariantMap& r, const QString& column, const QVariant& v) { r.insert(keyOf(r, column), v); }

// Empty: null, or text with nothing but blanks (an edit box the doctor cleared).
inline bool isEmpty(const QVariant& v)
{
    if (!v.isValid() || v.isNull()) return true;
    if (v.typeId() == QMetaType::QString) return v.toString().trimmed().isEmpty();
    return false;
}

// Two values of one column that the database stores alike: null and blank text are the same empty field.
inline bool sameStored(const QVariant& a, const QVariant& b)
{
    if (isEmpty(a) || isEmpty(b)) return isEmpty(a) == isEmpty(b);
    return a == b || a.toString() == b.toString();
}

// The columns of later whose values differ from those of earlier (only columns earlier holds are compared). The
// marks a save leaves on the row (SAVE_MARK, FIRST_SAVE_MARK) are no values of the sheet: each write has its own.
inline QStringList changedColumns(const QVariantMap& earlier, const QVariantMap& later)
{
    QStringList changed;
    for (auto it = later.cbegin(); it != later.cend(); ++it) {
        if (db::isMarkColumn(it.key())) continue;
        const QString key = keyOf(earlier, it.key());
        if (!earlier.contains(key)) continue;
        if (!sameStored(earlier.value(key), it.value())) changed << it.key();
    }
    return changed;
}

}  // namespace quorvel::sheetvalues
