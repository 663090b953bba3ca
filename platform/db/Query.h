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
#include <deque>
#include <optional>
#include <vector>

#include "platform/db/Database.h"

namespace Firebird {
class IResultSet;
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

    int fieldCount() const;
    QString fieldName(int i) const;
    bool hasField(const QString& name) const;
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

    // Internal to the data layer: the connection went while the query was open. It is closed, and a further
    // next() says so instead of ending the rows early.
    void closeLost(const QString& engineText) noexcept;

    // Scaled numerics (NUMERIC and DECIMAL with decimals) come back as their exact decimal text with a point
    // ("12.50", "-0.05") instead of a double, for money that must not lose a unit. Set before open().
    void setExactDecimals(bool on) { exactDecimals_ = on; }

private:
    void openOnce();
    void fetch();
    void releaseStatement() noexcept;
    void describe();  // works out the shape of a freshly prepared statement

    Database* db_;
    Transaction* tra_;
    QString sql_;
    QString parsedSql_;
    QStringList markerNames_;  // one per marker, empty for "?"
    QVariantList params_;

    Database::Prepared prepared_;
    std::shared_ptr<detail::StatementShape> shape_;  // kept after close, for the names of the last result
    Firebird::IResultSet* cursor_ = nullptr;
    std::vector<unsigned char> inBuf_;
    std::vector<unsigned char> outBuf_;
    QVariantList row_;
    std::vector<QVariantList> pending_;
    static constexpr int kFetchAhead = 64;
    std::deque<std::vector<unsigned char>> ahead_;  // a server's rows fetched and not yet read
    bool aheadEnd_ = false;                        // the cursor has no more rows than those
    size_t pendingPos_ = 0;
    bool buffered_ = false;
    bool exactDecimals_ = false;
    bool locksRows_ = false;  // SELECT ... WITH LOCK
    bool open_ = false;
    bool hasRow_ = false;
    int rowsAffected_ = 0;
    std::optional<QString> lostCause_;  // closed by a lost connection: what the engine said
};

// The length of the string literal, quoted name or comment that starts at position i of an SQL text (a doubled
// quote stays inside; a piece left open runs to the end), or 0 when plain statement text starts there. Whatever
// reads statement text for markers or terminators steps over such a piece whole.
qsizetype quotedOrCommentLength(const QString& sql, qsizetype i);

// Whether the statement locks the rows it reads (SELECT ... WITH LOCK), outside quotes and comments.
bool statementLocksRows(const QString& sql);

// Splits ":NAME" markers out of a statement text, outside quotes and comments. Exposed for tests.
QString parseNamedParams(const QString& sql, QStringList* names);

}  // namespace quorvel::db
