#pragma once
// How many characters each text column of a table holds, as the attached database declares it: the one source of
// the width of every field whose text goes into such a column, so that no window keeps a number of its own that
// the database then contradicts by cutting or refusing the text.

#include <QHash>
#include <QString>

namespace quorvel::db {

class Database;

// The table's text columns (CHAR and VARCHAR, upper-case names) and their declared lengths in characters; empty
// when the table has none or does not exist. Read once per attachment and structure (db::structureStamp), in a
// read-only transaction of its own; throws DbError when the database cannot be asked.
QHash<QString, int> textWidths(Database& db, const QString& table);

}  // namespace quorvel::db
