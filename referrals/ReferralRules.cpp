/*
 * Decides which columns of an examination a referral slot uses, checks, prices and words the tests
 * chosen on a laboratory referral, and stores a referral's row. The free functions keep no state;
 * they work on the values they are given, the local code table or the database. ReferralRow holds
 * the edited values beside a snapshot of what the database is known to hold, and save compares
 * that snapshot with the stored row to notice another workstation's change. read or startNew fills
 * the values before save writes them. When the connection is lost during a commit, the next save
 * first finds out whether the earlier one was stored.
 */
#include "referrals/ReferralRules.h"

#include <QDate>
#include <QLocale>
#include <cmath>

#include "examination/AmbSheet.h"
#include "examination/LocalCodes.h"
#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "platform/db/DrawnKey.h"
#include "platform/db/SaveMark.h"
#include "platform/localdb/LocalTable.h"

namespace quorvel::referrals {

namespace {

// The leading diagnosis comes first, then the attending ones; diagnosisParams passes this order
// on, so the position in the list carries meaning.
const char* const kFirstSet[] = {"LEAD_MKB", "ATTEND_MKB_1", "ATTEND_MKB_2", "ATTEND_MKB_3", "ATTEND_MKB_4"};
const char* const kSecondSet[] = {"SEC_LEAD_MKB", "ATTEND_SECMKB_1", "ATTEND_SECMKB_2", "ATTEND_SECMKB_3",
                                  "ATTEND_SECMKB_4"};

// A missing column, an invalid value and a typed null all come back as the same plain null, so
// callers need only isNull().
QVariant column(const QVariantMap& record, const char* name)
{
    const QVariant v = record.value(QLatin1String(name));
    return v.isNull() || !v.isValid() ? QVariant() : v;
}

// Decides whether a value has changed between form and database, where the same value may come in
// different types. Null, invalid and empty text count as equal, since a cleared field may be
// stored as either.
bool sameValue(const QVariant& a, const QVariant& b)
{
    const bool an = a.isNull() || !a.isValid() || (a.typeId() == QMetaType::QString && a.toString().isEmpty());
    const bool bn = b.isNull() || !b.isValid() || (b.typeId() == QMetaType::QString && b.toString().isEmpty());
    if (an || bn) return an == bn;
    // One date is enough to compare by day, so a time of day on the other side is no change.
    if (a.typeId() == QMetaType::QDate || b.typeId() == QMetaType::QDate) return a.toDate() == b.toDate();
    // A price kept as its exact decimal text against the number read back: compared as decimals.
    if ((a.typeId() == QMetaType::QString) != (b.typeId() == QMetaType::QString)) {
        // Text that is no decimal, or a number that is not a double, falls through to the plain
        // text comparison below.
        const QVariant& textual = a.typeId() == QMetaType::QString ? a : b;
        const QVariant& numeric = a.typeId() == QMetaType::QString ? b : a;
        if (numeric.typeId() == QMetaType::Double)
            if (const auto x = text::Decimal::parse(textual.toString(), QStringLiteral(".")))
                if (const auto y = text::Decimal::fromDatabase(numeric)) return *x == *y;
    }
    // Trimmed, so that blanks padding a stored text do not look like a change.
    if (a.typeId() == QMetaType::QString || b.typeId() == QMetaType::QString)
        return a.toString().trimmed() == b.toString().trimmed();
    // Numbers closer than half a hundredth are equal, which absorbs rounding of a double; whole
    // numbers such as keys differ by at least 1 and are still told apart.
    return std::abs(a.toDouble() - b.toDouble()) < 0.005;
}

}  // namespace

// Slots count from 1 and the AmbSheet tables from 0, so the range of each group is checked before
// its table is indexed. A number out of range gives no value, and linkColumnOfCaption relies on
// that to reject captions.
std::optional<SlotInfo> slotInfo(Group group, int slot)
{
    SlotInfo s;
    s.group = group;
    s.slot = slot;
    switch (group) {
    case Group::Tests:
        if (slot < 1 || slot > 6) return std::nullopt;
        s.component = QStringLiteral("Napravl%1").arg(slot);
        s.caption = QStringLiteral("Направление за мед. диаг. дейност - %1").arg(slot);
        s.link = QLatin1String(AmbSheet::kTestSlots[slot - 1].link);
        s.number = QLatin1String(AmbSheet::kTestSlots[slot - 1].number);
        s.helpTopic = 89;
        break;
    case Group::Specialist:
        if (slot < 1 || slot > 4) return std::nullopt;
        s.component = QStringLiteral("SIMPNap%1").arg(slot);
        s.caption = QStringLiteral("Направление към СИМП - %1").arg(slot);
        s.link = QLatin1String(AmbSheet::kConsultationSlots[slot - 1].link);
        s.number = QLatin1String(AmbSheet::kConsultationSlots[slot - 1].number);
        s.speciality = QLatin1String(AmbSheet::kConsultationSlots[slot - 1].speciality);
        s.helpTopic = 86;
        break;
    case Group::HighSpec:
        if (slot < 1 || slot > 2) return std::nullopt;
        s.component = QStringLiteral("VSDNap%1").arg(slot);
        s.caption = QStringLiteral("Направление за ВСД - %1").arg(slot);
        s.link = QLatin1String(AmbSheet::kHighSpecSlots[slot - 1].link);
        s.number = QLatin1String(AmbSheet::kHighSpecSlots[slot - 1].number);
        s.speciality = QLatin1String(AmbSheet::kHighSpecSlots[slot - 1].speciality);
        s.helpTopic = 94;
        break;
    }
    return s;
}

QString linkColumnOfCaption(Group group, const QString& caption)
{
    if (caption.isEmpty() || !caption.back().isDigit()) return {};
    // Only the last character is read, which is enough while no group has more than six slots. For
    // a specialist, "Направление към СИМП - 3" gives SIMP_NAP3_ID, while a caption ending in 7
    // gives empty text.
    const int slot = caption.back().digitValue();
    const std::optional<SlotInfo> s = slotInfo(group, slot);
    if (!s) return {};
    const char* prefix = group == Group::Tests ? "OBS_MED_NAP" : group == Group::Specialist ? "SIMP_NAP" : "VSD_NAP";
    return QLatin1String(prefix) + caption.back() + QStringLiteral("_ID");
}

DiagnosisParams diagnosisParams(const QVariantMap& record)
{
    DiagnosisParams p;
    // Unset diagnoses are added as nulls and not skipped, so both lists keep their length and each
    // position its column.
    for (const char* c : kFirstSet) p.first << column(record, c);
    for (const char* c : kSecondSet) p.second << column(record, c);
    return p;
}

// Looks at the first set alone; a diagnosis entered just in the second set does not count.
bool hasFirstSetDiagnosis(const QVariantMap& record)
{
    for (const char* c : kFirstSet)
        if (!column(record, c).isNull()) return true;
    return false;
}

std::vector<DiagnosisItem> diagnosisList(const QVariantList& ids)
{
    std::vector<DiagnosisItem> list;
    QStringList conditions;
    QVariantList params;
    for (const QVariant& id : ids) {
        conditions << QStringLiteral("MKB_ID = ?");
        // A null id stays in as a parameter to keep the parameters level with the question marks;
        // "MKB_ID = NULL" matches no row in SQL. The result follows the code order, not the order
        // of the ids, and an id given twice yields its row once.
        params << (id.isNull() || !id.isValid() ? QVariant() : QVariant(id.toInt()));
    }
    // Without ids the statement would end in a bare WHERE.
    if (conditions.isEmpty()) return list;
    try {
        const auto rows = localcodes::select(
            QStringLiteral("LockMkb.db"),
            QStringLiteral("SELECT MKB_ID, MKB_CODE, DESEAS_NAME FROM LockMkb WHERE ") + conditions.join(QStringLiteral(" OR ")) +
                QStringLiteral(" ORDER BY MKB_CODE"),
            params);
        for (const QVariantList& r : rows) list.push_back({r.value(0), r.value(1).toString(), r.value(2).toString()});
    } catch (const localdb::LocalError&) {
        // no cache yet: no diagnoses to offer
    }
    return list;
}

// Stops at the first refusal, in the order diagnosis, type, tests. Warnings are gathered only for
// a referral that is not refused.
LabCheck checkLabReferral(bool hasDiagnosis, bool hasType, const TestRows& rows)
{
    LabCheck c;
    if (!hasDiagnosis) {
        c.refusal = QStringLiteral("Липсва заболяване!");
        return c;
    }
    if (!hasType) {
        c.refusal = QStringLiteral("Липсва тип!");
        return c;
    }
    bool anyGroup = false;
    for (const TestRow& r : rows) anyGroup = anyGroup || r.hasGroup();
    if (!anyGroup) {
        c.refusal = QStringLiteral("Не е маркирано изследване!");
        return c;
    }
    // Rows are numbered from 1 for the user: a group without a test in rows[2] is reported as
    // number 3.
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].hasGroup() && !rows[i].hasTest())
            c.warnings << QStringLiteral("При изследване N: %1 е избран пакет изследвания, но не е избрано конкретното "
                                         "изследване от този пакет!")
                              .arg(i + 1);
    return c;
}

