/*
 * Turns the text of a schema script into lookups of CREATE statements by kind and name, and of
 * table definitions by table name. The constructor does all the parsing: splitScript cuts the
 * text, flatten brings each statement to one line, and a table's parenthesised list is split into
 * columns, foreign keys and other constraints. The const methods then return stored text or join
 * it into CREATE TABLE and ALTER TABLE statements without touching a database.
 * columnOrderStatements stands apart and works on plain lists of column names.
 */
#include "platform/db/SchemaScript.h"

#include <QFile>
#include <QRegularExpression>

#include "platform/core/Folders.h"
#include "platform/db/DbError.h"
#include "platform/db/ScriptRunner.h"

namespace quorvel::db {

namespace {

// Where the comments and blank space before a statement's first word end.
qsizetype codeStart(const QString& s)
{
    // The result is an index into s, and equals its size when there is only blank space and
    // comments. For "-- x", a line break and "CREATE" it is 5.
    qsizetype i = 0;
    const qsizetype n = s.size();
    while (i < n) {
        if (s[i].isSpace()) {
            ++i;
        } else if (s.mid(i, 2) == QLatin1String("--")) {
            while (i < n && s[i] != QLatin1Char('\n')) ++i;
        } else if (s.mid(i, 2) == QLatin1String("/*")) {
            const qsizetype end = s.indexOf(QLatin1String("*/"), i + 2);
            // A comment that is never closed takes up the rest of the text.
            i = end < 0 ? n : end + 2;
        } else {
            break;
        }
    }
    return i;
}

// The text without its comments, every run of blank space outside quotes made one space.
QString flatten(const QString& s)
{
    // Blank space and comments only set the space flag, and the one space is written when the next
    // character is. That way none is left at the end, and none at the start as long as out is
    // empty.
    QString out;
    const qsizetype n = s.size();
    bool space = false;
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = s[i];
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            if (space && !out.isEmpty() && !out.endsWith(QLatin1Char('('))) out += QLatin1Char(' ');
            space = false;
            out += c;
            // Quoted text is copied untouched, so a default value keeps its blanks and a -- inside
            // it starts no comment. A doubled quote, as in 'it''s', ends one run and starts the
            // next with no space between, so it comes out unchanged.
            for (++i; i < n; ++i) {
                out += s[i];
                if (s[i] == c) break;
            }
            continue;
        }
        if (c == QLatin1Char('-') && i + 1 < n && s[i + 1] == QLatin1Char('-')) {
            while (i < n && s[i] != QLatin1Char('\n')) ++i;
            space = true;
            continue;
        }
        if (c == QLatin1Char('/') && i + 1 < n && s[i + 1] == QLatin1Char('*')) {
            const qsizetype end = s.indexOf(QLatin1String("*/"), i + 2);
            // Stops on the closing slash, as the loop's own step then moves past it.
            i = end < 0 ? n : end + 1;
            space = true;
            continue;
        }
        if (c.isSpace()) {
            space = true;
            continue;
        }
        // No space goes after an opening parenthesis or before a closing one or a comma: "( ID
        // INTEGER , NO INTEGER )" becomes "(ID INTEGER, NO INTEGER)".
        const bool glued = out.endsWith(QLatin1Char('(')) || c == QLatin1Char(')') || c == QLatin1Char(',');
        if (space && !out.isEmpty() && !glued) out += QLatin1Char(' ');
        space = false;
        out += c;
    }
    return out;
}

// The parts of a parenthesised list separated by commas at its own level.
QStringList splitTopLevel(const QString& s)
{
    // Commas inside parentheses or quotes do not split: "A NUMERIC(10,2), B INTEGER" gives "A
    // NUMERIC(10,2)" and "B INTEGER". The quotes themselves stay in the parts.
    QStringList parts;
    QString current;
    int depth = 0;
    QChar quote;
    for (const QChar c : s) {
        if (!quote.isNull()) {
            if (c == quote) quote = QChar();
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
        } else if (c == QLatin1Char('(')) {
            ++depth;
        } else if (c == QLatin1Char(')')) {
            --depth;
        } else if (c == QLatin1Char(',') && depth == 0) {
            parts << current.trimmed();
            current.clear();
            continue;
        }
        current += c;
    }
    // The last part has no comma after it and is added here; an empty remainder adds nothing.
    if (!current.trimmed().isEmpty()) parts << current.trimmed();
    return parts;
}

// An identifier as the database keeps it: quoted ones as written, others in upper case.
QString objectName(const QString& word)
{
    if (word.size() >= 2 && word.startsWith(QLatin1Char('"')) && word.endsWith(QLatin1Char('"')))
        return word.mid(1, word.size() - 2);
    return word.toUpper();
}

