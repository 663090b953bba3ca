/*
 * Draws the fund's prescription blank on a report form, as one copy of the plain-paper form or one
 * section of the three-month form, and tells which element names belong to which copy. drawCopy
 * runs a CopyDrawer that goes down the page once, carrying a y position from block to block. The
 * layout mostly asks for labels by their first-copy name, and nameInCopy turns it into the name in
 * the copy being drawn. The lists for labels, strike-outs and identity boxes use the same copy
 * numbers, so the drawing and the lookups have to change together.
 */
#include "prescriptions/ReceptBlanks.h"

#include <QImageReader>
#include <QPainter>

#include "platform/core/Settings.h"
#include "prescriptions/SampleMark.h"

namespace quorvel::receptblanks {

namespace {

using report::Element;
using report::FontStyle;
using report::ReportForm;

// A label of the first copy (section С) and its names in the other copies; null where a form has none.
struct Role {
    const char* first;
    const char* second;  // second copy of the plain-paper form
    const char* b;       // section B of the three-month form
    const char* a;       // section A
};

// Search by the first column only, because a number can have two meanings: QRLabel122 is the first
// section's speciality label on the three-month form, but the second copy's name for QRLabel14 on
// the plain one. Translating an already translated name would find the wrong role. A null second
// name also keeps a role out of the plain form's copiedLabels list.
constexpr Role kRoles[] = {
    {"QRLabel3", "QRLabel156", "QRLabel275", "QRLabel394"},   {"QRLabel5", "QRLabel159", "QRLabel278", "QRLabel397"},
    {"QRLabel7", "QRLabel173", "QRLabel288", "QRLabel407"},   {"QRLabel8", "QRLabel172", "QRLabel287", "QRLabel406"},
    {"QRLabel9", "QRLabel171", "QRLabel286", "QRLabel405"},   {"QRLabel10", "QRLabel177", "QRLabel292", "QRLabel411"},
    {"QRLabel11", "QRLabel209", "QRLabel318", "QRLabel437"},  {"QRLabel12", "QRLabel198", "QRLabel313", "QRLabel432"},
    {"QRLabel14", "QRLabel122", "QRLabel242", "QRLabel361"},  {"QRLabel15", "QRLabel123", "QRLabel243", "QRLabel362"},
    {"QRLabel16", "QRLabel124", "QRLabel244", "QRLabel363"},  {"QRLabel17", "QRLabel125", "QRLabel245", "QRLabel364"},
    {"QRLabel18", "QRLabel126", "QRLabel246", "QRLabel365"},  {"QRLabel19", "QRLabel210", "QRLabel319", "QRLabel438"},
    {"QRLabel20", "QRLabel199", "QRLabel314", "QRLabel433"},  {"QRLabel21", "QRLabel127", "QRLabel247", "QRLabel366"},
    {"QRLabel22", "QRLabel128", "QRLabel248", "QRLabel367"},  {"QRLabel23", "QRLabel129", "QRLabel249", "QRLabel368"},
    {"QRLabel24", "QRLabel130", "QRLabel250", "QRLabel369"},  {"QRLabel25", "QRLabel131", "QRLabel251", "QRLabel370"},
    {"QRLabel27", "QRLabel211", "QRLabel320", "QRLabel439"},  {"QRLabel28", "QRLabel200", "QRLabel315", "QRLabel434"},
    {"QRLabel30", "QRLabel134", "QRLabel254", "QRLabel373"},  {"QRLabel31", "QRLabel135", "QRLabel255", "QRLabel374"},
    {"QRLabel32", "QRLabel136", "QRLabel256", "QRLabel375"},  {"QRLabel33", "QRLabel137", "QRLabel257", "QRLabel376"},
    {"QRLabel34", "QRLabel138", "QRLabel258", "QRLabel377"},  {"QRLabel35", "QRLabel201", "QRLabel316", "QRLabel435"},
    {"QRLabel40", "QRLabel140", "QRLabel260", "QRLabel379"},  {"QRLabel42", "QRLabel215", "QRLabel324", "QRLabel443"},
    {"QRLabel43", "QRLabel142", "QRLabel262", "QRLabel381"},  {"QRLabel44", "QRLabel218", "QRLabel327", "QRLabel446"},
    {"QRLabel45", "QRLabel143", "QRLabel345", "QRLabel464"},  {"QRLabel46", "QRLabel144", "QRLabel263", "QRLabel382"},
    {"QRLabel47", "QRLabel145", "QRLabel264", "QRLabel383"},  {"QRLabel48", "QRLabel146", "QRLabel265", "QRLabel384"},
    {"QRLabel49", "QRLabel149", "QRLabel268", "QRLabel387"},  {"QRLabel50", "QRLabel150", "QRLabel269", "QRLabel388"},
    {"QRLabel51", "QRLabel151", "QRLabel270", "QRLabel389"},  {"QRLabel52", "QRLabel152", "QRLabel271", "QRLabel390"},
    {"QRLabel53", "QRLabel161", "QRLabel279", "QRLabel398"},  {"QRLabel554", "QRLabel166", "QRLabel283", "QRLabel402"},
    {"QRLabel122", nullptr, "QRLabel123", "QRLabel124"},      {"QRLabel236", nullptr, "QRLabel346", "QRLabel465"},
};

// One copy of the blank, drawn at its left edge with the measures of its form.
class CopyDrawer {
public:
    CopyDrawer(ReportForm& f, const CopyPlace& p) : f_(f), p_(p)
    {
        // The kind of form is set first because the measures below depend on it. A section is 90
        // mm wide against 134 for a plain copy, hence its narrower boxes, smaller type and lower
        // drug slots.
        three_ = p.threeMonth;
        w_ = three_ ? 90.0 : 134.0;
        box_ = 4.5;
        small_ = three_ ? 3.7 : 4.5;  // the narrow rows of the three-month sections
        bh_ = 4.6;
        textW_ = three_ ? 33.1 : 59.5;
        textPt_ = three_ ? 7.0 : 8.0;
        // The three sections stay on a landscape sheet with the workstation's default offsets (12 mm left, 4 mm
        // down): their drug lines and rows are a little lower than the one-month blank's.
        slotH_ = three_ ? 18.4 : 22.5;
        step_ = three_ ? 5.0 : 5.8;
    }

