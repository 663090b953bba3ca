#pragma once
// The statements of a schema script (data/schema/*.sql) found by the name of the object they create, so that
// the upgrade of an older database makes a table, trigger, procedure, function, generator, index, key or column with the
// very text a new database is made with. The script is the one description of the structure; nothing here
// keeps a second copy of it. Asking for an object the script lacks throws a client DbError naming it.

#include <QHash>
#include <QString>
#include <QStringList>

namespace quorvel::db {

class SchemaScript {
public:
    // Parses a script's text (isql syntax, as runScript takes it).
    explicit SchemaScript(const QString& script);

    // The shipped script of that name (main, documents) from the program's data folder. A script that cannot be
    // read throws a client DbError naming its path.
    static SchemaScript shipped(const QString& name);

    // The CREATE TABLE statement on one line, without its foreign keys: those reach other tables, whose use
    // by another workstation may refuse them, so they are added on their own (foreignKey).
    QString createTable(const QString& table) const;
    // The table's columns, upper case, in the script's order.
    QStringList columns(const QString& table) const;
    // What follows the column's name in the table's definition ("VARCHAR(30)", "INTEGER NOT NULL").
    QString columnDefinition(const QString& table, const QString& column) const;
    // ALTER TABLE ... ADD CONSTRAINT ... FOREIGN KEY for the script's key on that column.
    QString foreignKey(const QString& table, const QString& column) const;
    // ALTER TABLE ... ADD CONSTRAINT for a named key the table's definition declares (a unique key, a check).
    QString constraint(const QString& table, const QString& name) const;

    // The statement that creates the object, as the script has it (comments before it left out).
    QString generator(const QString& name) const;
    QString trigger(const QString& name) const;
    QString procedure(const QString& name) const;
    QString function(const QString& name) const;
    QString index(const QString& name) const;

private:
    struct Table {
        QStringList columns;                // upper case, in order
        QHash<QString, QString> definition;  // column -> definition
        QStringList items;                   // columns and constraints but the foreign keys, as written
        QHash<QString, QString> foreignKeys; // first column -> the constraint clause
        QString head;                        // "CREATE TABLE NAME"
    };

    QString statement(const QString& kind, const QString& name) const;
    const Table& table(const QString& name) const;

    QHash<QString, QString> statements_;  // "KIND NAME" -> statement
    QHash<QString, Table> tables_;
};

// The ALTER TABLE ... POSITION statements that put the columns of a table in the wanted order: the wanted
// ones the table has come first, in that order, and any others keep their order after them. Empty when the
// order is already right.
QStringList columnOrderStatements(const QString& table, const QStringList& actual, const QStringList& wanted);

}  // namespace quorvel::db
