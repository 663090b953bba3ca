#pragma once
// The mark a save leaves on the row it writes, so that a save whose commit's answer was lost can tell afterwards,
// and for certain, whether its own commit reached the database. Made on the workstation for each save from the
// system's random source (128 bits as 32 hexadecimal digits): no other save, on this workstation or another, and
// no generator of a server that went down and hands its last keys out again can produce it. A table whose rows such
// a save must find again has the column SAVE_MARK, which the save writes in the same transaction as the row: a row
// that carries the mark was stored by that save and by nothing else, whatever else it holds.

#include <QString>
#include <QVariant>

namespace quorvel::db {

class Database;
class Transaction;

inline constexpr const char* kSaveMarkColumn = "SAVE_MARK";

// A new mark for one save.
QString newSaveMark();

// Whether the row of that key carries the mark. The key only finds the row: a key the server handed out just
// before it went down may since name another workstation's row, which carries that save's own mark. Runs in a
// read-only transaction of its own; throws DbError when the database cannot be asked.
bool carriesMark(Database& db, const QString& table, const QString& keyColumn, const QVariant& key,
                 const QString& mark);
// The same, read in the caller's transaction.
bool carriesMark(Transaction& tra, const QString& table, const QString& keyColumn, const QVariant& key,
                 const QString& mark);

}  // namespace quorvel::db
