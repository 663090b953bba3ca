/*
 * String helpers that keep no state and can be called in any order. One group measures or reads a
 * value: the length up to the first blank, or the first run of digits. The other makes text fit
 * for markup, either by blanks put one for one in place of five characters or by entities and
 * uniform line ends.
 */
#include "fundreports/ReportText.h"

#include <limits>

namespace quorvel::fundreports {

int LeadingTokenLength(const QString& s)
{
    const qsizetype blank = s.indexOf(QLatin1Char(' '));
    return static_cast<int>(blank < 0 ? s.size() : blank);
}

int LeadingNumber(const QString& s)
{
    // Only ASCII digits count, which QChar::isDigit would not guarantee; "tab. 30 x 5" gives 30.
    const auto isDigit = [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); };
    qsizetype i = 0;
    while (i < s.size() && !isDigit(s[i])) ++i;
    if (i == s.size()) return 1;
    qint64 value = 0;
    for (; i < s.size() && isDigit(s[i]); ++i) {
        value = value * 10 + (s[i].unicode() - u'0');
        // Tested after each digit, so the 64-bit value cannot overflow however long the run is,
        // and the cast below loses nothing.
        if (value > std::numeric_limits<qint32>::max()) return 1;
    }
    return static_cast<int>(value);
}

QString CheckUncorrectSign(const QString& s)
{
    QString out = s;
    for (QChar& c : out) {
        switch (c.unicode()) {
        case u'"':
        case u'&':
        case u'\'':
        case u'<':
        case u'>':
            c = QLatin1Char(' ');
            break;
        default:
            break;
        }
    }
    return out;
}

QString xmlText(const QString& s)
{
    QString out;
    out.reserve(s.size() + 8);
    const qsizetype n = s.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = s[i];
        const char16_t u = c.unicode();
        if (u >= 0x20 && u < 0xD800) {
            switch (u) {
            case u'&': out += QLatin1String("&amp;"); break;
            case u'<': out += QLatin1String("&lt;"); break;
            case u'>': out += QLatin1String("&gt;"); break;
            default: out += c; break;
            }
        } else if (u == u'\r') {
            out += QLatin1String("\r\n");
            // A CR LF pair is consumed as one line end; without the skip its LF would add a
            // second.
            if (i + 1 < n && s[i + 1] == QLatin1Char('\n')) ++i;
        } else if (u == u'\n') {
            out += QLatin1String("\r\n");
        } else if (u == u'\t') {
            out += c;
        } else if (c.isHighSurrogate() && i + 1 < n && s[i + 1].isLowSurrogate()) {
            // Both halves are copied together; a half without its partner ends in the last branch
            // as a blank.
            out += c;
            out += s[++i];
        } else if (u >= 0xE000 && u != 0xFFFE && u != 0xFFFF) {
            out += c;
        } else {
            out += QLatin1Char(' ');
        }
    }
    return out;
}

}  // namespace quorvel::fundreports
