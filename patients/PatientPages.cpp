#include "patients/PatientPages.h"

#include <algorithm>

#include "patients/PatientRules.h"
#include "platform/db/Query.h"

namespace quorvel::patients {

namespace {

// The rows without a personal number, in the order of their keys ("+ 0": sorted, not walked along the key's
// index, so that only those rows are read); the others in the order of the personal numbers, along its indexes.
const QString kNoEgn = QStringLiteral("EGN IS NULL");
const QString kByKey = QStringLiteral("PATIENT_ID + 0");
const QString kByKeyBack = QStringLiteral("PATIENT_ID + 0 DESC");
const QString kByEgn = QStringLiteral("EGN");
const QString kByEgnBack = QStringLiteral("EGN DESC");
// Every personal number is at least the empty text; the bound keeps the rows without one out of the walk.
const QString kAnyEgn = QStringLiteral("EGN >= ?");

void appendAll(std::vector<PatientListEntry>& to, std::vector<PatientListEntry>&& rows)
{
    to.insert(to.end(), std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
}

// Rows read backwards put in the list's order, after the rows before them.
std::vector<PatientListEntry> inOrder(std::vector<PatientListEntry>&& earlier, std::vector<PatientListEntry>&& backwards)
{
    std::reverse(backwards.begin(), backwards.end());
    appendAll(earlier, std::move(backwards));
    return std::move(earlier);
}

}  // namespace

std::vector<PatientListEntry> PatientPages::read(const QString& where, const QString& order, const QVariantList& params,
                                                 int rows)
{
    std::vector<PatientListEntry> out;
    if (rows <= 0) return out;
    db::Query q(tra_.database(), tra_);
    q.setSql(QStringLiteral("SELECT PATIENT_ID, EGN, NAME, SECOND_NAME, FAMILI_NAME, IDENT_NUM, EGN_ENCH FROM PATIENT "
                            "WHERE %1 ORDER BY %2 ROWS ?")
                 .arg(where, order));
    QVariantList values = params;
    values << rows;
    q.setParams(values);
    for (q.open(); !q.eof(); q.next()) {
        PatientListEntry e;
        e.id = q.field(0).toInt();
        e.hasEgn = !q.field(1).isNull();
        e.egn = q.field(1).toString().trimmed();
        e.name = q.field(2).toString().trimmed();
        e.secondName = q.field(3).toString().trimmed();
        e.familyName = q.field(4).toString().trimmed();
        e.shownNumber =
            isSubstituteNumber(e.egn, q.field(6).toInt() == FlagYes) ? q.field(5).toString().trimmed() : e.egn;
        out.push_back(std::move(e));
    }
    return out;
}

std::vector<PatientListEntry> PatientPages::first(int rows)
{
    std::vector<PatientListEntry> out = read(kNoEgn, kByKey, {}, rows);
    appendAll(out, read(kAnyEgn, kByEgn, {QString()}, rows - int(out.size())));
    return out;
}

std::vector<PatientListEntry> PatientPages::last(int rows)
{
    std::vector<PatientListEntry> back = read(kAnyEgn, kByEgnBack, {QString()}, rows);
    return inOrder(inOrder({}, read(kNoEgn, kByKeyBack, {}, rows - int(back.size()))), std::move(back));
}

std::vector<PatientListEntry> PatientPages::after(const PatientListEntry& row, int rows)
{
    if (row.hasEgn) return read(QStringLiteral("EGN > ?"), kByEgn, {row.egn}, rows);
    std::vector<PatientListEntry> out = read(kNoEgn + QStringLiteral(" AND PATIENT_ID > ?"), kByKey, {row.id}, rows);
    appendAll(out, read(kAnyEgn, kByEgn, {QString()}, rows - int(out.size())));
    return out;
}

std::vector<PatientListEntry> PatientPages::from(const PatientListEntry& row, int rows)
{
    if (row.hasEgn) return fromEgn(row.egn, rows);
    std::vector<PatientListEntry> out = read(kNoEgn + QStringLiteral(" AND PATIENT_ID >= ?"), kByKey, {row.id}, rows);
    appendAll(out, read(kAnyEgn, kByEgn, {QString()}, rows - int(out.size())));
    return out;
}

std::vector<PatientListEntry> PatientPages::fromEgn(const QString& egn, int rows)
{
    return read(kAnyEgn, kByEgn, {egn}, rows);
}

std::vector<PatientListEntry> PatientPages::before(const PatientListEntry& row, int rows)
{
    if (!row.hasEgn) return inOrder({}, read(kNoEgn + QStringLiteral(" AND PATIENT_ID < ?"), kByKeyBack, {row.id}, rows));
    std::vector<PatientListEntry> back = read(QStringLiteral("EGN < ?"), kByEgnBack, {row.egn}, rows);
    return inOrder(inOrder({}, read(kNoEgn, kByKeyBack, {}, rows - int(back.size()))), std::move(back));
}

std::optional<PatientListEntry> PatientPages::firstByNames(const QString& name, const QString& family)
{
    QStringList where;
    QVariantList params;
    if (!name.isEmpty()) {
        where << QStringLiteral("NAME STARTING WITH ?");
        params << name;
    }
    if (!family.isEmpty()) {
        where << QStringLiteral("FAMILI_NAME STARTING WITH ?");
        params << family;
    }
    if (where.isEmpty()) return std::nullopt;
    // Walked along the personal numbers' index; the names' indexes tell which rows to read, so only a row that
    // matches is read.
    std::vector<PatientListEntry> found = read(where.join(QStringLiteral(" AND ")), kByEgn, params, 1);
    if (found.empty()) return std::nullopt;
    return found.front();
}

}  // namespace quorvel::patients
