#pragma once
// Internal: calls into the Firebird client API with its status turned into our DbError.

#include <firebird/Interface.h>
#include <ibase.h>

#include <QString>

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

}  // namespace quorvel::db::detail
