#pragma once
// Digits as the practice's numbers use them: only '0' to '9'. QChar::isDigit also takes the digits of other
// scripts (Arabic-Indic, full-width ...), which no personal number, code or counter may hold.

#include <QChar>
#include <QStringView>

namespace quorvel::text {

constexpr bool isAsciiDigit(QChar c) noexcept { return c >= u'0' && c <= u'9'; }

// True when the text is not empty and holds nothing but ASCII digits.
inline bool allAsciiDigits(QStringView s) noexcept
{
    if (s.isEmpty()) return false;
    for (QChar c : s)
        if (!isAsciiDigit(c)) return false;
    return true;
}

}  // namespace quorvel::text