    // The rows down to the price header take y by value and this method adds their heights; from
    // numbersRows on, the rows take y by reference and advance it themselves. The drug slots start
    // at 58.4 mm and end at 125.9 on the plain form and 113.6 on a section.
    void draw()
    {
        double y = 0.5;
        heading(y);
        y += 6.5;
        pharmacyRows(y);
        y += 6.2;
        protocolRow(y);
        y += 8.6;
        doctorRows(y);
        y += 22.0;
        fillDateRow(y);
        y += 8.6;
        const double priceTop = y;
        priceHeader(y);
        // This is the header height that priceHeader also counts into the length of its column
        // lines, so both numbers change together.
        y += 6.0;
        samplemark::add(f_, p_.copy, QRectF(X(0), y, w_, 3 * slotH_));
        for (int line = 1; line <= 3; ++line, y += slotH_) drugSlot(line, y, priceTop);
        numbersRows(y);
        patientRows(y);
        recipientRows(y);
        pharmacyFooter(y);
    }

private:
    // Expects the name the label has in the first copy. For the other copies, a name missing from
    // kRoles gives an empty one, and the label could not be found by name.
    QString nm(const char* first) const { return nameInCopy(QLatin1String(first), three_, p_.copy); }
    // Horizontal positions are relative to the copy's left edge, including the right edges the box
    // helpers return. X() is applied once, when the element is added; applying it earlier as well
    // would add x0 twice.
    double X(double x) const { return p_.x0 + x; }

