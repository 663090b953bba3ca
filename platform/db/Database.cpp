#include "platform/db/Database.h"

#include <QFile>
#include <QScopeGuard>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <unistd.h>
#include <unordered_map>

#include "platform/core/Settings.h"
#include "platform/db/ConnectionLoss.h"
#include "platform/db/Environment.h"
#include "platform/db/FbCall.h"
#include "platform/db/ProcessMark.h"
#include "platform/db/ServerSockets.h"
#include "platform/db/Query.h"
#include "platform/db/StatementPlans.h"
#include "platform/db/ServerPath.h"
#include "platform/db/StatementShape.h"
#include "platform/text/Cp1251.h"

namespace quorvel::db {

using namespace Firebird;

DbError::DbError(Origin origin, const QString& message, int sqlCode, long gdsCode)
    : std::runtime_error(message.toStdString()), origin_(origin), message_(message), sqlCode_(sqlCode), gdsCode_(gdsCode)
{
}

bool DbError::isLockConflict() const
{
    return gdsCode_ == isc_lock_conflict || gdsCode_ == isc_deadlock || gdsCode_ == isc_update_conflict ||
           message_.contains(QLatin1String("update conflicts with concurrent update")) ||
           message_.contains(QLatin1String("lock time-out"));
}

bool DbError::isUniqueViolation() const
{
    return gdsCode_ == isc_unique_key_violation || gdsCode_ == isc_no_dup ||
           message_.contains(QLatin1String("violation of PRIMARY or UNIQUE KEY"));
}

bool DbError::isForeignKeyViolation() const
{
    return gdsCode_ == isc_foreign_key || message_.contains(QLatin1String("violation of FOREIGN KEY"));
}

bool DbError::isConnectionLost() const
{
    return toldLoss_ || gdsCode_ == isc_network_error || gdsCode_ == isc_net_read_err || gdsCode_ == isc_net_write_err ||
           gdsCode_ == isc_shutdown || gdsCode_ == isc_att_shutdown || gdsCode_ == isc_conn_lost ||
           gdsCode_ == isc_io_error;
}

namespace detail {

namespace {

// Lets go of an attachment that its caller no longer waits for: detached (which ends it on the server), or, when
// its server does not say goodbye, released and noted as lost, so that the next attachment removes it there.
void letGo(IAttachment* a, qint64 id, const QString& path, const ConnectOptions& options) noexcept
{
    try {
        call([&](ThrowStatusWrapper* st) { a->detach(st); });
    } catch (...) {
        a->release();
        noteLostAttachment(path, id, options);
    }
}

// What the removal of the attachments left on a server came to.
struct LeftRemoved {
    int removed = 0;
    bool done = false;              // the server did it (false: it refused, and the removal is to be tried again)
    bool workstationInUse = false;  // another computer's attachment carries this workstation's part of the mark
};

// Removes on the server the attachments of this workstation's program that the server may still hold with their
// transactions and row locks (a network that fell silent closes no socket there): those of this run that were lost
// (ids, each still carrying one of this run's marks), and, when earlier is set, those the program's earlier runs left
// (platform/db/ProcessMark.h). Their transactions are rolled back and their locks go. The caller's own attachment,
// every live one of this run, of the workstation's other programs, of another running copy and of other computers
// are never touched: an attachment is removed by its number together with the mark it was judged by. A refusal is
// left alone (the server ends them itself in time) and tried again at the next attachment; a lost connection is
// thrown.
LeftRemoved removeLeftAttachments(IAttachment* a, const std::vector<qint64>& ids, bool earlier, ThrowStatusWrapper* st)
{
    using Column = SimpleMessage::Column;
    ITransaction* t = nullptr;
    IStatement* s = nullptr;
    IResultSet* rs = nullptr;
    LeftRemoved result;
    try {
        t = a->startTransaction(st, 0, nullptr);
        // The attachments of this program's marks, and the address the server sees this one from.
        std::vector<SeenAttachment> seen;
        QString ownAddress;
        {
            SimpleMessage in(st, {Column::Text});
            SimpleMessage out(st, {Column::Integer, Column::Text, Column::Integer, Column::Text, Column::Integer});
            in.setText(0, programMark().toLatin1());
            rs = a->openCursor(st, t, 0,
                               "SELECT MON$ATTACHMENT_ID, CAST(SUBSTRING(MON$REMOTE_PROCESS FROM 1 FOR 200) AS "
                               "VARCHAR(200) CHARACTER SET NONE), COALESCE(MON$REMOTE_PID, 0), "
                               "CAST(SUBSTRING(MON$REMOTE_ADDRESS FROM 1 FOR 200) AS VARCHAR(200) CHARACTER SET NONE), "
                               "IIF(MON$ATTACHMENT_ID = CURRENT_CONNECTION, 1, 0) FROM MON$ATTACHMENTS WHERE "
                               "MON$ATTACHMENT_ID = CURRENT_CONNECTION OR MON$REMOTE_PROCESS STARTING WITH ?",
                               3, in.metadata(), in.data(), out.metadata(), nullptr, 0);
            while (rs->fetchNext(st, out.data()) == IStatus::RESULT_OK) {
                const QString address = QString::fromLatin1(out.text(3));
                if (out.get(4) == 1) {
                    ownAddress = address;
                    continue;
                }
                seen.push_back({out.get(0), QString::fromLatin1(out.text(1)), out.get(2), address});
            }
            rs->close(st);
            rs = nullptr;
        }
        std::vector<std::pair<qint64, QString>> removing;
        for (const SeenAttachment& left : seen)
            if (std::find(ids.begin(), ids.end(), left.id) != ids.end() && isThisRunsMark(left.mark))
                removing.emplace_back(left.id, left.mark);
        if (earlier) {
            const LeftAttachments judged = leftByEarlierRuns(seen, ownAddress, earlierRunMarks(), programRunsHere);
            result.workstationInUse = judged.workstationInUse;
            for (const SeenAttachment& left : seen)
                if (std::find(judged.remove.begin(), judged.remove.end(), left.id) != judged.remove.end())
                    removing.emplace_back(left.id, left.mark);
        }
        if (!removing.empty()) {
            SimpleMessage in(st, {Column::Integer, Column::Text});
            s = a->prepare(st, t, 0,
                           "DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = ? AND MON$ATTACHMENT_ID <> "
                           "CURRENT_CONNECTION AND MON$REMOTE_PROCESS = ?",
                           3, 0);
            for (const auto& [id, mark] : removing) {
                in.set(0, id);
                in.setText(1, mark.toLatin1());
                s->execute(st, t, in.metadata(), in.data(), nullptr, nullptr);
                result.removed += int(s->getAffectedRecords(st));
            }
            s->free(st);
            s = nullptr;
        }
        t->commit(st);
        result.done = true;
        return result;
    } catch (const FbException& e) {
        const DbError error = toDbError(e);
        if (rs) rs->release();
        if (s) s->release();
        if (t) {
            try {
                t->rollback(st);
            } catch (...) {
                t->release();
            }
        }
        if (error.isConnectionLost()) throw;
        qWarning("Attachments left on the server could not be removed: %s", qPrintable(error.message()));
        result = {};
        return result;
    }
}

}  // namespace

NewAttachment attachAsCall(const Database& owner, const QString& path, const ConnectOptions& options,
                           const CreateOptions* create)
{
    WatchedCall watch(&owner, nullptr, 0, path, options, CallKind::Attach);
    const std::shared_ptr<CallSignal> signal = watch.signal();
    const auto made = std::make_shared<NewAttachment>();
    const auto failure = std::make_shared<std::exception_ptr>();
    const auto sockets = std::make_shared<AttemptSockets>();
    const std::optional<CreateOptions> creating = create ? std::optional<CreateOptions>(*create) : std::nullopt;
    // A thread of its own for each attachment, never used again: the caller goes on without it when the watch
    // closes the call or its time runs out, and shuts its sockets down, so that it ends and lets go of what it made.
    const auto attach = [signal, made, failure, sockets, path, options, creating] {
        const CountedServerThread counted;
        const AttemptScope scope(sockets);
        NewAttachment m;
        std::exception_ptr error;
        try {
            m.att = call([&](ThrowStatusWrapper* st) {
                return openAttachment(st, path, options, creating ? &*creating : nullptr);
            });
            m.id = call([&](ThrowStatusWrapper* st) { return attachmentIdOf(m.att, st); });
        } catch (...) {
            error = std::current_exception();
        }
        if (error && m.att) {
            // Made, but gone before its number came: nothing can be done with it, and it is let go now.
            letGo(m.att, 0, path, options);
            m.att = nullptr;
        }
        bool abandoned = false;
        {
            const std::lock_guard<std::mutex> hold(signal->lock);
            abandoned = signal->abandoned;
            if (!abandoned) {
                *made = m;
                *failure = error;
                signal->done = true;
            }
        }
        signal->changed.notify_all();
        if (abandoned && m.att) letGo(m.att, m.id, path, options);
    };

    const int seconds = options.connectTimeoutSeconds > 0 ? options.connectTimeoutSeconds : kServerConnectTimeoutSeconds;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    bool done = false;
    runOffWindow([&] {
        // Started only once the call is under way: a call refused before it has attached nothing to let go.
        std::thread(attach).detach();
        std::unique_lock<std::mutex> hold(signal->lock);
        signal->changed.wait_until(hold, deadline, [&] { return signal->done || signal->closed; });
        done = signal->done;
        if (!done) signal->abandoned = true;
    });
    if (!done) {
        // The client library bounds only the server's first answer: the rest of the handshake is bounded here. The
        // thread ends with its sockets; the program's end does not wait for it meanwhile.
        shutDownServerSocketsAtExit();
        sockets->shutDown();
        if (watch.aborted()) throw DbError::unanswered(watch.abortReason());
        watch.givenUp();
        throw DbError::unanswered(QStringLiteral("сървърът не довърши свързването за %1 s").arg(seconds));
    }
    if (*failure) std::rethrow_exception(*failure);
    NewAttachment result = *made;
    result.sockets = sockets->inodes();
    return result;
}

// The structure stamps and plan observers of the attachments, beside the Database objects themselves.
struct SideState {
    std::mutex lock;
    std::unordered_map<const Database*, quint64> stamps;
    std::unordered_map<const Database*, PlanObserver> observers;
    quint64 lastStamp = 0;
};
SideState& side()
{
    static SideState state;
    return state;
}
std::atomic<int> observing{0};

void newStructureStamp(const Database* db)
{
    SideState& s = side();
    const std::lock_guard<std::mutex> hold(s.lock);
    s.stamps[db] = ++s.lastStamp;
}

void forget(const Database* db)
{
    SideState& s = side();
    const std::lock_guard<std::mutex> hold(s.lock);
    s.stamps.erase(db);
    if (s.observers.erase(db)) --observing;
}

void observePlan(Database& db, const QString& sql, IStatement* stmt, ThrowStatusWrapper* st)
{
    PlanObserver observer;
    {
        SideState& s = side();
        const std::lock_guard<std::mutex> hold(s.lock);
        auto it = s.observers.find(&db);
        if (it == s.observers.end()) return;
        observer = it->second;
    }
    QString plan;
    try {
        const char* text = stmt->getPlan(st, false);
        if (text) plan = QString::fromLatin1(text).trimmed();
    } catch (...) {
        // A statement without a plan (DDL, a bare procedure call) is reported with none.
    }
    observer(sql, plan);
}

}  // namespace detail

void setPlanObserver(Database& db, PlanObserver observer)
{
    detail::SideState& s = detail::side();
    const std::lock_guard<std::mutex> hold(s.lock);
    const bool had = s.observers.erase(&db) > 0;
    if (had) --detail::observing;
    if (observer) {
        s.observers.emplace(&db, std::move(observer));
        ++detail::observing;
    }
}

quint64 structureStamp(const Database& db)
{
    if (!db.isConnected()) return 0;
    detail::SideState& s = detail::side();
    const std::lock_guard<std::mutex> hold(s.lock);
    auto it = s.stamps.find(&db);
    return it == s.stamps.end() ? 0 : it->second;
}

ConnectOptions ConnectOptions::fromSettings()
{
    ConnectOptions o;
    o.user = Settings::text(Settings::DbUser, QStringLiteral("SYSDBA"));
    o.password = Settings::text(Settings::DbPassword);
    return o;
}

Database::Database() = default;

Database::~Database()
{
    forceClose();
    detail::forget(this);
    // A transaction may outlive its database at the program's end (a window's transaction when the data module
    // goes first): it must then neither reach nor unregister from the freed database.
    for (Transaction* t : transactions_) t->db_ = nullptr;
}

IAttachment* Database::attachment()
{
    if (!attachment_ && lost_) reattach();
    if (!attachment_) throw DbError::client(QStringLiteral("Няма връзка с базата данни"));
    return attachment_;
}

void Database::attachTo(const QString& path, const ConnectOptions& options, bool create,
                        const CreateOptions& createOptions)
{
    const bool remote = isServerPath(path);
    if (!remote) {
        attachment_ = detail::call([&](ThrowStatusWrapper* st) {
            return detail::openAttachment(st, path, options, create ? &createOptions : nullptr);
        });
        attachmentId_ = 0;
        setAttachedTo(path, options, false);
        return;
    }
    // A server the watch found giving no answer is not waited for again until it answers the watch.
    if (QString silence; !create && detail::serverFoundSilent(path, &silence)) throw DbError::unanswered(silence);
    // A server's attachment is made as a call under the watch, from its first byte.
    const auto began = std::chrono::steady_clock::now();
    detail::NewAttachment made;
    try {
        made = detail::attachAsCall(*this, path, options, create ? &createOptions : nullptr);
    } catch (const DbError& e) {
        // The client library reports a handshake that timed out as a rejected connection: an error that came only
        // with the time-out is a server that gave no answer, a lost connection like any other.
        const int timeout =
            options.connectTimeoutSeconds > 0 ? options.connectTimeoutSeconds : kServerConnectTimeoutSeconds;
        const auto took = std::chrono::steady_clock::now() - began;
        if (!e.isConnectionLost() && took >= std::chrono::milliseconds(timeout * 1000 - 300))
            throw DbError(DbError::Origin::Server, e.message(), -902, isc_network_error);
        throw;
    }
    attachment_ = made.att;
    attachmentId_ = made.id;
    setAttachedTo(path, options, true);
    detail::rememberAttachment(this, attachment_, path_, attachmentId_, options_, made.sockets);
    try {
        removeLostAttachments();
    } catch (const DbError&) {
        // The new connection went as well: let go of it as of any lost one.
        dropNewAttachment();
        throw;
    }
    if (cleansBeside_) removeLostAttachmentsBeside();
}

void Database::setAttachedTo(const QString& path, const ConnectOptions& options, bool remote)
{
    path_ = path;
    options_ = options;
    options_.connectTimeoutSeconds = 0;
    reattachFailedAt_ = 0;
    detail::newStructureStamp(this);
    remote_ = remote;
}

void Database::removeLostAttachments()
{
    std::vector<qint64> ids = detail::lostAttachmentsOf(path_);
    std::erase(ids, attachmentId_);
    // The earlier runs' attachments go at this run's first attachment to the database that gets them removed.
    const bool earlier = detail::earlierRunsClaimed() && !detail::earlierRunsRemoved(path_);
    if (ids.empty() && !earlier) return;
    IAttachment* att = attachment_;
    const detail::LeftRemoved left = detail::callOn(*this, [&](ThrowStatusWrapper* st) {
        return detail::removeLeftAttachments(att, ids, earlier, st);
    });
    // A removal the server refused is tried again at the next attachment.
    if (!left.done) return;
    detail::forgetLostAttachments(path_, ids);
    if (earlier) detail::noteEarlierRunsRemoved(path_);
    if (left.workstationInUse) detail::renewWorkstationMark();
    if (left.removed > 0) qInfo("%d attachment(s) left on the server for %s removed", left.removed, qPrintable(path_));
}

void Database::removeLostAttachmentsBeside() noexcept
{
    for (const detail::LostAttachments& lost : detail::lostAttachmentsBeside(path_)) {
        try {
            // Its attachment removes them; it looks no further itself.
            Database other;
            other.cleansBeside_ = false;
            ConnectOptions account = lost.options;
            account.connectTimeoutSeconds = std::max(1, kReattachTryMs / 1000);
            other.connect(lost.path, account);
            other.disconnect();
        } catch (const DbError& e) {
            qWarning("Lost attachments of %s could not be removed on the server: %s", qPrintable(lost.path),
                     qPrintable(e.engineText()));
        }
    }
}

void Database::dropNewAttachment() noexcept
{
    IAttachment* att = std::exchange(attachment_, nullptr);
    const qint64 id = std::exchange(attachmentId_, 0);
    if (!att) return;
    detail::forgetAttachment(this);
    detail::noteLostAttachment(path_, id, options_);
    try {
        detachAttachment(att, id);
    } catch (...) {
        att->release();
    }
}

int Database::openTransactions() const
{
    int open = sharedRead_ ? 1 : 0;
    for (const Transaction* t : transactions_)
        if (t->handle_ && !t->shared_) ++open;
    return open;
}

void Database::connect(const QString& path, const ConnectOptions& options)
{
    if (isConnected()) disconnect();
    if (path.trimmed().isEmpty()) throw DbError::client(QStringLiteral("Не е зададен път до базата данни"));
    attachTo(path, options, false, {});
}

void Database::create(const QString& path, const ConnectOptions& options, const CreateOptions& create)
{
    if (isConnected()) disconnect();
    attachTo(path, options, true, create);
}

void Database::disconnect()
{
    ++closing_;
    const auto closed = qScopeGuard([this] { --closing_; });
    for (Transaction* t : std::vector<Transaction*>(transactions_)) {
        if (t->isActive()) {
            try {
                t->rollback();
            } catch (const DbError&) {
                t->dropHandle();
            }
        }
    }
    if (!attachment_) {
        // Never attached, or the connection went meanwhile: what a lost connection took is given up on purpose.
        lost_ = false;
        for (Transaction* t : transactions_) t->lostWork_ = false;
        return;
    }
    clearStatementCache();
    endSharedRead();
    IAttachment* att = std::exchange(attachment_, nullptr);
    const qint64 id = std::exchange(attachmentId_, 0);
    detail::forgetAttachment(this);
    try {
        detachAttachment(att, id);
    } catch (const DbError& e) {
        // A connection that is gone (or did not say goodbye in time) is detached all the same.
        att->release();
        if (!e.isConnectionLost()) throw;
    }
}

void Database::detachAttachment(IAttachment* att, qint64 id)
{
    // releases the interface when it succeeds
    const auto goodbye = [&] { detail::call([&](ThrowStatusWrapper* st) { att->detach(st); }); };
    // A server's connection has a moment for its goodbye; an embedded database's last flush and closing of its
    // file are the program's own work, never cut short.
    if (remote_) detail::watched(*this, att, id, path_, options_, detail::CallKind::Closing, goodbye);
    else goodbye();
}

void Database::closeAttachment(IAttachment* att) noexcept
{
    try {
        detachAttachment(att, attachmentId_);
        return;
    } catch (...) {
    }
    // After a failed detach the handle is dead either way; release our reference.
    att->release();
}

void Database::forceClose() noexcept
{
    ++closing_;
    lost_ = false;
    for (Transaction* t : transactions_) t->dropHandle();
    clearStatementCache();
    if (sharedRead_) {
        sharedRead_->release();  // dead with the attachment
        sharedRead_ = nullptr;
    }
    // Taken first: whatever runs while the connection closes finds it closed already.
    if (IAttachment* att = std::exchange(attachment_, nullptr)) {
        detail::forgetAttachment(this);
        closeAttachment(att);
    }
    attachmentId_ = 0;
    --closing_;
}

void Database::attach(Transaction* t) { transactions_.push_back(t); }

ITransaction* Database::sharedRead(const QByteArray& tpb)
{
    if (!sharedRead_) {
        IAttachment* att = attachment();
        sharedRead_ = detail::callOn(*this, [&](ThrowStatusWrapper* st) {
            return att->startTransaction(st, static_cast<unsigned>(tpb.size()),
                                         reinterpret_cast<const unsigned char*>(tpb.constData()));
        });
    }
    return sharedRead_;
}

void Database::endSharedRead() noexcept
{
    if (!sharedRead_) return;
    for (Transaction* t : transactions_)
        if (t->shared_) t->dropHandle();
    try {
        // releases the interface when it succeeds
        detail::callOn(*this, [&](ThrowStatusWrapper* st) { sharedRead_->rollback(st); });
    } catch (...) {
        sharedRead_->release();
    }
    sharedRead_ = nullptr;
}

void Database::detach(Transaction* t)
{
    transactions_.erase(std::remove(transactions_.begin(), transactions_.end(), t), transactions_.end());
}

QByteArray Database::creationStamp()
{
    const unsigned char item = isc_info_creation_date;
    unsigned char buffer[32] = {};
    IAttachment* att = attachment();
    detail::callOn(*this, [&](ThrowStatusWrapper* st) { att->getInfo(st, 1, &item, sizeof buffer, buffer); });
    // item, a two-byte little-endian length, the value
    if (buffer[0] != item) return {};
    const int length = buffer[1] | (buffer[2] << 8);
    if (length <= 0 || length > int(sizeof buffer) - 3) return {};
    return QByteArray(reinterpret_cast<const char*>(buffer + 3), length);
}

Database::Prepared Database::takeStatement(const QString& sql, ITransaction* tra)
{
    for (auto it = cache_.begin(); it != cache_.end(); ++it) {
        if (it->sql == sql) {
            Prepared p = std::move(it->prepared);
            cache_.erase(it);
            return p;
        }
    }
    const QByteArray text = text::toCp1251(sql);  // statement text travels in the connection character set
    Prepared p;
    IAttachment* att = attachment();
    detail::callOn(*this, [&](ThrowStatusWrapper* st) {
        p.stmt = att->prepare(st, tra, 0, text.constData(), 3, IStatement::PREPARE_PREFETCH_METADATA);
        p.type = p.stmt->getType(st);
        if (detail::observing.load(std::memory_order_relaxed) > 0) detail::observePlan(*this, sql, p.stmt, st);
    });
    return p;
}

namespace {
void freeStatement(Database& db, IStatement* stmt) noexcept
{
    try {
        detail::callOn(db, [&](ThrowStatusWrapper* st) { stmt->free(st); });  // releases the interface when it succeeds
    } catch (...) {
        stmt->release();
    }
}
}  // namespace

void Database::returnStatement(const QString& sql, Prepared prepared)
{
    constexpr size_t kMax = 64;
    if (!prepared.stmt) return;
    // Structure changes make earlier preparations stale, so DDL is never kept.
    if (!attachment_ || prepared.type == isc_info_sql_stmt_ddl) {
        freeStatement(*this, prepared.stmt);
        if (prepared.type == isc_info_sql_stmt_ddl) {
            clearStatementCache();
            detail::newStructureStamp(this);
        }
        return;
    }
    cache_.insert(cache_.begin(), {sql, std::move(prepared)});
    while (cache_.size() > kMax) {
        freeStatement(*this, cache_.back().prepared.stmt);
        cache_.pop_back();
    }
}

void Database::clearStatementCache() noexcept
{
    for (auto& c : cache_) freeStatement(*this, c.prepared.stmt);
    cache_.clear();
}

void Database::executeImmediate(Transaction& tra, const QString& sql)
{
    const QByteArray text = text::toCp1251(sql);
    detail::retryingOnce(*this, tra.mayRestart(), [&] {
        ITransaction* h = tra.handle();
        IAttachment* att = attachment();
        detail::callOn(*this, [&](ThrowStatusWrapper* st) {
            att->execute(st, h, 0, text.constData(), 3, nullptr, nullptr, nullptr, nullptr);
        });
    });
    tra.noteStatement(true);
    clearStatementCache();
    detail::newStructureStamp(this);
}

QString planOf(Transaction& tra, const QString& sql)
{
    const QByteArray text = text::toCp1251(sql);
    ITransaction* h = tra.handle();
    Database& db = tra.database();
    IAttachment* att = db.attachment();
    QString out;
    IStatement* stmt = detail::callOn(db, [&](ThrowStatusWrapper* st) { return att->prepare(st, h, 0, text.constData(), 3, 0); });
    try {
        detail::callOn(db, [&](ThrowStatusWrapper* st) {
            const char* p = stmt->getPlan(st, false);
            out = p ? QString::fromLatin1(p).trimmed() : QString();
        });
    } catch (...) {
        freeStatement(db, stmt);
        throw;
    }
    freeStatement(db, stmt);
    return out;
}

// ---------------------------------------------------------------------------------------------------------------

Transaction::Transaction(Database& db, TransactionParams params) : db_(&db), params_(params) { db_->attach(this); }

Transaction::~Transaction()
{
    if (handle_) {
        try {
            rollback();
        } catch (...) {
            dropHandle();
        }
    }
    if (db_) db_->detach(this);
}

void Transaction::start()
{
    if (handle_) return;
    if (!db_) throw DbError::client(QStringLiteral("Няма връзка с базата данни"));
    throwIfWorkLost();
    // Nothing has happened in a transaction that is only starting: one that finds the connection gone starts
    // again on a new attachment.
    detail::retryingOnce(*db_, true, [&] { startOnce(); });
}

void Transaction::startOnce()
{
    IAttachment* att = db_->attachment();
    if (tpb_.isEmpty()) {
        detail::call([&](ThrowStatusWrapper* st) {
            IXpbBuilder* tpb = Environment::instance().util()->getXpbBuilder(st, IXpbBuilder::TPB, nullptr, 0);
            tpb->insertTag(st, params_.readOnly ? isc_tpb_read : isc_tpb_write);
            if (params_.snapshot) {
                tpb->insertTag(st, isc_tpb_concurrency);
            } else {
                tpb->insertTag(st, isc_tpb_read_committed);
                tpb->insertTag(st, isc_tpb_rec_version);
            }
            if (params_.readOnly) {
                tpb->insertTag(st, isc_tpb_nowait);
            } else {
                tpb->insertTag(st, isc_tpb_wait);
                tpb->insertInt(st, isc_tpb_lock_timeout, std::max(1, params_.lockTimeoutSeconds));
            }
            tpb_ = QByteArray(reinterpret_cast<const char*>(tpb->getBuffer(st)), static_cast<int>(tpb->getBufferLength(st)));
            tpb->dispose();
        });
    }
    statements_ = 0;
    work_ = false;
    if (params_.readOnly && !params_.snapshot && db_->isRemote()) {
        handle_ = db_->sharedRead(tpb_);
        shared_ = true;
        return;
    }
    handle_ = detail::callOn(*db_, [&](ThrowStatusWrapper* st) {
        return att->startTransaction(st, static_cast<unsigned>(tpb_.size()), reinterpret_cast<const unsigned char*>(tpb_.constData()));
    });
}

detail::CallKind Transaction::endingKind() const
{
    // Only changes give the server work of its own at the end (indexes to build, versions to undo): the end of a
    // transaction that only read is over at once, and whether its request arrived is asked like any other call.
    return work_ ? detail::CallKind::EndsTransaction : detail::CallKind::Work;
}

void Transaction::throwIfWorkLost()
{
    if (!lostWork_) return;
    lostWork_ = false;
    throw db_->lossError(lostCause_);
}

bool Transaction::leaveShared() noexcept
{
    if (!shared_) return false;
    closeQueries();
    handle_ = nullptr;
    shared_ = false;
    return true;
}

ITransaction* Transaction::handle()
{
    if (!handle_) start();
    return handle_;
}

void Transaction::commit()
{
    if (!handle_) {
        throwIfWorkLost();
        return;
    }
    if (leaveShared()) return;
    closeQueries();
    try {
        detail::callOn(*db_, [&](ThrowStatusWrapper* st) { handle_->commit(st); }, endingKind());
    } catch (const DbError& e) {
        commitCutOff(e);
        return;
    }
    handle_ = nullptr;  // a committed transaction releases its interface
    work_ = false;
}

void Transaction::commitRetaining()
{
    if (!handle_) {
        throwIfWorkLost();
        return;
    }
    if (shared_) return;
    try {
        detail::callOn(*db_, [&](ThrowStatusWrapper* st) { handle_->commitRetaining(st); }, endingKind());
    } catch (const DbError& e) {
        commitCutOff(e);
        return;
    }
    work_ = false;
}

void Transaction::commitCutOff(const DbError& e)
{
    if (!e.isConnectionLost()) throw e;
    // Whether the server committed before the connection went is not known. A transaction that changed nothing
    // lost nothing; one that did tells the caller, who may find out what was stored.
    const bool changed = work_;
    db_->noteLost(e);
    lostWork_ = false;
    if (changed) throw db_->lossError(e.engineText());
}

void Transaction::rollback()
{
    if (!handle_) {
        lostWork_ = false;  // what the lost connection took is given up on purpose
        return;
    }
    if (leaveShared()) return;
    closeQueries();
    try {
        detail::callOn(*db_, [&](ThrowStatusWrapper* st) { handle_->rollback(st); }, endingKind());
    } catch (const DbError& e) {
        if (e.isConnectionLost()) {
            // The server ends the transaction with the connection: rolled back all the same.
            db_->noteLost(e);
            lostWork_ = false;
            return;
        }
        dropHandle();
        throw;
    }
    handle_ = nullptr;
    work_ = false;
}

void Transaction::dropHandle() noexcept
{
    statements_ = 0;
    work_ = false;
    if (leaveShared()) return;
    closeQueries();
    if (handle_) {
        handle_->release();
        handle_ = nullptr;
    }
}

void Transaction::addListener(Query* q)
{
    if (std::find(queries_.begin(), queries_.end(), q) == queries_.end()) queries_.push_back(q);
}

void Transaction::removeListener(Query* q) { queries_.erase(std::remove(queries_.begin(), queries_.end(), q), queries_.end()); }

void Transaction::closeQueries() noexcept
{
    for (Query* q : std::vector<Query*>(queries_)) q->close();
}

void TransactionGuard::commit()
{
    try {
        t_.commit();
    } catch (...) {
        abandon();
        throw;
    }
    done_ = true;
}

void TransactionGuard::abandon() noexcept
{
    // Also when a lost connection has ended the transaction already: the caller has been told, and its changes
    // are given up here, not reported once more at the transaction's next use.
    try {
        t_.rollback();
    } catch (const DbError& e) {
        // rollback() has let go of the handle already; the server ends the transaction with the attachment.
        qWarning("Rollback failed: %s", qPrintable(e.message()));
    } catch (...) {
        qWarning("Rollback failed");
    }
}

namespace {

// Opens the statement in tra and hands the open query to read.
template <typename Read>
auto readIn(Transaction& tra, const QString& sql, const QVariantList& params, Read read)
{
    Query q(tra.database(), tra);
    q.setSql(sql);
    q.setParams(params);
    q.open();
    return read(q);
}

QVariant firstValue(Query& q) { return q.eof() || q.fieldCount() == 0 ? QVariant() : q.field(0); }

QVariantMap rowOf(Query& q)
{
    QVariantMap row;
    if (!q.eof())
        for (int i = 0; i < q.fieldCount(); ++i) row.insert(q.fieldName(i).toUpper(), q.field(i));
    return row;
}

QVariantList valuesOf(Query& q) { return q.eof() ? QVariantList() : q.row(); }

bool hasRow(Query& q) { return !q.eof(); }

}  // namespace

QVariant scalar(Transaction& tra, const QString& sql, const QVariantList& params)
{
    return readIn(tra, sql, params, firstValue);
}

QVariant scalar(Database& db, const QString& sql, const QVariantList& params)
{
    Transaction tra(db, TransactionParams::report());
    return readIn(tra, sql, params, firstValue);
}

QVariantMap firstRow(Transaction& tra, const QString& sql, const QVariantList& params)
{
    return readIn(tra, sql, params, rowOf);
}

QVariantMap firstRow(Database& db, const QString& sql, const QVariantList& params)
{
    Transaction tra(db, TransactionParams::report());
    return readIn(tra, sql, params, rowOf);
}

QVariantList firstRowValues(Transaction& tra, const QString& sql, const QVariantList& params)
{
    return readIn(tra, sql, params, valuesOf);
}

QVariantList firstRowValues(Database& db, const QString& sql, const QVariantList& params)
{
    Transaction tra(db, TransactionParams::report());
    return readIn(tra, sql, params, valuesOf);
}

int executeCommitted(Database& db, const QString& sql, const QVariantList& params)
{
    Transaction tra(db, TransactionParams::writer());
    TransactionGuard guard(tra);
    Query q(db, tra);
    q.setSql(sql);
    q.setParams(params);
    q.open();
    const int n = q.rowsAffected();
    q.close();
    guard.commit();
    return n;
}

bool exists(Transaction& tra, const QString& sql, const QVariantList& params) { return readIn(tra, sql, params, hasRow); }

bool exists(Database& db, const QString& sql, const QVariantList& params)
{
    Transaction tra(db, TransactionParams::report());
    return readIn(tra, sql, params, hasRow);
}

}  // namespace quorvel::db
