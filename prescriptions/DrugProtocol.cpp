/*
 * Loads, copies, checks and saves drug protocols kept in MED_PROT. A protocol travels as a map of
 * column values with a flag telling whether it is already stored, and that flag decides between
 * insert and update. Saving first checks the draft, showing messages to the user, and then writes
 * in one transaction. An update compares the locked row with what the editor read and gives up if
 * they differ, so the draft has to carry both the edited copy and the row as read.
 */
#include "prescriptions/DrugProtocol.h"

#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "platform/ui/Messages.h"
#include "shell/CommonVar.h"
#include "shell/CommonVarHelpers.h"
#include "shell/DocumentCounters.h"

namespace quorvel {

namespace {

const QString kAttention = QStringLiteral("Внимание");

// Blank text counts as empty, but the number 0 does not.
bool isEmpty(const QVariant& v) { return !v.isValid() || v.isNull() || v.toString().trimmed().isEmpty(); }

QString text(const QVariant& v) { return isEmpty(v) ? QString() : v.toString().trimmed(); }

// NULL and an empty text are one value; numbers and texts compare by their text.
bool sameStored(const QVariant& a, const QVariant& b)
{
    if (isEmpty(a) || isEmpty(b)) return isEmpty(a) == isEmpty(b);
    // The text comparison makes a number 6 and a text "6 " equal, so a mere difference of type is
    // not taken for a change.
    return a == b || a.toString().trimmed() == b.toString().trimmed();
}

// Keeps blank texts out of the table: they are written as NULL.
QVariant storedValue(const QVariant& v) { return isEmpty(v) ? QVariant() : v; }

}  // namespace

ProtocolCopy ProtocolCopy::fresh()
{
    ProtocolCopy c;
    c.row[QStringLiteral("PROT_ID")] = 0;
    c.row[QStringLiteral("DIAG_ID")] = 0;
    return c;
}

namespace drugprotocol {

// The order must match the column list in store(), because the insert pairs names and values by
// position. The null at the end stops the loops, so a new column goes before it and the array size
// grows with it.
const char* const kEdited[19] = {"FOR_PERIOD",  "DIAG_ID",     "MED1_ID",     "MED2_ID",     "MED3_ID",
                                 "DAY_DOZE1",   "DAY_DOZE2",   "DAY_DOZE3",   "MED_PERIOD1", "MED_PERIOD2",
                                 "MED_PERIOD3", "ALL_QUALITY", "MONTH_DOZE1", "MONTH_DOZE2", "MONTH_DOZE3",
                                 "TOTAL_MED_1", "TOTAL_MED_2", "TOTAL_MED_3", nullptr};

const QString kPeriodNotNumber =
    QStringLiteral("Грешка! Срокът на действие на протокола е число, показващо броя месеци!");

QString periodTooLong(const QVariant& limit)
{
    return QStringLiteral("Грешка!. Максималния срок за действие на протокол е ") + text(limit) + QStringLiteral("!");
}

QString drugNotActive(const QString& drugText)
{
    return QStringLiteral("Лекарството: ") + drugText + QStringLiteral(" е изключено от текущия лекарствен списък!");
}

QString drugNotForSpeciality(const QString& drugText)
{
    return QStringLiteral("Лекарството: ") + drugText +
           QStringLiteral(" не може да бъде изписвано от лекар с вашата специалност!");
}

// Accepts whole months from 0 to kLongestPeriod, with blanks around them; an empty text, a
// fraction or a negative number gives nothing.
std::optional<int> period(const QString& t)
{
    bool ok = false;
    const int n = t.trimmed().toInt(&ok);
    if (!ok || n < 0 || n > kLongestPeriod) return std::nullopt;
    return n;
}

std::optional<QString> periodText(const QString& t)
{
    const auto n = period(t);
    if (!n) return std::nullopt;
    return QString::number(*n) + QStringLiteral(" (") + NumberToWordsMasc(*n) + QLatin1Char(')');
}

std::optional<ProtocolCopy> load(db::Database& db, const QVariant& protId)
{
    if (isEmpty(protId)) return std::nullopt;
    const QVariantMap row = db::firstRow(db, QStringLiteral("SELECT * FROM MED_PROT WHERE PROT_ID = ?"), {protId});
    if (row.isEmpty()) return std::nullopt;
    ProtocolCopy c;
    c.row = row;
    // Makes a later save update this row instead of inserting a new one.
    c.stored = true;
    return c;
}

std::optional<Previous> previous(db::Database& db, const QVariant& patientId, const QDate& today)
{
    if (isEmpty(patientId)) return std::nullopt;
    db::Transaction tra(db, db::TransactionParams::report());
    tra.start();
    // The latest such examination, even when another of the same date holds no protocol. The date is compared as
    // an expression so that the patient's own index is read, not the date index over nearly every sheet.
    const QVariantMap sheet = db::firstRow(
        tra,
        QStringLiteral("SELECT FIRST 1 AMBULLIST_ID, MED_PROTOK FROM AMBULATLIST WHERE PATIENT_ID = ? "
                       "AND MED_PROTOK IS NOT NULL AND OBSERV_DATA + 0 < ? ORDER BY OBSERV_DATA DESC, AMBULLIST_ID DESC"),
        {patientId, today});
    // Only a missing examination gives nothing. If the examination exists but its protocol row
    // does not, the result still carries both keys, with an empty protocol.
    if (sheet.isEmpty()) return std::nullopt;
    Previous p;
    p.sheetId = sheet.value(QStringLiteral("AMBULLIST_ID"));
    p.protId = sheet.value(QStringLiteral("MED_PROTOK"));
    // The left joins keep the protocol when its diagnosis or one of its three drugs has no
    // matching row; that name is then empty.
    p.protocol = db::firstRow(
        tra,
        QStringLiteral("SELECT P.*, K.MKB_CODE AS DIAG_CODE, D1.SELL_NAME AS DRUG_NAME1, D2.SELL_NAME AS DRUG_NAME2, "
                       "D3.SELL_NAME AS DRUG_NAME3 FROM MED_PROT P LEFT JOIN MKB_CODE K ON K.MKB_ID = P.DIAG_ID "
                       "LEFT JOIN MEDLIST D1 ON D1.MED_ID = P.MED1_ID LEFT JOIN MEDLIST D2 ON D2.MED_ID = P.MED2_ID "
                       "LEFT JOIN MEDLIST D3 ON D3.MED_ID = P.MED3_ID WHERE P.PROT_ID = ?"),
        {p.protId});
    tra.commit();
    // take() removes the joined names, leaving only MED_PROT's own columns in the map.
    p.mkbCode = text(p.protocol.take(QStringLiteral("DIAG_CODE")));
    for (int i = 0; i < 3; ++i) p.drugNames[i] = text(p.protocol.take(QStringLiteral("DRUG_NAME%1").arg(i + 1)));
    return p;
}

// The protocol's key, number and date are not among the edited columns, so the target keeps its
// own. A column missing from the source overwrites the target's value with an empty one.
void copyPrevious(const QVariantMap& from, QVariantMap& into)
{
    for (int i = 0; kEdited[i]; ++i) into[QLatin1String(kEdited[i])] = from.value(QLatin1String(kEdited[i]));
}

}  // namespace drugprotocol

ProtocolSaver::ProtocolSaver(db::Database& db, int lockTimeoutSeconds) : db_(db), lockTimeoutSeconds_(lockTimeoutSeconds)
{
}

// Only the period can stop a save. The messages about drugs inform the user, and the check still
// succeeds.
bool ProtocolSaver::check(const ProtocolDraft& d)
{
    using namespace drugprotocol;
    const auto months = period(d.periodText);
    if (!months) {
        ui::showMessage(kAttention, kPeriodNotNumber);
        return false;
    }
    const QVariant limit = db::scalar(db_, QStringLiteral("SELECT FIRST 1 MAX_PROD_PROTOK FROM COMMONDATA"));
    // An empty limit means no limit here beyond that of period(). With a limit of 12, 12 months
    // pass and 13 are refused; a limit that is no integer counts as 0.
    if (!isEmpty(limit)) {
        bool ok = false;
        int most = limit.toString().trimmed().toInt(&ok);
        if (!ok) most = 0;
        if (*months > most) {
            ui::showMessage(kAttention, periodTooLong(limit));
            return false;
        }
    }
    QVariantMap speciality;
    if (CommonVar.DocMedControlOn)
        speciality = db::firstRow(db_,
                                  QStringLiteral("SELECT C.DOCT_ID, C.DOCT_CODE FROM DOCTORS D "
                                                 "JOIN CODEDOCTORS C ON C.DOCT_ID = D.SIMP_ID WHERE D.PROFF_ID = ?"),
                                  {CommonVar.DoctorId});
    const QVariant specialityId = speciality.value(QStringLiteral("DOCT_ID"));
    // The relation is checked only while the control is on, the doctor's speciality is found and
    // its code is not "00"; otherwise every drug would be looked up against a key that does not
    // apply.
    const bool checkSpeciality = CommonVar.DocMedControlOn && !isEmpty(specialityId) &&
                                 text(speciality.value(QStringLiteral("DOCT_CODE"))) != QLatin1String("00");
    for (int i = 0; i < 3; ++i) {
        const QVariant med = d.copy.row.value(QStringLiteral("MED%1_ID").arg(i + 1));
        if (isEmpty(med)) continue;
        const QString active =
            text(db::scalar(db_, QStringLiteral("SELECT ACTIVE_MED FROM MEDLIST WHERE MED_ID = ?"), {med}));
        if (active != QStringLiteral("Д") && active != QStringLiteral("д"))
            ui::showMessage(kAttention, drugNotActive(d.drugText[i]));
        if (checkSpeciality &&
            !db::exists(db_, QStringLiteral("SELECT 1 FROM MED_DOC_RELATION WHERE MED_ID = ? AND DOCT_ID = ?"),
                        {med, specialityId}))
            ui::showMessage(kAttention, drugNotForSpeciality(d.drugText[i]));
    }
    return true;
}

// When the check fails nothing is written, and the outcome still tells whether the protocol was a
// new one.
ProtocolSaveOutcome ProtocolSaver::save(const ProtocolDraft& draft)
{
    if (!check(draft)) {
        ProtocolSaveOutcome out;
        out.result = ProtocolSaveOutcome::Result::Stopped;
        out.newProtocol = !draft.copy.stored;
        return out;
    }
    return store(draft);
}

ProtocolSaveOutcome ProtocolSaver::store(const ProtocolDraft& d)
{
    using namespace drugprotocol;
    ProtocolSaveOutcome out;
    out.newProtocol = !d.copy.stored;
    // The work is done on a copy, so the caller's draft stays as it was whatever the outcome.
    ProtocolCopy result = d.copy;
    QVariantMap& row = result.row;
    row[QStringLiteral("PROT_DATE")] = d.date;
    if (const auto months = period(d.periodText)) row[QStringLiteral("FOR_PERIOD")] = *months;
    // Must come before the values are collected: storedValue would turn an empty diagnosis into
    // NULL, whereas 0 is what gets stored.
    if (isEmpty(row.value(QStringLiteral("DIAG_ID")))) row[QStringLiteral("DIAG_ID")] = 0;
    QVariantList values;
    for (int i = 0; kEdited[i]; ++i) values << storedValue(row.value(QLatin1String(kEdited[i])));
    const QString columns = QStringLiteral(
        "FOR_PERIOD, DIAG_ID, MED1_ID, MED2_ID, MED3_ID, DAY_DOZE1, DAY_DOZE2, DAY_DOZE3, MED_PERIOD1, MED_PERIOD2, "
        "MED_PERIOD3, ALL_QUALITY, MONTH_DOZE1, MONTH_DOZE2, MONTH_DOZE3, TOTAL_MED_1, TOTAL_MED_2, TOTAL_MED_3");
    try {
        db::Transaction tra(db_, db::TransactionParams::writer(lockTimeoutSeconds_));
        db::TransactionGuard unit(tra);
        db::Query q(db_, tra);
        if (out.newProtocol) {
            // The counter is given the insert's own transaction, so number and row belong to the
            // same unit of work.
            out.number = DocumentCounters::takeNext(tra, CounterKind::MedProtCounter);
            q.setSql(QStringLiteral("INSERT INTO MED_PROT (PROT_ID, PROT_NUM, PROT_DATE, ") + columns +
                     QStringLiteral(") VALUES (0, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) "
                                    "RETURNING PROT_ID"));
            q.setParams(QVariantList{out.number, d.date} + values);
            q.open();
            // The insert passes 0 as the key; the key the row really got comes back through
            // RETURNING.
            out.protId = q.field(0).toInt();
            q.close();
        } else {
            // What the editor read must still be what is stored: another workstation's change is not overwritten.
            const QVariant key = d.asRead.row.value(QStringLiteral("PROT_ID"));
            // The key comes from the row as read, not from the edited copy, so the row compared is
            // the row updated.
            const QVariantMap now =
                db::firstRow(tra, QStringLiteral("SELECT * FROM MED_PROT WHERE PROT_ID = ? WITH LOCK"), {key});
            // WITH LOCK holds the row until the transaction ends, so nobody can change it between
            // this comparison and the update. A row that has been deleted meanwhile counts as
            // changed.
            bool changed = now.isEmpty();
            // These two are not in kEdited and have to be compared separately.
            for (const char* c : {"PROT_NUM", "PROT_DATE"})
                changed = changed || !sameStored(now.value(QLatin1String(c)), d.asRead.row.value(QLatin1String(c)));
            for (int i = 0; kEdited[i] && !changed; ++i)
                changed = !sameStored(now.value(QLatin1String(kEdited[i])), d.asRead.row.value(QLatin1String(kEdited[i])));
            if (changed) {
                out.result = ProtocolSaveOutcome::Result::ChangedElsewhere;
                return out;  // the guard rolls back
            }
            QString sets = QStringLiteral("PROT_DATE = ?");
            for (int i = 0; kEdited[i]; ++i) sets += QStringLiteral(", %1 = ?").arg(QLatin1String(kEdited[i]));
            q.setSql(QStringLiteral("UPDATE MED_PROT SET ") + sets + QStringLiteral(" WHERE PROT_ID = ?"));
            // Follows the order of the markers: the date, the edited columns, then the key.
            q.setParams(QVariantList{d.date} + values + QVariantList{key});
            q.open();
            q.close();
            out.protId = key.toInt();
            out.number = now.value(QStringLiteral("PROT_NUM")).toInt();
        }
        // Inside the try block, so that a commit that fails is reported as Failed too.
        unit.commit();
    } catch (const db::DbError& e) {
        out.result = ProtocolSaveOutcome::Result::Failed;
        out.error = e.message();
        out.lockConflict = e.isLockConflict();
        // Both may already have been set before the error; they are cleared so that the outcome
        // names no protocol that was not stored.
        out.protId = 0;
        out.number = 0;
        return out;
    }
    // Reached only after the commit. The copy handed back has its key, number and stored flag, so
    // saving it again takes the update path instead of inserting a second protocol.
    row[QStringLiteral("PROT_ID")] = out.protId;
    row[QStringLiteral("PROT_NUM")] = out.number;
    result.stored = true;
    out.stored = result;
    out.result = ProtocolSaveOutcome::Result::Saved;
    return out;
}

}  // namespace quorvel
