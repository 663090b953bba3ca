/*
 * Holds the card's calculations and wording as functions that take texts or maps and keep no state
 * between calls. Typed values pass through number(), and a calculation returns nothing when one of
 * its inputs cannot be read, so a caller can tell an unknown result from 0. The results build on
 * each other through the boxes: the LDL shown on the card is an input of VLDL. The other functions
 * translate between flags, dispensary codes and text, with the column names as the shared keys.
 */
#include "registers/AnketRules.h"

#include <cmath>

namespace quorvel::anketrules {

std::optional<double> number(const QString& text, const QLocale& locale)
{
    const QString t = text.trimmed();
    if (t.isEmpty()) return std::nullopt;
    bool ok = false;
    const double v = locale.toDouble(t, &ok);
    // The finite test keeps an infinity or a NaN out of the formulas and out of the range
    // comparisons made with the result.
    if (!ok || !std::isfinite(v)) return std::nullopt;
    return v;
}

std::optional<QString> bodyMassIndex(const QString& height, const QString& weight, const QLocale& locale)
{
    const std::optional<double> h = number(height, locale), w = number(weight, locale);
    if (!h || !w || *h == 0) return std::nullopt;
    // Height is in centimetres, and dividing its square by 10000 turns it into square metres. With
    // 170 and 80 this is 80 / 2.89 = 27.68.
    const double bmi = *w / (*h * *h / 10000.0);
    if (!std::isfinite(bmi)) return std::nullopt;
    // Two significant digits, then three decimals.
    const double magnitude = bmi == 0 ? 1 : std::pow(10.0, std::floor(std::log10(std::fabs(bmi))) - 1);
    const double rounded = std::round(bmi / magnitude) * magnitude;
    return locale.toString(rounded, 'f', 3);
}

std::optional<double> ldl(const QString& cholesterol, const QString& hdl, const QString& triglycerides,
                          const QLocale& locale)
{
    const auto c = number(cholesterol, locale), h = number(hdl, locale), t = number(triglycerides, locale);
    if (!c || !h || !t) return std::nullopt;
    // Cholesterol 5.5, HDL 1.2 and triglycerides 2.2 give 4.3 - 1 = 3.3. The result is not limited
    // to positive values.
    return (*c - *h) - *t / 2.2;
}

// Takes LDL as text, so LDL has to be in its box before this is called, and any rounding done
// there carries over into the result.
std::optional<double> vldl(const QString& cholesterol, const QString& hdl, const QString& ldlText, const QLocale& locale)
{
    const auto c = number(cholesterol, locale), h = number(hdl, locale), l = number(ldlText, locale);
    if (!c || !h || !l) return std::nullopt;
    return (*c - *h) - *l;
}

int storedWhole(double value) { return int(std::lround(value)); }

// The limits themselves do not count: a man at 102 gives false. An unreadable waist or an unknown
// sex also gives false, so false does not prove a normal waist.
bool centralObesity(const QString& sex, const QString& waist, const QLocale& locale)
{
    const std::optional<double> w = number(waist, locale);
    if (!w) return false;
    const QString s = sex.trimmed();
    if (s == QStringLiteral("М") || s == QLatin1String("M")) return *w > 102;
    if (s == QStringLiteral("Ж")) return *w > 88;
    return false;
}

QString cleanLabEntry(const QString& text, const QLocale& locale)
{
    QString t = text;
    if (!t.isEmpty()) {
        // Looks at the last character alone, which suits a call after each typed key; a wrong
        // character in the middle of a pasted text stays. The length test before it is needed
        // because back() requires a non-empty string.
        const QChar last = t.back();
        if (!last.isDigit() && last != QLatin1Char(',') && last != QLatin1Char('.')) t.chop(1);
    }
    const QString separator = locale.decimalPoint();
    const QChar other = separator == QLatin1String(".") ? QLatin1Char(',') : QLatin1Char('.');
    const qsizetype at = t.indexOf(other);
    // With a comma as the locale's separator, "5.4" becomes "5,4", which number() can then read in
    // that locale. One replacement is enough for a single number.
    if (at >= 0) t.replace(at, 1, separator);
    return t;
}

const QStringList& newCardFlags()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const QStringList flags{
        QStringLiteral("SMOKER"),          QStringLiteral("BADLIFE"),         QStringLiteral("DIABETPREGNANT"),
        QStringLiteral("PLODOVER4"),       QStringLiteral("POLIKISTOZA"),     QStringLiteral("POLIPOZA"),
        QStringLiteral("KRON"),            QStringLiteral("ULZEROZENKOLIT"),  QStringLiteral("ALCOHOL"),
        QStringLiteral("DIABET"),          QStringLiteral("HORMONZAMEST"),    QStringLiteral("DISPLAZBREST"),
        QStringLiteral("SECRETONBREST"),   QStringLiteral("FAMDIABET"),       QStringLiteral("FAMHERTILLNES"),
        QStringLiteral("FAMCANCERCHERV"),  QStringLiteral("FAMCANCERPROSTAT"), QStringLiteral("FAMCANCERBREST"),
        QStringLiteral("FAMCANCERMATOCH"), QStringLiteral("FAMCANCEROTHER"),  QStringLiteral("BLOOD_SECRETION"),
        QStringLiteral("HAVE_HYPERTONY"),  QStringLiteral("DIABET_TYPE2"),    QStringLiteral("COLORECT_CARC"),
        QStringLiteral("NO_PERSANAM"),     QStringLiteral("NO_FAMANAM"),      QStringLiteral("CENTRAL_FAT"),
        QStringLiteral("HYPERTONIA"),
    };
    return flags;
}

