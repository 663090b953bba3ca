/*
 * Lays out two prescription forms, one on Letter and a green one on A4, as named labels at fixed
 * millimetre positions. Each constructor runs its own table through a shared helper that sizes a
 * label and gives it a design text, then adds guide texts that stay disabled. The green form adds
 * wrapping signature lines, disabled code labels and disabled strike images outside its table. The
 * labels are told apart by name alone, so renaming one here breaks any lookup by that name.
 */
#include "prescriptions/ReceptReport.h"

#include "prescriptions/ReceptBlanks.h"
#include "prescriptions/SampleMark.h"

namespace quorvel {

namespace {

using report::FontStyle;

// One row of a layout table: x and y are the label's top left corner, and the height is not stored
// because it follows from pt.
struct Placed {
    const char* name;
    double x, y, pt;
    // A negative count is a third kind, a label whose design text is a single space.
    int boxes;  // digit boxes on the paper (design text "0 0 ..."); 0 for a text label
};

// A data label that grows with its text: its rectangle reaches the band's right edge.
void place(report::ReportForm& f, const Placed& p, double bandWidth)
{
    FontStyle font;
    font.pointSize = p.pt;
    const QString name = QLatin1String(p.name);
    // This is only the default by kind, and the next two checks may replace it, so they must come
    // after. QRLabel554 has 2 boxes and would otherwise get the zeros text.
    QString design = p.boxes > 0 ? receptblanks::zeros(p.boxes) : name;
    if (name == QLatin1String("QRLabel554")) design = QStringLiteral("B G");
    if (p.boxes < 0) design = QStringLiteral(" ");  // the marks of generic substitution
    // A point is 0.3528 mm; a quarter is added for line spacing and 0.6 as a margin. 14 pt gives
    // 4.94 * 1.25 + 0.6, about 6.8 mm, and 10 pt about 5.0 mm.
    const double h = p.pt * 0.3528 * 1.25 + 0.6;
    // With a band of 193.9 a label at x = 59.3 is 134.6 wide. Rectangles in one row therefore
    // overlap, and a long text can run into its right neighbour.
    f.addText(name, QRectF(p.x, p.y, bandWidth - p.x, h), design, font);
}

// Layout guides of the designer: the blank carries these texts itself, so they never print.
void guide(report::ReportForm& f, double x, double y, const QString& text)
{
    report::Element& e = f.addText(QString(), QRectF(x, y, 60, 5), text);
    e.enabled = false;
}

}  // namespace

TReceptReport::TReceptReport() : form_(report::PaperSize::Letter)
{
    // Rows are in no strict order of position; the place on the paper comes from x and y alone.
    // The three drug lines start near y = 62.7, 91.8 and 122.0.
    static const Placed kLabels[] = {
        {"QRLabel49", 25.9, 18.5, 14, 4},  {"QRLabel50", 47.1, 18.5, 14, 2},  {"QRLabel51", 55.6, 18.5, 14, 2},
        {"QRLabel52", 64.0, 18.5, 14, 4},  {"QRLabel3", 124.6, 18.5, 14, 2},  {"QRLabel5", 91.5, 25.9, 14, 10},
        {"QRLabel46", 42.1, 27.3, 10, 0},  {"QRLabel6", 91.5, 33.1, 14, 10},  {"QRLabel47", 6.3, 34.1, 10, 0},
        {"QRLabel53", 91.5, 39.4, 14, 10}, {"QRLabel48", 31.8, 40.5, 10, 0},  {"QRLabel554", 122.5, 46.0, 14, 2},
        {"QRLabel7", 4.2, 55.0, 14, 2},    {"QRLabel8", 12.7, 55.0, 14, 2},   {"QRLabel9", 21.2, 55.0, 14, 4},
        {"QRLabel10", 59.3, 55.0, 14, 7},  {"QRLabel12", 68.3, 62.7, 14, 5},  {"QRLabel11", 4.2, 67.5, 14, 5},
        {"QRLabel35", 25.7, 152.7, 14, 6}, {"QRLabel36", 52.9, 152.7, 14, 2}, {"QRLabel37", 61.6, 152.7, 14, 2},
        {"QRLabel38", 70.4, 152.7, 14, 4}, {"QRLabel44", 92.1, 175.7, 14, 10}, {"QRLabel16", 33.9, 67.7, 10, 0},
        {"QRLabel17", 33.9, 73.0, 10, 0},  {"QRLabel18", 33.9, 78.3, 10, 0},  {"QRLabel14", 9.8, 86.0, 10, -1},
        {"QRLabel15", 18.5, 86.0, 10, -1}, {"QRLabel20", 68.3, 91.8, 14, 5},  {"QRLabel19", 4.2, 97.4, 14, 5},
        {"QRLabel21", 33.9, 98.2, 10, 0},  {"QRLabel22", 33.9, 103.5, 10, 0}, {"QRLabel23", 33.9, 109.0, 10, 0},
        {"QRLabel24", 9.8, 115.1, 10, -1}, {"QRLabel25", 18.5, 115.1, 10, -1}, {"QRLabel28", 68.3, 122.0, 14, 5},
        {"QRLabel27", 4.2, 128.1, 14, 5},  {"QRLabel30", 33.9, 129.4, 10, 0}, {"QRLabel31", 33.9, 134.7, 10, 0},
        {"QRLabel32", 33.9, 140.2, 10, 0}, {"QRLabel33", 9.8, 144.2, 10, -1}, {"QRLabel34", 18.5, 144.2, 10, -1},
        {"QRLabel40", 25.4, 169.3, 10, 0}, {"QRLabel42", 124.1, 167.7, 14, 2}, {"QRLabel43", 25.9, 175.7, 10, 0},
        {"QRLabel45", 6.9, 182.0, 10, 0},
    };
    for (const Placed& p : kLabels) place(form_, p, 193.9);
    // Across the blank's three drug lines.
    samplemark::add(form_, 0, QRectF(4.2, 62.7, 135.0, 87.0));
    guide(form_, 40, 2, QStringLiteral("РЕЦЕПТУРНА БЛАНКА - НЗОК"));
    guide(form_, 110, 12, QStringLiteral("РЗОК N: "));
    guide(form_, 6, 22, QStringLiteral("лекар/стоматолог"));
    for (double y : {62.7, 91.8, 122.0}) guide(form_, 58, y, QStringLiteral("МКБ"));
    guide(form_, 6, 164, QStringLiteral("пациент"));
    guide(form_, 6, 178, QStringLiteral("адрес"));
}

TGreenReport::TGreenReport() : form_(report::PaperSize::A4)
{
    // The label names match the Letter form's, but the positions differ and the set is smaller:
    // QRLabel20 and QRLabel28, for instance, are not added here.
    static const Placed kLabels[] = {
        {"QRLabel5", 74.6, 20.9, 14, 10},  {"QRLabel46", 46.3, 20.9, 10, 0},  {"QRLabel47", 6.3, 30.7, 10, 0},
        {"QRLabel48", 31.8, 30.7, 10, 0},  {"QRLabel53", 74.6, 30.7, 14, 10}, {"QRLabel36", 3.4, 43.7, 14, 2},
        {"QRLabel37", 13.0, 43.7, 14, 2},  {"QRLabel38", 21.7, 43.7, 14, 4},  {"QRLabel12", 49.2, 43.7, 12, 5},
        {"QRLabel16", 33.9, 61.4, 9, 0},   {"QRLabel17", 33.9, 66.7, 9, 0},   {"QRLabel14", 8.5, 71.2, 10, -1},
        {"QRLabel15", 20.6, 71.2, 10, -1}, {"QRLabel21", 33.9, 81.2, 9, 0},   {"QRLabel22", 33.9, 86.5, 9, 0},
        {"QRLabel24", 8.5, 91.8, 10, -1},  {"QRLabel25", 20.6, 91.8, 10, -1}, {"QRLabel30", 33.9, 101.3, 9, 0},
        {"QRLabel31", 33.9, 106.1, 9, 0},  {"QRLabel33", 8.5, 112.4, 10, -1}, {"QRLabel34", 20.6, 112.4, 10, -1},
        {"QRLabel42", 107.4, 129.6, 14, 2}, {"QRLabel40", 25.4, 130.2, 10, 0}, {"QRLabel44", 74.1, 136.5, 14, 10},
        {"QRLabel43", 25.9, 137.1, 10, 0}, {"QRLabel45", 6.9, 146.1, 10, 0},
    };
    for (const Placed& p : kLabels) place(form_, p, 190.0);
    // The signature lines are fixed boxes that wrap.
    for (const auto& [name, y] : {std::pair{"QRLabel18", 72.0}, {"QRLabel23", 91.3}, {"QRLabel32", 110.9}}) {
        FontStyle font;
        font.pointSize = 9;
        report::Element& e = form_.addText(QLatin1String(name), QRectF(33.9, y, 42.6, 8), QLatin1String(name), font,
                                           Qt::AlignLeft | Qt::AlignTop);
        e.wordWrap = true;
    }
    // The labels are still added, under the names they have on the Letter form, but start switched
    // off.
    for (const auto& [name, x, y] : {std::tuple{"QRLabel11", 3.4, 61.4}, {"QRLabel19", 3.4, 81.2}, {"QRLabel27", 3.4, 101.3}}) {
        FontStyle font;
        font.pointSize = 14;
        report::Element& e = form_.addText(QLatin1String(name), QRectF(x, y, 30, 6), receptblanks::zeros(5), font);
        e.enabled = false;  // the green blank has no drug codes
    }
    // The image numbers do not follow the rows: QRImage2 is the first row, QRImage1 the second.
    // The first image ends at 61.0 + 19.2 = 80.2, just above the second at 80.8, so a taller one
    // would reach into the next row.
    for (const auto& [name, y] : {std::pair{"QRImage2", 61.0}, {"QRImage1", 80.8}, {"QRImage3", 100.9}}) {
        // Each covers its own row only: the rows stand about 20 mm apart.
        report::Element& e = form_.addImage(QLatin1String(name), QRectF(33.9, y, 27.8, 19.2), receptblanks::strikeImage());
        e.enabled = false;
    }
    guide(form_, 40, 2, QStringLiteral("ЗЕЛЕНА РЕЦЕПТА"));
    guide(form_, 6, 14, QStringLiteral("лекар/стоматолог"));
    guide(form_, 40, 43.7, QStringLiteral("МКБ"));
    guide(form_, 6, 125, QStringLiteral("пациент"));
    guide(form_, 6, 142, QStringLiteral("адрес"));
}

std::unique_ptr<report::ReportForm> TGreenReport::blank()
{
    return std::make_unique<report::ReportForm>(TGreenReport().form());
}

}  // namespace quorvel
