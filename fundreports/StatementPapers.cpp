/*
 * Builds the page models of the statement, its inventory and the financial report from one
 * StatementPaperData, placing texts and ruled cells at millimetre positions. readPractice fills
 * the practice row and the contract; the invoice, period, notice and grid texts have to be set by
 * the caller before a form is built. Both builders draw the same header, invoice and
 * representative lines, then walk tables of captions and look up the matching grid cells by row
 * number. Nothing is calculated here: grid texts are printed as they stand, so the sums must be up
 * to date beforehand.
 */
#include "fundreports/StatementPapers.h"

#include "platform/db/Database.h"

namespace quorvel::fundreports {

using report::Element;
using report::FontStyle;
using report::ReportForm;

namespace {

// Left margin in millimetres. Table edges and most fields are offsets from it, but the bank block
// and all y positions are not.
constexpr double kLeft = 10;

FontStyle font(double size, bool bold = false)
{
    FontStyle f;
    f.pointSize = size;
    f.bold = bold;
    return f;
}

// The other drawing helpers end up here. The size given is the wanted one, with 5 points as the
// lower limit for shrinking. Wrapping is not turned on, so a caller with a long text sets wordWrap
// on the returned element.
Element& text(ReportForm& form, const QString& name, double x, double y, double w, double h, const QString& s,
              double size = 8, bool bold = false, Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter)
{
    Element& e = form.addText(name, QRectF(x, y, w, h), s, font(size, bold), align);
    e.minPointSize = 5;
    return e;
}

// The name goes to the text and the frame stays unnamed. The text is 2 mm narrower than the cell:
// a 4.5 mm tick box leaves 2.5 mm for its X, so w has to stay above 2.
Element& cell(ReportForm& form, const QString& name, double x, double y, double w, double h, const QString& s,
              double size = 8, bool bold = false, Qt::Alignment align = Qt::AlignCenter)
{
    // The frame on the cell's edges, the text a millimetre inside them.
    form.addBox(QString(), QRectF(x, y, w, h), 0.2);
    Element& e = text(form, name, x + 1, y, w - 2, h, s, size, bold, align);
    e.wordWrap = true;
    return e;
}

// A column missing from the map and a database null both come out as an empty string, so a
// practice that was never entered prints its captions with blank values.
QString value(const StatementPaperData& d, const char* column)
{
    const QVariant v = d.practice.value(QString::fromLatin1(column));
    return v.isValid() && !v.isNull() ? v.toString() : QString();
}

// The practice's address block and the framed bank block on the right; the same on both forms.
void header(ReportForm& form, const StatementPaperData& d)
{
    // Puts the caption at x and the value right behind it at x + captionW. The column name serves
    // both as the map key and as the name of the value element, so renaming one renames the other.
    // MEDZAV_REGNUM, for example, has its value from 10 + 62 = 72 to 127, clear of the bank frame
    // at 132.
    auto pair = [&](const char* column, const QString& caption, double x, double y, double captionW, double valueW) {
        text(form, QString(), x, y, captionW, 5, caption);
        text(form, QString::fromLatin1(column), x + captionW, y, valueW, 5, value(d, column), 8, true);
    };
    pair("MEDZAV_REGNUM", QStringLiteral("Регистрационен номер на лечебно заведение :"), kLeft, 10, 62, 55);
    pair("MEDZAV_NAME", QStringLiteral("Име на леч. заведение :"), kLeft, 15, 34, 83);
    pair("OBLAST", QStringLiteral("Област:"), kLeft, 20, 12, 45);
    pair("OBSHTINA", QStringLiteral("Община:"), kLeft + 60, 20, 13, 44);
    pair("TOWN", QStringLiteral("Гр.(c.)"), kLeft, 25, 11, 40);
    pair("STREET", QStringLiteral("Ул."), kLeft + 53, 25, 6, 45);
    pair("STREET_NUM", QStringLiteral("N:"), kLeft + 106, 25, 5, 11);
    pair("HOUSE_COMPLEX", QStringLiteral("Ж.к."), kLeft, 30, 8, 38);
    pair("BLOK", QStringLiteral("Бл."), kLeft + 48, 30, 6, 14);
    pair("ENTRANCE", QStringLiteral("Вх.."), kLeft + 70, 30, 7, 10);
    pair("ET", QStringLiteral("Ет."), kLeft + 89, 30, 6, 8);
    pair("APARTMENT", QStringLiteral("Ап."), kLeft + 105, 30, 6, 8);

    // The frame spans x 132 to 205 and y 9 to 32. The values in it end at 203 (134 + 12 + 57, or
    // 134 + 14 + 55 for BULSTAT), so a wider caption has to take its extra width from the value.
    form.addBox(QString(), QRectF(132, 9, 73, 23), 0.3);
    pair("BANK_NAME", QStringLiteral("Банка"), 134, 10, 12, 57);
    pair("BANK_CODE", QStringLiteral("BIC"), 134, 15, 12, 57);
    pair("ACCOUNT_NUM", QStringLiteral("I B A N"), 134, 20, 12, 57);
    pair("BULSTAT", QStringLiteral("Булстат:"), 134, 25, 14, 55);
}

// Only y differs between the forms: 70 on the statement, 56 on the financial report. The period
// texts are printed as given, with no date formatting here.
void invoiceAndPeriod(ReportForm& form, const StatementPaperData& d, double y)
{
    text(form, QString(), kLeft, y, 28, 5, QStringLiteral("КЪМ ФАКТУРА N:"), 9, true);
    text(form, QStringLiteral("Invoice"), kLeft + 28, y, 40, 5, d.invoice, 9);
    text(form, QString(), kLeft + 75, y, 30, 5, QStringLiteral("ЗА ПЕРИОД ОТ:"), 9, true);
    text(form, QStringLiteral("PeriodFrom"), kLeft + 105, y, 28, 5, d.periodFrom, 9);
    text(form, QString(), kLeft + 135, y, 10, 5, QStringLiteral("ДО:"), 9, true);
    text(form, QStringLiteral("PeriodTo"), kLeft + 145, y, 30, 5, d.periodTo, 9);
}

// The owner and the UIN come from the practice row, not from the doctor whose contract
// readPractice looks up.
void representative(ReportForm& form, const StatementPaperData& d, const QString& heading, double y)
{
    text(form, QStringLiteral("RepresentativeHeading"), kLeft, y, 70, 5, heading, 9, true);
    text(form, QString(), kLeft + 72, y, 10, 5, QStringLiteral("Име"), 9);
    text(form, QStringLiteral("MEDZAV_OWNER"), kLeft + 82, y, 60, 5, value(d, "MEDZAV_OWNER"), 9, true);
    text(form, QString(), kLeft + 145, y, 10, 5, QStringLiteral("УИН"), 9);
    text(form, QStringLiteral("UIN"), kLeft + 155, y, 40, 5, value(d, "UIN"), 9, true);
}

// A row past the end of the grid, or a column past the end of its row, reads as empty, so an
// unfilled grid prints blank cells. A negative row is not caught here; statement() handles its -1
// before calling.
QString at(const TextGrid& g, int row, int column)
{
    return row < g.size() ? g[row].value(column) : QString();
}

// One printed line of the statement table. The texts are UTF-8 and are converted when drawn. An
// empty no marks a total line, which statement() uses to pick bold values.
struct StatementLine {
    const char* no;
    const char* caption;
    int row;  // the grid row; -1 prints "X" in the three values
    bool bold;
    // In millimetres. Anything above 5 also switches the caption to the smaller 7-point size.
    double height;
};

// The order here is the order on paper, while row points into the grid, so a line can be moved as
// long as it keeps its row; grid row 25 is printed before row 24. The heights decide whether the
// page holds the table: 30 lines of 5 mm and one of 13 make 163 mm, so a table body starting at 95
// ends at 258 on a Letter sheet about 279 mm high.
const StatementLine kStatementLines[] = {
    {"I", "Капитационно заплащане*", 1, true, 5},
    {"1", "ЗЗОЛ на възраст от 0 до 18 години в т.ч:", 2, false, 5},
    {"а", "Лица от 0 до 1 година", 3, false, 5},
    {"б", "Лица от 1 до 2 години", 4, false, 5},
    {"в", "Лица от 2 до 7 години", 5, false, 5},
    {"г", "Лица от 7 до 18 години", 6, false, 5},
    {"2", "ЗЗОЛ на възраст от 18 до 65 години", 7, false, 5},
    {"3", "ЗЗОЛ на възраст над 65 години", 8, false, 5},
    {"4",
     "За осигуряване на постоянен денонощен достъп до медицинска помощ на ЗЗОЛ, включително от дежурни кабинети, "
     "съгласно Наредба№40от 2004г. за определяне на основния пакет от здравни дейности гарантирани от бюджета на "
     "НЗОК (сбора на ЗЗОЛ по 1,2 и 3)",
     9, false, 13},
    {"", "Общо по I (1+2+3+4):", 10, true, 5},
    {"II", "Дейност по програма \"Детско здравеопазване\", в т.ч.", -1, false, 5},
    {"1а", "Брой ЗЗОЛ включени в програмата (от 0 до 1 година)", 12, false, 5},
    {"1", "Профилактични прегледи за лица от 0 до 1 година", 13, false, 5},
    {"2а", "Брой ЗЗОЛ включени в програмата (от 1 до 2 години) ", 14, false, 5},
    {"2", "Профилактични прегледи за лица от 1 до 2 години", 15, false, 5},
    {"3", "Профилактични прегледи за лица от 2 до 7 години", 16, false, 5},
    {"4", "Профилактични прегледи за лица от 7 до 18 години", 17, false, 5},
    {"5", "Имунизации на деца от 0 до 18 години (в т.ч. Манту)", 18, false, 5},
    {"", "Общо по II (1+2+3+4+5):", 19, true, 5},
    {"III", "Дейност по програма \"Майчино здравеопазване\"", 20, true, 5},
    {"1", "Брои ЗЗОЛ включени в програмата", 21, false, 5},
    {"а", "Профилактични прегледи", 22, false, 5},
    {"IV", "Преглед по диспансерно наблюдение на ЗЗОЛ с едно или повече заболявания", 25, true, 5},
    {"1", "Брой диспансеризирани при ОПЛ ЗЗОЛ", 24, false, 5},
    {"V", "Профилактични прегледи на недиспансеризирани ЗЗОЛ над 18г.", 26, true, 5},
    {"VI", "Имунизации на лица над 18 години", 27, true, 5},
    {"VII", "Инцидентни посещения на ЗЗОЛ от други здравни райони", 28, true, 5},
    {"VIII", "Неблагоприятни условия*", 29, true, 5},
    {"IX", "Еднократно плащане за неблагоприятни условия", 30, true, 5},
    {"X", "Брой прегледи извън включените по ІІ, ІІІ, ІV, V, VІ и VІІ", 32, true, 5},
    {"", "Обща сума по спецификацията (I+II+IІІ+ІV+V+VІ+VІІ+VІІІ+ІХ):", 33, true, 5},
};

QString mark(bool on) { return on ? QStringLiteral("X") : QStringLiteral(" "); }

}  // namespace

// text() and cell() are local to this file, and these wrappers let other papers use them. The
// default arguments are declared in the header and repeat those of the local helpers; change both
// together, or the same call would look different here and there.
Element& paperText(ReportForm& form, const QString& name, double x, double y, double w, double h, const QString& s,
                   double size, bool bold, Qt::Alignment align)
{
    return text(form, name, x, y, w, h, s, size, bold, align);
}

Element& paperCell(ReportForm& form, const QString& name, double x, double y, double w, double h, const QString& s,
                   double size, bool bold, Qt::Alignment align)
{
    return cell(form, name, x, y, w, h, s, size, bold, align);
}

QString practiceValue(const StatementPaperData& d, const char* column) { return value(d, column); }

// Leaves the other fields alone, so it can run before or after the window's texts are set. The
// practice row is the one with the lowest RPDAT_ID whoever the doctor is; only the contract
// depends on doctorId.
void StatementPaperData::readPractice(db::Database& db, int doctorId)
{
    db::Transaction tra(db, db::TransactionParams::report());
    practice = db::firstRow(tra, QStringLiteral("SELECT FIRST 1 * FROM REPORTDATA ORDER BY RPDAT_ID"));
    contract = db::scalar(tra, QStringLiteral("SELECT RZOC_CONTRACT FROM DOCTORS WHERE PROFF_ID = ?"), {doctorId});
    tra.commit();
}

// Positions down to the table are absolute, so the parts the inventory leaves out stay as blank
// strips near y 57 and y 76, and everything below keeps its place on both papers.
ReportForm StatementPapers::statement(const StatementPaperData& d, bool inventory)
{
    ReportForm form(report::PaperSize::Letter);
    header(form, d);

    const Qt::Alignment centre = Qt::AlignCenter;
    if (inventory) {
        text(form, QStringLiteral("Title1"), kLeft, 36, 196, 6, QStringLiteral("ОТЧЕТ"), 13, true, centre);
        text(form, QStringLiteral("Title2"), kLeft, 42, 196, 5,
             QStringLiteral("ЗА ИЗВЪРШЕНA МЕДИЦИНСКA ДЕЙНОСТ ОТ  ЛЕКАР В ЛЕЧЕБНО ЗАВЕДЕНИЕ ЗА ПЪРВИЧНА "), 9, true, centre);
        text(form, QStringLiteral("Title3"), kLeft, 47, 196, 5, QStringLiteral("ИЗВЪНБОЛНИЧНА МЕДИЦИНСКА ПОМОЩ"), 9, true,
             centre);
    } else {
        text(form, QStringLiteral("Title1"), kLeft, 36, 196, 6, QStringLiteral("СПЕЦИФИКАЦИЯ"), 13, true, centre);
        text(form, QStringLiteral("Title2"), kLeft, 42, 196, 5,
             QStringLiteral("ЗА ИЗВЪРШЕНA МЕДИЦИНСКA ДЕЙНОСТ ОТ ЛЕЧЕБНО ЗАВЕДЕНИЕ ЗА ПЪРВИЧНА ИЗВЪНБОЛНИЧНА МЕДИЦИНСКА "
                            "ПОМОЩ"),
             9, true, centre);
    }
    const bool hasContract = d.contract.isValid() && !d.contract.isNull();
    // The caption is printed even without a contract and then ends at the number sign.
    text(form, QStringLiteral("Contract"), kLeft, 52, 196, 5,
         hasContract ? QStringLiteral("ПО ДОГОВОР N: ") + d.contract.toString() : QStringLiteral("ПО ДОГОВОР № "), 9, true,
         centre);

    if (!inventory) {
        // The 4 mm box at y 58 and its 6 mm text at y 57 share the centre line y 60. The box is
        // printed empty whatever the data hold.
        cell(form, QStringLiteral("ForeignBox"), kLeft, 58, 4, 4, QString());
        text(form, QString(), kLeft + 6, 57, 190, 6,
             QStringLiteral("за лица, с право на здравно осигуряване, удостоверено от друга държава-членка на ЕС или "
                            "съгласно двустранни спогодби"),
             8);
    }

    const double ny = 64;
    const struct {
        const char* name;
        const char* word;
        bool on;
    } notices[] = {{"MarkCurrent", "текуща", d.current}, {"MarkDebit", "дебитно", d.debit}, {"MarkCredit", "кредитно", d.credit}};
    // Each mark takes 26 mm, which puts the boxes at x 10, 36 and 62. The notice number starts at
    // 90, so a fourth mark would need it moved. The flags are independent: none or several may be
    // ticked.
    double x = kLeft;
    for (const auto& n : notices) {
        cell(form, QString::fromLatin1(n.name), x, ny, 4.5, 4.5, mark(n.on), 8, true);
        // The quarter millimetre centres the 5 mm text on the 4.5 mm box: both have their middle
        // at y 66.25.
        text(form, QString(), x + 6, ny - 0.25, 18, 5, QString::fromUtf8(n.word), 9);
        x += 26;
    }
    text(form, QStringLiteral("Notice"), kLeft + 80, ny - 0.25, 55, 5, QStringLiteral("известие N:") + d.noticeNumber, 9);
    text(form, QStringLiteral("NoticeDate"), kLeft + 138, ny - 0.25, 58, 5, QStringLiteral("дата:") + d.noticeDate, 9);

    invoiceAndPeriod(form, d, 70);

    if (!inventory) {
        // A practice kind that was never entered marks neither box.
        const QVariant kind = d.practice.value(QStringLiteral("VID_PRACT"));
        const bool known = kind.isValid() && !kind.isNull();
        // Kind 1 is the individual practice and every other entered value counts as a group one.
        // Without the known test a missing kind, which toInt() reads as 0, would tick the group
        // box.
        const bool individual = known && kind.toInt() == 1;
        // The brackets belong to the captions and the X sits in the 4 mm gap between them: this
        // caption ends at x 58, the mark fills 58 to 62, and the next caption opens at 62 with the
        // closing bracket. Move them together.
        text(form, QString(), kLeft, 76, 48, 5, QStringLiteral("Вид на лечебното заведение ("), 9);
        text(form, QStringLiteral("MarkIndividual"), kLeft + 48, 76, 4, 5, known && individual ? QStringLiteral("X") : QString(), 9,
             true, centre);
        text(form, QString(), kLeft + 52, 76, 55, 5, QStringLiteral(") Индивидуална практика          ("), 9);
        text(form, QStringLiteral("MarkGroup"), kLeft + 107, 76, 4, 5, known && !individual ? QStringLiteral("X") : QString(), 9,
             true, centre);
        text(form, QString(), kLeft + 111, 76, 40, 5, QStringLiteral(") Групова практика"), 9);
    }

    representative(form, d,
                   inventory ? QStringLiteral("Име на изпълнителя") : QStringLiteral("Представляващ лечебното заведение"), 82);

    // The table: No., caption, count, unit price, sum.
    const double cx[] = {kLeft, kLeft + 12, kLeft + 126, kLeft + 148, kLeft + 172, kLeft + 196};
    double y = 89;
    const char* headings[] = {"No.", "ВИДОВЕ ПЛАЩАНИЯ", "Брой", "Ед. Цена (лв.)", "Сума (лв.)"};
    // cx holds six edges for five columns, so column c runs from cx[c] to cx[c + 1]; the widths
    // are 12, 114, 22, 24 and 24 mm.
    for (int c = 0; c < 5; ++c) cell(form, QString(), cx[c], y, cx[c + 1] - cx[c], 6, QString::fromUtf8(headings[c]), 8, true);
    y += 6;
    int line = 0;
    for (const StatementLine& l : kStatementLines) {
        ++line;
        const bool roman = QByteArray(l.no).contains('I') || QByteArray(l.no).contains('V') || QByteArray(l.no) == "X";
        cell(form, QString(), cx[0], y, cx[1] - cx[0], l.height, QString::fromUtf8(l.no), 8, roman);
        cell(form, QString(), cx[1], y, cx[2] - cx[1], l.height, QString::fromUtf8(l.caption), l.height > 5 ? 7 : 8, l.bold,
             Qt::AlignLeft | Qt::AlignVCenter);
        // Grid column c goes to paper column c + 1, since the paper has number and caption in
        // front: the count, c = 1, lies between cx[2] and cx[3].
        for (int c = 1; c <= 3; ++c) {
            const QString v = l.row < 0 ? QStringLiteral("X") : at(d.grid1, l.row, c);
            // Values are bold only on the total lines. A section line such as III has a bold
            // caption but plain values.
            cell(form, QStringLiteral("L%1C%2").arg(line).arg(c), cx[c + 1], y, cx[c + 2] - cx[c + 1], l.height, v, 8,
                 l.bold && l.no[0] == '\0', Qt::AlignRight | Qt::AlignVCenter);
        }
        y += l.height;
    }
    return form;
}

// Prints from grid6 and grid7; grid1, the contract, the marks and the notice are not used. Below
// the heading lines y is a running position, so a changed row height moves everything after it.
ReportForm StatementPapers::financial(const StatementPaperData& d)
{
    ReportForm form(report::PaperSize::A4);
    header(form, d);
    const Qt::Alignment centre = Qt::AlignCenter;
    text(form, QStringLiteral("Title1"), kLeft, 37, 190, 6, QStringLiteral("ФИНАНСОВ ОТЧЕТ"), 13, true, centre);
    text(form, QStringLiteral("Title2"), kLeft, 43, 190, 5,
         QStringLiteral(" ОТ ЛЕЧЕБНО ЗАВЕДЕНИЕ ЗА ПЪРВИЧНА ИЗВЪНБОЛНИЧНА МЕДИЦИНСКА ПОМОЩ "), 10, true, centre);
    text(form, QStringLiteral("Title3"), kLeft, 48, 190, 5, QStringLiteral("(по чл. 37 от ЗЗО)"), 9, false, centre);
    invoiceAndPeriod(form, d, 56);
    representative(form, d, QStringLiteral("Име на изпълнителя"), 63);

    // Categories of insured persons.
    const double ax[] = {kLeft, kLeft + 12, kLeft + 160, kLeft + 190};
    double y = 72;
    cell(form, QString(), ax[0], y, ax[1] - ax[0], 6, QStringLiteral("No."), 8, true);
    cell(form, QString(), ax[1], y, ax[2] - ax[1], 6, QStringLiteral("Категории ЗЗОЛ (съгласно чл. 37 , ал. 1 т.1 от ЗЗО)"), 8,
         true);
    cell(form, QString(), ax[2], y, ax[3] - ax[2], 6, QStringLiteral("Брой"), 8, true);
    y += 6;
    const struct {
        const char* no;
        const char* caption;
        bool bold;
    } categories[] = {
        {"I",
         "ЗЗОЛ на възраст от 18 до 65 години (съгласно данни от спецификация за извършена медицинска дейност от ЛЗ "
         "за ПИМП за същия период) ",
         true},
        {"1", "в т.ч брой прегледани (а+б)::", false},
        {"a", "жени над 60 години", false},
        {"б", "мъже над 63 години", false},
        {"2", "от тях освободени от потребителска такса (спрямо т.1) ", false},
        {"II",
         "ЗЗОЛ на възраст над 65 години (съгласно данни от спецификация за извършена медицинска дейност от ЛЗ за "
         "ПИМП за същия период)",
         true},
        {"1", "в т.ч. брой прегледани (а+б) : ", false},
        {"а", "жени над 65 години ", false},
        {"б", "мъже над 65 години", false},
        {"2", "от тях освободени от потребителска такса (спрямо т.1) ", false},
    };
    // The position in categories is also the row of grid6, 1 to 10, with the grid's row 0 skipped.
    // Inserting or reordering a caption would put the counts beside the wrong texts unless grid6
    // changes too.
    int row = 0;
    for (const auto& c : categories) {
        ++row;
        // The bold rows are also the ones with long wrapped captions, so bold decides the height
        // as well. Two rows of 9 mm and eight of 5.5 make 62 mm, taking the table from y 78 to
        // 140.
        const double h = c.bold ? 9 : 5.5;
        cell(form, QString(), ax[0], y, ax[1] - ax[0], h, QString::fromUtf8(c.no), 8, c.bold);
        cell(form, QString(), ax[1], y, ax[2] - ax[1], h, QString::fromUtf8(c.caption), 8, c.bold,
             Qt::AlignLeft | Qt::AlignVCenter);
        cell(form, QStringLiteral("Cat%1").arg(row), ax[2], y, ax[3] - ax[2], h, at(d.grid6, row, 1), 8, false,
             Qt::AlignRight | Qt::AlignVCenter);
        y += h;
    }

    // Sums under the user-fee article.
    y += 6;
    const double bx[] = {kLeft, kLeft + 12, kLeft + 118, kLeft + 138, kLeft + 164, kLeft + 190};
    const char* headings[] = {"No.", "Суми по чл. 37 от ЗЗО", "Брой", "Ед. цена (лв.)", "Сума (лв.)"};
    for (int c = 0; c < 5; ++c) cell(form, QString(), bx[c], y, bx[c + 1] - bx[c], 6, QString::fromUtf8(headings[c]), 8, true);
    y += 6;
    const struct {
        const char* no;
        const char* caption;
        const char* fixedPrice;  // null: the grid's own price
    } sums[] = {
        {"I", "Потребителска такса от ЗЗОЛ, навършили 60 години за жените и 63 за мъжете", "1% от МРЗ"},
        {"1", "Стойност, платена от ЗЗОЛ (по чл. 37, ал.1 от ЗЗО)", nullptr},
        {"2", "Стойност, дължима от РЗОК на ИМП от РБ (по чл. 37, ал.5 от ЗЗО)", "1% от МРЗ-1,00лв."},
    };
    // Starts again because grid7 has its own rows 1 to 3, matched to sums by position.
    row = 0;
    for (const auto& s : sums) {
        ++row;
        const double h = 9;
        cell(form, QString(), bx[0], y, bx[1] - bx[0], h, QString::fromUtf8(s.no), 8, row == 1);
        cell(form, QString(), bx[1], y, bx[2] - bx[1], h, QString::fromUtf8(s.caption), 8, false, Qt::AlignLeft | Qt::AlignVCenter);
        cell(form, QStringLiteral("Fee%1Count").arg(row), bx[2], y, bx[3] - bx[2], h, at(d.grid7, row, 1), 8, false,
             Qt::AlignRight | Qt::AlignVCenter);
        // The fixed wording replaces only the printed price. The sum beside it is still column 3
        // of grid7, which StatementSums works out from the price in column 2, so that hidden price
        // matters for rows 1 and 3 too.
        if (s.fixedPrice)
            cell(form, QStringLiteral("Fee%1Price").arg(row), bx[3], y, bx[4] - bx[3], h, QString::fromUtf8(s.fixedPrice), 6.5);
        else
            cell(form, QStringLiteral("Fee%1Price").arg(row), bx[3], y, bx[4] - bx[3], h, at(d.grid7, row, 2), 8, false,
                 Qt::AlignRight | Qt::AlignVCenter);
        cell(form, QStringLiteral("Fee%1Sum").arg(row), bx[4], y, bx[5] - bx[4], h, at(d.grid7, row, 3), 8, false,
             Qt::AlignRight | Qt::AlignVCenter);
        y += h;
    }

    // Signature block, as laid out.
    y += 8;
    Element& declaration = text(form, QString(), kLeft, y, 190, 10,
                                QStringLiteral("Декларирам, че горепосочената информация отговаря на извършените дейности "
                                               "съгласно разпоредбите на НРД и Решения на УС на НЗОК."),
                                9);
    // text() does not turn wrapping on as cell() does, and this declaration needs more than one
    // line of its 10 mm height.
    declaration.wordWrap = true;
    y += 12;
    text(form, QString(), kLeft, y, 190, 5,
         QStringLiteral("Дата: ____.____._____                    Подпис____________"), 9);
    // With the present tables the declaration starts at y 187 and the last line ends at 226, which
    // leaves about 70 mm of the A4 sheet for taller or additional rows.
    y += 10;
    text(form, QString(), kLeft, y, 40, 5, QStringLiteral("Проверили"), 9, true);
    text(form, QString(), kLeft + 130, y, 30, 5, QStringLiteral("Дата"), 9);
    y += 6;
    text(form, QString(), kLeft, y, 100, 5, QStringLiteral("Дата ____________ подпис ____________"), 9);
    text(form, QString(), kLeft + 130, y, 30, 5, QStringLiteral("Подпис:"), 9);
    y += 6;
    text(form, QString(), kLeft, y, 100, 5, QStringLiteral("Дата ____________ подпис ____________"), 9);
    text(form, QString(), kLeft + 130, y, 30, 5, QStringLiteral("печат"), 9);
    return form;
}

}  // namespace quorvel::fundreports
