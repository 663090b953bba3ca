#pragma once
// Internal: calls into the Firebird client API with its status turned into our DbError.

#include <firebird/Interface.h>
#include <ibase.h>

#include <QString>

#include "platform/db/DbError.h"
#include "platform/db/Environment.h"

namespace quorvel::db::detail {

class Status {
public:
    Status() : status_(Environment::instance().master()->getStatus()), wrapper_(status_) {}
    ~Status() { status_->dispose(); }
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
