/*
 * Lays out the two pages of the drug protocol as positioned elements of a report form: printed
 * captions, lines and boxes, plus named elements that stay empty until the print fills them. Each
 * page's constructor builds its whole form through the Draw helper, which holds the form by
 * reference. The drug lines go through one function, with element names for the doctor's proposal
 * and without names for the commission's section. No protocol data is read here, so the element
 * names are the link to the code that fills the page.
 */
#include "prescriptions/ProtocolReport.h"

#include "prescriptions/SampleMark.h"

namespace quorvel {

namespace {

using report::FontStyle;

// Box labels take their start and pitch from this width, so the characters move with the boxes;
// the positions of the texts beside the boxes are fixed numbers and would not follow a change.
constexpr double kCell = 5.0;    // width of one box of a boxed field
constexpr double kCellH = 6.0;

// Draws the fixed texts, lines and boxes of a page at millimetre positions.
class Draw {
public:
    explicit Draw(report::ReportForm& f) : f_(f) {}

    // The height follows from the type size: a point is about 0.3528 mm, a line takes 1.3 times
    // the size and 0.8 mm is spare, so 8 pt gives about 4.5 mm. The returned reference lets the
    // caller adjust wrapping, height or font.
    report::Element& text(double x, double y, double w, const QString& t, double pt = 8, bool bold = false,
                          Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter, const QString& name = {})
    {
        FontStyle font;
        font.pointSize = pt;
        font.bold = bold;
        return f_.addText(name, QRectF(x, y, w, pt * 0.3528 * 1.3 + 0.8), t, font, align);
    }
    // A note in small type under a line.
    report::Element& note(double x, double y, double w, const QString& t, double pt = 6)
    {
        return text(x, y, w, t, pt, false, Qt::AlignHCenter | Qt::AlignVCenter);
    }
    void rule(double x1, double y1, double x2, double y2, double width = 0.2)
    {
        f_.addRule(QString(), QPointF(x1, y1), QPointF(x2, y2), width);
    }
    // A data field: a text element with a name, empty until the print fills it.
    report::Element& field(const char* name, double x, double y, double w, double pt = 9, bool bold = false)
    {
        // The print finds the element by this name, so a rename here has to be made there too.
        report::Element& e = text(x, y, w, QString(), pt, bold, Qt::AlignLeft | Qt::AlignVCenter, QLatin1String(name));
        e.minPointSize = 6;
        return e;
    }
    // A row of boxes; a named label over it takes the spaced text (one character and one blank a box), each
    // character in the middle of its box.
    void boxes(const char* name, double x, double y, int cells, const QString& fixed = {})
    {
        // The frame is one element divided into cells: ten boxes are a single box 50 mm wide.
        report::Element& b = f_.addBox(QString(), QRectF(x, y, cells * kCell, kCellH), 0.25);
        b.cells = cells;
        FontStyle font;
        font.pointSize = 11;
        // A null name gives an unnamed label that keeps its fixed text, as the country boxes do
        // with "B G".
        const QString label = name ? QLatin1String(name) : QString();
        report::Element& t =
            f_.addText(label, QRectF(x + kCell / 4, y, cells * kCell, kCellH), fixed, font, Qt::AlignLeft | Qt::AlignVCenter);
        // Half a box per character: the label starts 1.25 mm in and a character takes 2.5 mm, so
        // the first is centred at 2.5 mm and, after the blank, the second at 7.5 mm. Text without
        // the blanks would put two characters in a box.
        t.pitchMm = kCell / 2;
    }

private:
    report::ReportForm& f_;
};

// The three lines of one drug: its fund code in boxes, the description line, the doses, the period and the total.
struct DrugNames {
    // Element names of one drug block. A null pointer leaves out the data field, while its caption
    // and line are still drawn; for the code, the boxes stay and only their label is unnamed.
    const char *code, *description, *day, *month, *period, *total;
};

// Draws one block from y down. The code boxes and the description take the first 10.5 mm and the
// doses the row below, which ends near y + 15, so blocks placed 16.5 mm apart do not touch.
void drugBlock(Draw& d, double y, const DrugNames& n)
{
    d.text(10, y, 18, QStringLiteral("Код НЗОК"));
    d.boxes(n.code, 28, y, 5);
    // The boxes end at 28 + 5 x 5 = 53 mm; the description line starts at 58 and runs to the right
    // edge at 200.
    d.rule(58, y + kCellH, 200, y + kCellH, 0.15);
    if (n.description) d.field(n.description, 58, y + 0.5, 142, 8);
    d.note(58, y + kCellH + 0.3, 142,
           QStringLiteral("(търговско наименование на продукта; лекарствена форма, количество на лекарственото "
                          "вещество, брой в една опаковка)"),
           5.5);
    // The note above ends near y + 9.6, so the dose row cannot move up by more than about 1 mm.
    const double y2 = y + 10.5;
    d.text(10, y2, 31, QStringLiteral("дневна/седмична доза:"));
    d.rule(41, y2 + 4, 78, y2 + 4, 0.15);
    if (n.day) d.field(n.day, 41, y2, 37, 8);
    d.text(80, y2, 21, QStringLiteral("месечна доза:"));
    d.rule(101, y2 + 4, 132, y2 + 4, 0.15);
    if (n.month) d.field(n.month, 101, y2, 31, 8);
    d.text(134, y2, 14, QStringLiteral("за срок от"));
    d.rule(148, y2 + 4, 166, y2 + 4, 0.15);
    if (n.period) d.field(n.period, 148, y2, 18, 8).enabled = false;  // switched on for a drug the protocol holds
    d.text(167, y2, 10, QStringLiteral("месеца"));
    d.rule(178, y2 + 4, 200, y2 + 4, 0.15);
    if (n.total) d.field(n.total, 178, y2, 22, 8);
}

}  // namespace

// Positions are absolute, so moving one section does not shift those after it. The form is
// constructed before this body runs, which lets Draw keep a reference to it.
TLekProtRep::TLekProtRep() : form_(report::PaperSize::A4, report::Orientation::Portrait)
{
    Draw d(form_);
    // 1. Head.
    d.boxes("QRLabel1", 10, 8, 10);
    d.note(10, 14.3, 50, QStringLiteral("ЕГН(ЛНЧ) на пациента"));
    d.text(10, 19, 14, QStringLiteral("РЗОК N:"));
    d.boxes("QRLabel2", 24, 19, 2);
    d.text(36, 19, 20, QStringLiteral("здравен район"));
    d.boxes("QRLabel3", 56, 19, 2);
    d.boxes(nullptr, 72, 19, 2, QStringLiteral("B G"));
    d.note(68, 25.3, 20, QStringLiteral("код държава"));
    d.boxes("QRLabel5", 140, 8, 10);
    d.note(140, 14.3, 50, QStringLiteral("рег. номер на лечебно заведение"));
    d.text(110, 19, 8, QStringLiteral("ДА"), 9, true);
    d.text(119, 17.5, 20, QStringLiteral("Договор с"), 7);
    d.text(119, 21, 20, QStringLiteral("РЗОК"), 7);
    d.boxes("QRLabel6", 140, 19, 10);
    d.note(140, 25.3, 50, QStringLiteral("УИН на лекаря - специалист  "));

    // 2. Patient and doctor.
    d.text(10, 31, 60, QStringLiteral("Идентификационен номер"), 8, true);
    d.field("QRDBText1", 10, 36, 30);
    d.field("QRDBText2", 41, 36, 30);
    d.field("QRDBText3", 72, 36, 33);
    d.rule(10, 40.5, 105, 40.5, 0.15);
    d.note(10, 40.8, 95, QStringLiteral("(име, презиме, фамилия по документ за самоличност)"));
    d.text(10, 45, 20, QStringLiteral("Адрес: гр.(с)"));
    d.field("QRDBText4", 30, 45, 75);
    d.text(10, 50, 6, QStringLiteral("Ул."));
    d.field("QRDBText5", 16, 50, 62);
    d.text(79, 50, 5, QStringLiteral("N:"));
    d.field("QRDBText6", 84, 50, 21);
    d.text(10, 55, 6, QStringLiteral("Жк."));
    d.field("QRDBText7", 16, 55, 32);
    d.text(49, 55, 5, QStringLiteral("Бл."));
    d.field("QRDBText8", 54, 55, 12);
    d.text(67, 55, 4, QStringLiteral("вх"));
    d.field("QRDBText9", 71, 55, 8);
    d.text(80, 55, 4, QStringLiteral("ет"));
    d.field("QRDBText10", 84, 55, 8);
    d.text(93, 55, 4, QStringLiteral("ап"));
    d.field("QRDBText11", 97, 55, 8);
    d.text(10, 60, 13, QStringLiteral("Възраст"));
    d.field("QRLabel4", 23, 60, 14);
    d.text(39, 60, 6, QStringLiteral("Пол"));
    d.field("QRDBText12", 45, 60, 10);
    d.text(57, 60, 24, QStringLiteral("рец. книжка No."));
    d.field("QRLabel14", 81, 60, 24);
    d.field("QRDBText14", 112, 36, 29);
    d.field("QRDBText15", 142, 36, 29);
    d.field("QRDBText16", 172, 36, 28);
    d.rule(112, 40.5, 200, 40.5, 0.15);
    d.note(112, 40.8, 88, QStringLiteral("(име и фамилия на лекаря)"));
    d.field("QRDBText17", 112, 47, 88);
    d.field("QRDBText18", 112, 52, 88);
    d.rule(112, 56.5, 200, 56.5, 0.15);
    d.note(112, 56.8, 88, QStringLiteral("(наименование на лечебното заведение и адрес)"));

    // 3. Title, number, date and period.
    d.text(10, 67, 190, QStringLiteral("ПРОТОКОЛ ЗА ПРЕДПИСВАНЕ НА ЛЕКАРСТВА, ЗАПЛАЩАНИ ОТ НЗОК/РЗОК"), 12, true,
           Qt::AlignHCenter | Qt::AlignVCenter);
    d.text(10, 75, 8, QStringLiteral("No."), 9, true);
    d.field("QRDBText19", 18, 75, 30, 10, true);
    d.text(55, 73.5, 15, QStringLiteral("дата на"), 7);
    d.text(55, 77, 15, QStringLiteral("издаване"), 7);
    // Day, month and year are separate labels, each filled on its own: two, two and four boxes
    // from 70, 82 and 94 mm, with 2 mm between the groups.
    d.boxes("QRLabel100", 70, 74.5, 2);
    d.boxes("QRLabel101", 82, 74.5, 2);
    d.boxes("QRLabel102", 94, 74.5, 4);
    d.text(125, 73.5, 8, QStringLiteral("за"), 7);
    d.text(125, 77, 10, QStringLiteral("срок :"), 7);
    d.field("QRDBText21", 136, 75, 40, 10);
    d.text(177, 75, 23, QStringLiteral("брой месеци"), 7);

    // 4. The proposal and the diagnosis.
    d.text(10, 83, 190, QStringLiteral("Предложение на експертна комисия или специалист по профила на заболяването"), 8, true);
    d.text(10, 89, 35, QStringLiteral("КЛИНИЧНА ДИАГНОЗА"), 8, true);
    d.field("QRDBText22", 45, 89, 100, 8);
    d.rule(45, 93.5, 145, 93.5, 0.15);
    d.text(150, 89, 9, QStringLiteral("МКБ"), 8, true);
    // Three boxes end at 174 mm, the printed point follows, and two boxes start at 178. The point
    // is fixed text, so the two filled parts must not contain it.
    d.boxes("QRLabel104", 159, 88.5, 3);
    d.text(174.5, 88.5, 3, QStringLiteral("."), 11, true);
    d.boxes("QRLabel105", 178, 88.5, 2);

    // 5. The therapy: three drugs and the total.
    d.text(10, 97, 190, QStringLiteral("УТОЧНЕНА ТЕРАПИЯ (вид, схема и срок на лечение)"), 8, true);
    // Names in the order of DrugNames: code, description, day, month, period, total. The totals
    // are numbered apart from the other fields of their drug, so they cannot be derived by
    // counting on.
    const DrugNames drugs[3] = {
        {"QRLabel8", "QRLabel9", "QRDBText24", "QRDBText25", "QRDBText26", "QRDBText13"},
        {"QRLabel10", "QRLabel11", "QRDBText27", "QRDBText28", "QRDBText29", "QRDBText33"},
        {"QRLabel12", "QRLabel13", "QRDBText30", "QRDBText31", "QRDBText32", "QRDBText34"},
    };
    // The blocks start at 102, 118.5 and 135 mm, and the third ends at 151.5, just above the total
    // line at 152. A change of the 16.5 mm step has to be made in the rectangle below as well.
    for (int i = 0; i < 3; ++i) drugBlock(d, 102 + i * 16.5, drugs[i]);
    samplemark::add(form_, 0, QRectF(10, 102, 190, 3 * 16.5));
    d.text(10, 152, 85, QStringLiteral("Общо количество за срока на действие на протокола"), 8, true);
    d.field("QRDBText35", 96, 152, 104, 8);
    d.rule(96, 156.5, 200, 156.5, 0.15);

    // 6. Controls and signatures.
    d.text(10, 160, 75, QStringLiteral("Предложение за срокове за контролни прегледи"));
    d.rule(85, 164, 200, 164, 0.15);
    d.text(10, 168, 55, QStringLiteral("Председател на експертна комисия:"));
    d.rule(65, 172, 120, 172, 0.15);
    d.note(60, 172.3, 65, QStringLiteral("(подпис и печат на лечебно заведение)"));
    d.text(130, 168, 25, QStringLiteral("Лекуващ лекар:"));
    d.rule(155, 172, 200, 172, 0.15);
    d.note(150, 172.3, 50, QStringLiteral("(подпис и личен печат)"));

    // 7. The commission's section, printed empty.
    d.rule(10, 178, 200, 178, 0.4);
    d.text(10, 180, 190, QStringLiteral("РЕШЕНИЕ НА КОМИСИЯ ЗА ЕКСПЕРТИЗА КЪМ ЦУ НА НЗОК И РЗОК"), 10, true,
           Qt::AlignHCenter | Qt::AlignVCenter);
    d.text(10, 187, 20, QStringLiteral("ПРОТОКОЛ"), 9, true);
    d.text(31, 187, 7, QStringLiteral("No."), 9, true);
    d.rule(38, 191, 60, 191, 0.15);
    d.text(62, 187, 18, QStringLiteral("комисия No."));
    d.rule(80, 191, 95, 191, 0.15);
    d.text(98, 187, 25, QStringLiteral("дата на издаване"));
    // These boxes have no names, so the print cannot address them; they stay empty for the entry
    // the note below describes.
    d.boxes(nullptr, 123, 186.5, 2);
    d.boxes(nullptr, 134, 186.5, 2);
    d.boxes(nullptr, 145, 186.5, 4);
    d.note(123, 192.8, 42, QStringLiteral("(вписва се от РЗОК)"));
    d.text(168, 187, 4, QStringLiteral("за"));
    d.text(172, 187, 8, QStringLiteral("срок"));
    d.rule(180, 191, 188, 191, 0.15);
    d.text(188, 187, 15, QStringLiteral("брой месеци"), 6);
    d.text(10, 197, 190, QStringLiteral("Уточнена терапия (вид, схема и срок на лечение)"), 8, true);
    // The same block without names, at 202, 218.5 and 235 mm: the captions, boxes and lines of the
    // proposal, with nothing for the print to fill.
    for (int i = 0; i < 3; ++i) drugBlock(d, 202 + i * 16.5, {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr});
    d.text(10, 252, 85, QStringLiteral("Общо количество за срока на действие на протокола"), 8, true);
    d.rule(96, 256.5, 200, 256.5, 0.15);
    // 8. Nothing more on this page.
}

// Copies the form out of a temporary page. The copy is complete before the temporary is destroyed
// at the end of the statement, and the caller owns it.
std::unique_ptr<report::ReportForm> TLekProtRep::blank()
{
    return std::make_unique<report::ReportForm>(TLekProtRep().form());
}

// The elements of this page have no names, so it looks the same for each protocol.
TSecLekPQuR::TSecLekPQuR() : form_(report::PaperSize::A4, report::Orientation::Portrait)
{
    Draw d(form_);
    d.text(10, 10, 75, QStringLiteral("Предложение за срокове за контролни прегледи"));
    d.rule(85, 14, 200, 14, 0.15);
    // Italic is not a parameter of text(), so it is set on the returned element.
    report::Element& remark = d.text(
        10, 17, 190,
        QStringLiteral("Заб.: Комисия N: - номерът съвпада с номера на  РЗОК; за ЦУ на НЗОК номерът е \"30\""), 7);
    remark.font.italic = true;
    d.text(10, 24, 20, QStringLiteral("Становище:"), 8, true);
    for (double y : {29.0, 35.0, 41.0}) d.rule(30, y, 200, y, 0.15);
    d.text(10, 47, 45, QStringLiteral("Председател на комисия:"));
    d.rule(50, 51, 110, 51, 0.15);
    d.note(50, 51.3, 60, QStringLiteral("(подпис и печат на НЗОК/РЗОК)"));
    d.text(10, 57, 30, QStringLiteral("Външен експерт:"));
    d.rule(50, 61, 110, 61, 0.15);
    d.note(50, 61.3, 60, QStringLiteral("(фамилия и подпис)"));
    d.text(10, 67, 90, QStringLiteral("Заверка от РЗОК при получена заповед от НЗОК:"), 8, true);
    d.text(10, 73, 50, QStringLiteral("Председател на комисия в РЗОК:"));
    d.rule(60, 77, 110, 77, 0.15);
    d.note(60, 77.3, 50, QStringLiteral("(подпис и печат на НЗОК/РЗОК)"));
    d.text(125, 45, 25, QStringLiteral("Членове"), 8, true);
    // Counting from 1 makes the index the printed number and keeps the rows, at 52, 59, 66 and 73
    // mm, below the heading at 45.
    for (int m = 1; m <= 4; ++m) {
        const double y = 45 + m * 7.0;
        d.text(125, y, 5, QString::number(m));
        d.rule(131, y + 4, 180, y + 4, 0.15);
        d.text(182, y, 18, QStringLiteral("подпис"), 7);
    }
    // Six equal blocks in which the pharmacies record what they dispensed.
    for (int b = 0; b < 6; ++b) {
        // The remainder picks the column and the integer quotient the row: block 3 is at x = 106,
        // y = 154. The right column ends at 200 mm, and the last row at 220 + 64 = 284 mm of the
        // 297 mm of A4.
        const double x = 10 + (b % 2) * 96.0, y = 88 + (b / 2) * 66.0, w = 94.0;
        form_.addBox(QString(), QRectF(x, y, w, 64), 0.3);
        d.text(x + 2, y + 2, 25, QStringLiteral("АПТЕКА"), 9, true);
        d.rule(x + 20, y + 6, x + w - 2, y + 6, 0.15);
        d.text(x + 2, y + 8, 30, QStringLiteral("рег. N: в РЗОК"));
        d.rule(x + 27, y + 12, x + 55, y + 12, 0.15);
        d.text(x + 57, y + 8, 30, QStringLiteral("дата на отпускане"), 7);
        d.rule(x + 57, y + 16, x + w - 2, y + 16, 0.15);
        for (int l = 0; l < 3; ++l) {
            // The lines start 18, 27 and 36 mm down the block; the note of the last one ends just
            // above the explanation at 45 mm.
            const double ly = y + 18 + l * 9.0;
            d.text(x + 2, ly, 18, QStringLiteral("Отпуснато: "));
            d.boxes(nullptr, x + 20, ly - 0.5, 5);
            d.rule(x + 47, ly + 5, x + w - 2, ly + 5, 0.15);
            d.note(x + 20, ly + 5.6, 25, QStringLiteral("код НЗОК"), 5.5);
        }
        report::Element& n = d.note(
            x + 2, y + 45, w - 4,
            QStringLiteral("(код, търговско наименование на продукта; лекарствена форма, количество на лекарственото "
                           "вещество, брой в една опаковка)"),
            5.5);
        // text() allows for a single line, about 3.3 mm at 5.5 pt. The 5 mm make room for a
        // wrapped second line and still end above the signature row at 53 mm.
        n.wordWrap = true;
        n.rect.setHeight(5);
        d.text(x + 2, y + 53, 16, QStringLiteral("Отпуснал:"));
        d.rule(x + 20, y + 57, x + w - 2, y + 57, 0.15);
        d.note(x + 20, y + 57.5, w - 22, QStringLiteral("(подпис и печат на аптеката)"));
    }
}

}  // namespace quorvel
