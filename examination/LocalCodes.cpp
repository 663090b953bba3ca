#include "examination/LocalCodes.h"

#include <QColor>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>

#include "platform/office/OfficeLibraries.h"

#include "platform/localdb/LocalTable.h"
#include "shell/LocalCache.h"

namespace quorvel {

namespace localcodes {

namespace {

const QString kCodes = QStringLiteral("LockMkb.db");
const QString kGroups = QStringLiteral("LoMKBGr.db");

QString text(const QVariant& v) { return v.isNull() ? QString() : v.toString().trimmed(); }

}  // namespace

std::vector<QVariantList> select(const QString& fileName, const QString& sql, const QVariantList& params)
{
    const localcache::Mirror* m = localcache::mirror(fileName);
    if (!m) throw localdb::LocalError(QStringLiteral("непознат файл ") + fileName);
    localdb::LocalTable table;
    QString why;
    if (!table.open(localcache::cachePath(fileName), m->local, localdb::OpenMode::Shared, &why))
        throw localdb::LocalError(why);
    std::vector<QVariantList> rows;
    {
        QSqlQuery q(table.database());
        q.setForwardOnly(true);
        if (!q.prepare(sql)) throw localdb::LocalError(fileName + QStringLiteral(": ") + q.lastError().text());
        for (const QVariant& p : params) q.addBindValue(p);
        if (!q.exec()) throw localdb::LocalError(fileName + QStringLiteral(": ") + q.lastError().text());
        const int n = q.record().count();
        while (q.next()) {
            QVariantList row;
            row.reserve(n);
            for (int i = 0; i < n; ++i) row << q.value(i);
            rows.push_back(std::move(row));
        }
    }
    table.close();
    return rows;
}

QDateTime stamp(const QString& fileName)
{
    const QFileInfo info(localcache::cachePath(fileName));
    return info.exists() ? info.lastModified() : QDateTime();
}

std::vector<MkbGroupRow> topGroups()
{
    std::vector<MkbGroupRow> out;
    for (const QVariantList& r : select(kGroups,
                                        QStringLiteral("SELECT GROUP_ID, GROUP_NAME, IN_GROUP FROM LoMKBGr "
                                                       "WHERE ACTIVE_GR = ? ORDER BY rowid"),
                                        {kActiveFlag})) {
        if (r[0].isNull() || r[1].isNull() || r[2].isNull() || r[2].toInt() != -1) continue;
        out.push_back({r[0].toInt(), text(r[1])});
    }
    return out;
}

std::vector<MkbGroupRow> childGroups(int groupId)
{
    std::vector<MkbGroupRow> out;
    for (const QVariantList& r : select(kGroups,
                                        QStringLiteral("SELECT GROUP_ID, GROUP_NAME FROM LoMKBGr WHERE IN_GROUP = ? "
                                                       "ORDER BY rowid"),
                                        {groupId})) {
        if (r[0].isNull() || r[1].isNull()) continue;
        out.push_back({r[0].toInt(), text(r[1])});
    }
    return out;
}

std::vector<MkbRow> codesOfGroup(int groupId)
{
    std::vector<MkbRow> out;
    for (const QVariantList& r : select(kCodes,
                                        QStringLiteral("SELECT MKB_ID, MKB_CODE, DESEAS_NAME, GROUP_ID FROM LockMkb "
                                                       "WHERE GROUP_ID = ? ORDER BY rowid"),
                                        {groupId})) {
        if (r[0].isNull() || r[1].isNull() || r[2].isNull()) continue;
        out.push_back({r[0].toInt(), text(r[1]), text(r[2]), r[3]});
    }
    return out;
}

NamePattern::NamePattern(const QString& likePattern)
{
    QString expression = QStringLiteral("^");
    QString literal;
    const auto flush = [&] {
        expression += QRegularExpression::escape(literal.toCaseFolded());
        literal.clear();
    };
    for (qsizetype i = 0; i < likePattern.size(); ++i) {
        const QChar c = likePattern.at(i);
        if (c == QLatin1Char('\\') && i + 1 < likePattern.size()) {
            literal += likePattern.at(++i);
        } else if (c == QLatin1Char('%')) {
            flush();
            expression += QStringLiteral(".*");
        } else if (c == QLatin1Char('_')) {
            flush();
            expression += QLatin1Char('.');
        } else {
            literal += c;
        }
    }
    flush();
    expression += QLatin1Char('$');
    re_.setPattern(expression);
    re_.setPatternOptions(QRegularExpression::DotMatchesEverythingOption);
    re_.optimize();
}

bool NamePattern::matches(const QString& name) const { return matchesFolded(name.toCaseFolded()); }

bool NamePattern::matchesFolded(const QString& foldedName) const { return re_.match(foldedName).hasMatch(); }

namespace {

// The active diagnoses in the cache's order, each name also folded for the comparison.
struct NameIndex {
    std::vector<MkbRow> rows;
    std::vector<QString> folded;
    QString path;
    QDateTime stamp;
    qint64 size = -1;
};

const NameIndex& nameIndex()
{
    static NameIndex index;
    const QString path = localcache::cachePath(kCodes);
    const QFileInfo info(path);
    const QDateTime stamp = info.exists() ? info.lastModified() : QDateTime();
    if (stamp.isValid() && index.stamp == stamp && index.path == path && index.size == info.size()) return index;
    NameIndex fresh;
    for (const QVariantList& r : select(kCodes,
                                        QStringLiteral("SELECT MKB_ID, DESEAS_NAME, MKB_CODE FROM LockMkb "
                                                       "WHERE ACTIVE_MKB = ? ORDER BY rowid"),
                                        {kActiveFlag})) {
        fresh.rows.push_back({r[0], text(r[2]), text(r[1]), {}});
        fresh.folded.push_back(text(r[1]).toCaseFolded());
    }
    fresh.path = path;
    fresh.stamp = stamp;
    fresh.size = info.size();
    index = std::move(fresh);
    return index;
}

}  // namespace

std::vector<MkbRow> searchByName(const QString& pattern)
{
    const NamePattern match(pattern);
    const NameIndex& index = nameIndex();
    std::vector<MkbRow> out;
    for (size_t i = 0; i < index.rows.size(); ++i)
        if (match.matchesFolded(index.folded[i])) out.push_back(index.rows[i]);
    return out;
}

std::vector<Item> items(const QString& fileName, const QString& keyColumn, const QString& textColumn,
                        const QString& condition, const QVariantList& params)
{
    // Column names and the condition are the program's own text; values travel as parameters.
    QString sql = QStringLiteral("SELECT %1, %2 FROM %3").arg(keyColumn, textColumn, QFileInfo(fileName).completeBaseName());
    if (!condition.isEmpty()) sql += QStringLiteral(" WHERE ") + condition;
    sql += QStringLiteral(" ORDER BY ") + textColumn;
    std::vector<Item> out;
    for (const QVariantList& r : select(fileName, sql, params)) {
        if (r[0].isNull()) continue;
        out.push_back({r[0], text(r[1])});
    }
    return out;
}

}  // namespace localcodes

// ---------------------------------------------------------------------------------------------------------

namespace {

// The latest reading of the cache in each order; a window opened after it, with the cache file unchanged, takes
// it as it is.
struct CachedReading {
    std::shared_ptr<const TMkbQuery::Reading> reading;
    QString path;
    QDateTime stamp;
};

CachedReading& cachedReading(TMkbQuery::Order order)
{
    static CachedReading cached[2];
    return cached[order == TMkbQuery::Order::ByCode ? 0 : 1];
}

bool asciiSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Decodes well-formed UTF-8 of one, two and three bytes (the whole of Cyrillic and Latin) into out; nullptr for
// anything else (four-byte sequences, bytes that are not UTF-8, a byte order mark at the start, which Qt drops),
// which the caller hands to QString::fromUtf8 so that every such text reads exactly as Qt reads it.
char16_t* decodeCommonUtf8(const unsigned char* p, const unsigned char* end, char16_t* out)
{
    const unsigned char* const start = p;
    while (p < end) {
        const unsigned c = *p;
        if (c < 0x80) {
            *out++ = char16_t(c);
            ++p;
        } else if (c >= 0xC2 && c <= 0xDF) {
            if (end - p < 2 || (p[1] & 0xC0) != 0x80) return nullptr;
            *out++ = char16_t(((c & 0x1F) << 6) | (p[1] & 0x3F));
            p += 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            if (end - p < 3 || (p[1] & 0xC0) != 0x80 || (p[2] & 0xC0) != 0x80) return nullptr;
            const unsigned u = ((c & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F);
            if (u < 0x800 || (u >= 0xD800 && u <= 0xDFFF) || (u == 0xFEFF && p == start)) return nullptr;
            *out++ = char16_t(u);
            p += 3;
        } else {
            return nullptr;
        }
    }
    return out;
}

// The texts of one reading, decoded straight from SQLite's UTF-8 into a few large blocks that the strings share
// (each string holds a reference to its block), so that 24,000 texts cost a handful of allocations instead of
// one each, and letting go of an old reading frees a handful of blocks. Each text ends with a terminating zero
// in its block, as every QString's data does. A string taken from the list and changed later detaches as any
// shared string does; one that outlives the list keeps its block alive.
class TextBlocks {
public:
    // The bytes without the padding of fixed-width columns, as one string. White space is trimmed on the
    // bytes before they are decoded, so the usual text is decoded once and never copied; other white space
    // than ASCII's (a no-break space) is taken off the decoded text, as QString::trimmed would.
    QString take(const char* p, qsizetype n)
    {
        qsizetype begin = 0;
        while (begin < n && asciiSpace(p[begin])) ++begin;
        while (n > begin && asciiSpace(p[n - 1])) --n;
        if (n == begin) return QStringLiteral("");
        // UTF-8 never takes fewer bytes than UTF-16 takes characters; one more for the terminating zero.
        const qsizetype need = n - begin + 1;
        if (need > left_) startBlock(need);
        char16_t* const start = next_;
        const auto* bytes = reinterpret_cast<const unsigned char*>(p);
        char16_t* end = decodeCommonUtf8(bytes + begin, bytes + n, start);
        if (!end) {
            const QString rare = QString::fromUtf8(p + begin, n - begin);
            end = std::copy_n(reinterpret_cast<const char16_t*>(rare.constData()), rare.size(), start);
        }
        char16_t* first = start;
        char16_t* last = end;
        while (first < last && QChar(*first).isSpace()) ++first;
        while (last > first && QChar(last[-1]).isSpace()) --last;
        *last = u'\0';
        next_ = last + 1;
        left_ -= next_ - start;
        if (first == last) return QStringLiteral("");
        block_.d_ptr()->ref();
        return QString(QString::DataPointer(block_.d_ptr(), first, last - first));
    }

private:
    void startBlock(qsizetype need)
    {
        block_ = QString::DataPointer(QTypedArrayData<char16_t>::allocate(std::max(need, kBlock)));
        next_ = block_.data();
        left_ = block_.constAllocatedCapacity();
    }

    static constexpr qsizetype kBlock = 32 * 1024;  // characters: the full code list fills about twenty
    QString::DataPointer block_;  // the block being filled; this holds one reference of its own
    char16_t* next_ = nullptr;
    qsizetype left_ = 0;
};

// A text column as the list shows it: without the padding of fixed-width columns; null stays null.
QString trimmedText(const office::Sqlite& q, sqlite3_stmt* st, int column, TextBlocks& texts)
{
    const auto* p = reinterpret_cast<const char*>(q.sqlite3_column_text(st, column));
    if (!p) return {};
    return texts.take(p, q.sqlite3_column_bytes(st, column));
}

QVariant value(const office::Sqlite& q, sqlite3_stmt* st, int column, TextBlocks& texts)
{
    switch (q.sqlite3_column_type(st, column)) {
    case SQLITE_NULL:
        return {};
    case SQLITE_INTEGER:
        return QVariant(qlonglong(q.sqlite3_column_int64(st, column)));
    case SQLITE_FLOAT:
        return QVariant(q.sqlite3_column_double(st, column));
    default:
        return QVariant(trimmedText(q, st, column, texts));
    }
}

// The active diagnoses of the cache file, straight from SQLite into the list's rows: the list is the largest
// thing a window reads when it opens, and one QVariant and one UTF-16 copy per cell through Qt SQL cost several
// times the read itself. False when the file cannot be read.
bool readActiveCodes(const QString& path, TMkbQuery::Order order, std::vector<MkbRow>& rows)
{
    const office::Sqlite* lib = office::sqliteOrNull();  // opened here on first use
    if (!lib) return false;  // unreadable like a missing file
    const office::Sqlite& q = *lib;
    sqlite3* db = nullptr;
    // Opened for writing, as every reader of the cache opens it, so that a journal an interrupted refill left
    // behind is played back before the read; never created.
    if (q.sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) !=
        SQLITE_OK) {
        q.sqlite3_close(db);
        return false;
    }
    q.sqlite3_busy_timeout(db, 1000);  // a refill being written is waited for a little, as every reader does
    // Nothing a file's schema names may run functions during the read, as for every other reader of the cache.
    q.sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    const QByteArray sql =
        QByteArrayLiteral("SELECT MKB_ID, MKB_CODE, DESEAS_NAME, GROUP_ID FROM LockMkb WHERE ACTIVE_MKB = ? ORDER BY ") +
        (order == TMkbQuery::Order::ByCode ? QByteArrayLiteral("MKB_CODE") : QByteArrayLiteral("DESEAS_NAME"));
    sqlite3_stmt* st = nullptr;
    bool ok = q.sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &st, nullptr) == SQLITE_OK;
    const QByteArray active = kActiveFlag.toUtf8();
    if (ok) ok = q.sqlite3_bind_text(st, 1, active.constData(), int(active.size()), SQLITE_STATIC) == SQLITE_OK;
    int step = SQLITE_DONE;
    TextBlocks texts;
    while (ok && (step = q.sqlite3_step(st)) == SQLITE_ROW) {
        if (q.sqlite3_column_type(st, 0) == SQLITE_NULL) continue;
        QString code = trimmedText(q, st, 1, texts);
        QString name = trimmedText(q, st, 2, texts);
        rows.push_back({QVariant(int(q.sqlite3_column_int64(st, 0))), std::move(code), std::move(name), value(q, st, 3, texts)});
    }
    ok = ok && step == SQLITE_DONE;
    q.sqlite3_finalize(st);
    q.sqlite3_close(db);
    return ok;
}

// The row of every key. A table indexed by the key costs one store a row where a hash costs an insert; it is taken
// when the keys leave few gaps, as a generator's keys do.
void indexKeys(TMkbQuery::Reading& reading)
{
    const size_t n = reading.rows.size();
    int low = 0, high = -1;
    for (size_t i = 1; i < n; ++i) {
        const int id = reading.rows[i].id.toInt();
        low = std::min(low, id);
        high = std::max(high, id);
    }
    if (low >= 0 && size_t(high) < 4 * n + 1024) {
        reading.rowOfSmallId.assign(size_t(high) + 1, 0);
        for (size_t i = 1; i < n; ++i) reading.rowOfSmallId[size_t(reading.rows[i].id.toInt())] = int(i);
        return;
    }
    reading.rowOfId.reserve(qsizetype(n));
    for (size_t i = 1; i < n; ++i) reading.rowOfId.insert(reading.rows[i].id.toInt(), int(i));
}

std::shared_ptr<const TMkbQuery::Reading> readList(TMkbQuery::Order order, const QDateTime& stamp)
{
    CachedReading& cached = cachedReading(order);
    const QString path = localcache::cachePath(QStringLiteral("LockMkb.db"));
    if (cached.reading && stamp.isValid() && cached.stamp == stamp && cached.path == path) return cached.reading;
    auto reading = std::make_shared<TMkbQuery::Reading>();
    reading->rows.reserve(16384);
    reading->rows.push_back({});
    if (!QFileInfo::exists(path) || !readActiveCodes(path, order, reading->rows)) {
        // No cache yet, or one that cannot be read: the boxes offer nothing, and the next opening reads again.
        auto none = std::make_shared<TMkbQuery::Reading>();
        none->rows.push_back({});
        return none;
    }
    // SQLite orders text by its code points, every capital before every small letter ("Болест на Паркинсон"
    // before "Болест на аорта"); names are listed as the alphabet has them, whatever their case.
    if (order == TMkbQuery::Order::ByName)
        std::stable_sort(reading->rows.begin() + 1, reading->rows.end(), [](const MkbRow& a, const MkbRow& b) {
            return a.name.compare(b.name, Qt::CaseInsensitive) < 0;
        });
    indexKeys(*reading);
    if (stamp.isValid()) cached = {reading, path, stamp};
    return reading;
}

}  // namespace

