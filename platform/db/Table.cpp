/*
 * Reads a table's rows whole into memory and writes edits back one row at a time, with SQL built
 * from the column names the query returned. open() fills the field list and the rows; append() or
 * edit() then prepares one buffer, setValue() marks the columns it touches, and post() sends those
 * columns and puts the buffer among the rows. With a key field a row is addressed by that column,
 * without one by its RDB$DB_KEY, kept in a second list in step with the rows. Statements run in
 * the caller's transaction, and nothing here commits it.
 */
#include "platform/db/Table.h"

#include <QRegularExpression>

#include "platform/db/Query.h"

namespace quorvel::db {

namespace {

// Table and column names come from the program's own code; refuse anything that is not a plain identifier so
// that a name can never change what a statement does.
QString identifier(const QString& name)
{
    // SQL has no parameter markers for names, so they go into the text and are checked here first.
    // Digits, '_' and '$' may follow the first letter.
    static const QRegularExpression re(QStringLiteral("^[A-Za-z][A-Za-z0-9_$]*$"));
    if (!re.match(name).hasMatch()) throw DbError::client(QStringLiteral("Невалидно име: %1").arg(name));
    return name.toUpper();
}

}  // namespace

// The database and transaction are held by pointer, not owned, and must outlive the table. Names
// are checked when a statement is built, not here.
Table::Table(Database& db, Transaction& tra, QString tableName, QString keyField)
    : db_(&db), tra_(&tra), table_(tableName.toUpper()), key_(keyField.toUpper())
{
}

// Filter, order and the keyed setting are kept, so they must fit the new table too or be set again
// before open().
void Table::setTableName(const QString& name, const QString& keyField)
{
    close();
    table_ = name.toUpper();
    key_ = keyField.toUpper();
}

// Gives the position within a row of rows_ or buffer_, with the RDB$DB_KEY column already left
// out. Before the first open() no field is known and every name throws.
int Table::fieldIndex(const QString& field) const
{
    const auto it = index_.constFind(field.toUpper());
    if (it == index_.constEnd()) throw DbError::client(QStringLiteral("Няма поле %1 в %2").arg(field, table_));
    return *it;
}

// A wrong call is refused before close(), so it leaves the rows and any edit under way as they
// were.
void Table::openKey(const QVariant& key)
{
    if (!keyed_ || key_.isEmpty()) throw DbError::client(QStringLiteral("%1 не се чете по ключ").arg(table_));
    close();
    keyValue_ = key;
    open();
}

// Does nothing on an open table; refresh() is the way to read again.
void Table::open()
{
    if (state_ != State::Closed) return;
    if (keyed_ && key_.isEmpty()) throw DbError::client(QStringLiteral("%1 не се чете по ключ").arg(table_));
    // Without a key, table T gives "SELECT T.RDB$DB_KEY AS DBKEY$, T.* FROM T"; with one, just the
    // table's own columns.
    QString sql = QStringLiteral("SELECT %1 %2.* FROM %2")
                      .arg(key_.isEmpty() ? QStringLiteral("%1.RDB$DB_KEY AS DBKEY$,").arg(identifier(table_)) : QString(),
                           identifier(table_));
    QStringList where;
    QVariantList params;
    // The parentheses keep an OR inside the filter: "A=1 OR B=2" followed by "AND ID = ?" would
    // otherwise apply the key to B=2 alone. The filter's values go first, as its markers do.
    if (!filter_.isEmpty()) {
        where << (keyed_ ? QStringLiteral("(") + filter_ + QStringLiteral(")") : filter_);
        params = filterParams_;
    }
    if (keyed_) {
        // An invalid key compares with nothing: no row is read, and the key's index is still the plan.
        where << identifier(key_) + QStringLiteral(" = ?");
        params << keyValue_;
    }
    if (!where.isEmpty()) sql += QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "));
    // "EGN, PATIENT_ID" is split at the comma and each name checked by itself, so an empty entry
    // or a "DESC" is refused.
    if (!order_.isEmpty()) {
        QStringList fields;
        for (const QString& field : order_.split(QLatin1Char(','))) fields << identifier(field.trimmed());
        sql += QStringLiteral(" ORDER BY ") + fields.join(QStringLiteral(", "));
    }
    else if (!key_.isEmpty() && !keyed_)
        sql += QStringLiteral(" ORDER BY ") + identifier(key_);
    Query q(*db_, *tra_);
    q.setSql(sql);
    if (!params.isEmpty()) q.setParams(params);
    q.open();
    // Replaced only once the query has opened; after a failed one the former field names still
    // stand.
    fields_.clear();
    index_.clear();
    // The row address is the query's column 0, so in a table without a key the query's column 1
    // becomes field 0.
    const int skip = key_.isEmpty() ? 1 : 0;
    for (int i = skip; i < q.fieldCount(); ++i) {
        fields_ << q.fieldName(i);
        index_.insert(q.fieldName(i), i - skip);
    }
    rows_.clear();
    dbKeys_.clear();
    while (!q.eof()) {
        QVariantList r = q.row();
        if (skip) {
            // Taken off the row so that its positions agree with index_.
            dbKeys_.push_back(r.takeFirst().toByteArray());
        }
        rows_.push_back(std::move(r));
        q.next();
    }
    // Set after the last row: an exception while reading leaves the table closed, and the next
    // open() clears the part already read.
    state_ = State::Browse;
}

// Drops an unposted edit without asking. The field names and the key of a keyed table stay, which
// refresh() relies on.
void Table::close()
{
    rows_.clear();
    dbKeys_.clear();
    buffer_.clear();
    editRow_ = -1;
    state_ = State::Closed;
}

void Table::refresh()
{
    close();
    open();
}

// Shows the row as last read or posted; changes still in the buffer are seen through
// bufferValue(). A row out of range gives a null value, an unknown field throws.
QVariant Table::value(int row, const QString& field) const
{
    if (row < 0 || row >= rowCount()) return QVariant();
    return rows_[static_cast<size_t>(row)].at(fieldIndex(field));
}

// Searches the rows in memory one by one, not the database.
int Table::findKey(const QVariant& key) const
{
    if (key_.isEmpty()) return -1;
    const int k = fieldIndex(key_);
    for (size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].at(k) == key) return static_cast<int>(i);
    return -1;
}

