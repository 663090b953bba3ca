#include "platform/text/Cp1251.h"


namespace quorvel::text {
namespace {

// A table-driven codec: the code page is small and fixed, and a table keeps the conversion fast and free of
// surprises from the ICU build (an unmappable character must become '?', never vanish). The upper half is written
// out here rather than asked of ICU: opening ICU's converter costs a millisecond or more at the first conversion,
// which the program's start (its start marker) would otherwise pay.
constexpr char16_t kHigh[128] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  // 0x98: the control character, as ICU maps it
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
    // 0xC0-0xFF: А-я in order.
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
};

// The byte of each character of the upper half; 0: no single-byte form.
struct Reverse {
    unsigned char byte[65536] = {};
    Reverse()
    {
        for (int i = 0; i < 128; ++i) byte[kHigh[i]] = static_cast<unsigned char>(0x80 + i);
    }
};

const Reverse& reverse()
{
    static const Reverse r;
    return r;
}

}  // namespace

QByteArray toCp1251(const QString& s)
{
    const Reverse& r = reverse();
    QByteArray out;
    out.reserve(s.size());
    for (QChar ch : s) {
        const char16_t u = ch.unicode();
        if (u < 0x80) {
            out.append(static_cast<char>(u));
            continue;
        }
        const unsigned char b = r.byte[u];
        out.append(b ? static_cast<char>(b) : '?');
    }
    return out;
}

bool hasCp1251Form(QChar c)
{
    const char16_t u = c.unicode();
    return u < 0x80 || reverse().byte[u] != 0;
}

namespace {

// The character of the text that starts at i: one unit, or the two halves of a character outside the basic plane.
qsizetype characterLength(const QString& s, qsizetype i)
{
    return s.at(i).isHighSurrogate() && i + 1 < s.size() && s.at(i + 1).isLowSurrogate() ? 2 : 1;
}

// Latin letters that no mark makes: their decomposition leaves them as they are.
QString writtenWithoutMark(char16_t u)
{
    switch (u) {
    case u'Ł': return QStringLiteral("L");
    case u'ł': return QStringLiteral("l");
    case u'Đ': return QStringLiteral("D");
    case u'đ': return QStringLiteral("d");
    case u'Ø': return QStringLiteral("O");
    case u'ø': return QStringLiteral("o");
    case u'Ħ': return QStringLiteral("H");
    case u'ħ': return QStringLiteral("h");
    case u'ı': return QStringLiteral("i");
    case u'ß': return QStringLiteral("ss");
    case u'Æ': return QStringLiteral("AE");
    case u'æ': return QStringLiteral("ae");
    case u'Œ': return QStringLiteral("OE");
    case u'œ': return QStringLiteral("oe");
    default: return {};
    }
}

}  // namespace

QStringList charactersWithoutCp1251Form(const QString& s)
{
    QStringList out;
    for (qsizetype i = 0; i < s.size();) {
        const qsizetype n = characterLength(s, i);
        if (n > 1 || !hasCp1251Form(s.at(i))) {
            const QString c = s.mid(i, n);
            if (!out.contains(c)) out << c;
        }
        i += n;
    }
    return out;
}

QString cp1251PlainForm(const QString& character)
{
    if (character.size() != 1) return {};
    const QChar c = character.at(0);
    if (hasCp1251Form(c)) return character;
    if (const QString plain = writtenWithoutMark(c.unicode()); !plain.isEmpty()) return plain;
    QString bare;
    for (const QChar part : character.normalized(QString::NormalizationForm_D)) {
        if (part.category() == QChar::Mark_NonSpacing) continue;
        if (!part.isLetter() || !hasCp1251Form(part)) return {};
        bare += part;
    }
    return bare;
}

namespace {

// A text from outside as the fallback rule reads it: a letter and the mark written after it as one character (a file
// written on another system may keep "ü" as "u" and a diaeresis), so that the letter keeps its plain form and the mark
// does not become "?". A text the code page holds throughout stays exactly as it is.
QString composedWhereLacking(const QString& s)
{
    for (const QChar c : s)
        if (!hasCp1251Form(c)) return s.normalized(QString::NormalizationForm_C);
    return s;
}

}  // namespace

QStringList charactersWithoutPlainForm(const QString& given)
{
    QStringList out;
    for (const QString& c : charactersWithoutCp1251Form(composedWhereLacking(given)))
        if (cp1251PlainForm(c).isEmpty()) out << c;
    return out;
}

PlainForms cp1251PlainForms(const QString& given)
{
    PlainForms out;
    for (const QString& c : charactersWithoutCp1251Form(composedWhereLacking(given)))
        if (const QString plain = cp1251PlainForm(c); !plain.isEmpty()) {
            out.characters << c;
            out.forms << plain;
        }
    return out;
}

QString cp1251Fallback(const QString& given)
{
    const QString s = composedWhereLacking(given);
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size();) {
        const qsizetype n = characterLength(s, i);
        if (n == 1 && hasCp1251Form(s.at(i))) {
            out += s.at(i);
        } else {
            const QString plain = cp1251PlainForm(s.mid(i, n));
            out += plain.isEmpty() ? QStringLiteral("?") : plain;
        }
        i += n;
    }
    return out;
}

QString namedCharacters(const QStringList& characters)
{
    QStringList named;
    for (const QString& c : characters) {
        const char32_t code = c.size() == 2 ? QChar::surrogateToUcs4(c.at(0), c.at(1)) : c.at(0).unicode();
        const bool shows = QChar::isPrint(code) && !QChar::isSpace(code) && QChar::category(code) != QChar::Mark_NonSpacing;
        named << QStringLiteral("„%1“").arg(shows ? c : QStringLiteral("U+%1").arg(uint(code), 4, 16, QLatin1Char('0')).toUpper());
    }
    return named.join(QStringLiteral(", "));
}

QString theCharacters(const QStringList& characters)
{
    return (characters.size() == 1 ? QStringLiteral("знака ") : QStringLiteral("знаците ")) + namedCharacters(characters);
}

QString theCharactersWhich(const QStringList& characters)
{
    return theCharacters(characters) + (characters.size() == 1 ? QStringLiteral(", който") : QStringLiteral(", които"));
}

QString cp1251RefusalText(const QString& text, const QStringList& lacking)
{
    constexpr int kShown = 40;
    const QString shown = text.size() > kShown ? text.left(kShown) + QStringLiteral("…") : text;
    return QStringLiteral("Текстът „%1“ съдържа %2 базата данни не може да съхрани (тя пази текста в кодиране "
                          "Windows-1251). Текстът не е записан: въведете го без %3.")
        .arg(shown, theCharactersWhich(lacking),
             lacking.size() == 1 ? QStringLiteral("него") : QStringLiteral("тях"));
}

QString fromCp1251(const QByteArray& bytes)
{
    QString out;
    out.resize(bytes.size());
    QChar* d = out.data();
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        d[i] = b < 0x80 ? QChar(b) : QChar(kHigh[b - 0x80]);
    }
    return out;
}

}  // namespace quorvel::text