// No value means that no enabled price was found, which is different from a price of zero.
std::optional<text::Decimal> LabTestPrice::of(db::Transaction& tra, const QVariant& groupId, const QString& testCode)
{
    if (groupId.isNull() || testCode.isEmpty()) return std::nullopt;
    db::Query q(tra.database(), tra);
    q.setExactDecimals(true);  // read as the decimal it is, never through a double
    q.setSql(QStringLiteral("SELECT FIRST 1 PRICE FROM SUB_OBS_CODE WHERE OBS_ID = ? AND OBS_SUB_CODE = ? AND "
                            "ENABLED_YN = ? AND PRICE IS NOT NULL"));
    q.setParams({groupId, testCode, kActiveFlag});
    q.open();
    if (q.eof()) return std::nullopt;
    return text::Decimal::fromDatabase(q.field(0));
}

// A test without a price adds nothing, so the sum covers the priced tests only. Each chosen test
// costs one query in the caller's transaction.
text::Decimal LabTestPrice::total(db::Transaction& tra, const TestRows& rows)
{
    text::Decimal sum;
    for (const TestRow& r : rows)
        if (r.hasTest())
            if (const auto p = of(tra, r.groupId, r.testCode)) sum += *p;
    return sum;
}

// Group code "01" with test code "05" gives "01.05"; of a longer group code only the first two
// characters are used.
QString testEntry(const TestRow& row, bool byCode)
{
    return byCode ? row.groupCode.left(2) + QLatin1Char('.') + row.testCode : row.testName;
}

