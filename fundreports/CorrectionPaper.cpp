/*
 * Lays out the correction page by moving a vertical position y, in millimetres, down the sheet and
 * adding named texts, frames and rules to a ReportForm. Static tables tie each printed line to a
 * grid row and to the names of its value elements, while the cell helper draws the frame with its
 * text and the at helper reads the grid. The build method prints the heading and the capitation
 * table, sends y through referralTable twice, and continues with the footer from the position it
 * gets back. Grid values are printed as they come, without sums or checks.
 */
#include "fundreports/CorrectionPaper.h"

namespace quorvel::fundreports {

using report::Element;
using report::FontStyle;
using report::ReportForm;

namespace {

// The edges of the printed area in millimetres: 190 of the 210 of an A4 sheet, with 10 free on
// both sides.
constexpr double kLeft = 10;
constexpr double kRight = 200;

FontStyle font(double size, bool bold = false, bool italic = false)
{
    FontStyle f;
    f.pointSize = size;
    f.bold = bold;
    f.italic = italic;
    return f;
}

// Sets wrapping and the 5 point lower limit for every text of the page, since cell ends here too.
// The element is returned so that a caller can adjust what the parameters do not cover, as build
// does for the italic caption of the total.
Element& text(ReportForm& form, const QString& name, const QRectF& r, const QString& s, double size = 8,
              bool bold = false, Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter)
{
    Element& e = form.addText(name, r, s, font(size, bold), align);
    e.minPointSize = 5;
    e.wordWrap = true;
    return e;
}

// A ruled cell: the frame on its edges, the text a millimetre inside.
Element& cell(ReportForm& form, const QString& name, double x, double y, double w, double h, const QString& s,
              double size = 8, bool bold = false, Qt::Alignment align = Qt::AlignCenter)
{
    form.addBox(QString(), QRectF(x, y, w, h), 0.2);
    // The text loses 0.8 on the left and on the right, hence w - 1.6: a cell 25 wide leaves 23.4
    // for its text. The height is not reduced.
    return text(form, name, QRectF(x + 0.8, y, w - 1.6, h), s, size, bold, align);
}

// A row past the end of the grid or a missing column gives an empty text, so a grid that is not
// filled yet prints as empty frames. Only the upper bound of the row is tested; a negative row
// must not be passed.
QString at(const TextGrid& g, int row, int column) { return row < g.size() ? g[row].value(column) : QString(); }

// One printed line of the capitation table. The position in the array sets the place on the page,
// and row sets where the values come from.
struct CapitationLine {
    const char* no;
    const char* caption;
    // Row in the capitation grid. Row 0 is not used by any line, and row 9 is the one build styles
    // as the total.
    int row;
    // Element names of the six value cells from left to right; fields[c] shows grid column c + 1.
    const char* fields[6];
    double height;
};

const CapitationLine kCapitation[] = {
    {"1", "ЗЗОЛ на възраст от 0 до 18 години в т.ч:", 1,
     {"QRLabel110", "QRLabel121", "QRLabel132", "QRLabel145", "QRLabel158", "QRLabel171"}, 4.5},
    {"а", "Лица от 0 до 1 година", 2, {"QRLabel111", "QRLabel122", "QRLabel133", "QRLabel146", "QRLabel159", "QRLabel172"}, 4.5},
    {"б", "Лица от 1 до 2 година", 3, {"QRLabel112", "QRLabel123", "QRLabel134", "QRLabel147", "QRLabel160", "QRLabel173"}, 4.5},
    // The form's "от до 2" is a slip for "от 2".
    {"в", "Лица от 2 до 7 години", 4, {"QRLabel113", "QRLabel124", "QRLabel135", "QRLabel148", "QRLabel161", "QRLabel174"}, 4.5},
    {"г", "Лица от 7 до 18 години", 5, {"QRLabel114", "QRLabel125", "QRLabel136", "QRLabel149", "QRLabel162", "QRLabel175"}, 4.5},
    {"2", "ЗЗОЛ на възраст от 18 до 65 години", 6,
     {"QRLabel115", "QRLabel126", "QRLabel137", "QRLabel150", "QRLabel163", "QRLabel176"}, 4.5},
    {"3", "ЗЗОЛ на възраст над 65 години", 7, {"QRLabel116", "QRLabel127", "QRLabel138", "QRLabel151", "QRLabel164", "QRLabel177"}, 4.5},
    {"4", "За осигуряване на постоянен денонощен достъп до медицинска помощ на ЗЗОЛ", 8,
     {"QRLabel27", "QRLabel28", "QRLabel66", "QRLabel68", "QRLabel118", "QRLabel119"}, 7},
    {"", "Общо по I (1+2+3+4):", 9, {"QRLabel117", "QRLabel128", "QRLabel139", "QRLabel152", "QRLabel165", "QRLabel178"}, 4.5},
};

// One printed line of a referral table, with grid column 1 shown under the month name and grid
// column 2 under the quarter name.
struct ReferralLine {
    const char* no;
    const char* caption;
    int row;
    const char* month;
    const char* quarter;
    double height;
};

// The grid rows do not follow the printed order: 1 to 5 come first, then 25 to 27, then 9 to 17.
// Rows 6 to 8 and 20 to 24 of the same grid belong to kOutside. When a line is added or moved, its
// row number must still point at its own data.
const ReferralLine kReferrals[] = {
    {"1", "Издадени направления бланка МЗ-НЗОК № 3 за :", 1, "QRLabel195", "QRLabel204", 4.2},
    {"а", "ЗЗОЛ с остро заболяване (тип 1)", 2, "QRLabel196", "QRLabel205", 4.2},
    {"б", "ЗЗОЛ с хронично заболяване, неподлежащо на диспансерно наблюдение (тип 2)", 3, "QRLabel197", "QRLabel206", 4.2},
    {"в", "ЗЗОЛ за диспансерно интердисциплинарно наблюдение тип (4)", 4, "QRLabel198", "QRLabel207", 4.2},
    {"г", "Профилактика на ЗЗОЛ над 18 годишна възраст от рискови групи (тип 7)", 5, "QRLabel199", "QRLabel208", 4.2},
    {"2", "Издадени направления бланка МЗ-НЗОК № 3А за :", 25, "QRLabel153", "QRLabel154", 4.2},
    {"а", "ЗЗОЛ с остро заболяване (тип 1) по пакет \"Анестезиология и интензивно лечение\"", 26, "QRLabel140",
     "QRLabel142", 4.2},
    {"б", "ЗЗОЛ за диспансерно интердисциплинарно наблюдение тип (4)", 27, "QRLabel141", "QRLabel143", 4.2},
    {"3", "Стойност на издадени направления бланка МЗ-НЗОК № 4   за :", 9, "QRLabel48", "QRLabel49", 4.2},
    {"а", "ЗЗОЛ с остро заболявания (тип 1)", 10, "QRLabel97", "QRLabel98", 4.2},
    {"б", "ЗЗОЛ с хронично заболяване неподлежащо на дисп. Наблюдение (тип2)", 11, "QRLabel185", "QRLabel186", 4.2},
    {"в", "ЗЗОЛ за диспансерно наблюдение (тип 4)", 12, "QRLabel189", "QRLabel190", 4.2},
    {"г", "За медицинска експертиза (тип 6)", 13, "QRLabel103", "QRLabel104", 4.2},
    {"д", "За профилактика на ЗЗОЛ над 18 годишна възраст (тип 7)", 14, "QRLabel192", "QRLabel193", 4.2},
    {"е", "За ВСМДИ по искане на ТЕЛК, НЕЛК (тип 8)", 15, "QRLabel214", "QRLabel215", 4.2},
    {"ж", "По програма \"Майчино здравеопазване\"(тип 9)", 16, "QRLabel219", "QRLabel220", 4.2},
    {"з", "По програма \"Детско здравеопазване\" (тип 10)", 17, "QRLabel222", "QRLabel221", 4.2},
};

// Reads the same grid as kReferrals, through rows 20 to 23, 6 to 8 and 24. The long captions get
// heights of 9 and 6; a longer wording needs a larger height here, which pushes the footer down by
// the same amount.
const ReferralLine kOutside[] = {
    {"1", "Издадени направления бланка МЗ-НЗОК № 3 към :", 20, "QRLabel238", "QRLabel239", 4.2},
    {"а",
     "Специалист,  по повод остро заболяване, издава  се само от ОПЛ : - без придобита специалност \"педиатрия\" за "
     "консултация на ЗЗОЛ до 18 годишна възраст със специалист педиатър и профилните специалности по педиатрия, "
     "еднократно за всяко остро заболяване (тип",
     21, "QRLabel201", "QRLabel210", 9},
    {"б",
     "Специалист, изпълняващ  програма \"Майчино здравеопазване\" издава се само от ОПЛ, еднократно за периода на "
     "бременността (тип 9)",
     22, "QRLabel224", "QRLabel225", 6},
    {"в",
     "Специалист,  изпълняващ  програма \"Детско здравеопазване\"; издава се само от ОПЛ, еднократно, до навършване на "
     "18 годишна възраст на детето (тип 10)",
     23, "QRLabel202", "QRLabel211", 6},
    {"г", "Избор (преизбор) на специалист водещ диспансерно наблюдение (тип 3)", 6, "QRLabel200", "QRLabel209", 4.2},
    {"д", "Преизбор на специалист по АГ по програма \"Майчино здравеопазване\" (тип 11)", 7, "QRLabel101", "QRLabel102", 4.2},
    {"е", "Преизбор на специалист педиатър  по програма \"Детско здравеопазване\" (тип 12)", 8, "QRLabel230", "QRLabel231",
     4.2},
    {"2", "Издадени талони  бланка МЗ-НЗОК № 6 за медицинска експертиза", 24, "QRLabel203", "QRLabel212", 4.2},
};

// A referral table: number, caption and the month and quarter columns.
double referralTable(ReportForm& form, const TextGrid& g, double y, const char* numeral, const QString& title,
                     const QStringList& monthHead, const QStringList& quarterHead, const ReferralLine* lines, int count,
                     double captionSize)
{
    // The two value columns share what the number and the caption leave: (200 - 10 - 8 - 132) / 2
    // = 25 each. The columns therefore start at 10, 18, 150 and 175, and the last one ends on the
    // right edge at 200.
    const double no = 8, caption = 132, value = (kRight - kLeft - no - caption) / 2;
    const double xCaption = kLeft + no, xMonth = xCaption + caption, xQuarter = xMonth + value;
    const double head = 11;
    cell(form, QString(), kLeft, y, no, head, QString::fromUtf8(numeral), 9, true);
    cell(form, QString(), xCaption, y, caption, head, title, 9, true, Qt::AlignLeft | Qt::AlignVCenter);
    // Each entry of the head list becomes a line of its own, so the caller decides where the
    // heading breaks.
    cell(form, QString(), xMonth, y, value, head, monthHead.join(QLatin1Char('\n')), 7);
    cell(form, QString(), xQuarter, y, value, head, quarterHead.join(QLatin1Char('\n')), 7);
    y += head;
    for (int i = 0; i < count; ++i) {
        const ReferralLine& l = lines[i];
        cell(form, QString(), kLeft, y, no, l.height, QString::fromUtf8(l.no), 8);
        // Rows higher than 5 hold captions of several lines and take 7 points whatever captionSize
        // says. Of the two tables only kOutside has such rows.
        cell(form, QString(), xCaption, y, caption, l.height, QString::fromUtf8(l.caption), l.height > 5 ? 7 : captionSize,
             false, Qt::AlignLeft | Qt::AlignVCenter);
        // Only the value cells carry element names; numbers, captions and heads are added with an
        // empty one.
        cell(form, QString::fromLatin1(l.month), xMonth, y, value, l.height, at(g, l.row, 1), 8);
        cell(form, QString::fromLatin1(l.quarter), xQuarter, y, value, l.height, at(g, l.row, 2), 8);
        y += l.height;
    }
    // The lower edge of the last row. The caller has to go on from here, or the next block would
    // be printed over the table.
    return y;
}

}  // namespace

// The validity test has to come first, because month() is 0 for an invalid date and the index
// would be -1. For a date in March the index is 3 - 1 = 2, which is "Март".
QString correctionMonthName(const QDate& date)
{
    static const char* const names[] = {"Януари", "Февруари", "Март",     "Април",    "Май",      "Юни",
                                        "Юли",    "Август",   "Септември", "Октомври", "Ноември", "Декември"};
    return date.isValid() ? QString::fromUtf8(names[date.month() - 1]) : QString();
}

// Blocks are added from top to bottom, each starting at the y the one before it left. From 10 the
// capitation block brings y to 86, the referral tables end at 168.4 and 223.4, and the last
// signature line ends at 266.4 of the sheet's 297. A new row has to fit into what remains.
ReportForm CorrectionPaper::build(const CorrectionPaperData& d)
{
    ReportForm form(report::PaperSize::A4);
    double y = 10;
    // The form's "КОРЕКЦИЙ" is a slip for "КОРЕКЦИИ".
    const QString heading = d.inventory ? QStringLiteral("КОРЕКЦИИ КЪМ ОТЧЕТ ЗА МЕСЕЦ ")
                                        : QStringLiteral("КОРЕКЦИИ КЪМ СПЕЦИФИКАЦИЯ ЗА МЕСЕЦ ");
    // The heading set against the month's name, which follows it on the line.
    text(form, QStringLiteral("QRLabel1"), QRectF(kLeft, y, 95, 6), heading, 11, true, Qt::AlignRight | Qt::AlignVCenter);
    // The heading's box ends at 105 and the month starts at 106, which leaves a gap of one
    // millimetre between them.
    text(form, QStringLiteral("QRLabel86"), QRectF(kLeft + 96, y, 40, 6), d.month, 11, true);
    y += 7;
    text(form, QString(), QRectF(kLeft, y, 30, 5), QStringLiteral("КЪМ ФАКТУРА N:"), 10, true);
    text(form, QString(), QRectF(kLeft + 75, y, 30, 5), QStringLiteral("ЗА ПЕРИОД ОТ:"), 10, true);
    text(form, QStringLiteral("QRLabel6"), QRectF(kLeft + 105, y, 28, 5), d.periodFrom, 10);
    text(form, QString(), QRectF(kLeft + 135, y, 10, 5), QStringLiteral("ДО:"), 10, true);
    text(form, QStringLiteral("QRLabel5"), QRectF(kLeft + 145, y, 30, 5), d.periodTo, 10);
    y += 7;

    // Section I: the capitation.
    {
        // Six equal value columns share the rest of the width: (200 - 10 - 8 - 76) / 6, about
        // 17.67 each, the first one starting at 94.
        const double no = 8, caption = 76, value = (kRight - kLeft - no - caption) / 6;
        const double head = 12;
        cell(form, QString(), kLeft, y, no, head, QStringLiteral("I"), 9, true);
        cell(form, QString(), kLeft + no, y, caption, head, QStringLiteral("Капитационно заплащане"), 9, true,
             Qt::AlignLeft | Qt::AlignVCenter);
        const QStringList heads{QStringLiteral("Брой\nЗЗОЛ"), QStringLiteral("Брой ЗЗОЛ\nслед\nкорекцията"),
                                QStringLiteral("Новозапи\nсани"), QStringLiteral("Отписани"),
                                QStringLiteral("Ед.\nцена\n(лв.)"), QStringLiteral("Сума по\nкорекция-\nта (лв.)")};
        // The heads must stay six in number and in the order of grid columns 1 to 6, since the
        // rows below place their values by the same index.
        for (int c = 0; c < 6; ++c) cell(form, QString(), kLeft + no + caption + c * value, y, value, head, heads[c], 7);
        y += head;
        for (const CapitationLine& l : kCapitation) {
            const bool total = l.row == 9;
            cell(form, QString(), kLeft, y, no, l.height, QString::fromUtf8(l.no), 8);
            Element& e = cell(form, QString(), kLeft + no, y, caption, l.height, QString::fromUtf8(l.caption), 8, total,
                              Qt::AlignLeft | Qt::AlignVCenter);
            // cell has no parameter for italics, so the style is set on the returned element
            // before the next one is added. It affects the caption of the total, not its figures.
            e.font.italic = total;
            for (int c = 0; c < 6; ++c)
                cell(form, QString::fromLatin1(l.fields[c]), kLeft + no + caption + c * value, y, value, l.height,
                     at(d.capitation, l.row, c + 1), 8);
            y += l.height;
        }
        // The statement's overall total, under the four columns the doctor fills in.
        cell(form, QString(), kLeft, y, no + caption + 2 * value, 5, QStringLiteral("Общо по спецификацията (дейност+корекции)"),
             8, true, Qt::AlignLeft | Qt::AlignVCenter);
        // Index 0 stands in the third value column and reads grid column 3, so these cells line up
        // with the columns above: c + 2 is the place and c + 3 the grid column. The caption cell
        // covers the first two value columns. The figures come from grid row 13; rows 10 to 12 are
        // not printed.
        const char* totals[] = {"QRLabel144", "QRLabel157", "QRLabel170", "QRLabel183"};
        for (int c = 0; c < 4; ++c)
            cell(form, QString::fromLatin1(totals[c]), kLeft + no + caption + (c + 2) * value, y, value, 5,
                 at(d.capitation, 13, c + 3), 8);
        // The row's height of 5 and a gap of 2 before the next table.
        y += 7;
    }

    // The line count is taken from the array itself, so a line added to kReferrals or kOutside is
    // printed without a change here.
    y = referralTable(form, d.referrals, y, "I",
                      QStringLiteral("Брой специализирани медицински дейности и стойност за медико-диагностични дейности"),
                      {QStringLiteral("Брой/стойност  назначени"), QStringLiteral("направления/изследвания"),
                       QStringLiteral("за месец")},
                      {QStringLiteral("Брой/стойност  назначени"), QStringLiteral("направления/изследвания"),
                       QStringLiteral("с натрупване за тримесечие")},
                      kReferrals, int(std::size(kReferrals)), 8);
    y += 2;
    y = referralTable(form, d.referrals, y, "II", QStringLiteral("Издадени направления извън определените бройки"),
                      {QStringLiteral("Брой назначени направления"), QStringLiteral("За месец")},
                      {QStringLiteral("Брой назначени направления"), QStringLiteral("С натрупване"),
                       QStringLiteral("за тримесечие")},
                      kOutside, int(std::size(kOutside)), 7);
    y += 2;

    // Footer.
    text(form, QString(), QRectF(kLeft, y, kRight - kLeft, 7),
         QStringLiteral("*Когато договорът е сключен или прекратен през текущия месец, капитационното заплащане, "
                        "диспансерното наблюдение и заплащането за неблагоприятни условия се изчислява пропорционално на "
                        "календарните дни на действие на договора през месеца."),
         7);
    y += 7.5;
    // Besides the heading, this is the one place where the inventory and the statement differ on
    // paper.
    text(form, QStringLiteral("QRLabel228"), QRectF(kLeft, y, kRight - kLeft, 4),
         d.inventory ? QStringLiteral("Отчетът съдържа като неразделна част:")
                     : QStringLiteral("Спецификацията съдържа като неразделна част:"),
         7);
    y += 4.5;
    text(form, QString(), QRectF(kLeft, y, kRight - kLeft, 4),
         QStringLiteral("Декларирам, че горепосочената информация отговаря на извършените дейности съгласно разпоредбите "
                        "на НРД 2012"),
         7);
    y += 5;
    text(form, QString(), QRectF(kLeft, y, 80, 5), QStringLiteral("Дата: ____.____._____Подпис"), 8);
    text(form, QString(), QRectF(kLeft + 120, y, 25, 5), QStringLiteral("Дата"), 8);
    // The rule lies 4.5 below the top of a text box 5 high, so it runs near the foot of the text
    // like a line to write on.
    form.addRule(QString(), QPointF(kLeft + 130, y + 4.5), QPointF(kLeft + 165, y + 4.5));
    y += 6;
    text(form, QString(), QRectF(kLeft, y, 40, 5), QStringLiteral("Проверили"), 8, true);
    text(form, QString(), QRectF(kLeft + 120, y, 20, 5), QStringLiteral("Подпис:"), 8);
    form.addRule(QString(), QPointF(kLeft + 135, y + 4.5), QPointF(kLeft + 175, y + 4.5));
    y += 6;
    // Two signature lines, 6 apart; the place for the stamp is printed beside the first one only.
    for (int i = 0; i < 2; ++i) {
        text(form, QString(), QRectF(kLeft, y, 10, 5), QStringLiteral("Дата"), 8);
        form.addRule(QString(), QPointF(kLeft + 10, y + 4.5), QPointF(kLeft + 40, y + 4.5));
        text(form, QString(), QRectF(kLeft + 45, y, 14, 5), QStringLiteral("подпис"), 8);
        form.addRule(QString(), QPointF(kLeft + 59, y + 4.5), QPointF(kLeft + 95, y + 4.5));
        if (i == 0) text(form, QString(), QRectF(kLeft + 150, y, 20, 5), QStringLiteral("печат"), 8);
        y += 6;
    }
    return form;
}

}  // namespace quorvel::fundreports
