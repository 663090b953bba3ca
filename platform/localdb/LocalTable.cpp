/*
 * Keeps small tables in SQLite files, one table to a file, and checks a file against its
 * definition before using it. LocalTable::open() takes a Qt connection under a name of its own,
 * and the row methods work through it with SQL built from the definition's quoted column names and
 * bound values. They need an open table and throw LocalError, whereas open() and the functions on
 * whole files return false with a message. Those that write a whole file prepare a temporary one
 * beside the target and rename it into place, so the target holds either its old content or the
 * complete new one.
 */
#include "platform/localdb/LocalTable.h"

#include <QAtomicInteger>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryFile>
#include <QUrl>

#include <cstdio>

namespace quorvel::localdb {

namespace {

// Doubles the quotes inside the name, as SQL asks: a"b becomes "a""b". Names with spaces or
// reserved words work too.
QString quoted(const QString& identifier)
{
    QString s = identifier;
    s.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + s + QLatin1Char('"');
}

const char* typeName(Type t)
{
    switch (t) {
    case Type::Integer: return "INTEGER";
    case Type::Real: return "REAL";
    case Type::Text: return "TEXT";
    }
    return "TEXT";
}

// Qt keeps connections in one list for the process, and adding a name already in it replaces the
// earlier connection. The atomic counter keeps names apart across threads; relaxed order is
// enough, since only uniqueness matters.
QString newConnectionName()
{
    static QAtomicInteger<quint64> counter;
    return QStringLiteral("quorvel-local-%1").arg(counter.fetchAndAddRelaxed(1));
}

// An SQLite URI for the file, so that the open mode can say "never create" (rw) or "read only" (ro). The path
// is percent-encoded: a '?' or '#' in a folder name cannot turn into URI parameters.
QString uriFor(const QString& path, const char* mode)
{
    // The slashes stay as they are: "/data/a?b.db" opened with "ro" gives
    // "file:/data/a%3Fb.db?mode=ro".
    const QString absolute = QFileInfo(path).absoluteFilePath();
    return QStringLiteral("file:") + QString::fromLatin1(QUrl::toPercentEncoding(absolute, "/")) +
           QStringLiteral("?mode=") + QLatin1String(mode);
}

// A connection of its own name, opened; the caller removes it with dropConnection().
QSqlDatabase openConnection(const QString& name, const QString& path, const char* mode, int busyMs, QString* error)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setDatabaseName(uriFor(path, mode));
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=%1").arg(busyMs));
    // The handle is returned even when the open failed, so the caller asks isOpen(), and the name
    // has to be dropped in either case.
    if (!db.open() && error) *error = db.lastError().text();
    return db;
}

void dropConnection(const QString& name)
{
    {
        // This handle must be gone before removeDatabase(), which otherwise warns that the
        // connection is still in use; hence the inner block, here and in the callers. The false
        // keeps a closed connection from being opened just to be dropped.
        QSqlDatabase db = QSqlDatabase::database(name, false);
        if (db.isValid()) db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

bool run(QSqlDatabase& db, const QString& sql, QString* error)
{
    QSqlQuery q(db);
    if (q.exec(sql)) return true;
    if (error) *error = q.lastError().text();
    return false;
}

// The structure test shared by every open and by the check of a downloaded file.
bool checkStructure(QSqlDatabase& db, const TableDef& def, QString* why)
{
    auto fail = [why](const QString& text) {
        if (why) *why = text;
        return false;
    };
    const QString table = def.tableName();
    QSqlQuery q(db);
    q.setForwardOnly(true);
    // Nothing in a file's schema may run while we look at it or write to it.
    q.exec(QStringLiteral("PRAGMA trusted_schema=OFF"));
    // SQLite reads a file only when a statement needs it, so a file of another kind can pass the
    // open and fail at this query.
    if (!q.exec(QStringLiteral("SELECT type, name, tbl_name FROM sqlite_master")))
        return fail(QStringLiteral("не е таблица: ") + q.lastError().text());
    bool found = false;
    while (q.next()) {
        const QString type = q.value(0).toString();
        const QString name = q.value(1).toString();
        const QString owner = q.value(2).toString();
        // Besides the table only its own indexes are let through, such as the one SQLite itself
        // makes for a TEXT PRIMARY KEY. A view, a trigger or a second table makes the file
        // refused.
        if (type == QLatin1String("table") && name.compare(table, Qt::CaseInsensitive) == 0) found = true;
        else if (type == QLatin1String("index") && owner.compare(table, Qt::CaseInsensitive) == 0) continue;
        else return fail(QStringLiteral("непознат обект във файла: %1 %2").arg(type, name));
    }
    if (!found) return fail(QStringLiteral("липсва таблицата ") + table);

    if (!q.exec(QStringLiteral("PRAGMA table_info(%1)").arg(quoted(table))))
        return fail(q.lastError().text());
    QStringList names;
    while (q.next()) names << q.value(1).toString();
    const QStringList expected = def.columnNames();
    // Names must agree in number and order, letter case aside: a file with NAME,ID is refused
    // where ID,NAME is expected. Column types are not compared.
    bool same = names.size() == expected.size();
    for (int i = 0; same && i < names.size(); ++i) same = names[i].compare(expected[i], Qt::CaseInsensitive) == 0;
    if (!same)
        return fail(QStringLiteral("полетата на %1 са %2, очакват се %3")
                        .arg(table, names.join(QLatin1Char(',')), expected.join(QLatin1Char(','))));

    // Comes last because it reads through the whole file. It gives the single row "ok", or rows
    // describing the damage, of which the first is reported.
    if (!q.exec(QStringLiteral("PRAGMA quick_check")) || !q.next())
        return fail(QStringLiteral("повреден файл: ") + q.lastError().text());
    if (q.value(0).toString() != QLatin1String("ok")) return fail(QStringLiteral("повреден файл: ") + q.value(0).toString());
    return true;
}

// A null cell can come from the driver with a type attached; this makes it the same plain empty
// value as one that was never set.
QVariant plain(const QVariant& v) { return v.isNull() ? QVariant() : v; }

// Leftovers of an interrupted write to target. A rollback journal left beside a file that has since been
// replaced would be played back onto the new file at its next open.
void dropJournals(const QString& target)
{
    // Most of these files will not exist; a failed removal is ignored.
    for (const char* suffix : {"-journal", "-wal", "-shm"}) QFile::remove(target + QLatin1String(suffix));
}

// A temporary file beside target (same folder, so the final rename is one step).
bool writeBeside(const QString& target, const QByteArray& bytes, QTemporaryFile& tmp, QString* error)
{
    const QFileInfo info(target);
    // For /data/X.db the temporary file is /data/.X.db. followed by six characters that Qt picks.
    tmp.setFileTemplate(info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".XXXXXX"));
    tmp.setAutoRemove(true);
    // flush() is part of the test because write() may only fill a buffer, and a full disk would
    // show up later.
    if (!tmp.open() || tmp.write(bytes) != bytes.size() || !tmp.flush()) {
        if (error) *error = tmp.errorString();
        return false;
    }
    // The name stays valid after closing, so the file can be opened by SQLite or renamed; it is
    // deleted with tmp unless renameOver() succeeds.
    tmp.close();
    return true;
}

bool renameOver(QTemporaryFile& tmp, const QString& target, QString* error)
{
    // Done before the rename, so that the new file does not appear under this name with the old
    // one's journal beside it.
    dropJournals(target);
    // rename(2) puts the new file in place of the old one in one step; QFile::rename refuses an existing target.
    if (std::rename(QFile::encodeName(tmp.fileName()).constData(), QFile::encodeName(target).constData()) != 0) {
        if (error) *error = QStringLiteral("не може да се запише ") + target;
        return false;
    }
    // The file now lives under the target's name, so tmp gives up its clean-up. After a failed
    // rename tmp still deletes it.
    tmp.setAutoRemove(false);
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------

QString TableDef::tableName() const { return QFileInfo(fileName).completeBaseName(); }

// Keeps the definition's order, which checkStructure() compares position by position.
QStringList TableDef::columnNames() const
{
    QStringList out;
    for (const Column& c : columns) out << c.name;
    return out;
}

// The text is kept twice: as UTF-8 for what(), and as a QString.
LocalError::LocalError(const QString& message) : std::runtime_error(message.toStdString()), message_(message) {}

LocalTable::LocalTable() = default;

// Closing also takes the connection out of Qt's list and gives up the file lock it may hold.
LocalTable::~LocalTable() { close(); }

// Closes the former table first, so after a failed open the object is closed, not back on the old
// file.
bool LocalTable::open(const QString& path, const TableDef& def, OpenMode mode, QString* error)
{
    close();
    const QString name = newConnectionName();
    const bool exclusive = mode == OpenMode::Exclusive;
    QString why;
    bool ok = false;
    {
        // Another holder makes an exclusive open fail at once; a reader waits a little for a writer to finish.
        QSqlDatabase db = openConnection(name, path, "rw", exclusive ? 0 : 1000, &why);
        if (!db.isOpen()) {
            // Mode "rw" does not create a missing file; a plainer message then replaces the
            // driver's.
            if (!QFileInfo::exists(path)) why = QStringLiteral("липсва файлът");
        } else if (!exclusive) {
            ok = checkStructure(db, def, &why);
        } else if (run(db, QStringLiteral("PRAGMA locking_mode=EXCLUSIVE"), &why) &&
                   run(db, QStringLiteral("BEGIN EXCLUSIVE"), &why)) {
            // The lock taken by BEGIN EXCLUSIVE stays with this connection until it closes.
            ok = checkStructure(db, def, &why) && run(db, QStringLiteral("COMMIT"), &why);
            // COMMIT above ends the transaction but not the lock, so replaceRows() can begin its
            // own later: SQLite allows no BEGIN inside another. When the check or the COMMIT
            // failed, this ends the transaction before the connection is dropped.
            if (!ok) run(db, QStringLiteral("ROLLBACK"), nullptr);
        }
        // SQLite does not change this setting inside a transaction, so it follows the COMMIT. It
        // belongs to the connection, not the file, and a failure here does not fail the open.
        if (ok) run(db, QStringLiteral("PRAGMA synchronous=NORMAL"), nullptr);
    }
    if (!ok) {
        // The block above has ended, so no handle is left to hold the connection.
        dropConnection(name);
        if (error) *error = path + QStringLiteral(": ") + why;
        return false;
    }
    // The members are set only after every check has passed; until then close() has nothing to
    // drop.
    connection_ = name;
    path_ = path;
    def_ = def;
    open_ = true;
    return true;
}

// Can be called repeatedly. Handles obtained from database() must be gone by now, as Qt cannot
// remove a connection cleanly while they live.
void LocalTable::close() noexcept
{
    if (connection_.isEmpty()) return;
    dropConnection(connection_);
    connection_.clear();
    open_ = false;
}

// Gives an invalid handle when the table is closed. Qt allows a connection to be used only in the
// thread that created it.
QSqlDatabase LocalTable::database() const
{
    return open_ ? QSqlDatabase::database(connection_, false) : QSqlDatabase();
}

void LocalTable::exec(const QString& sql) const
{
    if (!open_) throw LocalError(QStringLiteral("таблицата не е отворена"));
    QSqlDatabase db = database();
    QString error;
    if (!run(db, sql, &error)) throw LocalError(path_ + QStringLiteral(": ") + error);
}

// Replaces the whole content in one transaction. next() fills one row per call and returns false
// at the end; if it throws, or a statement fails, the old rows come back.
int LocalTable::replaceRows(const std::function<bool(QVariantList& row)>& next)
{
    if (!open_) throw LocalError(QStringLiteral("таблицата не е отворена"));
    QSqlDatabase db = database();
    const QString table = quoted(def_.tableName());
    const int n = static_cast<int>(def_.columns.size());
    QStringList cols, marks;
    for (const Column& c : def_.columns) {
        cols << quoted(c.name);
        marks << QStringLiteral("?");
    }

    // Takes the write lock at once, so a file busy elsewhere fails here, before next() is asked
    // for anything. It stands outside the try: with no transaction begun there is nothing to roll
    // back.
    exec(QStringLiteral("BEGIN IMMEDIATE"));
    int written = 0;
    try {
        exec(QStringLiteral("DELETE FROM ") + table);
        QSqlQuery ins(db);
        if (!ins.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                             .arg(table, cols.join(QLatin1Char(',')), marks.join(QLatin1Char(',')))))
            throw LocalError(path_ + QStringLiteral(": ") + ins.lastError().text());
        QVariantList row;
        for (;;) {
            // Lets next() simply append its values without meeting those of the previous row.
            row.clear();
            if (!next(row)) break;
            // Every column is bound each time, since the prepared statement keeps earlier values.
            // With three columns, a row of two gets a null third value, and a row of five loses
            // its last two.
            for (int i = 0; i < n; ++i) ins.bindValue(i, i < row.size() ? row.at(i) : QVariant());
            if (!ins.exec()) throw LocalError(path_ + QStringLiteral(": ") + ins.lastError().text());
            ++written;
        }
        // Releases the insert statement before the transaction is committed.
        ins.finish();
        exec(QStringLiteral("COMMIT"));
    } catch (...) {
        QString ignored;
        // The rollback's own error is set aside so that the caller gets the one that caused it.
        run(db, QStringLiteral("ROLLBACK"), &ignored);
        throw;
    }
    return written;
}

// Values come in the definition's column order. Without orderBy the order of the rows is not
// guaranteed.
std::vector<QVariantList> LocalTable::rows(const QString& orderBy) const
{
    if (!open_) throw LocalError(QStringLiteral("таблицата не е отворена"));
    QStringList cols;
    for (const Column& c : def_.columns) cols << quoted(c.name);
    QString sql = QStringLiteral("SELECT %1 FROM %2").arg(cols.join(QLatin1Char(',')), quoted(def_.tableName()));
    if (!orderBy.isEmpty()) {
        // A name cannot be bound, so it must be one of the definition's. SQLite may also read an
        // unknown name in double quotes as a text constant, which would sort nothing and give no
        // error.
        if (!def_.columnNames().contains(orderBy, Qt::CaseInsensitive))
            throw LocalError(QStringLiteral("непознато поле ") + orderBy);
        sql += QStringLiteral(" ORDER BY ") + quoted(orderBy);
    }
    QSqlDatabase db = database();
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.exec(sql)) throw LocalError(path_ + QStringLiteral(": ") + q.lastError().text());
    std::vector<QVariantList> out;
    const int n = static_cast<int>(def_.columns.size());
    while (q.next()) {
        QVariantList row;
        row.reserve(n);
        for (int i = 0; i < n; ++i) row << plain(q.value(i));
        out.push_back(std::move(row));
    }
    return out;
}

int LocalTable::rowCount() const
{
    if (!open_) throw LocalError(QStringLiteral("таблицата не е отворена"));
    QSqlDatabase db = database();
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT COUNT(*) FROM ") + quoted(def_.tableName())) || !q.next())
        throw LocalError(path_ + QStringLiteral(": ") + q.lastError().text());
    return q.value(0).toInt();
}

// Sets the given columns to the same values in every row, as there is no WHERE. An empty map
// returns early, because an UPDATE needs at least one column.
void LocalTable::updateAll(const QVariantMap& values)
{
    if (!open_) throw LocalError(QStringLiteral("таблицата не е отворена"));
    if (values.isEmpty()) return;
    const QStringList known = def_.columnNames();
    QStringList sets;
    QVariantList params;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        if (!known.contains(it.key(), Qt::CaseInsensitive)) throw LocalError(QStringLiteral("непознато поле ") + it.key());
        // Names and values are collected in the same pass, so marker i belongs to params[i]: A and
        // B give SET "A"=?,"B"=?.
        sets << quoted(it.key()) + QStringLiteral("=?");
        params << it.value();
    }
    QSqlDatabase db = database();
    QSqlQuery q(db);
    if (!q.prepare(QStringLiteral("UPDATE %1 SET %2").arg(quoted(def_.tableName()), sets.join(QLatin1Char(',')))))
        throw LocalError(path_ + QStringLiteral(": ") + q.lastError().text());
    for (int i = 0; i < params.size(); ++i) q.bindValue(i, params[i]);
    if (!q.exec()) throw LocalError(path_ + QStringLiteral(": ") + q.lastError().text());
}

