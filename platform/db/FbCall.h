#pragma once
// Internal: calls into the Firebird client API with its status turned into our DbError.

#include <firebird/Interface.h>
#include <ibase.h>

#include <QString>
#include <optional>
#include <type_traits>

#include "platform/db/CallWatch.h"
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

// Runs g, a call to the server of a database at path through att (none while attaching; attachmentId the server's
// number of it), under the watch and off the window's thread (platform/db/CallWatch.h). A call whose connection
// the watch closed throws the unanswered server's error.
template <class G>
auto watched(const Database& db, Firebird::IAttachment* att, qint64 attachmentId, const QString& path,
             const ConnectOptions& options, CallKind kind, G&& g)
{
    using R = decltype(g());
    WatchedCall watch(&db, att, attachmentId, path, options, kind);
    try {
        if constexpr (std::is_void_v<R>) {
            runOffWindow([&] { g(); });
        } else {
            std::optional<R> result;
            runOffWindow([&] { result.emplace(g()); });
            return std::move(*result);
        }
    } catch (const DbError& e) {
        if (watch.aborted()) throw DbError::unanswered(watch.abortReason());
        throw;
    }
}

// call(f) for a call that talks to db's attachment: a server's goes under the watch and off the window's thread,
// an embedded database's runs as it is. f must not attach (again) or start transactions itself: whatever it needs
// of the database is taken before.
template <class F>
auto callOn(Database& db, F&& f)
{
    if (!db.isRemote()) return call(std::forward<F>(f));
    return watched(db, db.liveAttachment(), db.attachmentId(), db.path(), db.account(),
                   db.isClosing() ? CallKind::Closing : CallKind::Work, [&] { return call(f); });
}

// What a server says when the watch asks it about a call's connection over a new attachment.
enum class ServerAnswer {
    None,    // no answer within the bound (a refusal or any prompt error is an answer)
    Server,  // it answers, but says nothing of the connection (not known, or not to be asked)
    Busy,    // the connection is there and runs a statement
    Idle,    // the connection is there and runs nothing, now and a moment later
    Gone,    // the server does not know the connection
};
// For the watch, on a thread of its own: asks the server of the database at path, within seconds, about its
// attachment attachmentId (0: only whether the server is there).
ServerAnswer askServer(const QString& path, const ConnectOptions& options, int seconds, qint64 attachmentId) noexcept;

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