    void caption(double x, double y, double w, double h, const QString& t, double pt = 5.5, bool bold = false,
                 Qt::Alignment a = Qt::AlignLeft | Qt::AlignVCenter, bool wrap = false)
    {
        FontStyle font;
        font.pointSize = pt;
        font.bold = bold;
        Element& e = f_.addText(QString(), QRectF(X(x), y, w, h), t, font, a);
        e.wordWrap = wrap;
    }
    void rule(double x1, double y1, double x2, double y2, double width = 0.2)
    {
        f_.addRule(QString(), QPointF(X(x1), y1), QPointF(X(x2), y2), width);
    }
    // A row of n empty boxes; returns its right edge.
    double boxes(double x, double y, int n, double bw)
    {
        Element& e = f_.addBox(QString(), QRectF(X(x), y, n * bw, bh_), 0.2);
        e.cells = n;
        return x + n * bw;
    }
    // Boxes with the data label over them, one character per box (the text comes spaced: one blank after each).
    double boxed(const char* first, double x, double y, int n, double bw, double pt = 14, bool bold = false)
    {
        return boxedNamed(nm(first), x, y, n, bw, pt, bold, zeros(n));
    }
    double boxedNamed(const QString& name, double x, double y, int n, double bw, double pt, bool bold,
                      const QString& design)
    {
        const double right = boxes(x, y, n, bw);
        FontStyle font;
        font.pointSize = pt;
        font.bold = bold;
        // Every character and every blank gets half a box, so the characters sit in the middle of theirs.
        // Room for a longer text than the boxes hold; on the three-month sections only one box, so that the right
        // section's labels end on the paper.
        Element& e = f_.addText(name, QRectF(X(x + bw / 4), y - 0.6, (n + (three_ ? 1 : 3)) * bw, bh_ + 1.2), design, font);
        // With 4.5 mm boxes the label starts 1.125 mm in and a character takes 2.25 mm, so the
        // first is centred at 2.25 mm and the second, after its blank, at 6.75: the middles of
        // their boxes.
        e.pitchMm = bw / 2;
        return right;
    }
    void text(const char* first, double x, double y, double w, double h, double pt, bool wrap = false)
    {
        // The name also serves as the starting text, so a label holds its own name until it is
        // filled or cleared.
        const QString name = nm(first);
        FontStyle font;
        font.pointSize = pt;
        Element& e = f_.addText(name, QRectF(X(x), y, w, h), name, font,
                                wrap ? Qt::AlignLeft | Qt::AlignTop : Qt::AlignLeft | Qt::AlignVCenter);
        e.wordWrap = wrap;
    }
    // Captions under date boxes: day, month, year.
    double dateBoxes(const char* d, const char* m, const char* yr, double x, double y, double bw, double pt = 14,
                     bool bold = false)
    {
        double r = boxed(d, x, y, 2, bw, pt, bold);
        caption(x, y + bh_, 2 * bw, 2.4, QStringLiteral("ден"), 4.5, false, Qt::AlignCenter);
        const double mx = r + 1;
        r = boxed(m, mx, y, 2, bw, pt, bold);
        caption(mx, y + bh_, 2 * bw, 2.4, QStringLiteral("месец"), 4.5, false, Qt::AlignCenter);
        const double yx = r + 1;
        r = boxed(yr, yx, y, 4, bw, pt, bold);
        caption(yx, y + bh_, 4 * bw, 2.4, QStringLiteral("година"), 4.5, false, Qt::AlignCenter);
        return r;
    }
    // The layout of dateBoxes without labels, for dates the print does not fill; the gaps and
    // captions should stay the same in both.
    double emptyDate(double x, double y, double bw)
    {
        double r = boxes(x, y, 2, bw);
        caption(x, y + bh_, 2 * bw, 2.4, QStringLiteral("ден"), 4.5, false, Qt::AlignCenter);
        const double mx = r + 1;
        r = boxes(mx, y, 2, bw);
        caption(mx, y + bh_, 2 * bw, 2.4, QStringLiteral("месец"), 4.5, false, Qt::AlignCenter);
        const double yx = r + 1;
        r = boxes(yx, y, 4, bw);
        caption(yx, y + bh_, 4 * bw, 2.4, QStringLiteral("година"), 4.5, false, Qt::AlignCenter);
        return r;
    }

    void heading(double y)
    {
        caption(0, y, w_ * 0.75, 5.5, QStringLiteral("РЕЦЕПТУРНА БЛАНКА - НЗОК"), three_ ? 10 : 12, true);
        if (three_) {
            // Indexed by the copy number, so a three-month copy has to be 0, 1 or 2.
            static const char* const kSections[] = {"Отрязък С", "Отрязък B", "Отрязък A"};
            caption(w_ - 22, y, 22, 5.5, QString::fromUtf8(kSections[p_.copy]), 10, true, Qt::AlignRight | Qt::AlignVCenter);
        }
    }

    void pharmacyRows(double y)
    {
        const double capPt = three_ ? 6.5 : 7;
        {
            FontStyle font;
            font.pointSize = capPt;
            font.bold = three_;
            // On the three-month form this caption is a label of its own name (the pre-printed form's doctor number).
            f_.addText(three_ && p_.copy == 0 ? QStringLiteral("QRLabel6") : QString(), QRectF(X(0), y, 15, bh_),
                       QStringLiteral("рецепта N:"), font);
        }
        double r = boxes(15, y, three_ ? 5 : 6, small_);
        const QString pharmacy = three_ ? QStringLiteral("аптека N:") : QStringLiteral("изпълнила аптека N:");
        const double px = r + 1.5;
        const double pw = three_ ? 11.5 : 27;
        caption(px, y, pw, bh_, pharmacy, capPt, three_);
        // These boxes end at 106.5 mm on the plain form, where the next caption starts at 112, and
        // at 65 mm on a section, where it starts at 68. Another box would not fit on a section.
        r = boxes(px + pw, y, three_ ? 5 : 8, small_);
        caption(w_ - 2 * box_ - 13, y, 13, bh_, QStringLiteral("РЗОК N: "), capPt, three_, Qt::AlignRight | Qt::AlignVCenter);
        boxed("QRLabel3", w_ - 2 * box_, y, 2, box_);
    }

