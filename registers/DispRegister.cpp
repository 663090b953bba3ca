/*
 * Reads and writes the DISP_PATIENTS rows for the register's editor, with each database call
 * wrapped in a guard on the one transaction the object was given. entries() loads the joined rows
 * as maps keyed by column name, and the same names carry values back into save() and addCopy().
 * save() locks the stored row and compares it with what the editor read before it updates, so the
 * caller must keep the values as read beside the edited ones. findEgn() searches rows already
 * loaded and needs no database.
 */
#include "registers/DispRegister.h"

#include "platform/db/Database.h"
#include "platform/db/Query.h"

namespace quorvel {

namespace {

// Inner joins: an entry whose patient or main code has no matching row is not listed. MKB_ID needs
// its table name because DISP_PATIENTS has that column too; MKB_ID2 comes as a bare key without
// its code text.
const QString kEntries = QStringLiteral(
    "Select DISP_ID, MKB_ID2, BORN_DATE, PATH_ID, MKB_CODE.MKB_ID, EGN_ENCH, DISP_FAIL_NUM, BEGDATE, ENDDATE, "
    "REASON, NAME, SECOND_NAME, FAMILI_NAME, EGN, MKB_CODE, DISP_AMB_LIST From PATIENT, DISP_PATIENTS, MKB_CODE "
    "Where (PATIENT.PATIENT_ID = DISP_PATIENTS.PATH_ID) and (MKB_CODE.MKB_ID = DISP_PATIENTS.MKB_ID)");

bool sameValue(const QVariant& a, const QVariant& b)
{
    // A missing map key and an SQL NULL count as the same empty value, so an ENDDATE absent from
    // asRead matches a stored NULL. Empty against filled is always a difference.
    const bool an = !a.isValid() || a.isNull(), bn = !b.isValid() || b.isNull();
    if (an || bn) return an == bn;
    // One side being a date or text decides how both are compared, since the editor's values may
    // have another type than the database's. Text is compared exactly, trailing spaces included.
    if (a.typeId() == QMetaType::QDate || b.typeId() == QMetaType::QDate) return a.toDate() == b.toDate();
    if (a.typeId() == QMetaType::QString || b.typeId() == QMetaType::QString) return a.toString() == b.toString();
    return a.toLongLong() == b.toLongLong();
}

}  // namespace

const QStringList& DispRegister::reasons()
{
    static const QStringList list{
        QStringLiteral("Оздравяване "),
        QStringLiteral("Навършване на 18г."),
        QStringLiteral("Летален изход"),
        QStringLiteral("Изтичане срока на диспансеризация"),
        QStringLiteral("Преминаване на диспансерно наблюдение от друг ИМП "),
        QStringLiteral("Служебно изключване"),
        QStringLiteral("Други"),
    };
    return list;
}

// This list drives the SELECT, the comparison, the SET clause and the parameter order in save(). A
// column added here must also be present in both asRead and edited.
const QStringList& DispRegister::editedColumns()
{
    static const QStringList list{QStringLiteral("DISP_FAIL_NUM"), QStringLiteral("MKB_ID"),  QStringLiteral("MKB_ID2"),
                                  QStringLiteral("BEGDATE"),       QStringLiteral("ENDDATE"), QStringLiteral("REASON"),
                                  QStringLiteral("DISP_AMB_LIST")};
    return list;
}

DispRegister::DispRegister(db::Transaction& tra) : tra_(tra) {}

const QString& DispRegister::entriesSql() { return kEntries; }

std::vector<DispEntry> DispRegister::entries()
{
    db::TransactionGuard guard(tra_);
    db::Query q(tra_.database(), tra_);
    q.setSql(kEntries);
    q.open();
    std::vector<DispEntry> rows;
    const int n = q.fieldCount();
    QStringList names;
    // Upper-cased once, because QVariantMap keys are case-sensitive and the readers ask for names
    // such as "EGN".
    for (int i = 0; i < n; ++i) names << q.fieldName(i).toUpper();
    for (; !q.eof(); q.next()) {
        DispEntry e;
        for (int i = 0; i < n; ++i) e.insert(names[i], q.field(i));
        rows.push_back(std::move(e));
    }
    q.close();
    guard.commit();
    return rows;
}

std::vector<std::pair<int, QString>> DispRegister::activeCodes()
{
    db::TransactionGuard guard(tra_);
    db::Query q(tra_.database(), tra_);
    q.setSql(QStringLiteral("SELECT MKB_ID, MKB_CODE FROM MKB_CODE WHERE ACTIVE_MKB = ? ORDER BY MKB_CODE"));
    q.setParams({QStringLiteral("Д")});
    q.open();
    std::vector<std::pair<int, QString>> codes;
    for (; !q.eof(); q.next()) codes.emplace_back(q.field(0).toInt(), q.field(1).toString().trimmed());
    q.close();
    guard.commit();
    return codes;
}

DispRegister::SaveResult DispRegister::save(int dispId, const QVariantMap& asRead, const QVariantMap& edited,
                                            QVariantMap* stored)
{
    db::TransactionGuard guard(tra_);
    const QStringList& cols = editedColumns();
    // WITH LOCK holds the row until the transaction ends, so nobody can change it between the
    // comparison below and the UPDATE.
    const QVariantMap now = db::firstRow(
        tra_, QStringLiteral("SELECT %1 FROM DISP_PATIENTS WHERE DISP_ID = ? WITH LOCK").arg(cols.join(QStringLiteral(", "))),
        {dispId});
    if (now.isEmpty()) {
        guard.commit();
        return SaveResult::Gone;
    }
    for (const QString& c : cols)
        if (!sameValue(now.value(c), asRead.value(c))) {
            if (stored) *stored = now;
            // Nothing was written; the commit ends the transaction and with it the row lock.
            guard.commit();
            return SaveResult::ChangedElsewhere;
        }
    QStringList sets;
    QVariantList values;
    for (const QString& c : cols) {
        sets << c + QStringLiteral(" = ?");
        values << edited.value(c);
    }
    // The key goes last, to match the only placeholder after the SET list: seven column values,
    // then DISP_ID.
    values << dispId;
    db::Query q(tra_.database(), tra_);
    q.setSql(QStringLiteral("UPDATE DISP_PATIENTS SET %1 WHERE DISP_ID = ?").arg(sets.join(QStringLiteral(", "))));
    q.setParams(values);
    q.open();
    q.close();
    guard.commit();
    return SaveResult::Saved;
}

bool DispRegister::remove(int dispId)
{
    db::TransactionGuard guard(tra_);
    db::Query q(tra_.database(), tra_);
    q.setSql(QStringLiteral("DELETE FROM DISP_PATIENTS WHERE DISP_ID = ?"));
    q.setParams({dispId});
    q.open();
    const int n = q.rowsAffected();
    q.close();
    guard.commit();
    return n > 0;
}

// Only four columns are copied; the second code, end date, reason and DISP_AMB_LIST are left out
// of the INSERT. The new key is taken from RETURNING, not from the 0 in VALUES.
int DispRegister::addCopy(const DispEntry& from)
{
    db::TransactionGuard guard(tra_);
    db::Query q(tra_.database(), tra_);
    q.setSql(QStringLiteral("INSERT INTO DISP_PATIENTS (DISP_ID, DISP_FAIL_NUM, MKB_ID, PATH_ID, BEGDATE) "
                            "VALUES (0, ?, ?, ?, ?) RETURNING DISP_ID"));
    q.setParams({from.value(QStringLiteral("DISP_FAIL_NUM")), from.value(QStringLiteral("MKB_ID")),
                 from.value(QStringLiteral("PATH_ID")), from.value(QStringLiteral("BEGDATE"))});
    q.open();
    const int id = q.field(0).toInt();
    q.close();
    guard.commit();
    return id;
}

int DispRegister::findEgn(const std::vector<DispEntry>& rows, const QString& prefix, int from)
{
    // A negative start counts as 0 and a start past the end gives -1. To find the next match, pass
    // the last hit plus 1; the search does not wrap round.
    for (int i = std::max(0, from); i < static_cast<int>(rows.size()); ++i)
        if (rows[static_cast<size_t>(i)].value(QStringLiteral("EGN")).toString().trimmed().startsWith(prefix)) return i;
    return -1;
}

}  // namespace quorvel
