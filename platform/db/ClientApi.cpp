// The Firebird client library's interface as the data layer calls it (platform/db/ClientApi.h).
#include "platform/db/ClientApi.h"

#include <QFile>
#include <algorithm>
#include <cstring>

#include "platform/db/Environment.h"
#include "platform/db/ProcessMark.h"
#include "platform/db/ServerPath.h"

namespace quorvel::db::detail {

using namespace Firebird;

namespace {

struct StatusPool {
    std::vector<IStatus*> free;
    ~StatusPool()
    {
        for (IStatus* s : free) s->dispose();
    }
};
thread_local StatusPool t_pool;

IXpbBuilder* makeDpb(Status& st, const ConnectOptions& o, const QString& path)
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
    if (isServerPath(path)) {
        // The account travels only here, in the attachment's parameters; a server that does not answer in time is a
        // clean error, so the start-up's bounded attempts stay bounded in time as well.
        dpb->insertInt(&st, isc_dpb_connect_timeout,
                       o.connectTimeoutSeconds > 0 ? o.connectTimeoutSeconds : kServerConnectTimeoutSeconds);
        // The server learns whose attachment it is, and keeps that past a restart of the program.
        dpb->insertString(&st, isc_dpb_process_name, runMark().toLatin1().constData());
    }
    return dpb;
}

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

IAttachment* openAttachment(ThrowStatusWrapper* st, const QString& path, const ConnectOptions& options,
                            const CreateOptions* create)
{
    const QByteArray p = QFile::encodeName(path);
    Status s2;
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

qint64 attachmentIdOf(IAttachment* a, ThrowStatusWrapper* st)
{
    const unsigned char item = isc_info_attachment_id;
    unsigned char buffer[32] = {};
    a->getInfo(st, 1, &item, sizeof buffer, buffer);
    // item, a two-byte little-endian length, the value (little-endian)
    if (buffer[0] != item) return 0;
    const int length = buffer[1] | (buffer[2] << 8);
    if (length <= 0 || length > 8) return 0;
    quint64 v = 0;
    for (int i = length - 1; i >= 0; --i) v = (v << 8) | buffer[3 + i];
    return static_cast<qint64>(v);
}

SimpleMessage::SimpleMessage(ThrowStatusWrapper* st, const std::vector<Column>& columns)
{
    const unsigned count = unsigned(columns.size());
    IMetadataBuilder* b = Environment::instance().master()->getMetadataBuilder(st, count);
    for (unsigned i = 0; i < count; ++i) {
        if (columns[i] == Column::Text) {
            b->setType(st, i, SQL_VARYING + 1);
            b->setLength(st, i, kTextLength);
            b->setCharSet(st, i, 0);  // NONE: the bytes as they are (ASCII)
        } else {
            b->setType(st, i, SQL_INT64 + 1);  // nullable, as an output column may be
            b->setLength(st, i, sizeof(ISC_INT64));
            b->setScale(st, i, 0);
        }
    }
    meta_ = b->getMetadata(st);
    b->release();
    data_.assign(meta_->getMessageLength(st), 0);
    for (unsigned i = 0; i < count; ++i) {
        offsets_.push_back(meta_->getOffset(st, i));
        nullOffsets_.push_back(meta_->getNullOffset(st, i));
    }
}

SimpleMessage::~SimpleMessage() { meta_->release(); }

void SimpleMessage::setNotNull(unsigned i)
{
    const short notNull = 0;
    std::memcpy(data_.data() + nullOffsets_[i], &notNull, sizeof notNull);
}

void SimpleMessage::set(unsigned i, qint64 v)
{
    std::memcpy(data_.data() + offsets_[i], &v, sizeof v);
    setNotNull(i);
}

void SimpleMessage::setText(unsigned i, const QByteArray& text)
{
    // A two-byte length, then the bytes.
    const unsigned short length = static_cast<unsigned short>(std::min<qsizetype>(text.size(), kTextLength));
    std::memcpy(data_.data() + offsets_[i], &length, sizeof length);
    std::memcpy(data_.data() + offsets_[i] + sizeof length, text.constData(), length);
    setNotNull(i);
}

bool SimpleMessage::isNull(unsigned i) const
{
    short null = 0;
    std::memcpy(&null, data_.data() + nullOffsets_[i], sizeof null);
    return null != 0;
}

QByteArray SimpleMessage::text(unsigned i) const
{
    if (isNull(i)) return {};
    unsigned short length = 0;
    std::memcpy(&length, data_.data() + offsets_[i], sizeof length);
    return QByteArray(reinterpret_cast<const char*>(data_.data() + offsets_[i] + sizeof length),
                      std::min<unsigned>(length, kTextLength));
}

qint64 SimpleMessage::get(unsigned i) const
{
    qint64 v = 0;
    std::memcpy(&v, data_.data() + offsets_[i], sizeof v);
    return v;
}

}  // namespace quorvel::db::detail