    void protocolRow(double y)
    {
        caption(0, y, 15, bh_, QStringLiteral("протокол N:"), three_ ? 6.5 : 7, three_);
        double r = boxed("QRLabel49", 15, y, 4, small_);
        r = dateBoxes("QRLabel50", "QRLabel51", "QRLabel52", r + 2, y, small_);
        // The plain form's two names are not in kRoles, so nameInCopy and copiedLabels do not
        // cover them; code that carries the first copy over to the second has to treat this label
        // separately.
        const QString specialityBox = three_ ? nm("QRLabel122") : (p_.copy == 0 ? QStringLiteral("QRLabel37") : QStringLiteral("QRLabel38"));
        const double sx = w_ - 2 * box_;
        if (three_) {
            caption(sx - 11, y - 0.5, 11, bh_ + 1, QStringLiteral("код специалност"), 5, false,
                    Qt::AlignRight | Qt::AlignVCenter, true);
        } else {
            FontStyle font;
            font.pointSize = 6;
            f_.addText(p_.copy == 0 ? QStringLiteral("QRLabel36") : QString(),
                                       QRectF(X(sx - 14), y - 1, 13.5, 3), QStringLiteral("код"), font,
                                       Qt::AlignRight | Qt::AlignVCenter);
            caption(sx - 14, y + 2, 13.5, 3, QStringLiteral("специалност"), 6, false, Qt::AlignRight | Qt::AlignVCenter);
        }
        boxedNamed(specialityBox, sx, y, 2, box_, 14, false, zeros(2));
    }

    // Uses 21.5 of the 22 mm that draw() allows: a 3.5 mm heading, the name line with its
    // captions, then two rows of boxes 5.6 mm apart. Anything added here needs a larger step
    // there.
    void doctorRows(double y)
    {
        caption(0, y, w_, 3.5, QStringLiteral("лекар/лекар по дентална медицина"), 6.5, true);
        const double ny = y + 3.5;
        const double c1 = w_ * 0.34, c2 = w_ * 0.70;
        text("QRLabel46", 0, ny, c1 - 1, 4.5, textPt_ + 1);
        text("QRLabel47", c1, ny, c2 - c1 - 1, 4.5, textPt_ + 1);
        text("QRLabel48", c2, ny, w_ - c2, 4.5, textPt_ + 1);
        rule(0, ny + 4.6, c1 - 1, ny + 4.6, 0.15);
        rule(c1, ny + 4.6, c2 - 1, ny + 4.6, 0.15);
        rule(c2, ny + 4.6, w_, ny + 4.6, 0.15);
        caption(0, ny + 4.7, c1 - 1, 2.4, QStringLiteral("име"), 4.5, false, Qt::AlignCenter);
        caption(c1, ny + 4.7, c2 - c1 - 1, 2.4, QStringLiteral("фамилия"), 4.5, false, Qt::AlignCenter);
        caption(c2, ny + 4.7, w_ - c2, 2.4, QStringLiteral("телефон"), 4.5, false, Qt::AlignCenter);
        const double ry = ny + 7.8;
        // The boxes are set from the right edge: ten of them start at 89 mm on the plain form and
        // at 45 on a section. The caption wraps in what is left.
        const double bx = w_ - 10 * box_;
        caption(0, ry, bx - 1, bh_, QStringLiteral("регистрационен номер на лечебно заведение"), 5.5, false,
                Qt::AlignLeft | Qt::AlignVCenter, true);
        boxed("QRLabel5", bx, ry, 10, box_);
        caption(0, ry + 5.6, bx - 1, bh_, QStringLiteral("УИН на лекаря/ЛПК на лекаря по дентална медицина "), 5.5,
                false, Qt::AlignLeft | Qt::AlignVCenter, true);
        boxed("QRLabel53", bx, ry + 5.6, 10, box_);
    }

    void fillDateRow(double y)
    {
        dateBoxes("QRLabel7", "QRLabel8", "QRLabel9", 0, y, small_, three_ ? 11 : 14, three_);
        const double bx = w_ - 7 * small_;
        caption(bx - 20, y - 0.5, 19.5, bh_ + 1, QStringLiteral("номер на рецептурна книжка"), 5.5, false,
                Qt::AlignRight | Qt::AlignVCenter, true);
        boxed("QRLabel10", bx, y, 7, small_, three_ ? 11 : 14, three_);
    }

    // Left edge of the price columns: margin, five code boxes, the "Rp." caption, the text width
    // and 1 mm of space. That makes 92 mm on the plain form and 61.6 on a section. drugSlot adds
    // up its text position from the same numbers separately, so a change has to be made in both.
    double priceLeft() const { return 2 + 5 * small_ + 1.5 + 5.5 + textW_ + 1; }

    void priceHeader(double y)
    {
        const double px = priceLeft(), pw = w_ - px;
        rule(0, y, w_, y, 0.3);
        // The column lines run through the header and all three slots in one piece. The third
        // starts 3 mm lower because the two columns beside it share one caption above.
        rule(px, y, px, y + 6 + 3 * slotH_, 0.2);
        rule(px + pw / 3, y, px + pw / 3, y + 6 + 3 * slotH_, 0.2);
        rule(px + 2 * pw / 3, y + 3, px + 2 * pw / 3, y + 6 + 3 * slotH_, 0.2);
        caption(px, y, pw / 3, 6, QStringLiteral("единична цена"), 5, false, Qt::AlignCenter, true);
        caption(px + pw / 3, y, 2 * pw / 3, 3, QStringLiteral("сума за изплащане"), 5, false, Qt::AlignCenter);
        rule(px + pw / 3, y + 3, w_, y + 3, 0.15);
        caption(px + pw / 3, y + 3, pw / 3, 3, QStringLiteral("от пациента"), 4.5, false, Qt::AlignCenter);
        caption(px + 2 * pw / 3, y + 3, pw / 3, 3, QStringLiteral("от РЗОК"), 4.5, false, Qt::AlignCenter);
        rule(0, y + 6, w_, y + 6, 0.2);
    }