// A column left out gets its default, which is null in files made by createTableFile(); a left-out
// INTEGER PRIMARY KEY is numbered by SQLite.
void LocalTable::insert(const QVariantMap& values)
{
    if (!open_) throw LocalError(QStringLiteral("таблицата не е отворена"));
    const QStringList known = def_.columnNames();
    QStringList cols, marks;
    QVariantList params;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        if (!known.contains(it.key(), Qt::CaseInsensitive)) throw LocalError(QStringLiteral("непознато поле ") + it.key());
        cols << quoted(it.key());
        marks << QStringLiteral("?");
        params << it.value();
    }
    QSqlDatabase db = database();
    QSqlQuery q(db);
    // SQL has no INSERT with an empty column list, so an empty map uses DEFAULT VALUES.
    const QString sql = cols.isEmpty() ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(quoted(def_.tableName()))
                                       : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                             .arg(quoted(def_.tableName()), cols.join(QLatin1Char(',')),
                                                  marks.join(QLatin1Char(',')));
    if (!q.prepare(sql)) throw LocalError(path_ + QStringLiteral(": ") + q.lastError().text());
    for (int i = 0; i < params.size(); ++i) q.bindValue(i, params[i]);
    if (!q.exec()) throw LocalError(path_ + QStringLiteral(": ") + q.lastError().text());
}