// Puts each new entry in front, so the last row ends up first: old text "A" with rows B and C
// gives "C; B; A". Entries already in the text stay, even when their test is no longer chosen.
QString testsText(const QString& old, const TestRows& rows, bool byCode)
{
    QString text = old;
    for (const TestRow& r : rows) {
        if (!r.hasTest()) continue;
        const QString entry = testEntry(r, byCode);
        if (entry.isEmpty()) continue;
        // Split anew for each row, so an entry added a moment ago counts as present too. Whole
        // entries are compared; a plain search would find "01.1" inside "01.11".
        const QStringList present = text.split(QStringLiteral("; "));
        if (present.contains(entry)) continue;
        text = text.isEmpty() ? entry : entry + QStringLiteral("; ") + text;
    }
    return text;
}

// Unlike testsText it adds at the end, and each entry carries its own comma: old text "01.05,"
// with tests 01.05 and 02.11 gives "01.05, 02.11,".
QString observedNames(const QString& old, const TestRows& rows)
{
    QString text = old;
    for (const TestRow& r : rows) {
        if (!r.hasTest()) continue;
        // The comma belongs to the compared entry, because the split at blanks leaves it on the
        // entries already there.
        const QString entry = r.groupCode.left(2) + QLatin1Char('.') + r.testCode + QLatin1Char(',');
        QStringList present = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (present.contains(entry)) continue;
        text = text.isEmpty() ? entry : text + QLatin1Char(' ') + entry;
    }
    return text;
}

