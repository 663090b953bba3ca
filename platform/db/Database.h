#pragma once
// One attachment to a Firebird database, and the transactions that run on it. A path without a host opens the
// file with the embedded engine; "host:path" (or "host/port:path") goes to a Firebird server of the practice.

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <memory>
#include <vector>

#include "platform/db/ConnectOptions.h"
#include "platform/db/DbError.h"

namespace Firebird {
class IAttachment;
class ITransaction;
class IStatement;
}  // namespace Firebird

namespace quorvel::db {

namespace detail {
struct StatementShape;
enum class CallKind;
}

class Transaction;

class Database {
public:
    Database();
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    void connect(const QString& path, const ConnectOptions& options = {});
    // Creates an empty database file with the WIN1251 default character set and leaves it attached.
    void create(const QString& path, const ConnectOptions& options = {}, const CreateOptions& create = {});
    // Detaches cleanly: active transactions of this attachment are rolled back first.
    void disconnect();
    // Drops the attachment whatever its state; never throws (the fatal path of the shared SQL routine).
    void forceClose() noexcept;

    // Connected, or lost with its server and attached again at the next use (platform/db/ConnectionLoss.h).
    bool isConnected() const { return attachment_ != nullptr || lost_; }
    bool isLost() const { return lost_; }
    const QString& path() const { return path_; }
    // The account it was attached with (for attaching again, and for the watch's question to its server).
    const ConnectOptions& account() const { return options_; }
    // The attachment as it is, without attaching again; none when not attached.
    Firebird::IAttachment* liveAttachment() const { return attachment_; }
    // The server's number of the attachment (MON$ATTACHMENT_ID); 0 for an embedded database or when not attached.
    qint64 attachmentId() const { return attachmentId_; }
    // Closing: its remaining calls (the roll-backs, the detach) only close the connection (platform/db/CallWatch.h).
    bool isClosing() const { return closing_ > 0; }
    // How many transactions the program holds open on the attachment (the shared read transaction counted once).
    int openTransactions() const;
    // The live attachment; a lost one is attached again first (bounded in time). Throws a client error when not
    // connected, and the data layer's connection-lost error when the database cannot be reached.
    Firebird::IAttachment* attachment();
    // Attaches a lost database again with the account it was connected with: tries for a moment (a server that
    // restarts), then throws the connection-lost error. A failure moments ago is not tried again at once. The
    // workstation's lost attachments are removed on the server first thing, those of its other databases on the
    // same server too (the server may still hold them, and their transactions and row locks with them, when the
    // network fell silent rather than the server went down).
    void reattach();

    // Prepared statements are kept per text, with their shape, so repeated statements skip the server's parse
    // and our own description of their messages. A taken statement is the caller's until it is returned.
    struct Prepared {
        Firebird::IStatement* stmt = nullptr;
        unsigned type = 0;
        std::shared_ptr<detail::StatementShape> shape;
    };
    Prepared takeStatement(const QString& sql, Firebird::ITransaction* tra);
    void returnStatement(const QString& sql, Prepared prepared);
    void clearStatementCache() noexcept;

    // Runs one statement without parameters or result (DDL of the schema scripts and upgrades).
    void executeImmediate(Transaction& tra, const QString& sql);

    // Whether the database is a server's ("host:path"): every call then is a trip over the network.
    bool isRemote() const { return remote_; }

    // The moment the database file was made, as its header keeps it (raw; a restore from a backup makes a new
    // one): with the path, what tells one database from another. Empty when the server does not say.
    QByteArray creationStamp();

