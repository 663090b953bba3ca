#pragma once
// The register of the commission talon coupons a doctor keeps (CUT_TALON_LKK): a coupon's number and date, the
// coupons of a date range, and the save of one coupon: a new one inserted with the key its trigger gives, a
// listed one written by its key only while it is as it was read.

#include <QDate>
#include <QString>
#include <QVariant>
#include <vector>

namespace quorvel {

namespace db {
class Database;
}

struct CutTalon {
    QVariant id;  // null for a coupon not stored yet
    QString number;
    QDate date;
};

class CutTalons {
public:
    explicit CutTalons(db::Database& db) : db_(db) {}

    // The list of the register window: the coupons dated from..to, both days included, in date order.
    static QString listSql();
    std::vector<CutTalon> list(const QDate& from, const QDate& to) const;
    // The coupon with this key; nullopt-like: a coupon with a null id when it is gone.
    CutTalon read(const QVariant& id) const;

    enum class Outcome { Inserted, Updated, ChangedElsewhere, Gone };
    // Stores `talon` in one transaction; a new coupon gets its key. A listed coupon is written only while the
    // stored row still holds `asRead`. Database errors are thrown (db::DbError) and nothing is stored then.
    Outcome save(CutTalon& talon, const CutTalon& asRead);

private:
    db::Database& db_;
};

}  // namespace quorvel