bool barredForGeneralPractitioner(const TestRows& rows)
{
    for (const TestRow& r : rows)
        if (r.hasGroup() && r.groupCode.startsWith(QLatin1Char('1'))) return true;
    return false;
}

bool isGeneralPractitioner(db::Database& db, int doctorId)
{
    const QVariant code = db::scalar(db,
                                     QStringLiteral("SELECT C.DOCT_CODE FROM DOCTORS D JOIN CODEDOCTORS C ON "
                                                    "C.DOCT_ID = D.SIMP_ID WHERE D.PROFF_ID = ?"),
                                     {doctorId});
    // A null code reads as empty text and so gives false.
    return code.toString().trimmed().startsWith(QStringLiteral("00"));
}

QString priceText(const text::Decimal& price)
{
    // Two decimals of a price that has at most two: the double only carries it to the locale's digit grouping.
    return QLocale(QLocale::Bulgarian, QLocale::Bulgaria).toString(price.rounded(2).toDouble(), 'f', 2) +
           QStringLiteral(" лв.");
}

// ---------------------------------------------------------------------------------------------------------

ReferralRow::ReferralRow(db::Database& db, QString table, QString keyColumn, QStringList columns)
    : db_(db), table_(std::move(table)), keyColumn_(std::move(keyColumn)), columns_(std::move(columns))
{
}

bool ReferralRow::read(const QVariant& key)
{
    // Clears the row before looking, so a failed read leaves an empty new row and nothing of the
    // previous referral. A later save would then insert, so the caller must heed false.
    startNew();
    if (key.isNull() || !key.isValid()) return false;
    const QVariantMap row = db::firstRow(
        db_, QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?").arg(columns_.join(QStringLiteral(", ")), table_, keyColumn_),
        {key});
    if (row.isEmpty()) return false;
    key_ = key.toInt();
    for (const QString& c : columns_) values_.insert(c, row.value(c));
    asRead_ = values_;
    return true;
}

// Takes only the row's own columns from the given values and sets missing ones to null. It also
// forgets an unconfirmed save, which the next save will then not look for.
void ReferralRow::startNew(const QVariantMap& values)
{
    key_ = QVariant();
    values_.clear();
    asRead_.clear();
    unconfirmed_.reset();
    for (const QString& c : columns_) values_.insert(c, values.value(c));
}

void ReferralRow::settleUnconfirmed()
{
    // A copy, because the member is reset below while its contents are still needed. The reset
    // comes after the lookup: if that throws, the record remains and the next save asks again.
    const Unconfirmed lost = *unconfirmed_;
    // The key alone is not proof, nor are the values: a key the server handed out just before it went down may be
    // handed out again to another workstation's referral of the same choices, for another patient. A new row
    // carrying this save's first mark is its own, whatever was written over it since; a change is its own while it
    // is the row's latest write.
    const db::LostSave found = db::lostSave(db_, table_, keyColumn_, lost.key, lost.mark, lost.newRow);
    unconfirmed_.reset();
    // The key is left as it was, so a new row whose insert was lost is simply inserted again.
    if (found == db::LostSave::NotStored) return;
    storedEarlier_ = true;
    changedSinceEarlier_ = found == db::LostSave::StoredChangedSince;
    key_ = lost.key;
    // What that save wrote is what the row held for this one: another workstation's change since is no change of
    // this one's, and the comparison below refuses to write over it.
    asRead_ = lost.sent;
}

