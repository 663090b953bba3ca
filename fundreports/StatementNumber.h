#pragma once
// The number texts of the monthly statement grids: counts as whole numbers, prices and sums as exact decimals
// written in the general format of at most 7 significant digits ("1,995", "0,005", "123456,8", "1,234568E07").
// Cells are written and read with the workstation's decimal separator; a cell that does not read as a number is
// absent.

#include <QString>
#include <QVariant>
#include <optional>

#include "platform/text/Decimal.h"

namespace quorvel::fundreports {

using text::Decimal;

class StatementNumber {
public:
    static constexpr int kDigits = 7;

    // The workstation's decimal separator unless a test names its own.
    StatementNumber();
    explicit StatementNumber(const QString& decimalPoint);

    const QString& decimalPoint() const { return point_; }

    QString count(qint64 n) const { return QString::number(n); }
    // A price or a sum in the general 7-digit format.
    QString money(const Decimal& value) const { return value.general(kDigits, point_); }

    // A cell's value; nothing when the text is not a number written with our separator.
    std::optional<Decimal> value(const QString& cell) const { return Decimal::parse(cell, point_); }

    // count × price, exact; nothing when the product is beyond what a grid can hold.
    static std::optional<Decimal> product(const Decimal& a, const Decimal& b) { return a.times(b); }
    // A money column read exactly from the database (db::Query::setExactDecimals); nothing for null.
    static std::optional<Decimal> fromDatabase(const QVariant& exactText) { return Decimal::fromDatabase(exactText); }

private:
    QString point_;
};

}  // namespace quorvel::fundreports