    void drugSlot(int line, double y, double)
    {
        // Each row holds a slot's first-copy names: product code, ICD code, three text lines, then
        // the marks for "да" and "не". Use the index, not the number: in the first slot the marks,
        // QRLabel14 and QRLabel15, are numbered before the text lines.
        static const char* const kLabels[3][7] = {
            {"QRLabel11", "QRLabel12", "QRLabel16", "QRLabel17", "QRLabel18", "QRLabel14", "QRLabel15"},
            {"QRLabel19", "QRLabel20", "QRLabel21", "QRLabel22", "QRLabel23", "QRLabel24", "QRLabel25"},
            {"QRLabel27", "QRLabel28", "QRLabel30", "QRLabel31", "QRLabel32", "QRLabel33", "QRLabel34"}};
        const auto& L = kLabels[line - 1];
        // Positions are written for the 22.5 mm slot and scaled by about 0.82 on a section.
        // Element heights are not scaled, so they have to fit by themselves: the third text line
        // starts there at 10.3 mm and ends at 16.5.
        const double k = slotH_ / 22.5;  // the three-month sections are lower
        caption(0.5, y + k * 0.3, 5 * small_ + 2, 2.6, QStringLiteral("код на лекарствен продукт"), 4.5);
        boxed(L[0], 0.5, y + k * 2.9, 5, small_);
        caption(0.5, y + k * 8.0, 10, 2.6, QStringLiteral("МКБ"), 5, true);
        boxed(L[1], 0.5, y + k * 10.6, 5, small_);
        caption(0.5, y + k * 15.4, 5 * small_ + 2, 2.4, QStringLiteral("генерично заместване"), 4.5);
        // The "да" box left, the "не" box right, each with its mark.
        const double gy = y + k * 17.8;
        caption(0.5, gy, 3.5, 3.8, QStringLiteral("да"), 5);
        f_.addBox(QString(), QRectF(X(4), gy, 3.8, 3.8), 0.2);
        caption(9, gy, 3.5, 3.8, QStringLiteral("не"), 5);
        f_.addBox(QString(), QRectF(X(12.5), gy, 3.8, 3.8), 0.2);
        FontStyle mark;
        mark.pointSize = 10;
        f_.addText(nm(L[5]), QRectF(X(4), gy - 0.3, 3.8, 4.4), QStringLiteral(" "), mark, Qt::AlignCenter);
        f_.addText(nm(L[6]), QRectF(X(12.5), gy - 0.3, 3.8, 4.4), QStringLiteral(" "), mark, Qt::AlignCenter);

        const double rx = 2 + 5 * small_ + 1.5;
        caption(rx, y + k * 1.5, 6, 4, QStringLiteral("Rp."), 8, true);
        const double tx = rx + 5.5;
        text(L[2], tx, y + k * 1.2, textW_, three_ ? 6.2 : 7.2, textPt_, true);
        text(L[3], tx, y + k * 8.6, textW_, 3.8, textPt_);
        text(L[4], tx, y + k * 12.6, textW_, three_ ? 6.2 : 7.2, textPt_, true);
        rule(tx, y + k * 8.4, tx + textW_, y + k * 8.4, 0.1);
        rule(tx, y + k * 12.4, tx + textW_, y + k * 12.4, 0.1);
        rule(tx, y + k * 19.9, tx + textW_, y + k * 19.9, 0.1);
        const QSizeF strike = three_ ? QSizeF(23.5, 13.0) : QSizeF(27.8, 21.4);
        // The strike-out covers the three lines: scaled to their box when it is wider than the picture's own size.
        const double sw = std::max(strike.width(), textW_), sh = three_ ? 16.6 : strike.height() - 2.0;
        Element& z = f_.addImage(strikeName(three_, p_.copy, line), QRectF(X(tx), y + k * 1.2, sw, sh), strikeImage());
        // Off by default: the strike-out shows only in a slot for which it is switched on.
        z.enabled = false;
        rule(0, y + slotH_, w_, y + slotH_, 0.3);
    }