QString firstWord(const QString& s)
{
    const qsizetype space = s.indexOf(QLatin1Char(' '));
    return space < 0 ? s : s.left(space);
}

}  // namespace

SchemaScript::SchemaScript(const QString& script)
{
    // Group 1 is the kind with any words before INDEX, group 2 the name, quoted or plain. It is
    // matched against the flattened text, so comments between the words do not get in the way. A
    // statement that does not match, such as an INSERT or a GRANT, is passed over.
    static const QRegularExpression create(
        QStringLiteral("^CREATE\\s+(?:OR\\s+ALTER\\s+)?(TABLE|GENERATOR|SEQUENCE|TRIGGER|PROCEDURE|FUNCTION|"
                       "(?:UNIQUE\\s+)?(?:ASC(?:ENDING)?\\s+|DESC(?:ENDING)?\\s+)?INDEX)\\s+(\"[^\"]+\"|[\\w$]+)"),
        QRegularExpression::CaseInsensitiveOption);
    for (const QString& raw : splitScript(script)) {
        const QString code = raw.mid(codeStart(raw));
        const QString flat = flatten(code);
        const auto m = create.match(flat);
        if (!m.hasMatch()) continue;
        QString kind = m.captured(1).toUpper();
        if (kind == QLatin1String("SEQUENCE")) kind = QStringLiteral("GENERATOR");
        // An index is filed under one kind however it is declared: "UNIQUE DESCENDING INDEX"
        // becomes "INDEX", the word that index() asks for.
        if (kind.endsWith(QLatin1String("INDEX"))) kind = QStringLiteral("INDEX");
        const QString name = objectName(m.captured(2));
        // A trigger's, procedure's or function's body is kept as written: the database stores it as its source.
        const bool module = kind == QLatin1String("TRIGGER") || kind == QLatin1String("PROCEDURE") ||
                            kind == QLatin1String("FUNCTION");
        // When the script creates the same kind and name twice, the later statement replaces the
        // earlier one here.
        statements_.insert(kind + QLatin1Char(' ') + name, module ? code.trimmed() : flat);
        if (kind != QLatin1String("TABLE")) continue;

        Table t;
        // The list runs from the first opening parenthesis to the last closing one, so those of
        // types and checks inside it are included. Without such a pair the statement stays in
        // statements_, but table() will not know the name.
        const qsizetype open = flat.indexOf(QLatin1Char('('));
        const qsizetype close = flat.lastIndexOf(QLatin1Char(')'));
        if (open < 0 || close < open) continue;
        t.head = flat.left(open).trimmed();
        static const QRegularExpression keyColumns(QStringLiteral("FOREIGN\\s+KEY\\s*\\(([^)]*)\\)"),
                                                   QRegularExpression::CaseInsensitiveOption);
        for (const QString& item : splitTopLevel(flat.mid(open + 1, close - open - 1))) {
            const QString word = firstWord(item).toUpper();
            const bool constraint = word == QLatin1String("CONSTRAINT") || word == QLatin1String("PRIMARY") ||
                                    word == QLatin1String("FOREIGN") || word == QLatin1String("UNIQUE") ||
                                    word == QLatin1String("CHECK");
            if (constraint) {
                const auto key = keyColumns.match(item);
                if (key.hasMatch()) {
                    // The key is filed under its first column: FOREIGN KEY (A, B) is found by
                    // asking for A, not for B. The continue keeps it out of items, and so out of
                    // createTable.
                    t.foreignKeys.insert(objectName(key.captured(1).split(QLatin1Char(',')).first().trimmed()), item);
                    continue;
                }
            } else {
                const QString column = objectName(firstWord(item));
                t.columns << column;
                // For "NAME VARCHAR(30) NOT NULL" the column is NAME and the definition
                // "VARCHAR(30) NOT NULL".
                t.definition.insert(column, item.mid(firstWord(item).size()).trimmed());
            }
            // Columns and the remaining constraints share this list in the script's order, which
            // is the order createTable writes them in.
            t.items << item;
        }
        tables_.insert(name, t);
    }
}

SchemaScript SchemaScript::shipped(const QString& name)
{
    const QString path = Folders::join(Folders::shippedDataDir(), QStringLiteral("schema/%1.sql").arg(name));
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) throw DbError::client(QStringLiteral("Липсва файлът %1").arg(path));
    return SchemaScript(QString::fromUtf8(f.readAll()));
}