    // Internal to the data layer: the connection turned out to be gone (cause is the engine's error). Lets go of
    // the attachment, its transactions and statements and marks the database lost; transactions that held
    // changes remember that they lost them. Nothing when the database is not attached.
    void noteLost(const DbError& cause) noexcept;
    // The error a caller receives for a lost connection, in the program's words, the engine's kept for the log.
    DbError lossError(const QString& engineText) const;

private:
    friend class Transaction;
    // Attaches to (or creates) the database at path and starts what is kept of an attachment afresh: its path and
    // account, a new structure stamp, no failed attempt to attach again. On a server, the lost attachments of this
    // workstation to the same database are removed on the server first thing, and then those of its other
    // databases on that server (platform/db/CallWatch.h).
    void attachTo(const QString& path, const ConnectOptions& options, bool create, const CreateOptions& createOptions);
    // Sets what is kept of an attachment just made.
    void setAttachedTo(const QString& path, const ConnectOptions& options, bool remote);
    // Removes on the server the lost attachments of this workstation to this database, and at this run's first
    // attachment to it those its program's earlier runs left (platform/db/ProcessMark.h); throws a lost connection.
    void removeLostAttachments();
    // The same for the other databases of the server, each over an attachment of its own; never throws.
    void removeLostAttachmentsBeside() noexcept;
    // Lets go of an attachment just made whose connection went at once; noted as lost.
    void dropNewAttachment() noexcept;
    // Detaches the attachment (a server's under the watch, as a closing call); throws what the detach met.
    void detachAttachment(Firebird::IAttachment* att, qint64 id);
    // Detaches the attachment whatever its state; never throws.
    void closeAttachment(Firebird::IAttachment* att) noexcept;
    void attach(Transaction* t);
    void detach(Transaction* t);
    // On a server's database the short read-only reads share one read-only read-committed transaction of the
    // attachment instead of starting and ending one each: the same rows are seen (each statement sees what is
    // committed when it runs, and such a transaction holds back no garbage collection), with two network trips
    // fewer per read. Started on first use; ended with the attachment.
    Firebird::ITransaction* sharedRead(const QByteArray& tpb);
    void endSharedRead() noexcept;

    struct CachedStatement {
        QString sql;
        Prepared prepared;
    };
    Firebird::IAttachment* attachment_ = nullptr;
    qint64 attachmentId_ = 0;
    bool cleansBeside_ = true;  // an attachment removes the lost ones of the server's other databases too
    int closing_ = 0;         // disconnect() or forceClose() under way
    bool reattaching_ = false;
    Firebird::ITransaction* sharedRead_ = nullptr;
    bool remote_ = false;
    QString path_;
    ConnectOptions options_;  // the account of the attachment, for attaching again after a loss
    bool lost_ = false;
    qint64 reattachFailedAt_ = 0;  // monotonic ms of the last failed attempt to attach again; 0: none
    quint64 reattachFailedAction_ = 0;  // the user's action it failed in (platform/db/ConnectionLoss.h)
    QString reattachFailure_;      // what the engine said then
    std::vector<Transaction*> transactions_;
    std::vector<CachedStatement> cache_;
};

struct TransactionParams {
    bool readOnly = false;
    int lockTimeoutSeconds = 5;  // writers wait this long for a row another writer holds, then fail cleanly
    bool snapshot = false;       // snapshot (concurrency) isolation instead of read committed

    // Read committed, record version, wait with a lock time-out: the writers of the program.
    static TransactionParams writer(int lockTimeoutSeconds = 5) { return {false, lockTimeoutSeconds}; }
    // Read-only read committed: reports, which never block and are never blocked.
    static TransactionParams report() { return {true, 0}; }
    // Read-only snapshot: a report that reads many tables and must see them all as of one moment, whatever the
    // other workstations commit meanwhile.
    static TransactionParams snapshotReport() { return {true, 0, true}; }
};

// A transaction object on one attachment, started on demand like the program's named transactions. Destroying
// an active transaction rolls it back.
class Transaction {
public:
    explicit Transaction(Database& db, TransactionParams params = TransactionParams::writer());
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void start();
    void commit();
    void commitRetaining();
    void rollback();
    bool isActive() const { return handle_ != nullptr; }
    // Starts the transaction when it is not active yet and returns its handle.
    Firebird::ITransaction* handle();
    Database& database() const { return *db_; }
    void setParams(TransactionParams p)
    {
        params_ = p;
        tpb_.clear();
    }
    const TransactionParams& params() const { return params_; }

