#include "platform/db/Database.h"

#include <QFile>
#include <QScopeGuard>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <unordered_map>

#include "platform/core/Settings.h"
#include "platform/db/ConnectionLoss.h"
#include "platform/db/FbCall.h"
#include "platform/db/Query.h"
#include "platform/db/StatementPlans.h"
#include "platform/db/ServerPath.h"
#include "platform/db/StatementShape.h"
#include "platform/text/Cp1251.h"

namespace quorvel::db {

using namespace Firebird;

namespace detail {

namespace {
struct StatusPool {
    std::vector<IStatus*> free;
    ~StatusPool()
    {
        for (IStatus* s : free) s->dispose();
    }
};
thread_local StatusPool t_pool;
}  // namespace

IStatus* takeStatus()
{
    if (t_pool.free.empty()) return Environment::instance().master()->getStatus();
    IStatus* s = t_pool.free.back();
    t_pool.free.pop_back();
    return s;
}

void giveBackStatus(IStatus* s) noexcept
{
    s->init();
    if (t_pool.free.size() < 16) t_pool.free.push_back(s);
    else s->dispose();
}

DbError toDbError(const FbException& e)
{
    const ISC_STATUS* v = e.getStatus()->getErrors();
    char buf[2048];
    Environment::instance().util()->formatStatus(buf, sizeof buf, e.getStatus());
    const long gds = (v && v[0] == isc_arg_gds) ? static_cast<long>(v[1]) : 0;
    const int sqlCode = v ? Environment::instance().sqlCode(v) : 0;
    return DbError(DbError::Origin::Server, QString::fromLocal8Bit(buf), sqlCode, gds);
}

}  // namespace detail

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

namespace {

IXpbBuilder* makeDpb(detail::Status& st, const ConnectOptions& o, const QString& path)
{
    IUtil* util = Environment::instance().util();
    IXpbBuilder* dpb = util->getXpbBuilder(&st, IXpbBuilder::DPB, nullptr, 0);
    dpb->insertString(&st, isc_dpb_user_name, o.user.toUtf8().constData());
    if (!o.password.isEmpty()) dpb->insertString(&st, isc_dpb_password, o.password.toUtf8().constData());
    dpb->insertString(&st, isc_dpb_lc_ctype, o.charset.toLatin1().constData());
    dpb->insertInt(&st, isc_dpb_sql_dialect, 3);
    // The page cache of each attachment (the embedded engine gives every attachment its own) comes from
    // firebird.conf; QUORVEL_DB_CACHE_PAGES overrides it, e.g. small for test runs that attach hundreds of
    // short-lived databases side by side.
    static const int cachePages = qEnvironmentVariableIntValue("QUORVEL_DB_CACHE_PAGES");
    if (cachePages >= 50) dpb->insertInt(&st, isc_dpb_num_buffers, cachePages);
    // The account travels only here, in the attachment's parameters; a server that does not answer in time is a
    // clean error, so the start-up's bounded attempts stay bounded in time as well.
    if (isServerPath(path))
        dpb->insertInt(&st, isc_dpb_connect_timeout,
                       o.connectTimeoutSeconds > 0 ? o.connectTimeoutSeconds : kServerConnectTimeoutSeconds);
    return dpb;
}

// Attaches to (or creates) the database at path: one call to the client library.
IAttachment* openAttachment(ThrowStatusWrapper* st, const QString& path, const ConnectOptions& options,
                            const CreateOptions* create)
{
    const QByteArray p = QFile::encodeName(path);
    detail::Status s2;
    IXpbBuilder* dpb = makeDpb(s2, options, path);
    IAttachment* a = nullptr;
    try {
        if (create) {
            dpb->insertString(&s2, isc_dpb_set_db_charset, options.charset.toLatin1().constData());
            dpb->insertInt(&s2, isc_dpb_page_size, create->pageSize);
            dpb->insertInt(&s2, isc_dpb_force_write, create->forcedWrites ? 1 : 0);
            a = Environment::instance().provider()->createDatabase(st, p.constData(), dpb->getBufferLength(&s2),
                                                                    dpb->getBuffer(&s2));
        } else {
            a = Environment::instance().provider()->attachDatabase(st, p.constData(), dpb->getBufferLength(&s2),
                                                                    dpb->getBuffer(&s2));
        }
    } catch (...) {
        dpb->dispose();
        throw;
    }
    dpb->dispose();
    return a;
}

}  // namespace

namespace detail {

namespace {

// A message of 64-bit integers (the parameters or the result of the few statements the data layer runs itself),
// none of them NULL.
class IntegerMessage {
public:
    IntegerMessage(ThrowStatusWrapper* st, unsigned count)
    {
        IMetadataBuilder* b = Environment::instance().master()->getMetadataBuilder(st, count);
        for (unsigned i = 0; i < count; ++i) {
            b->setType(st, i, SQL_INT64 + 1);  // nullable, as an output column may be
            b->setLength(st, i, sizeof(ISC_INT64));
            b->setScale(st, i, 0);
        }
        meta_ = b->getMetadata(st);
        b->release();
        data_.assign(meta_->getMessageLength(st), 0);
        for (unsigned i = 0; i < count; ++i) {
            offsets_.push_back(meta_->getOffset(st, i));
            nullOffsets_.push_back(meta_->getNullOffset(st, i));
        }
    }
    ~IntegerMessage() { meta_->release(); }
    IntegerMessage(const IntegerMessage&) = delete;
    IntegerMessage& operator=(const IntegerMessage&) = delete;