// Inserts a new row or updates the one read. Gone and ChangedElsewhere return without a commit and
// leave key and snapshot as they were; a database error is passed on to the caller.
ReferralRow::Result ReferralRow::save()
{
    storedEarlier_ = false;
    changedSinceEarlier_ = false;
    if (unconfirmed_) {
        settleUnconfirmed();
        // Stored by that save and nothing changed since: nothing more to write.
        bool changedSince = false;
        // After a settled save the snapshot is what that save sent, so this finds only what was
        // edited since. Such edits go on below as an update, as the row now has its key.
        for (const QString& c : columns_) changedSince = changedSince || !sameValue(values_.value(c), asRead_.value(c));
        if (storedEarlier_ && !changedSince) return Result::Saved;
    }
    // A working copy: the member takes the key only after the commit, so a failed insert leaves
    // the row new.
    QVariant key = key_;
    bool committing = false;
    const QString mark = db::newSaveMark();
    try {
        db::Transaction tra(db_);
        db::TransactionGuard guard(tra);
        QVariantList params;
        for (const QString& c : columns_) {
            const QVariant v = values_.value(c);
            params << (v.isValid() ? v : QVariant());
        }
        // Written with the row: the mark by which this save alone knows the row as its own should its answer be lost.
        const QStringList written = columns_ + QStringList{QLatin1String(db::kSaveMarkColumn)};
        // The order must match the statements: the columns, then the mark, and for an update the
        // key last.
        params << mark;
        if (isNew()) {
            QStringList marks;
            for (int i = 0; i < written.size(); ++i) marks << QStringLiteral("?");
            // The key column is sent as 0 and the real key is the one returned. For columns A and
            // B, key K and mark column M this gives "INSERT INTO T (K, A, B, M) VALUES (0, ?, ?,
            // ?) RETURNING K".
            const QString insert = QStringLiteral("INSERT INTO %1 (%2, %3) VALUES (0, %4) RETURNING %2")
                                       .arg(table_, keyColumn_, written.join(QStringLiteral(", ")),
                                            marks.join(QStringLiteral(", ")));
            key = db::drawingKey(table_, keyColumn_, [&] { return db::scalar(tra, insert, params); }).toInt();
        } else {
            // The lock holds the row from the comparison to the commit, so no other workstation
            // can write between the two.
            const QVariantMap stored = db::firstRow(
                tra,
                QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ? WITH LOCK").arg(columns_.join(QStringLiteral(", ")), table_, keyColumn_),
                {key_});
            if (stored.isEmpty()) return Result::Gone;
            // Compares with the snapshot and not with the edited values, so this user's own edits
            // are no conflict. Read as 5 and edited to 6, a column still stored as 5 passes;
            // stored as 7, it refuses the save.
            for (const QString& c : columns_)
                if (!sameValue(stored.value(c), asRead_.value(c))) return Result::ChangedElsewhere;
            QStringList sets;
            for (const QString& c : written) sets << c + QStringLiteral(" = ?");
            db::Query q(db_, tra);
            q.setSql(QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ?").arg(table_, sets.join(QStringLiteral(", ")), keyColumn_));
            params << key_;
            q.setParams(params);
            q.open();
            q.close();
        }
        // Set just before the commit: a connection lost earlier cannot have stored anything, while
        // from here on the outcome is unknown.
        committing = true;
        if (beforeCommit) beforeCommit();
        guard.commit();
        if (afterCommit) afterCommit();
    } catch (const db::DbError& e) {
        // Keeps what the next save needs to recognise this one. The values are copied because they
        // may be edited before then, and isNew() still tells insert from update as the key member
        // is not yet set.
        if (committing && e.isConnectionLost()) unconfirmed_ = Unconfirmed{key, values_, mark, isNew()};
        throw;
    }
    // Reached only after a successful commit; the written values become the snapshot for the next
    // save.
    key_ = key;
    asRead_ = values_;
    return Result::Saved;
}

}  // namespace quorvel::referrals