QVariantMap dispensaryPresets(const QStringList& codes)
{
    // Holds just the flags that a code turned on. A missing key means that no code spoke for it,
    // not that the flag is 0.
    QVariantMap flags;
    // Text ranges, bounds included, as the codes compare: "I16.0" lies beyond "I16".
    auto within = [](const QString& c, const char* from, const char* to) {
        return c >= QLatin1String(from) && c <= QLatin1String(to);
    };
    for (const QString& code : codes) {
        // The comparison goes character by character, so "E10.11" lies inside the range because 1
        // sorts before 9.
        if (within(code, "E10", "E10.9")) flags.insert(QStringLiteral("DIABET"), 1);
        if (within(code, "E11", "E11.9")) flags.insert(QStringLiteral("DIABET_TYPE2"), 1);
        if (within(code, "I10", "I16")) {
            flags.insert(QStringLiteral("HAVE_HYPERTONY"), 1);
            flags.insert(QStringLiteral("HYPERTONIA"), 1);
        }
    }
    return flags;
}

QString historyText(const QVariantMap& card, const QString& cigarettes)
{
    auto set = [&card](const char* column) { return card.value(QLatin1String(column)).toInt() == 1; };
    QString out;
    if (set("SMOKER")) out += QStringLiteral("Пушач. ");
    // Depends on the cigarettes text and not on the SMOKER flag, so either part can appear without
    // the other.
    if (!cigarettes.isEmpty()) out += cigarettes + QStringLiteral(" цигари за ден.");
    struct Phrase {
        const char* column;
        const char* text;
    };
    // The order here is the order in the text. Family history flags have no phrase.
    static const Phrase phrases[] = {
        {"CENTRAL_FAT", "Централно затлъстяване."},
        {"BADLIFE", "Заседнал начин на живот."},
        {"DIABETPREGNANT", "Диабет по време на бременност."},
        {"PLODOVER4", "Раждане на плод над 4кг. ."},
        {"ALCOHOL", "Злоупотреба с алкохол."},
        {"DIABET", "Диабет тип 1."},
        {"DIABET_TYPE2", "Диабет тип 2."},
        {"HAVE_HYPERTONY", "Налична хипертония."},
        {"POLIPOZA", "Полипоза на дебелото черво."},
        {"ULZEROZENKOLIT", "Улцерозен колит."},
        {"COLORECT_CARC", "Колоректален карцином."},
        {"KRON", "Болест на Крон."},
        {"POLIKISTOZA", "Овариална поликистоза."},
        {"HORMONZAMEST", "Хормонозаместителна терапия."},
        {"DISPLAZBREST", "Дисплазия на млечната жлеза."},
        {"SECRETONBREST", "Секреция от гърдата - зелена."},
        {"BLOOD_SECRETION", "Секреция от гърдата - кървава."},
    };
    for (const Phrase& p : phrases)
        if (set(p.column)) out += QString::fromUtf8(p.text);
    return out;
}

QString findingsText(const QVariantMap& boxes)
{
    auto box = [&boxes](const char* column) { return boxes.value(QLatin1String(column)).toString(); };
    QString out;
    // Pressure is written when both halves are present, since one half alone would read as a
    // broken pair: 135 and 85 give "RR : 135/85. ".
    if (!box("BLOODPRESURE").isEmpty() && !box("BLPRES_DIAST").isEmpty())
        out += QStringLiteral("RR : ") + box("BLOODPRESURE") + QLatin1Char('/') + box("BLPRES_DIAST") + QStringLiteral(". ");
    struct Finding {
        const char* column;
        const char* caption;
    };
    static const Finding findings[] = {
        {"TALIA", "талия : "},        {"PATHEIGHT", "височина : "},        {"PATWEIGHT", "тегло : "},
        {"BODYMI", "ИТМ : "},         {"HOLESTEROL", "холестерол общ : "}, {"HDL", "HDL : "},
        {"BLOODSUGAR", "кръвна захар : "}, {"TRIGLICERIDI", "триглицериди : "},
    };
    // Empty boxes are skipped together with their captions, so a card without entries gives an
    // empty text.
    for (const Finding& f : findings)
        if (!box(f.column).isEmpty()) out += QString::fromUtf8(f.caption) + box(f.column) + QStringLiteral(". ");
    return out;
}

}  // namespace quorvel::anketrules
