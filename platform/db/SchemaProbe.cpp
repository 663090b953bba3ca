/*
 * Answers from Firebird's system tables whether a named object exists and what a table's columns
 * are. The yes-or-no questions go first to a set of names that known reads in bulk and reads again
 * when the structure stamp differs. A name absent from the set is then asked for singly, so a miss
 * costs a query of its own. The column list and the character length bypass the set and query at
 * each call.
 */
#include "platform/db/SchemaProbe.h"

#include <QRegularExpression>

#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/db/StatementPlans.h"

namespace quorvel::db {

namespace {

// A name that can stand in a statement's text as it is (table and column names come from the program's own
// lists and scripts; anything else is refused before it reaches the database).
const QString& plainName(const QString& name)
{
    // The name is pasted into the statement, since an identifier cannot be a bound parameter. It
    // needs a letter first, then letters, digits, _ or $: RPFORM passes, while a name with a blank
    // or a quote inside throws before a statement is built.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z][A-Za-z0-9_$]*$"));
    if (!plain.match(name).hasMatch()) throw DbError::client(QStringLiteral("Недопустимо име на обект в базата: %1").arg(name));
    return name;
}

}  // namespace

bool SchemaProbe::catalog(const QString& sql, const QString& name) { return exists(db_, sql, {name.toUpper()}); }

bool SchemaProbe::known(char kind, const QString& name)
{
    // The stamp is taken before the names are read, so a change of structure during the read
    // leaves the older stamp in readAt_ and the next question reads the names again.
    const quint64 stamp = structureStamp(db_);
    // Stamp 0 never counts as current: while structureStamp returns it, the names are read anew at
    // every question.
    if (stamp == 0 || stamp != readAt_) {
        names_.clear();
        Transaction tra(db_, TransactionParams::report());
        Query q(db_, tra);
        // TRIM removes the blanks that pad catalog names, which would otherwise stand inside
        // "table.column". The system flag condition belongs to the last branch alone: columns of
        // system tables are left out, while the system tables themselves are listed. A foreign key
        // over two columns gives two F entries, one for each column.
        q.setSql(QStringLiteral(
            "SELECT 'T', TRIM(RDB$RELATION_NAME) FROM RDB$RELATIONS "
            "UNION ALL SELECT 'G', TRIM(RDB$GENERATOR_NAME) FROM RDB$GENERATORS "
            "UNION ALL SELECT 'R', TRIM(RDB$TRIGGER_NAME) FROM RDB$TRIGGERS "
            "UNION ALL SELECT 'P', TRIM(RDB$PROCEDURE_NAME) FROM RDB$PROCEDURES "
            "UNION ALL SELECT 'U', TRIM(RDB$FUNCTION_NAME) FROM RDB$FUNCTIONS "
            "UNION ALL SELECT 'I', TRIM(RDB$INDEX_NAME) FROM RDB$INDICES "
            "UNION ALL SELECT 'C', TRIM(RDB$CONSTRAINT_NAME) FROM RDB$RELATION_CONSTRAINTS "
            "UNION ALL SELECT 'F', TRIM(rc.RDB$RELATION_NAME) || '.' || TRIM(s.RDB$FIELD_NAME) "
            "FROM RDB$RELATION_CONSTRAINTS rc JOIN RDB$INDEX_SEGMENTS s ON s.RDB$INDEX_NAME = rc.RDB$INDEX_NAME "
            "WHERE rc.RDB$CONSTRAINT_TYPE = 'FOREIGN KEY' "
            "UNION ALL SELECT 'L', TRIM(RDB$RELATION_NAME) || '.' || TRIM(RDB$FIELD_NAME) FROM RDB$RELATION_FIELDS "
            "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0"));
        q.open();
        for (; !q.eof(); q.next()) names_.insert(q.field(0).toString() + q.field(1).toString());
        q.close();
        tra.commit();
        // Recorded last, so a read that throws partway is not taken for a finished one.
        readAt_ = stamp;
    }
    // The kind is a single character in front, so a table and an index of the same name stay
    // apart: TCLINIC and ICLINIC.
    return names_.contains(QLatin1Char(kind) + name.toUpper());
}

bool SchemaProbe::table(const QString& name)
{
    return known('T', name) || catalog(QStringLiteral("SELECT 1 FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = ?"), name);
}

bool SchemaProbe::generator(const QString& name)
{
    return known('G', name) || catalog(QStringLiteral("SELECT 1 FROM RDB$GENERATORS WHERE RDB$GENERATOR_NAME = ?"), name);
}

bool SchemaProbe::trigger(const QString& name)
{
    return known('R', name) || catalog(QStringLiteral("SELECT 1 FROM RDB$TRIGGERS WHERE RDB$TRIGGER_NAME = ?"), name);
}

bool SchemaProbe::procedure(const QString& name)
{
    return known('P', name) || catalog(QStringLiteral("SELECT 1 FROM RDB$PROCEDURES WHERE RDB$PROCEDURE_NAME = ?"), name);
}

bool SchemaProbe::function(const QString& name)
{
    return known('U', name) || catalog(QStringLiteral("SELECT 1 FROM RDB$FUNCTIONS WHERE RDB$FUNCTION_NAME = ?"), name);
}

bool SchemaProbe::index(const QString& name)
{
    return known('I', name) || catalog(QStringLiteral("SELECT 1 FROM RDB$INDICES WHERE RDB$INDEX_NAME = ?"), name);
}

bool SchemaProbe::constraint(const QString& name)
{
    return known('C', name) ||
           catalog(QStringLiteral("SELECT 1 FROM RDB$RELATION_CONSTRAINTS WHERE RDB$CONSTRAINT_NAME = ?"), name);
}

bool SchemaProbe::foreignKey(const QString& table, const QString& column)
{
    // Both the set and the query match one segment of the key, so a key over several columns is
    // found by any one of them.
    return known('F', table + QLatin1Char('.') + column) ||
           exists(db_,
                  QStringLiteral("SELECT 1 FROM RDB$RELATION_CONSTRAINTS rc "
                                 "JOIN RDB$INDEX_SEGMENTS s ON s.RDB$INDEX_NAME = rc.RDB$INDEX_NAME "
                                 "WHERE rc.RDB$RELATION_NAME = ? AND rc.RDB$CONSTRAINT_TYPE = ? AND s.RDB$FIELD_NAME = ?"),
                  {table.toUpper(), QStringLiteral("FOREIGN KEY"), column.toUpper()});
}

QStringList SchemaProbe::columns(const QString& table)
{
    Transaction tra(db_, TransactionParams::report());
    Query q(db_, tra);
    q.setSql(QStringLiteral("SELECT TRIM(RDB$FIELD_NAME) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = ? "
                            "ORDER BY RDB$FIELD_POSITION"));
    q.setParams({table.toUpper()});
    q.open();
    QStringList out;
    for (; !q.eof(); q.next()) out << q.field(0).toString();
    return out;
}

int SchemaProbe::characterLength(const QString& table, const QString& column)
{
    // The length is kept with the domain in RDB$FIELDS that the column names as its source, not
    // with the column itself. It is NULL for a type that holds no text, and toInt turns that into
    // 0.
    return scalar(db_,
                  QStringLiteral("SELECT f.RDB$CHARACTER_LENGTH FROM RDB$RELATION_FIELDS rf "
                                 "JOIN RDB$FIELDS f ON f.RDB$FIELD_NAME = rf.RDB$FIELD_SOURCE "
                                 "WHERE rf.RDB$RELATION_NAME = ? AND rf.RDB$FIELD_NAME = ?"),
                  {table.toUpper(), column.toUpper()})
        .toInt();
}

bool SchemaProbe::column(const QString& table, const QString& column)
{
    if (known('L', table + QLatin1Char('.') + column)) return true;
    try {
        // The result of exists is not used: that the statement runs without an error already
        // proves the column, so an empty table answers true as well.
        exists(db_, QStringLiteral("SELECT FIRST 1 %1 FROM %2").arg(plainName(column), plainName(table)));
        return true;
    } catch (const DbError& e) {
        if (!e.isMissingObject()) throw;
        return false;
    }
}

}  // namespace quorvel::db
