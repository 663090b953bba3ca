/*
 * Keeps four kinds of patient document, each in a table of its own, through one set of functions.
 * info() gives a kind's table, key and own columns, columns() puts the shared ones in front, and
 * list(), read() and save() build their SQL from these names while ids and values are bound.
 * save() either inserts a row or locks the existing one, compares it with what the caller read and
 * writes over it. A column added to info() thus reaches reading, comparing and saving together,
 * but the table and textWidth() have to follow it.
 */
#include "registers/AsthmaPlanStore.h"

#include <QHash>

#include "platform/db/Database.h"
#include "platform/db/Query.h"

namespace quorvel::asthmaplans {

namespace {

// Counts from 1, as the table's columns do: the stem DAYDOSE with count 4 gives DAYDOSE1 to
// DAYDOSE4.
QStringList numbered(const QString& stem, int count)
{
    QStringList out;
    for (int i = 1; i <= count; ++i) out << stem + QString::number(i);
    return out;
}

// Upper-case keys let sameRow find the fields under the names of columns(). The query must stand
// on a row.
QVariantMap rowOf(db::Query& q)
{
    QVariantMap row;
    for (int i = 0; i < q.fieldCount(); ++i) row.insert(q.fieldName(i).toUpper(), q.field(i));
    return row;
}

bool sameRow(Kind kind, const QVariantMap& stored, const QVariantMap& asRead)
{
    // The key is not among these columns and so is not compared. A column missing from either map
    // counts as null, and a null on one side only is a difference.
    for (const QString& c : columns(kind)) {
        const QVariant a = stored.value(c), b = asRead.value(c);
        if (a.isNull() != b.isNull()) return false;
        if (!a.isNull() && a != b) return false;
    }
    return true;
}

// The value a column is stored with: no text is no date.
QVariant stored(const QString& column, const QVariant& v)
{
    if (!v.isValid() || v.isNull()) return {};
    // DOCDATE is named here because isDateColumn() knows only the route's dates. A date box left
    // blank, or holding only spaces, becomes null; an empty text in any other column is stored as
    // it is.
    if (v.typeId() == QMetaType::QString && (isDateColumn(column) || column == QLatin1String("DOCDATE")) &&
        v.toString().trimmed().isEmpty())
        return {};
    return v;
}

}  // namespace

const KindInfo& info(Kind kind)
{
    // Built once and kept for the life of the program, so the reference handed out stays valid. A
    // plan has 15 fields of its own: 1 + 4 + 4 + 2 + 2 + 2.
    static const KindInfo plan{QStringLiteral("LECHEBPLAN"), QStringLiteral("PLAN_ID"),
                               QStringList{QStringLiteral("BEGIN_ILLNES")} + numbered(QStringLiteral("MEDECINE"), 4) +
                                   numbered(QStringLiteral("DAYDOSE"), 4) + numbered(QStringLiteral("MED_ZADUH"), 2) +
                                   numbered(QStringLiteral("DOSE_ZADUH"), 2) + numbered(QStringLiteral("EMPTYFIELD"), 2)};
    static const KindInfo route{QStringLiteral("FARMACMARSH"), QStringLiteral("FARMAC_ID"),
                                QStringList{QStringLiteral("BEGIN_ILLNES")} + numbered(QStringLiteral("MEDECINE"), 3) +
                                    numbered(QStringLiteral("DAYDOSE"), 3) + numbered(QStringLiteral("DATEBIGIN"), 3) +
                                    numbered(QStringLiteral("DATEEND"), 3) + numbered(QStringLiteral("REASON"), 3)};
    static const KindInfo epicrisis{QStringLiteral("EPIKRIZA"), QStringLiteral("EPIKRIZA_ID"),
                                    {QStringLiteral("ANAMNEZA"), QStringLiteral("OBECTIVNA"), QStringLiteral("ZAKLIUCH")}};
    // A declaration has no fields of its own; its row is the key and the shared columns.
    static const KindInfo declaration{QStringLiteral("DECLARACIA"), QStringLiteral("DECLARACIA_ID"), {}};
    switch (kind) {
    case Kind::Plan: return plan;
    case Kind::Route: return route;
    case Kind::Epicrisis: return epicrisis;
    case Kind::Declaration: break;
    }
    return declaration;
}

QStringList columns(Kind kind)
{
    // The order made here is the order of the column lists and of the bound values in save(). A
    // route has 4 + 16 = 20 columns, a declaration just these 4.
    return QStringList{QStringLiteral("PATHIENTID"), QStringLiteral("DOCDATE"), QStringLiteral("DIAGNOSE"),
                       QStringLiteral("MKB")} +
           info(kind).fields;
}

int textWidth(const QString& column)
{
    // As data/schema/documents.sql declares them: the diagnosis and code as the examination holds them, the
    // epicrisis texts long enough for what the examination hands over and the doctor adds.
    static const QHash<QString, int> widths{
        {QStringLiteral("DIAGNOSE"), 264},  {QStringLiteral("MKB"), 10},         {QStringLiteral("BEGIN_ILLNES"), 60},
        {QStringLiteral("MEDECINE"), 100},  {QStringLiteral("DAYDOSE"), 60},     {QStringLiteral("MED_ZADUH"), 100},
        {QStringLiteral("DOSE_ZADUH"), 60}, {QStringLiteral("EMPTYFIELD"), 60},  {QStringLiteral("REASON"), 200},
        {QStringLiteral("ANAMNEZA"), 2000}, {QStringLiteral("OBECTIVNA"), 2000}, {QStringLiteral("ZAKLIUCH"), 2000}};
    // Numbered columns share one width, so the digits at the end are dropped before the lookup:
    // MEDECINE3 becomes MEDECINE and gives 100.
    QString stem = column.toUpper();
    while (!stem.isEmpty() && stem.back().isDigit()) stem.chop(1);
    // Any name without an entry gives 0, PATHIENTID as well as the dates.
    return widths.value(stem, 0);
}

bool isDateColumn(const QString& column)
{
    return column.startsWith(QLatin1String("DATEBIGIN")) || column.startsWith(QLatin1String("DATEEND"));
}

std::vector<Listed> list(db::Database& docs, Kind kind, int patientId)
{
    const KindInfo& k = info(kind);
    db::Transaction t(docs, db::TransactionParams::report());
    db::Query q(docs, t);
    // The key settles the order of documents with the same date, so the list does not shift from
    // one call to the next.
    q.setSql(QStringLiteral("SELECT %1, DOCDATE FROM %2 WHERE PATHIENTID = ? ORDER BY DOCDATE, %1").arg(k.key, k.table));
    q.setParams({patientId});
    q.open();
    std::vector<Listed> out;
    // A row without a date is still listed, with an invalid QDate.
    for (const QVariantList& r : q.fetchAll()) out.push_back({r.at(0).toInt(), r.at(1).toDate()});
    return out;
}

QVariantMap read(db::Database& docs, Kind kind, int id)
{
    const KindInfo& k = info(kind);
    // The key is selected too, under its own name, which differs from kind to kind. Both places
    // marked %1 take that name.
    return db::firstRow(docs,
                        QStringLiteral("SELECT %1, %2 FROM %3 WHERE %1 = ?")
                            .arg(k.key, columns(kind).join(QStringLiteral(", ")), k.table),
                        {id});
}

int save(db::Database& docs, Kind kind, int id, const QVariantMap& asRead, const QVariantMap& document,
         int lockTimeoutSeconds)
{
    const KindInfo& k = info(kind);
    const QStringList cols = columns(kind);
    QVariantList values;
    // A column missing from document is stored as null, also over an existing row, so the caller
    // passes every column and not just the changed ones.
    for (const QString& c : cols) values << stored(c, document.value(c));

    db::Transaction t(docs, db::TransactionParams::writer(lockTimeoutSeconds));
    db::TransactionGuard guard(t);
    // asRead plays no part for a new document, as there is no earlier row to compare.
    if (id == 0) {
        QStringList marks;
        for (qsizetype i = 0; i < cols.size(); ++i) marks << QStringLiteral("?");
        db::Query ins(docs, t);
        // The key column is given 0 and the key in use comes back through RETURNING; the caller
        // needs it to save the same document again.
        ins.setSql(QStringLiteral("INSERT INTO %1 (%2, %3) VALUES (0, %4) RETURNING %2")
                       .arg(k.table, k.key, cols.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))));
        ins.setParams(values);
        ins.open();
        id = ins.field(0).toInt();
        ins.close();
    } else {
        {
            db::Query q(docs, t);
            // Locks the row until the transaction ends, so that nothing can change it between this
            // comparison and the UPDATE below.
            q.setSql(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ? WITH LOCK").arg(cols.join(QStringLiteral(", ")), k.table, k.key));
            q.setParams({id});
            q.open();
            // No row means the document was removed since it was read; the caller gets the same
            // exception as for a change.
            if (q.eof()) throw ChangedElsewhere();
            if (!sameRow(kind, rowOf(q), asRead)) throw ChangedElsewhere();
        }
        QStringList sets;
        for (const QString& c : cols) sets << c + QStringLiteral(" = ?");
        db::Query up(docs, t);
        up.setSql(QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ?").arg(k.table, sets.join(QStringLiteral(", ")), k.key));
        // The key follows the column values, since its question mark stands last in the statement.
        values << id;
        up.setParams(values);
        up.open();
    }
    guard.commit();
    return id;
}

}  // namespace asthmaplans