TMkbQuery::TMkbQuery(QObject* parent) : QAbstractTableModel(parent)
{
    setObjectName(QStringLiteral("MKBQu"));
    auto empty = std::make_shared<Reading>();
    empty->rows.push_back({});
    reading_ = empty;
}

bool TMkbQuery::reopen(Order order)
{
    beginResetModel();
    inactive_.clear();  // a new reading may have them active again; the boxes ask for them anew
    order_ = order;
    stamp_ = localcodes::stamp(QStringLiteral("LockMkb.db"));
    reading_ = readList(order, stamp_);
    endResetModel();
    return reading_->rows.size() > 1 || stamp_.isValid();
}

void TMkbQuery::reopenIfChanged()
{
    if (localcodes::stamp(QStringLiteral("LockMkb.db")) != stamp_) reopen(order_);
}

int TMkbQuery::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(reading_->rows.size() + inactive_.size());
}

int TMkbQuery::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 2; }

QVariant TMkbQuery::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const MkbRow& r = rowAt(index.row());
    const bool inactive = isInactive(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole: return (index.column() == CodeColumn ? r.code : r.name) + (inactive ? kInactiveMark : QString());
    case Qt::ToolTipRole:
        if (inactive) return inactiveCodeHint(r);
        return r.id.isNull() ? QVariant() : QVariant(r.code + QStringLiteral("  ") + r.name);
    case Qt::ForegroundRole: return inactive ? QVariant(QColor(0xB0, 0x00, 0x00)) : QVariant();
    case Qt::UserRole: return r.id;
    default: return {};
    }
}

