#pragma once
// A statement on one attachment and transaction, with bound parameters and a forward cursor over its rows.
// Parameters are either positional ("?") or named (":NAME"); every value the program got from a user travels as
// a parameter, never inside the text. Values come back as QVariant: text as QString (CHAR padding trimmed),
// integers as int or qlonglong, scaled numerics and floats as double, dates as QDate, QTime or QDateTime, text
// blobs as QString and other blobs as QByteArray, NULL as an invalid QVariant.

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <vector>

#include "platform/db/Database.h"

namespace Firebird {
class IStatement;
class IResultSet;
class IMessageMetadata;
}  // namespace Firebird

namespace quorvel::db {

class Query {
public:
    Query(Database& db, Transaction& tra);
    ~Query();
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    void setSql(const QString& sql);
    const QString& sql() const { return sql_; }

    void setParams(const QVariantList& values);      // in the order the markers appear
    void bind(const QString& name, const QVariant& value);  // every marker of that name
    void bind(int index, const QVariant& value);
    void clearParams();

    // Runs the statement; a statement with a result is positioned on its first row.
    void open();
    bool isOpen() const { return open_; }
    bool eof() const { return !hasRow_; }
    void next();
    void close() noexcept;

    int fieldCount() const { return static_cast<int>(names_.size()); }
    QString fieldName(int i) const { return names_.at(static_cast<size_t>(i)); }
    bool hasField(const QString& name) const { return index_.contains(name.toUpper()); }
    QVariant field(const QString& name) const;  // a client error names the missing field
    QVariant field(int i) const;
    const QVariantList& row() const { return row_; }
    int rowsAffected() const { return rowsAffected_; }

    // Reads the rest of the rows into memory and closes the cursor.
    std::vector<QVariantList> fetchAll();
    // Keeps the remaining rows in memory and lets go of the cursor and the transaction, so that the result
    // survives a commit; next() and field() go on as before.
    void bufferAll();

    Transaction& transaction() const { return *tra_; }

private:
    void fetch();
    void releaseStatement() noexcept;

    Database* db_;
    Transaction* tra_;
    QString sql_;
    QString parsedSql_;
    QStringList markerNames_;  // one per marker, empty for "?"
    QVariantList params_;

    Firebird::IStatement* stmt_ = nullptr;
    unsigned stmtType_ = 0;
    Firebird::IResultSet* cursor_ = nullptr;
    Firebird::IMessageMetadata* outMeta_ = nullptr;
    std::vector<unsigned char> outBuf_;
    struct Column {
        unsigned type, offset, nullOffset, length, charset;
        int scale, subType;
    };
    std::vector<Column> cols_;
    std::vector<QString> names_;
    QHash<QString, int> index_;
    QVariantList row_;
    std::vector<QVariantList> pending_;
    size_t pendingPos_ = 0;
    bool buffered_ = false;
    bool open_ = false;
    bool hasRow_ = false;
    int rowsAffected_ = 0;
};

// Splits ":NAME" markers out of a statement text, outside quotes and comments. Exposed for tests.
QString parseNamedParams(const QString& sql, QStringList* names);

}  // namespace quorvel::db
