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
#include "platform/db/FbCall.h"
#include "platform/db/Query.h"
#include "platform/db/StatementPlans.h"
#include "platform/db/ServerPath.h"
#include "platform/db/StatementShape.h"
#include "platform/os/TcpConnections.h"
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

// What the engine shows of an attachment: whether it is there, whether it runs anything (a statement of it, or
// a request in one of its transactions: the attachment's state), and how many transactions it holds.
struct AttachmentLook {
    bool known = false;
    bool running = false;
    int transactions = 0;
};
AttachmentLook lookAt(IAttachment* a, qint64 id)
{
    return call([&](ThrowStatusWrapper* st) {
        IntegerMessage in(st, 1), out(st, 3);
        in.set(0, id);
        ITransaction* t = a->startTransaction(st, 0, nullptr);
        IResultSet* rs = a->openCursor(st, t, 0,
                                       "SELECT A.MON$STATE, (SELECT COUNT(*) FROM MON$STATEMENTS S WHERE "
                                       "S.MON$ATTACHMENT_ID = A.MON$ATTACHMENT_ID AND S.MON$STATE = 1), (SELECT "
                                       "COUNT(*) FROM MON$TRANSACTIONS T WHERE T.MON$ATTACHMENT_ID = "
                                       "A.MON$ATTACHMENT_ID) FROM MON$ATTACHMENTS A WHERE A.MON$ATTACHMENT_ID = ?",
                                       3, in.metadata(), in.data(), out.metadata(), nullptr, 0);
        AttachmentLook found;
        if (rs->fetchNext(st, out.data()) == IStatus::RESULT_OK) {
            found.known = true;
            found.running = out.get(0) == 1 || out.get(1) > 0;
            found.transactions = int(out.get(2));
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

// Removes on the server lost attachments of this workstation's process (the server may still hold them, with
// their transactions and row locks, when the network fell silent): their transactions are rolled back and their
// locks go. Only an attachment of this process (its process id and computer as the client library gave them at
// attach) is touched, never the caller's own. Returns how many were removed; a refusal is left alone (the server
// ends them itself in time), a lost connection is thrown.
int removeLostAttachments(IAttachment* a, const std::vector<qint64>& ids, ThrowStatusWrapper* st)
{
    ITransaction* t = nullptr;
    IStatement* s = nullptr;
    int removed = 0;
    try {
        IntegerMessage in(st, 2);
        in.set(1, static_cast<qint64>(::getpid()));
        t = a->startTransaction(st, 0, nullptr);
        s = a->prepare(st, t, 0,
                       "DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = ? AND MON$REMOTE_PID = ? AND "
                       "MON$ATTACHMENT_ID <> CURRENT_CONNECTION AND MON$REMOTE_HOST IS NOT DISTINCT FROM (SELECT "
                       "O.MON$REMOTE_HOST FROM MON$ATTACHMENTS O WHERE O.MON$ATTACHMENT_ID = CURRENT_CONNECTION)",
                       3, 0);
        for (const qint64 id : ids) {
            in.set(0, id);
            s->execute(st, t, in.metadata(), in.data(), nullptr, nullptr);
            removed += int(s->getAffectedRecords(st));
        }
        s->free(st);
        s = nullptr;
        t->commit(st);
        return removed;
    } catch (const FbException& e) {
        const DbError error = toDbError(e);
        if (s) s->release();
        if (t) {
            try {
                t->rollback(st);
            } catch (...) {
                t->release();
            }
        }
        if (error.isConnectionLost()) throw;
        qWarning("Lost attachments could not be removed on the server: %s", qPrintable(error.message()));
        return 0;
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
    const std::optional<CreateOptions> creating = create ? std::optional<CreateOptions>(*create) : std::nullopt;
    // A thread of its own for each attachment, never used again: one that the caller leaves behind may wait for
    // its server for as long as the system lets it, and lets go of what it makes itself.
    const auto attach = [signal, made, failure, path, options, creating] {
        const ThreadOnServer onServer(path);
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
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    bool done = false;
    runOffWindow([&] {
        // Started only once the call is under way: a call refused before it has attached nothing to let go.
        std::thread(attach).detach();
        std::unique_lock<std::mutex> hold(signal->lock);
        for (;;) {
            signal->changed.wait_until(hold, deadline, [&] { return signal->done || signal->closed; });
            if (signal->done || signal->closed) break;
            // Past the connect time-out while the watch asks the server: its verdict (a server that gives no
            // answer at all has every connection to it closed) is a moment away.
            hold.unlock();
            const bool asked = watch.beingAsked();
            hold.lock();
            if (!asked) break;
            deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
        }
        done = signal->done;
        if (!done) signal->abandoned = true;
    });
    if (!done) leftBehind();
    if (!done) {
        if (watch.aborted()) throw DbError::unanswered(watch.abortReason());
        watch.givenUp();
        // The client library bounds only the server's first answer: the rest of the handshake is bounded here.
        throw DbError(DbError::Origin::Server,
                      QStringLiteral("сървърът не довърши свързването за %1 s").arg(seconds), -902, isc_network_error);
    }
    if (*failure) std::rethrow_exception(*failure);
    return *made;
}

namespace {

// The system watches the path of every connection to a database server the watch has looked at: keep-alive
// probes after this long without traffic, and the connection given up when what it sent stays unacknowledged
// this long (a cable pulled, a laptop gone to another network).
constexpr int kKeepAliveIdleSeconds = 30;
constexpr int kUnacknowledgedMs = 10000;

std::set<quint64> inodesOf(const std::vector<os::TcpConnection>& connections)
{
    std::set<quint64> inodes;
    for (const os::TcpConnection& c : connections) inodes.insert(c.inode);
    return inodes;
}

}  // namespace

ServerAnswer askServer(const QString& path, const ConnectOptions& options, int seconds, const ServerQuestion& question,
                       std::atomic<bool>& attached) noexcept
{
    const auto began = std::chrono::steady_clock::now();
    // The fresh connection's own socket, told from the workstation's others to the same server by being new.
    const std::set<quint64> before = inodesOf(os::tcpConnections());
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
    attached = true;
    std::set<quint64> own;
    std::set<QString> server;
    for (const os::TcpConnection& c : os::tcpConnections()) {
        if (before.count(c.inode)) continue;
        own.insert(c.inode);
        server.insert(c.peer);
    }
    // The workstation's other connections to that server, as the system sees them now.
    const auto workstations = [&] {
        std::map<quint64, os::TcpConnection> found;
        for (const os::TcpConnection& c : os::tcpConnections())
            if (server.count(c.peer) && !own.count(c.inode)) found[c.inode] = c;
        return found;
    };
    const std::map<quint64, os::TcpConnection> first = workstations();
    for (const auto& [inode, c] : first) os::watchPath(c, kKeepAliveIdleSeconds, kUnacknowledgedMs);

    ServerAnswer answer = ServerAnswer::Server;
    if (question.attachmentId > 0) {
        // A connection the engine shows at work, or whose commit (or roll-back) the server has not finished, is
        // busy; one that it does not know is gone.
        const auto judge = [&](const AttachmentLook& look) -> std::optional<ServerAnswer> {
            if (!look.known) return ServerAnswer::Gone;
            if (look.running) return ServerAnswer::Busy;
            if (question.endsTransaction && look.transactions >= question.openTransactions) return ServerAnswer::Busy;
            return std::nullopt;
        };
        try {
            answer = judge(lookAt(a, question.attachmentId)).value_or(ServerAnswer::Idle);
            // A statement that ended a moment ago has its answer on the way: only a connection that still shows
            // nothing a moment later, and on which nothing was sent or received meanwhile, has lost it.
            if (answer == ServerAnswer::Idle) {
                std::this_thread::sleep_for(std::chrono::milliseconds(detail::kSecondLookMs));
                bool moving = false;
                for (const auto& [inode, c] : workstations()) {
                    const auto was = first.find(inode);
                    if (was != first.end() && (was->second.received != c.received || was->second.acked != c.acked))
                        moving = true;
                }
                answer = judge(lookAt(a, question.attachmentId)).value_or(ServerAnswer::Idle);
                if (answer == ServerAnswer::Idle && moving) answer = ServerAnswer::Busy;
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
    if (!remote) {
        attachment_ = detail::call([&](ThrowStatusWrapper* st) {
            return openAttachment(st, path, options, create ? &createOptions : nullptr);
        });
        attachmentId_ = 0;
        attached(path, options, false);
        return;
    }
    // A server the watch found giving no answer during this action or a moment ago is not waited for again at once.
    if (QString silence; !create && detail::serverFoundSilent(path, currentAction(), kReattachQuietMs, &silence))
        throw DbError::unanswered(silence);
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
    attached(path, options, true);
    detail::rememberAttachment(this, attachment_, path_, attachmentId_, options_);
    try {
        removeLostAttachments();
    } catch (const DbError&) {
        // The new connection went as well: let go of it as of any lost one.
        dropNewAttachment();
        throw;
    }
    if (cleansBeside_) removeLostAttachmentsBeside();
}

void Database::attached(const QString& path, const ConnectOptions& options, bool remote)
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
    if (ids.empty()) return;
    IAttachment* att = attachment_;
    const int removed =
        detail::callOn(*this, [&](ThrowStatusWrapper* st) { return detail::removeLostAttachments(att, ids, st); });
    detail::forgetLostAttachments(path_, ids);
    if (removed > 0) qInfo("%d lost attachment(s) of %s removed on the server", removed, qPrintable(path_));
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
