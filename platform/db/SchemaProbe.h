#pragma once
// Which objects an attached database has: the questions an upgrade asks before it changes anything. The names
// of every table, column, generator, trigger, procedure, function, index, constraint and foreign key are read at
// the first question in one statement and kept while the attachment's structure stays as it was
// (db::structureStamp), so that an upgrade with nothing to do asks the server once; an object found missing there is
// looked for again on its own, since another workstation may have made it since. Every read runs in a read-only
// transaction of its own, so it neither waits for nor leaves anything open on the caller's transactions.

#include <QSet>
#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace quorvel::db {

class Database;

class SchemaProbe {
public:
    explicit SchemaProbe(Database& db) : db_(db) {}

    // Looked up in the system tables by name (upper case, as the database keeps unquoted names).
    bool table(const QString& name);
    bool generator(const QString& name);
    bool trigger(const QString& name);
    bool procedure(const QString& name);
    bool function(const QString& name);
    bool index(const QString& name);
    // A named key or check of any table.
    bool constraint(const QString& name);
    // A foreign key of the table on that column, whatever its name.
    bool foreignKey(const QString& table, const QString& column);
    // The table's columns in their order; empty when there is no such table.
    QStringList columns(const QString& table);

    // Whether the table has the column: known from the catalog, else read from the table, false when the
    // database says the table or the column is unknown. Any other failure of that read (a lost connection) is
    // no answer and reaches the caller, so nothing is built on a guess.
    bool column(const QString& table, const QString& column);
    // How many characters the text column holds (its declared length); 0 when there is no such column or it
    // holds no text.
    int characterLength(const QString& table, const QString& column);

private:
    bool catalog(const QString& sql, const QString& name);
    // The name under that kind ('T' table, 'G' generator, 'R' trigger, 'P' procedure, 'U' function, 'I' index,
    // 'C' constraint, 'F' "table.column" of a foreign key, 'L' "table.column") in the names as last read.
    bool known(char kind, const QString& name);

    Database& db_;
    QSet<QString> names_;  // kind, then the name
    quint64 readAt_ = 0;   // the structure stamp the names were read under; 0: not read
};

}  // namespace quorvel::db
