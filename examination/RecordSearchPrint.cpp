/*
 * Lays out result lists as printable forms, placing each text at millimetre coordinates.
 * listReport() prints a table with the grid's columns, repeating the heading on each table page
 * and closing with a total and a signature line; wordReport() prints one plain line per row. Both
 * move down the page by a fixed step and test the space before placing a row. Cell values pass
 * through shown(), which fixes the date and time formats.
 */
#include "examination/RecordSearchPrint.h"

#include <QTime>

namespace quorvel::recordsearch {

namespace {

constexpr double kLeft = 10;         // mm: the band's left edge
constexpr double kBandWidth = 190;   // mm
constexpr double kNumberWidth = 10;  // the running number
// 10 + 10 + 2 = 22 mm, which leaves a 2 mm gap after the running number.
constexpr double kColumnsLeft = kLeft + kNumberWidth + 2;
constexpr double kRowHeight = 5;
constexpr double kBottom = 285;

QString shown(const QVariant& v)
{
    // Invalid values count as null too, so a missing cell prints as nothing.
    if (v.isNull()) return {};
    switch (v.typeId()) {
    case QMetaType::QDate: return v.toDate().toString(QStringLiteral("dd.MM.yyyy"));
    case QMetaType::QTime: return v.toTime().toString(QStringLiteral("HH:mm"));
    case QMetaType::QDateTime: return v.toDateTime().toString(QStringLiteral("dd.MM.yyyy HH:mm"));
    default: return v.toString().trimmed();
    }
}

}  // namespace

report::ReportForm listReport(const QString& title, const QString& conditionsText,
                              const std::vector<PrintColumn>& columns, const ResultList& rows, int total)
{
    report::ReportForm form;
    report::FontStyle big;
    big.pointSize = 12;
    report::FontStyle small;
    small.pointSize = 8;
    report::FontStyle head = small;
    head.bold = true;

    // Columns across the band at the grid's proportions.
    const double room = kBandWidth - (kColumnsLeft - kLeft);
    std::vector<std::pair<double, double>> place;  // left, width
    double left = kColumnsLeft;
    for (const PrintColumn& c : columns) {
        // A share is taken of 190 - 12 = 178 mm, less a 1 mm gap. A share of 0.25 gives a width of
        // 43.5 mm, and the next column starts 44.5 mm further on. Shares adding up to 1 fill the
        // band; the 1 mm minimum keeps a very narrow column from getting a zero or negative width.
        const double width = std::max(1.0, room * c.share - 1);
        place.emplace_back(left, width);
        left += width + 1;
    }
    // Field positions are looked up once for all rows; a field the result lacks gives -1 and its
    // cells stay blank.
    std::vector<int> index;
    for (const PrintColumn& c : columns) index.push_back(rows.fieldIndex(c.column.field));

    int page = 0;
    double y = 0;
    // Draws the heading of the current page and sets y to 38, the first row's position. The page
    // number is part of the item names, so it must be raised before the call to keep them
    // distinct.
    const auto pageHead = [&] {
        const QString p = QString::number(page);
        form.addText(QStringLiteral("Title") + p, QRectF(kLeft, 10, kBandWidth, 7), title, big,
                     Qt::AlignHCenter | Qt::AlignVCenter);
        auto& cond = form.addText(QStringLiteral("Conditions") + p, QRectF(kLeft, 18, kBandWidth, 12),
                                  conditionsText, big, Qt::AlignLeft | Qt::AlignTop);
        cond.wordWrap = true;
        cond.minPointSize = 8;
        for (size_t i = 0; i < columns.size(); ++i)
            form.addText(QStringLiteral("Head%1_%2").arg(p).arg(i),
                         QRectF(place[i].first, 32, place[i].second, kRowHeight), columns[i].column.title, head);
        form.addRule({}, QPointF(kLeft, 32 + kRowHeight), QPointF(kLeft + kBandWidth, 32 + kRowHeight));
        y = 32 + kRowHeight + 1;
    };
    // Called before the loop so that an empty list still gets its heading and total.
    pageHead();
    for (size_t r = 0; r < rows.rows.size(); ++r) {
        // Rows start at 38 mm and take 5 mm, so 49 fit; the fiftieth would end at 288 mm and opens
        // a new page. Running numbers continue across pages.
        if (y + kRowHeight > kBottom) {
            form.addPage();
            ++page;
            pageHead();
        }
        form.addText({}, QRectF(kLeft, y, kNumberWidth, kRowHeight), QString::number(r + 1), small,
                     Qt::AlignRight | Qt::AlignVCenter);
        const QVariantList& row = rows.rows[r];
        for (size_t i = 0; i < columns.size(); ++i) {
            const int k = index[i];
            if (k < 0 || k >= row.size()) continue;
            form.addText({}, QRectF(place[i].first, y, place[i].second, kRowHeight), shown(row[k]), small);
        }
        y += kRowHeight;
    }
    // The total and signature stay together: they end 17 mm below y, and with less than 20 mm left
    // both move to a new page, which gets no table heading.
    if (y + 20 > kBottom) {
        form.addPage();
        y = 15;
    }
    report::FontStyle ten;
    ten.pointSize = 10;
    report::FontStyle eleven;
    eleven.pointSize = 11;
    form.addText(QStringLiteral("Total"), QRectF(kLeft, y + 3, kBandWidth, 6),
                 QStringLiteral("Общ брой : ") + QString::number(total), ten);
    form.addText(QStringLiteral("Signature"), QRectF(kLeft, y + 11, kBandWidth, 6),
                 QStringLiteral("Подпис и печат на лекаря: ........."), eleven);
    return form;
}

report::ReportForm wordReport(const ResultList& rows)
{
    // The lines are laid out in printer dots of 600 to the inch: 220 dots in, 120 dots a line.
    constexpr double kDot = 25.4 / 600;
    // About 9.3 mm from the left edge, with a line step of 5.08 mm.
    constexpr double kX = 220 * kDot;
    constexpr double kStep = 120 * kDot;
    report::ReportForm form;
    const double pageHeight = form.pageSizeMm().height();
    report::FontStyle ten;
    ten.pointSize = 10;
    int line = 3;
    for (const QVariantList& row : rows.rows) {
        if (line * kStep + kStep > pageHeight) {
            form.addPage();
            line = 1;
        }
        // Line breaks inside the text are removed, CR dropped and LF turned into a space, because
        // each row has the height of a single line.
        const QString text = shown(row.value(0)) + QStringLiteral(" - ") +
                             shown(row.value(1)).replace(QLatin1Char('\r'), QString()).replace(QLatin1Char('\n'), QLatin1Char(' '));
        form.addText({}, QRectF(kX, line * kStep, form.pageSizeMm().width() - kX, kStep), text, ten,
                     Qt::AlignLeft | Qt::AlignTop);
        ++line;
    }
    return form;
}

}  // namespace quorvel::recordsearch