    IMessageMetadata* metadata() const { return meta_; }
    unsigned char* data() { return data_.data(); }
    void set(unsigned i, qint64 v)
    {
        std::memcpy(data_.data() + offsets_[i], &v, sizeof v);
        const short notNull = 0;
        std::memcpy(data_.data() + nullOffsets_[i], &notNull, sizeof notNull);
    }
    qint64 get(unsigned i) const
    {
        qint64 v = 0;
        std::memcpy(&v, data_.data() + offsets_[i], sizeof v);
        return v;
    }

private:
    IMessageMetadata* meta_ = nullptr;
    std::vector<unsigned char> data_;
    std::vector<unsigned> offsets_, nullOffsets_;
};

// What the server does on its attachment id: a statement at work (MON$STATE 1, waiting for a lock included, as
// opposed to one that waits for the client's next fetch), or none; and how many pages it has touched so far, which
// grows while the server works for it without a statement (a commit that builds a new index). Gone: no such
// attachment.
struct AttachmentLook {
    ServerAnswer answer = ServerAnswer::Gone;
    qint64 pagesTouched = 0;
};
AttachmentLook lookAt(IAttachment* a, qint64 id)
{
    return call([&](ThrowStatusWrapper* st) {
        IntegerMessage in(st, 1), out(st, 2);
        in.set(0, id);
        ITransaction* t = a->startTransaction(st, 0, nullptr);
        IResultSet* rs = a->openCursor(st, t, 0,
                                       "SELECT (SELECT COUNT(*) FROM MON$STATEMENTS S WHERE S.MON$ATTACHMENT_ID = "
                                       "A.MON$ATTACHMENT_ID AND S.MON$STATE = 1), (SELECT I.MON$PAGE_FETCHES + "
                                       "I.MON$PAGE_READS + I.MON$PAGE_WRITES + I.MON$PAGE_MARKS FROM MON$IO_STATS I "
                                       "WHERE I.MON$STAT_ID = A.MON$STAT_ID) FROM MON$ATTACHMENTS A WHERE "
                                       "A.MON$ATTACHMENT_ID = ?",
                                       3, in.metadata(), in.data(), out.metadata(), nullptr, 0);
        AttachmentLook found;
        if (rs->fetchNext(st, out.data()) == IStatus::RESULT_OK) {
            found.answer = out.get(0) > 0 ? ServerAnswer::Busy : ServerAnswer::Idle;
            found.pagesTouched = out.get(1);
        }
        rs->close(st);
        t->commit(st);
        return found;
    });
}

// The server's number of an attachment just made (isc_info_attachment_id); 0 when it does not say.
qint64 attachmentIdOf(IAttachment* a, ThrowStatusWrapper* st)
{
    const unsigned char item = isc_info_attachment_id;
    unsigned char buffer[32] = {};
    try {
        a->getInfo(st, 1, &item, sizeof buffer, buffer);
    } catch (const FbException&) {
        return 0;
    }
    // item, a two-byte little-endian length, the value (little-endian)
    if (buffer[0] != item) return 0;
    const int length = buffer[1] | (buffer[2] << 8);
    if (length <= 0 || length > 8) return 0;
    quint64 v = 0;
    for (int i = length - 1; i >= 0; --i) v = (v << 8) | buffer[3 + i];
    return static_cast<qint64>(v);
}

// Removes on the server an earlier attachment of this workstation's process that was lost (the server may still
// hold it, with its transaction and row locks, when the network fell silent): its transaction is rolled back and
// its locks go. Only an attachment of this process (its process id as the client library gave it at attach) is
// touched. Returns whether one was removed; a refusal is left alone (the server ends it itself in time).
bool removeStaleAttachment(IAttachment* a, qint64 id, ThrowStatusWrapper* st)
{
    ITransaction* t = nullptr;
    IStatement* s = nullptr;
    try {
        IntegerMessage in(st, 2);
        in.set(0, id);
        in.set(1, static_cast<qint64>(::getpid()));
        t = a->startTransaction(st, 0, nullptr);
        s = a->prepare(st, t, 0,
                                   "DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = ? AND MON$REMOTE_PID = ? AND "
                                   "MON$ATTACHMENT_ID <> CURRENT_CONNECTION",
                                   3, 0);
        s->execute(st, t, in.metadata(), in.data(), nullptr, nullptr);
        const auto removed = s->getAffectedRecords(st);
        s->free(st);
        s = nullptr;
        t->commit(st);
        return removed > 0;
    } catch (const FbException& e) {
        qWarning("The lost attachment %lld could not be removed on the server: %s", static_cast<long long>(id),
                 qPrintable(toDbError(e).message()));
        if (s) s->release();
        if (t) {
            try {
                t->rollback(st);
            } catch (...) {
                t->release();
            }
        }
        return false;
    }
}

}  // namespace

ServerAnswer askServer(const QString& path, const ConnectOptions& options, int seconds, qint64 attachmentId) noexcept
{
    const auto began = std::chrono::steady_clock::now();
    IAttachment* a = nullptr;
    try {
        ConnectOptions o = options;
        o.connectTimeoutSeconds = std::max(1, seconds);
        a = call([&](ThrowStatusWrapper* st) { return openAttachment(st, path, o, nullptr); });
    } catch (const DbError& e) {
        // The client library reports a handshake that timed out as a rejected connection: an error that came only
        // with the time-out is no answer. A refusal, a missing file or any other prompt answer tells that the
        // server is there.
        const auto took = std::chrono::steady_clock::now() - began;
        if (took >= std::chrono::milliseconds(std::max(1, seconds) * 1000 - 300)) return ServerAnswer::None;
        return e.isConnectionLost() ? ServerAnswer::None : ServerAnswer::Server;
    } catch (...) {
        return ServerAnswer::None;
    }
    ServerAnswer answer = ServerAnswer::Server;
    if (attachmentId > 0) {
        try {
            const AttachmentLook first = lookAt(a, attachmentId);
            answer = first.answer;
            // A statement that ended a moment ago has its answer on the way: only a connection that still runs
            // nothing a moment later, and on which the server has touched no page meanwhile, has lost it.
            if (answer == ServerAnswer::Idle) {
                std::this_thread::sleep_for(std::chrono::seconds(1));
                const AttachmentLook second = lookAt(a, attachmentId);
                answer = second.answer;
                if (answer == ServerAnswer::Idle && second.pagesTouched != first.pagesTouched)
                    answer = ServerAnswer::Busy;
            }
        } catch (...) {
            answer = ServerAnswer::Server;  // the server answered; it only said nothing of the connection
        }
    }
    try {
        call([&](ThrowStatusWrapper* st) { a->detach(st); });
    } catch (...) {
        a->release();
    }
    return answer;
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
    // A server the watch found giving no answer during this action or a moment ago is not waited for again at once.
    if (QString silence;
        remote && !create && detail::serverFoundSilent(path, currentAction(), kReattachQuietMs, &silence))
        throw DbError::unanswered(silence);
    // An earlier attachment of this object to the same database that was lost: the server may still hold it.
    const qint64 stale = remote && stalePath_ == path ? staleAttachmentId_ : 0;
    qint64 id = 0;
    bool staleRemoved = false;
    const auto attachCall = [&](ThrowStatusWrapper* st) {
        IAttachment* a = openAttachment(st, path, options, create ? &createOptions : nullptr);
        if (remote) {
            id = detail::attachmentIdOf(a, st);
            if (stale > 0 && stale != id) staleRemoved = detail::removeStaleAttachment(a, stale, st);
        }
        return a;
    };
    // A server's attachment is made off the window's thread like its other calls; the client library's connect
    // time-out bounds it.
    if (remote) {
        const auto began = std::chrono::steady_clock::now();
        try {
            attachment_ = detail::watched(*this, nullptr, 0, path, options, detail::CallKind::Work,
                                          [&] { return detail::call(attachCall); });
        } catch (const DbError& e) {
            // The client library reports a handshake that timed out as a rejected connection: an error that came
            // only with the time-out is a server that gave no answer, a lost connection like any other.
            const int timeout =
                options.connectTimeoutSeconds > 0 ? options.connectTimeoutSeconds : kServerConnectTimeoutSeconds;
            const auto took = std::chrono::steady_clock::now() - began;
            if (!e.isConnectionLost() && took >= std::chrono::milliseconds(timeout * 1000 - 300))
                throw DbError(DbError::Origin::Server, e.message(), -902, isc_network_error);
            throw;
        }
    } else {
        attachment_ = detail::call(attachCall);
    }
    if (remote) detail::rememberAttachment(this, attachment_, path);
    attachmentId_ = id;
    if (stale > 0) {
        if (staleRemoved)
            qInfo("The lost attachment %lld of %s was removed on the server", static_cast<long long>(stale),
                  qPrintable(path));
        staleAttachmentId_ = 0;
        stalePath_.clear();
    }
    path_ = path;
    options_ = options;
    options_.connectTimeoutSeconds = 0;
    reattachFailedAt_ = 0;
    detail::newStructureStamp(this);
    remote_ = remote;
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
        detail::callOn(*db_, [&](ThrowStatusWrapper* st) { handle_->commit(st); });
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
        detail::callOn(*db_, [&](ThrowStatusWrapper* st) { handle_->commitRetaining(st); });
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
        detail::callOn(*db_, [&](ThrowStatusWrapper* st) { handle_->rollback(st); });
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