void Table::append()
{
    // The buffer needs one place per field, and the fields are known only after open().
    if (state_ == State::Closed) open();
    buffer_ = QVariantList(fields_.size());
    // With nothing marked, post() leaves untouched columns out of the INSERT and the database's
    // own defaults apply to them.
    changed_.assign(static_cast<size_t>(fields_.size()), false);
    editRow_ = -1;
    state_ = State::Insert;
    // Called in the Insert state, so the handler can fill in starting values with setValue().
    if (afterInsert) afterInsert(*this);
}

// Works on a copy: the row itself changes when post() succeeds, and cancel() has only the copy to
// drop.
void Table::edit(int row)
{
    if (row < 0 || row >= rowCount()) throw DbError::client(QStringLiteral("Няма такъв ред"));
    buffer_ = rows_[static_cast<size_t>(row)];
    changed_.assign(static_cast<size_t>(fields_.size()), false);
    editRow_ = row;
    state_ = State::Edit;
}

void Table::setValue(const QString& field, const QVariant& value)
{
    if (state_ != State::Insert && state_ != State::Edit)
        throw DbError::client(QStringLiteral("Записът не е в режим на редакция"));
    const int i = fieldIndex(field);
    buffer_[i] = value;
    // Marked even when the value equals the old one, so the column is sent all the same.
    changed_[static_cast<size_t>(i)] = true;
}

QVariant Table::bufferValue(const QString& field) const
{
    if (state_ != State::Insert && state_ != State::Edit) return QVariant();
    return buffer_.at(fieldIndex(field));
}

