/*
 * Lays out the ambulatory sheet as a report form and fills it from one database row. Constructing
 * a TAmbListReport runs AmbListLayout::build, which places the fixed elements, switched off, and
 * the data labels with placeholder texts, and notes their names in the report's lists;
 * showWholeForm, showBlank, fill and shortenedFields then work through those lists. load reads the
 * sheet's row and calls fill in the same transaction, with codes fetched through DbAmbListLookups.
 * The functions of AmbListFormat turn stored values into the characters that the boxes take.
 */
#include "examination/AmbListReport.h"

#include <QDate>
#include <QImageReader>
#include <QTime>

#include "platform/core/Settings.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/report/TextFit.h"
#include "platform/text/Formats.h"
#include "shell/CommonVarHelpers.h"
#include "shell/TestPrints.h"

namespace quorvel {

using report::Element;
using report::FontStyle;

namespace {

// Null and blank values both come out as an empty text, so the rules below test for emptiness
// alone. Inner spaces and line breaks stay.
QString str(const QVariant& v) { return v.isNull() ? QString() : v.toString().trimmed(); }

// Reads a foreign key by way of its text, so a key delivered as a number or as text is taken
// alike. Null, blank or non-numeric values give nothing, and the callers then skip the look-up.
std::optional<int> key(const QVariant& v)
{
    if (v.isNull()) return std::nullopt;
    bool ok = false;
    const int k = v.toString().trimmed().toInt(&ok);
    return ok ? std::optional<int>(k) : std::nullopt;
}

// Cells of the boxed fields: the large ones carry the personal numbers, the doctor's numbers and the sheet line
// (14 pt), the others the codes and dates (10 pt).
constexpr double kBigCell = 4.2, kBigHeight = 5.4, kBigPt = 14;
constexpr double kCell = 3.4, kCellHeight = 4.2, kCellPt = 10;
constexpr double kSmallCell = 3.0, kSmallHeight = 4.0, kSmallPt = 9;
constexpr double kCheck = 3.2;  // a check box is a square of this side

constexpr double kRight = 180;  // the band's width; the workstation's left offset places it on the paper

// A data text too long for its place is set smaller, down to this size, before any of it is cut: 6 pt is still
// read without effort on a laser print, which the form's smallest captions (4.5 to 5.5 pt) are not.
constexpr double kMinTextPt = 6;

}  // namespace

// Builds the form's elements: fixed ones (captions, lines, boxes; off until showWholeForm) and data labels.
class AmbListLayout {
public:
    // The layout borrows the report and its form. It is used as a temporary inside the report's
    // constructor; the elements and the name lists that it fills stay behind in the report.
    explicit AmbListLayout(TAmbListReport& r) : r_(r), f_(r.form_) {}

    void caption(double x, double y, double w, double h, const QString& text, double pt = 6, bool bold = false,
                 Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter)
    {
        Element& e = f_.addText(fixedName("Caption"), QRectF(x, y, w, h), text, FontStyle{"Arial", pt, bold}, align);
        // Fixed elements start switched off, and showWholeForm finds them again through the name
        // that fixedName put in the list. Without that call the data labels stand on the page
        // alone.
        e.enabled = false;
    }
    void heading(double x, double y, double w, const QString& text) { caption(x, y, w, 3.6, text, 8, true); }
    void wrappedCaption(double x, double y, double w, double h, const QString& text, double pt)
    {
        // Aligned to the top, because the text runs over several lines and should start at y
        // instead of being centred in the height given.
        Element& e = f_.addText(fixedName("Caption"), QRectF(x, y, w, h), text, FontStyle{"Arial", pt, false},
                                Qt::AlignLeft | Qt::AlignTop);
        e.wordWrap = true;
        e.enabled = false;
    }
    void line(double x1, double y1, double x2, double y2, double width = 0.2)
    {
        f_.addRule(fixedName("Line"), QPointF(x1, y1), QPointF(x2, y2), width).enabled = false;
    }
    void frame(double x, double y, double w, double h, double width = 0.3)
    {
        f_.addBox(fixedName("Frame"), QRectF(x, y, w, h), width).enabled = false;
    }
    void cells(double x, double y, int n, double w, double h)
    {
        // The row is one box element divided into n cells, not n boxes. Ten cells of 4.2 mm make
        // one box 42 mm wide.
        Element& e = f_.addBox(fixedName("Cells"), QRectF(x, y, n * w, h), 0.2);
        e.cells = n;
        e.enabled = false;
    }

    // A row of n boxes with its data label: character 2k of the spaced-out text lands in box k.
    void boxed(const QString& name, double x, double y, int n, double w, double h, double pt)
    {
        // The boxes are a fixed element and the text is a data label, so the text keeps its place
        // whether the boxes are drawn or not.
        cells(x, y, n, w, h);
        label(name, x, y, n, w, h, pt);
    }
    // The data label of a boxed field without boxes of its own. A label of `width` characters (more than n)
    // begins that many boxes before the first one.
    void label(const QString& name, double x, double y, int n, double w, double h, double pt, int width = 0)
    {
        // A width of 0, the default, or one not above n gives s = n and no shift. For n = 5 and
        // width = 6 the label holds six characters and starts one cell left of the first box.
        const int s = width > n ? width : n;
        const double left = x - (s - n) * w;
        // The placeholder shows zeros in the boxes and blanks in the extra places to their left:
        // one blank and five zeros for width 6 over 5 boxes.
        const QString sample = QString(s - n, QLatin1Char(' ')) + QString(n, QLatin1Char('0'));
        Element& e = data(name, QRectF(left + w / 4, y, s * w, h), SpaceOut1(sample), pt,
                          Qt::AlignLeft | Qt::AlignVCenter);
        // Each character takes half a cell and the label starts a quarter cell in, so a digit
        // fills the middle half of its box. With w = 4.2 the pitch is 2.1: the third digit is
        // character 4 and starts 1.05 + 4 * 2.1 = 9.45 mm from the first box's edge, inside the
        // box from 8.4 to 12.6. A text set here has to come through AmbListFormat::boxed, or its
        // characters fall between the boxes.
        e.pitchMm = w / 2;
    }
    // Day, month and year of a date in 2 + 2 + 4 boxes.
    void date(const QString& name, double x, double y, double w, double h, double pt)
    {
        // The gap of 1.4 mm holds the printed point between two groups. The endings Day, Month and
        // Year are the ones that putDate in fill adds to the same prefix, so they have to change
        // together.
        const double gap = 1.4;
        boxed(name + "Day", x, y, 2, w, h, pt);
        caption(x + 2 * w, y, gap, h, QStringLiteral("."), pt * 0.8, false, Qt::AlignCenter);
        boxed(name + "Month", x + 2 * w + gap, y, 2, w, h, pt);
        caption(x + 4 * w + gap, y, gap, h, QStringLiteral("."), pt * 0.8, false, Qt::AlignCenter);
        boxed(name + "Year", x + 4 * w + 2 * gap, y, 4, w, h, pt);
    }
    static double dateWidth(double w) { return 8 * w + 2 * 1.4; }

    // A diagnosis-like code: a 3-box and a 2-box field around a printed ".".
    void code(const QString& name, double x, double y, double w, double h, double pt)
    {
        // The point is a fixed caption between the two groups, so the data must not bring its own;
        // diagnosisParts removes it. The endings a and b are the ones that putCode writes to.
        const double dot = 1.4;
        boxed(name + "a", x, y, 3, w, h, pt);
        caption(x + 3 * w, y, dot, h, QStringLiteral("."), pt, true, Qt::AlignHCenter | Qt::AlignBottom);
        boxed(name + "b", x + 3 * w + dot, y, 2, w, h, pt);
    }
    // Three and two boxes with the point between them: 5 * 3.4 + 1.4 = 18.4 mm for the usual cell.
    // diagnoses() uses this to set codes against the right edge.
    static double codeWidth(double w) { return 5 * w + 1.4; }

    // Two 2-box fields around a printed "." (highly specialised activities and tests).
    void pairCode(const QString& name, double x, double y, double w, double h, double pt)
    {
        // Laid out as in code(), but with two boxes before the point. The same endings a and b let
        // putCode fill both kinds.
        const double dot = 1.4;
        boxed(name + "a", x, y, 2, w, h, pt);
        caption(x + 2 * w, y, dot, h, QStringLiteral("."), pt, true, Qt::AlignHCenter | Qt::AlignBottom);
        boxed(name + "b", x + 2 * w + dot, y, 2, w, h, pt);
    }

    // A check box (its frame is drawn when the whole form prints) with its caption on the right.
    void check(const QString& name, double x, double y, const QString& text = {}, double textWidth = 0,
               double pt = 7)
    {
        // The mark is a data label holding an "x", and fill replaces it with an "x" or with
        // nothing, according to the sheet.
        Element& e = data(name, QRectF(x, y, kCheck, kCheck), QStringLiteral("x"), 8, Qt::AlignCenter);
        e.font.bold = true;
        e.lineWidthMm = 0.25;
        // Listed apart from the fixed elements because the frame belongs to the label itself: the
        // label must stay on while its frame is off. The line width set above takes effect once
        // showWholeForm turns the frame on.
        r_.checks_ << name;
        if (!text.isEmpty()) caption(x + kCheck + 0.8, y - 0.4, textWidth, kCheck + 0.8, text, pt);
    }

