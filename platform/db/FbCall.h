#pragma once
// Internal: calls on a database's attachment, watched when it is a server's (platform/db/CallWatch.h), and a lost
// connection found by one of them told in the program's words.

#include <QString>
#include <optional>
#include <type_traits>
#include <vector>

#include "platform/db/CallWatch.h"
#include "platform/db/ClientApi.h"
#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/db/ServerPath.h"

namespace quorvel::db::detail {

// Runs g, a call to the server of a database at path through att (attachmentId the server's number of it), under
// the watch and off the window's thread (platform/db/CallWatch.h). A call whose connection the watch closed throws
// the unanswered server's error.
template <class G>
auto watched(const Database& db, Firebird::IAttachment* att, qint64 attachmentId, const QString& path,
             const ConnectOptions& options, CallKind kind, G&& g, int openTransactions = 0)
{
    using R = decltype(g());
    WatchedCall watch(&db, att, attachmentId, path, options, kind, openTransactions);
    // Told the moment the work returns, on the thread that ran it: the watch's verdicts and the doctor's box concern
    // only a call under way.
    struct Ended {
        const WatchedCall& call;
        ~Ended() { call.ended(); }
    };
    try {
        if constexpr (std::is_void_v<R>) {
            runOffWindow([&] {
                const Ended told{watch};
                g();
            });
        } else {
            std::optional<R> result;
            runOffWindow([&] {
                const Ended told{watch};
                result.emplace(g());
            });
            return std::move(*result);
        }
    } catch (const DbError& e) {
        if (watch.aborted()) throw DbError::unanswered(watch.abortReason());
        throw;
    }
}

// call(f) for a call that talks to db's attachment: a server's goes under the watch and off the window's thread,
// an embedded database's runs as it is. f must not attach (again) or start transactions itself: whatever it needs
// of the database is taken before. kind says whether the call ends a transaction (a commit or a roll-back).
template <class F>
auto callOn(Database& db, F&& f, CallKind kind = CallKind::Work)
{
    if (!db.isRemote()) return call(std::forward<F>(f));
    return watched(db, db.liveAttachment(), db.attachmentId(), db.path(), db.account(),
                   db.isClosing() ? CallKind::Closing : kind, [&] { return call(f); }, db.openTransactions());
}

// An attachment just made, with the server's number of it (0 when the server does not say).
struct NewAttachment {
    Firebird::IAttachment* att = nullptr;
    qint64 id = 0;
    std::vector<quint64> sockets;  // the system's numbers of its connection's sockets
};
// Attaches to (or creates) a server's database as a call under the watch from its first byte: on a thread of its
// own whose sockets are shut down, so that it ends, when the watch closes the call or when the connect time-out
// (the account's, or kServerConnectTimeoutSeconds) has run out before the whole handshake did; the window's thread
// waits as for any call. An attachment made whose number cannot be asked for (its connection went meanwhile) is
// let go again.
// Throws the unanswered server's error, or a lost connection, then; the server given up counts as giving no answer
// until it answers the watch again.
NewAttachment attachAsCall(const Database& owner, const QString& path, const ConnectOptions& options,
                           const CreateOptions* create);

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
