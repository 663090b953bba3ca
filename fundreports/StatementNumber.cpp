#include "fundreports/StatementNumber.h"

#include <QLocale>
#include <limits>

namespace quorvel::fundreports {

namespace {

constexpr int kMicroDigits = 6;
constexpr qint64 kMicrosPerStotinka = 10000;

// Divides by a positive divisor rounding half away from zero.
__int128 roundedDiv(__int128 value, __int128 divisor)
{
    const __int128 half = divisor / 2;
    return value >= 0 ? (value + half) / divisor : -((-value + half) / divisor);
}

}  // namespace

StatementNumber::StatementNumber() : point_(QLocale().decimalPoint()) {}

StatementNumber::StatementNumber(const QString& decimalPoint) : point_(decimalPoint) {}

QString StatementNumber::money(qint64 stotinki) const
{
    const bool negative = stotinki < 0;
    const quint64 magnitude = negative ? quint64(0) - static_cast<quint64>(stotinki) : static_cast<quint64>(stotinki);
    QString text = QString::number(magnitude / 100);
    const int cents = static_cast<int>(magnitude % 100);
    if (cents != 0) {
        QString fraction = QStringLiteral("%1").arg(cents, 2, 10, QLatin1Char('0'));
        if (fraction.endsWith(QLatin1Char('0'))) fraction.chop(1);
        text += point_ + fraction;
    }
    return negative ? QLatin1Char('-') + text : text;
}

std::optional<qint64> StatementNumber::parse(const QString& raw, const QString& point)
{
    const QString text = raw.trimmed();
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+'))) {
        negative = text[i] == QLatin1Char('-');
        ++i;
    }
    __int128 whole = 0;
    int wholeDigits = 0;
    while (i < text.size() && text[i].isDigit() && text[i].unicode() < 128) {
        whole = whole * 10 + (text[i].unicode() - '0');
        if (++wholeDigits > 18) return std::nullopt;
        ++i;
    }
    __int128 fraction = 0;
    int fractionDigits = 0;
    bool roundUp = false;
    if (i < text.size() && text.mid(i, point.size()) == point) {
        i += point.size();
        while (i < text.size() && text[i].isDigit() && text[i].unicode() < 128) {
            const int digit = text[i].unicode() - '0';
            if (fractionDigits < kMicroDigits) {
                fraction = fraction * 10 + digit;
                ++fractionDigits;
            } else if (fractionDigits == kMicroDigits) {
                roundUp = digit >= 5;  // the first dropped digit decides, half away from zero
                ++fractionDigits;
            }
            ++i;
        }
        if (fractionDigits == 0 && wholeDigits == 0) return std::nullopt;
    }
    if (i != text.size() || (wholeDigits == 0 && fractionDigits == 0)) return std::nullopt;
    for (int d = std::min(fractionDigits, kMicroDigits); d < kMicroDigits; ++d) fraction *= 10;
    const __int128 micros = whole * 1000000 + fraction + (roundUp ? 1 : 0);
    if (micros > std::numeric_limits<qint64>::max()) return std::nullopt;  // beyond millionths in 64 bits
    return static_cast<qint64>(negative ? -micros : micros);
}

std::optional<qint64> StatementNumber::micros(const QString& cell) const { return parse(cell, point_); }

std::optional<qint64> StatementNumber::stotinki(const QString& cell) const
{
    const auto m = micros(cell);
    if (!m) return std::nullopt;
    return static_cast<qint64>(roundedDiv(*m, kMicrosPerStotinka));
}

qint64 StatementNumber::product(qint64 microsA, qint64 microsB)
{
    // millionths × millionths are 10^-12 units; a stotinka is 10^10 of them
    const __int128 exact = static_cast<__int128>(microsA) * microsB;
    return static_cast<qint64>(roundedDiv(exact, static_cast<__int128>(10000000000LL)));
}

std::optional<qint64> StatementNumber::fromDatabase(const QVariant& exactText)
{
    if (!exactText.isValid() || exactText.isNull()) return std::nullopt;
    const auto m = parse(exactText.toString(), QStringLiteral("."));
    if (!m) return std::nullopt;
    return static_cast<qint64>(roundedDiv(*m, kMicrosPerStotinka));
}

}  // namespace quorvel::fundreports