    // A plain data label (a line of text, or a word-wrapped box when wrap is set).
    Element& data(const QString& name, const QRectF& rect, const QString& placeholder, double pt,
                  Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter, bool wrap = false)
    {
        Element& e = f_.addText(name, rect, placeholder, FontStyle{"Arial", pt, false}, align);
        e.wordWrap = wrap;
        e.minPointSize = kMinTextPt;
        // Membership in this list is what lets fill and showBlank clear the placeholder and
        // shortenedFields test the text. A data label added to the form without passing here would
        // keep its placeholder.
        r_.data_ << name;
        r_.placeholders_.insert(name, placeholder);
        return e;
    }
    // A data label written on a line, with the line under it.
    void onLine(const QString& name, double x, double y, double w, double pt = 9)
    {
        // The text is aligned to the bottom of a strip 3.6 mm high, and the rule lies 0.2 mm below
        // it, so that letters stand on the line at different point sizes.
        data(name, QRectF(x + 0.5, y, w - 0.5, 3.6), name, pt, Qt::AlignLeft | Qt::AlignBottom);
        line(x, y + 3.8, x + w, y + 3.8, 0.15);
    }
    // A short text in a frame, centred (a number, a date, a letter).
    void framedField(const QString& name, double x, double y, double w, double h, const QString& placeholder,
                     double pt = 9)
    {
        frame(x, y, w, h, 0.2);
        data(name, QRectF(x + 0.5, y, w - 1, h), placeholder, pt, Qt::AlignCenter);
    }
    // A row of captioned lines, left to right, each line 1 mm before the next caption.
    struct LineField {
        const char* caption;
        double captionWidth;
        const char* name;
        double width;
    };
    // Works from a running x, so a changed width moves what follows it in the row. In the first
    // address row PatTown's caption takes 16 mm from 1.5, its line runs from 17.5 to 39.5, and the
    // next caption starts at 40.5.
    void lineFields(double x, double y, std::initializer_list<LineField> fields)
    {
        for (const LineField& f : fields) {
            caption(x, y, f.captionWidth, 3.6, QString::fromUtf8(f.caption), 6, false, Qt::AlignLeft | Qt::AlignBottom);
            x += f.captionWidth;
            onLine(QLatin1String(f.name), x, y, f.width, 8);
            x += f.width + 1;
        }
    }
    // A framed, word-wrapped text box.
    void textBox(const QString& name, double x, double y, double w, double h, double pt = 8)
    {
        // The text is inset by 0.8 mm at the sides and 0.5 mm above and below, so that it does not
        // touch the frame. It wraps, and data() lets it shrink to kMinTextPt.
        frame(x, y, w, h, 0.2);
        data(name, QRectF(x + 0.8, y + 0.5, w - 1.6, h - 1.0), name, pt, Qt::AlignLeft | Qt::AlignTop, true);
    }

    void build();

private:
    QString fixedName(const char* kind)
    {
        // One counter serves all kinds, so a name is not used twice within a form: the first frame
        // is Frame001 and the caption after it Caption002. The numbers follow the order of the
        // layout calls and shift when an element is inserted, so no code should look up a fixed
        // element by its number.
        const QString name = QStringLiteral("%1%2").arg(QLatin1String(kind)).arg(++count_, 3, 10, QLatin1Char('0'));
        r_.fixed_ << name;
        return name;
    }

    void patientAndDoctor();
    void sheetLine();
    void referral();
    void visit();
    void diagnoses();
    void immunisations();
    void issuedDocuments();
    void texts();
    void procedures();
    void declaration();

