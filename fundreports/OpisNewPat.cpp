/*
 * Builds the printed inventory as positioned boxes and texts in form_; nothing is painted here. A
 * call to fill starts a new form, places the practice values at fixed millimetre positions on the
 * first page, then passes the patient list to wrapLines and deals the resulting lines out over
 * framed pages. The wrapping width, the line height and the page capacity all derive from the
 * constants below, so a change to a margin or to the memo's point size moves them together.
 * Callers run fill first and read the result through form().
 */
#include "fundreports/OpisNewPat.h"

#include <QFont>
#include <QFontMetricsF>
#include <QImage>

#include "platform/report/ReportPainter.h"

namespace quorvel::fundreports {

namespace {

// Millimetres from the top left corner of the page: the frame is 180 wide and 277 high.
constexpr double kLeft = 20, kRight = 200, kTop = 10, kBottom = 287;  // A4 less the margins
constexpr double kMemoPadding = 2;
constexpr double kMemoPoint = 8;

report::FontStyle arial(double points, bool bold = false)
{
    report::FontStyle f;
    f.family = QStringLiteral("Arial");
    f.pointSize = points;
    f.bold = bold;
    return f;
}

// Breaks the list into printed lines of at most widthMm, at blanks where it can, in the memo's font.
QStringList wrapLines(const QString& text, double widthMm)
{
    // The width is measured with the family name the painter supplies, because lines broken for
    // another font could overrun the frame.
    QFont font(report::ReportPainter::fontFamily(QStringLiteral("Arial")));
    font.setPointSizeF(kMemoPoint);
    // This one-pixel image is never drawn on; it only gives the font metrics a known resolution.
    // At 720 dpi an 8 point font is 80 pixels high, so rounding to whole pixels matters little.
    QImage device(1, 1, QImage::Format_RGB32);
    constexpr int dpi = 720;
    device.setDotsPerMeterX(qRound(dpi / 0.0254));
    device.setDotsPerMeterY(qRound(dpi / 0.0254));
    const QFontMetricsF fm(font, &device);
    const double widthPx = widthMm / 25.4 * dpi;
    QStringList out;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        QString rest = line;
        rest.remove(QLatin1Char('\r'));
        while (fm.horizontalAdvance(rest) > widthPx) {
            // At least one character moves to the next line, then the cut shrinks until the left
            // part fits.
            int cut = rest.size() - 1;
            while (cut > 1 && fm.horizontalAdvance(rest.left(cut)) > widthPx) --cut;
            // The search starts at the cut itself, so a blank just behind the last fitting
            // character counts and that word stays whole. Without a blank past position 0 the word
            // is split at the cut.
            const int blank = rest.lastIndexOf(QLatin1Char(' '), cut);
            if (blank > 0) cut = blank;
            out << rest.left(cut);
            // Trimming drops the blank at the break, which would otherwise indent the continuation
            // line.
            rest = rest.mid(cut).trimmed();
        }
        // Empty lines inside the list are kept as spacing; those at the end are removed below so
        // that they cannot open a page of their own.
        out << rest;
    }
    while (!out.isEmpty() && out.constLast().isEmpty()) out.removeLast();
    return out;
}

}  // namespace

TOpisNewPat::TOpisNewPat(QObject* parent) : QObject(parent) {}

// Built once and shared by reference. The names must match those fill looks up: a column missing
// from the practice map prints as an empty label.
const std::vector<const char*>& TOpisNewPat::practiceColumns()
{
    static const std::vector<const char*> columns{"MEDZAV_REGNUM", "MEDZAV_NAME", "OBLAST", "OBSHTINA", "TOWN",
                                                  "STREET", "STREET_NUM", "HOUSE_COMPLEX", "BLOK", "ENTRANCE",
                                                  "ET", "APARTMENT", "UIN"};
    return columns;
}

