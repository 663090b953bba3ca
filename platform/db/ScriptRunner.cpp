/*
 * Cuts an isql-style script into statements and runs them one after another, or creates a new
 * database and fills it that way. splitScript needs no database, and SchemaScript parses with it
 * too, so both see the same statements. A statement that fails ends the run with an exception.
 */
#include "platform/db/ScriptRunner.h"

#include <QFile>
#include <QRegularExpression>

#include "platform/db/Query.h"

namespace quorvel::db {

namespace {

// Whether a piece of script holds anything besides comments and blanks.
bool hasCode(const QString& s)
{
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (const qsizetype skip = quotedOrCommentLength(s, i)) {
            // A quoted piece counts as code; only comments are skipped.
            if (s[i] == QLatin1Char('\'') || s[i] == QLatin1Char('"')) return true;
            i += skip - 1;
        } else if (!s[i].isSpace()) {
            return true;
        }
    }
    return false;
}

}  // namespace

QStringList splitScript(const QString& script)
{
    QStringList out;
    QString term = QStringLiteral(";");
    QString current;
    const qsizetype n = script.size();
    static const QRegularExpression setTerm(QStringLiteral("^\\s*SET\\s+TERM\\s+(\\S+)\\s*$"),
                                            QRegularExpression::CaseInsensitiveOption);
    auto flush = [&] {
        const QString s = current.trimmed();
        current.clear();
        if (s.isEmpty()) return;
        const auto m = setTerm.match(s);
        // SET TERM is an isql command that the server does not know, so it changes the terminator
        // here and is not returned. After "SET TERM ^ ;" the semicolons inside a trigger's body no
        // longer end the statement; "SET TERM ; ^" switches back.
        if (m.hasMatch()) {
            term = m.captured(1);
            return;
        }
        // A statement that is only comments is dropped.
        if (hasCode(s)) out << s;
    };
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = script[i];
        if (const qsizetype skip = quotedOrCommentLength(script, i)) {  // a terminator in there ends nothing
            current += QStringView(script).mid(i, skip);
            i += skip - 1;
            continue;
        }
        if (script.mid(i, term.size()) == term) {
            flush();
            i += term.size() - 1;
            continue;
        }
        current += c;
    }
    // The last statement may come without a terminator.
    flush();
    return out;
}

void runScript(Database& db, const QString& script)
{
    Transaction tra(db, TransactionParams::writer());
    for (const QString& stmt : splitScript(script)) {
        try {
            db.executeImmediate(tra, stmt);
            // Each statement is committed by itself, so later ones can use the objects it made. If
            // the third fails, the first two stay in the database. An error raised by the commit
            // also gets the statement's text added.
            tra.commit();
        } catch (const DbError& e) {
            throw DbError(e.origin(), e.message() + QStringLiteral("\n") + stmt, e.sqlCode(), e.gdsCode());
        }
    }
}

void createDatabaseFromScript(const QString& dbPath, const QString& scriptPath, const ConnectOptions& options,
                              const CreateOptions& create)
{
    // The script is read before the database is created, so a missing script leaves no empty
    // database behind.
    QFile f(scriptPath);
    if (!f.open(QIODevice::ReadOnly))
        throw DbError::client(QStringLiteral("Липсва файлът %1").arg(scriptPath));
    const QString script = QString::fromUtf8(f.readAll());
    Database db;
    db.create(dbPath, options, create);
    runScript(db, script);
    db.disconnect();
}

}  // namespace quorvel::db