    TAmbListReport& r_;
    report::ReportForm& f_;
    int count_ = 0;
};

// Each part places its elements by absolute millimetres within the band, so the parts do not pass
// positions to each other. The order here decides the numbers of the fixed names and the order of
// the data labels, which is also the order in which shortenedFields reports them.
void AmbListLayout::build()
{
    patientAndDoctor();
    sheetLine();
    referral();
    visit();
    diagnoses();
    immunisations();
    issuedDocuments();
    texts();
    procedures();
    declaration();
}

// Top: the patient on the left, the doctor on the right.
void AmbListLayout::patientAndDoctor()
{
    // The patient.
    frame(0, 1, 89, 40.5);
    heading(1.5, 1.6, 40, QStringLiteral("Пациент"));
    caption(1.5, 5.3, 44, 2.4, QStringLiteral("ЕГН (ЛНЧ) на пациента"), 5.5);
    boxed(QStringLiteral("PatEgn"), 1.5, 7.8, 10, kBigCell, kBigHeight, kBigPt);
    check(QStringLiteral("PatLnch"), 45, 8.9, QStringLiteral("лнч"), 6);
    caption(55.5, 5.3, 32, 2.4, QStringLiteral("дата на раждане"), 5.5);
    // Eight cells of 3.4 mm and two points of 1.4 mm take 30 mm, so the date ends at 85.5, inside
    // the frame that ends at 89.
    date(QStringLiteral("PatBorn"), 55.5, 8.4, kCell, kCellHeight, kCellPt);

    caption(1.5, 13.7, 60, 2.4, QStringLiteral("Идентификационен номер"), 5.5);
    // These cells are narrower than the others because there are twenty of them: at 3.0 mm they
    // end at 61.5, while at 3.4 mm they would need 68 mm and run into the country code at 65.
    boxed(QStringLiteral("PatIdentNum"), 1.5, 16.2, 20, kSmallCell, kSmallHeight, kSmallPt);
    caption(65, 13.7, 22, 2.4, QStringLiteral("Код на държава"), 5.5);
    boxed(QStringLiteral("PatCountry"), 65, 16.2, 2, kCell, kSmallHeight, kCellPt);

    caption(1.5, 21.6, 13, 4, QStringLiteral("РЗОК No."), 6.5);
    boxed(QStringLiteral("PatRzok"), 12.5, 21.6, 2, kCell, kCellHeight, kCellPt);
    caption(22, 21.6, 17, 4, QStringLiteral("здравен район"), 6.5);
    boxed(QStringLiteral("PatHealthRegion"), 39.5, 21.6, 2, kCell, kCellHeight, kCellPt);
    caption(48, 21.6, 25, 4, QStringLiteral("неблагопр. условия"), 6.5, false, Qt::AlignRight | Qt::AlignVCenter);
    check(QStringLiteral("PatBadCondition"), 74, 22.1);

    onLine(QStringLiteral("PatNames"), 1.5, 26.2, 86, 10);
    caption(1.5, 30.1, 86, 2.2, QStringLiteral("име, презиме и фамилия по лична карта"), 5, false, Qt::AlignCenter);

    // Both address rows add up to the same right end, 87.5: here 1.5 + 16 + 22 + 1 + 4 + 29 + 1 +
    // 4 + 9. A wider field has to be paid for by another in its row.
    lineFields(1.5, 32.6, {{"Aдрес: гр. (с.)", 16, "PatTown", 22}, {"Ул", 4, "PatStreet", 29}, {"No", 4, "PatStreetNum", 9}});
    lineFields(1.5, 36.9, {{"Ж.к", 5, "PatComplex", 26.5}, {"бл", 3.5, "PatBlock", 10}, {"вх", 3.5, "PatEntrance", 7},
                           {"ет", 3.5, "PatFloor", 7}, {"ап.", 4, "PatApartment", 12}});

    // The doctor.
    frame(91, 1, kRight - 91, 40.5);
    heading(92.5, 1.6, 40, QStringLiteral("Лекар"));
    caption(92.5, 5.3, 43, 2.4, QStringLiteral("регистрационен ном. на лечебно заведeние"), 5.5);
    boxed(QStringLiteral("DocRegNum"), 92.5, 7.8, 10, kBigCell, kBigHeight, kBigPt);
    caption(136.5, 5.3, 42, 2.4, QStringLiteral("УИН на лекаря"), 5.5);
    // Ten cells of 4.2 mm from 136.5 end at 178.5, which leaves 1.5 mm to the frame. The row on
    // the left ends at 134.5, 2 mm before this one.
    boxed(QStringLiteral("DocUin"), 136.5, 7.8, 10, kBigCell, kBigHeight, kBigPt);

    check(QStringLiteral("DocSubstitute"), 92.5, 17.3, QStringLiteral("заместващ"), 14);
    check(QStringLiteral("DocHired"), 113, 17.3, QStringLiteral("нает"), 8);
    caption(136.5, 13.8, 42, 2.4, QStringLiteral("УИН на заместващия/нает лекар "), 5.5);
    boxed(QStringLiteral("DocSubstituteUin"), 136.5, 16.3, 10, kBigCell, kBigHeight, kBigPt);

    caption(92.5, 23, 20, kBigHeight, QStringLiteral("код специалност"), 6.5);
    boxed(QStringLiteral("DocSpeciality"), 112.5, 23, 2, kBigCell, kBigHeight, kBigPt);

    onLine(QStringLiteral("DocName"), 92.5, 31.2, 86, 10);
    {
        // A long name (a substitute's full name holds up to 100 characters) takes a second line above the first,
        // in the free space under the speciality code.
        Element& name = *f_.element(QStringLiteral("DocName"));
        // setTop moves the top edge and keeps the bottom, so the label grows from 3.6 to 6 mm,
        // from 28.8 to 34.8. The speciality boxes above end at 28.4. The text stays aligned to the
        // bottom, so a name of one line still stands on its rule.
        name.rect.setTop(28.8);
        name.wordWrap = true;
    }
    caption(92.5, 35.1, 86, 2.2, QStringLiteral("име и фамилия"), 5, false, Qt::AlignCenter);
}

// "АМБУЛАТОРЕН ЛИСТ No." with the date and the time of the examination.
void AmbListLayout::sheetLine()
{
    const double y = 42.3;
    caption(0, y, 66, kBigHeight, QStringLiteral("АМБУЛАТОРЕН ЛИСТ No. "), 12, true, Qt::AlignRight | Qt::AlignVCenter);
    boxed(QStringLiteral("SheetNum"), 67, y, 6, kBigCell, kBigHeight, kBigPt);
    caption(96, y, 8, kBigHeight, QStringLiteral("дата"), 9, false, Qt::AlignRight | Qt::AlignVCenter);
    // The prefix "Sheet" yields SheetDay, SheetMonth and SheetYear; the hour and minute labels
    // below share it by name but are boxed fields of their own.
    date(QStringLiteral("Sheet"), 105, y, kBigCell, kBigHeight, kBigPt);
    caption(143, y, 8, kBigHeight, QStringLiteral("час"), 9, false, Qt::AlignRight | Qt::AlignVCenter);
    boxed(QStringLiteral("SheetHour"), 152, y, 2, kBigCell, kBigHeight, kBigPt);
    caption(152 + 2 * kBigCell, y, 1.4, kBigHeight, QStringLiteral(":"), 10, true, Qt::AlignCenter);
    // The 153.4 is the hour's start at 152 plus the 1.4 mm of the colon. With two cells of 4.2 mm
    // the minutes start at 161.8, directly after the colon.
    boxed(QStringLiteral("SheetMinute"), 153.4 + 2 * kBigCell, y, 2, kBigCell, kBigHeight, kBigPt);
}

// The referral a specialist received.
void AmbListLayout::referral()
{
    frame(0, 48.3, kRight, 22.3);
    caption(1.5, 48.6, 60, 3.2, QStringLiteral("Попълва се от лекар специалист"), 7.5, true);
    caption(64, 48.6, 70, 3.2, QStringLiteral("към направление (бл. 3, бл. 3А, бл 6)"), 7);

    // Row 1: the blank, its number, the kind of disease, the date.
    double cy = 51.7, by = 53.8;
    // Captions hang at cy and boxes at by, 2.1 mm lower, which is the caption's height. Both are
    // set anew for the second row; the third has its captions beside the boxes and needs by alone.
    caption(1.5, cy, 14, 2.1, QStringLiteral("вид. бл."), 5.5);
    framedField(QStringLiteral("RefBlank"), 1.5, by, 12, kCellHeight, QStringLiteral("3A"), kCellPt);
    caption(16.5, cy, 14, 2.1, QStringLiteral("N:"), 5.5);
    boxed(QStringLiteral("RefNum"), 16.5, by, 6, kCell, kCellHeight, kCellPt);
    caption(40, cy, 8, 2.1, QStringLiteral("тип"), 5.5);
    cells(40, by, 1, kCell, kCellHeight);
    // A single character centred in a single box needs no spacing out, so the box and its label
    // are made apart instead of through boxed(), and fill sets this text without
    // AmbListFormat::boxed.
    data(QStringLiteral("RefType"), QRectF(40, by, kCell, kCellHeight), QStringLiteral("6"), kCellPt, Qt::AlignCenter);
    caption(47, cy, 20, 2.1, QStringLiteral("от дата"), 5.5);
    date(QStringLiteral("Ref"), 47, by, kCell, kCellHeight, kCellPt);

    // Row 2: the referring doctor.
    cy = 58.3, by = 60.4;
    caption(1.5, by, 5, kCellHeight, QStringLiteral("от"), 7);
    caption(7, cy, 36, 2.1, QStringLiteral("регистрационен номер на лечебно заведение"), 5);
    // fill switches this label and the two for the doctor's UIN and speciality on or off with the
    // specialist mode. Their boxes are separate fixed elements and are not affected.
    boxed(QStringLiteral("RefDocRegNum"), 7, by, 10, kCell, kCellHeight, kCellPt);
    caption(46, cy, 34, 2.1, QStringLiteral("УИН на лекаря"), 5);
    boxed(QStringLiteral("RefDocUin"), 46, by, 10, kCell, kCellHeight, kCellPt);
    caption(83, cy, 12, 2.1, QStringLiteral("код спец."), 5);
    boxed(QStringLiteral("RefDocSpeciality"), 83, by, 2, kCell, kCellHeight, kCellPt);
    caption(96, cy, 16, 2.1, QStringLiteral("заместващ / нает"), 5);
    // The two marks have no caption of their own; the one above, "заместващ / нает", names them in
    // this order from left to right.
    check(QStringLiteral("RefSubstitute"), 97, by + 0.5);
    check(QStringLiteral("RefHired"), 103, by + 0.5);
    caption(113, cy, 36, 2.1, QStringLiteral("УИН на заместващ лекар"), 5);
    boxed(QStringLiteral("RefSubstituteUin"), 113, by, 10, kCell, kCellHeight, kCellPt);

    // Row 3: the primary visit's sheet.
    by = 65.6;
    caption(1.5, by, 66, kCellHeight, QStringLiteral("амб. лист от първично посещение при СИМП         No."), 6.5);
    boxed(QStringLiteral("FirstVisitNum"), 66, by, 6, kCell, kCellHeight, kCellPt);
    caption(89, by, 7, kCellHeight, QStringLiteral("дата"), 6.5);
    date(QStringLiteral("FirstVisit"), 96, by, kCell, kCellHeight, kCellPt);
}

// "Посещение за :" and "Вид преглед" on the left; the diagnoses on the right.
void AmbListLayout::visit()
{
    frame(0, 71.2, kRight, 194);  // the sheet's body, down to the declaration
    // The divider ends at 265.2, the lower edge of the body: 71.2 + 194. A change of the body's
    // height has to be made here too.
    line(89, 71.2, 89, 265.2, 0.3);
    // Ends at 131.8, where immunisations() draws the rule that closes this block.
    line(53.5, 71.2, 53.5, 131.8, 0.15);

    heading(1.5, 71.7, 50, QStringLiteral("Посещение за :"));
    const double pitch = 4.6;
    double y = 75.8;
    // Places a check box at the current row and moves y down one row, so the order of the calls is
    // the order on paper. Row k, counted from 0, stands at 75.8 + 4.6 * k.
    const auto item = [&](const char* name, const QString& text, double width = 46) {
        check(QLatin1String(name), 1.5, y, text, width);
        y += pitch;
    };
    item("VisConsult", QStringLiteral("консултация"));
    item("VisProphylaxis", QStringLiteral("профилактика"));
    item("VisChildHealth", QStringLiteral("детско здравеопазване"));
    // The week's caption and boxes share the row of VisMaternal, so they are placed before its
    // item() call, which moves y on. Here y is 75.8 + 3 * 4.6 = 89.6.
    caption(36, y - 0.4, 5, kCheck + 0.8, QStringLiteral("г.с:"), 7);
    boxed(QStringLiteral("VisGestation"), 41.5, y - 0.6, 2, kCell, kCellHeight, kCellPt);
    item("VisMaternal", QStringLiteral("майчино здравеопазване"), 30);
    item("VisAdult18", QStringLiteral("ЗЗОЛ  над 18 г."));
    item("VisRiskGroup", QStringLiteral("рискова група"));
    item("VisDispensary", QStringLiteral("диспансерен преглед "));
    // Placed before item("VisHighSpec") for the same reason: the three marks stand on one row, and
    // item() leaves that row.
    check(QStringLiteral("VisHighSpecHospital"), 14, y, QStringLiteral("болнична"), 11, 6.5);
    check(QStringLiteral("VisHighSpecOutpatient"), 30, y, QStringLiteral("извънболнична"), 18, 6.5);
    item("VisHighSpec", QStringLiteral("ВСД"), 8);
    item("VisHospitalPrescription", QStringLiteral("рецепта на хоспитализирано ЗЗОЛ"));
    item("VisWorkExpertise", QStringLiteral("експертиза на работоспособността"));
    item("VisTelk", QStringLiteral("по искане на ТЕЛК"));

    heading(55, 71.7, 33, QStringLiteral("Вид преглед"));
    // Back to the top for the second column; kind() moves the same y that item() used.
    y = 75.8;
    // The x is the indent: 55 for a main kind and 59.5 for its sub-kinds. The caption's width
    // shrinks as x grows, so the captions end at the same place.
    const auto kind = [&](const char* name, const QString& text, double x) {
        check(QLatin1String(name), x, y, text, 86 - x);
        y += pitch;
    };
    kind("KindAmbulatory", QStringLiteral("амбулаторен"), 55);
    kind("KindAmbPrimary", QStringLiteral("първичен"), 59.5);
    kind("KindAmbSecondary", QStringLiteral("вторичен"), 59.5);
    kind("KindHome", QStringLiteral("домашен"), 55);
    kind("KindHomePrimary", QStringLiteral("първичен"), 59.5);
    kind("KindHomeSecondary", QStringLiteral("вторичен"), 59.5);
    // The home visit's other sub-kinds (child or women's consultation) have no box of their own: their name.
    data(QStringLiteral("KindHomeOther"), QRectF(59.5, y - 0.4, 28, kCheck + 0.8), QStringLiteral("консултация"), 7);
    // data() does not move y, so the row of the plain text is counted by hand; without this
    // KindIncident would be drawn over it.
    y += pitch;
    kind("KindIncident", QStringLiteral("инцидентно посещение"), 55);
}

void AmbListLayout::diagnoses()
{
    const double w = kCell, h = kCellHeight, pt = kCellPt;
    heading(90.5, 71.7, 38, QStringLiteral("Основна диагноза "));
    caption(130, 71.5, 8, h, QStringLiteral("МКБ"), 7, false, Qt::AlignRight | Qt::AlignVCenter);
    // This code spans 139 to 157.4, and the second one starts at 180 - 1.5 - 18.4 = 160.1, so both
    // fit on the heading's line.
    code(QStringLiteral("DiagLead1"), 139, 71.5, w, h, pt);
    code(QStringLiteral("DiagLead2"), kRight - 1.5 - codeWidth(w), 71.5, w, h, pt);
    textBox(QStringLiteral("DiagLeadText"), 90.5, 76.3, kRight - 92, 14.5);

    heading(90.5, 91.4, 86, QStringLiteral("Придружаващи заболявания и усложнения"));
    for (int n = 1; n <= 4; ++n) {
        // Rows stand 9.1 mm apart, at 95.4, 104.5, 113.6 and 122.7. The last text box ends at
        // 131.3, just above the rule at 131.8, so there is no room to spare for a larger pitch.
        const double y = 95.4 + (n - 1) * 9.1;
        caption(90.5, y, 3.5, h, QStringLiteral("%1.").arg(n), 7);
        textBox(QStringLiteral("DiagAttendText%1").arg(n), 94.5, y, 63.5, 8.6);
        code(QStringLiteral("DiagAttend%1").arg(n), kRight - 1.5 - codeWidth(w), y, w, h, pt);
        // The second code stands 4.4 mm under the first, which is 4.2 mm high, so the pair takes
        // the same 8.6 mm as the text box beside it.
        code(QStringLiteral("DiagAttendSec%1").arg(n), kRight - 1.5 - codeWidth(w), y + 4.4, w, h, pt);
    }

    // The maker's picture strip beside the diagnoses, when the installation names one.
    const QString strip = Settings::text(QLatin1String(Settings::AmbListStrip));
    // A missing setting and a picture that cannot be read end alike: the form is built without the
    // strip, and no error is raised.
    if (!strip.isEmpty()) {
        QImageReader reader(strip);
        const QImage image = reader.read();
        if (!image.isNull()) {
            // Placed to the right of the band, from 180.8 to 183.8 mm. It is a fixed element, so
            // it appears with the whole form and not with the data alone.
            Element& e = f_.addImage(fixedName("Strip"), QRectF(kRight + 0.8, 72, 3.0, 58), image);
            e.enabled = false;
        }
    }
}

void AmbListLayout::immunisations()
{
    line(0, 131.8, kRight, 131.8, 0.3);
    const double y = 132.4, w = kCell, h = kCellHeight;
    caption(1.5, y, 18, h, QStringLiteral("Имунизации"), 7.5, true);
    double x = 19.5;
    for (const char* name : {"Immun1", "Immun2", "Immun3"}) {
        caption(x, y, 5, h, QStringLiteral("код"), 6.5);
        boxed(QLatin1String(name), x + 5, y, 2, w, h, kCellPt);
        // The caption takes 5 mm and two cells 6.8, which leaves 2.2 mm before the next group.
        // After the three groups x is 61.5, and the tuberculin test is placed from there.
        x += 14;
    }
    caption(x + 1, y, 17, h, QStringLiteral("проба Манту"), 6.5);
    boxed(QStringLiteral("ImmunMantoux"), x + 17.5, y, 2, w, h, kCellPt);
    line(0, 137.2, kRight, 137.2, 0.3);
}

// "Издадени документи": the left column under the immunisations.
void AmbListLayout::issuedDocuments()
{
    const double w = kCell, h = kCellHeight, pt = kCellPt;
    heading(1.5, 137.7, 60, QStringLiteral("Издадени документи"));

    // Referrals for a consultation: two slots in each of two columns.
    check(QStringLiteral("IssConsult"), 1.5, 142.0);
    caption(5.5, 141.3, 82, 3.0, QStringLiteral("медицински направления за консултация или за  "), 7);
    caption(5.5, 144.1, 82, 3.0, QStringLiteral("съвместно лечение"), 7);
    // Slots are numbered down the columns: 1 and 2 on the left, 3 and 4 on the right. fill pairs
    // these numbers with its own list of database columns, so the two orders belong together.
    const auto slot = [&](int n, double x, double y) {
        caption(x, y, 12, 2.1, QStringLiteral("код специалност"), 4.5);
        boxed(QStringLiteral("ConsSpec%1").arg(n), x, y + 2.1, 2, w, h, pt);
        caption(x + 12.5, y, 18, 2.1, QStringLiteral("напр. No."), 4.5);
        boxed(QStringLiteral("ConsNum%1").arg(n), x + 12.5, y + 2.1, 6, w, h, pt);
    };
    slot(1, 1.5, 147.3);
    slot(2, 1.5, 153.8);
    slot(3, 45.5, 147.3);
    slot(4, 45.5, 153.8);

    // Referrals for highly specialised activities: two rows.
    check(QStringLiteral("IssHighSpec"), 1.5, 161.3);
    caption(5.5, 160.6, 82, 3.0, QStringLiteral("медицински направления за ВСД и назначени ВСД"), 7);
    caption(1.5, 164.1, 12, 2.1, QStringLiteral("код специалност"), 4.5);
    caption(14, 164.1, 18, 2.1, QStringLiteral("напр. No."), 4.5);
    caption(38, 164.1, 18, 2.1, QStringLiteral("код ВСД"), 4.5);
    for (int n = 1; n <= 2; ++n) {
        const double y = 166.2 + (n - 1) * 4.6;
        boxed(QStringLiteral("HsSpec%1").arg(n), 1.5, y, 2, w, h, pt);
        boxed(QStringLiteral("HsNum%1").arg(n), 14, y, 6, w, h, pt);
        pairCode(QStringLiteral("HsCode%1").arg(n), 38, y, w, h, pt);
    }

    // Referrals for tests: five, each with six test codes in two rows of three.
    check(QStringLiteral("IssTests"), 1.5, 176.4);
    caption(5.5, 175.7, 60, 3.0, QStringLiteral("Направления за МДД "), 7);
    caption(1.5, 179.3, 22, 2.1, QStringLiteral("Направление No."), 4.5);
    caption(25.5, 179.3, 60, 2.1, QStringLiteral("Кодове на назначени изследвания"), 4.5);
    for (int n = 1; n <= 5; ++n) {
        // A referral takes 8.9 mm: two rows of codes 4.4 mm apart. The fifth starts at 217.0 and
        // its second row ends at 225.6, just above the next block at 226.3.
        const double y = 181.4 + (n - 1) * 8.9;
        boxed(QStringLiteral("TestNum%1").arg(n), 1.5, y, 6, w, h, pt);
        for (int k = 1; k <= 6; ++k) {
            // The codes fill three columns 21 mm apart, then the second row. For k = 5 the column
            // is 4 % 3 = 1 and the row 4 / 3 = 1, so the code stands at x = 46.5 and y + 4.4.
            const double x = 25.5 + ((k - 1) % 3) * 21;
            pairCode(QStringLiteral("Test%1_%2").arg(n).arg(k), x, y + ((k - 1) / 3) * 4.4, w, h, pt);
        }
        if (n < 5) line(1.5, y + 8.7, 87.5, y + 8.7, 0.1);
    }

    double y = 226.3;
    check(QStringLiteral("IssMeTalon"), 1.5, y + 0.5, QStringLiteral("талон за МЕ No."), 22);
    boxed(QStringLiteral("MeTalonNum"), 28, y, 6, w, h, pt);

    y = 231.2;
    check(QStringLiteral("IssTelk"), 1.5, y, QStringLiteral("Талон за ТЕЛК"), 30);
    check(QStringLiteral("IssHospital"), 38, y, QStringLiteral("направление за хоспитализация"), 46);

    // Sick leave: number and days; diagnosis and dates; first or continued.
    y = 235.6;
    check(QStringLiteral("IssSickLeave"), 1.5, y + 0.5, QStringLiteral("болничен лист No"), 23);
    // Not boxed: the number stands centred in a plain frame, so a number of varying length needs
    // no fixed count of cells, and fill sets it without spacing it out.
    framedField(QStringLiteral("SickNum"), 29, y, 22, h, QStringLiteral("HOSPLIST_NUM"));
    caption(53, y, 5, h, QStringLiteral("дни"), 7);
    boxed(QStringLiteral("SickDays"), 58, y, 3, w, h, pt);
    y = 240.4;
    caption(5.5, y, 6, h, QStringLiteral("МКБ"), 7);
    code(QStringLiteral("SickMkb"), 11.5, y, w, h, pt);
    caption(32, y, 4, h, QStringLiteral("от"), 7);
    framedField(QStringLiteral("SickFrom"), 36, y, 21, h, QStringLiteral("00.00.0000"));
    caption(59, y, 4, h, QStringLiteral("до"), 7);
    framedField(QStringLiteral("SickTo"), 63, y, 21, h, QStringLiteral("00.00.0000"));
    y = 245.4;
    check(QStringLiteral("SickFirst"), 5.5, y, QStringLiteral("първичен"), 16);
    check(QStringLiteral("SickContinued"), 27, y, QStringLiteral("продължение"), 20);

    y = 250.0;
    check(QStringLiteral("IssPrescription"), 1.5, y + 0.5, QStringLiteral("рецепта"), 11);
    framedField(QStringLiteral("PrescriptionKind"), 17, y, 5, h, QStringLiteral("О"));
    check(QStringLiteral("IssRpBook"), 25.5, y + 0.5, QStringLiteral("рецептурна книжка No."), 29);
    // Counted back from the right: seven cells of 3.4 mm take 23.8 mm, so the row starts at 63.7
    // and ends at 87.5, where the address lines end too.
    boxed(QStringLiteral("RpBookNum"), 87.5 - 7 * w, y, 7, w, h, pt);

    y = 255.2;
    check(QStringLiteral("IssFastNotice"), 1.5, y, QStringLiteral("бързо известие"), 30);
    check(QStringLiteral("IssEpicrisis"), 38, y, QStringLiteral("етапна епикриза"), 30);
}

// The four long texts in the right column.
void AmbListLayout::texts()
{
    const struct {
        const char* name;
        const char* title;
    } blocks[] = {{"TextAnamnesis", "Анамнеза"},
                  {"TextStatus", "Обективно състояние"},
                  {"TextTests", "Изследвания"},
                  {"TextTherapy", "Терапия"}};
    double y = 137.7;
    for (const auto& b : blocks) {
        heading(90.5, y, 86, QString::fromUtf8(b.title));
        textBox(QLatin1String(b.name), 90.5, y + 3.7, kRight - 92, 21.0);
        // Heading and box take 24.7 mm of each step of 25.2. The fourth box runs from 217.0 to
        // 238.0, and the procedures' caption follows at 238.8.
        y += 25.2;
    }
}

// Performed or prescribed procedures: four rows, the code in five boxes at the right edge.
void AmbListLayout::procedures()
{
    const double w = kCell, h = kCellHeight;
    caption(90.5, 238.8, 88, 2.5,
            QStringLiteral("Код на извършени  специализирани или високоспециализирани дейности/"), 5.5);
    caption(90.5, 241.2, 88, 2.5,
            QStringLiteral(" код на назначени процедури за физикална и рехабилитациоанна медицина"), 5.5);
    // Five cells set against the right edge: 180 - 1.5 - 17 = 161.5. The text and its rule are
    // measured from here, so wider cells shorten the text instead of overlapping it.
    const double codeX = kRight - 1.5 - 5 * w;
    for (int n = 1; n <= 4; ++n) {
        // The rows start at 244.0, 249.2, 254.4 and 259.6; the rule under the last lies at 264.0,
        // inside the body, which ends at 265.2.
        const double y = 244.0 + (n - 1) * 5.2;
        data(QStringLiteral("ProcText%1").arg(n), QRectF(91, y, codeX - 93, h), QStringLiteral("PROCED_SIMP_%1").arg(n),
             8, Qt::AlignLeft | Qt::AlignBottom);
        line(90.5, y + h + 0.2, codeX - 1.5, y + h + 0.2, 0.1);
        cells(codeX, y, 5, w, h);
        // Six characters, the first one left of the boxes: a padded code ends in the last box.
        label(QStringLiteral("ProcCode%1").arg(n), codeX, y, 5, w, h, kCellPt, 6);
    }
}

void AmbListLayout::declaration()
{
    // Starts at 266, under the body's frame, and wraps within 6.5 mm; the signature captions
    // follow at 274.2.
    wrappedCaption(1.5, 266, kRight - 3, 6.5,
                   QStringLiteral("Информиран съм за необходимите медицински дейности, назначената терапия и очакваните "
                                  "резултати. Декларирам, че към момента на прегледа не съм хоспитализиран."),
                   7.5);
    caption(1.5, 274.2, 14, 3.2, QStringLiteral("пациент:"), 7.5, true);
    caption(1.5, 277.4, 14, 3.2, QStringLiteral("(родител,"), 7);
    caption(1.5, 280.4, 14, 3.2, QStringLiteral("настойник)"), 7);
    line(17, 281.5, 72, 281.5, 0.15);
    caption(17, 281.8, 55, 2.4, QStringLiteral("подпис"), 5.5, false, Qt::AlignCenter);
    caption(96, 274.2, 12, 3.2, QStringLiteral("лекар:"), 7.5, true);
    line(108, 281.5, 176, 281.5, 0.15);
    caption(108, 281.8, 68, 2.4, QStringLiteral("(подпис и личен печат)"), 5.5, false, Qt::AlignCenter);

    line(0, 286.4, kRight, 286.4, 0.1);
    const QString maker = Settings::text(QLatin1String(Settings::MakerName));
    // Without a maker's name the line ends after the program's name, so no dash is left hanging.
    caption(0, 286.7, kRight, 2.6,
            maker.isEmpty() ? QStringLiteral("Отпечатано с Quorvel")
                            : QStringLiteral("Отпечатано с Quorvel - %1").arg(maker),
            5, false, Qt::AlignRight | Qt::AlignVCenter);
}

// -------------------------------------------------------------------------------------------------------------
// The rules of the fields

namespace AmbListFormat {

// Each character is set apart from the next to match the pitch of AmbListLayout::label, which
// counts two characters to a box. Labels made without that pitch take their text without this
// call.
QString boxed(const QString& text) { return SpaceOut1(text); }

// Brings a number to a fixed count of digits: 7 in two digits gives "07", and a stored "0012" in
// six is read as 12 and gives "000012". An empty value stays empty, so that its boxes are left
// blank instead of showing zeros. A number longer than the count is not cut, and a text that is no
// number is padded as it stands.
QString zeroPadded(const QVariant& value, int digits)
{
    QString t = str(value);
    if (t.isEmpty()) return {};
    bool ok = false;
    const qlonglong n = t.toLongLong(&ok);
    if (ok && n >= 0) t = QString::number(n);
    else if (!ok) {
        const double d = t.toDouble(&ok);  // a number stored with a fraction prints as its whole part
        if (ok && d >= 0) t = QString::number(static_cast<qlonglong>(d));
    }
    while (t.size() < digits) t.prepend(QLatin1Char('0'));
    return t;
}

// Drops the fraction that a number may be stored with: "3.0" gives "3". A text that is no number,
// such as "2A", passes through unchanged, so a floor or a flat may hold letters.
QString wholeNumber(const QVariant& value)
{
    const QString t = str(value);
    if (t.isEmpty()) return {};
    bool ok = false;
    const qlonglong n = t.toLongLong(&ok);
    if (ok) return QString::number(n);
    const double d = t.toDouble(&ok);
    return ok ? QString::number(static_cast<qlonglong>(d)) : t;
}

// Takes a date, a date with a time, or a text in the short date form. Day 5 of month 3 gives "05"
// and "03", with the year unpadded. Null or unreadable values give three empty texts, which
// callers use to recognise a missing date.
std::array<QString, 3> dateParts(const QVariant& date)
{
    QDate d;
    if (date.typeId() == QMetaType::QDate) d = date.toDate();
    else if (date.typeId() == QMetaType::QDateTime) d = date.toDateTime().date();
    else if (!date.isNull()) d = text::parseShortDate(date.toString());
    if (!d.isValid()) return {};
    return {d.toString(QStringLiteral("dd")), d.toString(QStringLiteral("MM")), QString::number(d.year())};
}

// Splits a code at its point, since the form prints the point itself: "J20.9" gives "J20" and "9".
std::pair<QString, QString> diagnosisParts(const QString& code)
{
    if (code.trimmed().isEmpty()) return {};
    const QString padded = code.leftJustified(6, QLatin1Char(' '));
    const int dot = int(padded.left(5).indexOf(QLatin1Char('.')));
    // The point is sought in the first five characters. A code without one, such as "I10", goes
    // into the first field, filled up with blanks, and the second field stays empty.
    if (dot < 0) return {padded.left(5), QString()};
    // The 2-box field takes what follows the point, two characters at most (a five-character code such as
    // "M54.16" keeps both of its digits).
    return {padded.left(dot), padded.mid(dot + 1, 2).trimmed()};
}

// Cuts by position, not by looking for a point: "12.34" gives "12" and "34", and the character at
// index 2 is dropped whatever it is. A code of two characters gives an empty second part.
std::pair<QString, QString> highSpecParts(const QString& code)
{
    if (code.trimmed().isEmpty()) return {};
    return {code.mid(0, 2), code.mid(3, 2)};
}

// The form has one box for the type, so 61, 62 and 63 are printed as "6" and 64 as "8". Other
// values are printed as they are stored.
QString referralType(const QVariant& visitType)
{
    const QString t = str(visitType);
    if (t == QLatin1String("61") || t == QLatin1String("62") || t == QLatin1String("63")) return QStringLiteral("6");
    if (t == QLatin1String("64")) return QStringLiteral("8");
    return t;
}

QString procedureCode(const QString& code)
{
    const QString t = code.trimmed();
    if (t.isEmpty()) return {};
    // Aligned to the right over six places to match the label in procedures(): five characters get
    // one blank in front, which falls left of the boxes, and fill all five. Four characters leave
    // the first box empty as well.
    return t.rightJustified(6, QLatin1Char(' '));
}

// The mark appears for the whole number 1 alone. Null, 0, 2 and texts that are not whole numbers,
// "1.0" among them, give an empty text.
QString check(const QVariant& value)
{
    const QString t = str(value);
    bool ok = false;
    return t.toInt(&ok) == 1 && ok ? QStringLiteral("x") : QString();
}

}  // namespace AmbListFormat

// -------------------------------------------------------------------------------------------------------------
// The report

TAmbListReport::TAmbListReport(QObject* owner) : QObject(owner)
{
    // Built here so that every label exists before fill or showBlank sets it. Until one of those
    // two runs, the labels still hold their placeholders.
    AmbListLayout(*this).build();
}

// Shifts the form as a whole; the coordinates in the layout stay relative to the band's corner and
// need no change for another printer.
void TAmbListReport::setPage(double leftMm, double topMm) { form_.setOffset(leftMm, topMm); }

void TAmbListReport::showWholeForm()
{
    // Adds what a data-only print leaves out: captions, lines and boxes through the fixed list,
    // and the check boxes' frames, which belong to data labels and have to be turned on one by
    // one. It leaves the texts alone, so it can be called before or after fill.
    form_.setEnabled(fixed_, true);
    for (const QString& name : checks_)
        if (Element* e = form_.element(name)) e->frame = true;
}

void TAmbListReport::showBlank()
{
    showWholeForm();
    // Emptying the labels removes the placeholders, which would otherwise be printed in the boxes
    // of the blank form.
    for (const QString& name : data_) form_.setText(name, QString());
}

std::unique_ptr<report::ReportForm> TAmbListReport::blank()
{
    TAmbListReport r;
    r.showBlank();
    // The form is copied out of the report, because the report is local and ends with this
    // function.
    return std::make_unique<report::ReportForm>(r.form());
}

void registerAmbListTestPrint() { testprints::registerBlank(DocKind::AmbList, &TAmbListReport::blank); }

// Gives the user's name for a data label, found by the beginning of the label's name. A label that
// no entry covers gets an empty caption, so a new data label needs an entry here if
// shortenedFields is to name it.
QString TAmbListReport::fieldCaption(const QString& label)
{
    // First match wins: a longer name comes before the shorter one it begins with. "%1" is the number that
    // follows the prefix in the label's name.
    static const std::pair<const char*, const char*> captions[] = {
        {"PatEgn", "ЕГН (ЛНЧ) на пациента"},
        {"PatLnch", "ЛНЧ"},
        {"PatBorn", "Дата на раждане"},
        {"PatIdentNum", "Идентификационен номер"},
        {"PatCountry", "Код на държава"},
        {"PatRzok", "РЗОК No."},
        {"PatHealthRegion", "Здравен район"},
        {"PatBadCondition", "Неблагоприятни условия"},
        {"PatNames", "Име, презиме и фамилия на пациента"},
        {"PatTown", "Адрес: град (село)"},
        {"PatStreetNum", "Адрес: номер"},
        {"PatStreet", "Адрес: улица"},
        {"PatComplex", "Адрес: жилищен комплекс"},
        {"PatBlock", "Адрес: блок"},
        {"PatEntrance", "Адрес: вход"},
        {"PatFloor", "Адрес: етаж"},
        {"PatApartment", "Адрес: апартамент"},
        {"DocRegNum", "Регистрационен номер на лечебното заведение"},
        {"DocUin", "УИН на лекаря"},
        {"DocSubstituteUin", "УИН на заместващия/нает лекар"},
        {"DocSubstitute", "Заместващ лекар"},
        {"DocHired", "Нает лекар"},
        {"DocSpeciality", "Код специалност на лекаря"},
        {"DocName", "Име и фамилия на лекаря"},
        {"SheetNum", "Номер на амбулаторния лист"},
        {"SheetHour", "Час на прегледа"},
        {"SheetMinute", "Час на прегледа"},
        {"Sheet", "Дата на прегледа"},
        {"RefBlank", "Вид бланка на направлението"},
        {"RefNum", "Номер на направлението"},
        {"RefType", "Тип на направлението"},
        {"RefDocRegNum", "Регистрационен номер на насочващото лечебно заведение"},
        {"RefDocUin", "УИН на насочващия лекар"},
        {"RefDocSpeciality", "Код специалност на насочващия лекар"},
        {"RefSubstituteUin", "УИН на заместващ лекар"},
        {"RefSubstitute", "Насочващ лекар: заместващ / нает"},
        {"RefHired", "Насочващ лекар: заместващ / нает"},
        {"Ref", "Дата на направлението"},
        {"FirstVisitNum", "Амбулаторен лист от първично посещение No."},
        {"FirstVisit", "Дата на първичното посещение"},
        {"VisGestation", "Гестационна седмица"},
        {"Vis", "Посещение за"},
        {"Kind", "Вид преглед"},
        {"DiagLeadText", "Основна диагноза"},
        {"DiagLead", "МКБ на основната диагноза"},
        {"DiagAttendText", "Придружаващо заболяване %1"},
        {"DiagAttendSec", "МКБ на придружаващо заболяване %1"},
        {"DiagAttend", "МКБ на придружаващо заболяване %1"},
        {"ImmunMantoux", "Проба Манту"},
        {"Immun", "Имунизация %1"},
        {"IssConsult", "Медицински направления за консултация"},
        {"ConsSpec", "Направление за консултация %1"},
        {"ConsNum", "Направление за консултация %1"},
        {"IssHighSpec", "Медицински направления за ВСД"},
        {"HsSpec", "Направление за ВСД %1"},
        {"HsNum", "Направление за ВСД %1"},
        {"HsCode", "Направление за ВСД %1"},
        {"IssTests", "Направления за МДД"},
        {"TestNum", "Направление за МДД %1"},
        {"Test", "Направление за МДД %1"},
        {"IssMeTalon", "Талон за МЕ"},
        {"MeTalonNum", "Талон за МЕ No."},
        {"IssTelk", "Талон за ТЕЛК"},
        {"IssHospital", "Направление за хоспитализация"},
        {"IssSickLeave", "Болничен лист"},
        {"SickNum", "Номер на болничния лист"},
        {"SickDays", "Дни по болничния лист"},
        {"SickMkb", "МКБ на болничния лист"},
        {"SickFrom", "Болничен лист от дата"},
        {"SickTo", "Болничен лист до дата"},
        {"Sick", "Болничен лист"},
        {"IssPrescription", "Рецепта"},
        {"PrescriptionKind", "Вид рецепта"},
        {"IssRpBook", "Рецептурна книжка"},
        {"RpBookNum", "Рецептурна книжка No."},
        {"IssFastNotice", "Бързо известие"},
        {"IssEpicrisis", "Етапна епикриза"},
        {"TextAnamnesis", "Анамнеза"},
        {"TextStatus", "Обективно състояние"},
        {"TextTests", "Изследвания"},
        {"TextTherapy", "Терапия"},
        {"ProcText", "Процедура %1"},
        {"ProcCode", "Код на процедура %1"},
    };
    for (const auto& [prefix, caption] : captions) {
        const QLatin1String p(prefix);
        if (!label.startsWith(p)) continue;
        QString text = QString::fromUtf8(caption);
        if (text.contains(QLatin1String("%1"))) {
            QString number;
            // Takes the digits directly after the prefix and stops at the first other character:
            // "DiagAttendSec3a" gives 3, and "Test2_5" gives 2, so the caption names the referral
            // and not the single test.
            for (qsizetype i = p.size(); i < label.size() && label.at(i).isDigit(); ++i) number += label.at(i);
            // A label without a number loses the " %1", so that the marker is not shown to the
            // user.
            text = number.isEmpty() ? text.remove(QLatin1String(" %1")) : text.arg(number);
        }
        return text;
    }
    return {};
}

// Names the fields whose text would be cut on paper, in the order of the layout. It judges the
// texts now in the labels, so it has to run after fill; before that it would measure the
// placeholders.
QStringList TAmbListReport::shortenedFields() const
{
    QStringList out;
    for (const QString& name : data_) {
        const Element* e = form_.element(name);
        // A label that is switched off is not printed, so its text cannot be cut; this concerns
        // the referring doctor's labels outside specialist mode.
        if (!e || !e->enabled || report::printsWhole(*e)) continue;
        const QString caption = fieldCaption(name);
        // Several labels may share a caption, such as ConsSpec1 and ConsNum1, and the user should
        // see it once.
        if (!out.contains(caption)) out << caption;
    }
    return out;
}

void TAmbListReport::set(const char* label, const QString& text) { set(QLatin1String(label), text); }

// Setting goes by name, so the names here and in the layout form one contract: renaming a label in
// one place calls for the same change in the other.
void TAmbListReport::set(const QString& label, const QString& text)
{
    // A misspelt label would leave its placeholder on paper: that is a fault of the program, caught by the tests.
    Q_ASSERT(form_.element(label));
    form_.setText(label, text);
}

// Writes one row of previewSql into the labels, translating stored keys into codes through
// lookups. It clears the labels first, so the branches below can simply skip what is missing, and
// a second call leaves nothing of the first sheet. Names and codes are trimmed by str. The
// patient's EGN is printed when IDENT_NUM is empty; otherwise IDENT_NUM alone is.
void TAmbListReport::fill(const QVariantMap& row, AmbListLookups& lookups, bool isSpecialist)
{
    using namespace AmbListFormat;
    const auto v = [&](const char* column) { return row.value(QLatin1String(column)); };
    const auto s = [&](const char* column) { return str(v(column)); };
    // The prefix has to be one that the layout gave to date(). A missing date clears all three
    // groups.
    const auto putDate = [&](const QString& prefix, const QVariant& date) {
        const auto parts = dateParts(date);
        set(prefix + "Day", boxed(parts[0]));
        set(prefix + "Month", boxed(parts[1]));
        set(prefix + "Year", boxed(parts[2]));
    };
    const auto putCode = [&](const QString& prefix, const std::pair<QString, QString>& parts) {
        set(prefix + "a", boxed(parts.first));
        set(prefix + "b", boxed(parts.second));
    };
    // The column holds a key into the diagnosis table. Without a usable key no look-up is made,
    // and the empty code splits into two empty parts.
    const auto mkb = [&](const char* column) {
        const auto id = key(v(column));
        return diagnosisParts(id ? lookups.mkbCode(*id) : QString());
    };

    // Every data label starts empty: nothing of the layout's placeholders reaches the paper.
    for (const QString& name : data_) form_.setText(name, QString());

    // The patient.
    const QString ident = s("IDENT_NUM");
    set("PatIdentNum", boxed(ident));
    set("PatEgn", ident.isEmpty() ? boxed(s("EGN")) : QString());
    set("PatRzok", boxed(zeroPadded(v("LOC_RZOK"), 2)));
    QString region = s("HELT_REGION");
    // A region of one character gets a leading zero, "3" becoming "03"; an empty one is left
    // empty.
    if (region.size() == 1) region.prepend(QLatin1Char('0'));
    set("PatHealthRegion", boxed(region));
    set("PatLnch", check(v("EGN_ENCH")));
    putDate(QStringLiteral("PatBorn"), v("BORN_DATE"));
    // A patient without a country code is printed with "BG", so these boxes are filled on a
    // printed sheet in either case.
    const QString country = s("COUNTRY_NUM");
    set("PatCountry", boxed(country.isEmpty() ? QStringLiteral("BG") : country));
    // All three names have to be there. If one is missing, the line stays empty instead of showing
    // part of a name.
    const QString first = s("NAME"), second = s("SECOND_NAME"), family = s("FAMILI_NAME");
    set("PatNames", first.isEmpty() || second.isEmpty() || family.isEmpty()
                        ? QString()
                        : first + QLatin1Char(' ') + second + QLatin1Char(' ') + family);
    set("PatTown", s("TOWN"));
    set("PatStreet", s("STREET"));
    set("PatStreetNum", s("STREET_NUM"));
    set("PatComplex", s("HOUSE_COMPLEX"));
    set("PatBlock", s("BLOK"));
    set("PatEntrance", s("ENTRANCE"));
    set("PatFloor", wholeNumber(v("FLOOR")));
    set("PatApartment", wholeNumber(v("APARTMENT")));
    set("PatBadCondition", check(v("BAD_CONDITION")));

    // The doctor. A sheet saved while the substitute examined names the substitute, however the toolbar's flag
    // stands on the day it is printed again.
    set("DocRegNum", boxed(s("REG_PROFF_NUM")));
    set("DocUin", boxed(s("UNIC_DOC_ID")));
    // This flag governs all three substitute labels: when it is off they stay empty, even if the
    // doctor's row has REPLACE_DOC, CONTRACT_DOC or ZAM_DOC_UIN filled in.
    const bool substitute = check(v("CURRENT_ZAM_DOC")) == QLatin1String("x");
    set("DocSubstitute", substitute ? check(v("REPLACE_DOC")) : QString());
    set("DocHired", substitute ? check(v("CONTRACT_DOC")) : QString());
    set("DocSubstituteUin", substitute ? boxed(s("ZAM_DOC_UIN")) : QString());
    set("DocSpeciality", boxed(s("DOCT_CODE")));
    if (substitute) {
        // The substitute's name is stored in one column, title not included, while the doctor's
        // own is put together from two below. Both get the same title in front, and an empty name
        // gets none.
        const QString name = s("SEC_DOCNAME");
        set("DocName", name.isEmpty() ? QString() : QStringLiteral("Д-р ") + name);
    } else {
        const QString docFirst = s("DOC_NAME"), docFamily = s("DOC_FAM_NAME");
        set("DocName", docFirst.isEmpty() || docFamily.isEmpty()
                           ? QString()
                           : QStringLiteral("Д-р ") + docFirst + QLatin1Char(' ') + docFamily);
    }

    // The sheet line.
    set("SheetNum", boxed(zeroPadded(v("AMBULATLIST_NUM"), 6)));
    putDate(QStringLiteral("Sheet"), v("OBSERV_DATA"));
    const QVariant time = v("OBSERV_TIME");
    // The time may arrive as a time, a date with a time, or a text. A text has to be in the form
    // HH:mm:ss: "09:05:00" gives "09" and "05". Anything else is no valid time and leaves both
    // fields empty.
    QTime t = time.typeId() == QMetaType::QTime ? time.toTime()
              : time.typeId() == QMetaType::QDateTime ? time.toDateTime().time()
                                                      : QTime::fromString(str(time), QStringLiteral("HH:mm:ss"));
    set("SheetHour", t.isValid() ? boxed(t.toString(QStringLiteral("HH"))) : QString());
    set("SheetMinute", t.isValid() ? boxed(t.toString(QStringLiteral("mm"))) : QString());

    // The referral received.
    set("RefBlank", s("DOC_TYPE"));
    set("RefNum", boxed(s("OPL_NUM").mid(1, 6)));
    set("RefType", referralType(v("VISIT_TYPE")));
    putDate(QStringLiteral("Ref"), v("NAPOPLDATA"));
    // Set in both directions, not just switched off, so that a report filled again in the other
    // mode shows the right labels.
    for (const char* name : {"RefDocRegNum", "RefDocUin", "RefDocSpeciality"})
        form_.setEnabled(QLatin1String(name), isSpecialist);
    if (isSpecialist) {
        // Without a key, or when the key finds no doctor, the three labels keep the empty text set
        // at the start.
        if (const auto id = key(v("OPL_DOC_ID"))) {
            if (const auto doctor = lookups.referringDoctor(*id)) {
                set("RefDocRegNum", boxed(doctor->regNum));
                set("RefDocUin", boxed(doctor->uin));
                set("RefDocSpeciality", boxed(doctor->speciality));
            }
        }
    }
    set("RefSubstitute", check(v("ZAMESTVASH")));
    set("RefHired", check(v("NAET")));
    set("RefSubstituteUin", boxed(s("ZAM_UIN")));
    set("FirstVisitNum", boxed(zeroPadded(v("AMBLIST_FIRSTVISIT_NUM"), 6)));
    putDate(QStringLiteral("FirstVisit"), v("DATE_FIRST_VIS"));

    // The purpose of the visit.
    set("VisConsult", check(v("KONSULT_OBS")));
    set("VisProphylaxis", check(v("PROFILAKT_OBS")));
    // Both marks come from this one column, "02" for children's health and "01" for maternal
    // health, so at most one of them is set. The comparison is with the text, leading zero
    // included.
    const QString programme = s("COMMPROG_NUM");
    set("VisChildHealth", programme == QLatin1String("02") ? QStringLiteral("x") : QString());
    set("VisMaternal", programme == QLatin1String("01") ? QStringLiteral("x") : QString());
    set("VisGestation", boxed(wholeNumber(v("GESTAC_WEEK"))));
    set("VisAdult18", check(v("NOT_DISPANS_18")));
    set("VisRiskGroup", check(v("RISKGROUP")));
    set("VisDispensary", check(v("DISP_OBS")));
    set("VisHighSpec", check(v("VSD")));
    set("VisHighSpecHospital", QString());
    set("VisHighSpecOutpatient", QString());
    set("VisHospitalPrescription", check(v("RECEPT_HOSPIT")));
    set("VisWorkExpertise", check(v("WORK_EKSPERT")));
    set("VisTelk", check(v("TELK_EKSPERT")));

    // The kind of examination.
    const QString primary = QStringLiteral("първичен"), secondary = QStringLiteral("вторичен");
    // The sub-kinds are stored as Bulgarian words and compared as such. An office visit has to
    // match exactly; a home visit also counts as secondary when more words follow, and a home
    // sub-kind that matches neither is printed by name in KindHomeOther.
    const QString office = s("AMB_OBS_SUB"), home = s("DOM_OBS_SUB");
    set("KindAmbulatory", check(v("AMBULAT_OBS")));
    set("KindAmbPrimary", office == primary ? QStringLiteral("x") : QString());
    set("KindAmbSecondary", office == secondary ? QStringLiteral("x") : QString());
    set("KindHome", check(v("DOMASH_OBS")));
    set("KindHomePrimary", home == primary ? QStringLiteral("x") : QString());
    // The window stores "вторичен" for a secondary home visit; "вторичен активен" and "вторичен пасивен" come from
    // elsewhere. All of them are secondary visits.
    const bool homeSecondary = home == secondary || home.startsWith(secondary + QLatin1Char(' '));
    set("KindHomeSecondary", homeSecondary ? QStringLiteral("x") : QString());
    set("KindHomeOther", home.isEmpty() || home == primary || homeSecondary ? QString() : home);
    set("KindIncident", check(v("INCIDENT_VISIT")));

    // The diagnoses.
    set("DiagLeadText", s("LEADING_DIAG"));
    putCode(QStringLiteral("DiagLead1"), mkb("LEAD_MKB"));
    putCode(QStringLiteral("DiagLead2"), mkb("SEC_LEAD_MKB"));
    for (int n = 1; n <= 4; ++n) {
        // The column names are built from the row number: for n = 3, ATTEND_ILL_3, ATTEND_MKB_3
        // and ATTEND_SECMKB_3 go to DiagAttendText3, DiagAttend3 and DiagAttendSec3.
        const QByteArray ill = "ATTEND_ILL_" + QByteArray::number(n);
        const QByteArray code = "ATTEND_MKB_" + QByteArray::number(n);
        const QByteArray sec = "ATTEND_SECMKB_" + QByteArray::number(n);
        set(QStringLiteral("DiagAttendText%1").arg(n), s(ill.constData()));
        putCode(QStringLiteral("DiagAttend%1").arg(n), mkb(code.constData()));
        putCode(QStringLiteral("DiagAttendSec%1").arg(n), mkb(sec.constData()));
    }

    // The immunisations: three codes, then the tuberculin test.
    const auto immun = [&](const char* column) {
        // The columns do not run in the order of the boxes: IMMUNTYPE_ID2 holds the tuberculin
        // test, so the third code comes from IMMUNTYPE_ID3.
        const auto id = key(v(column));
        return boxed(id ? lookups.immunisationCode(*id).trimmed() : QString());
    };
    set("Immun1", immun("IMMUNTYPE_ID"));
    set("Immun2", immun("IMMUNTYPE_ID1"));
    set("Immun3", immun("IMMUNTYPE_ID3"));
    set("ImmunMantoux", immun("IMMUNTYPE_ID2"));

    // The documents issued.
    set("IssConsult", check(v("CONSULT_SIMP")));
    // Listed by hand because the columns numbered 3 and 4 belong to the highly specialised
    // referrals below: slots 1 to 4 of the form read columns 1, 2, 5 and 6.
    const struct {
        const char* speciality;
        const char* number;
    } consultations[] = {{"SIMP_NUM_1", "MED_NAP_1"}, {"SIMP_NUM_2", "MED_NAP_2"}, {"SIMP_NUM_5", "MED_NAP_5"},
                         {"SIMP_NUM_6", "MED_NAP_6"}};
    for (int i = 0; i < 4; ++i) {
        set(QStringLiteral("ConsSpec%1").arg(i + 1), boxed(zeroPadded(v(consultations[i].speciality), 2)));
        set(QStringLiteral("ConsNum%1").arg(i + 1), boxed(zeroPadded(v(consultations[i].number), 6)));
    }

    set("IssHighSpec", check(v("VSD_NAP")));
    const struct {
        const char* speciality;
        const char* number;
        const char* link;
    } highSpec[] = {{"SIMP_NUM_3", "MED_NAP_3", "VSD_NAP1_ID"}, {"SIMP_NUM_4", "MED_NAP_4", "VSD_NAP2_ID"}};
    for (int i = 0; i < 2; ++i) {
        set(QStringLiteral("HsSpec%1").arg(i + 1), boxed(zeroPadded(v(highSpec[i].speciality), 2)));
        set(QStringLiteral("HsNum%1").arg(i + 1), boxed(zeroPadded(v(highSpec[i].number), 6)));
        // The speciality and the number are in the sheet's own row, while the activity's code is
        // reached through this link. Without it the code boxes stay empty and the other two are
        // still printed.
        const auto id = key(v(highSpec[i].link));
        putCode(QStringLiteral("HsCode%1").arg(i + 1), highSpecParts(id ? lookups.highSpecCode(*id) : QString()));
    }

    set("IssTests", check(v("OBSERV_YN")));
    for (int n = 1; n <= 5; ++n) {
        const QByteArray number = "NAP_OBSERV_" + QByteArray::number(n);
        const QByteArray link = "OBS_MED_NAP" + QByteArray::number(n) + "_ID";
        set(QStringLiteral("TestNum%1").arg(n), boxed(zeroPadded(v(number.constData()), 6)));
        const auto id = key(v(link.constData()));
        // The referral's number was set above and stays; without a link its six codes remain
        // empty.
        if (!id) continue;
        const auto tests = lookups.tests(*id);
        for (int k = 1; k <= 6; ++k) {
            const QString packet = tests[k - 1].packet.trimmed(), sub = tests[k - 1].sub.trimmed();
            // A test is printed when both halves of its code are there. One that lacks a half is
            // skipped, and its place stays empty: the tests after it do not move up.
            if (packet.isEmpty() || sub.isEmpty()) continue;
            // Each half has two boxes, so two characters of each are taken. With k = 1 the first
            // entry of the array goes to Test1_1a and Test1_1b for the first referral.
            putCode(QStringLiteral("Test%1_%2").arg(n).arg(k), {packet.left(2), sub.left(2)});
        }
    }

    // There is no flag for this document: the mark follows from the number being there. The number
    // is padded as text, "123" becoming "000123", and a longer one is not cut.
    const QString talon = s("LKK_NUM");
    set("IssMeTalon", talon.isEmpty() ? QString() : QStringLiteral("x"));
    set("MeTalonNum", talon.isEmpty() ? QString() : boxed(talon.rightJustified(6, QLatin1Char('0'))));
    set("IssTelk", check(v("TALONTELK")));
    set("IssHospital", check(v("HOSPITALIZ")));

    set("IssSickLeave", check(v("ILL_LIST")));
    set("SickNum", wholeNumber(v("HOSPLIST_NUM")));
    set("SickDays", boxed(wholeNumber(v("NUMHOSP_DAY"))));
    putCode(QStringLiteral("SickMkb"), mkb("HOSPIT_MKB"));
    // Joins the parts with points for the framed date fields, which have no boxes. An empty first
    // part means no valid date, and the test keeps lone points off the paper.
    const auto asText = [](const QVariant& date) {
        const auto parts = dateParts(date);
        return parts[0].isEmpty() ? QString() : parts[0] + QLatin1Char('.') + parts[1] + QLatin1Char('.') + parts[2];
    };
    set("SickFrom", asText(v("BOLLNICH_OT")));
    set("SickTo", asText(v("BOLLNICH_DO")));
    set("SickFirst", check(v("FIRSTLIST")));
    set("SickContinued", check(v("SECONDLIST")));

    set("IssPrescription", check(v("RECEPT_VISIT")));
    set("PrescriptionKind", s("RECEPTTYPE"));
    // Here too the mark follows from the number and not from a flag of its own. The number is
    // boxed as it is stored, without padding.
    const QString book = s("RCBOOK_NUM");
    set("IssRpBook", book.isEmpty() ? QString() : QStringLiteral("x"));
    set("RpBookNum", boxed(book));
    set("IssFastNotice", check(v("FASTIZVEST")));
    set("IssEpicrisis", check(v("EPIKRIZ")));

    // The long texts.
    set("TextAnamnesis", s("ANAMNEZA"));
    set("TextStatus", s("REAL_CONDIT"));
    set("TextTests", s("OBSERV_DESCR"));
    set("TextTherapy", s("TERAPY"));

    // The procedures.
    for (int n = 1; n <= 4; ++n) {
        const QByteArray text = "PROCED_SIMP_" + QByteArray::number(n);
        const QByteArray link = "C_SIMP_" + QByteArray::number(n) + "_ID";
        set(QStringLiteral("ProcText%1").arg(n), s(text.constData()));
        // The text and the code are independent: a procedure described in words alone is printed
        // with empty code boxes.
        const auto id = key(v(link.constData()));
        set(QStringLiteral("ProcCode%1").arg(n), boxed(procedureCode(id ? lookups.procedureCode(*id) : QString())));
    }
}

// -------------------------------------------------------------------------------------------------------------
// Reading the sheet

QString TAmbListReport::previewSql()
{
    // The left joins keep the sheet's row even when its patient, doctor or speciality is not
    // found, so load fails just for a missing sheet. The doctor's names get aliases because the
    // patient's table has SECOND_NAME and FAMILI_NAME too, and fill reads the row by column name.
    return QStringLiteral(
        "SELECT a.*, "
        "p.EGN, p.IDENT_NUM, p.LOC_RZOK, p.HELT_REGION, p.EGN_ENCH, p.BORN_DATE, p.COUNTRY_NUM, p.NAME, "
        "p.SECOND_NAME, p.FAMILI_NAME, p.TOWN, p.STREET, p.STREET_NUM, p.HOUSE_COMPLEX, p.BLOK, p.ENTRANCE, "
        "p.FLOOR, p.APARTMENT, p.BAD_CONDITION, "
        "d.REG_PROFF_NUM, d.UNIC_DOC_ID, d.REPLACE_DOC, d.CONTRACT_DOC, d.ZAM_DOC_UIN, d.SEC_DOCNAME, "
        "d.FIRST_NAME AS DOC_NAME, d.SECOND_NAME AS DOC_SEC_NAME, d.FAMILI_NAME AS DOC_FAM_NAME, "
        "c.DOCT_CODE "
        "FROM AMBULATLIST a "
        "LEFT JOIN PATIENT p ON p.PATIENT_ID = a.PATIENT_ID "
        "LEFT JOIN DOCTORS d ON d.PROFF_ID = a.DOC_ID "
        "LEFT JOIN CODEDOCTORS c ON c.DOCT_ID = d.SIMP_ID "
        "WHERE a.AMBULLIST_ID = ?");
}

namespace {

// The look-ups of one print, in the print's read transaction; every key travels as a parameter.
class DbAmbListLookups : public AmbListLookups {
public:
    // Keeps references alone, so the database and the transaction have to outlive the object; load
    // declares it after the transaction for that reason.
    DbAmbListLookups(db::Database& db, db::Transaction& tra) : db_(db), tra_(tra) {}

