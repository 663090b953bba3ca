/*
 * Lays out a questionnaire card as a two-page A4 form by placing named text elements at fixed
 * coordinates. Values come straight from the card map by column name; two small lambdas turn a
 * column into text or into a yes/no, and the locale serves just to parse the body-mass index. The
 * first page is filled in blocks: heading, measurements, laboratory values, then the history
 * boxes, which are driven by a table. The second page holds the findings text passed in by the
 * caller. Elements land on the page that is current when they are added, so the order of the calls
 * matters.
 */
#include "registers/AnketPrint.h"

#include <cmath>

#include "registers/AnketRules.h"

namespace quorvel::anketprint {

namespace {

// Added by at() to every left and top, so the coordinates below count from the margin and not from
// the paper's edge. Changing it shifts both pages as a whole without altering any width or height.
constexpr double kMargin = 10.0;

// One history item: a small box that gets an X, its caption, and the card column that decides the
// X. The names, caption and column are plain char pointers to literals, so the table needs no
// construction of strings at start-up.
struct Tick {
    const char* box;
    double boxLeft, boxTop;
    const char* caption;
    const char* captionName;
    double captionLeft, captionTop;
    bool twoLines;
    const char* column;
};

// The first eight rows form the family history, the rest the personal history, each in a left and
// a right column. For a two-line row the caption starts 2 units above its box: a caption at 147, 9
// high, has its middle at 151.5, and a box at 149, 4.5 high, at 151.25, so the two look level.
const Tick kTicks[] = {
    {"QRLabel18", 61, 134, "няма данни", "QRLabel19", 6, 134, false, "NO_FAMANAM"},
    {"QRLabel27", 61, 140, "захарен диабет", "QRLabel20", 6, 140, false, "FAMDIABET"},
    {"QRLabel28", 61, 149, "ранно заболяване на сърдечно-съдовата система", "QRLabel21", 6, 147, true, "FAMHERTILLNES"},
    {"QRLabel29", 61, 157, "рак на дебелото черво", "QRLabel22", 6, 157, false, "FAMCANCERCHERV"},
    {"QRLabel30", 148, 134, "рак на простатата", "QRLabel23", 95, 134, false, "FAMCANCERPROSTAT"},
    {"QRLabel31", 148, 140, "рак на млечната жлеза", "QRLabel24", 95, 140, false, "FAMCANCERBREST"},
    {"QRLabel32", 148, 149, "рак на маточната шийка", "QRLabel25", 95, 149, false, "FAMCANCERMATOCH"},
    {"QRLabel33", 148, 157, "рак с друга локализация", "QRLabel26", 95, 157, false, "FAMCANCEROTHER"},
    {"QRLabel51", 64, 189, "заседнал начин на живот", "QRLabel35", 6, 189, false, "BADLIFE"},
    {"QRLabel52", 64, 196, "диабет по време на бременност", "QRLabel36", 6, 196, false, "DIABETPREGNANT"},
    {"QRLabel53", 64, 202, "раждане на едър плод (над 4 кг)", "QRLabel37", 6, 202, false, "PLODOVER4"},
    {"QRLabel54", 64, 208, "злоупотреба с алкохол", "QRLabel38", 6, 208, false, "ALCOHOL"},
    {"QRLabel55", 64, 215, "наличие на диабет тип 1", "QRLabel39", 6, 215, false, "DIABET"},
    {"QRLabel56", 64, 221, "наличие на диабет тип 2", "QRLabel40", 6, 221, false, "DIABET_TYPE2"},
    {"QRLabel57", 64, 227, "налична хипертония", "QRLabel41", 6, 227, false, "HAVE_HYPERTONY"},
    {"QRLabel58", 64, 234, "полипоза на дебелото черво", "QRLabel42", 6, 234, false, "POLIPOZA"},
    {"QRLabel59", 64, 240, "улцерозен колит", "QRLabel43", 6, 240, false, "ULZEROZENKOLIT"},
    {"QRLabel60", 64, 246, "колоректален карцином /опериран/", "QRLabel44", 6, 246, false, "COLORECT_CARC"},
    {"QRLabel61", 64, 253, "болест на Крон", "QRLabel45", 6, 253, false, "KRON"},
    {"QRLabel62", 148, 189, "овариална поликистоза", "QRLabel46", 95, 189, false, "POLIKISTOZA"},
    {"QRLabel63", 148, 200, "продължителна хормонозаместителна терапия", "QRLabel47", 95, 198, true, "HORMONZAMEST"},
    {"QRLabel64", 148, 212, "доброкачествена дисплазия на млечната жлеза", "QRLabel48", 95, 210, true, "DISPLAZBREST"},
    {"QRLabel65", 148, 227, "секреция от гърдата /зеленикава/ ", "QRLabel49", 95, 225, false, "SECRETONBREST"},
    {"QRLabel66", 148, 242, "секреция от гърдата /кървава/ ", "QRLabel50", 95, 240, false, "BLOOD_SECRETION"},
};

report::FontStyle font(double size, bool bold = false)
{
    report::FontStyle f;
    f.pointSize = size;
    f.bold = bold;
    return f;
}

QRectF at(double left, double top, double width, double height)
{
    return QRectF(kMargin + left, kMargin + top, width, height);
}

}  // namespace

report::ReportForm cardForm(const QVariantMap& card, const QString& name, const QString& results, const QLocale& locale)
{
    // A column missing from the card gives an empty text, so its label and unit still print with
    // nothing between them.
    auto box = [&card](const char* column) { return card.value(QLatin1String(column)).toString(); };
    // Just the value 1 counts as set. A missing column or a text that is no number converts to 0
    // and prints as not set.
    auto set = [&card](const char* column) { return card.value(QLatin1String(column)).toInt() == 1; };

    report::ReportForm f(report::PaperSize::A4, report::Orientation::Portrait);
    f.addText(QStringLiteral("QRLabel1"), at(76, 4, 80, 8), QStringLiteral("АНКЕТНА КАРТА"), font(16, true));
    f.addText(QStringLiteral("QRLabel2"), at(59, 13, 110, 6), QStringLiteral("от проведен профилактичен преглед"),
              font(12, true));

    QString bmi;
    // The index is cut, not rounded: 27.9 prints as 27. The box text must be parsed in the card's
    // locale first, because its decimal separator may be a comma. If it cannot be read, bmi stays
    // empty and the line keeps just its caption and unit.
    if (const auto n = anketrules::number(box("BODYMI"), locale)) bmi = QString::number(std::trunc(*n), 'f', 0);
    const QString lines[][2] = {
        {QStringLiteral("QRLabel3"), QStringLiteral("пациент : ") + name},
        {QStringLiteral("QRLabel4"), QStringLiteral("възраст : ") + box("YEARS_OLD")},
        {QStringLiteral("QRLabel5"), set("SMOKER") ? QStringLiteral("пациента е пушач - ") + box("NUMCIGAR") +
                                                         QStringLiteral(" цигари за ден.")
                                                   : QStringLiteral("пациента не е пушач")},
        {QStringLiteral("QRLabel6"), (set("HYPERTONIA") ? QStringLiteral("пациента лекува хипертония - RR")
                                                        : QStringLiteral("пациента не лекува хипертония - RR")) +
                                         box("BLOODPRESURE") + QLatin1Char('/') + box("BLPRES_DIAST") +
                                         QStringLiteral(" mmHg")},
        {QStringLiteral("QRLabel7"), (set("CENTRAL_FAT") ? QStringLiteral("има централно затлъстяване талия: ")
                                                         : QStringLiteral("няма централно затлъстяване талия: ")) +
                                         box("TALIA") + QStringLiteral(" см")},
        {QStringLiteral("QRLabel8"), QStringLiteral("височина : ") + box("PATHEIGHT") + QStringLiteral(" см")},
        {QStringLiteral("QRLabel9"), QStringLiteral("тегло : ") + box("PATWEIGHT") + QStringLiteral(" кг")},
        {QStringLiteral("QRLabel10"), QStringLiteral("индекс на телесна маса : ") + bmi + QStringLiteral(" кг/м2")},
    };
    // Runs in step with lines, one top for each row. The loop's bound of 8 is written out, so a
    // new row needs a new top and a new bound as well.
    const double tops[] = {21, 28, 34, 40, 47, 53, 59, 66};
    for (int i = 0; i < 8; ++i) f.addText(lines[i][0], at(4, tops[i], 180, 5.5), lines[i][1], font(10));
    f.addText(QStringLiteral("QRLabel11"), at(70, 74, 80, 6), QStringLiteral("лабораторни изследвания"), font(12, true));
    // Element name, caption and card column. The values print as typed, without parsing, so an
    // unreadable entry still appears on paper. labTops and the bound of 5 must grow together with
    // this table.
    const char* const lab[][3] = {{"QRLabel12", "холестерол общ : ", "HOLESTEROL"},
                                  {"QRLabel13", "HDL : ", "HDL"},
                                  {"QRLabel14", "триглицериди : ", "TRIGLICERIDI"},
                                  {"QRLabel15", "LDL : ", "LDL"},
                                  {"QRLabel16", "VLDL : ", "VLDL"}};
    const double labTops[] = {83, 89, 95, 102, 108};
    for (int i = 0; i < 5; ++i)
        f.addText(QLatin1String(lab[i][0]), at(4, labTops[i], 180, 5.5),
                  QString::fromUtf8(lab[i][1]) + box(lab[i][2]) + QStringLiteral(" mmol/l"), font(10));
    // This is the longest heading of the form. Its minimum point size is set directly on the
    // element that addText returns, which is why the call ends in an assignment.
    f.addText(QStringLiteral("QRLabel17"), at(23, 121, 157, 6),
              QStringLiteral("фамилна анамнеза  (за първостепенни родственици - родители, братя, сестри, деца)"),
              font(12, true), Qt::AlignHCenter | Qt::AlignVCenter)
        .minPointSize = 8;
    f.addText(QStringLiteral("QRLabel34"), at(21, 176, 157, 6), QStringLiteral("лична анамнеза"), font(12, true),
              Qt::AlignHCenter | Qt::AlignVCenter);
    for (const Tick& t : kTicks) {
        // The caption's width ends 2 units before its box: with the caption at 6 and the box at 61
        // it is 61 - 6 - 2 = 53. Moving a box in the table therefore resizes its caption too. The
        // caption's settings are finished before the next addText, so no reference is used across
        // another insertion.
        report::Element& caption =
            f.addText(QLatin1String(t.captionName), at(t.captionLeft, t.captionTop, t.box[0] ? (t.boxLeft - t.captionLeft - 2) : 50,
                                                        t.twoLines ? 9 : 4.5),
                      QString::fromUtf8(t.caption), font(10));
        caption.wordWrap = t.twoLines;
        report::Element& cell = f.addText(QLatin1String(t.box), at(t.boxLeft, t.boxTop, 4.5, 4.5),
                                          set(t.column) ? QStringLiteral("X") : QStringLiteral(" "), font(10),
                                          Qt::AlignCenter);
        // Set for ticked and unticked items alike, so an unticked item shows as an empty square.
        cell.frame = true;
    }

    // Must follow the last element of the first page, since what is added from here on belongs to
    // the second, where the coordinates start from the top again.
    f.addPage();
    f.addText(QStringLiteral("QRLabel67"), at(80, 10, 60, 7), QStringLiteral("РЕЗУЛТАТИ"), font(14, true));
    // With the margin added, the text area runs from 38 down to 249.
    report::Element& memo = f.addText(QStringLiteral("QRMemo1"), at(2, 28, 187, 211), results, font(10),
                                      Qt::AlignLeft | Qt::AlignTop);
    memo.wordWrap = true;  // cut at the memo's bottom, as the paper has no more room
    return f;
}

}  // namespace quorvel::anketprint