    void numbersRows(double& y)
    {
        y += 1.0;
        const double capPt = three_ ? 6 : 7;
        caption(0, y, 24, bh_, QStringLiteral("амбулаторен лист N:"), capPt, true);
        double r = boxed("QRLabel35", 24, y, 6, small_, three_ ? 12 : 14);
        double ry = y, rx = r + 0.5, rw = 12;
        // On a section the first number ends at 46.2 mm. The second would reach 80.9 beside it and
        // run into the price columns at 61.6, so it gets a row of its own. On the plain form it
        // ends at 90.5, just before 92.
        if (three_) {
            ry = y + step_;
            rx = 0;
            rw = 24;
        }
        caption(rx, ry, rw, bh_, QStringLiteral("рецепта N:"), capPt, true, Qt::AlignRight | Qt::AlignVCenter);
        boxedNamed(nm("QRLabel236"), rx + rw, ry,
                   6, small_, three_ ? 12 : 14, false, zeros(6));
        const double px = priceLeft();
        caption(px, y, (w_ - px) / 3, bh_, QStringLiteral("всичко:"), 6, true, Qt::AlignRight | Qt::AlignVCenter);
        f_.addBox(QString(), QRectF(X(px + (w_ - px) / 3), y, 2 * (w_ - px) / 3, bh_), 0.2);
        y = ry + step_ + 0.4;
        caption(0, y, w_ * 0.5, 3.2, QStringLiteral("лекар/лекар по дентална медицина"), 6, true);
        rule(w_ * 0.5, y + 4.5, w_, y + 4.5, 0.15);
        caption(w_ * 0.5, y + 4.6, w_ * 0.5, 2.4, QStringLiteral("подпис и личен печат"), 4.5, false, Qt::AlignCenter);
        y += 7.5;
        rule(0, y, w_, y, 0.3);
        y += 0.8;
    }

    // Twenty separate box elements, so that each can have its own name, unlike the rows drawn by
    // boxes(). The row takes 90 mm on the plain form and 74 on a section. An empty label leaves
    // out the number over the boxes.
    void identRow(double y, const QStringList& names, const QString& label, bool patient)
    {
        const double iw = three_ ? 3.7 : small_;
        const double x = w_ - 20 * iw;
        const QString text = !three_ ? QStringLiteral("идентификационен номер")
                             : patient ? QStringLiteral("идентификационен номер на пациента")
                                       : QStringLiteral("идентификационен номер на получателя");
        caption(0, y - 0.5, x - 0.5, bh_ + 1, text,
                5, false, Qt::AlignLeft | Qt::AlignVCenter, true);
        // value(i) gives an empty name past the end of the list, so the recipient's empty list
        // makes twenty unnamed boxes.
        for (int i = 0; i < 20; ++i) f_.addBox(names.value(i), QRectF(X(x + i * iw), y, iw, bh_), 0.2);
        if (!label.isEmpty()) {
            FontStyle font;
            font.pointSize = 12;
            Element& e = f_.addText(label, QRectF(X(x + iw / 4), y - 0.6, 21 * iw, bh_ + 1.2), zeros(20), font);
            e.pitchMm = iw / 2;
            // The number over the boxes is off until it is switched on, so its starting zeros do
            // not show.
            e.enabled = false;
        }
    }

    void patientRows(double& y)
    {
        caption(0, y, 12, 4.5, QStringLiteral("пациент:"), 7, true);
        const double ax = w_ - 2 * box_;
        text("QRLabel40", 12, y, ax - 24, 4.5, textPt_ + 1);
        rule(12, y + 4.6, ax - 12, y + 4.6, 0.15);
        caption(12, y + 4.7, ax - 24, 2.4, QStringLiteral("име и фамилия"), 4.5, false, Qt::AlignCenter);
        caption(ax - 11, y, 10.5, bh_, QStringLiteral("възраст"), 6, false, Qt::AlignRight | Qt::AlignVCenter);
        boxed("QRLabel42", ax, y, 2, box_);
        y += 7.6;
        // Indexed by the copy number. These labels are not in kRoles, so copiedLabels does not
        // list them.
        static const char* const kIdent[] = {"QRLabelIdentNum1", "QRLabelIdentNum2", "QRLabelIdentNum3"};
        identRow(y, identBoxNames(three_, p_.copy), QLatin1String(kIdent[p_.copy]), true);
        y += step_;
        caption(0, y, 13, bh_, QStringLiteral("код на държава"), 5, false, Qt::AlignLeft | Qt::AlignVCenter, true);
        boxedNamed(nm("QRLabel554"), 13, y, 2, box_, three_ ? 12 : 14, false, QStringLiteral("B G"));
        const double ex = w_ - 10 * box_;
        caption(ex - 17, y - 0.5, 16.5, bh_ + 1, QStringLiteral("ЕГН/ЕНЧ на пациента"), 5, false,
                Qt::AlignRight | Qt::AlignVCenter, true);
        boxed("QRLabel44", ex, y, 10, box_);
        y += step_;
        caption(0, y, 12, 3.8, QStringLiteral("бременна"), 5.5);
        // This box and the next have no mark label over them, unlike the substitution boxes of a
        // drug slot, so the print has nothing to set here.
        f_.addBox(QString(), QRectF(X(12.5), y, 3.8, 3.8), 0.2);
        caption(19, y, 12, 3.8, QStringLiteral("кърмачка"), 5.5);
        f_.addBox(QString(), QRectF(X(31.5), y, 3.8, 3.8), 0.2);
        y += 4.6;
        caption(0, y, 9, 4.5, QStringLiteral("адрес"), 7, true);
        const double tw = three_ ? 26 : 40;
        text("QRLabel43", 9, y, tw, 4.5, textPt_ + 1);
        text("QRLabel45", 10 + tw, y, w_ - 10 - tw, 4.5, textPt_);
        rule(9, y + 4.6, 9 + tw, y + 4.6, 0.15);
        rule(10 + tw, y + 4.6, w_, y + 4.6, 0.15);
        caption(9, y + 4.7, tw, 2.4, QStringLiteral("град/село"), 4.5, false, Qt::AlignCenter);
        // The two forms space their address caption differently, as the fund's blanks do.
        const QString street = three_ || p_.copy == 1
                                   ? QStringLiteral("улица   номер  блок  вход  етаж  апартамент")
                                   : QStringLiteral("улица       номер      блок     вход   етаж     апартамент");
        caption(10 + tw, y + 4.7, w_ - 10 - tw, 2.4, street, 4.5, false, Qt::AlignCenter);
        y += 7.8;
        rule(0, y, w_, y, 0.3);
        y += 0.8;
    }

