#include "platform/db/Query.h"

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <cmath>
#include <cstring>

#include "platform/db/FbCall.h"
#include "platform/text/Cp1251.h"

namespace quorvel::db {

using namespace Firebird;

namespace {

const QDate kIscEpoch(1858, 11, 17);
constexpr unsigned kCharsetOctets = 1;

double pow10(int n)
{
    double r = 1;
    for (int i = 0; i < n; ++i) r *= 10;
    return r;
}

QVariant scaled(qint64 v, int scale, bool wide)
{
    if (scale < 0) return QVariant(static_cast<double>(v) / pow10(-scale));
    if (wide) return QVariant(static_cast<qlonglong>(v));
    return QVariant(static_cast<int>(v));
}

QByteArray readBlob(IAttachment* att, ITransaction* tra, ISC_QUAD id)
{
    return detail::call([&](ThrowStatusWrapper* st) {
        IBlob* blob = att->openBlob(st, tra, &id, 0, nullptr);
        QByteArray out;
        char buf[32768];
        for (;;) {
            unsigned got = 0;
            const int rc = blob->getSegment(st, sizeof buf, buf, &got);
            if (rc == IStatus::RESULT_OK || rc == IStatus::RESULT_SEGMENT) {
                out.append(buf, got);
                continue;
            }
            break;
        }
        blob->close(st);
        return out;
    });
}

ISC_QUAD writeBlob(IAttachment* att, ITransaction* tra, const QByteArray& data)
{
    return detail::call([&](ThrowStatusWrapper* st) {
        ISC_QUAD id{};
        IBlob* blob = att->createBlob(st, tra, &id, 0, nullptr);
        for (qsizetype off = 0; off < data.size(); off += 32768) {
            const auto n = static_cast<unsigned>(std::min<qsizetype>(32768, data.size() - off));
            blob->putSegment(st, n, data.constData() + off);
        }
        blob->close(st);
        return id;
    });
}

QByteArray textBytes(const QVariant& v)
{
    if (v.typeId() == QMetaType::QByteArray) return v.toByteArray();
    if (v.typeId() == QMetaType::QDate) return v.toDate().toString(QStringLiteral("dd.MM.yyyy")).toLatin1();
    if (v.typeId() == QMetaType::Double) return QByteArray::number(v.toDouble(), 'g', 15);
    return text::toCp1251(v.toString());
}

DbError badValue(int index, const QVariant& v)
{
    return DbError::client(QStringLiteral("Невалидна стойност за параметър %1: %2").arg(index + 1).arg(v.toString()));
}

qint64 toScaledInt(const QVariant& v, int scale, int index)
{
    const int mul = scale < 0 ? -scale : 0;
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
        return v.toLongLong() * static_cast<qint64>(pow10(mul));
    case QMetaType::Bool:
        return v.toBool() ? static_cast<qint64>(pow10(mul)) : 0;
    default: {
        bool ok = false;
        double d = 0;
        if (v.typeId() == QMetaType::QString) {
            QString s = v.toString().trimmed();
            s.replace(QLatin1Char(','), QLatin1Char('.'));  // the regional decimal comma
            d = s.toDouble(&ok);
        } else {
            d = v.toDouble(&ok);
        }
        if (!ok || !std::isfinite(d)) throw badValue(index, v);
        return static_cast<qint64>(std::llround(d * pow10(mul)));
    }
    }
}

QDate toDate(const QVariant& v, int index)
{
    if (v.typeId() == QMetaType::QDate) return v.toDate();
    if (v.typeId() == QMetaType::QDateTime) return v.toDateTime().date();
    const QString s = v.toString().trimmed();
    QDate d = QDate::fromString(s, QStringLiteral("dd.MM.yyyy"));
    if (!d.isValid()) d = QDate::fromString(s, Qt::ISODate);
    if (!d.isValid()) throw badValue(index, v);
    return d;
}

QTime toTime(const QVariant& v, int index)
{
    if (v.typeId() == QMetaType::QTime) return v.toTime();
    if (v.typeId() == QMetaType::QDateTime) return v.toDateTime().time();
    const QString s = v.toString().trimmed();
    QTime t = QTime::fromString(s, QStringLiteral("HH:mm:ss"));
    if (!t.isValid()) t = QTime::fromString(s, QStringLiteral("HH:mm"));
    if (!t.isValid()) throw badValue(index, v);
    return t;
}

QDateTime toDateTime(const QVariant& v, int index)
{
    if (v.typeId() == QMetaType::QDateTime) return v.toDateTime();
    if (v.typeId() == QMetaType::QDate) return QDateTime(v.toDate(), QTime(0, 0));
    const QString s = v.toString().trimmed();
    QDateTime dt = QDateTime::fromString(s, QStringLiteral("dd.MM.yyyy HH:mm:ss"));
    if (!dt.isValid()) dt = QDateTime::fromString(s, Qt::ISODate);
    if (!dt.isValid()) dt = QDateTime(toDate(v, index), QTime(0, 0));
    return dt;
}

ISC_DATE iscDate(const QDate& d) { return static_cast<ISC_DATE>(kIscEpoch.daysTo(d)); }
ISC_TIME iscTime(const QTime& t) { return static_cast<ISC_TIME>(t.msecsSinceStartOfDay()) * 10; }

}  // namespace

