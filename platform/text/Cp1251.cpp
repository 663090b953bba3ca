#include "platform/text/Cp1251.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace quorvel::text {
namespace {

// A table-driven codec: the code page is small and fixed, and a table keeps the conversion fast and free of
// surprises from the ICU build (an unmappable character must become '?', never vanish).
struct Table {
    char16_t high[128];
    unsigned char reverse[65536] = {};  // 0: no single-byte form
    Table()
    {
        QStringDecoder dec("windows-1251");
        for (int i = 0; i < 128; ++i) {
            const char c = static_cast<char>(0x80 + i);
            const QString s = dec(QByteArray(1, c));
            high[i] = (s.size() == 1 && s[0] != QChar::ReplacementCharacter) ? s[0].unicode() : u'?';
            if (high[i] != u'?') reverse[high[i]] = static_cast<unsigned char>(0x80 + i);
        }
    }
};

const Table& table()
{
    static const Table t;
    return t;
}

}  // namespace

QByteArray toCp1251(const QString& s)
{
    const Table& t = table();
    QByteArray out;
    out.reserve(s.size());
    for (QChar ch : s) {
        const char16_t u = ch.unicode();
        if (u < 0x80) {
            out.append(static_cast<char>(u));
            continue;
        }
        const unsigned char b = t.reverse[u];
        out.append(b ? static_cast<char>(b) : '?');
    }
    return out;
}

QString fromCp1251(const QByteArray& bytes)
{
    const Table& t = table();
    QString out;
    out.resize(bytes.size());
    QChar* d = out.data();
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        d[i] = b < 0x80 ? QChar(b) : QChar(t.high[b - 0x80]);
    }
    return out;
}

}  // namespace quorvel::text
