/*
 * Stores and fetches questionnaire cards in the table ANKETA. columns() is the one list that
 * orders the SELECT, INSERT and UPDATE columns as well as the bound values, so the SQL and its
 * parameters stay in step. insertCard settles the card number and stores the row in one
 * transaction, trying again when the unique key refuses the number. updateCard locks the row,
 * compares it with what the caller read earlier and writes only when the two agree.
 */
#include "registers/AnketStore.h"

#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"

namespace quorvel::anketstore {

namespace {

QString columnList() { return columns().join(QStringLiteral(", ")); }

// Keys are put in upper case to match the names in columns(), by which sameRow looks them up. The
// query must stand on a row.
QVariantMap rowOf(db::Query& q)
{
    QVariantMap row;
    for (int i = 0; i < q.fieldCount(); ++i) row.insert(q.fieldName(i).toUpper(), q.field(i));
    return row;
}

// Values as the database hands them back, so that a row read twice compares equal.
bool sameRow(const QVariantMap& stored, const QVariantMap& asRead)
{
    // Only the listed columns count, so the ANKETA_ID that read() adds to asRead makes no
    // difference. A column missing from a map gives an invalid QVariant, which counts as null
    // here.
    for (const QString& c : columns()) {
        const QVariant a = stored.value(c), b = asRead.value(c);
        if (a.isNull() != b.isNull()) return false;
        if (!a.isNull() && a != b) return false;
    }
    return true;
}

QVariantList values(const QVariantMap& card)
{
    QVariantList v;
    // A column absent from the card is bound as null, and an update would then clear it. Callers
    // hand over the whole card, not just the changed fields.
    for (const QString& c : columns()) v << card.value(c);
    return v;
}

}  // namespace

const QStringList& columns()
{
    static const QStringList list = QStringLiteral(
        "PATHIENTID YEARS_OLD SEX TALIA PATHEIGHT PATWEIGHT BLOODPRESURE HOLESTEROL HDL TRIGLICERIDI BLOODSUGAR "
        "SMOKER BADLIFE DIABETPREGNANT PLODOVER4 POLIKISTOZA POLIPOZA KRON ULZEROZENKOLIT ALCOHOL DIABET "
        "HORMONZAMEST DISPLAZBREST SECRETONBREST PRIVATEANAMNEZIS FAMDIABET FAMHERTILLNES FAMCANCERCHERV "
        "FAMCANCERPROSTAT FAMCANCERBREST FAMCANCERMATOCH FAMCANCEROTHER FAMILYANAMNEZIS NUMCIGAR HYPERTONIA "
        "BLPRES_DIAST BODYMI CENTRAL_FAT LDL VLDL NO_FAMANAM NO_PERSANAM COLORECT_CARC DIABET_TYPE2 HAVE_HYPERTONY "
        "BLOOD_SECRETION KARDNUM FULLFILLED").split(QLatin1Char(' '));
    return list;
}

QVariantMap read(db::Database& docs, int cardId)
{
    return db::firstRow(docs, QStringLiteral("SELECT ANKETA_ID, %1 FROM ANKETA WHERE ANKETA_ID = ?").arg(columnList()),
                        {cardId});
}

Stored insertCard(db::Database& docs, const QVariantMap& card, int lockTimeoutSeconds)
{
    db::Transaction t(docs, db::TransactionParams::writer(lockTimeoutSeconds));
    db::TransactionGuard guard(t);
    const QVariant patient = card.value(QStringLiteral("PATHIENTID"));
    {
        // Holds off another workstation numbering a card of the same patient until this one is stored.
        db::Query lock(docs, t);
        // Writes each number over itself: no value changes, but the rows stay locked until this
        // transaction ends.
        lock.setSql(QStringLiteral("UPDATE ANKETA SET KARDNUM = KARDNUM WHERE PATHIENTID = ?"));
        lock.setParams({patient});
        lock.open();
    }
    // MAX over no rows is NULL, which gives 1 for a first card. Gaps are not filled: cards 1 and 4
    // give 5.
    const auto nextNumber = [&] {
        const QVariant max = db::scalar(t, QStringLiteral("SELECT MAX(KARDNUM) FROM ANKETA WHERE PATHIENTID = ?"), {patient});
        return max.isNull() || !max.isValid() ? 1 : max.toInt() + 1;
    };
    QVariantMap row = card;
    const QVariant wanted = card.value(QStringLiteral("KARDNUM"));
    // With cards 1, 2 and 4 stored, a wanted 3 is kept, while a wanted 2, a 0 or an empty number
    // becomes 5.
    const bool taken = wanted.isNull() || !wanted.isValid() || wanted.toInt() <= 0 ||
                       db::exists(t, QStringLiteral("SELECT 1 FROM ANKETA WHERE PATHIENTID = ? AND KARDNUM = ?"),
                                  {patient, wanted.toInt()});
    if (taken) row.insert(QStringLiteral("KARDNUM"), nextNumber());
    QStringList marks;
    for (int i = 0; i < columns().size(); ++i) marks << QStringLiteral("?");
    db::Query ins(docs, t);
    ins.setSql(QStringLiteral("INSERT INTO ANKETA (ANKETA_ID, %1) VALUES (0, %2) RETURNING ANKETA_ID")
                   .arg(columnList(), marks.join(QStringLiteral(", "))));
    // A patient without cards has nothing to lock: another workstation may be storing the first card at this
    // very moment. The unique key on the patient and number refuses the second of the two (once the first has
    // committed); that one takes the next number, which it now sees. A failed statement leaves the transaction
    // as it was, so the retry goes on in it.
    constexpr int kAttempts = 5;
    for (int attempt = 1;; ++attempt) {
        try {
            // Bound anew on every pass, because the row may carry a new number since the last one.
            ins.setParams(values(row));
            ins.open();
            break;
        } catch (const db::DbError& e) {
            ins.close();
            // The first four clashes lead to a new number and the fifth is rethrown; an error of
            // another sort is rethrown at once.
            if (!e.isUniqueViolation() || attempt == kAttempts) throw;
            row.insert(QStringLiteral("KARDNUM"), nextNumber());
        }
    }
    // The key is taken before the query closes. The number comes from row, which may differ from
    // the one the caller wanted.
    Stored s{ins.field(0).toInt(), row.value(QStringLiteral("KARDNUM")).toInt()};
    ins.close();
    guard.commit();
    return s;
}

void updateCard(db::Database& docs, int cardId, const QVariantMap& asRead, const QVariantMap& card,
                int lockTimeoutSeconds)
{
    db::Transaction t(docs, db::TransactionParams::writer(lockTimeoutSeconds));
    db::TransactionGuard guard(t);
    QVariantMap stored;
    {
        db::Query q(docs, t);
        // The lock lasts until the transaction ends, so the row cannot change between the
        // comparison and the UPDATE.
        q.setSql(QStringLiteral("SELECT %1 FROM ANKETA WHERE ANKETA_ID = ? WITH LOCK").arg(columnList()));
        q.setParams({cardId});
        q.open();
        if (q.eof()) throw ChangedElsewhere();
        stored = rowOf(q);
    }
    if (!sameRow(stored, asRead)) throw ChangedElsewhere();
    QStringList sets;
    for (const QString& c : columns()) sets << c + QStringLiteral(" = ?");
    db::Query up(docs, t);
    up.setSql(QStringLiteral("UPDATE ANKETA SET %1 WHERE ANKETA_ID = ?").arg(sets.join(QStringLiteral(", "))));
    QVariantList v = values(card);
    // The key goes last, for the question mark of the WHERE clause.
    v << cardId;
    up.setParams(v);
    up.open();
    guard.commit();
}

QVariantMap previousCard(db::Database& docs, int patientId)
{
    // The greatest ANKETA_ID decides which card is newest, not the card number.
    return db::firstRow(docs,
                        QStringLiteral("SELECT FIRST 1 ANKETA_ID, %1 FROM ANKETA WHERE PATHIENTID = ? ORDER BY ANKETA_ID DESC")
                            .arg(columnList()),
                        {patientId});
}

}  // namespace anketstore
