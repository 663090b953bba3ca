#pragma once
// A live table that windows edit row by row: the rows of one table (optionally filtered by a fixed condition),
// one edit buffer, and insert, update and delete statements built from the table's own columns. New rows go in
// with their key as the buffer holds it (0 by convention) and the key the trigger gave comes back through
// RETURNING. Errors of a post or delete go to the table's handlers, which decide what the user is told.

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <vector>

#include "platform/db/Database.h"

namespace quorvel::db {

class Table {
public:
    enum class State { Closed, Browse, Insert, Edit };

    Table(Database& db, Transaction& tra, QString tableName, QString keyField = {});

    const QString& tableName() const { return table_; }
    const QString& keyField() const { return key_; }
    // A fixed condition of the program's own text (never user input), e.g. "ACTIVE_MED='Д'".
    void setFilter(const QString& condition)
    {
        filter_ = condition;
        filterParams_.clear();
    }
    // The same with "?" markers whose values are bound when the table opens (years, codes, dates).
    void setFilter(const QString& condition, const QVariantList& params)
    {
        filter_ = condition;
        filterParams_ = params;
    }
    // Orders the rows by a column instead of the key, or by several ("EGN, PATIENT_ID"), each a plain identifier;
    // empty: the key's order.
    void setOrder(const QString& fields) { order_ = fields; }
    // Switches the table a generic dataset shows; closes it first.
    void setTableName(const QString& name, const QString& keyField = {});
    // A table whose window edits one record at a time (a card): open() reads only the row of the key given to
    // openKey (none before, as for a new record) through the key's index, never the whole table, and refresh()
    // reads that row again. Needs a key field.
    void setKeyed(bool keyed) { keyed_ = keyed; }
    bool isKeyed() const { return keyed_; }
    // Reads the row of this key afresh (closing the table first); an invalid key reads none. Keyed tables only.
    void openKey(const QVariant& key);
    Transaction& transaction() const { return *tra_; }

    void open();
    void close();
    void refresh();
    bool isOpen() const { return state_ != State::Closed; }
    State state() const { return state_; }

    int rowCount() const { return static_cast<int>(rows_.size()); }
    const QStringList& fields() const { return fields_; }
    QVariant value(int row, const QString& field) const;
    // Finds the row whose key equals the value; -1 when none.
    int findKey(const QVariant& key) const;

    // Editing.
    void append();
    void edit(int row);
    void setValue(const QString& field, const QVariant& value);
    QVariant bufferValue(const QString& field) const;
    bool post();
    void cancel();
    bool remove(int row);
    int editRow() const { return editRow_; }

    std::function<void(Table&)> afterInsert;
    std::function<void(Table&, const DbError&)> onPostError;
    std::function<void(Table&, const DbError&)> onDeleteError;

private:
    int fieldIndex(const QString& field) const;
    QVariant rowKey(int row) const;
    QString keyCondition() const;

    Database* db_;
    Transaction* tra_;
    QString table_;
    QString key_;  // empty: rows are addressed by RDB$DB_KEY
    QString filter_;
    QVariantList filterParams_;
    QString order_;
    bool keyed_ = false;
    QVariant keyValue_;  // the one key a keyed table reads
    State state_ = State::Closed;
    QStringList fields_;
    QHash<QString, int> index_;
    std::vector<QVariantList> rows_;
    std::vector<QByteArray> dbKeys_;
    QVariantList buffer_;
    std::vector<bool> changed_;
    int editRow_ = -1;
};

}  // namespace quorvel::db