QString SchemaScript::statement(const QString& kind, const QString& name) const
{
    // The key is built as in the constructor, such as "TRIGGER PATIENT_SAVE_MARK", so kind has to
    // be one of the words stored there, in upper case.
    const auto it = statements_.constFind(kind + QLatin1Char(' ') + name.toUpper());
    if (it == statements_.constEnd())
        throw DbError::client(QStringLiteral("Скриптът на базата не описва %1 %2").arg(kind, name));
    return *it;
}

const SchemaScript::Table& SchemaScript::table(const QString& name) const
{
    const auto it = tables_.constFind(name.toUpper());
    if (it == tables_.constEnd()) throw DbError::client(QStringLiteral("Скриптът на базата не описва TABLE %1").arg(name));
    return *it;
}

QString SchemaScript::createTable(const QString& name) const
{
    // Puts the statement together from its parts instead of returning the stored one, which still
    // contains the foreign keys.
    const Table& t = table(name);
    return t.head + QStringLiteral(" (") + t.items.join(QStringLiteral(", ")) + QLatin1Char(')');
}

QStringList SchemaScript::columns(const QString& name) const { return table(name).columns; }

QString SchemaScript::columnDefinition(const QString& name, const QString& column) const
{
    const Table& t = table(name);
    const auto it = t.definition.constFind(column.toUpper());
    if (it == t.definition.constEnd())
        throw DbError::client(QStringLiteral("Скриптът на базата не описва колоната %1.%2").arg(name, column));
    return *it;
}

QString SchemaScript::foreignKey(const QString& name, const QString& column) const
{
    const Table& t = table(name);
    const auto it = t.foreignKeys.constFind(column.toUpper());
    if (it == t.foreignKeys.constEnd())
        throw DbError::client(QStringLiteral("Скриптът на базата не описва FOREIGN KEY на %1.%2").arg(name, column));
    // The stored clause keeps its CONSTRAINT name if the script gives one; otherwise the database
    // names the key.
    return QStringLiteral("ALTER TABLE %1 ADD %2").arg(name.toUpper(), *it);
}

QString SchemaScript::constraint(const QString& name, const QString& constraintName) const
{
    const Table& t = table(name);
    // Foreign keys are not in items, so asking for one by name ends in the error below;
    // foreignKey() finds them by column. The items are flattened, so the second word after
    // CONSTRAINT is its name.
    for (const QString& item : t.items) {
        const QStringList words = item.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (words.size() > 1 && words[0].toUpper() == QLatin1String("CONSTRAINT") &&
            objectName(words[1]) == constraintName.toUpper())
            return QStringLiteral("ALTER TABLE %1 ADD %2").arg(name.toUpper(), item);
    }
    throw DbError::client(QStringLiteral("Скриптът на базата не описва CONSTRAINT %1 на %2").arg(constraintName, name));
}

// Also finds what the script creates as a SEQUENCE, since the constructor files both words under
// GENERATOR; the returned text keeps the script's own word.
QString SchemaScript::generator(const QString& name) const { return statement(QStringLiteral("GENERATOR"), name); }
QString SchemaScript::trigger(const QString& name) const { return statement(QStringLiteral("TRIGGER"), name); }
QString SchemaScript::procedure(const QString& name) const { return statement(QStringLiteral("PROCEDURE"), name); }
QString SchemaScript::function(const QString& name) const { return statement(QStringLiteral("FUNCTION"), name); }
QString SchemaScript::index(const QString& name) const { return statement(QStringLiteral("INDEX"), name); }

QStringList columnOrderStatements(const QString& table, const QStringList& actual, const QStringList& wanted)
{
    // The target order is built from columns the table really has, so a wanted column still to be
    // added gets no statement. Names are compared by exact case.
    QStringList desired;
    for (const QString& c : wanted)
        if (actual.contains(c)) desired << c;
    for (const QString& c : actual)
        if (!desired.contains(c)) desired << c;

    // Follows the table's order as each statement will leave it. Before step i the first i columns
    // already match desired, so one move per step is enough.
    QStringList current = actual;
    QStringList out;
    for (qsizetype i = 0; i < desired.size(); ++i) {
        if (current[i] == desired[i]) continue;
        // POSITION counts from 1. With actual A, B, C and wanted C, A the target is C, A, B:
        // moving C to position 1 gives it at once, so one statement comes out. The statements hold
        // only when run in this order.
        out << QStringLiteral("ALTER TABLE %1 ALTER COLUMN %2 POSITION %3").arg(table, desired[i]).arg(i + 1);
        current.removeOne(desired[i]);
        current.insert(i, desired[i]);
    }
    return out;
}

}  // namespace quorvel::db
