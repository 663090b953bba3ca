#include "platform/report/TextFit.h"

#include <QFontMetricsF>
#include <QImage>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <cmath>

#include "platform/report/ReportPainter.h"

namespace quorvel::report {

namespace {

constexpr double kMmPerInch = 25.4;
constexpr int kMeasureDpi = 1200;
// Lines are measured this much narrower than their box: glyph widths differ a little between devices, and a line
// measured to the last hundredth of a millimetre could lose its last letter on one of them.
constexpr double kWidthReserve = 0.96;
constexpr double kColumnGapMm = 3.0;
// Narrower boxes keep one column: halves of them would hold a word or two per line.
constexpr double kTwoColumnsFromMm = 50.0;

// A paint device that only measures: its resolution makes the glyph metrics practically those of the outline.
const QImage& measureDevice()
{
    static const QImage device = [] {
        QImage image(1, 1, QImage::Format_RGB32);
        const int dotsPerMeter = static_cast<int>(std::lround(kMeasureDpi / 0.0254));
        image.setDotsPerMeterX(dotsPerMeter);
        image.setDotsPerMeterY(dotsPerMeter);
        return image;
    }();
    return device;
}

double toMm(double px) { return px * kMmPerInch / kMeasureDpi; }
double toPx(double mm) { return mm * kMeasureDpi / kMmPerInch; }

QString rightTrimmed(const QString& s)
{
    qsizetype n = s.size();
    while (n > 0 && s.at(n - 1).isSpace()) --n;
    return s.left(n);
}

// The text's paragraphs: "\r\n", "\r" and "\n" all end one.
QStringList paragraphs(const QString& text)
{
    QString t = text;
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return t.split(QLatin1Char('\n'));
}

// The lines of the text at this font and width: every paragraph broken at word boundaries (a word longer than the
// width anywhere). `widest` receives the width of the widest line.
QStringList breakLines(const QString& text, const QFont& font, double widthMm, bool wrap, double* widest)
{
    QStringList out;
    const QFontMetricsF fm(font, &measureDevice());
    double maxWidth = 0;
    for (const QString& paragraph : paragraphs(text)) {
        if (!wrap || paragraph.isEmpty()) {
            out << rightTrimmed(paragraph);
            maxWidth = std::max(maxWidth, fm.horizontalAdvance(out.back()));
            continue;
        }
        QTextLayout layout(paragraph, font, const_cast<QImage*>(&measureDevice()));
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(toPx(widthMm) * kWidthReserve);
            out << rightTrimmed(paragraph.mid(line.textStart(), line.textLength()));
            maxWidth = std::max(maxWidth, fm.horizontalAdvance(out.back()));
        }
        layout.endLayout();
    }
    if (widest) *widest = toMm(maxWidth);
    return out;
}

int shownCharacters(const QStringList& lines, int count)
{
    int n = 0;
    for (int i = 0; i < count && i < lines.size(); ++i) n += int(lines[i].size());
    return n;
}

// The text set at one size in one or two columns; complete when every line is there and none is too wide.
FittedText setAt(const Element& e, double pointSize, int columns)
{
    FittedText f;
    f.pointSize = pointSize;
    f.columns = columns;
    f.columnGapMm = columns > 1 ? kColumnGapMm : 0;
    const QRectF r = e.rect.normalized();
    const QFont font = reportFont(e.font, pointSize);
    const QFontMetricsF fm(font, &measureDevice());
    f.lineSpacingMm = toMm(fm.lineSpacing());
    f.lineHeightMm = toMm(fm.height());
    const double columnWidth = (r.width() - f.columnGapMm * (columns - 1)) / columns;

    double widest = 0;
    f.lines = breakLines(e.text, font, columnWidth, e.wordWrap, &widest);
    // A box holds its first line whatever its height (a line field is drawn on its rule); each further line needs
    // a line spacing more.
    f.linesPerColumn = e.wordWrap && r.height() > f.lineHeightMm
                           ? 1 + static_cast<int>(std::floor((r.height() - f.lineHeightMm) / f.lineSpacingMm + 1e-6))
                           : 1;
    const int capacity = f.linesPerColumn * columns;
    f.complete = f.lines.size() <= capacity && widest <= columnWidth * (e.wordWrap ? 1.0 : kWidthReserve) + 1e-6;
    if (f.lines.size() > capacity) f.lines = f.lines.mid(0, capacity);
    return f;
}

FittedText fitPitched(const Element& e)
{
    FittedText f;
    f.pointSize = e.font.pointSize;
    f.lines = QStringList{e.text};
    const qsizetype used = (e.alignment & (Qt::AlignRight | Qt::AlignHCenter)) ? e.text.trimmed().size()
                                                                                 : rightTrimmed(e.text).size();
    f.complete = used * e.pitchMm <= e.rect.normalized().width() + 0.01;
    return f;
}

}  // namespace

QFont reportFont(const FontStyle& style, double pointSize)
{
    QFont font(ReportPainter::fontFamily(style.family));
    font.setPointSizeF(pointSize > 0 ? pointSize : 10.0);
    font.setBold(style.bold);
    font.setItalic(style.italic);
    font.setUnderline(style.underline);
    // Unhinted outlines: the widths scale with the resolution, so the lines measured here are the lines printed.
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

FittedText fitText(const Element& e)
{
    if (e.kind != Element::Kind::Text || e.text.isEmpty()) {
        FittedText f;
        f.pointSize = e.font.pointSize;
        return f;
    }
    if (e.pitchMm > 0) return fitPitched(e);

    const double largest = e.font.pointSize > 0 ? e.font.pointSize : 10.0;
    const double smallest = e.minPointSize > 0 ? std::min(e.minPointSize, largest) : largest;
    const auto sizes = [&] {
        std::vector<double> out;
        for (double pt = largest; pt > smallest + 1e-6; pt -= 0.5) out.push_back(pt);
        out.push_back(smallest);
        return out;
    }();

    for (double pt : sizes) {
        FittedText f = setAt(e, pt, 1);
        if (f.complete) return f;
    }
    const bool twoColumns = e.minPointSize > 0 && e.wordWrap && e.rect.normalized().width() >= kTwoColumnsFromMm;
    if (!twoColumns) return setAt(e, smallest, 1);
    for (double pt : sizes) {
        FittedText f = setAt(e, pt, 2);
        if (f.complete) return f;
    }
    // Neither holds it all: the setting that shows more of the text, cut at the end.
    FittedText one = setAt(e, smallest, 1), two = setAt(e, smallest, 2);
    return shownCharacters(two.lines, int(two.lines.size())) > shownCharacters(one.lines, int(one.lines.size()))
               ? two
               : one;
}

bool printsWhole(const Element& e) { return fitText(e).complete; }

}  // namespace quorvel::report
