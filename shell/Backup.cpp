/*
 * Backs up, shuts and reopens Firebird databases by running gbak and gfix, and does the file work
 * around that. tool() prepares a run with the account and the cancel check, and fromTool() turns
 * its end into a Result, the common answer of these steps. Backups and file copies are first
 * written beside the target and take its name only when complete, so a failure or a cancel leaves
 * the earlier file in place. The steps do not call one another: a caller that shuts a database
 * must also bring it online.
 */
#include "shell/Backup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/core/Folders.h"
#include "platform/db/FirebirdTool.h"
#include "platform/db/Query.h"
#include "platform/db/ServerPath.h"
#include "platform/core/OwnerOnly.h"

namespace quorvel::backup {

namespace {

// With an empty Progress there is no cancel check, so the run cannot be stopped by the user.
db::FirebirdTool tool(const QString& program, const QStringList& arguments, const db::ConnectOptions& account,
                      const Progress& progress)
{
    db::FirebirdTool t(program, arguments, account);
    t.cancelRequested = progress.cancelled;
    return t;
}

Result fromTool(const db::ToolResult& r)
{
    switch (r.outcome) {
    case db::ToolResult::Outcome::Ok: return Result::success();
    case db::ToolResult::Outcome::Cancelled: return Result::stopped();
    default: return Result::failure(r.error);
    }
}

}  // namespace

// Drops the host, the folder and everything from the first dot: "srv:/data/prac.gdb" and
// "srv:C:\data\prac.gdb" give "prac". The colon is looked at only when there is no slash, as in
// the alias "srv:prac".
QString baseName(const QString& dbPath)
{
    QString name = dbPath.trimmed();
    const qsizetype slash = qMax(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    if (slash >= 0) name = name.mid(slash + 1);
    else if (const qsizetype colon = name.lastIndexOf(QLatin1Char(':')); colon >= 0) name = name.mid(colon + 1);
    return name.section(QLatin1Char('.'), 0, 0);
}

// Ten names in rotation: the 7th, 17th and 27th all give "prac7.gdb", each replacing the one
// before, and the 10th, 20th and 30th give "prac0.gdb".
QString rotatingBackupPath(const QString& archiveDir, const QString& dbPath, const QDate& day)
{
    return Folders::join(archiveDir, baseName(dbPath) + QString::number(day.day() % 10) + QStringLiteral(".gdb"));
}

// Counts user tables without views, to serve as the length of the backup's progress bar; a null
// system flag counts as a user table.
int tableCount(db::Database& db)
{
    return db::scalar(db, QStringLiteral("SELECT COUNT(*) FROM RDB$RELATIONS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 AND "
                                         "RDB$VIEW_BLR IS NULL"))
        .toInt();
}

Result backupDatabase(const QString& dbPath, const QString& target, const db::ConnectOptions& account, int tables,
                      const Progress& progress)
{
    if (dbPath.trimmed().isEmpty()) return Result::failure(QStringLiteral("Не е известна базата данни."));
    // The same folder as the target, so the rename at the end stays within one file system. A
    // leftover is removed first, or the check for a visible copy could be met by an old file.
    const QString part = target + QStringLiteral(".part");
    QFile::remove(part);

    int done = 0;
    if (progress.report) progress.report(0, tables, QString());
    // A server's database is backed up by the server itself, through its backup service: the workstation never
    // reads the database file, and the server writes the copy. The account reaches gbak through its environment.
    QStringList arguments{QStringLiteral("-b"), QStringLiteral("-v")};
    const std::optional<db::ServerPath> server = db::serverPathOf(dbPath);
    if (server) arguments << QStringLiteral("-se") << server->serviceManager() << server->file;
    else arguments << dbPath;
    arguments << part;
    db::FirebirdTool gbak = tool(QStringLiteral("gbak"), arguments, account, progress);
    // The server's backup service is watched as every call to that server: a network that falls silent ends the
    // backup as a failure instead of holding it.
    if (server) gbak.serverDatabase = dbPath;
    gbak.onLine = [&](const QString& line) {
        // "gbak:    writing data for table PATIENT": one step of the bar per table.
        static const QString marker = QStringLiteral("writing data for table ");
        const qsizetype at = line.indexOf(marker);
        if (at < 0 || !progress.report) return;
        ++done;
        // Held at the total: with 40 tables a 41st line still reports 40. With a total of 0 the
        // plain count is passed on.
        progress.report(tables > 0 ? qMin(done, tables) : done, tables, line.mid(at + marker.size()).trimmed());
    };
    const Result r = fromTool(gbak.run());
    if (!r.ok()) {
        QFile::remove(part);
        return r;
    }
    if (server && !QFileInfo::exists(part)) {
        // The server wrote the copy in a folder of its own machine that this workstation does not see.
        return Result::failure(QStringLiteral("Сървърът %1 записа копието като %2, но то не се вижда от това работно "
                                              "място: папката за архив трябва да е достъпна за сървъра и за работното "
                                              "място под едно и също име.")
                                   .arg(server->host, part));
    }
    QFile::setPermissions(part, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // rename() replaces the earlier backup in one step; nothing is lost when this fails.
    if (::rename(QFile::encodeName(part).constData(), QFile::encodeName(target).constData()) != 0) {
        // Taken before the remove, which may change errno.
        const QString why = QString::fromLocal8Bit(::strerror(errno));
        QFile::remove(part);
        return Result::failure(QStringLiteral("Файлът %1 не може да бъде записан: %2").arg(target, why));
    }
    if (progress.report) progress.report(tables, tables, QString());
    return Result::success();
}

// Users still connected after 60 seconds are cut off. In "multi" mode the database's owner and
// SYSDBA can still connect, so maintenance can go on.
Result shutDatabase(const QString& dbPath, const db::ConnectOptions& account, int timeoutMs, const Progress& progress)
{
    db::FirebirdTool gfix = tool(QStringLiteral("gfix"),
                                 {QStringLiteral("-shut"), QStringLiteral("multi"), QStringLiteral("-force"),
                                  QStringLiteral("60"), dbPath},
                                 account, progress);
    gfix.timeoutMs = timeoutMs;
    return fromTool(gfix.run());
}

// Unlike shutDatabase() this cuts nobody off: gfix gives up if connections remain after
// waitSeconds. "full" then lets no one in until the database is online again. A negative wait
// counts as 0.
Result shutUnusedDatabase(const QString& dbPath, const db::ConnectOptions& account, int waitSeconds, int timeoutMs)
{
    db::FirebirdTool gfix = tool(QStringLiteral("gfix"),
                                 {QStringLiteral("-shut"), QStringLiteral("full"), QStringLiteral("-attach"),
                                  QString::number(std::max(0, waitSeconds)), dbPath},
                                 account, {});
    gfix.timeoutMs = timeoutMs;
    return fromTool(gfix.run());
}

// Ends either kind of shutdown. It takes no Progress, so a job the user cancelled can still reopen
// the database.
Result bringOnline(const QString& dbPath, const db::ConnectOptions& account, int timeoutMs)
{
    db::FirebirdTool gfix = tool(QStringLiteral("gfix"), {QStringLiteral("-online"), dbPath}, account, {});
    gfix.timeoutMs = timeoutMs;
    return fromTool(gfix.run());
}

QString fileIgnoringCase(const QString& folder, const QString& name)
{
    // QDir matches names without regard to case unless told otherwise. When nothing is found the
    // name comes back as given, and the caller meets the absence on opening it.
    const QStringList found = QDir(folder).entryList({name}, QDir::Files, QDir::Name);
    // The exact spelling wins when both exist; otherwise the one that differs only in case.
    if (found.contains(name) || found.isEmpty()) return QDir(folder).filePath(name);
    return QDir(folder).filePath(found.first());
}

Result copyFile(const QString& from, const QString& to, const Progress& progress)
{
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly)) return Result::failure(QStringLiteral("%1: %2").arg(from, in.errorString()));
    QSaveFile out(to);
    if (!out.open(QIODevice::WriteOnly)) return Result::failure(QStringLiteral("%1: %2").arg(to, out.errorString()));
    restrictToOwner(out);  // a database file, every patient in it

    constexpr qint64 kChunk = 1 << 20;
    // Rounded up: 2.5 MB counts as 3 steps, an empty file as 0.
    const int totalMb = static_cast<int>((in.size() + kChunk - 1) / kChunk);
    QByteArray buffer;
    // mb is the number of blocks already written. The pass that finds the end reports too, so 2.5
    // MB ends at 3 of 3.
    for (int mb = 0;; ++mb) {
        if (progress.report) progress.report(mb, totalMb, QString());
        if (progress.cancelled && progress.cancelled()) {
            out.cancelWriting();
            // After cancelWriting() this commit throws the temporary file away and leaves the
            // target untouched.
            out.commit();
            return Result::stopped();
        }
        buffer = in.read(kChunk);
        // An empty block means the end or a read error; the check after the loop tells them apart.
        if (buffer.isEmpty()) break;
        if (out.write(buffer) != buffer.size()) {
            // Read first, because cancelWriting() sets an error text of its own.
            const QString why = out.errorString();
            out.cancelWriting();
            out.commit();
            return Result::failure(QStringLiteral("%1: %2").arg(to, why));
        }
    }
    if (in.error() != QFileDevice::NoError) {
        out.cancelWriting();
        out.commit();
        return Result::failure(QStringLiteral("%1: %2").arg(from, in.errorString()));
    }
    if (!out.commit()) return Result::failure(QStringLiteral("%1: %2").arg(to, out.errorString()));
    return Result::success();
}

// Goes by the first letter alone, in either case: "setup.exe" and "Orders.txt" are deleted,
// "Readme.txt" stays. The folder must therefore hold nothing else worth keeping. Subfolders are
// not entered, and a file that cannot be removed is left out of the count.
int removeUpdateDownloads(const QString& folder)
{
    static const QString kFirstLetters = QStringLiteral("DMPOSI");
    int removed = 0;
    const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden);
    for (const QFileInfo& f : files) {
        const QString name = f.fileName();
        if (name.isEmpty() || !kFirstLetters.contains(name.at(0).toUpper())) continue;
        if (QFile::remove(f.absoluteFilePath())) ++removed;
    }
    return removed;
}

}  // namespace quorvel::backup
