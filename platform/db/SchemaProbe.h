#pragma once
// Which objects an attached database has: the questions an upgrade asks before it changes anything. Each
// question runs in a read-only transaction of its own, so it neither waits for nor leaves anything open on
// the caller's transactions, and sees every structure change committed before it.

#include <QString>
#include <QStringList>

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
    bool index(const QString& name);
    // A named key or check of any table.
    bool constraint(const QString& name);
    // A foreign key of the table on that column, whatever its name.
    bool foreignKey(const QString& table, const QString& column);
    // The table's columns in their order; empty when there is no such table.
    QStringList columns(const QString& table);

    // Reads the column from the table: false when the database says the table or the column is unknown. Any
    // other failure (no rights to read the table, a lost connection) is no answer and reaches the caller, so
    // nothing is built on a guess.
    bool column(const QString& table, const QString& column);

private:
    bool catalog(const QString& sql, const QString& name);

    Database& db_;
};

}  // namespace quorvel::db
