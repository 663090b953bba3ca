/*
 * Finds and stores referring doctors in table OPL on the caller's connection and transaction. The
 * lookups share one column list, and fromRow() turns their rows into OplDoctor. find() and store()
 * do not call the two problem checks, so a caller has to run those first.
 */
#include "examination/ReferringDoctors.h"

#include "platform/db/Query.h"

namespace quorvel {

namespace {

// NULL and blank text both become an empty string, and the padding of a stored value is cut.
QString str(const QVariant& v) { return v.isNull() ? QString() : v.toString().trimmed(); }

// fromRow() reads by position, so a change of order here needs the same change there.
constexpr const char* kColumns = "PROFF_ID, UNIC_PROFF_NUM, REG_PROFF_NUM, FIRST_NAME, FAMILI_NAME, PROFF_EGN, CODE_SIMP";

}  // namespace

ReferringDoctors::ReferringDoctors(db::Database& db, db::Transaction& tra) : db_(db), tra_(tra) {}

QStringList ReferringDoctors::specialities()
{
    QStringList codes;
    // Padded to two digits: 7 gives "07".
    for (int i = 0; i <= 56; ++i) codes << QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0'));
    return codes;
}

QString ReferringDoctors::searchProblem(const QString& uin, const QString& regNum)
{
    if (uin.size() != 10) return QStringLiteral("Некоректен брой символи за УИН");
    if (!regNum.isEmpty() && regNum.size() != 10) return QStringLiteral("Некоректен брой символи за РЦЗ номер!");
    return {};
}

QString ReferringDoctors::saveProblem(const OplDoctor& d)
{
    if (d.speciality.trimmed().isEmpty()) return QStringLiteral("Не е въведена специалност!");
    if (d.regNum.size() != 10 || d.uin.size() != 10)
        return QStringLiteral("Въведете коректен регистрационен номер и УИН (по 10 цифри)!");
    // The blank test on the UIN still matters after the length test: ten blanks have the right
    // length and are stopped here.
    if (d.firstName.trimmed().isEmpty() || d.familyName.trimmed().isEmpty() || d.uin.trimmed().isEmpty())
        return QStringLiteral("Не е попълнено името или уникалния идентификационен номер!");
    return {};
}

// The condition becomes part of the SQL text, so pass fixed fragments with ? marks and hand the
// values over in params. If several rows match, the one with the lowest key is returned.
std::optional<OplDoctor> ReferringDoctors::one(const QString& where, const QVariantList& params) const
{
    const QVariantList row = db::firstRowValues(
        tra_, QStringLiteral("SELECT %1 FROM OPL WHERE %2 ORDER BY PROFF_ID").arg(QLatin1String(kColumns), where), params);
    if (row.isEmpty()) return std::nullopt;
    return fromRow(row);
}

OplDoctor ReferringDoctors::fromRow(const QVariantList& row)
{
    OplDoctor d;
    d.id = row.value(0).toInt();
    d.uin = str(row.value(1));
    d.regNum = str(row.value(2));
    d.firstName = str(row.value(3));
    d.familyName = str(row.value(4));
    d.egn = str(row.value(5));
    d.speciality = str(row.value(6));
    return d;
}

std::vector<OplDoctor> ReferringDoctors::withUin(const QString& uin) const
{
    db::Query q(db_, tra_);
    // The cast gives the bare parameter a type inside UPPER().
    q.setSql(QStringLiteral("SELECT %1 FROM OPL WHERE UPPER(UNIC_PROFF_NUM) = UPPER(CAST(? AS VARCHAR(10))) "
                            "ORDER BY PROFF_ID")
                 .arg(QLatin1String(kColumns)));
    q.setParams({uin.trimmed()});
    q.open();
    std::vector<OplDoctor> out;
    for (const QVariantList& row : q.fetchAll()) out.push_back(fromRow(row));
    q.close();
    return out;
}

// An empty registration number is compared like any other value and does not mean "any"; a search
// by the UIN alone goes through withUin().
std::optional<OplDoctor> ReferringDoctors::find(const QString& uin, const QString& regNum) const
{
    return one(QStringLiteral("UPPER(UNIC_PROFF_NUM) = UPPER(CAST(? AS VARCHAR(10))) AND "
                              "UPPER(REG_PROFF_NUM) = UPPER(CAST(? AS VARCHAR(10)))"),
               {uin.trimmed(), regNum.trimmed()});
}

std::optional<OplDoctor> ReferringDoctors::byId(int id) const
{
    return one(QStringLiteral("PROFF_ID = ?"), {id});
}

// The pair of UIN and registration number decides between update and insert; the id passed in is
// ignored. A changed registration number therefore leads to another row, not to a renamed one. The
// result is the input with key and PROFF_EGN filled in, not a fresh read of the table.
OplDoctor ReferringDoctors::store(const OplDoctor& doctor)
{
    OplDoctor d = doctor;
    d.egn = kNoEgn;
    // The order follows the ? marks of both statements below; the update appends the key for its
    // WHERE.
    const QVariantList values = {d.speciality, d.regNum, d.firstName, d.familyName, d.uin, d.egn};
    db::Query q(db_, tra_);
    if (const auto existing = find(d.uin, d.regNum)) {
        d.id = existing->id;
        q.setSql(QStringLiteral("UPDATE OPL SET CODE_SIMP = ?, REG_PROFF_NUM = ?, FIRST_NAME = ?, FAMILI_NAME = ?, "
                                "UNIC_PROFF_NUM = ?, PROFF_EGN = ? WHERE PROFF_ID = ?"));
        q.setParams(values + QVariantList{d.id});
        q.open();
        q.close();
        return d;
    }
    q.setSql(QStringLiteral("INSERT INTO OPL (PROFF_ID, CODE_SIMP, REG_PROFF_NUM, FIRST_NAME, FAMILI_NAME, "
                            "UNIC_PROFF_NUM, PROFF_EGN) VALUES (0, ?, ?, ?, ?, ?, ?) RETURNING PROFF_ID"));
    q.setParams(values);
    q.open();
    // The inserted 0 is not the final key: the real one comes back through RETURNING and is read
    // before the query closes.
    d.id = q.field(0).toInt();
    q.close();
    return d;
}

}  // namespace quorvel