Qt::ItemFlags TMkbQuery::flags(const QModelIndex& index) const
{
    // Shown where a sheet holds it, never offered for a choice.
    if (index.isValid() && isInactive(index.row())) return Qt::ItemNeverHasChildren;
    return QAbstractTableModel::flags(index);
}

bool TMkbQuery::isInactive(int row) const { return row >= int(reading_->rows.size()) && row < rowCount(); }

int TMkbQuery::rowToShow(const QVariant& key)
{
    const int active = rowOfKey(key);
    if (active > 0 || key.isNull() || !key.isValid()) return active;
    bool ok = false;
    const int id = key.toInt(&ok);
    if (!ok) return 0;
    const int base = int(reading_->rows.size());
    for (size_t i = 0; i < inactive_.size(); ++i)
        if (inactive_[i].id.toInt() == id) return base + int(i);
    std::vector<QVariantList> found;
    try {
        found = localcodes::select(QStringLiteral("LockMkb.db"),
                                   QStringLiteral("SELECT MKB_ID, MKB_CODE, DESEAS_NAME, GROUP_ID FROM LockMkb WHERE MKB_ID = ?"),
                                   {id});
    } catch (const localdb::LocalError&) {
        return 0;  // no cache to ask: the box shows no code, as before the list could be read
    }
    if (found.empty()) return 0;
    const QVariantList& r = found.front();
    const auto text = [](const QVariant& v) { return v.isNull() ? QString() : v.toString().trimmed(); };
    const int row = rowCount();
    beginInsertRows({}, row, row);
    inactive_.push_back({id, text(r[1]), text(r[2]), r[3]});
    endInsertRows();
    return row;
}

