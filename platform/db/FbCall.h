#pragma once
// Internal: calls into the Firebird client API with its status turned into our DbError.

#include <firebird/Interface.h>
#include <ibase.h>

#include <QString>

#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/db/Environment.h"

namespace quorvel::db::detail {

// Status objects are reused from a small per-thread pool: creating one per call costs more than many of the
// calls themselves.
Firebird::IStatus* takeStatus();
void giveBackStatus(Firebird::IStatus* s) noexcept;

class Status {
public:
    Status() : status_(takeStatus()), wrapper_(status_) {}
    ~Status() { giveBackStatus(status_); }
    Status(const Status&) = delete;
    Status& operator=(const Status&) = delete;
    Firebird::ThrowStatusWrapper* operator&() { return &wrapper_; }

private:
    Firebird::IStatus* status_;
    Firebird::ThrowStatusWrapper wrapper_;
};

DbError toDbError(const Firebird::FbException& e);

// Runs f(status) and turns a Firebird exception into a server DbError.
template <class F>
auto call(F&& f)
{
    Status st;
    try {
        return f(&st);
    } catch (const Firebird::FbException& e) {
        throw toDbError(e);
    }
}

// Runs f, which works on db's attachment. A connection that f finds gone is noted on db (which lets go of it
// and attaches again at its next use) and reaches the caller in the program's words.
template <class F>
auto onLive(Database& db, F&& f)
{
    try {
        return f();
    } catch (const DbError& e) {
        if (!e.isConnectionLost() || e.isToldLoss()) throw;
        db.noteLost(e);
        throw db.lossError(e.engineText());
    }
}

// The same, but when mayRetry f runs once more after a lost connection (on a new attachment): for work that had
// changed nothing when the connection went, so that running it again gives what the first run would have.
template <class F>
auto retryingOnce(Database& db, bool mayRetry, F&& f)
{
    try {
        return f();
    } catch (const DbError& e) {
        if (!e.isConnectionLost() || e.isToldLoss()) throw;
        db.noteLost(e);
        if (!mayRetry) throw db.lossError(e.engineText());
    }
    return onLive(db, f);
}

}  // namespace quorvel::db::detail
