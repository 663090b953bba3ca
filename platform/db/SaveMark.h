#pragma once
// The mark a save leaves on the row it writes, so that a save whose commit's answer was lost can tell afterwards,
// and for certain, whether its own commit reached the database. Made on the workstation for each save from the
// system's random source (128 bits as 32 hexadecimal digits): no other save, on this workstation or another, and
// no generator of a server that went down and hands its last keys out again can produce it.
//
// A table whose rows such a save must find again has two columns for it. SAVE_MARK holds the mark of the row's
// latest write: the save writes its own in the same transaction as the row, and the table's trigger gives every
// other write (another program's, an older version's, a script's) a new one, so no write leaves a mark that is
// not its own. FIRST_SAVE_MARK holds the mark the row was inserted with, kept by the trigger whatever is written
// over the row later. A new row's save knows its row by the first mark, a change of a stored row by the latest.

#include <QString>
#include <QVariant>

namespace quorvel::db {

class Database;
class Transaction;

inline constexpr const char* kSaveMarkColumn = "SAVE_MARK";
inline constexpr const char* kFirstSaveMarkColumn = "FIRST_SAVE_MARK";

// The tables whose rows carry the marks, each with the trigger that keeps them.
inline constexpr const char* kMarkedTables[] = {"PATIENT",    "AMBULATLIST", "RPFORM",       "MEDNAPRAVL",
                                                "NAP_TO_SIMP", "NAP_TO_VSD", "CLINIC_PROCED"};
// The trigger of a marked table: "<TABLE>_SAVE_MARK".
QString saveMarkTrigger(const QString& table);

// A new mark for one save.
QString newSaveMark();

// Whether the column is one of the two marks: no value of the row that a window shows or compares.
inline bool isMarkColumn(const QString& column)
{
    return column.compare(QLatin1String(kSaveMarkColumn), Qt::CaseInsensitive) == 0 ||
           column.compare(QLatin1String(kFirstSaveMarkColumn), Qt::CaseInsensitive) == 0;
}

// What a save whose commit's answer was lost finds of its write.
enum class LostSave {
    // No row of the key carries the save's mark. A new row: the save stored nothing (a row of that key is another
    // workstation's, the server having handed the key out again). A change: nothing of it is the row's latest
    // write; whether it landed and was written over since or never landed, the change's comparison with the row it
    // read refuses to write over what it did not see.
    NotStored,
    // The save's write is the row's latest: the row is as the save left it.
    Stored,
    // The save stored the new row, and another write has changed it since.
    StoredChangedSince,
};

// The row of that key asked about the save's mark: by its first mark when the save inserted it (newRow), by the mark
// of its latest write when the save changed a stored row. The key only finds the row. Runs in a read-only transaction
// of its own; throws DbError when the database cannot be asked.
LostSave lostSave(Database& db, const QString& table, const QString& keyColumn, const QVariant& key,
                  const QString& mark, bool newRow);
// The same, read in the caller's transaction.
LostSave lostSave(Transaction& tra, const QString& table, const QString& keyColumn, const QVariant& key,
                  const QString& mark, bool newRow);
// The same, from the row as read (both mark columns, any case of their names; empty: no row of the key).
LostSave lostSave(const QVariantMap& row, const QString& mark, bool newRow);

}  // namespace quorvel::db
