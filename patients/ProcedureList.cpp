/*
 * Reads, checks and writes the rows of CODEPROCEDURE. Typed text becomes a price in parsePrice,
 * and save runs check before it opens a transaction, so a row with an empty name or code costs no
 * database work. For a stored row, save locks the current row, rebuilds it with rowOf and compares
 * it with the caller's copy through ProcedureRow's equality before it updates. Database errors
 * thrown inside save and remove are turned into an outcome by failure, while the reading methods
 * let them pass to the caller.
 */
#include "patients/ProcedureList.h"

#include <QRegularExpression>
#include <QVariant>
#include <cmath>

#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"

namespace quorvel {

namespace {

// rowOf reads these columns by position, 0 for PROCEDURE_ID up to 5 for SURGERPROCED, so a change
// of order here needs the same change there.
const QString kColumns =
    QStringLiteral("PROCEDURE_ID, PROCEDURE_CODE, PROCEDURE_NAME, PRICE, VSD, SURGERPROCED");

// Rounds instead of truncating because the product can fall just under the whole number: 0.29 *
// 100.0 gives 28.999999999999996, which a cast would make 28 and llround makes 29.
qint64 stotinki(double leva) { return std::llround(leva * 100.0); }

bool isNull(const QVariant& v) { return !v.isValid() || v.isNull(); }

ProcedureRow rowOf(const db::Query& q)
{
    ProcedureRow r;
    r.id = q.field(0).toInt();
    r.code = q.field(1).toString();
    r.name = q.field(2).toString();
    // A NULL price stays an empty optional, which keeps it apart from a price of 0.00.
    if (!isNull(q.field(3))) r.price = q.field(3).toDouble();
    // Anything but 1 reads as false, so rows that differ only in NULL against 0 compare as equal
    // in save.
    r.highlySpecialised = !isNull(q.field(4)) && q.field(4).toInt() == 1;
    r.surgeryPackage = !isNull(q.field(5)) && q.field(5).toInt() == 1;
    return r;
}

QVariant priceValue(const std::optional<double>& price)
{
    // Bound as text so the stored value is the typed one to the stotinka, not the nearest binary double.
    return price ? QVariant(QString::number(*price, 'f', 2)) : QVariant();
}

// The message is copied for every kind of error, not only for Failed, so the text is there beside
// Duplicate, Locked or InUse as well.
ProcedureOutcome failure(const db::DbError& e)
{
    ProcedureOutcome o;
    if (e.isUniqueViolation())
        o.result = ProcedureOutcome::Result::Duplicate;
    else if (e.isLockConflict())
        o.result = ProcedureOutcome::Result::Locked;
    else if (e.isForeignKeyViolation())
        o.result = ProcedureOutcome::Result::InUse;
    else
        o.result = ProcedureOutcome::Result::Failed;
    o.error = e.message();
    return o;
}

}  // namespace

bool ProcedureRow::operator==(const ProcedureRow& o) const
{
    // The !price test ends the evaluation when both are empty, so no empty optional is
    // dereferenced. Prices of 12.5 and 12.499999 both come to 1250 and count as equal.
    const bool samePrice = price.has_value() == o.price.has_value() && (!price || stotinki(*price) == stotinki(*o.price));
    return id == o.id && code == o.code && name == o.name && samePrice && highlySpecialised == o.highlySpecialised &&
           surgeryPackage == o.surgeryPackage;
}

ProcedureList::ProcedureList(db::Database& db, int lockTimeoutSeconds) : db_(db), lockTimeoutSeconds_(lockTimeoutSeconds) {}

std::vector<ProcedureRow> ProcedureList::readAll()
{
    db::Transaction tra(db_, db::TransactionParams::report());
    db::Query q(db_, tra);
    q.setSql(QStringLiteral("SELECT %1 FROM CODEPROCEDURE ORDER BY PROCEDURE_ID").arg(kColumns));
    q.open();
    std::vector<ProcedureRow> rows;
    for (; !q.eof(); q.next()) rows.push_back(rowOf(q));
    q.close();
    tra.commit();
    return rows;
}

// An empty result means that no row has this key; a database error is thrown and not folded into
// it.
std::optional<ProcedureRow> ProcedureList::read(int id)
{
    db::Transaction tra(db_, db::TransactionParams::report());
    db::Query q(db_, tra);
    q.setSql(QStringLiteral("SELECT %1 FROM CODEPROCEDURE WHERE PROCEDURE_ID = ?").arg(kColumns));
    q.setParams({id});
    q.open();
    std::optional<ProcedureRow> row;
    if (!q.eof()) row = rowOf(q);
    q.close();
    tra.commit();
    return row;
}

bool ProcedureList::codeExists(const QString& code)
{
    // CHAR comparison pads the shorter side with blanks, so "89.03" finds "89.03     ".
    return db::exists(db_, QStringLiteral("SELECT FIRST 1 PROCEDURE_ID FROM CODEPROCEDURE WHERE PROCEDURE_CODE = ?"),
                      {code});
}

ProcedureOutcome::Result ProcedureList::check(const ProcedureRow& row)
{
    if (row.name.isEmpty()) return ProcedureOutcome::Result::EmptyName;
    if (row.code.isEmpty()) return ProcedureOutcome::Result::EmptyCode;
    return ProcedureOutcome::Result::Done;
}

// On success *price is set, to nothing for blank text; on false it keeps its former value. "12,5"
// passes the shape and gives 12.5, while "12.345", "-3" and "1 200" are refused.
bool ProcedureList::parsePrice(const QString& text, std::optional<double>* price)
{
    const QString t = text.trimmed();
    if (t.isEmpty()) {
        *price = std::nullopt;
        return true;
    }
    // At most 13 digits before the decimal sign: the column holds NUMERIC(15,2).
    static const QRegularExpression shape(QStringLiteral("^\\d{1,13}([.,]\\d{0,2})?$"));
    if (!shape.match(t).hasMatch()) return false;
    QString number = t;
    number.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double v = number.toDouble(&ok);
    if (!ok) return false;
    *price = v;
    return true;
}

QString ProcedureList::formatPrice(const std::optional<double>& price)
{
    return price ? QString::number(*price, 'f', 2) : QString();
}

ProcedureOutcome ProcedureList::save(ProcedureRow& row, const std::optional<ProcedureRow>& asRead, bool resetVsdVersion)
{
    ProcedureOutcome outcome;
    outcome.result = check(row);
    if (outcome.result != ProcedureOutcome::Result::Done) return outcome;

    // The order follows the placeholders of both the INSERT and the UPDATE below. The flags are
    // written as 0 or 1, never as NULL.
    const QVariantList values{row.code, row.name, priceValue(row.price), row.highlySpecialised ? 1 : 0,
                              row.surgeryPackage ? 1 : 0};
    try {
        db::Transaction tra(db_, db::TransactionParams::writer(lockTimeoutSeconds_));
        db::TransactionGuard guard(tra);
        int id = row.id;
        if (id == 0) {
            db::Query q(db_, tra);
            q.setSql(QStringLiteral("INSERT INTO CODEPROCEDURE (PROCEDURE_ID, PROCEDURE_CODE, PROCEDURE_NAME, PRICE, "
                                    "VSD, SURGERPROCED) VALUES (0, ?, ?, ?, ?, ?) RETURNING PROCEDURE_ID"));
            q.setParams(values);
            q.open();
            id = q.field(0).toInt();
            q.close();
        } else {
            // The row as the database holds it now, locked until the commit so nobody changes it in between.
            db::Query current(db_, tra);
            current.setSql(QStringLiteral("SELECT %1 FROM CODEPROCEDURE WHERE PROCEDURE_ID = ? WITH LOCK").arg(kColumns));
            current.setParams({id});
            current.open();
            if (current.eof()) {
                outcome.result = ProcedureOutcome::Result::Vanished;
                return outcome;
            }
            const ProcedureRow stored = rowOf(current);
            current.close();
            // A stored row needs the caller's copy: without asRead nothing shows which state the
            // edit started from, so the save is refused. This return and the one above leave
            // before guard.commit().
            if (!asRead || stored != *asRead) {
                outcome.result = ProcedureOutcome::Result::ChangedElsewhere;
                return outcome;
            }
            db::Query q(db_, tra);
            q.setSql(QStringLiteral("UPDATE CODEPROCEDURE SET PROCEDURE_CODE = ?, PROCEDURE_NAME = ?, PRICE = ?, VSD = ?, "
                                    "SURGERPROCED = ? WHERE PROCEDURE_ID = ?"));
            QVariantList params = values;
            // The key fills the sixth placeholder, the one in the WHERE clause, after the five
            // column values.
            params.append(id);
            q.setParams(params);
            q.open();
            q.close();
        }
        // The UPDATE has no WHERE clause, so it sets VSD_VER in every row of COMMONDATA.
        if (resetVsdVersion) {
            db::Query q(db_, tra);
            q.setSql(QStringLiteral("UPDATE COMMONDATA SET VSD_VER = ?"));
            q.setParams({QString::fromLatin1(kVsdVersionReset)});
            q.open();
            q.close();
        }
        guard.commit();
        // Set after the commit, so when the commit throws, row.id of a new row is still 0 and a
        // repeated save inserts again instead of looking for a row that was not stored.
        row.id = id;
        outcome.id = id;
        outcome.result = ProcedureOutcome::Result::Done;
        return outcome;
    } catch (const db::DbError& e) {
        return failure(e);
    }
}

// The number of deleted rows is not looked at, so an id without a row also ends as Done. A foreign
// key violation arrives as an exception and comes back as InUse.
ProcedureOutcome ProcedureList::remove(int id)
{
    try {
        db::Transaction tra(db_, db::TransactionParams::writer(lockTimeoutSeconds_));
        db::TransactionGuard guard(tra);
        db::Query q(db_, tra);
        q.setSql(QStringLiteral("DELETE FROM CODEPROCEDURE WHERE PROCEDURE_ID = ?"));
        q.setParams({id});
        q.open();
        q.close();
        guard.commit();
        ProcedureOutcome outcome;
        outcome.result = ProcedureOutcome::Result::Done;
        outcome.id = id;
        return outcome;
    } catch (const db::DbError& e) {
        return failure(e);
    }
}

}  // namespace quorvel
