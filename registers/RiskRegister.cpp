/*
 * Keeps a patient's risk-group entries in RISKREG and guards changes to them by comparing the row
 * with what was read earlier. forPatient turns rows into Entry values, and a caller hands such an
 * Entry back as asRead when it calls correct or remove. Both go through changeOne, whose WHERE
 * repeats the old values, so a row that differs by then is not touched. New entries take another
 * path: inclusionError checks the typed text, and include does the insert.
 */
#include "registers/RiskRegister.h"

#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "platform/text/Formats.h"

namespace quorvel::riskreg {

namespace {

// An invalid QDate stands for an empty date in Entry, so it is bound as NULL.
QVariant dateOrNull(const QDate& d) { return d.isValid() ? QVariant(d) : QVariant(); }

// The condition that the row still holds what the list read, and its values.
const QString kAsRead = QStringLiteral(
    "RISK_ID = ? AND PATHIENT_ID IS NOT DISTINCT FROM ? AND AMBLIST_NUM IS NOT DISTINCT FROM ? AND "
    "DATE_REG IS NOT DISTINCT FROM ? AND ILLNES IS NOT DISTINCT FROM ? AND DATE_UNREG IS NOT DISTINCT FROM ? AND "
    "UNREG_REASON IS NOT DISTINCT FROM ?");

// The order must follow the seven placeholders of kAsRead. Group 0 and a null reason go back to
// NULL, the reverse of what forPatient does when it reads them; otherwise an untouched row with
// empty columns would no longer match.
QVariantList asReadValues(const Entry& e)
{
    return {e.id,           e.patientId,           e.sheetNumber.isValid() ? e.sheetNumber : QVariant(),
            dateOrNull(e.registered), e.group ? QVariant(e.group) : QVariant(), dateOrNull(e.removed),
            e.reason.isNull() ? QVariant() : QVariant(e.reason)};
}

// Runs one UPDATE or DELETE in its own writer transaction. ChangedElsewhere is thrown before the
// commit is reached, so a statement that did not hit exactly one row is not committed.
void changeOne(db::Database& main, const QString& sql, const QVariantList& values)
{
    db::Transaction t(main, db::TransactionParams::writer());
    db::TransactionGuard guard(t);
    db::Query q(main, t);
    q.setSql(sql);
    q.setParams(values);
    q.open();
    if (q.rowsAffected() != 1) throw ChangedElsewhere{};
    guard.commit();
}

}  // namespace

const QStringList& groupNames()
{
    static const QStringList names{QStringLiteral("Захарен диабет"), QStringLiteral("Инфаркт.Инсулт"),
                                   QStringLiteral("Рак на дебелото черво"), QStringLiteral("Рак на простатата"),
                                   QStringLiteral("Рак на млечната жлеза")};
    return names;
}

// Same order as groupNames, with position 0 for group 1, but two spellings differ (the second and
// the fourth), so text from one list cannot be looked up in the other.
const QStringList& inclusionNames()
{
    static const QStringList names{QStringLiteral("Захарен диабет"), QStringLiteral("Инфаркт. Инсулт"),
                                   QStringLiteral("Рак на дебелото черво"), QStringLiteral("Рак на простата"),
                                   QStringLiteral("Рак на млечната жлеза")};
    return names;
}

const QStringList& removalReasons()
{
    static const QStringList reasons{
        QStringLiteral("Преминаване на диспансерно наблюдение"), QStringLiteral("Смяна на лекар"),
        QStringLiteral("Оздравяване"), QStringLiteral("Летален изход"), QStringLiteral("Служебно изключване"),
        QStringLiteral("Изтичане срока на наблюдение"), QStringLiteral("Друга причина")};
    return reasons;
}

std::vector<Entry> forPatient(db::Database& main, int patientId)
{
    db::Transaction t(main, db::TransactionParams::report());
    db::TransactionGuard guard(t);
    db::Query q(main, t);
    q.setSql(QStringLiteral("SELECT RISK_ID, PATHIENT_ID, AMBLIST_NUM, DATE_REG, ILLNES, DATE_UNREG, UNREG_REASON "
                            "FROM RISKREG WHERE PATHIENT_ID = ? ORDER BY RISK_ID"));
    q.setParams({patientId});
    q.open();
    std::vector<Entry> out;
    for (; !q.eof(); q.next()) {
        Entry e;
        e.id = q.field(0).toInt();
        e.patientId = q.field(1).toInt();
        // A NULL sheet number is kept as an invalid QVariant, not as 0, so that asReadValues can
        // compare it as NULL later.
        e.sheetNumber = q.field(2).isNull() ? QVariant() : q.field(2);
        e.registered = q.field(3).toDate();
        e.group = q.field(4).toInt();
        e.removed = q.field(5).toDate();
        e.reason = q.field(6).isNull() ? QString() : q.field(6).toString();
        out.push_back(e);
    }
    q.close();
    guard.commit();
    return out;
}

std::optional<QString> inclusionError(const QString& dateText, const QString& sheetText, int group)
{
    if (!text::parseShortDate(dateText).isValid())
        return QStringLiteral("Некоректна дата на включване в регистъра!");
    bool ok = false;
    // Only the success flag is used: " 12 " passes after trimming, while "12a" and an empty box
    // fail. The caller has to convert the number itself.
    sheetText.trimmed().toInt(&ok);
    if (!ok) return QStringLiteral("Некоректен номер на амбулаторен лист!");
    if (group < 1 || group > 5) return QStringLiteral("Не сте избрали заболяване!");
    return std::nullopt;
}

Inclusion include(db::Database& main, int patientId, int sheetNumber, const QDate& date, int group)
{
    db::Transaction t(main, db::TransactionParams::writer());
    db::TransactionGuard guard(t);
    // Finding an entry here returns without a commit, as nothing has been written yet.
    if (db::exists(t, QStringLiteral("SELECT 1 FROM RISKREG WHERE PATHIENT_ID = ? AND ILLNES = ?"), {patientId, group}))
        return Inclusion::AlreadyIncluded;
    try {
        db::Query q(main, t);
        q.setSql(QStringLiteral("INSERT INTO RISKREG (RISK_ID, PATHIENT_ID, AMBLIST_NUM, DATE_REG, ILLNES) "
                                "VALUES (0, ?, ?, ?, ?)"));
        q.setParams({patientId, sheetNumber, date, group});
        q.open();
        // The commit stays inside the try, so a unique violation reported only at that point also
        // ends as AlreadyIncluded.
        guard.commit();
    } catch (const db::DbError& e) {
        // Another workstation included the patient in this group a moment ago.
        if (e.isUniqueViolation()) return Inclusion::AlreadyIncluded;
        throw;
    }
    return Inclusion::Added;
}

void correct(db::Database& main, const Entry& asRead, const Entry& corrected)
{
    // Five new values fill the SET part and the seven old ones follow for the WHERE, twelve in
    // all. An empty reason is stored as NULL; the entry's id and patient are not changed.
    QVariantList v{corrected.sheetNumber.isValid() ? corrected.sheetNumber : QVariant(), dateOrNull(corrected.registered),
                   corrected.group ? QVariant(corrected.group) : QVariant(), dateOrNull(corrected.removed),
                   corrected.reason.isEmpty() ? QVariant() : QVariant(corrected.reason)};
    v << asReadValues(asRead);
    changeOne(main,
              QStringLiteral("UPDATE RISKREG SET AMBLIST_NUM = ?, DATE_REG = ?, ILLNES = ?, DATE_UNREG = ?, "
                             "UNREG_REASON = ? WHERE ") + kAsRead,
              v);
}

// Deletes the row itself. An entry that should stay on record with a removal date and reason goes
// through correct instead.
void remove(db::Database& main, const Entry& asRead)
{
    changeOne(main, QStringLiteral("DELETE FROM RISKREG WHERE ") + kAsRead, asReadValues(asRead));
}

}  // namespace quorvel::riskreg
