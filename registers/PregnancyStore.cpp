/*
 * Turns a Pregnancy into a PREGAN row and back, and holds the rules on outcomes and dates the
 * window relies on. values() and fromRow() are the two directions of one mapping, both tied to the
 * column order of kColumns. save() inserts a record without a key; for one with a key it locks the
 * row, compares it with what was read and only then updates it.
 */
#include "registers/PregnancyStore.h"

#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/text/Formats.h"

namespace quorvel {

void Pregnancy::setFlag(Flag f, bool on)
{
    // The test against Birth relies on the enum order, where the two examinations come before the
    // outcomes. With flags {1,0,1,0,0}, setting Abortion gives {1,0,0,0,1}: the ultrasound flag
    // stays.
    flags[f] = on ? 1 : 0;
    if (!on || f < Birth) return;
    for (Flag other : {Birth, Premature, Abortion})
        if (other != f) flags[other] = 0;
}

namespace pregnancies {

namespace {

// This order is repeated by position in values(), in the indexes 0 to 10 of fromRow() and in the
// UPDATE of save(); a new column has to go into all of them.
const QString kColumns = QStringLiteral(
    "PATIENT_ID, DATE_REG_PREGAN, DATE_END_PREGAN, UZD_PREGAN, MGK, RESULT, EARLY_BORN, ABORT, "
    "INCL_REGISTER_DATE, EXCL_REGISTER_DATE, EXCL_RIASON");

QVariant dateValue(const QDate& d)
{
    return d.isValid() ? QVariant(d) : QVariant(QMetaType(QMetaType::QDate));
}

QVariantList values(const Pregnancy& p)
{
    QVariantList v{p.patientId, dateValue(p.registered), dateValue(p.delivery)};
    for (int f : p.flags) v << f;
    // An empty reason is stored as NULL and read back as an empty string, so the two compare equal
    // in save().
    v << dateValue(p.included) << dateValue(p.left)
      << (p.reason.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(p.reason));
    return v;
}

Pregnancy fromRow(const QVariantList& row, const QVariant& id)
{
    Pregnancy p;
    p.id = id;
    p.patientId = row.value(0).toInt();
    p.registered = row.value(1).toDate();
    p.delivery = row.value(2).toDate();
    // Flag f sits at position 3 + f, so ABORT is at 7. NULL or a value other than 1 reads as 0.
    for (int f = 0; f < Pregnancy::FlagCount; ++f) p.flags[f] = row.value(3 + f).toInt() == 1 ? 1 : 0;
    p.included = row.value(8).toDate();
    p.left = row.value(9).toDate();
    p.reason = row.value(10).toString();
    return p;
}

}  // namespace

const std::array<const char*, Pregnancy::FlagCount>& flagColumns()
{
    static const std::array<const char*, Pregnancy::FlagCount> c{"UZD_PREGAN", "MGK", "RESULT", "EARLY_BORN",
                                                                  "ABORT"};
    return c;
}

QDate readDateText(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty()) return {};
    return text::parseShortDate(t);
}

std::optional<QString> dateTextProblem(const QString& text, const QString& what)
{
    if (text.trimmed().isEmpty() || readDateText(text).isValid()) return std::nullopt;
    return QStringLiteral("Некоректна %1 „%2“! Въведете я като дд.мм.гггг. Бременността не е записана.")
        .arg(what, text.trimmed());
}

std::optional<QString> deliveryQuestion(const Pregnancy& p)
{
    // Equal dates raise the question too, since only a later delivery counts as in order.
    if (!p.registered.isValid() || !p.delivery.isValid() || p.delivery > p.registered) return std::nullopt;
    return QStringLiteral("Предполагаемият термин на раждане %1 не е след датата на регистрация на бременността %2! "
                          "Желаете ли бременността да бъде записана с тези дати?")
        .arg(text::shortDate(p.delivery), text::shortDate(p.registered));
}

Pregnancy fresh(int patientId, const QDate& today)
{
    Pregnancy p;
    p.patientId = patientId;
    p.registered = today;
    p.delivery = today;
    return p;
}

std::optional<Pregnancy> load(db::Database& db, int pregId)
{
    const QVariantList row =
        db::firstRowValues(db, QStringLiteral("SELECT ") + kColumns + QStringLiteral(" FROM PREGAN WHERE PREG_ID = ?"),
                           {pregId});
    if (row.isEmpty()) return std::nullopt;
    return fromRow(row, pregId);
}

SaveResult save(db::Database& db, Pregnancy& p, const Pregnancy& read)
{
    db::Transaction tra(db, db::TransactionParams::writer());
    db::TransactionGuard guard(tra);
    if (p.id.isNull()) {
        // Key 0: the trigger gives the key, which comes back with the insert.
        const QVariant id = db::scalar(tra,
            QStringLiteral("INSERT INTO PREGAN (PREG_ID, ") + kColumns +
                QStringLiteral(") VALUES (0, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) RETURNING PREG_ID"),
            values(p));
        guard.commit();
        // The key is set after the commit: if that throws, p.id stays null and a second try
        // inserts again.
        p.id = id;
        return SaveResult::Saved;
    }
    // The lock holds until the transaction ends, so no other workstation can change the row
    // between the comparison and the UPDATE.
    const QVariantList row = db::firstRowValues(tra,
        QStringLiteral("SELECT ") + kColumns + QStringLiteral(" FROM PREGAN WHERE PREG_ID = ? WITH LOCK"), {p.id});
    if (row.isEmpty()) return SaveResult::Gone;
    if (!(fromRow(row, p.id) == read)) return SaveResult::Changed;
    QVariantList params = values(p);
    // The key fills the twelfth placeholder, the one in the WHERE.
    params << p.id;
    db::Query q(db, tra);
    q.setSql(QStringLiteral("UPDATE PREGAN SET PATIENT_ID = ?, DATE_REG_PREGAN = ?, DATE_END_PREGAN = ?, UZD_PREGAN = ?, "
                       "MGK = ?, RESULT = ?, EARLY_BORN = ?, ABORT = ?, INCL_REGISTER_DATE = ?, "
                       "EXCL_REGISTER_DATE = ?, EXCL_RIASON = ? WHERE PREG_ID = ?"));
    q.setParams(params);
    q.open();
    q.close();
    guard.commit();
    return SaveResult::Saved;
}

}  // namespace pregnancies
}  // namespace quorvel