// ---------------------------------------------------------------------------------------------------------

bool createTableFile(const QString& path, const TableDef& def, QString* error)
{
    // An existing file at path is replaced, but only after the new table has been created. The
    // table's name comes from the definition, so the temporary file's name does not matter.
    QTemporaryFile tmp;
    if (!writeBeside(path, QByteArray(), tmp, error)) return false;  // an empty file is an empty database

    QStringList cols;
    // Gives entries such as "ID" INTEGER PRIMARY KEY. At most one column may be marked as the key,
    // since SQLite refuses a second PRIMARY KEY clause.
    for (const Column& c : def.columns)
        cols << quoted(c.name) + QLatin1Char(' ') + QLatin1String(typeName(c.type)) +
                    (c.primaryKey ? QStringLiteral(" PRIMARY KEY") : QString());
    const QString name = newConnectionName();
    bool ok = false;
    {
        QSqlDatabase db = openConnection(name, tmp.fileName(), "rw", 0, error);
        ok = db.isOpen() && run(db, QStringLiteral("CREATE TABLE %1 (%2)").arg(quoted(def.tableName()), cols.join(QLatin1Char(','))),
                                error);
    }
    // Closes the database before the rename, so that SQLite has finished with the file under its
    // temporary name.
    dropConnection(name);
    return ok && renameOver(tmp, path, error);
}

