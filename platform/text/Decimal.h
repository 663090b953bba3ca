#pragma once
// An exact decimal number for money and the fund's statements: prices, counts × prices and their sums never pass
// through binary floating point, so 7 × 0,285 is 1,995 and a price summed from its parts is the price the fund
// sums. Values carry twelve decimals (far more than any price field or typed cell holds); a product keeps every
// digit up to the twelfth and is rounded there, half away from nought, only when its factors had more between them.

#include <QString>
#include <QVariant>
#include <compare>
#include <optional>

namespace quorvel::text {

class Decimal {
public:
    static constexpr int kDecimals = 12;

    Decimal() = default;
    static Decimal fromInteger(qint64 n);

    // A decimal text with the given separator: an optional sign, digits, the separator and further digits, and an
    // optional exponent ("1,234568E+07", "1E-06", as the general format writes large and tiny values). Nothing
    // when the text is anything else or too large to hold.
    static std::optional<Decimal> parse(const QString& text, const QString& point);
    // The decimal a double was typed or written as: the shortest text that gives that double back, so 0.285 is
    // 0,285 and not the binary 0,28499…, and rounding it half up gives 0,29. Nothing for a value that is no finite
    // number or too large to hold.
    static std::optional<Decimal> fromDouble(double v);
    // A NUMERIC column read exactly ("12.50", db::Query::setExactDecimals), or an integer; nothing for null or
    // for a value that is no number.
    static std::optional<Decimal> fromDatabase(const QVariant& value);

    // Nothing when the result does not fit (values near 10^26 and beyond).
    std::optional<Decimal> times(const Decimal& other) const;
    Decimal operator+(const Decimal& other) const { return raw(units_ + other.units_); }
    Decimal operator-(const Decimal& other) const { return raw(units_ - other.units_); }
    Decimal& operator+=(const Decimal& other) { units_ += other.units_; return *this; }
    Decimal& operator-=(const Decimal& other) { units_ -= other.units_; return *this; }
    bool operator==(const Decimal& other) const = default;
    std::strong_ordering operator<=>(const Decimal& other) const = default;

    bool isZero() const { return units_ == 0; }
    // The whole part, the fraction cut off toward nought.
    qint64 truncated() const;
    // Rounded half away from nought to that many decimals (0 to 12).
    Decimal rounded(int decimals) const;

    // The general format with at most `digits` significant digits (1 to 18): rounded half away from nought,
    // no trailing zeros, the separator only when there is a fraction; exponent form ("1,234568E07", "1E-06",
    // at least `exponentDigits` digits) only for values with more integer digits than `digits` or below 0,00001.
    QString general(int digits, const QString& point, int exponentDigits = 2) const;
    // Every digit, no trailing zeros, "." as separator: the form a statement binds into a NUMERIC column.
    QString plain() const;
    double toDouble() const;

private:
    static Decimal raw(__int128 units)
    {
        Decimal d;
        d.units_ = units;
        return d;
    }
    __int128 units_ = 0;  // value × 10^12
};

}  // namespace quorvel::text