QString parseNamedParams(const QString& sql, QStringList* names)
{
    QString out;
    out.reserve(sql.size());
    names->clear();
    const qsizetype n = sql.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = sql[i];
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {  // a literal or quoted name, copied whole
            out += c;
            for (++i; i < n; ++i) {
                out += sql[i];
                if (sql[i] == c) {
                    if (i + 1 < n && sql[i + 1] == c) {
                        out += sql[++i];
                        continue;
                    }
                    break;
                }
            }
            continue;
        }
        if (c == QLatin1Char('-') && i + 1 < n && sql[i + 1] == QLatin1Char('-')) {
            while (i < n && sql[i] != QLatin1Char('\n')) out += sql[i++];
            if (i < n) out += sql[i];
            continue;
        }
        if (c == QLatin1Char('/') && i + 1 < n && sql[i + 1] == QLatin1Char('*')) {
            const qsizetype end = sql.indexOf(QLatin1String("*/"), i + 2);
            const qsizetype stop = end < 0 ? n : end + 2;
            out += sql.mid(i, stop - i);
            i = stop - 1;
            continue;
        }
        if (c == QLatin1Char('?')) {
            names->append(QString());
            out += c;
            continue;
        }
        if (c == QLatin1Char(':') && i + 1 < n && (sql[i + 1].isLetter() || sql[i + 1] == QLatin1Char('_')) &&
            (i == 0 || sql[i - 1] != QLatin1Char(':'))) {
            qsizetype j = i + 1;
            while (j < n && (sql[j].isLetterOrNumber() || sql[j] == QLatin1Char('_') || sql[j] == QLatin1Char('$'))) ++j;
            names->append(sql.mid(i + 1, j - i - 1).toUpper());
            out += QLatin1Char('?');
            i = j - 1;
            continue;
        }
        out += c;
    }
    return out;
}

Query::Query(Database& db, Transaction& tra) : db_(&db), tra_(&tra) {}

Query::~Query()
{
    close();
}

void Query::setSql(const QString& sql)
{
    close();
    sql_ = sql;
    parsedSql_ = parseNamedParams(sql, &markerNames_);
    params_ = QVariantList(markerNames_.size());
}

void Query::setParams(const QVariantList& values)
{
    params_ = values;
    while (params_.size() < markerNames_.size()) params_.append(QVariant());
}

void Query::bind(const QString& name, const QVariant& value)
{
    const QString key = name.toUpper();
    bool found = false;
    for (qsizetype i = 0; i < markerNames_.size(); ++i) {
        if (markerNames_[i] == key) {
            params_[i] = value;
            found = true;
        }
    }
    if (!found) throw DbError::client(QStringLiteral("Няма параметър %1 в заявката").arg(name));
}

void Query::bind(int index, const QVariant& value)
{
    if (index < 0 || index >= params_.size()) throw DbError::client(QStringLiteral("Няма параметър %1").arg(index + 1));
    params_[index] = value;
}

void Query::clearParams() { params_ = QVariantList(markerNames_.size()); }

void Query::releaseStatement() noexcept
{
    if (stmt_) {
        if (db_->isConnected()) {
            db_->returnStatement(parsedSql_, stmt_, stmtType_);
        } else {
            stmt_->release();
        }
        stmt_ = nullptr;
    }
}

