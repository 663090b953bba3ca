/*
 * Holds one REPORTDATA row for editing and writes it back only if the database still holds what
 * was read. The read methods fill stored_ with the row as read and buffer_ with a copy; the
 * setters change buffer_ alone. write compares the locked row with stored_ and sends buffer_, and
 * accepted makes the buffer the new stored state. columns() fixes the order shared by the SQL
 * text, both lists and the comparison. A caller who uses write with its own transaction must
 * commit and then call accepted, as save does.
 */
#include "patients/ReportData.h"

#include <QStringList>

#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/text/Digits.h"

namespace quorvel {

namespace {

using Kind = ReportData::Kind;

// Joins the names in the order of columns(); a prefix of "R." gives "R.DOCT_ID, R.MEDZAV_NAME" and
// so on.
QString columnList(const QString& prefix = QString())
{
    QStringList names;
    for (const auto& c : ReportData::columns()) names << prefix + c.name;
    return names.join(QStringLiteral(", "));
}

// The limit of digits keeps the later toInt in range: at most 9 digits means at most 999999999,
// which fits a 32-bit int.
bool isWholeNumber(const QString& text, int maxDigits)
{
    return text.size() <= maxDigits && text::allAsciiDigits(text);
}

}  // namespace

const std::vector<ReportData::Column>& ReportData::columns()
{
    // The position of an entry is its index in stored_ and buffer_. DOCT_ID must stay first,
    // because readForDoctor and write use buffer_[0] for the doctor. For text the number is the
    // longest input setFromText accepts, for integers the most digits.
    static const std::vector<Column> cols = {
        {"DOCT_ID", Kind::Integer, 9, {}},
        {"MEDZAV_NAME", Kind::Text, 60, QStringLiteral("Лечеб. Завед.")},
        {"MEDZAV_REGNUM", Kind::Text, 10, QStringLiteral("Рег. ном. на леч. завед.")},
        {"UIN", Kind::Text, 10, QStringLiteral("УИН")},
        {"OBLAST", Kind::Text, 30, QStringLiteral("Област")},
        {"OBSHTINA", Kind::Text, 30, QStringLiteral("Община")},
        {"TOWN", Kind::Text, 30, QStringLiteral("Град")},
        {"STREET", Kind::Text, 40, QStringLiteral("Улица")},
        {"STREET_NUM", Kind::Integer, 9, QStringLiteral("Ул. N:")},
        {"HOUSE_COMPLEX", Kind::Text, 30, QStringLiteral("ж.к.")},
        {"BLOK", Kind::Text, 6, QStringLiteral("Блок")},
        {"ENTRANCE", Kind::Text, 6, QStringLiteral("Вх.")},
        {"ET", Kind::Integer, 9, QStringLiteral("Ет.")},
        {"APARTMENT", Kind::Text, 4, QStringLiteral("Ап.")},
        {"BANK_NAME", Kind::Text, 50, QStringLiteral("Банка")},
        {"BANK_CODE", Kind::Text, 10, QStringLiteral("Банков код")},
        {"ACCOUNT_NUM", Kind::Text, 34, QStringLiteral("I B A N")},
        {"BULSTAT", Kind::Text, 10, QStringLiteral("Булстат")},
        {"DAN_NUM", Kind::Text, 12, QStringLiteral("Данъчен N:")},  // a VAT number: "BG" and 9 or 10 digits
        {"MEDZAV_OWNER", Kind::Text, 50, QStringLiteral("Представляващ заведението")},
        {"REP_EGN", Kind::Text, 10, QStringLiteral("ЕГН")},
        {"SPECIALITY", Kind::Text, 30, QStringLiteral("Код на специалност")},
        {"VID_PRACT", Kind::Integer, 1, QStringLiteral("Индивидуална практика")},
        {"GR_PRACTIC", Kind::Integer, 1, QStringLiteral("Групова практика")},
        {"MED_CENTER", Kind::Integer, 1, QStringLiteral("Медицински център")},
        {"DIAG_CONSULT_CENTER", Kind::Integer, 1, QStringLiteral("Диагностично - консултативен център")},
    };
    return cols;
}

const ReportData::Column* ReportData::column(const QString& name)
{
    for (const auto& c : columns())
        if (c.name.compare(name, Qt::CaseInsensitive) == 0) return &c;
    return nullptr;
}

ReportData::ReportData(db::Database& db) : db_(db)
{
    // Both lists get one null value for each column, so they can be indexed before a row has been
    // read.
    stored_ = QVariantList(int(columns().size()));
    buffer_ = stored_;
}

// Gives -1 for an unknown name; value and storedValue then return an empty QVariant, setValue
// ignores the call and setFromText returns false.
int ReportData::indexOf(const QString& name) const
{
    const auto& cols = columns();
    for (size_t i = 0; i < cols.size(); ++i)
        if (cols[i].name.compare(name, Qt::CaseInsensitive) == 0) return int(i);
    return -1;
}

QString ReportData::changedElsewhereText()
{
    return QStringLiteral("Данните за отчетите са променени от друго работно място, докато ги редактирахте. "
                          "Промените Ви не са записани; прочетени са записаните данни.");
}

void ReportData::readWhere(db::Transaction& tra, const QString& condition, const QVariantList& params)
{
    // Key and values are cleared first, so when no row matches nothing of the previous row
    // remains. If several rows match, the one with the lowest RPDAT_ID is taken.
    key_ = QVariant();
    stored_ = QVariantList(int(columns().size()));
    const QVariantList row = db::firstRowValues(
        tra,
        QStringLiteral("SELECT FIRST 1 R.RPDAT_ID, %1 FROM REPORTDATA R WHERE %2 ORDER BY R.RPDAT_ID")
            .arg(columnList(QStringLiteral("R.")), condition),
        params);
    if (!row.isEmpty()) {
        key_ = row[0];
        // Shifted by one because RPDAT_ID stands before the listed columns: row[1] goes to
        // stored_[0], the DOCT_ID.
        for (int i = 0; i < stored_.size(); ++i) stored_[i] = row.value(i + 1);
    }
    buffer_ = stored_;
}

void ReportData::readForDoctor(db::Transaction& tra, int doctorId)
{
    readWhere(tra, QStringLiteral("R.DOCT_ID = ?"), {doctorId});
    // A missing row starts with the doctor already filled in, so that write can check for a
    // duplicate and the INSERT carries the id. Only the buffer gets it; stored_[0] stays null.
    if (isNew()) buffer_[0] = doctorId;
}

void ReportData::readForDoctor(int doctorId)
{
    db::Transaction tra(db_, db::TransactionParams::report());
    db::TransactionGuard guard(tra);
    readForDoctor(tra, doctorId);
}

// The doctor's own row comes first, then the practice's. A row found by the second search keeps
// the DOCT_ID it was stored with, null or of a missing doctor; it is not moved to doctorId here.
void ReportData::readForPage(db::Transaction& tra, int doctorId)
{
    if (doctorId > 0) {
        readWhere(tra, QStringLiteral("R.DOCT_ID = ?"), {doctorId});
        if (!isNew()) return;
    }
    // A row entered before there was a doctor record (or for a record that is gone) is the practice's own.
    readWhere(tra, QStringLiteral("R.DOCT_ID IS NULL OR NOT EXISTS (SELECT 1 FROM DOCTORS D WHERE D.PROFF_ID = R.DOCT_ID)"),
              {});
}

QVariant ReportData::value(const QString& name) const
{
    const int i = indexOf(name);
    return i < 0 ? QVariant() : buffer_[i];
}

QVariant ReportData::storedValue(const QString& name) const
{
    const int i = indexOf(name);
    return i < 0 ? QVariant() : stored_[i];
}

void ReportData::setValue(const QString& name, const QVariant& value)
{
    const int i = indexOf(name);
    if (i >= 0) buffer_[i] = value;
}

QString ReportData::displayText(const QString& name) const
{
    const QVariant v = value(name);
    return v.isNull() ? QString() : v.toString();
}

// Returns false and leaves the buffer as it was when the text does not fit. An emptied text column
// becomes an empty string, an emptied integer column becomes null. For a width of 9, "12" is
// stored as 12, while "12a" and "-1" are refused.
bool ReportData::setFromText(const QString& name, const QString& text)
{
    const int i = indexOf(name);
    if (i < 0) return false;
    const Column& c = columns()[i];
    const QString t = text.trimmed();
    if (c.kind == Kind::Text) {
        if (t.size() > c.width) return false;
        buffer_[i] = t;
        return true;
    }
    if (t.isEmpty()) {
        buffer_[i] = QVariant();
        return true;
    }
    if (!isWholeNumber(t, c.width)) return false;
    buffer_[i] = t.toInt();
    return true;
}

bool ReportData::ticked(const QString& name) const
{
    const QVariant v = value(name);
    return !v.isNull() && v.toInt() == 1;
}

void ReportData::setTicked(const QString& name, bool on) { setValue(name, on ? 1 : 0); }

// Null equals only null, so an empty string or a 0 against NULL counts as a difference. Integers
// are compared as numbers, so the same value held in different integer types still matches.
bool ReportData::same(const Column& c, const QVariant& a, const QVariant& b)
{
    if (a.isNull() || b.isNull()) return a.isNull() == b.isNull();
    if (c.kind == Kind::Integer) return a.toLongLong() == b.toLongLong();
    return a.toString() == b.toString();
}

// Neither commits nor changes key_, stored_ or buffer_. The key is parked in pendingKey_ until
// accepted is called, so after a rollback the object still describes the row as it was read.
ReportData::Outcome ReportData::write(db::Transaction& tra)
{
    const auto& cols = columns();
    db::Query q(db_, tra);
    if (isNew()) {
        // Another workstation may have entered this doctor's row since ours was read as missing.
        const QVariant doctor = buffer_[0];
        // Without a doctor there is nothing to look up, so a row with an empty DOCT_ID goes
        // straight to the INSERT.
        if (!doctor.isNull()) {
            if (db::exists(tra, QStringLiteral("SELECT FIRST 1 RPDAT_ID FROM REPORTDATA WHERE DOCT_ID = ?"), {doctor}))
                return Outcome::ChangedElsewhere;
        }
        QStringList marks;
        // One placeholder for each entry of columns(), in step with columnList() and buffer_;
        // RPDAT_ID is the literal 0 in front of them.
        for (size_t i = 0; i < cols.size(); ++i) marks << QStringLiteral("?");
        q.setSql(QStringLiteral("INSERT INTO REPORTDATA (RPDAT_ID, %1) VALUES (0, %2) RETURNING RPDAT_ID")
                     .arg(columnList(), marks.join(QStringLiteral(", "))));
        q.setParams(buffer_);
        q.open();
        pendingKey_ = q.field(0);
        q.close();
        return Outcome::Saved;
    }

    // The row is locked while it is compared, so nobody can change it between the comparison and the update.
    const QVariantList now =
        db::firstRowValues(tra, QStringLiteral("SELECT %1 FROM REPORTDATA WHERE RPDAT_ID = ? WITH LOCK").arg(columnList()),
                           {key_});
    // A row deleted meanwhile comes back empty and is reported as ChangedElsewhere too. The loop
    // ends at the first column that differs.
    bool unchanged = !now.isEmpty();
    for (size_t i = 0; unchanged && i < cols.size(); ++i) unchanged = same(cols[i], now.value(int(i)), stored_[int(i)]);
    if (!unchanged) return Outcome::ChangedElsewhere;

    QStringList sets;
    // Every column is written, not only the edited ones. This loses no foreign change because the
    // locked row has just been found equal to stored_.
    for (const auto& c : cols) sets << c.name + QStringLiteral(" = ?");
    q.setSql(QStringLiteral("UPDATE REPORTDATA SET %1 WHERE RPDAT_ID = ?").arg(sets.join(QStringLiteral(", "))));
    QVariantList params = buffer_;
    params << key_;
    q.setParams(params);
    q.open();
    q.close();
    pendingKey_ = key_;
    return Outcome::Saved;
}

// To be called only after the commit. A new row takes over its key here, so the next write updates
// it instead of inserting a second one.
void ReportData::accepted()
{
    if (!pendingKey_.isNull()) key_ = pendingKey_;
    pendingKey_ = QVariant();
    stored_ = buffer_;
}

ReportData::Outcome ReportData::save()
{
    db::Transaction tra(db_);
    db::TransactionGuard guard(tra);
    const Outcome o = write(tra);
    // Leaves without a commit, with the user's edits still in buffer_ and stored_ as last read.
    if (o != Outcome::Saved) return o;
    guard.commit();
    accepted();
    return o;
}

}  // namespace quorvel