void TOpisNewPat::fill(const QVariantMap& practice, const QString& monthName, const QString& patients)
{
    // Replacing the form lets fill be called again without the previous pages remaining.
    form_ = report::ReportForm(report::PaperSize::A4, report::Orientation::Portrait);
    const auto value = [&](const char* column) {
        const QVariant v = practice.value(QLatin1String(column));
        return v.isNull() ? QString() : v.toString();
    };
    const auto caption = [&](const QString& text, double x, double y, double w, double points = 10) {
        form_.addText({}, QRectF(x, y, w, 6), text, arial(points));
    };
    // Values are bold and captions regular. Each caption's width ends where its value begins, for
    // example 23 + 100 = 123 for the registration number, so moving one means moving the other.
    const auto data = [&](const char* name, const char* column, double x, double y, double w, double points = 10) {
        form_.addText(QLatin1String(name), QRectF(x, y, w, 6), value(column), arial(points, true));
    };

    // The practice box.
    form_.addBox(QStringLiteral("PracticeFrame"), QRectF(kLeft, kTop, kRight - kLeft, 48), 0.4);
    caption(QStringLiteral("Регистрационен номер на лечебно заведение :"), 23, 13, 100, 12);
    data("QRLabel29", "MEDZAV_REGNUM", 123, 13, 32, 12);
    caption(QStringLiteral("УИН :"), 157, 13, 13, 12);
    data("QRLabel31", "UIN", 170, 13, 28, 12);
    caption(QStringLiteral("Име на леч. заведение :"), 23, 23, 42);
    data("QRLabel4", "MEDZAV_NAME", 65, 23, 133);
    caption(QStringLiteral("Област:"), 23, 32, 15);
    data("QRLabel6", "OBLAST", 38, 32, 62);
    caption(QStringLiteral("Община:"), 102, 32, 16);
    data("QRLabel8", "OBSHTINA", 118, 32, 80);
    caption(QStringLiteral("Гр.(с.)"), 23, 41, 14);
    data("QRLabel10", "TOWN", 37, 41, 60);
    caption(QStringLiteral("Ул."), 99, 41, 7);
    data("QRLabel12", "STREET", 106, 41, 72);
    caption(QStringLiteral("N:"), 180, 41, 5);
    data("QRLabel14", "STREET_NUM", 185, 41, 13);
    caption(QStringLiteral("Ж.к."), 23, 50, 9);
    data("QRLabel16", "HOUSE_COMPLEX", 32, 50, 58);
    caption(QStringLiteral("Бл."), 92, 50, 7);
    data("QRLabel18", "BLOK", 99, 50, 18);
    caption(QStringLiteral("Вх."), 119, 50, 7);
    data("QRLabel20", "ENTRANCE", 126, 50, 16);
    caption(QStringLiteral("Ет."), 144, 50, 7);
    data("QRLabel22", "ET", 151, 50, 16);
    caption(QStringLiteral("Ап."), 169, 50, 7);
    data("QRLabel24", "APARTMENT", 176, 50, 22);

    // Title and month, centred below the box; date and signature near the foot of the page.
    form_.addText(QStringLiteral("Title"), QRectF(kLeft, 95, kRight - kLeft, 12),
                  QStringLiteral("Опис на новозаписаните пациенти"), arial(20, true), Qt::AlignCenter);
    // The caption ends at 105 mm and the month starts at 107 mm, so the pair meets near the middle
    // of the page.
    form_.addText({}, QRectF(kLeft, 110, 85, 12), QStringLiteral("за месец "), arial(22, true),
                  Qt::AlignRight | Qt::AlignVCenter);
    form_.addText(QStringLiteral("QRLabel26"), QRectF(kLeft + 87, 110, kRight - kLeft - 87, 12), monthName,
                  arial(22, true));
    form_.addText({}, QRectF(25, 262, 70, 6), QStringLiteral("дата :________________"), arial(10));
    form_.addText({}, QRectF(125, 262, 70, 6), QStringLiteral("подпис :________________"), arial(10));

    // The patient list: its own pages, framed, as many as it takes.
    const double width = kRight - kLeft - 2 * kMemoPadding;
    const QStringList lines = wrapLines(patients, width);
    const double lineHeight = kMemoPoint * 0.3528 * 1.25;  // points to millimetres, with the font's leading
    // With 8 points a line takes about 3.53 mm, and 273 mm of usable height gives 77 lines a page.
    const int perPage = qMax(1, int((kBottom - kTop - 2 * kMemoPadding) / lineHeight));
    int page = 0;
    // The i == 0 test makes an empty list still produce one framed page.
    for (int i = 0; i == 0 || i < lines.size(); i += perPage) {
        form_.addPage();
        ++page;
        form_.addBox(QStringLiteral("MemoFrame%1").arg(page), QRectF(kLeft, kTop, kRight - kLeft, kBottom - kTop), 0.3);
        const QStringList chunk = lines.mid(i, perPage);
        for (int n = 0; n < chunk.size(); ++n) {
            // Numbering runs on across pages: the first line of the second list page is
            // QRMemo1.78.
            form_.addText(QStringLiteral("QRMemo1.%1").arg(i + n + 1),
                          QRectF(kLeft + kMemoPadding, kTop + kMemoPadding + n * lineHeight, width, lineHeight),
                          chunk[n], arial(kMemoPoint));
        }
        if (lines.isEmpty()) break;
    }
}

}  // namespace quorvel::fundreports