void Query::close() noexcept
{
    if (cursor_) {
        detail::Status st;
        bool closed = false;
        try {
            cursor_->close(&st);  // releases the cursor when it succeeds
            closed = true;
        } catch (...) {
        }
        if (!closed) cursor_->release();
        cursor_ = nullptr;
    }
    if (outMeta_) {
        outMeta_->release();
        outMeta_ = nullptr;
    }
    releaseStatement();
    if (open_) tra_->removeListener(this);
    open_ = false;
    hasRow_ = false;
    row_.clear();
    pending_.clear();
    pendingPos_ = 0;
    buffered_ = false;
}

void Query::bufferAll()
{
    if (!open_ || buffered_) return;
    std::vector<QVariantList> rows;
    if (hasRow_) rows.push_back(row_);
    if (cursor_) {
        for (fetch(); hasRow_; fetch()) rows.push_back(row_);
    }
    const auto names = names_;
    const auto index = index_;
    const int affected = rowsAffected_;
    close();
    names_ = names;
    index_ = index;
    rowsAffected_ = affected;
    pending_ = std::move(rows);
    pendingPos_ = 0;
    buffered_ = true;
    next();
}

void Query::open()
{
    close();
    if (parsedSql_.trimmed().isEmpty()) throw DbError::client(QStringLiteral("Празна SQL заявка"));
    IAttachment* att = db_->attachment();
    ITransaction* tra = tra_->handle();
    stmt_ = db_->takeStatement(parsedSql_, tra, &stmtType_);

    try {
        // Input message: text is sent as VARCHAR of its own length, numbers as scaled 64-bit integers or
        // doubles, so that the caller's QVariant decides nothing about the server's declared types.
        IMessageMetadata* inMeta = nullptr;
        std::vector<unsigned char> inBuf;
        detail::call([&](ThrowStatusWrapper* st) {
            IMessageMetadata* declared = stmt_->getInputMetadata(st);
            const unsigned count = declared->getCount(st);
            if (count != static_cast<unsigned>(params_.size()) && count != 0) {
                declared->release();
                throw DbError::client(QStringLiteral("Броят на параметрите не съвпада със заявката"));
            }
            if (count == 0) {
                declared->release();
                return;
            }
            std::vector<QByteArray> texts(count);
            IMetadataBuilder* b = declared->getBuilder(st);
            for (unsigned i = 0; i < count; ++i) {
                const unsigned type = declared->getType(st, i) & ~1u;
                const QVariant& v = params_[static_cast<int>(i)];
                switch (type) {
                case SQL_TEXT:
                case SQL_VARYING:
                    texts[i] = v.isNull() ? QByteArray() : textBytes(v);
                    b->setType(st, i, SQL_VARYING);
                    b->setLength(st, i, static_cast<unsigned>(std::max<qsizetype>(1, texts[i].size())));
                    break;
                case SQL_SHORT:
                case SQL_LONG:
                case SQL_INT64:
                    b->setType(st, i, SQL_INT64);
                    b->setLength(st, i, sizeof(ISC_INT64));
                    b->setScale(st, i, declared->getScale(st, i));
                    break;
                case SQL_FLOAT:
                case SQL_DOUBLE:
                case SQL_D_FLOAT:
                    b->setType(st, i, SQL_DOUBLE);
                    b->setLength(st, i, sizeof(double));
                    break;
                default:
                    break;
                }
            }
            inMeta = b->getMetadata(st);
            b->release();
            inBuf.assign(inMeta->getMessageLength(st), 0);
            for (unsigned i = 0; i < count; ++i) {
                const QVariant& v = params_[static_cast<int>(i)];
                unsigned char* data = inBuf.data() + inMeta->getOffset(st, i);
                auto* nullFlag = reinterpret_cast<short*>(inBuf.data() + inMeta->getNullOffset(st, i));
                const bool isNull = v.isNull() || !v.isValid();
                *nullFlag = isNull ? -1 : 0;
                if (isNull) continue;
                const unsigned type = inMeta->getType(st, i) & ~1u;
                const int idx = static_cast<int>(i);
                switch (type) {
                case SQL_VARYING: {
                    const auto len = static_cast<ISC_USHORT>(texts[i].size());
                    std::memcpy(data, &len, sizeof len);
                    std::memcpy(data + sizeof len, texts[i].constData(), static_cast<size_t>(texts[i].size()));
                    break;
                }
                case SQL_INT64: {
                    const ISC_INT64 x = toScaledInt(v, inMeta->getScale(st, i), idx);
                    std::memcpy(data, &x, sizeof x);
                    break;
                }
                case SQL_DOUBLE: {
                    bool ok = false;
                    double d = v.typeId() == QMetaType::QString
                                   ? v.toString().trimmed().replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok)
                                   : v.toDouble(&ok);
                    if (!ok) throw badValue(idx, v);
                    std::memcpy(data, &d, sizeof d);
                    break;
                }
                case SQL_TYPE_DATE: {
                    const ISC_DATE d = iscDate(toDate(v, idx));
                    std::memcpy(data, &d, sizeof d);
                    break;
                }
                case SQL_TYPE_TIME: {
                    const ISC_TIME t = iscTime(toTime(v, idx));
                    std::memcpy(data, &t, sizeof t);
                    break;
                }
                case SQL_TIMESTAMP: {
                    const QDateTime dt = toDateTime(v, idx);
                    ISC_TIMESTAMP ts{iscDate(dt.date()), iscTime(dt.time())};
                    std::memcpy(data, &ts, sizeof ts);
                    break;
                }
                case SQL_BLOB: {
                    const ISC_QUAD id = writeBlob(att, tra, textBytes(v));
                    std::memcpy(data, &id, sizeof id);
                    break;
                }
                case SQL_BOOLEAN: {
                    const FB_BOOLEAN x = v.toBool() ? FB_TRUE : FB_FALSE;
                    std::memcpy(data, &x, sizeof x);
                    break;
                }
                default:
                    break;
                }
            }
            declared->release();
        });

        detail::call([&](ThrowStatusWrapper* st) {
            outMeta_ = stmt_->getOutputMetadata(st);
            const unsigned outCount = outMeta_->getCount(st);
            names_.clear();
            index_.clear();
            cols_.clear();
            for (unsigned i = 0; i < outCount; ++i) {
                cols_.push_back({outMeta_->getType(st, i) & ~1u, outMeta_->getOffset(st, i), outMeta_->getNullOffset(st, i),
                                 outMeta_->getLength(st, i), outMeta_->getCharSet(st, i), outMeta_->getScale(st, i),
                                 outMeta_->getSubType(st, i)});
                QString name = QString::fromUtf8(outMeta_->getAlias(st, i)).toUpper();
                if (name.isEmpty()) name = QString::fromUtf8(outMeta_->getField(st, i)).toUpper();
                names_.push_back(name);
                if (!index_.contains(name)) index_.insert(name, static_cast<int>(i));
            }
            outBuf_.assign(outMeta_->getMessageLength(st), 0);
            try {
                if (stmt_->getFlags(st) & IStatement::FLAG_HAS_CURSOR) {
                    cursor_ = stmt_->openCursor(st, tra, inMeta, inMeta ? inBuf.data() : nullptr, outMeta_, 0);
                } else {
                    stmt_->execute(st, tra, inMeta, inMeta ? inBuf.data() : nullptr, outCount ? outMeta_ : nullptr,
                                   outCount ? outBuf_.data() : nullptr);
                    rowsAffected_ = static_cast<int>(stmt_->getAffectedRecords(st));
                }
            } catch (...) {
                if (inMeta) inMeta->release();
                throw;
            }
            if (inMeta) inMeta->release();
        });
        open_ = true;
        tra_->addListener(this);
        if (cursor_) {
            fetch();
        } else if (!names_.empty()) {
            // A singleton result (EXECUTE PROCEDURE, INSERT ... RETURNING) is its one row.
            hasRow_ = true;
            fetch();
        }
    } catch (...) {
        close();
        throw;
    }
}