// Takes the key from the stored row, not the buffer, so an UPDATE that changes the key still finds
// the row by its old one. The caller checks the range.
QVariant Table::rowKey(int row) const
{
    if (key_.isEmpty()) return dbKeys_[static_cast<size_t>(row)];
    return rows_[static_cast<size_t>(row)].at(fieldIndex(key_));
}

// Holds one marker, whose value is rowKey().
QString Table::keyCondition() const
{
    return key_.isEmpty() ? QStringLiteral("RDB$DB_KEY = ?") : identifier(key_) + QStringLiteral(" = ?");
}

// With nothing being edited this counts as success. False means a handler took the error; without
// a handler the exception goes on to the caller.
bool Table::post()
{
    if (state_ != State::Insert && state_ != State::Edit) return true;
    try {
        Query q(*db_, *tra_);
        if (state_ == State::Insert) {
            QStringList cols, marks;
            QVariantList vals;
            for (int i = 0; i < fields_.size(); ++i) {
                if (!changed_[static_cast<size_t>(i)]) continue;
                cols << identifier(fields_[i]);
                marks << QStringLiteral("?");
                vals << buffer_[i];
            }
            QString sql = cols.isEmpty() ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(identifier(table_))
                                         : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                               .arg(identifier(table_), cols.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
            // The key may be given by a trigger, so the statement hands it back; later edits and
            // deletes of the row need it.
            sql += key_.isEmpty() ? QStringLiteral(" RETURNING RDB$DB_KEY") : QStringLiteral(" RETURNING ") + identifier(key_);
            q.setSql(sql);
            q.setParams(vals);
            q.open();
            if (key_.isEmpty()) {
                dbKeys_.push_back(q.field(0).toByteArray());
            } else {
                // Only the key is brought back: other columns filled by defaults or triggers show
                // the buffer's values until refresh().
                buffer_[fieldIndex(key_)] = q.field(0);
                if (keyed_) keyValue_ = q.field(0);  // a refresh reads the stored row
            }
            rows_.push_back(buffer_);
            editRow_ = rowCount() - 1;
        } else {
            QStringList sets;
            QVariantList vals;
            for (int i = 0; i < fields_.size(); ++i) {
                if (!changed_[static_cast<size_t>(i)]) continue;
                sets << identifier(fields_[i]) + QStringLiteral(" = ?");
                vals << buffer_[i];
            }
            // An edit that set no field sends no statement. The key's value goes last, as its
            // marker stands in the WHERE after those of SET.
            if (!sets.isEmpty()) {
                vals << rowKey(editRow_);
                q.setSql(QStringLiteral("UPDATE %1 SET %2 WHERE %3").arg(identifier(table_), sets.join(QLatin1Char(',')), keyCondition()));
                q.setParams(vals);
                q.open();
            }
            // Reached only when the UPDATE did not throw, so a refused change does not show among
            // the rows.
            rows_[static_cast<size_t>(editRow_)] = buffer_;
        }
    } catch (const DbError& e) {
        // The record stays in its editing state so the user can correct it.
        if (!onPostError) throw;
        onPostError(*this, e);
        return false;
    }
    state_ = State::Browse;
    buffer_.clear();
    return true;
}

// A new row joins rows_ only in post(), so a cancelled insert leaves nothing to take out.
void Table::cancel()
{
    if (state_ == State::Insert || state_ == State::Edit) state_ = State::Browse;
    buffer_.clear();
}

bool Table::remove(int row)
{
    if (row < 0 || row >= rowCount()) return false;
    try {
        Query q(*db_, *tra_);
        q.setSql(QStringLiteral("DELETE FROM %1 WHERE %2").arg(identifier(table_), keyCondition()));
        q.setParams({rowKey(row)});
        q.open();
    } catch (const DbError& e) {
        if (!onDeleteError) throw;
        onDeleteError(*this, e);
        return false;  // the row stays
    }
    // Later rows move up by one: after remove(2) the former row 3 is row 2, so row numbers held
    // elsewhere must be read again.
    rows_.erase(rows_.begin() + row);
    if (key_.isEmpty()) dbKeys_.erase(dbKeys_.begin() + row);
    return true;
}

}  // namespace quorvel::db
