/*
 * Runs one SQL statement against Firebird and carries values both ways between QVariant and the
 * engine's message buffers. Setting the text turns named markers into "?" and sizes the parameter
 * list; opening takes a prepared statement from the Database, describes it if it has no shape yet,
 * writes the parameters into the input buffer, executes, and decodes the first row. Moving on then
 * decodes one row at a time, from the cursor, from a batch fetched ahead, or from rows kept in
 * memory. While open, the query is registered as a listener on its transaction. Closing undoes
 * this in a fixed order and keeps the shape, so column names outlast the rows.
 */
#include "platform/db/Query.h"

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <cmath>
#include <cstring>

#include "platform/db/FbCall.h"
#include "platform/db/StatementShape.h"
#include "platform/text/Cp1251.h"
#include "platform/text/Decimal.h"
#include "platform/text/Formats.h"

namespace quorvel::db {

using namespace Firebird;

namespace {

// Day nought of the engine's date count. Writing a parameter counts days from it and reading a
// column adds days to it, so both directions must use the same date.
const QDate kIscEpoch(1858, 11, 17);
// The character set number of columns that hold raw bytes. fetch() hands such values over without
// code page conversion and without trimming.
constexpr unsigned kCharsetOctets = 1;

// Ten to the power n by repeated multiplication, 1 when n is nought or less. The result is exact
// in a double up to the 22nd power, so the casts to a 64-bit integer below lose nothing for an
// exponent up to 18.
double pow10(int n)
{
    double r = 1;
    for (int i = 0; i < n; ++i) r *= 10;
    return r;
}

// A negative scale means decimals: 1250 at scale -2 becomes the double 12.5. Without decimals the
// value stays an integer, and wide chooses between the 64-bit and the plain int form, so the
// caller must pass true for a 64-bit column.
QVariant scaled(qint64 v, int scale, bool wide)
{
    if (scale < 0) return QVariant(static_cast<double>(v) / pow10(-scale));
    if (wide) return QVariant(static_cast<qlonglong>(v));
    return QVariant(static_cast<int>(v));
}

// The exact decimal text of a scaled integer: 1250 at scale -2 is "12.50".
QString exactText(qint64 v, int scale)
{
    const bool negative = v < 0;
    // The magnitude as unsigned, so that the smallest 64-bit value keeps its digits.
    const quint64 magnitude = negative ? quint64(0) - static_cast<quint64>(v) : static_cast<quint64>(v);
    QString digits = QString::number(magnitude);
    const int decimals = -scale;
    // Pads so that at least one digit stands before the point: 5 at scale -2 is "5", gets two
    // noughts to become "005", and the point then makes it "0.05".
    if (digits.size() <= decimals) digits.prepend(QString(decimals - digits.size() + 1, QLatin1Char('0')));
    digits.insert(digits.size() - decimals, QLatin1Char('.'));
    // The sign goes on last, because the padding and the place of the point are counted in digits
    // alone: -5 at scale -2 gives "-0.05".
    if (negative) digits.prepend(QLatin1Char('-'));
    return digits;
}

// Collects a whole blob into memory. The id is valid in the context of its transaction, so the
// caller passes the one the row was read in.
QByteArray readBlob(Database& db, IAttachment* att, ITransaction* tra, ISC_QUAD id)
{
    return detail::callOn(db, [&](ThrowStatusWrapper* st) {
        IBlob* blob = att->openBlob(st, tra, &id, 0, nullptr);
        QByteArray out;
        char buf[32768];
        for (;;) {
            unsigned got = 0;
            const int rc = blob->getSegment(st, sizeof buf, buf, &got);
            // RESULT_SEGMENT means that the segment was longer than the buffer and its remainder
            // comes with the next call. Both codes deliver bytes, so both append and go on;
            // stopping at RESULT_SEGMENT would cut long segments short.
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

// Stores the bytes as a new blob and returns its id, which is what goes into the input message.
// Empty data still creates a blob, so the column gets an empty value and not NULL.
ISC_QUAD writeBlob(Database& db, IAttachment* att, ITransaction* tra, const QByteArray& data)
{
    return detail::callOn(db, [&](ThrowStatusWrapper* st) {
        ISC_QUAD id{};
        IBlob* blob = att->createBlob(st, tra, &id, 0, nullptr);
        for (qsizetype off = 0; off < data.size(); off += 32768) {
            // The last piece takes what is left: 70000 bytes go as 32768, 32768 and 4464. A
            // segment's length has to fit 16 bits, so the data cannot go in one call whatever its
            // size.
            const auto n = static_cast<unsigned>(std::min<qsizetype>(32768, data.size() - off));
            blob->putSegment(st, n, data.constData() + off);
        }
        blob->close(st);
        return id;
    });
}

// A text goes to the database as it is or not at all: a character the connection's code page has no form for would
// reach the column as "?", so such a text is refused with the character named. The boxes that take what a user types
// offer a plain form or refuse the character before a text gets here (platform/ui/LengthLimit.h); text from outside
// files that is stored by the fallback rule is converted by its reader (text::cp1251Fallback).
QByteArray textBytes(const QVariant& v)
{
    // Bytes pass through unconverted, which is how binary content reaches a blob or a raw byte
    // column.
    if (v.typeId() == QMetaType::QByteArray) return v.toByteArray();
    if (v.typeId() == QMetaType::QDate) return v.toDate().toString(QStringLiteral("dd.MM.yyyy")).toLatin1();
    // Fifteen significant digits bring back the decimal that was typed: 0.1 goes in as "0.1" and
    // not with the tail of its binary value.
    if (v.typeId() == QMetaType::Double) return QByteArray::number(v.toDouble(), 'g', 15);
    const QString s = v.toString();
    if (const QStringList lacking = text::charactersWithoutCp1251Form(s); !lacking.isEmpty())
        throw DbError::client(text::cp1251RefusalText(s, lacking));
    return text::toCp1251(s);
}

// The index counts from nought in the code and from one in the message, so index 0 is reported as
// parameter 1.
DbError badValue(int index, const QVariant& v)
{
    return DbError::client(QStringLiteral("Невалидна стойност за параметър %1: %2").arg(index + 1).arg(v.toString()));
}

// Lies below the largest 64-bit value, about 9.22e18. Since the exact path accepts only values
// strictly between the two bounds, rounding to a whole unit cannot carry them out of range.
constexpr qint64 kInt64Bound = 9000000000000000000LL;

// Turns a value into the integer the column stores, in units of its last decimal. Integers and
// booleans are multiplied directly; other types take the exact decimal route first and fall back
// to floating point. The index serves only the error message.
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
        // True is one whole unit of the column, not one of its smallest units: at scale -2 it is
        // stored as 100, which reads back as 1.00.
        return v.toBool() ? static_cast<qint64>(pow10(mul)) : 0;
    default: {
        // The value scaled exactly, rounded half away from nought at the column's last decimal; nothing when it does
        // not fit.
        const auto scaled = [mul](const std::optional<text::Decimal>& exact) -> std::optional<qint64> {
            if (!exact) return std::nullopt;
            // At scale -2 the text "12.345" becomes 1234.5 units here, and the rounding below
            // makes it 1235, stored as 12.35.
            const auto units = exact->times(text::Decimal::fromInteger(static_cast<qint64>(pow10(mul))));
            if (!units || *units >= text::Decimal::fromInteger(kInt64Bound) ||
                *units <= text::Decimal::fromInteger(-kInt64Bound))
                return std::nullopt;
            return units->rounded(0).truncated();
        };
        bool ok = false;
        double d = 0;
        if (v.typeId() == QMetaType::QString) {
            QString s = v.toString().trimmed();
            s.replace(QLatin1Char(','), QLatin1Char('.'));  // the regional decimal comma
            // A decimal text goes in exactly, digit for digit; a double could miss the last unit of a large amount.
            if (const auto exact = scaled(text::Decimal::parse(s, QStringLiteral(".")))) return *exact;
            // Reached when the exact route gave nothing, either because the text did not parse as
            // a decimal or because the scaled result was out of bounds. The ok flag then decides
            // whether it is a number at all.
            d = s.toDouble(&ok);
        } else {
            d = v.toDouble(&ok);
        }
        // Infinity and not-a-number are refused here because neither has a decimal form, and
        // rounding them to an integer has no defined result.
        if (!ok || !std::isfinite(d)) throw badValue(index, v);
        // A double goes in as the decimal it was typed as: 0.285 into two decimals is 0.29, not the 0.28 of its
        // binary value.
        if (const auto exact = scaled(text::Decimal::fromDouble(d))) return *exact;
        return static_cast<qint64>(std::llround(d * pow10(mul)));
    }
    }
}

// A value with a time loses it. Text is tried in the short regional form first and then as an ISO
// date; what neither reads raises the client error, so the result is a valid date whenever text
// was given.
QDate toDate(const QVariant& v, int index)
{
    if (v.typeId() == QMetaType::QDate) return v.toDate();
    if (v.typeId() == QMetaType::QDateTime) return v.toDateTime().date();
    const QString s = v.toString().trimmed();
    QDate d = text::parseShortDate(s);
    if (!d.isValid()) d = QDate::fromString(s, Qt::ISODate);
    if (!d.isValid()) throw badValue(index, v);
    return d;
}

// Text must be a full time or hours and minutes; "08:30" fails the first pattern, matches the
// second and means 08:30:00.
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

// A date alone means midnight of that day, whether it comes as a QDate or as text.
QDateTime toDateTime(const QVariant& v, int index)
{
    if (v.typeId() == QMetaType::QDateTime) return v.toDateTime();
    if (v.typeId() == QMetaType::QDate) return QDateTime(v.toDate(), QTime(0, 0));
    const QString s = v.toString().trimmed();
    QDateTime dt = QDateTime::fromString(s, QStringLiteral("dd.MM.yyyy HH:mm:ss"));
    if (!dt.isValid()) dt = QDateTime::fromString(s, Qt::ISODate);
    // The last attempt takes the text as a date. toDate() throws when it cannot read it, so
    // unreadable text does not leave this method as an invalid timestamp.
    if (!dt.isValid()) dt = QDateTime(toDate(v, index), QTime(0, 0));
    return dt;
}

// Days since the epoch, negative before it: 18 November 1858 is 1 and 1 January 1970 is 40587.
ISC_DATE iscDate(const QDate& d) { return static_cast<ISC_DATE>(kIscEpoch.daysTo(d)); }
// The engine counts time in ten-thousandths of a second, so milliseconds are multiplied by ten:
// one second past midnight is 10000. fetch() divides by ten on the way back.
ISC_TIME iscTime(const QTime& t) { return static_cast<ISC_TIME>(t.msecsSinceStartOfDay()) * 10; }

}  // namespace

// The position must lie in plain text or at the start of a piece. Asked about a closing quote, it
// would take that quote for an opening one, so callers step over the whole returned length at
// once.
qsizetype quotedOrCommentLength(const QString& sql, qsizetype i)
{
    const qsizetype n = sql.size();
    if (i < 0 || i >= n) return 0;
    const QChar c = sql[i];
    if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {  // a literal or quoted name; a doubled quote stays inside
        for (qsizetype j = i + 1; j < n; ++j) {
            if (sql[j] != c) continue;
            // Two quotes in a row stand for one quote inside the piece, so both are passed over.
            // For 'it''s' the scan goes on to the last quote and returns 7.
            if (j + 1 < n && sql[j + 1] == c) {
                ++j;
                continue;
            }
            return j + 1 - i;
        }
        return n - i;
    }
    if (c == QLatin1Char('-') && i + 1 < n && sql[i + 1] == QLatin1Char('-')) {  // to the end of the line, inclusive
        const qsizetype end = sql.indexOf(QLatin1Char('\n'), i + 2);
        return (end < 0 ? n : end + 1) - i;
    }
    if (c == QLatin1Char('/') && i + 1 < n && sql[i + 1] == QLatin1Char('*')) {
        const qsizetype end = sql.indexOf(QLatin1String("*/"), i + 2);
        return (end < 0 ? n : end + 2) - i;
    }
    return 0;
}

bool statementLocksRows(const QString& sql)
{
    // The words of the statement outside literals, quoted names and comments, upper-cased; WITH LOCK as two of
    // them in a row (any blanks, line breaks or comments between them).
    QString previous;
    const qsizetype n = sql.size();
    for (qsizetype i = 0; i < n;) {
        if (const qsizetype skip = quotedOrCommentLength(sql, i)) {
            // A quoted name is a word of its own; a literal or a comment separates words.
            if (sql[i] == QLatin1Char('"')) previous = QStringLiteral("\"");
            i += skip;
            continue;
        }
        if (!sql[i].isLetterOrNumber() && sql[i] != QLatin1Char('_') && sql[i] != QLatin1Char('$')) {
            // Punctuation breaks the pair, so a WITH followed by a bracket or comma and then LOCK
            // does not match. Blanks leave the previous word standing.
            if (!sql[i].isSpace()) previous.clear();
            ++i;
            continue;
        }
        qsizetype j = i;
        while (j < n && (sql[j].isLetterOrNumber() || sql[j] == QLatin1Char('_') || sql[j] == QLatin1Char('$'))) ++j;
        // Whole words are compared in upper case: "with lock" matches, while a longer name that
        // merely begins with LOCK does not.
        const QString word = sql.mid(i, j - i).toUpper();
        if (word == QLatin1String("LOCK") && previous == QLatin1String("WITH")) return true;
        previous = word;
        i = j;
    }
    return false;
}

// The engine knows only "?", so the names list keeps, in order, which name stood at each marker.
// "A = :id AND B = ? AND C = :Id" becomes "A = ? AND B = ? AND C = ?" with the names "ID", "" and
// "ID"; a repeated name has one entry per place.
QString parseNamedParams(const QString& sql, QStringList* names)
{
    QString out;
    out.reserve(sql.size());
    names->clear();
    const qsizetype n = sql.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = sql[i];
        if (const qsizetype skip = quotedOrCommentLength(sql, i)) {  // copied whole
            out += QStringView(sql).mid(i, skip);
            // One less than the length, because the loop adds one itself. The same holds for the
            // step after a named marker.
            i += skip - 1;
            continue;
        }
        if (c == QLatin1Char('?')) {
            // An empty name keeps the list in step with the markers; such a parameter is set by
            // its position.
            names->append(QString());
            out += c;
            continue;
        }
        // A letter or underscore must follow the colon, so "1:3" stays as it is, and the second
        // colon of a "::" does not start a marker.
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

// Both objects are held by pointer and must outlive the query, since close() in the destructor may
// still use them.
Query::Query(Database& db, Transaction& tra) : db_(&db), tra_(&tra) {}

Query::~Query()
{
    // Besides giving back the cursor and statement, this takes the query off the transaction's
    // listeners, which would otherwise hold a pointer to a destroyed object.
    close();
}

void Query::setSql(const QString& sql)
{
    // Must come before parsedSql_ changes, because the prepared statement is handed back under
    // that text.
    close();
    if (sql == sql_ && !sql_.isEmpty()) {
        // The same statement again: its markers are known already.
        params_ = QVariantList(markerNames_.size());
        return;
    }
    sql_ = sql;
    // The column names belonged to the former statement; until the new one is opened there are
    // none to report.
    shape_.reset();
    parsedSql_ = parseNamedParams(sql, &markerNames_);
    locksRows_ = statementLocksRows(parsedSql_);
    params_ = QVariantList(markerNames_.size());
}

// Values missing at the end become NULL. Extra values are kept, and opening refuses them when the
// statement takes parameters. The list is thus never shorter than the markers, which bind() by
// name relies on.
void Query::setParams(const QVariantList& values)
{
    params_ = values;
    while (params_.size() < markerNames_.size()) params_.append(QVariant());
}

void Query::bind(const QString& name, const QVariant& value)
{
    // Marker names were stored in upper case, so the case of the given name does not matter.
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

// The index counts from nought over all the markers, named ones included.
void Query::bind(int index, const QVariant& value)
{
    if (index < 0 || index >= params_.size()) throw DbError::client(QStringLiteral("Няма параметър %1").arg(index + 1));
    params_[index] = value;
}

// Sets all parameters to NULL while keeping one place per marker.
void Query::clearParams() { params_ = QVariantList(markerNames_.size()); }

// With a live connection the statement goes back to the Database under the same text that
// takeStatement() is asked for, together with its shape. Without one, just the client-side object
// is released.
void Query::releaseStatement() noexcept
{
    if (prepared_.stmt) {
        if (db_->isConnected()) {
            db_->returnStatement(parsedSql_, std::move(prepared_));
        } else {
            prepared_.stmt->release();
        }
        // Moving out of the structure need not clear its raw pointer. The reset makes a second
        // call find nothing to give back.
        prepared_ = Database::Prepared();
    }
}

// Can be called in any state and repeatedly. It drops the rows, the buffers fetched ahead and the
// lost-connection cause, but keeps the text, parameters, shape and affected-row count, so the same
// query can be opened again.
void Query::close() noexcept
{
    if (cursor_) {
        bool closed = false;
        try {
            // releases the cursor when it succeeds
            detail::callOn(*db_, [&](ThrowStatusWrapper* st) { cursor_->close(st); });
            closed = true;
        } catch (...) {
        }
        // When closing fails, the reference is still held and is dropped here; after a successful
        // close a release would be one too many.
        if (!closed) cursor_->release();
        cursor_ = nullptr;
    }
    // Comes after the cursor is gone, so that no statement is handed back with a cursor still open
    // on it.
    releaseStatement();
    if (open_) tra_->removeListener(this);
    open_ = false;
    hasRow_ = false;
    row_.clear();
    pending_.clear();
    pendingPos_ = 0;
    buffered_ = false;
    ahead_.clear();
    aheadEnd_ = false;
    lostCause_.reset();
}

// Works out how messages to and from the statement are laid out. openOnce() calls it only for a
// statement that came without a shape.
void Query::describe()
{
    auto shape = std::make_shared<detail::StatementShape>();
    IStatement* stmt = prepared_.stmt;
    detail::call([&](ThrowStatusWrapper* st) {
        shape->hasCursor = (stmt->getFlags(st) & IStatement::FLAG_HAS_CURSOR) != 0;

        // Input: text goes as VARCHAR of the declared width, integers and scaled numerics as 64-bit integers,
        // floats as doubles, so the caller's QVariant never decides the server's types.
        IMessageMetadata* declared = stmt->getInputMetadata(st);
        const unsigned count = declared->getCount(st);
        if (count > 0) {
            IMetadataBuilder* b = declared->getBuilder(st);
            for (unsigned i = 0; i < count; ++i) {
                // The lowest bit of an engine type code says whether the value may be NULL. It is
                // masked off so that one case serves both forms; NULL travels in a separate flag.
                switch (declared->getType(st, i) & ~1u) {
                case SQL_TEXT:
                case SQL_VARYING:
                    b->setType(st, i, SQL_VARYING);
                    b->setLength(st, i, std::max(1u, declared->getLength(st, i)));
                    break;
                case SQL_SHORT:
                case SQL_LONG:
                case SQL_INT64:
                    b->setType(st, i, SQL_INT64);
                    b->setLength(st, i, sizeof(ISC_INT64));
                    // The type widens but the scale stays: a 32-bit column with two decimals
                    // becomes a 64-bit one at scale -2, from which toScaledInt() learns how many
                    // decimals to store.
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
            shape->inMeta = b->getMetadata(st);
            b->release();
            shape->inLength = shape->inMeta->getMessageLength(st);
            // Offsets come from the rebuilt layout and not from the declared one, since the wider
            // types move the fields that follow them.
            for (unsigned i = 0; i < count; ++i) {
                shape->params.push_back({shape->inMeta->getType(st, i) & ~1u, shape->inMeta->getOffset(st, i),
                                         shape->inMeta->getNullOffset(st, i), shape->inMeta->getLength(st, i),
                                         shape->inMeta->getScale(st, i)});
            }
        }
        declared->release();

        shape->outMeta = stmt->getOutputMetadata(st);
        const unsigned outCount = shape->outMeta->getCount(st);
        shape->outLength = shape->outMeta->getMessageLength(st);
        for (unsigned i = 0; i < outCount; ++i) {
            IMessageMetadata* m = shape->outMeta;
            shape->columns.push_back({m->getType(st, i) & ~1u, m->getOffset(st, i), m->getNullOffset(st, i),
                                      m->getLength(st, i), m->getCharSet(st, i), m->getScale(st, i), m->getSubType(st, i)});
            // The alias wins over the column's own name, and both are kept in upper case, which
            // the lookups by name depend on.
            QString name = QString::fromUtf8(m->getAlias(st, i)).toUpper();
            if (name.isEmpty()) name = QString::fromUtf8(m->getField(st, i)).toUpper();
            shape->names.push_back(name);
            // When two columns share a name, the first one answers to it; the later one can be
            // reached by its position.
            if (!shape->index.contains(name)) shape->index.insert(name, static_cast<int>(i));
        }
    });
    // Stored with the prepared statement, so the shape travels back with it and need not be worked
    // out again when it returns.
    prepared_.shape = shape;
}

// Any former result is closed first, so opening again runs the statement afresh with the
// parameters as they now stand.
void Query::open()
{
    close();
    if (parsedSql_.trimmed().isEmpty()) throw DbError::client(QStringLiteral("Празна SQL заявка"));
    // A statement that finds the connection gone runs again on a new attachment when its transaction had
    // changed nothing yet (a read, the first statement of a unit of work); otherwise the caller is told.
    detail::retryingOnce(*db_, tra_->mayRestart(), [&] { openOnce(); });
    // Anything but a plain select may have changed data or taken locks that a new transaction would not have; a
    // select WITH LOCK reports the plain select's type, yet it locked its rows.
    tra_->noteStatement(prepared_.type != isc_info_sql_stmt_select || locksRows_);
}

// One complete attempt, from taking the statement to reading the first row. It either leaves the
// query open or closes it and rethrows, so a repeated attempt starts from a clean state.
void Query::openOnce()
{
    // Both handles are asked for on each attempt, because a retry runs on a new attachment and
    // handles kept from before would be stale.
    IAttachment* att = db_->attachment();
    ITransaction* tra = tra_->handle();
    prepared_ = db_->takeStatement(parsedSql_, tra);

    try {
        if (!prepared_.shape) describe();
        shape_ = prepared_.shape;
        const detail::StatementShape& sh = *shape_;
        // The counts are compared only when the engine reports inputs. Otherwise the loop below
        // does not run and the values are not read.
        if (static_cast<qsizetype>(sh.params.size()) != params_.size() && !sh.params.empty())
            throw DbError::client(QStringLiteral("Броят на параметрите не съвпада със заявката"));

        inBuf_.assign(sh.inLength, 0);
        for (size_t i = 0; i < sh.params.size(); ++i) {
            const detail::StatementShape::Param& p = sh.params[i];
            const QVariant& v = params_[static_cast<int>(i)];
            unsigned char* data = inBuf_.data() + p.offset;
            const bool isNull = v.isNull() || !v.isValid();
            *reinterpret_cast<short*>(inBuf_.data() + p.nullOffset) = isNull ? -1 : 0;
            // The flag alone carries NULL; the data bytes stay at the nought they were filled
            // with, and no conversion is tried.
            if (isNull) continue;
            const int idx = static_cast<int>(i);
            switch (p.type) {
            case SQL_VARYING: {
                const QByteArray bytes = textBytes(v);
                // The length is in bytes, one per character in the code page. The check precedes
                // both the 16-bit cast and the copy, which could otherwise run over the next
                // parameter in the buffer.
                if (static_cast<unsigned>(bytes.size()) > p.length)
                    throw DbError::client(QStringLiteral("Текстът „%1“ е по-дълъг от допустимите %2 знака")
                                              .arg(v.toString().left(40))
                                              .arg(p.length));
                // A VARCHAR field is a two-byte length followed by the text without a terminator,
                // so four characters take six bytes.
                const auto len = static_cast<ISC_USHORT>(bytes.size());
                std::memcpy(data, &len, sizeof len);
                std::memcpy(data + sizeof len, bytes.constData(), static_cast<size_t>(bytes.size()));
                break;
            }
            case SQL_INT64: {
                const ISC_INT64 x = toScaledInt(v, p.scale, idx);
                std::memcpy(data, &x, sizeof x);
                break;
            }
            case SQL_DOUBLE: {
                bool ok = false;
                // Text may use the decimal comma: "1,5" is read as 1.5.
                const double d = v.typeId() == QMetaType::QString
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
                // The content is stored first, in the same transaction, and the message carries
                // only the blob's id.
                const ISC_QUAD id = writeBlob(*db_, att, tra, textBytes(v));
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

        outBuf_.assign(sh.outLength, 0);
        const bool hasOutput = !sh.columns.empty();
        detail::callOn(*db_, [&](ThrowStatusWrapper* st) {
            if (sh.hasCursor) {
                cursor_ = prepared_.stmt->openCursor(st, tra, sh.inMeta, sh.inMeta ? inBuf_.data() : nullptr, sh.outMeta, 0);
            } else {
                prepared_.stmt->execute(st, tra, sh.inMeta, sh.inMeta ? inBuf_.data() : nullptr,
                                        hasOutput ? sh.outMeta : nullptr, hasOutput ? outBuf_.data() : nullptr);
                rowsAffected_ = static_cast<int>(prepared_.stmt->getAffectedRecords(st));
            }
        });
        // Set before the first fetch, so that when reading that row fails, close() below also
        // removes the listener.
        open_ = true;
        tra_->addListener(this);
        if (cursor_) {
            fetch();
        } else if (hasOutput) {
            // A singleton result (EXECUTE PROCEDURE, INSERT ... RETURNING) is its one row.
            hasRow_ = true;
            // The row is already in the output buffer. Without a cursor, fetch() moves nowhere and
            // decodes what is there, provided hasRow_ is set beforehand.
            fetch();
        }
    } catch (...) {
        close();
        throw;
    }
}

// Does nothing unless the query is open and not yet buffered. Afterwards isOpen() is false
// although rows can still be read.
void Query::bufferAll()
{
    if (!open_ || buffered_) return;
    std::vector<QVariantList> rows;
    // The current row is kept as the first, because the next() at the end steps onto it again.
    // Standing on the second of three rows, the caller keeps rows two and three and stays on two.
    if (hasRow_) rows.push_back(row_);
    if (cursor_) {
        detail::onLive(*db_, [&] {
            for (fetch(); hasRow_; fetch()) rows.push_back(row_);
        });
    }
    const int affected = rowsAffected_;
    // close() empties pending_ and clears buffered_, so the collected rows wait in a local list
    // and are moved in only afterwards.
    close();
    rowsAffected_ = affected;
    pending_ = std::move(rows);
    pendingPos_ = 0;
    buffered_ = true;
    next();
}

void Query::next()
{
    // Checked first: rows in memory need neither the cursor nor the connection.
    if (buffered_) {
        hasRow_ = pendingPos_ < pending_.size();
        row_ = hasRow_ ? pending_[pendingPos_++] : QVariantList();
        return;
    }
    // The rest of a result that a lost connection took is not there: never an early end of the rows.
    if (lostCause_) throw db_->lossError(*lostCause_);
    // A singleton result, or a query that is closed, has nothing after the current row, so moving
    // on simply reaches the end.
    if (!cursor_) {
        hasRow_ = false;
        row_.clear();
        return;
    }
    detail::onLive(*db_, [&] { fetch(); });
}

void Query::closeLost(const QString& engineText) noexcept
{
    // The order matters: close() clears both the open flag and the cause, so the flag is read
    // before it and the cause set after it. A query that was not open records no cause and keeps
    // its ordinary end of rows.
    const bool wasOpen = open_;
    close();
    if (wasOpen) lostCause_ = engineText;
}

// Moves to the next row when there is a cursor and decodes the raw buffer into row_, one value per
// column. Without a cursor it decodes the buffer as it stands.
void Query::fetch()
{
    IAttachment* att = db_->attachment();
    const auto& cols = shape_->columns;
    if (cursor_ && db_->isRemote()) {
        // A server's rows are taken a batch at a time, in one call: each call to a server costs a trip to the data
        // layer's call thread (platform/db/CallWatch.h), and the client library holds the next rows already.
        if (ahead_.empty() && !aheadEnd_) {
            // A result of 100 rows takes two calls: the first brings 64, the second 36 and the end
            // mark. That mark keeps a later fetch from asking the finished cursor again.
            detail::callOn(*db_, [&](ThrowStatusWrapper* st) {
                for (int i = 0; i < kFetchAhead; ++i) {
                    if (cursor_->fetchNext(st, outBuf_.data()) != IStatus::RESULT_OK) {
                        aheadEnd_ = true;
                        break;
                    }
                    // A copy, because the next pass of the loop writes into the same buffer.
                    ahead_.push_back(outBuf_);
                }
            });
        }
        hasRow_ = !ahead_.empty();
        if (!hasRow_) {
            row_.clear();
            return;
        }
        // The moved buffer has the full message length too, so the next batch can again be read
        // into it.
        outBuf_ = std::move(ahead_.front());
        ahead_.pop_front();
    } else {
        // Here a row is read straight into the buffer, one per call. With no cursor the call
        // changes nothing and hasRow_ keeps what openOnce() set.
        detail::callOn(*db_, [&](ThrowStatusWrapper* st) {
            if (cursor_) {
                const int rc = cursor_->fetchNext(st, outBuf_.data());
                hasRow_ = rc == IStatus::RESULT_OK;
                if (!hasRow_) {
                    row_.clear();
                    return;
                }
            }
        });
    }
    if (!hasRow_) return;
    row_.clear();
    row_.reserve(static_cast<qsizetype>(cols.size()));
    const unsigned char* buf = outBuf_.data();
    for (const auto& c : cols) {
        const short nullFlag = *reinterpret_cast<const short*>(buf + c.nullOffset);
        // An invalid QVariant takes the place of NULL, so that positions in row_ go on matching
        // the columns.
        if (nullFlag) {
            row_.append(QVariant());
            continue;
        }
        const unsigned char* p = buf + c.offset;
        switch (c.type) {
        case SQL_TEXT: {
            QByteArray b(reinterpret_cast<const char*>(p), c.length);
            // Raw bytes keep their full declared length, since a trailing 0x20 may be data and not
            // padding.
            if (c.charset == kCharsetOctets) {
                row_.append(b);
            } else {
                qsizetype end = b.size();
                while (end > 0 && b[end - 1] == ' ') --end;  // CHAR columns come padded
                b.truncate(end);
                row_.append(text::fromCp1251(b));
            }
            break;
        }
        case SQL_VARYING: {
            ISC_USHORT len;
            // The first two bytes give the actual length; what lies beyond it in the field is not
            // part of the value.
            std::memcpy(&len, p, sizeof len);
            QByteArray b(reinterpret_cast<const char*>(p + sizeof len), len);
            if (c.charset == kCharsetOctets) row_.append(b);
            else row_.append(text::fromCp1251(b));
            break;
        }
        case SQL_SHORT: {
            ISC_SHORT x;
            std::memcpy(&x, p, sizeof x);
            // With exact decimals on, 1250 at scale -2 is the text "12.50", otherwise the double
            // 12.5. Columns without decimals stay integers in both modes.
            row_.append(exactDecimals_ && c.scale < 0 ? QVariant(exactText(x, c.scale)) : scaled(x, c.scale, false));
            break;
        }
        case SQL_LONG: {
            ISC_LONG x;
            std::memcpy(&x, p, sizeof x);
            row_.append(exactDecimals_ && c.scale < 0 ? QVariant(exactText(x, c.scale)) : scaled(x, c.scale, false));
            break;
        }
        case SQL_INT64: {
            ISC_INT64 x;
            std::memcpy(&x, p, sizeof x);
            row_.append(exactDecimals_ && c.scale < 0 ? QVariant(exactText(x, c.scale)) : scaled(x, c.scale, true));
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
            // Ten-thousandths of a second become milliseconds; a remainder below one millisecond
            // is dropped.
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
            ITransaction* tra = tra_->handle();
            // The row holds only an id, so each blob value that is not NULL costs a read of its
            // own while the row is decoded.
            const QByteArray data = readBlob(*db_, att, tra, id);
            // Subtype 1 marks a text blob, which is converted from the code page. Other subtypes,
            // and text declared as raw bytes, stay a QByteArray.
            if (c.subType == 1 && c.charset != kCharsetOctets) row_.append(text::fromCp1251(data));
            else row_.append(data);
            break;
        }
        case SQL_BOOLEAN: {
            FB_BOOLEAN x;
            std::memcpy(&x, p, sizeof x);
            row_.append(x != FB_FALSE);
            break;
        }
        default:
            // A type without a case still takes its place in the row, so the columns after it do
            // not shift.
            row_.append(QVariant());
        }
    }
}

// Answers from the shape, which is set on opening and survives close().
int Query::fieldCount() const { return shape_ ? static_cast<int>(shape_->names.size()) : 0; }

QString Query::fieldName(int i) const { return shape_ ? shape_->names.at(static_cast<size_t>(i)) : QString(); }

bool Query::hasField(const QString& name) const
{
    return shape_ && (shape_->index.contains(name) || shape_->index.contains(name.toUpper()));
}

// A name the result does not have throws, while a known name with no current row gives an invalid
// QVariant, just as NULL does.
QVariant Query::field(const QString& name) const
{
    if (shape_) {
        auto it = shape_->index.constFind(name);  // callers mostly use the upper-case name already
        if (it == shape_->index.constEnd()) it = shape_->index.constFind(name.toUpper());
        if (it != shape_->index.constEnd()) return field(*it);
    }
    throw DbError::client(QStringLiteral("Няма поле %1 в резултата").arg(name));
}

QVariant Query::field(int i) const
{
    // Out-of-range positions and a missing row give an invalid QVariant instead of an error.
    if (!hasRow_ || i < 0 || i >= row_.size()) return QVariant();
    return row_.at(i);
}

// Begins with the current row, so rows already passed are not included. If the connection was
// lost, next() throws and the caller gets no shortened list.
std::vector<QVariantList> Query::fetchAll()
{
    std::vector<QVariantList> rows;
    while (!eof()) {
        rows.push_back(row_);
        next();
    }
    // The cursor and statement are given back at once instead of waiting for the destructor; field
    // names remain available.
    close();
    return rows;
}

}  // namespace quorvel::db