    void recipientRows(double& y)
    {
        identRow(y, {}, QString(), false);
        y += step_;
        caption(0, y, 13, bh_, QStringLiteral("код на държава"), 5, false, Qt::AlignLeft | Qt::AlignVCenter, true);
        boxes(13, y, 2, box_);
        const double ex = w_ - 10 * box_;
        caption(ex - 19, y - 0.5, 18.5, bh_ + 1, QStringLiteral("ЕГН/ЕНЧ на получателя"), 5, false,
                Qt::AlignRight | Qt::AlignVCenter, true);
        boxes(ex, y, 10, box_);
        y += step_;
        caption(0, y, 12, 4, QStringLiteral("получил:"), 6.5, true);
        rule(12, y + 3.8, w_ * 0.55, y + 3.8, 0.15);
        caption(w_ * 0.55 + 2, y, 10, 4, QStringLiteral("подпис"), 5.5);
        rule(w_ * 0.55 + 12, y + 3.8, w_, y + 3.8, 0.15);
        y += 5.2;
        rule(0, y, w_, y, 0.3);
        y += 0.8;
    }

    void pharmacyFooter(double& y)
    {
        if (three_) {
            caption(0, y, 24, bh_, QStringLiteral("Дата отпускане настоящ отрязък"), 5, false,
                    Qt::AlignLeft | Qt::AlignVCenter, true);
            emptyDate(24, y, 3.7);
            y += 7.2;
            // The first two sections also have a date for the section that follows; the last has
            // none, so its footer is 7.2 mm shorter.
            if (p_.copy < 2) {
                caption(0, y, 24, bh_, p_.copy == 0 ? QStringLiteral("Дата отпускане отрязък В")
                                                    : QStringLiteral("Дата отпускане отрязък A"),
                        5, false, Qt::AlignLeft | Qt::AlignVCenter, true);
                emptyDate(24, y, 3.7);
                y += 7.2;
            }
        }
        caption(0, y, 14, 4, QStringLiteral("отпуснал:"), 6.5, true);
        rule(14, y + 3.8, w_ * 0.5, y + 3.8, 0.15);
        caption(14, y + 3.9, w_ * 0.5 - 14, 2.4, QStringLiteral("магистър фармацевт"), 4.5, false, Qt::AlignCenter);
        caption(w_ * 0.5 + 1, y, 9, 4, QStringLiteral("подпис"), 5.5);
        rule(w_ * 0.5 + 10, y + 3.8, w_ * 0.75, y + 3.8, 0.15);
        caption(w_ * 0.78, y - 0.5, w_ * 0.22, 3, QStringLiteral("печат на"), 5, false, Qt::AlignCenter);
        caption(w_ * 0.78, y + 2.3, w_ * 0.22, 3, QStringLiteral("аптеката"), 5, false, Qt::AlignCenter);
        y += 6.5;
        if (!three_) {
            emptyDate(0, y, small_);
            y += 7.6;
        }
        caption(w_ - 25, y, 25, 3, QStringLiteral("Бл МЗ-НЗОК"), 5.5, true, Qt::AlignRight | Qt::AlignVCenter);
    }