QString inactiveCodeHint(const MkbRow& row)
{
    return QStringLiteral("%1  %2\nНеактивен код: списъкът МКБ-10 в сила вече не го съдържа. Листът го пази, както е "
                          "записан; за нов избор изберете активен код.")
        .arg(row.code, row.name);
}

int TMkbQuery::rowOfKey(const QVariant& key) const
{
    if (key.isNull() || !key.isValid()) return 0;
    return reading_->rowOf(key.toInt());
}

int TMkbQuery::Reading::rowOf(int id) const
{
    if (id >= 0 && size_t(id) < rowOfSmallId.size()) return rowOfSmallId[size_t(id)];
    return rowOfId.value(id, 0);
}

const MkbRow& TMkbQuery::rowAt(int row) const
{
    if (row < 0 || row >= rowCount()) return reading_->rows.front();
    const size_t active = reading_->rows.size();
    return size_t(row) < active ? reading_->rows[size_t(row)] : inactive_[size_t(row) - active];
}

std::optional<MkbRow> TMkbQuery::inactiveCode(const QString& code)
{
    std::vector<QVariantList> found;
    try {
        found = localcodes::select(QStringLiteral("LockMkb.db"),
                                   QStringLiteral("SELECT MKB_ID, MKB_CODE, DESEAS_NAME, GROUP_ID, ACTIVE_MKB FROM LockMkb "
                                                  "WHERE UPPER(TRIM(MKB_CODE)) = ?"),
                                   {code.trimmed().toUpper()});
    } catch (const localdb::LocalError&) {
        return std::nullopt;
    }
    const auto text = [](const QVariant& v) { return v.isNull() ? QString() : v.toString().trimmed(); };
    for (const QVariantList& r : found)
        if (text(r[4]) != kActiveFlag) return MkbRow{r[0], text(r[1]), text(r[2]), r[3]};
    return std::nullopt;
}

QVariant TMkbQuery::keyOfCode(const QString& code) const
{
    for (const MkbRow& r : reading_->rows)
        if (!r.id.isNull() && r.code == code) return r.id;
    return {};
}

}  // namespace quorvel
