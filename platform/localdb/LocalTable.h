#pragma once
// The workstation's local tables: one SQLite file per table, read and written through Qt SQL's QSQLITE driver.
// A file holds one table named after the file (LockMkb.db holds LockMkb), so that readers can attach several
// files and join them by their plain names. A file counts as one of ours only when it holds that one table
// with the expected columns in their order and nothing that runs on its own (no triggers, no views), and its
// pages check out; a downloaded file is held to the same test before it may replace anything.

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <functional>
#include <stdexcept>
#include <vector>

namespace quorvel::localdb {

enum class Type { Integer, Real, Text };

struct Column {
    QString name;
    Type type = Type::Text;
    bool primaryKey = false;  // at most one, an integer column
};

struct TableDef {
    QString fileName;  // "LockMkb.db"
    std::vector<Column> columns;

    QString tableName() const;  // the file name without its extension
    QStringList columnNames() const;
};

// A failure of a local table (the file, its structure or a statement on it).
class LocalError : public std::runtime_error {
public:
    explicit LocalError(const QString& message);
    QString message() const { return message_; }

private:
    QString message_;
};

enum class OpenMode {
    Shared,     // readers and the one-row settings table: others may open the file too
    Exclusive,  // nobody else may read or write the file until close()
};

class LocalTable {
public:
    LocalTable();
    ~LocalTable();
    LocalTable(const LocalTable&) = delete;
    LocalTable& operator=(const LocalTable&) = delete;

    // Opens the file at path as the table def describes. Fails (false, the reason in error) when the file is
    // missing, is not a table of ours with def's columns, is damaged, or - in Exclusive mode - is held by
    // anyone else. A missing file is never created here.
    bool open(const QString& path, const TableDef& def, OpenMode mode, QString* error = nullptr);
    void close() noexcept;
    bool isOpen() const { return open_; }
    const QString& path() const { return path_; }
    const TableDef& definition() const { return def_; }

    // Empties the table and inserts the rows that next() hands out, in one transaction: either all of them are
    // there afterwards or the table is as it was. next() fills row with the values of def's columns in order
    // (missing trailing values are NULL) and returns false when there are no more. An exception from next()
    // rolls back and goes on to the caller; a failing statement throws LocalError. Returns the rows written.
    int replaceRows(const std::function<bool(QVariantList& row)>& next);

    // Every row, each with def's columns in order, sorted by the named column when one is given.
    std::vector<QVariantList> rows(const QString& orderBy = {}) const;
    int rowCount() const;

    // Sets columns of every row (the one-row tables) in one statement; values by column name.
    void updateAll(const QVariantMap& values);
    // Adds one row; values by column name, the others NULL.
    void insert(const QVariantMap& values);

    // The connection, for readers' own queries; invalid when closed.
    QSqlDatabase database() const;

private:
    void exec(const QString& sql) const;

    QString connection_;
    QString path_;
    TableDef def_;
    bool open_ = false;
};

// Creates the table file at path from def, replacing a file of that name in one step; the folder must exist.
bool createTableFile(const QString& path, const TableDef& def, QString* error = nullptr);

// True when the file at path is a table of ours as def describes (see above); opened read-only, changed by
// nothing.
bool isValidTableFile(const QString& path, const TableDef& def, QString* why = nullptr);

// Puts a copy of source in place of target in one step (a reader sees the old file or the new one, never a
// half-written one) and drops target's leftover journal, which must never be played back onto the copy.
bool replaceFile(const QString& source, const QString& target, QString* error = nullptr);

// Writes bytes to a file beside target, checks it with isValidTableFile and only then puts it in place of
// target; an invalid file is deleted and target stays as it was.
bool installTableBytes(const QByteArray& bytes, const QString& target, const TableDef& def, QString* error = nullptr);

}  // namespace quorvel::localdb