    // Closing queries register here so that a commit or rollback closes their cursors first.
    void addListener(class Query* q);
    void removeListener(class Query* q);

    // Internal to the data layer. A statement ran in the transaction; changes: it may have changed data or
    // taken locks (anything but a plain select).
    void noteStatement(bool changes)
    {
        ++statements_;
        work_ = work_ || changes;
    }
    // Whether a statement that met a lost connection may run again in a fresh transaction on the new
    // attachment with the same result: nothing was changed or locked, and a snapshot had read nothing yet.
    bool mayRestart() const { return !handle_ || (!work_ && (!params_.snapshot || statements_ == 0)); }

private:
    friend class Database;
    void dropHandle() noexcept;  // the attachment went away
    void startOnce();
    // A commit failed with e: rethrown, unless the connection went with a transaction that changed nothing.
    void commitCutOff(const DbError& e);
    // What the watch is told of the transaction's commit or roll-back (platform/db/CallWatch.h).
    detail::CallKind endingKind() const;
    // A transaction whose changes went with a lost connection says so once, at its next use, instead of
    // starting afresh (or committing nothing) as if they had been kept.
    void throwIfWorkLost();
    bool leaveShared() noexcept;  // lets go of the shared read transaction without ending it; false when not on it
    void closeQueries() noexcept;

    Database* db_;
    TransactionParams params_;
    Firebird::ITransaction* handle_ = nullptr;
    bool shared_ = false;  // handle_ is the attachment's shared read transaction (see Database::sharedRead)
    std::vector<class Query*> queries_;
    QByteArray tpb_;  // the parameter block, built once
    int statements_ = 0;     // statements run since the start
    bool work_ = false;      // one of them may have changed data or taken locks
    bool lostWork_ = false;  // the connection went away while changes were not yet committed
    QString lostCause_;      // what the engine said then
};

// Runs a body in a transaction: commits when the body returns, rolls back when it throws. A commit that fails
// rolls back at once and throws on, so the caller shows a failure with nothing left open.
class TransactionGuard {
public:
    explicit TransactionGuard(Transaction& t) : t_(t)
    {
        if (!t_.isActive()) t_.start();
    }
    ~TransactionGuard()
    {
        if (!done_) abandon();
    }
    TransactionGuard(const TransactionGuard&) = delete;
    TransactionGuard& operator=(const TransactionGuard&) = delete;
    void commit();

private:
    // Rolls back; a rollback the server refuses is logged, and the transaction is let go all the same.
    void abandon() noexcept;

    Transaction& t_;
    bool done_ = false;
};

// One-call reads, with positional parameters in the order the markers appear. Given a transaction they read in
// it (starting it when needed); given the database they read in a read-only transaction of their own that ends
// with the read.
// The first column of the first row; an invalid QVariant when there is no row.
QVariant scalar(Transaction& tra, const QString& sql, const QVariantList& params = {});
QVariant scalar(Database& db, const QString& sql, const QVariantList& params = {});
// The first row as column name (upper case) -> value; empty when there is no row.
QVariantMap firstRow(Transaction& tra, const QString& sql, const QVariantList& params = {});
QVariantMap firstRow(Database& db, const QString& sql, const QVariantList& params = {});
// The first row's values in the order of its columns; empty when there is no row.
QVariantList firstRowValues(Transaction& tra, const QString& sql, const QVariantList& params = {});
QVariantList firstRowValues(Database& db, const QString& sql, const QVariantList& params = {});
// Whether the statement gives a row at all.
bool exists(Transaction& tra, const QString& sql, const QVariantList& params = {});
bool exists(Database& db, const QString& sql, const QVariantList& params = {});

// One statement that changes data, in a writer transaction of its own that is committed at once (rolled back if
// the statement fails); the number of rows it changed.
int executeCommitted(Database& db, const QString& sql, const QVariantList& params = {});

}  // namespace quorvel::db
