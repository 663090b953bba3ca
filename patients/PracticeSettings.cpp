/*
 * Holds the practice's settings between reading and writing. load() asks Firebird's system tables
 * for the columns of COMMONDATA and keeps columns_, stored_ and buffer_ in step, so that one index
 * means the same column in all three. The column setters change only buffer_; isModified()
 * compares it with stored_, and save() writes the row from buffer_ and then makes stored_ equal to
 * it. The static functions that take a TDataModule1 need no load(): they query the database
 * directly. All queries share the one result CommQu, so each result must be read before the next
 * query runs.
 */
#include "patients/PracticeSettings.h"

#include <QLocale>
#include <QtGlobal>
#include <cmath>
#include <exception>

#include "platform/core/SecretBox.h"
#include "platform/text/Decimal.h"
#include "platform/text/Formats.h"
#include "shell/DataModule1.h"

namespace quorvel {

namespace {

// Firebird keeps unquoted identifiers in capitals and load() looks this name up by an exact
// comparison, so it must stay in capitals.
const QString kTable = QStringLiteral("COMMONDATA");
const QString kPrintPrev = QStringLiteral("PRINT_PREV");
const QString kProxyPassword = QStringLiteral("PROXY_PASSWORD");
const QString kStartDeiDate = QStringLiteral("START_DEI_DATE");

// Firebird's codes of the declared column types (RDB$FIELDS.RDB$FIELD_TYPE).
enum FieldType { Short = 7, Long = 8, Float = 10, Date = 12, Text = 14, Int64 = 16, Double = 27, Varying = 37, Blob = 261 };

// A quoted identifier is case-sensitive in Firebird, so the name must be spelt as the system
// tables give it. A quote inside is doubled: A"B becomes "A""B".
QString quoted(const QString& identifier)
{
    return QLatin1Char('"') + QString(identifier).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

// Gives 1 for n of nought or less, so a column whose digits are all decimals gets the limit 1.
double power10(int n)
{
    double r = 1;
    for (int i = 0; i < n; ++i) r *= 10;
    return r;
}

// Turns one row of the system tables into the rules that normalised(), setFromText() and
// displayText() follow. Firebird stores the decimal places of a NUMERIC as a negative scale on an
// integer type, so the scale is what tells a decimal from a whole number.
PracticeSettings::Column describe(const QString& name, int type, int scale, int precision, int charLength, int subType)
{
    using Kind = PracticeSettings::Kind;
    PracticeSettings::Column c;
    c.name = name;
    switch (type) {
    case Short:
    case Long:
    case Int64: {
        const double typeLimit = type == Short ? 32767.0 : type == Long ? 2147483647.0 : 9.2e18;
        if (scale < 0) {
            c.kind = Kind::Decimal;
            c.scale = -scale;
            // NUMERIC(9,2) has scale -2 and precision 9: seven digits stay before the point and
            // the limit is 10000000, itself not allowed. Without a precision the integer type's
            // range is scaled down instead: a Short with two decimals gives 327.67.
            c.limit = precision > 0 ? power10(precision - c.scale) : typeLimit / power10(c.scale);
        } else {
            c.kind = Kind::Integer;
            c.limit = typeLimit;
        }
        break;
    }
    case Float:
    case Double:
        c.kind = Kind::Decimal;
        // The scale stays 0 here and means nothing; this flag tells the other methods not to round
        // to it.
        c.floating = true;
        c.limit = 1e300;
        break;
    case Date:
        c.kind = Kind::Date;
        break;
    case Text:
    case Varying:
        c.kind = Kind::Text;
        c.maxLength = charLength;
        break;
    case Blob:
        // Sub-type 1 is a text blob; its maxLength stays 0, which setFromText() takes as no limit.
        // Other blobs cannot be edited as text but still travel through the buffer, because save()
        // writes every column.
        c.kind = subType == 1 ? Kind::Text : Kind::Other;
        break;
    default:
        c.kind = Kind::Other;
        break;
    }
    return c;
}

// Covers both forms of no value: a QVariant that holds nothing and a typed null, as a database
// driver may return for NULL.
bool isEmptyValue(const QVariant& v) { return !v.isValid() || v.isNull(); }

// A decimal text ("." as its point) rounded to the column's decimals, half away from nought, as the double that
// the column's exact value binds as; nothing for a text that is no number.
std::optional<double> fixedPoint(const QString& text, int scale)
{
    const std::optional<text::Decimal> d = text::Decimal::parse(text, QStringLiteral("."));
    if (!d) return std::nullopt;
    return d->rounded(scale).toDouble();
}

}  // namespace

// Only a reference is kept, so the data module must outlive this object.
PracticeSettings::PracticeSettings(TDataModule1& dm) : dm_(dm) {}

// Must run before the buffer is used, since without columns every name is unknown. Running it
// again drops edits that were not saved.
void PracticeSettings::load()
{
    columns_.clear();
    stored_.clear();
    buffer_.clear();
    rowExists_ = false;

    // The columns in the row's order: the whole-row statement names every one of them, also those a schema
    // upgrade added later.
    if (!dm_.CommonQuery(QStringLiteral("SELECT RF.RDB$FIELD_NAME AS FNAME, F.RDB$FIELD_TYPE AS FTYPE, "
                                        "F.RDB$FIELD_SCALE AS FSCALE, F.RDB$FIELD_PRECISION AS FPREC, "
                                        "F.RDB$CHARACTER_LENGTH AS FCHARS, F.RDB$FIELD_SUB_TYPE AS FSUB "
                                        "FROM RDB$RELATION_FIELDS RF JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
                                        "WHERE RF.RDB$RELATION_NAME = ? ORDER BY RF.RDB$FIELD_POSITION"),
                         {kTable}))
        return;
    for (; !dm_.CommQu.eof(); dm_.CommQu.next()) {
        // System names may come padded with blanks; untrimmed they would match no name in
        // indexOf() and would be quoted with their blanks in save().
        columns_.push_back(describe(dm_.CommQu.field("FNAME").toString().trimmed(), dm_.CommQu.field("FTYPE").toInt(),
                                    dm_.CommQu.field("FSCALE").toInt(), dm_.CommQu.field("FPREC").toInt(),
                                    dm_.CommQu.field("FCHARS").toInt(), dm_.CommQu.field("FSUB").toInt()));
    }

    // Every column gets an entry before the row is read, so the indexes hold even when the table
    // has no row.
    for (size_t i = 0; i < columns_.size(); ++i) stored_.append(QVariant());
    if (dm_.CommonQuery(QStringLiteral("SELECT * FROM COMMONDATA")) && !dm_.CommQu.eof()) {
        rowExists_ = true;
        for (int i = 0; i < static_cast<int>(columns_.size()); ++i)
            stored_[i] = normalised(i, dm_.CommQu.field(columns_[static_cast<size_t>(i)].name));
    }
    // Both lists start out equal and already normalised, so isModified() is false until a setter
    // changes something.
    buffer_ = stored_;

    storedArxPath_ = QVariant();
    if (dm_.CommonQuery(QStringLiteral("SELECT ARX_PATH FROM SECPARAM")) && !dm_.CommQu.eof())
        storedArxPath_ = dm_.CommQu.field("ARX_PATH");
    arxPath_ = storedArxPath_;
}

int PracticeSettings::indexOf(const QString& name) const
{
    for (size_t i = 0; i < columns_.size(); ++i)
        if (columns_[i].name.compare(name, Qt::CaseInsensitive) == 0) return static_cast<int>(i);
    return -1;
}

// The pointer leads into columns_ and is valid only until the next load().
const PracticeSettings::Column* PracticeSettings::column(const QString& name) const
{
    const int i = indexOf(name);
    return i < 0 ? nullptr : &columns_[static_cast<size_t>(i)];
}

// Brings read and assigned values to one type for each kind, so that sameValue() sees a difference
// only where the content differs. NULL in any form becomes an invalid QVariant.
QVariant PracticeSettings::normalised(int index, const QVariant& v) const
{
    if (isEmptyValue(v)) return QVariant();
    const Column& c = columns_[static_cast<size_t>(index)];
    switch (c.kind) {
    case Kind::Text:
        return v.toString();
    case Kind::Integer:
        return QVariant(v.toLongLong());
    case Kind::Decimal: {
        const double d = v.toDouble();
        if (c.floating) return d;
        // The value the column will hold, so that comparisons are exact: rounded in decimal, half away from nought,
        // from the decimal the double was typed as (0.285 is 0.285, not the binary 0.28499...).
        const std::optional<text::Decimal> exact = text::Decimal::fromDouble(d);
        return exact ? exact->rounded(c.scale).toDouble() : d;
    }
    case Kind::Date:
        // A date may arrive with a time of day, which is dropped so that it cannot count as a
        // change.
        return v.typeId() == QMetaType::QDateTime ? QVariant(v.toDateTime().date()) : QVariant(v.toDate());
    case Kind::Other:
        break;
    }
    return v;
}

// An unknown name and a NULL column both give an invalid QVariant; column() tells them apart.
QVariant PracticeSettings::value(const QString& name) const
{
    const int i = indexOf(name);
    return i < 0 ? QVariant() : buffer_.at(i);
}

QVariant PracticeSettings::storedValue(const QString& name) const
{
    const int i = indexOf(name);
    return i < 0 ? QVariant() : stored_.at(i);
}

// Length and range are checked only in setFromText(); a value given here is just normalised.
void PracticeSettings::setValue(const QString& name, const QVariant& value)
{
    const int i = indexOf(name);
    if (i < 0) {
        qWarning("PracticeSettings: no column %s in COMMONDATA", qPrintable(name));
        return;
    }
    buffer_[i] = normalised(i, value);
}

bool PracticeSettings::setFromText(const QString& name, const QString& text)
{
    const int i = indexOf(name);
    if (i < 0) return false;
    const Column& c = columns_[static_cast<size_t>(i)];
    const QString t = text.trimmed();

    // A case that settles the matter returns. An empty number or date breaks out instead and
    // reaches the clearing code below the switch.
    switch (c.kind) {
    case Kind::Text:
        // The untrimmed text is measured and stored, because blanks at its ends belong to the
        // value.
        if (c.maxLength > 0 && text.size() > c.maxLength) return false;
        buffer_[i] = text;  // a cleared text is the empty text
        return true;
    case Kind::Integer: {
        if (t.isEmpty()) break;
        bool ok = false;
        const qlonglong n = t.toLongLong(&ok);
        // For a Short column 32767 is taken and 32768 refused.
        if (!ok || std::fabs(static_cast<double>(n)) > c.limit) return false;
        buffer_[i] = n;
        return true;
    }
    case Kind::Decimal: {
        if (t.isEmpty()) break;
        // Read as an exact decimal, as the price-list import and the statements read a price: 0,285 is 0,29.
        const QString point = QString(t).replace(QLatin1Char(','), QLatin1Char('.'));
        const std::optional<double> v = fixedPoint(point, c.floating ? text::Decimal::kDecimals : c.scale);
        // The limit is checked after rounding. In a NUMERIC(4,2) column, whose limit is 100,
        // 99,994 becomes 99.99 and is taken, while 99,995 becomes 100.00 and is refused.
        if (!v || !std::isfinite(*v) || std::fabs(*v) >= c.limit) return false;
        buffer_[i] = *v;
        return true;
    }
    case Kind::Date: {
        if (t.isEmpty()) break;
        QDate d = text::parseShortDate(t);
        // The ISO form, such as 2024-03-05, is tried only when the short form fails.
        if (!d.isValid()) d = QDate::fromString(t, Qt::ISODate);
        if (!d.isValid()) return false;
        buffer_[i] = d;
        return true;
    }
    case Kind::Other:
        return false;
    }
    // A cleared number or date is no value at all, not the one it had before.
    buffer_[i] = QVariant();
    return true;
}

QString PracticeSettings::displayText(const QString& name) const
{
    const int i = indexOf(name);
    if (i < 0) return QString();
    const QVariant& v = buffer_.at(i);
    if (isEmptyValue(v)) return QString();
    const Column& c = columns_[static_cast<size_t>(i)];
    switch (c.kind) {
    case Kind::Integer:
        return QString::number(v.toLongLong());
    case Kind::Decimal: {
        // Fifteen significant digits hide the binary tail of a floating value, so 0.1 shows as
        // 0.1. A NUMERIC shows all its decimals: 0.5 with scale 2 is 0.50.
        const QString s = c.floating ? QString::number(v.toDouble(), 'g', 15) : QString::number(v.toDouble(), 'f', c.scale);
        return QString(s).replace(QLatin1Char('.'), QLocale().decimalPoint());
    }
    case Kind::Date:
        return text::shortDate(v.toDate());
    default:
        return v.toString();
    }
}

bool PracticeSettings::switchTicked(const QString& name) const
{
    const QVariant v = value(name);
    // A stored 2 or NULL ticks this switch, but leaves any other switch unticked.
    if (name.compare(kPrintPrev, Qt::CaseInsensitive) == 0) return isEmptyValue(v) || v.toLongLong() != 0;
    return !isEmptyValue(v) && v.toLongLong() == 1;
}

void PracticeSettings::setSwitch(const QString& name, bool ticked) { setValue(name, ticked ? 1 : 0); }

QString PracticeSettings::proxyPassword() const { return openProxyPassword(value(kProxyPassword)); }

bool PracticeSettings::setProxyPassword(const QString& plain)
{
    const Column* c = column(kProxyPassword);
    if (!c) return false;
    const QString current = value(kProxyPassword).toString();
    if (plain.isEmpty()) {
        // NULL is left as it is: writing an empty text over it would count as a change and make
        // save() write the row.
        if (!current.isEmpty()) setValue(kProxyPassword, QString());
        return true;
    }
    // The same password already sealed is left alone: a new nonce would count as a change.
    if (SecretBox::isSealed(current) && proxyPassword() == plain) return true;
    try {
        const QString sealed = SecretBox::seal(plain);
        // The sealed text is what the column must hold, so its length is checked, not that of the
        // password.
        if (c->maxLength > 0 && sealed.size() > c->maxLength) return false;
        setValue(kProxyPassword, sealed);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// NULL equals only NULL; a number column going from NULL to 0 is a change.
bool PracticeSettings::sameValue(const Column& c, const QVariant& a, const QVariant& b)
{
    if (isEmptyValue(a) || isEmptyValue(b)) return isEmptyValue(a) && isEmptyValue(b);
    switch (c.kind) {
    case Kind::Text:
        return a.toString() == b.toString();
    case Kind::Integer:
        return a.toLongLong() == b.toLongLong();
    case Kind::Decimal:
        // Exact comparison works because both sides were rounded to the column's decimals in the
        // same way.
        return a.toDouble() == b.toDouble();
    case Kind::Date:
        return a.toDate() == b.toDate();
    case Kind::Other:
        break;
    }
    return a == b;
}

bool PracticeSettings::isModified() const
{
    for (size_t i = 0; i < columns_.size(); ++i)
        if (!sameValue(columns_[i], stored_.at(static_cast<int>(i)), buffer_.at(static_cast<int>(i)))) return true;
    return false;
}

bool PracticeSettings::isArchivePathModified() const
{
    // NULL is handled first because toString() would turn it into an empty text and hide the
    // difference.
    if (isEmptyValue(arxPath_) || isEmptyValue(storedArxPath_)) return isEmptyValue(arxPath_) != isEmptyValue(storedArxPath_);
    return arxPath_.toString() != storedArxPath_.toString();
}

// The two tables are written one after the other and independently. If SECPARAM fails, COMMONDATA
// is already written and stored_ updated, so a second call tries only the folder again.
bool PracticeSettings::save(const QDate& shownStartDate)
{
    if (!columns_.empty() && isModified()) {
        // This comes after isModified() was asked, so a different date in the picker alone causes
        // no write.
        if (shownStartDate.isValid() && indexOf(kStartDeiDate) >= 0) setValue(kStartDeiDate, shownStartDate);

        // A password still held in clear from an older row is protected now. When it cannot be (no key can be
        // kept, or the sealed text would not fit the column) it stays as it was rather than being lost.
        const QString password = value(kProxyPassword).toString();
        if (!password.isEmpty() && !SecretBox::isSealed(password)) setProxyPassword(password);

        QStringList names;
        // Names and buffer_ follow the same column order, which is what matches each value to its
        // placeholder.
        for (const Column& c : columns_) names << quoted(c.name);
        QString sql;
        // The separator carries the placeholder of the name before it and the ending that of the
        // last one: A and B give "A" = ?, "B" = ?.
        if (rowExists_) {
            // The table holds one row: the statement has no condition and sets every column.
            sql = QStringLiteral("UPDATE COMMONDATA SET ") + names.join(QStringLiteral(" = ?, ")) + QStringLiteral(" = ?");
        } else {
            // A database that lost its row gets it back rather than an update that changes nothing.
            QStringList marks;
            for (qsizetype i = 0; i < names.size(); ++i) marks << QStringLiteral("?");
            sql = QStringLiteral("INSERT INTO COMMONDATA (") + names.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (") +
                  marks.join(QStringLiteral(", ")) + QStringLiteral(")");
        }
        // On failure stored_ keeps the old row, so the edits still count as modified and a later
        // save() tries them again.
        if (!dm_.CommonQuery(sql, buffer_)) return false;
        stored_ = buffer_;
        rowExists_ = true;
        // Only a table in the Browse state is reloaded; in any other state it is left alone.
        if (dm_.Nastroiki.state() == db::Table::State::Browse) dm_.Nastroiki.refresh();
    }

    if (isArchivePathModified()) {
        if (!dm_.CommonQuery(QStringLiteral("UPDATE SECPARAM SET ARX_PATH = ?"), {arxPath_})) return false;
        // The update has no condition, so no affected row means that SECPARAM is empty and needs
        // an insert. The count must be read before the next query replaces the result.
        if (dm_.CommQu.rowsAffected() == 0 &&
            !dm_.CommonQuery(QStringLiteral("INSERT INTO SECPARAM (ARX_PATH) VALUES (?)"), {arxPath_}))
            return false;
        storedArxPath_ = arxPath_;
        if (dm_.SecParam.state() == db::Table::State::Browse) dm_.SecParam.refresh();
    }
    return true;
}

QString PracticeSettings::openProxyPassword(const QVariant& stored)
{
    if (isEmptyValue(stored)) return QString();
    return SecretBox::open(stored.toString()).value_or(QString());
}

// " 8080 " gives 8080; 0, 70000, a word or NULL all give 0.
int PracticeSettings::proxyPort(const QVariant& stored)
{
    bool ok = false;
    const int port = stored.toString().trimmed().toInt(&ok, 10);
    return ok && port >= 1 && port <= 65535 ? port : 0;
}

// A stored 0 is a value and stays 0; only an empty or non-numeric one becomes 20.
int PracticeSettings::spacingMinutes(const QVariant& stored)
{
    if (isEmptyValue(stored)) return 20;
    bool ok = false;
    const int minutes = stored.toString().trimmed().toInt(&ok);
    return ok ? minutes : 20;
}

// Reads the row in the database, so unsaved edits of a settings buffer have no effect. A failed
// query or a missing row leaves the host empty, and inUse() is then false.
PracticeSettings::Proxy PracticeSettings::readProxy(TDataModule1& dm)
{
    Proxy p;
    if (!dm.CommonQuery(QStringLiteral("SELECT PROXY_SERVER, PROXY_PORT, PROXY_USER, PROXY_PASSWORD FROM COMMONDATA")) ||
        dm.CommQu.eof())
        return p;
    p.port = proxyPort(dm.CommQu.field("PROXY_PORT"));
    if (p.port == 0) return p;  // no usable port: no proxy at all, whatever the host
    p.host = dm.CommQu.field("PROXY_SERVER").toString().trimmed();
    p.user = dm.CommQu.field("PROXY_USER").toString();
    p.password = openProxyPassword(dm.CommQu.field("PROXY_PASSWORD"));
    return p;
}

// A failed query, a missing row and a value that cannot be opened all end as an empty text, with
// no way to tell them apart.
QString PracticeSettings::proxyPassword(TDataModule1& dm)
{
    if (!dm.CommonQuery(QStringLiteral("SELECT PROXY_PASSWORD FROM COMMONDATA")) || dm.CommQu.eof()) return QString();
    return openProxyPassword(dm.CommQu.field("PROXY_PASSWORD"));
}

// A failed query gives an empty list, the same as an empty table.
std::vector<std::pair<QString, QString>> PracticeSettings::rzokCodes(TDataModule1& dm)
{
    std::vector<std::pair<QString, QString>> out;
    if (!dm.CommonQuery(QStringLiteral("SELECT RZOK_COD, RZOK_NAME FROM RZOKCODES ORDER BY RZOK_NAME"))) return out;
    for (; !dm.CommQu.eof(); dm.CommQu.next())
        out.emplace_back(dm.CommQu.field("RZOK_COD").toString().trimmed(), dm.CommQu.field("RZOK_NAME").toString());
    return out;
}

QStringList PracticeSettings::mkbGroups(TDataModule1& dm)
{
    QStringList out;
    if (!dm.CommonQuery(QStringLiteral("SELECT GROUP_NAME FROM MKB_GROUP ORDER BY GROUP_NAME"))) return out;
    for (; !dm.CommQu.eof(); dm.CommQu.next()) {
        const QString name = dm.CommQu.field("GROUP_NAME").toString();
        // A NULL name reads as an empty text and is left out too.
        if (!name.isEmpty()) out << name;
    }
    return out;
}

}  // namespace quorvel
