#include "platform/db/ScriptRunner.h"

#include <QFile>
#include <QRegularExpression>

namespace quorvel::db {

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
        if (m.hasMatch()) {
            term = m.captured(1);
            return;
        }
        // A statement that is only comments is dropped.
        QString code = s;
        code.remove(QRegularExpression(QStringLiteral("--[^\n]*")));
        code.remove(QRegularExpression(QStringLiteral("/\\*.*?\\*/"), QRegularExpression::DotMatchesEverythingOption));
        if (!code.trimmed().isEmpty()) out << s;
    };
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = script[i];
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            current += c;
            for (++i; i < n; ++i) {
                current += script[i];
                if (script[i] == c) break;
            }
            continue;
        }
        if (c == QLatin1Char('-') && i + 1 < n && script[i + 1] == QLatin1Char('-')) {
            while (i < n && script[i] != QLatin1Char('\n')) current += script[i++];
            if (i < n) current += script[i];
            continue;
        }
        if (c == QLatin1Char('/') && i + 1 < n && script[i + 1] == QLatin1Char('*')) {
            const qsizetype end = script.indexOf(QLatin1String("*/"), i + 2);
            const qsizetype stop = end < 0 ? n : end + 2;
            current += script.mid(i, stop - i);
            i = stop - 1;
            continue;
        }
        if (script.mid(i, term.size()) == term) {
            flush();
            i += term.size() - 1;
            continue;
        }
        current += c;
    }
    flush();
    return out;
}

void runScript(Database& db, const QString& script)
{
    Transaction tra(db, TransactionParams::writer());
    for (const QString& stmt : splitScript(script)) {
        try {
            db.executeImmediate(tra, stmt);
            tra.commit();
        } catch (const DbError& e) {
            throw DbError(e.origin(), e.message() + QStringLiteral("\n") + stmt, e.sqlCode(), e.gdsCode());
        }
    }
}

void createDatabaseFromScript(const QString& dbPath, const QString& scriptPath, const ConnectOptions& options,
                              const CreateOptions& create)
{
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
