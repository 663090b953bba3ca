/*
 * Escapes text one character at a time for RecordXml::element(), which writes its tags around the
 * result.
 */
#include "examination/RecordXml.h"

namespace quorvel {

QString xmlEscaped(const QString& value)
{
    QString out;
    out.reserve(value.size());
    for (const QChar c : value) {
        const char16_t u = c.unicode();
        switch (u) {
        case u'&': out += QLatin1String("&amp;"); break;
        case u'<': out += QLatin1String("&lt;"); break;
        case u'>': out += QLatin1String("&gt;"); break;
        case u'"': out += QLatin1String("&quot;"); break;
        case u'\'': out += QLatin1String("&apos;"); break;
        // An XML parser would turn a literal carriage return into a line feed; as a reference it
        // survives.
        case u'\r': out += QLatin1String("&#13;"); break;
        case u'\n': out += QLatin1String("&#10;"); break;
        case u'\t': out += c; break;
        default:
            // Surrogate halves pass through singly and stay paired.
            if (u < 0x20 || u == 0xFFFE || u == 0xFFFF) break;
            out += c;
        }
    }
    return out;
}

}  // namespace quorvel
