#include "platform/text/TextDecoding.h"

#include "platform/text/Cp1251.h"

namespace quorvel::text {

namespace {

const QByteArray kByteOrderMark("\xEF\xBB\xBF");

// How the bytes read as UTF-8: the sequences of two bytes or more that are UTF-8, the bytes that are none, and
// the lines (from 1) that hold such bytes.
struct Utf8Scan {
    qsizetype multiByte = 0;
    qsizetype stray = 0;
    QList<int> badLines;
};

Utf8Scan scanUtf8(const QByteArray& bytes)
{
    Utf8Scan s;
    const qsizetype n = bytes.size();
    const auto at = [&bytes](qsizetype i) { return static_cast<unsigned char>(bytes[i]); };
    int line = 1;
    for (qsizetype i = 0; i < n;) {
        const unsigned char c = at(i);
        if (c == '\n') ++line;
        if (c < 0x80) {
            ++i;
            continue;
        }
        // The lead byte gives the length and the range of the second byte (no overlong forms, no surrogates,
        // nothing past U+10FFFF), exactly as the decoder takes them.
        int length = 0;
        unsigned char low = 0x80, high = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            if (c == 0xE0) low = 0xA0;
            if (c == 0xED) high = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            if (c == 0xF0) low = 0x90;
            if (c == 0xF4) high = 0x8F;
        }
        bool whole = length > 0 && i + length <= n && at(i + 1) >= low && at(i + 1) <= high;
        for (int k = 2; whole && k < length; ++k) whole = at(i + k) >= 0x80 && at(i + k) <= 0xBF;
        if (whole) {
            ++s.multiByte;
            i += length;
            continue;
        }
        ++s.stray;
        if (s.badLines.isEmpty() || s.badLines.last() != line) s.badLines << line;
        ++i;
    }
    return s;
}

// Windows-1251 reads every byte but one: 0x98 has no character. It is common in UTF-8 Cyrillic ("И" is D0 98), so
// a UTF-8 file read as Windows-1251 is named by it.
QList<int> cp1251BadLines(const QByteArray& bytes)
{
    QList<int> out;
    int line = 1;
    for (const char b : bytes) {
        if (b == '\n') ++line;
        else if (static_cast<unsigned char>(b) == 0x98 && (out.isEmpty() || out.last() != line)) out << line;
    }
    return out;
}

}  // namespace

QString encodingName(TextEncoding encoding)
{
    return encoding == TextEncoding::Cp1251 ? QStringLiteral("Windows-1251") : QStringLiteral("UTF-8");
}

DecodedText decodeText(const QByteArray& bytes, TextEncoding encoding)
{
    DecodedText out;
    const bool marked = bytes.startsWith(kByteOrderMark);
    const QByteArray body = marked ? bytes.mid(kByteOrderMark.size()) : bytes;
    if (encoding == TextEncoding::Cp1251) {
        out.encoding = TextEncoding::Cp1251;
        out.text = fromCp1251(bytes);
        out.badLines = cp1251BadLines(bytes);
        return out;
    }
    // Windows-1251 Cyrillic read as UTF-8 gives a stray byte for nearly every letter and next to no UTF-8 sequence:
    // its letters are the bytes C0-FF, and a sequence would need one of them followed by a byte of 80-BF, where
    // Windows-1251 keeps punctuation and letters Bulgarian does not use. UTF-8 Cyrillic gives a sequence for every
    // letter and a stray byte only where the file was damaged. So the stray bytes decide only when they outnumber
    // the sequences: a UTF-8 file damaged in one place is read as UTF-8 however few of its letters are Cyrillic (a
    // nastr.txt of paths), and only its damaged line reads wrong.
    const Utf8Scan scan = scanUtf8(body);
    if (encoding == TextEncoding::Guess && !marked && scan.stray > scan.multiByte)
        return decodeText(bytes, TextEncoding::Cp1251);
    out.encoding = TextEncoding::Utf8;
    out.text = QString::fromUtf8(body);
    out.badLines = scan.badLines;
    return out;
}

QString decode(const QByteArray& bytes) { return decodeText(bytes).text; }

QStringList splitText(const QString& content, int maxLines)
{
    QStringList out;
    qsizetype start = 0;
    while (start < content.size() && (maxLines < 0 || out.size() < maxLines)) {
        qsizetype end = content.indexOf(QLatin1Char('\n'), start);
        if (end < 0) end = content.size();
        QString line = content.mid(start, end - start);
        if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
        out << line;
        start = end + 1;
    }
    return out;
}

QStringList splitLines(const QByteArray& bytes, int maxLines) { return splitText(decode(bytes), maxLines); }

QString badLinesText(const QString& fileName, const DecodedText& decoded)
{
    constexpr int kNamed = 5;
    const QList<int>& bad = decoded.badLines;
    if (bad.isEmpty()) return {};
    QStringList named;
    for (int i = 0; i < std::min(int(bad.size()), kNamed); ++i) named << QString::number(bad.at(i));
    QString lines = named.join(QStringLiteral(", "));
    if (bad.size() > kNamed) lines += QStringLiteral(" и още %1").arg(bad.size() - kNamed);
    return QStringLiteral("%1, %2 %3: байтове, които не са текст в кодиране %4")
        .arg(fileName, bad.size() == 1 ? QStringLiteral("ред") : QStringLiteral("редове"), lines,
             encodingName(decoded.encoding));
}

}  // namespace quorvel::text