void Query::next()
{
    if (buffered_) {
        hasRow_ = pendingPos_ < pending_.size();
        row_ = hasRow_ ? pending_[pendingPos_++] : QVariantList();
        return;
    }
    if (!cursor_) {
        hasRow_ = false;
        row_.clear();
        return;
    }
    fetch();
}

void Query::fetch()
{
    IAttachment* att = db_->attachment();
    detail::call([&](ThrowStatusWrapper* st) {
        if (cursor_) {
            const int rc = cursor_->fetchNext(st, outBuf_.data());
            hasRow_ = rc == IStatus::RESULT_OK;
            if (!hasRow_) {
                row_.clear();
                return;
            }
        }
        const auto count = static_cast<unsigned>(cols_.size());
        row_.clear();
        row_.reserve(count);
        const unsigned char* buf = outBuf_.data();
        for (unsigned i = 0; i < count; ++i) {
            const Column& c = cols_[i];
            const short nullFlag = *reinterpret_cast<const short*>(buf + c.nullOffset);
            if (nullFlag) {
                row_.append(QVariant());
                continue;
            }
            const unsigned char* p = buf + c.offset;
            const unsigned type = c.type;
            const int scale = c.scale;
            switch (type) {
            case SQL_TEXT: {
                QByteArray b(reinterpret_cast<const char*>(p), c.length);
                if (c.charset == kCharsetOctets) {
                    row_.append(b);
                } else {
                    qsizetype end = b.size();
                    while (end > 0 && b[end - 1] == ' ') --end;  // CHAR columns come padded
                    row_.append(text::fromCp1251(b.left(end)));
                }
                break;
            }
            case SQL_VARYING: {
                ISC_USHORT len;
                std::memcpy(&len, p, sizeof len);
                QByteArray b(reinterpret_cast<const char*>(p + sizeof len), len);
                if (c.charset == kCharsetOctets) row_.append(b);
                else row_.append(text::fromCp1251(b));
                break;
            }
            case SQL_SHORT: {
                ISC_SHORT x;
                std::memcpy(&x, p, sizeof x);
                row_.append(scaled(x, scale, false));
                break;
            }
            case SQL_LONG: {
                ISC_LONG x;
                std::memcpy(&x, p, sizeof x);
                row_.append(scaled(x, scale, false));
                break;
            }
            case SQL_INT64: {
                ISC_INT64 x;
                std::memcpy(&x, p, sizeof x);
                row_.append(scaled(x, scale, true));
                break;
            }
            case SQL_FLOAT: {
                float x;
                std::memcpy(&x, p, sizeof x);
                row_.append(static_cast<double>(x));
                break;
            }
            case SQL_DOUBLE:
            case SQL_D_FLOAT: {
                double x;
                std::memcpy(&x, p, sizeof x);
                row_.append(x);
                break;
            }
            case SQL_TYPE_DATE: {
                ISC_DATE d;
                std::memcpy(&d, p, sizeof d);
                row_.append(kIscEpoch.addDays(d));
                break;
            }
            case SQL_TYPE_TIME: {
                ISC_TIME t;
                std::memcpy(&t, p, sizeof t);
                row_.append(QTime::fromMSecsSinceStartOfDay(static_cast<int>(t / 10)));
                break;
            }
            case SQL_TIMESTAMP: {
                ISC_TIMESTAMP ts;
                std::memcpy(&ts, p, sizeof ts);
                row_.append(QDateTime(kIscEpoch.addDays(ts.timestamp_date),
                                      QTime::fromMSecsSinceStartOfDay(static_cast<int>(ts.timestamp_time / 10))));
                break;
            }
            case SQL_BLOB: {
                ISC_QUAD id;
                std::memcpy(&id, p, sizeof id);
                const QByteArray data = readBlob(att, tra_->handle(), id);
                if (c.subType == 1 && c.charset != kCharsetOctets)
                    row_.append(text::fromCp1251(data));
                else
                    row_.append(data);
                break;
            }
            case SQL_BOOLEAN: {
                FB_BOOLEAN x;
                std::memcpy(&x, p, sizeof x);
                row_.append(x != FB_FALSE);
                break;
            }
            default:
                row_.append(QVariant());
            }
        }
    });
}

QVariant Query::field(const QString& name) const
{
    const auto it = index_.constFind(name.toUpper());
    if (it == index_.constEnd()) throw DbError::client(QStringLiteral("Няма поле %1 в резултата").arg(name));
    return field(*it);
}

QVariant Query::field(int i) const
{
    if (!hasRow_ || i < 0 || i >= row_.size()) return QVariant();
    return row_.at(i);
}

std::vector<QVariantList> Query::fetchAll()
{
    std::vector<QVariantList> rows;
    while (!eof()) {
        rows.push_back(row_);
        next();
    }
    close();
    return rows;
}

}  // namespace quorvel::db
