/*
 * Turns the stored rows of a prescription into an editable copy, inserts new rows and works out
 * when a patient last got a drug. Reading follows the three links of the RPFORM row to their RPMED
 * rows within one transaction. Inserting filters the given map down to known columns and hands it
 * to one shared routine that returns the new key. Nothing is kept between calls but the database
 * reference. Since RPFORM names its lines by key, drug lines have to be inserted before the blank
 * that links them.
 */
#include "prescriptions/PrescriptionRecords.h"

#include <QStringList>

#include "platform/db/Query.h"

namespace quorvel {

namespace {

// insertPrescription copies just these entries of the map, so the key and whatever else SELECT *
// brought into the copy stay out of the INSERT.
const QStringList kFormColumns = {QStringLiteral("FILL_DATE"),  QStringLiteral("MONTH_RECEPT"),
                                  QStringLiteral("MED1_ID"),    QStringLiteral("MED2_ID"),
                                  QStringLiteral("MED3_ID"),    QStringLiteral("PROTOK_NUM"),
                                  QStringLiteral("PROTOK_DATE"), QStringLiteral("PROTOK_DUR")};
const QStringList kLineColumns = {QStringLiteral("MED_ID"),    QStringLiteral("MKB_ID"), QStringLiteral("PACK_NUM"),
                                  QStringLiteral("SIGNATURE"), QStringLiteral("DAYS"),   QStringLiteral("GENZAM")};

}  // namespace

// Lines count from 1 here while the arrays of PrescriptionCopy count from 0, hence the i + 1 of
// the callers. A line outside 1 to 3 gives an empty name instead of reading past the table.
const char* drugLineLink(int line)
{
    static const char* const links[] = {"MED1_ID", "MED2_ID", "MED3_ID"};
    return line >= 1 && line <= 3 ? links[line - 1] : "";
}

QVariantMap PrescriptionCopy::freshLine()
{
    return {{QStringLiteral("RPMED_ID"), 0}, {QStringLiteral("GENZAM"), 0}};
}

PrescriptionCopy PrescriptionCopy::fresh(bool threeMonth)
{
    PrescriptionCopy c;
    c.form = {{QStringLiteral("RPFORM_ID"), 0}, {QStringLiteral("MONTH_RECEPT"), threeMonth ? 1 : 0}};
    for (auto& l : c.lines) l = freshLine();
    return c;
}

std::optional<PrescriptionCopy> PrescriptionStore::load(const QVariant& rpformId)
{
    if (rpformId.isNull()) return std::nullopt;
    db::Transaction tra(db_, db::TransactionParams::report());
    const QVariantMap form = db::firstRow(tra, QStringLiteral("SELECT * FROM RPFORM WHERE RPFORM_ID = ?"), {rpformId});
    if (form.isEmpty()) return std::nullopt;
    PrescriptionCopy c;
    c.form = form;
    c.formStored = true;
    for (int i = 0; i < 3; ++i) {
        // A null link and a link whose row is gone end alike: a fresh line with lineStored false,
        // which a later save treats as one still to insert.
        const QVariant key = form.value(QLatin1String(drugLineLink(i + 1)));
        QVariantMap line;
        if (!key.isNull()) line = db::firstRow(tra, QStringLiteral("SELECT * FROM RPMED WHERE RPMED_ID = ?"), {key});
        // Taken from the query result itself, because the fresh line put in its place is not an
        // empty map and would pass for a stored one.
        c.lineStored[i] = !line.isEmpty();
        c.lines[i] = line.isEmpty() ? PrescriptionCopy::freshLine() : line;
    }
    return c;
}

// Table, key and column names become part of the SQL text, so they must come from constants of the
// code; the values are bound. A map holding just FILL_DATE gives INSERT INTO RPFORM (RPFORM_ID,
// FILL_DATE) VALUES (0, ?) RETURNING RPFORM_ID.
int PrescriptionStore::insertRow(const QString& table, const QString& key, const QVariantMap& values)
{
    QStringList names{key}, marks{QStringLiteral("0")};
    QVariantList params;
    // Name, mark and value are added in the same pass, which keeps the n-th parameter under the
    // n-th column. The key is skipped because it already leads the list with its literal 0.
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        if (it.key().compare(key, Qt::CaseInsensitive) == 0) continue;
        names << it.key();
        marks << QStringLiteral("?");
        params << it.value();
    }
    db::Transaction tra(db_);
    db::TransactionGuard unit(tra);
    db::Query q(db_, tra);
    q.setSql(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3) RETURNING %4")
                 .arg(table, names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")), key));
    q.setParams(params);
    q.open();
    const int id = q.field(0).toInt();
    q.close();
    unit.commit();
    return id;
}

int PrescriptionStore::insertPrescription(const QVariantMap& form)
{
    // A column absent from the map is left out of the statement, so the database default applies
    // to it; one present with a null is written as null.
    QVariantMap v;
    for (const QString& c : kFormColumns)
        if (form.contains(c)) v.insert(c, form.value(c));
    return insertRow(QStringLiteral("RPFORM"), QStringLiteral("RPFORM_ID"), v);
}

int PrescriptionStore::insertDrugLine(const QVariantMap& line)
{
    QVariantMap v;
    for (const QString& c : kLineColumns)
        if (line.contains(c)) v.insert(c, line.value(c));
    return insertRow(QStringLiteral("RPMED"), QStringLiteral("RPMED_ID"), v);
}

std::optional<LastPrescribed> PrescriptionStore::lastPrescribed(const QVariant& patientId, const QVariant& medId,
                                                                const QDate& today)
{
    if (patientId.isNull() || medId.isNull()) return std::nullopt;
    // Every prescription of the drug to the patient, through the slots of his sheets; the few rows are weighed
    // here rather than in three statements.
    db::Transaction tra(db_, db::TransactionParams::report());
    db::Query q(db_, tra);
    q.setSql(QStringLiteral(
        "SELECT R.FILL_DATE, M.DAYS, R.MONTH_RECEPT FROM AMBULATLIST A "
        "JOIN RPFORM R ON R.RPFORM_ID IN (A.FIRSTRC_ID, A.SECONDRC_ID, A.THIRDRC_ID, A.FORTHRC_ID, A.FIFTHRC_ID, "
        "A.SIXTRC_ID, A.SEVENRC_ID, A.EITHRC_ID, A.NINERC_ID) "
        "JOIN RPMED M ON M.RPMED_ID IN (R.MED1_ID, R.MED2_ID, R.MED3_ID) "
        "WHERE A.PATIENT_ID = ? AND M.MED_ID = ?"));
    q.setParams({patientId, medId});
    q.open();
    QDate last;
    // Fetched whole because the rows are gone over twice: first for the latest date, then for the
    // days written on that date.
    std::vector<QVariantList> rows = q.fetchAll();
    for (const QVariantList& r : rows)
        if (!r[0].isNull() && (!last.isValid() || r[0].toDate() > last)) last = r[0].toDate();
    if (!last.isValid()) return std::nullopt;
    QVariant days, month;
    for (const QVariantList& r : rows) {
        // Rows of that date without days are passed over. If none has days, the result still
        // carries the date, with the days text empty.
        if (r[0].toDate() != last || r[1].isNull()) continue;
        if (days.isNull() || r[1].toInt() > days.toInt()) {
            days = r[1];
            month = r[2];
        }
    }
    LastPrescribed out;
    out.date = last;
    // Negative when the latest date of issue lies after the given day.
    out.daysAgo = int(last.daysTo(today));
    // The largest number is chosen by the days as written, and the factor is applied to the chosen
    // row afterwards: 30 days on a three-month prescription give "90", on a one-month one "30".
    if (!days.isNull()) out.days = QString::number(isThreeMonth(month) ? days.toInt() * 3 : days.toInt());
    return out;
}

}  // namespace quorvel
