#include "platform/text/Decimal.h"

#include <QLocale>
#include <QMetaType>
#include <cmath>

namespace quorvel::text {

namespace {

constexpr int kMaxDigits = 36;  // |value × 10^12| below 10^36 leaves room in 128 bits for sums and products

__int128 pow10(int n)
{
    __int128 p = 1;
    while (n-- > 0) p *= 10;
    return p;
}

const __int128 kLimit = pow10(kMaxDigits);

// Divides by a positive divisor, rounding half away from nought.
__int128 roundedDiv(__int128 value, __int128 divisor)
{
    const __int128 half = divisor / 2;
    // Integer division cuts toward nought, so a negative value is turned positive first: 25 by 10
    // gives 3, and -25 by 10 gives -3.
    return value >= 0 ? (value + half) / divisor : -((-value + half) / divisor);
}

// Takes a magnitude of nought or more; the callers strip the sign first, because a negative number
// would skip the loop and give an empty text.
QString digitsOf(__int128 magnitude)
{
    if (magnitude == 0) return QStringLiteral("0");
    QString s;
    while (magnitude > 0) {
        s.prepend(QLatin1Char(char('0' + int(magnitude % 10))));
        magnitude /= 10;
    }
    return s;
}

bool asciiDigit(QChar c) { return c.unicode() >= '0' && c.unicode() <= '9'; }

}  // namespace

// Needs no limit check: the largest qint64, about 9.2 × 10^18, becomes 9.2 × 10^30 units, well
// below kLimit.
Decimal Decimal::fromInteger(qint64 n) { return raw(static_cast<__int128>(n) * pow10(kDecimals)); }

std::optional<Decimal> Decimal::parse(const QString& raw_, const QString& point)
{
    const QString text = raw_.trimmed();
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+'))) {
        negative = text[i] == QLatin1Char('-');
        ++i;
    }
    QString digits;  // the significant digits, leading zeros dropped
    int fractionDigits = 0, seen = 0;
    auto take = [&](QChar c) {
        ++seen;
        // A dropped zero after the separator still counts in fractionDigits, so "0.05" leaves the
        // digits "5" with two fraction digits.
        if (digits.isEmpty() && c == QLatin1Char('0')) return;
        digits += c;
    };
    while (i < text.size() && asciiDigit(text[i])) take(text[i++]);
    if (!point.isEmpty() && text.mid(i, point.size()) == point) {
        i += point.size();
        while (i < text.size() && asciiDigit(text[i])) {
            take(text[i++]);
            ++fractionDigits;
        }
    }
    // Dropped zeros count as seen, so "0" is a number while "-" or a lone separator is not; ".5"
    // and "5." both pass.
    if (seen == 0) return std::nullopt;
    int exponent = 0;
    if (i < text.size() && (text[i] == QLatin1Char('E') || text[i] == QLatin1Char('e'))) {
        ++i;
        bool expNegative = false;
        if (i < text.size() && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+'))) {
            expNegative = text[i] == QLatin1Char('-');
            ++i;
        }
        int expDigits = 0;
        while (i < text.size() && asciiDigit(text[i])) {
            exponent = exponent * 10 + (text[i++].unicode() - '0');
            // Three digits at most keep the exponent and the shift far inside an int; "1E0005" is
            // refused as well.
            if (++expDigits > 3) return std::nullopt;
        }
        if (expDigits == 0) return std::nullopt;
        if (expNegative) exponent = -exponent;
    }
    if (i != text.size()) return std::nullopt;
    if (digits.isEmpty()) return Decimal();

    // value = digits × 10^shift / 10^12
    int shift = exponent - fractionDigits + kDecimals;
    // Digits beyond the twelfth decimal are rounded away at the first dropped one.
    bool roundUp = false;
    if (shift < 0) {
        const int drop = -shift;
        // With more digits to drop than there are, the value is below a tenth of a unit and
        // becomes nought. With equally many, the first digit still decides: "5E-13" has shift -1,
        // loses its only digit and rounds up to one unit.
        if (drop > digits.size()) return Decimal();
        roundUp = digits.at(digits.size() - drop).unicode() >= '5';
        digits.chop(drop);
        shift = 0;
    }
    // Tested before the arithmetic, so that neither the loop nor the multiplication by
    // pow10(shift) can overflow 128 bits.
    if (digits.size() + shift > kMaxDigits) return std::nullopt;
    __int128 units = 0;
    for (QChar c : digits) units = units * 10 + (c.unicode() - '0');
    units = units * pow10(shift) + (roundUp ? 1 : 0);
    // Rounding up can still carry 36 nines to 10^36 itself.
    if (units >= kLimit) return std::nullopt;
    return raw(negative ? -units : units);
}