    std::optional<ReferringDoctor> referringDoctor(int oplId) override
    {
        const auto r = rows("SELECT REG_PROFF_NUM, UNIC_PROFF_NUM, CODE_SIMP FROM OPL WHERE PROFF_ID = ?", oplId);
        // No row is told apart from a row with empty columns, so that fill can skip the three
        // labels.
        if (r.empty()) return std::nullopt;
        return ReferringDoctor{str(r[0].value(0)), str(r[0].value(1)), str(r[0].value(2))};
    }
    QString mkbCode(int id) override { return one("SELECT MKB_CODE FROM MKB_CODE WHERE MKB_ID = ?", id); }
    QString immunisationCode(int id) override
    {
        return one("SELECT IMMUNPROG_CODE FROM CODEIMMUNIZATIONS WHERE IMMUNPROG_ID = ?", id);
    }
    QString procedureCode(int id) override
    {
        return one("SELECT PROCEDURE_CODE FROM CODEPROCEDURE WHERE PROCEDURE_ID = ?", id);
    }
    QString highSpecCode(int id) override { return one("SELECT OBS_VSDCODE FROM NAP_TO_VSD WHERE VSD_NAP_ID = ?", id); }
    std::array<TestCode, 6> tests(int referralId) override
    {
        // Fetches all six tests of a referral in one query. The sub-codes are selected first and
        // the packet codes second, and the loop below relies on that order; the left joins keep
        // the row when a referral has fewer than six tests.
        const auto r = rows("SELECT m.OBS_SUB_CODE1, m.OBS_SUB_CODE2, m.OBS_SUB_CODE3, m.OBS_SUB_CODE4, "
                            "m.OBS_SUB_CODE5, m.OBS_SUB_CODE6, "
                            "p1.OBSERV_CODE, p2.OBSERV_CODE, p3.OBSERV_CODE, p4.OBSERV_CODE, p5.OBSERV_CODE, "
                            "p6.OBSERV_CODE "
                            "FROM MEDNAPRAVL m "
                            "LEFT JOIN CODEOBSERVPACKET p1 ON p1.OBSERV_ID = m.OBSERV_ID1 "
                            "LEFT JOIN CODEOBSERVPACKET p2 ON p2.OBSERV_ID = m.OBSERV_ID2 "
                            "LEFT JOIN CODEOBSERVPACKET p3 ON p3.OBSERV_ID = m.OBSERV_ID3 "
                            "LEFT JOIN CODEOBSERVPACKET p4 ON p4.OBSERV_ID = m.OBSERV_ID4 "
                            "LEFT JOIN CODEOBSERVPACKET p5 ON p5.OBSERV_ID = m.OBSERV_ID5 "
                            "LEFT JOIN CODEOBSERVPACKET p6 ON p6.OBSERV_ID = m.OBSERV_ID6 "
                            "WHERE m.NAP_ID = ?",
                            referralId);
        // Starts as six empty entries, which fill skips, so an unknown referral prints no codes
        // and needs no special case.
        std::array<TestCode, 6> out{};
        if (r.empty()) return out;
        // Columns 0 to 5 hold the sub-codes and 6 to 11 the packet codes: for k = 2 the packet is
        // column 8 and the sub-code column 2.
        for (int k = 0; k < 6; ++k) out[k] = TestCode{str(r[0].value(6 + k)), str(r[0].value(k))};
        return out;
    }

private:
    // Runs a query with a single key inside the print's transaction and returns the rows by value,
    // so nothing refers to the query once it is gone.
    std::vector<QVariantList> rows(const char* sql, int keyValue)
    {
        db::Query q(db_, tra_);
        q.setSql(QLatin1String(sql));
        q.setParams({keyValue});
        q.open();
        return q.fetchAll();
    }
    QString one(const char* sql, int keyValue)
    {
        const auto r = rows(sql, keyValue);
        // A key without a row and a null code both give an empty text, which the format rules turn
        // into empty boxes.
        return r.empty() ? QString() : str(r[0].value(0));
    }

    db::Database& db_;
    db::Transaction& tra_;
};

}  // namespace

// Reads and fills in one go: the sheet's row and each code that fill looks up come from the same
// transaction. False means that the sheet was not found, and then the labels have not been
// touched, so a new report still shows its placeholders and should not be printed.
bool TAmbListReport::load(db::Database& db, int sheetId, bool isSpecialist)
{
    db::Transaction AmbRepTran(db, db::TransactionParams::report());
    QVariantMap row = db::firstRow(AmbRepTran, previewSql(), {sheetId});
    if (row.isEmpty()) return false;
    DbAmbListLookups lookups(db, AmbRepTran);
    fill(row, lookups, isSpecialist);
    // The commit comes after fill, because fill still queries through lookups in this transaction.
    AmbRepTran.commit();
    return true;
}

}  // namespace quorvel
