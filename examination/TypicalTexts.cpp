/*
 * Moves typical examination texts and test sets between TIPIC_DIAG, TIPIZ_OBSEV and plain value
 * objects. Calls that reach the database open their own transaction, so nothing is held between
 * reading and saving. A caller therefore keeps the value as read beside the edited copy and hands
 * both to save. There a null key in the value as read selects an INSERT; otherwise an UPDATE
 * repeats the old values in its WHERE, and a row count other than 1 becomes Conflict. Fields are
 * read by position, so a SELECT list and its reading code must change together.
 */
#include "examination/TypicalTexts.h"

#include "platform/db/DbError.h"
#include "platform/db/Query.h"

namespace quorvel {

namespace {

// Writes go through here so that "no text" has one form in the tables, null, whatever the memo or
// edit field held.
QVariant stored(const QString& text)
{
    return text.isEmpty() ? QVariant() : QVariant(text);
}

// Depends on the column order of kTemplateSelect: key, diagnosis, then the texts in fields 2 to 5.
// A null text column arrives as an empty string.
TypicalTemplate templateOf(const db::Query& q)
{
    TypicalTemplate t;
    t.tipId = q.field(0);
    t.mkbId = q.field(1);
    for (int i = 0; i < 4; ++i) t.texts[i] = q.field(2 + i).toString();
    return t;
}

// The trailing blank matters: readOne appends its WHERE or ORDER BY directly.
const QString kTemplateSelect =
    QStringLiteral("SELECT TIP_ID, MKB_ID, ANAMNEZA, REAL_CONDIT, TERAPY, IZSLEDV FROM TIPIC_DIAG ");

// Returns the first row the tail selects, or nullopt when there is none. The row is copied out
// before the query closes and the transaction ends.
std::optional<TypicalTemplate> readOne(db::Database& db, const QString& tail, const QVariantList& params)
{
    db::Transaction tra(db, db::TransactionParams::report());
    tra.start();
    db::Query q(db, tra);
    q.setSql(kTemplateSelect + tail);
    q.setParams(params);
    q.open();
    std::optional<TypicalTemplate> t;
    if (!q.eof()) t = templateOf(q);
    q.close();
    tra.commit();
    return t;
}

QString setColumn(const char* stem, int n)
{
    return QString::fromLatin1(stem) + QString::number(n);
}

}  // namespace

// Same order as TypicalTemplate::texts and kTemplateSelect; text() turns a position here into an
// index there.
const std::array<QString, 4>& TypicalTexts::columns()
{
    static const std::array<QString, 4> c = {QStringLiteral("ANAMNEZA"), QStringLiteral("REAL_CONDIT"),
                                             QStringLiteral("TERAPY"), QStringLiteral("IZSLEDV")};
    return c;
}

std::optional<TypicalTemplate> TypicalTexts::find(const QVariant& mkbId)
{
    if (mkbId.isNull()) return std::nullopt;
    // Should a diagnosis own several rows, the lowest TIP_ID is taken, so repeated calls agree.
    return readOne(db_, QStringLiteral("WHERE MKB_ID = ? ORDER BY TIP_ID ROWS 1"), {mkbId});
}

std::optional<TypicalTemplate> TypicalTexts::first()
{
    return readOne(db_, QStringLiteral("ORDER BY TIP_ID ROWS 1"), {});
}

// An unknown column name gives null too, just like a missing template.
QVariant TypicalTexts::text(const QVariant& mkbId, const QString& column)
{
    const auto t = find(mkbId);
    if (!t) return {};
    for (int i = 0; i < 4; ++i)
        if (columns()[i] == column) return stored(t->texts[i]);
    return {};
}

SaveResult TypicalTexts::save(const TypicalTemplate& asRead, const TypicalTemplate& edited, QVariant* newId)
{
    // Also covers a new template left blank: its texts equal the empty ones as read, so no row is
    // inserted.
    if (asRead.sameTexts(edited) && asRead.mkbId == edited.mkbId) return SaveResult::Unchanged;
    db::Transaction tra(db_);
    db::TransactionGuard guard(tra);
    db::Query q(db_, tra);
    try {
        if (asRead.tipId.isNull()) {
            // One template per diagnosis: a template another workstation stored meanwhile wins.
            q.setSql(QStringLiteral("SELECT COUNT(*) FROM TIPIC_DIAG WHERE MKB_ID = ?"));
            q.setParams({edited.mkbId});
            q.open();
            const bool taken = q.field(0).toInt() > 0;
            q.close();
            if (taken) return SaveResult::Conflict;
            // The key is passed as 0 and the one the row really got is read back through
            // RETURNING.
            q.setSql(QStringLiteral("INSERT INTO TIPIC_DIAG (TIP_ID, MKB_ID, ANAMNEZA, REAL_CONDIT, TERAPY, IZSLEDV) "
                                    "VALUES (0, ?, ?, ?, ?, ?) RETURNING TIP_ID"));
            q.setParams({edited.mkbId, stored(edited.texts[0]), stored(edited.texts[1]), stored(edited.texts[2]),
                         stored(edited.texts[3])});
            q.open();
            if (newId) *newId = q.field(0);
            q.close();
        } else {
            // Null-proof comparisons are needed because a plain = with null never holds: MKB_ID
            // uses IS NOT DISTINCT FROM, and COALESCE lets a null text match an empty one.
            q.setSql(QStringLiteral(
                "UPDATE TIPIC_DIAG SET MKB_ID = ?, ANAMNEZA = ?, REAL_CONDIT = ?, TERAPY = ?, IZSLEDV = ? "
                "WHERE TIP_ID = ? AND MKB_ID IS NOT DISTINCT FROM ? "
                "AND COALESCE(ANAMNEZA, '') = ? AND COALESCE(REAL_CONDIT, '') = ? "
                "AND COALESCE(TERAPY, '') = ? AND COALESCE(IZSLEDV, '') = ?"));
            // Eleven values in marker order: five new ones, the key, then the five old ones.
            q.setParams({edited.mkbId, stored(edited.texts[0]), stored(edited.texts[1]), stored(edited.texts[2]),
                         stored(edited.texts[3]), asRead.tipId, asRead.mkbId, asRead.texts[0], asRead.texts[1],
                         asRead.texts[2], asRead.texts[3]});
            q.open();
            // Zero rows means the row is gone or one of its values differs from what was read.
            if (q.rowsAffected() != 1) return SaveResult::Conflict;
            q.close();
            if (newId) *newId = asRead.tipId;
        }
    } catch (const db::DbError& e) {
        // The count above cannot see a row that another transaction has not committed yet; a
        // unique violation reported by the database is that same conflict.
        if (e.isUniqueViolation()) return SaveResult::Conflict;
        throw;
    }
    guard.commit();
    return SaveResult::Saved;
}

bool TestSet::operator==(const TestSet& o) const
{
    // The id is left out. Null is compared separately from the number because toInt() gives 0 for
    // null, which would make an unused package equal to package 0.
    if (name != o.name || tests != o.tests) return false;
    for (int i = 0; i < 6; ++i)
        if (packages[i].isNull() != o.packages[i].isNull() || packages[i].toInt() != o.packages[i].toInt())
            return false;
    return true;
}

std::vector<TestSet> TestSets::all()
{
    db::Transaction tra(db_, db::TransactionParams::report());
    tra.start();
    db::Query q(db_, tra);
    QString sql = QStringLiteral("SELECT TPOB_ID, GROUP_NAME");
    for (int n = 1; n <= 6; ++n) sql += QStringLiteral(", ") + setColumn("OBSERV_ID", n);
    for (int n = 1; n <= 6; ++n) sql += QStringLiteral(", ") + setColumn("OBS_SUB_CODE", n);
    q.setSql(sql + QStringLiteral(" FROM TIPIZ_OBSEV ORDER BY TPOB_ID"));
    q.open();
    std::vector<TestSet> sets;
    for (; !q.eof(); q.next()) {
        TestSet s;
        s.id = q.field(0);
        s.name = q.field(1).toString().trimmed();
        // Packages sit in fields 2 to 7 and tests in 8 to 13, so the last pair (i = 5) is read
        // from fields 7 and 13.
        for (int i = 0; i < 6; ++i) {
            s.packages[i] = q.field(2 + i);
            s.tests[i] = q.field(8 + i).toString().trimmed();
        }
        sets.push_back(s);
    }
    q.close();
    tra.commit();
    return sets;
}

std::vector<PackageItem> TestSets::packages()
{
    db::Transaction tra(db_, db::TransactionParams::report());
    tra.start();
    db::Query q(db_, tra);
    q.setSql(QStringLiteral("SELECT OBSERV_ID, OBSERV_NAME FROM CODEOBSERVPACKET WHERE ENABLED_YN = ? "
                            "ORDER BY OBSERV_NAME"));
    q.setParams({QStringLiteral("Д")});
    q.open();
    std::vector<PackageItem> out;
    for (; !q.eof(); q.next()) out.push_back({q.field(0), q.field(1).toString().trimmed()});
    q.close();
    tra.commit();
    return out;
}

std::vector<TestItem> TestSets::tests(const QVariant& packageId)
{
    std::vector<TestItem> out;
    // Without a package there is nothing to list, and no transaction is opened.
    if (packageId.isNull()) return out;
    db::Transaction tra(db_, db::TransactionParams::report());
    tra.start();
    db::Query q(db_, tra);
    q.setSql(QStringLiteral("SELECT OBS_SUB_CODE, OBS_NAME FROM SUB_OBS_CODE WHERE OBS_ID = ? ORDER BY OBS_NAME"));
    q.setParams({packageId});
    q.open();
    for (; !q.eof(); q.next()) out.push_back({q.field(0).toString().trimmed(), q.field(1).toString().trimmed()});
    q.close();
    tra.commit();
    return out;
}

SaveResult TestSets::save(const TestSet& asRead, const TestSet& edited, QVariant* newId)
{
    // Unlike TypicalTexts::save, a set without a key is written even when it equals the blank one.
    if (!asRead.id.isNull() && asRead == edited) return SaveResult::Unchanged;
    db::Transaction tra(db_);
    db::TransactionGuard guard(tra);
    db::Query q(db_, tra);
    // Thirteen values: name, six packages, six tests. cols below must keep this order, since
    // markers are matched by position.
    QVariantList values{stored(edited.name)};
    for (int i = 0; i < 6; ++i) values << edited.packages[i];
    for (int i = 0; i < 6; ++i) values << stored(edited.tests[i]);
    QStringList cols{QStringLiteral("GROUP_NAME")};
    for (int n = 1; n <= 6; ++n) cols << setColumn("OBSERV_ID", n);
    for (int n = 1; n <= 6; ++n) cols << setColumn("OBS_SUB_CODE", n);
    if (asRead.id.isNull()) {
        // The key takes the literal 0 and each of the 13 columns adds one ", ?" after it.
        q.setSql(QStringLiteral("INSERT INTO TIPIZ_OBSEV (TPOB_ID, %1) VALUES (0%2) RETURNING TPOB_ID")
                     .arg(cols.join(QStringLiteral(", ")), QStringLiteral(", ?").repeated(cols.size())));
        q.setParams(values);
        q.open();
        if (newId) *newId = q.field(0);
        q.close();
    } else {
        QStringList sets, checks;
        for (const QString& c : cols) {
            sets << c + QStringLiteral(" = ?");
            checks << c + QStringLiteral(" IS NOT DISTINCT FROM ?");
        }
        // Old values get the same empty-to-null conversion as new ones; IS NOT DISTINCT FROM then
        // matches null with null.
        QVariantList old{stored(asRead.name)};
        for (int i = 0; i < 6; ++i) old << asRead.packages[i];
        for (int i = 0; i < 6; ++i) old << stored(asRead.tests[i]);
        q.setSql(QStringLiteral("UPDATE TIPIZ_OBSEV SET %1 WHERE TPOB_ID = ? AND %2")
                     .arg(sets.join(QStringLiteral(", ")), checks.join(QStringLiteral(" AND "))));
        // 27 values: 13 to set, the key, 13 to check.
        q.setParams(values + QVariantList{asRead.id} + old);
        q.open();
        if (q.rowsAffected() != 1) return SaveResult::Conflict;
        q.close();
        if (newId) *newId = asRead.id;
    }
    guard.commit();
    return SaveResult::Saved;
}

}  // namespace quorvel
