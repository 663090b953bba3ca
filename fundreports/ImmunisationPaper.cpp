/*
 * Lays out the immunisation report on a single Letter page, in millimetres, from texts prepared
 * elsewhere. The practice and bank fields stand at fixed places; from there a running y moves down
 * through the titles, the invoice line, the representative's box and the two grids, so a changed
 * height shifts all that follows. Nothing is calculated from the figures: totals are printed as
 * the grids hold them. Values carry "QRLabel" names, while captions and headings are added with an
 * empty name.
 */
#include "fundreports/ImmunisationPaper.h"

namespace quorvel::fundreports {

using report::ReportForm;

namespace {

// The same margin applies on both sides: 215.9 for the sheet less 2 x 10 gives 195.9, so the right
// edge of the content is at 205.9.
constexpr double kLeft = 10;
constexpr double kWidth = 195.9;  // Letter less the margins

// Gives an empty text for a row the grid does not have, and value() does the same for a missing
// column, so a short grid prints blank cells. Only the upper end is tested: the row must not be
// negative.
QString at(const TextGrid& g, int row, int column) { return row < g.size() ? g[row].value(column) : QString(); }

}  // namespace

ReportForm ImmunisationPaper::build(const ImmunisationPaperData& d)
{
    ReportForm form(report::PaperSize::Letter);
    const StatementPaperData& p = d.practice;
    // Places a caption and, directly after it, its value from the practice data. For the
    // registration number the caption is 68 wide from x = 10, so the value begins at 78 and ends
    // at 123.
    auto pair = [&](const char* label, const char* column, const QString& caption, double x, double y, double captionW,
                    double valueW, double size) {
        paperText(form, QString(), x, y, captionW, 5, caption, size);
        paperText(form, QString::fromLatin1(label), x + captionW, y, valueW, 5,
                  column ? practiceValue(p, column) : QString(), size, true);
    };
    // The practice box on the left, the bank box on the right.
    pair("QRLabel2", "MEDZAV_REGNUM", QStringLiteral("Регистрационен номер на лечебно заведение :"), kLeft, 10, 68, 45, 9);
    pair("QRLabel4", "MEDZAV_NAME", QStringLiteral("Име на лечебно заведение :"), kLeft, 15, 42, 71, 9);
    pair("QRLabel6", "OBLAST", QStringLiteral("Област:"), kLeft, 20, 13, 42, 9);
    pair("QRLabel8", "OBSHTINA", QStringLiteral("Община:"), kLeft + 58, 20, 14, 41, 9);
    pair("QRLabel10", "TOWN", QStringLiteral("Гр."), kLeft, 25, 7, 44, 9);
    pair("QRLabel12", "STREET", QStringLiteral("Ул."), kLeft + 52, 25, 7, 42, 9);
    pair("QRLabel14", "STREET_NUM", QStringLiteral("N:"), kLeft + 102, 25, 5, 11, 9);
    pair("QRLabel16", "HOUSE_COMPLEX", QStringLiteral("Ж.к."), kLeft, 30, 9, 36, 9);
    pair("QRLabel18", "BLOK", QStringLiteral("Бл."), kLeft + 46, 30, 7, 14, 9);
    pair("QRLabel20", "ENTRANCE", QStringLiteral("Вх.."), kLeft + 68, 30, 8, 9, 9);
    pair("QRLabel22", "ET", QStringLiteral("Ет."), kLeft + 86, 30, 7, 8, 9);
    pair("QRLabel24", "APARTMENT", QStringLiteral("Ап."), kLeft + 102, 30, 7, 8, 9);
    // Spans 132 to 205 across and 9 to 37 down, around the five bank rows. The practice fields
    // must end left of 132; the widest reach, that of the street number, is 10 + 102 + 5 + 11 =
    // 128.
    form.addBox(QString(), QRectF(132, 9, 73, 28), 0.3);
    pair("QRLabel37", "BANK_NAME", QStringLiteral("Банка"), 134, 10, 20, 50, 8);
    pair("QRLabel39", "BANK_CODE", QStringLiteral("Банков код"), 134, 15, 20, 50, 8);
    pair("QRLabel41", "ACCOUNT_NUM", QStringLiteral("Сметка N:"), 134, 20, 20, 50, 8);
    pair("QRLabel43", "BULSTAT", QStringLiteral("Булстат:"), 134, 25, 20, 50, 8);
    pair("QRLabel45", "DAN_NUM", QStringLiteral("Данъчен N:"), 134, 30, 20, 50, 8);

    // Starts below the bank box, which ends at 37. The running y comes to 82 at the first grid,
    // 166 at the second and 211 at the end, within the 279.4 height of the sheet.
    double y = 40;
    paperText(form, QString(), kLeft, y, kWidth, 5,
              QStringLiteral("М Е С Е Ч Е Н   О Т Ч Е Т   Н А   О Б Щ О П Р А К Т И К У В А Щ   Л Е К А Р"), 9, true,
              Qt::AlignCenter);
    paperText(form, QString(), kLeft, y + 5, kWidth, 5, QStringLiteral("(попълва се от всеки общопрактикуващ лекар)"), 9,
              true, Qt::AlignCenter);
    y += 12;
    paperText(form, QString(), kLeft, y, 30, 5, QStringLiteral("КЪМ ФАКТУРА N:"), 10, true);
    paperText(form, QStringLiteral("QRLabel26"), kLeft + 30, y, 45, 5, p.invoice, 10);
    paperText(form, QString(), kLeft + 80, y, 30, 5, QStringLiteral("ЗА ПЕРИОД ОТ:"), 10, true);
    paperText(form, QStringLiteral("QRLabel28"), kLeft + 110, y, 30, 5, p.periodFrom, 10);
    paperText(form, QString(), kLeft + 142, y, 10, 5, QStringLiteral("ДО:"), 10, true);
    paperText(form, QStringLiteral("QRLabel30"), kLeft + 152, y, 40, 5, p.periodTo, 10);
    y += 8;
    form.addBox(QString(), QRectF(kLeft, y, kWidth, 12), 0.3);
    paperText(form, QString(), kLeft + 2, y + 1, 80, 5, QStringLiteral("Представляващ лечебното заведение"), 9, true);
    y += 6;
    pair("QRLabel48", "MEDZAV_OWNER", QStringLiteral("Име"), kLeft + 2, y, 9, 70, 9);
    pair("QRLabel50", "REP_EGN", QStringLiteral("ЕГН"), kLeft + 85, y, 9, 35, 9);
    pair("QRLabel55", "UIN", QStringLiteral("УИНЛ"), kLeft + 132, y, 11, 50, 9);
    y += 10;

    paperText(form, QString(), kLeft, y, kWidth, 5, QStringLiteral("НАПРАВЕНИ ИМУНИЗАЦИЙ И РЕИМУНИЗАЦИИ ПРИ ДЕЦА"), 10,
              true, Qt::AlignCenter);
    y += 6;
    {
        // The widths add up to kWidth (61.9 + 18 + 4 x 29 = 195.9); widening one column means
        // narrowing another. Each left edge in xs is the sum of the widths before it: 10, 71.9,
        // 89.9 and so on.
        const double widths[] = {61.9, 18, 29, 29, 29, 29};
        double xs[6];
        xs[0] = kLeft;
        for (int c = 1; c < 6; ++c) xs[c] = xs[c - 1] + widths[c - 1];
        paperCell(form, QString(), xs[0], y, widths[0], 14, QStringLiteral("Вид имунизации и реимунизации"), 8, true);
        paperCell(form, QString(), xs[1], y, widths[1], 14, QStringLiteral("шифър"), 8, true);
        paperCell(form, QString(), xs[2], y, widths[2], 14, QStringLiteral("Подлежащи на имунизация"), 8, true);
        // This heading spans the last three columns and is 4 high; with the 10 of the headings
        // under it, it matches the 14 of the cells beside it.
        paperCell(form, QString(), xs[3], y, widths[3] * 3, 4, QStringLiteral("От тях:"), 8, true);
        paperCell(form, QString(), xs[3], y + 4, widths[3], 10, QStringLiteral("Имунизирани"), 8, true);
        paperCell(form, QString(), xs[4], y + 4, widths[4], 10, QStringLiteral("Освободени по временни противо- показания"), 7, true);
        paperCell(form, QString(), xs[5], y + 4, widths[5], 10, QStringLiteral("Освободени по трай. противопок."), 7, true);
        y += 14;
        // One caption for each of the 11 rows below. They are Cyrillic literals and so go through
        // fromUtf8, whereas the ASCII label names can use fromLatin1.
        const char* captions[] = {"Хепатит В", "Туберкулоза /БЦЖ/", "Манту - при липса на белег от БЦЖ", "Полиомелит",
                                  "Дифтерия, тетанус, коклюш (ДТК)", "Дифтерия, тетанус (ДТ)", "Тетанус, дифтерия (ТД)",
                                  "Тетанус (Т)", "Морбили, парорит, рубеола (МПР)", "Морбили, рубеола (МР)", "Общо:"};
        // Rows and columns are read from 1: row 0 and column 0 of the source grid are not printed,
        // the headings and captions here taking their place.
        for (int r = 1; r <= 11; ++r) {
            paperCell(form, QString(), xs[0], y, widths[0], 5, QString::fromUtf8(captions[r - 1]), 8, r == 11,
                      Qt::AlignLeft | Qt::AlignVCenter);
            // Names run down each column before moving to the next: the first column has QRLabel79
            // to QRLabel89, row 1 of the second is QRLabel90, and the last cell is 79 + 44 + 10 =
            // 133.
            for (int c = 1; c <= 5; ++c)
                paperCell(form, QStringLiteral("QRLabel%1").arg(79 + 11 * (c - 1) + (r - 1)), xs[c], y, widths[c], 5,
                          at(d.immunisations, r, c), 8, false,
                          c == 1 ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignCenter);
            y += 5;
        }
    }
    y += 5;
    // The title is too long for one line, so it gets a height of 9 and word wrap, set on the text
    // item that paperText returns by reference.
    paperText(form, QString(), kLeft, y, kWidth, 9,
              QStringLiteral("ИЗВЪРШЕНИ ПРОФИЛАКТИЧНИ ПРЕГЛЕДИ ПРИ ДЕЦА ОТ 0 ДО 18 ГОДИНИ И НЕДИСПАНСЕРИЗИРАНИ ЗЗОЛ НАД "
                             "18-ГОДИШНА ВЪЗРАСТ"),
              10, true, Qt::AlignCenter)
        .wordWrap = true;
    y += 10;
    {
        // Again the full width: 55.9 + 4 x 35 = 195.9.
        const double widths[] = {55.9, 35, 35, 35, 35};
        double xs[5];
        xs[0] = kLeft;
        for (int c = 1; c < 5; ++c) xs[c] = xs[c - 1] + widths[c - 1];
        const char* heads[] = {"възраст", "Брой ЗЗОЛ", "Брой профилактични прегледи", "от тях ЗЗОЛ с отклонения",
                               "от тях ЗЗОЛ с новооткрити заболявания"};
        for (int c = 0; c < 5; ++c) paperCell(form, QString(), xs[c], y, widths[c], 10, QString::fromUtf8(heads[c]), 8, true);
        y += 10;
        const char* captions[] = {"от 0 - 1 г.", "1 - 2 г.", "2 - 7 г.", "7 - 18 г.", "общо от 0 до 18 г.", "над 18 г.",
                                  "Общо:"};
        // Row 5 is the subtotal up to 18 years and row 7 the grand total; both are read from the
        // grid like the others.
        for (int r = 1; r <= 7; ++r) {
            paperCell(form, QString(), xs[0], y, widths[0], 5, QString::fromUtf8(captions[r - 1]), 8, r == 7,
                      Qt::AlignLeft | Qt::AlignVCenter);
            // The numbering goes on where the first grid stopped, 7 to a column: 134 for the first
            // cell, 141 for row 1 of the second column, 161 for the last.
            for (int c = 1; c <= 4; ++c)
                paperCell(form, QStringLiteral("QRLabel%1").arg(134 + 7 * (c - 1) + (r - 1)), xs[c], y, widths[c], 5,
                          at(d.prophylaxis, r, c), 8);
            y += 5;
        }
    }
    return form;
}

}  // namespace quorvel::fundreports