// Opens the file read-only and without waiting for a lock, and closes it again whatever the
// result. A folder at path counts as missing.
bool isValidTableFile(const QString& path, const TableDef& def, QString* why)
{
    if (!QFileInfo(path).isFile()) {
        if (why) *why = QStringLiteral("липсва файлът");
        return false;
    }
    const QString name = newConnectionName();
    bool ok = false;
    {
        QSqlDatabase db = openConnection(name, path, "ro", 0, why);
        ok = db.isOpen() && checkStructure(db, def, why);
    }
    dropConnection(name);
    return ok;
}

// Copies the content as it is and leaves the source in place; the structure check belongs to
// installTableBytes(). The whole file is held in memory meanwhile.
bool replaceFile(const QString& source, const QString& target, QString* error)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        if (error) *error = in.errorString();
        return false;
    }
    QTemporaryFile tmp;
    return writeBeside(target, in.readAll(), tmp, error) && renameOver(tmp, target, error);
}

// The bytes are checked as a file beside the target before the rename, so a damaged or foreign
// table leaves the present one untouched.
bool installTableBytes(const QByteArray& bytes, const QString& target, const TableDef& def, QString* error)
{
    QTemporaryFile tmp;
    if (!writeBeside(target, bytes, tmp, error)) return false;
    if (!isValidTableFile(tmp.fileName(), def, error)) return false;  // tmp removes itself
    return renameOver(tmp, target, error);
}

}  // namespace quorvel::localdb
