#pragma once
// One short read of committed data on the main database, so that the examination window never holds a
// transaction open between two keystrokes: the statement runs when the object is made, and the transaction
// ends with it (a read-only transaction leaves nothing to commit, so it simply ends). A single value or row reads
// through db::scalar / db::firstRow instead.

#include <QString>
#include <QVariantList>

#include "platform/db/Database.h"
#include "platform/db/Query.h"

namespace quorvel {

class CommittedRead {
public:
    CommittedRead(db::Database& db, const QString& sql, const QVariantList& params = {})
        : tra_(db, db::TransactionParams::report()), q_(db, tra_)
    {
        q_.setSql(sql);
        q_.setParams(params);
        q_.open();
    }
    ~CommittedRead() { q_.close(); }
    CommittedRead(const CommittedRead&) = delete;
    CommittedRead& operator=(const CommittedRead&) = delete;

    db::Query& q() { return q_; }
    // The first column of the first row; null when there is none.
    QVariant value() { return q_.eof() ? QVariant() : q_.field(0); }

private:
    db::Transaction tra_;
    db::Query q_;
};

}  // namespace quorvel