std::optional<Decimal> Decimal::fromDouble(double v)
{
    if (!std::isfinite(v)) return std::nullopt;
    return parse(QString::number(v, 'g', QLocale::FloatingPointShortest), QStringLiteral("."));
}

std::optional<Decimal> Decimal::fromDatabase(const QVariant& value)
{
    if (!value.isValid() || value.isNull()) return std::nullopt;
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::Long:
        return fromInteger(value.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        // Only for columns read without exact decimals: the shortest text that gives the double back.
        return parse(QString::number(value.toDouble(), 'g', 15), QStringLiteral("."));
    default:
        return parse(value.toString(), QStringLiteral("."));
    }
}

std::optional<Decimal> Decimal::times(const Decimal& other) const
{
    __int128 product = 0;
    // The raw product carries 24 decimals and must itself fit in 128 bits, so results beyond about
    // 1.7 × 10^14 give nothing. 7 × 0.285 is 7×10^12 times 285×10^9 units, brought back by 10^12
    // to 1.995×10^12.
    if (__builtin_mul_overflow(units_, other.units_, &product)) return std::nullopt;
    const __int128 units = roundedDiv(product, pow10(kDecimals));
    if (units >= kLimit || units <= -kLimit) return std::nullopt;
    return raw(units);
}

// The whole part has to fit in 64 bits, though a Decimal can hold larger values.
qint64 Decimal::truncated() const { return static_cast<qint64>(units_ / pow10(kDecimals)); }

Decimal Decimal::rounded(int decimals) const
{
    if (decimals >= kDecimals) return *this;
    // For two decimals the step is 10^10 units: 0.285 is 28.5 steps, rounds to 29 and gives 0.29.
    // A negative count is taken as 0.
    const __int128 step = pow10(kDecimals - std::max(decimals, 0));
    return raw(roundedDiv(units_, step) * step);
}

QString Decimal::general(int digits, const QString& point, int exponentDigits) const
{
    if (units_ == 0) return QStringLiteral("0");
    const bool negative = units_ < 0;
    QString sig = digitsOf(negative ? -units_ : units_);
    // value = 0.sig × 10^magnitude
    int magnitude = int(sig.size()) - kDecimals;
    if (sig.size() > digits) {
        const bool up = sig.at(digits).unicode() >= '5';
        sig.truncate(digits);
        if (up) {
            int k = digits - 1;
            while (k >= 0 && sig[k] == QLatin1Char('9')) sig[k--] = QLatin1Char('0');
            if (k >= 0) {
                sig[k] = QChar(sig[k].unicode() + 1);
            } else {
                // Every kept digit was a nine: 9.996 to three digits turns "999" into "100" and
                // moves the magnitude from 1 to 2, giving 10.
                sig = QLatin1Char('1') + sig.left(digits - 1);
                ++magnitude;
            }
        }
    }
    while (sig.size() > 1 && sig.endsWith(QLatin1Char('0'))) sig.chop(1);

    QString text;
    // With seven digits, 12345678 has magnitude 8 and prints as 1,234568E07; 0.00001 has magnitude
    // -4 and is still written out.
    if (magnitude > digits || magnitude < -4) {
        const int exponent = magnitude - 1;
        text = sig.left(1);
        if (sig.size() > 1) text += point + sig.mid(1);
        text += QLatin1Char('E');
        if (exponent < 0) text += QLatin1Char('-');
        text += QStringLiteral("%1").arg(std::abs(exponent), exponentDigits, 10, QLatin1Char('0'));
    } else if (magnitude <= 0) {
        text = QLatin1Char('0') + point + QString(-magnitude, QLatin1Char('0')) + sig;
    } else if (sig.size() <= magnitude) {
        text = sig + QString(magnitude - sig.size(), QLatin1Char('0'));
    } else {
        text = sig.left(magnitude) + point + sig.mid(magnitude);
    }
    return negative ? QLatin1Char('-') + text : text;
}

QString Decimal::plain() const
{
    const bool negative = units_ < 0;
    const __int128 magnitude = negative ? -units_ : units_;
    QString text = digitsOf(magnitude / pow10(kDecimals));
    // Padding restores the zeros after the separator: 0.05 leaves 50000000000, eleven digits,
    // which must read "050000000000".
    QString fraction = digitsOf(magnitude % pow10(kDecimals)).rightJustified(kDecimals, QLatin1Char('0'));
    while (fraction.endsWith(QLatin1Char('0'))) fraction.chop(1);
    if (!fraction.isEmpty()) text += QLatin1Char('.') + fraction;
    return negative && magnitude != 0 ? QLatin1Char('-') + text : text;
}

// Reading the text rounds to binary once; converting the units and then dividing could round
// twice.
double Decimal::toDouble() const { return plain().toDouble(); }

}  // namespace quorvel::text