    // Only a reference, so the form has to outlive the drawer; the place is copied.
    ReportForm& f_;
    CopyPlace p_;
    bool three_ = false;
    // Millimetres, except textPt_ in points. box_ and small_ are the box widths of the wide and
    // the narrow rows, bh_ is the height of both, and step_ is the row distance in the lower part
    // of the blank.
    double w_ = 0, box_ = 0, small_ = 0, bh_ = 0, textW_ = 0, textPt_ = 0, slotH_ = 0, step_ = 0;
};

}  // namespace

// Reads the file again at each call. An empty setting and a file that cannot be read both give a
// null image, so a caller cannot tell the two apart.
QImage stripImage()
{
    const QString path = Settings::text(QLatin1String(kStripSetting));
    if (path.isEmpty()) return {};
    QImageReader reader(path);
    return reader.read();
}

// Spaced as the boxed labels need it: 4 gives "0 0 0 0", seven characters; 0 gives an empty
// string.
QString zeros(int boxes)
{
    QStringList z;
    for (int i = 0; i < boxes; ++i) z << QStringLiteral("0");
    return z.join(u' ');
}

// A large Z, drawn at the first call and then shared by the slots of each copy. The transparent
// ground leaves the drug's text visible between the strokes.
const QImage& strikeImage()
{
    static const QImage image = [] {
        QImage z(400, 300, QImage::Format_ARGB32_Premultiplied);
        z.fill(Qt::transparent);
        QPainter p(&z);
        p.setRenderHint(QPainter::Antialiasing);
        // The pen is 5 pixels wide, so end points 3 pixels from the border keep the strokes inside
        // the picture.
        p.setPen(QPen(Qt::black, 5));
        p.drawLine(QPointF(3, 3), QPointF(397, 3));
        p.drawLine(QPointF(397, 3), QPointF(3, 297));
        p.drawLine(QPointF(3, 297), QPointF(397, 297));
        return z;
    }();
    return image;
}

// Adds one copy to what the form already holds, so a sheet takes one call per copy. place.copy has
// to be 0 or 1 on the plain form and 0 to 2 on the three-month one, because it indexes tables
// without a range check.
void drawCopy(report::ReportForm& form, const CopyPlace& place)
{
    CopyDrawer(form, place).draw();
}

// QRLabel14 becomes QRLabel122 in the plain form's second copy, QRLabel242 in section B and
// QRLabel361 in section A. An empty result means the table has no name for that copy. Copy 0
// returns its argument unchanged, even when the table does not hold it.
QString nameInCopy(const QString& first, bool threeMonth, int copy)
{
    if (copy == 0) return first;
    for (const Role& r : kRoles) {
        if (first != QLatin1String(r.first)) continue;
        const char* n = threeMonth ? (copy == 1 ? r.b : r.a) : (copy == 1 ? r.second : nullptr);
        // The table has null here, which keeps QRLabel236 out of the plain form's copiedLabels,
        // yet the drawer needs a name for this label in the second copy. The test has to stay
        // before the null check below.
        if (!threeMonth && copy == 1 && first == QLatin1String("QRLabel236")) return QStringLiteral("QRLabel237");
        return n ? QLatin1String(n) : QString();
    }
    return {};
}

// First-copy names whose text has a counterpart elsewhere; nameInCopy gives the target. The plain
// form's list leaves out QRLabel122 and QRLabel236, which have no second name in the table. Both
// lists are built once and last until the program ends, so the reference stays valid.
const QStringList& copiedLabels(bool threeMonth)
{
    static const QStringList free = [] {
        QStringList l;
        for (const Role& r : kRoles)
            if (r.second) l << QLatin1String(r.first);
        return l;
    }();
    static const QStringList three = [] {
        QStringList l;
        for (const Role& r : kRoles) l << QLatin1String(r.first);
        return l;
    }();
    return threeMonth ? three : free;
}

QString strikeName(bool threeMonth, int copy, int line)
{
    if (threeMonth) return QStringLiteral("QRImage%1").arg(copy * 3 + line);
    static const int kFree[2][3] = {{2, 1, 3}, {4, 5, 6}};
    return QStringLiteral("QRImage%1").arg(kFree[copy][line - 1]);
}

// Twenty names in the order of the boxes from left to right, one for each box identRow draws for
// the patient. A shorter list would leave the last boxes unnamed.
QStringList identBoxNames(bool threeMonth, int copy)
{
    QStringList names;
    const auto range = [&](int from, int to) {
        for (int i = from; i <= to; ++i) names << QStringLiteral("QRShape%1").arg(i);
    };
    if (copy == 0) {
        range(19, 38);
    } else if (!threeMonth) {
        // The numbers have gaps, here 4 + 16 names and in section B 1 + 19, so a box's number
        // cannot be computed from its position; take it from the list.
        range(188, 191);
        range(222, 237);
    } else if (copy == 1) {
        range(405, 405);
        range(408, 426);
    } else {
        range(602, 621);
    }
    return names;
}

}  // namespace quorvel::receptblanks
