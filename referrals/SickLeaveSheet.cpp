/*
 * Keeps one BOLNICH_LIST row in memory between reading and saving it. open() fills the edited
 * values and a second snapshot of the row as it was read; a key is held only once a stored row is
 * known, and its absence is what makes the sheet new. save() locks the stored row, compares it
 * with that snapshot, and writes only when nothing differs, then moves key, values and snapshot
 * forward together after the commit. The column lists drive the SELECT, the INSERT, the UPDATE,
 * the comparison and the parameter order alike, so a change to a list reaches all of them.
 */
#include "referrals/SickLeaveSheet.h"

#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "shell/DocumentCounters.h"

namespace quorvel {

namespace {

// NULL and an empty text are one value; other values compare by their text.
bool sameValue(const QVariant& a, const QVariant& b)
{
    // The emptiness test runs before any trimming, so a text of blanks alone is not empty: "  "
    // against NULL counts as a difference, while "AB " against "AB" does not.
    const bool aEmpty = a.isNull() || !a.isValid() || a.toString().isEmpty();
    const bool bEmpty = b.isNull() || !b.isValid() || b.toString().isEmpty();
    // With one side empty the answer is settled here: equal only if both are. The text comparison
    // below therefore sees two filled values.
    if (aEmpty || bEmpty) return aEmpty == bEmpty;
    return a.toString().trimmed() == b.toString().trimmed();
}

// Binds by position: the result has exactly one entry for each column, in the order of `columns`,
// so it must be given the same list that built the SQL. A missing column and an empty string both
// become a null QVariant, which stores NULL; a number or a date passes unchanged.
QVariantList params(const QVariantMap& values, const QStringList& columns)
{
    QVariantList out;
    for (const QString& c : columns) {
        const QVariant v = values.value(c);
        out << (v.isValid() && !(v.typeId() == QMetaType::QString && v.toString().isEmpty()) ? v : QVariant());
    }
    return out;
}

}  // namespace

const QStringList& SickLeaveSheet::reasons()
{
    // The position here is data, because reasonCode() derives the stored code from it.
    // "Бременност" stands fourteenth and so gives "14"; inserting or moving an entry would shift
    // the code of each entry after it.
    static const QStringList list{
        QStringLiteral("Общо заболяване"),
        QStringLiteral("Професионална болест"),
        QStringLiteral("Професионално отравяне"),
        QStringLiteral("Злополука-трудова по чл. 55, ал. 1 от КЗОО"),
        QStringLiteral("Злополука-трудова по чл. 55, ал. 2 от КЗОО"),
        QStringLiteral("Злополука - не трудова"),
        QStringLiteral("Изследване поради общо заболяване"),
        QStringLiteral("Изследване поради трудова злополука по чл. 55. ал., 1 от КЗОО"),
        QStringLiteral("Изследване поради трудова злополука по чл. 55. ал., 2 от КЗОО"),
        QStringLiteral("Изследване поради професионална болест"),
        QStringLiteral("Бацило (паразито) носителство"),
        QStringLiteral("Карантина"),
        QStringLiteral("Аборт"),
        QStringLiteral("Бременност"),
        QStringLiteral("Майчинство"),
        QStringLiteral("Трудоустрояване - общо заболяване"),
        QStringLiteral("Трудоустрояване - трудова злополука по чл. 55, ал. 1 от КЗОО"),
        QStringLiteral("Трудоустрояване - трудова злополука по чл. 55, ал. 2 от КЗОО"),
        QStringLiteral("Трудоустрояване - професионална болест"),
        QStringLiteral("Трудоустрояване - бременност"),
        QStringLiteral("Санаторно-курортно лечение поради общо заболяване"),
        QStringLiteral("Санаторно-курортно лечение поради трудова злополука по чл. 55, ал.1 от КЗОО"),
        QStringLiteral("Санаторно-курортно лечение поради трудова злополука по чл. 55, ал.2 от КЗОО"),
        QStringLiteral("Санаторно-курортно лечение поради професионална болест"),
        QStringLiteral("Придружаване на дете до 3-годишна възраст в болнично заведение"),
        QStringLiteral("Придружаване и гледане на дете до 18-годишна възраст"),
        QStringLiteral("Придружаване и гледане на болен над 18-годишна възраст"),
    };
    return list;
}

const QStringList& SickLeaveSheet::regimes()
{
    // No code is computed from a position in this list, unlike the reasons.
    static const QStringList list{QStringLiteral("Болничен"),
                                  QStringLiteral("Санаторно - курортен"),
                                  QStringLiteral("Домашен - стаен"),
                                  QStringLiteral("Домашен - амбулаторен"),
                                  QStringLiteral("Домашен - на легло"),
                                  QStringLiteral("Свободен - без право да напуска населеното място"),
                                  QStringLiteral("Свободен - с право да напуска населеното място")};
    return list;
}

const QStringList& SickLeaveSheet::copiedColumns()
{
    // The list serves twice: previous() selects these columns, and columns() appends them to its
    // own. A name added here is therefore also read, compared and written by open() and save().
    static const QStringList list{
        QStringLiteral("WORK_PLACE"), QStringLiteral("TOWN_WORK"),   QStringLiteral("STREET_WORK"),
        QStringLiteral("N_WORK"),     QStringLiteral("HK_WORK"),     QStringLiteral("SPECIALIST"),
        QStringLiteral("SPEC_POS"),   QStringLiteral("REASON"),      QStringLiteral("REJIME"),
        QStringLiteral("REJ_BOLNICH"), QStringLiteral("REJ_HOME"),   QStringLiteral("REJ_RESORT"),
        QStringLiteral("REJ_FREE"),   QStringLiteral("NOTES"),       QStringLiteral("GLEDAN_EGN"),
        QStringLiteral("RELATIONSHIP"), QStringLiteral("EGN_ENCH_GLED")};
    return list;
}

const QStringList& SickLeaveSheet::columns()
{
    // The lambda runs once, on the first call. Six columns that belong to a single sheet come
    // first and the 17 copied ones follow, 23 in all; previous() leaves those six out, so a copy
    // never brings over the old number or date.
    static const QStringList list = [] {
        QStringList l{QStringLiteral("B_LIST_N"), QStringLiteral("BOLNICH_DATA"), QStringLiteral("REASON_CODE"),
                      QStringLiteral("TERMIN_PREGNANT"), QStringLiteral("BORN"), QStringLiteral("SEC_VISIT")};
        l << copiedColumns();
        return l;
    }();
    return list;
}

std::optional<QString> SickLeaveSheet::reasonCode(int chosenIndex)
{
    // Index 0 gives "01" and 26 gives "27"; -1 and 27 both give nullopt.
    if (chosenIndex < 0 || chosenIndex >= reasons().size()) return std::nullopt;
    return QStringLiteral("%1").arg(chosenIndex + 1, 2, 10, QLatin1Char('0'));
}

SickLeaveSheet::SickLeaveSheet(db::Database& db) : db_(db) {}

bool SickLeaveSheet::open(const QVariant& link, const QDate& examDate)
{
    // Everything is reset before the query, so if it throws, the object is left as a new sheet
    // without values and not with the former sheet's key.
    key_ = QVariant();
    values_.clear();
    asRead_.clear();
    if (!link.isNull() && link.isValid() && !link.toString().trimmed().isEmpty()) {
        const QVariantMap row = db::firstRow(
            db_, QStringLiteral("SELECT %1 FROM BOLNICH_LIST WHERE BOLNICHEN_ID = ?").arg(columns().join(u',')), {link});
        if (!row.isEmpty()) {
            // Setting the key is what turns isNew() false; it happens only for a row that was
            // really found.
            key_ = link.toInt();
            for (const QString& c : columns()) values_.insert(c, row.value(c));
            // The snapshot is taken from the complete column set; save() later compares the stored
            // row with it.
            asRead_ = values_;
            return true;
        }
    }
    // Each column gets an entry even on a new sheet. The snapshot stays empty, which is harmless
    // because save() consults it only when there is a key.
    for (const QString& c : columns()) values_.insert(c, QVariant());
    values_.insert(QStringLiteral("BOLNICH_DATA"), examDate.isValid() ? QVariant(examDate) : QVariant());
    return false;
}

SickLeaveSheet::SaveOutcome SickLeaveSheet::save()
{
    SaveOutcome out;
    const QString numberColumn = QStringLiteral("B_LIST_N");
    // Work goes on in a copy, so a journal number taken below does not show in values_ if the save
    // fails afterwards.
    QVariantMap values = values_;
    try {
        db::Transaction tra(db_);
        db::TransactionGuard guard(tra);
        if (!isNew()) {
            // WITH LOCK keeps the row from being changed by others between this comparison and the
            // UPDATE in the same transaction.
            const QVariantMap stored = db::firstRow(
                tra,
                QStringLiteral("SELECT %1 FROM BOLNICH_LIST WHERE BOLNICHEN_ID = ? WITH LOCK").arg(columns().join(u',')),
                {key_});
            if (stored.isEmpty()) {
                out.outcome = Outcome::Gone;
                out.message = QStringLiteral("Болничният лист е изтрит от друга работна станция. Затворете го и го "
                                             "отворете отново.");
                return out;
            }
            // The stored row is compared with what was read, not with the edited values, so the
            // user's own edits are no conflict. A change in one column is enough to refuse, even
            // if the user did not touch that column.
            for (const QString& c : columns())
                if (!sameValue(stored.value(c), asRead_.value(c))) {
                    out.outcome = Outcome::ChangedElsewhere;
                    out.message = QStringLiteral("Болничният лист е променен от друга работна станция след отварянето "
                                                 "му. Затворете го и го отворете отново.");
                    return out;
                }
        }
        // The journal number: the counter's next in this very transaction, so a save that fails burns none.
        if (values.value(numberColumn).isNull() || values.value(numberColumn).toString().trimmed().isEmpty())
            values.insert(numberColumn, DocumentCounters::takeNext(tra, CounterKind::BolnichAlJurnal));
        QVariant key = key_;
        if (isNew()) {
            QStringList marks;
            for (int i = 0; i < columns().size(); ++i) marks << QStringLiteral("?");
            // The key column is sent as 0 and the real key is taken from RETURNING, so `key` must
            // come from the result and not from the values sent.
            key = db::scalar(tra,
                             QStringLiteral("INSERT INTO BOLNICH_LIST (BOLNICHEN_ID, %1) VALUES (0, %2) "
                                            "RETURNING BOLNICHEN_ID")
                                 .arg(columns().join(u','), marks.join(u',')),
                             params(values, columns()));
        } else {
            QStringList sets;
            for (const QString& c : columns()) sets << c + QStringLiteral(" = ?");
            // The key goes last because its placeholder stands in the WHERE clause, after those of
            // the SET list.
            QVariantList p = params(values, columns());
            p << key_;
            db::Query q(db_, tra);
            q.setSql(QStringLiteral("UPDATE BOLNICH_LIST SET %1 WHERE BOLNICHEN_ID = ?").arg(sets.join(u',')));
            q.setParams(p);
            q.open();
            q.close();
        }
        // Members change only after the commit. If it throws, the key, values and snapshot still
        // describe the state before the save, and the user can try again.
        guard.commit();
        // Must be read before key_ is assigned; one line later isNew() would be false and an
        // insert would be reported as an update.
        out.outcome = isNew() ? Outcome::Inserted : Outcome::Updated;
        key_ = key.toInt();
        values_ = values;
        asRead_ = values;
    } catch (const db::DbError& e) {
        out.outcome = Outcome::Failed;
        out.message = QStringLiteral("Болничният лист не е записан: %1").arg(e.message());
    }
    return out;
}

std::optional<QVariantMap> SickLeaveSheet::previous(const QVariant& patientId) const
{
    if (patientId.isNull() || !patientId.isValid()) return std::nullopt;
    QStringList select;
    for (const QString& c : copiedColumns()) select << QStringLiteral("B.") + c;
    // "Latest" means the highest BOLNICHEN_ID, not the latest date. A new sheet excludes 0 in
    // place of its null key, because in SQL a comparison with NULL is never true and the query
    // would find no row.
    const QVariantMap row = db::firstRow(
        db_,
        QStringLiteral("SELECT FIRST 1 %1 FROM BOLNICH_LIST B JOIN AMBULATLIST A ON A.BOL_LIST_ID = B.BOLNICHEN_ID "
                       "WHERE A.PATIENT_ID = ? AND B.BOLNICHEN_ID <> ? ORDER BY B.BOLNICHEN_ID DESC")
            .arg(select.join(u',')),
        {patientId, isNew() ? QVariant(0) : key_});
    if (row.isEmpty()) return std::nullopt;
    return row;
}

}  // namespace quorvel
