/*
 * Turns one SpecialistPaperData into positioned texts and bordered cells on report page models.
 * readPractice has to run first, because statement and financial only read the data and never
 * query the database. Both work down the page with a running y: a row helper draws at the y it is
 * given and returns the top of the next row. Constant tables tie each printed caption to its field
 * numbers and, for most lines, to a row of one of the window's text grids, so those row numbers
 * are shared with the window that fills the grids. No figure is computed here; a cell prints the
 * grid's text, a fixed wording or a cross.
 */
#include "fundreports/SpecialistPapers.h"

#include "platform/db/Database.h"

namespace quorvel::fundreports {

using report::Element;
using report::ReportForm;

namespace {

// Full-width blocks run from x = 10 to 10 + 190 = 200. The bank box in the header ends on the same
// edge (133 + 67), so a change of either constant has to be carried over to the absolute
// coordinates used there.
constexpr double kLeft = 10;
constexpr double kWidth = 190;
const Qt::Alignment kRight = Qt::AlignRight | Qt::AlignVCenter;
const Qt::Alignment kLeftV = Qt::AlignLeft | Qt::AlignVCenter;

// Builds the element name from a field number, so name(26) is "QRLabel26". The tables below store
// just the numbers.
QString name(int n) { return QStringLiteral("QRLabel%1").arg(n); }

// A row beyond the grid or a column beyond the row gives an empty text, so a short or empty grid
// prints blank cells. Only the upper bound of the row is tested; callers must pass a row of 0 or
// more.
QString at(const TextGrid& g, int row, int column) { return row < g.size() ? g[row].value(column) : QString(); }

// True only for a value that converts to the integer 1. A missing column, a null, a text that is
// no number and any other number such as 2 all count as not ticked.
bool flagIsOne(const SpecialistPaperData& d, const char* column)
{
    const QVariant v = d.common.practice.value(QString::fromLatin1(column));
    bool ok = false;
    return v.isValid() && !v.isNull() && v.toInt(&ok) == 1 && ok;
}

QString mark(bool on) { return on ? QStringLiteral("X") : QStringLiteral(" "); }

// The practice's address block and the framed bank block; the financial report words two captions shorter.
void header(ReportForm& form, const SpecialistPaperData& d, bool financial, double top)
{
    const double valueSize = 10;
    // Draws an unnamed caption and, directly to its right, the named value in bold. The value
    // starts at x + captionW: the municipality caption at 70 is 15 wide, so its value begins at 85
    // and, being 45 wide, ends at 130, just left of the bank box at 133.
    auto pair = [&](int field, const char* column, const QString& caption, double x, double y, double captionW,
                    double valueW) {
        paperText(form, QString(), x, y, captionW, 5, caption, 10);
        paperText(form, name(field), x + captionW, y, valueW, 5, practiceValue(d.common, column), valueSize, true);
    };
    // Five lines of 5 each take the block from top to top + 25. The statement passes 5 and goes on
    // at 31; the financial report passes 10 and goes on at 37. A further line here would run into
    // both titles.
    double y = top;
    pair(2, "MEDZAV_REGNUM", QStringLiteral("Регистрационен номер на лечебно заведение :"), kLeft, y, 75, 45);
    y += 5;
    // The shorter caption hands its 7 units to the value: 38 + 82 and 45 + 75 both make 120, so
    // the line ends at the same place on both papers.
    pair(4, "MEDZAV_NAME",
         financial ? QStringLiteral("Име на леч. заведение :") : QStringLiteral("Име на лечебно заведение :"), kLeft, y,
         financial ? 38 : 45, financial ? 82 : 75);
    y += 5;
    pair(6, "OBLAST", QStringLiteral("Област:"), kLeft, y, 14, 44);
    pair(8, "OBSHTINA", QStringLiteral("Община:"), kLeft + 60, y, 15, 45);
    y += 5;
    pair(10, "TOWN", financial ? QStringLiteral("Гр.(c.)") : QStringLiteral("Гр. (с.)"), kLeft, y, 13, 38);
    pair(12, "STREET", QStringLiteral("Ул."), kLeft + 53, y, 7, 45);
    pair(14, "STREET_NUM", QStringLiteral("N:"), kLeft + 106, y, 5, 14);
    y += 5;
    pair(16, "HOUSE_COMPLEX", QStringLiteral("Ж.к."), kLeft, y, 9, 37);
    pair(18, "BLOK", QStringLiteral("Бл."), kLeft + 48, y, 7, 13);
    pair(20, "ENTRANCE", QStringLiteral("Вх.."), kLeft + 70, y, 8, 10);
    pair(22, "ET", QStringLiteral("Ет."), kLeft + 89, y, 7, 8);
    pair(24, "APARTMENT", QStringLiteral("Ап."), kLeft + 105, y, 7, 10);

    // The frame runs from top - 1 to top + 24, which is exactly where the last bank line (top +
    // 19, 5 high) ends.
    form.addBox(QString(), QRectF(133, top - 1, 67, 25), 0.3);
    paperText(form, QString(), 135, top, 14, 5, QStringLiteral("Банка"), 10);
    // The bank's name may need two lines, so it gets a height of 9, top alignment and word wrap.
    // It must end before the BIC line at top + 9.5.
    Element& bank = paperText(form, name(37), 149, top, 50, 9, practiceValue(d.common, "BANK_NAME"), valueSize, true,
                              Qt::AlignLeft | Qt::AlignTop);
    bank.wordWrap = true;
    pair(39, "BANK_CODE", QStringLiteral("BIC"), 135, top + 9.5, 14, 50);
    pair(41, "ACCOUNT_NUM", QStringLiteral("I B A N"), 135, top + 14.5, 14, 50);
    pair(43, "BULSTAT", QStringLiteral("Булстат:"), 135, top + 19, 16, 48);
}

// Draws the invoice number and the period on one line at the caller's y, with the same field
// numbers 26, 28 and 30 on both papers. It returns nothing, so the caller moves its own y on.
void invoiceAndPeriod(ReportForm& form, const SpecialistPaperData& d, double y)
{
    paperText(form, QString(), kLeft, y, 30, 5, QStringLiteral("КЪМ ФАКТУРА N:"), 10, true);
    paperText(form, name(26), kLeft + 30, y, 40, 5, d.common.invoice, 11);
    paperText(form, QString(), kLeft + 75, y, 30, 5, QStringLiteral("ЗА ПЕРИОД ОТ:"), 10, true);
    paperText(form, name(28), kLeft + 105, y, 28, 5, d.common.periodFrom, 11);
    paperText(form, QString(), kLeft + 135, y, 10, 5, QStringLiteral("ДО:"), 10, true);
    paperText(form, name(30), kLeft + 145, y, 35, 5, d.common.periodTo, 11);
}

// One row of the payment kinds: a grid row's three value columns, each a field name or 0 for a crossed cell.
struct PayRow {
    const char* no;
    const char* caption;
    int row;  // StringGrid1 row; 0 for a heading
    // The order count, price, sum is binding: payRow takes them by position and reads grid columns
    // 1, 2 and 3 to match.
    int count, price, sum;
    bool bold;
};

// Zero can stand for a crossed cell because no field in these tables has the number 0. It also
// keeps heading rows, whose grid row is 0, from printing the grid's own column titles.
constexpr int X = 0;

const PayRow kPage1[] = {
    {"I", "Първични посещения", 0, X, X, X, true},
    {"1", "Прегледи на ЗЗОЛ извън случаите на т. 2, 3, 4 и 5", 2, 73, 95, 106, false},
    {"2",
     "Прегледи на ЗЗОЛ от 0-18 г. при специалист с придобита специалност по \"Детски болести\" и/или с продобита "
     "профилна специалност по \"Детски болести\", насочен от общопрактикуващ лекар по повод остри състояния",
     3, 75, 97, 108, false},
    {"3", "За специалисти ( \"Хирургия\", \"Ортопедия и травматология\")  изпълняващи хирургични процедури ", 4, 139, 77,
     88, false},
    {"4", "Първични профилактични прегледи по програма \"Майчино здравеопазване\" ", 5, 228, 247, 248, false},
    {"5", "Първични специализирани прегледи по диспансерно наблюдение на ЗЗОЛ ", 6, 309, 341, 352, false},
    {"", "Общо по I(1+2+3+4+5):", 7, 141, X, 148, true},
    {"II", "Вторични посещения", 0, X, X, X, true},
    {"1", "Прегледи на ЗЗОЛ извън случаите на т. 2, 3, 4 и 5", 9, 146, 100, 111, false},
    {"2",
     "Прегледи на ЗЗОЛ от 0-18 г. при специалист с придобита специалност  по \"Детски болести\" и/или с продобита "
     "профилна специалност по \"Детски болести\", насочен от общопрактикуващ лекар по повод остри състояния ",
     10, 79, 102, 113, false},
    {"3", "За специалисти ( \"Хирургия\", \"Ортопедия и травматология\")  изпълняващи  хирургични процедури ", 11, 81,
     103, 114, false},
    {"4", "Профилактични прегледи по програма \"Майчино здравеопазване\" ", 12, 147, 267, 274, false},
    {"5", "Специализиран преглед по диспансерно наблюдение на ЗЗОЛ ", 13, 78, 101, 112, false},
    {"", "Общо по II (1+2+3+4+5)", 14, 82, X, 115, true},
    {"III",
     "Профилактични прегледи на ЗЗОЛ до 18 г. от лекар-специалист с придобита специалност по \"Педиатрия\" ", 15, 83,
     84, 85, true},
    {"IV", "Профилактични прегледи на ЗЗОЛ над 18 г от рискови групи ", 16, 91, 98, 109, true},
    {"V", "Информация за броя на лицата по Наредба №39 от 16.11.2004 г. на МЗ", 0, X, X, X, true},
    {"", "Брой диспансеризирани ЗЗОЛ по заболявания към края на отчетния период", 18, 263, X, X, false},
    {"", "Брой новозаписани ЗЗОЛ през отчетния период", 19, 71, X, X, false},
    {"", "Брой лица по програма \"Майчино здравеопазване\" към края на отчетния период", 20, 264, X, X, false},
    {"", "Брой новозаписани ЗЗОЛ през отчетния период ", 21, 150, X, X, false},
    {"", "Брой лица по програма \"Детско здравеопазване\" към края на отчетния период", 22, 265, X, X, false},
    {"", "Брой новозаписани ЗЗОЛ през отчетния период ", 23, 145, X, X, false},
};

// Section VI and the heading of section VII. The seven procedure lines that belong under that
// heading are not in a table, because their captions change from run to run; statement draws them
// between this table and kPage2After.
const PayRow kPage2Before[] = {
    {"VI", "Дейност по медицинска експертиза ", 0, X, X, X, true},
    {"1", "Брой прегледи отчетени от председател на ЛКК", 25, 169, 183, 190, false},
    {"2", "Брой отрязъци отчетени от член на ЛКК", 26, 170, 184, 191, false},
    {"3", "Брой прегледи за подготовка за подготовка за ЛКК или за ТЕЛК", 27, 171, 185, 192, false},
    {"", "Общо по VI (1+2+3)", 28, 173, X, 194, true},
    {"VII",
     "Високоспециализирани медицински дейности по видове и цени, определени по реда на чл.55д  от ЗЗО", 0, X, X, X,
     true},
};

// Continues at grid row 37, directly after the procedure rows 30 to 36. Which cells are crossed
// differs line by line: courses have only a count, while the two overall totals have only a sum.
const PayRow kPage2After[] = {
    {"", "Общо по VII", 37, 175, X, 196, true},
    {"VIII", "Дейност по специализиран пакет физиотерапия и рехабилитация", 0, X, X, X, true},
    {"1", "Брой курсове (отчетени направления)", 39, 333, X, X, false},
    {"2", "Процедури", 0, X, X, X, false},
    {"2.1", "Процедури по група 1", 41, 335, 346, 357, false},
    {"2.2", "Процедури по група 2", 42, 336, 347, 358, false},
    {"2.3", "Процедури по група 3", 43, 337, 348, 359, false},
    {"", "Общо процедури (2.1.+2.2.+2.3.)", 44, 338, X, 360, true},
    {"3", "Заключителен преглед", 45, 339, 350, 361, false},
    {"", "Всичко по специализиран пакет \"Физиотерапия и рехабилитация\" (2+3)", 46, X, X, 362, true},
    // The numerals after "III+" are the Cyrillic І, as on the fund's form.
    {"", "Всичко по спецификация (I+II+III+ІV+VІ+VІІ+VІІІ):", 47, X, X, 364, true},
    {"IX.", "Прегледи по реда на чл.142, ал.3 от НРД 2012г", 48, 403, X, X, true},
    {"1.", "Първични посещения", 49, 404, X, X, false},
    {"2.", "Вторични посещения", 50, 405, X, X, false},
};

// Six edges bound five columns, so column c spans x[c] to x[c + 1].
struct Columns {
    double x[6];
};
// The edges come to 10, 21, 138, 156, 176 and 200. The heading, the table rows and the procedure
// lines all read them from here, which keeps their borders in line.
const Columns kPay{{kLeft, kLeft + 11, kLeft + 128, kLeft + 146, kLeft + 166, kLeft + kWidth}};

// Draws one line of the payment table and returns y + h, the top of the next line. The caller must
// pass that result on, or the lines would print over each other.
double payRow(ReportForm& form, const SpecialistPaperData& d, const PayRow& r, double y, double h, double captionSize,
              double valueSize)
{
    const double* x = kPay.x;
    paperCell(form, QString(), x[0], y, x[1] - x[0], h, QString::fromUtf8(r.no), 8, true);
    paperCell(form, QString(), x[1], y, x[2] - x[1], h, QString::fromUtf8(r.caption), captionSize, r.bold, kLeftV);
    // Index c serves three purposes: field c, paper column c + 2 and grid column c + 1. For the
    // first line of section I (row 2, fields 73, 95, 106), c = 1 puts grid1[2][2] into QRLabel95
    // between x = 156 and 176.
    const int fields[] = {r.count, r.price, r.sum};
    for (int c = 0; c < 3; ++c) {
        const bool crossed = fields[c] == X;
        // A crossed cell has no element name, a centred X and a fixed size of 8; a value cell is
        // right-aligned in the size the caller chose.
        paperCell(form, crossed ? QString() : name(fields[c]), x[c + 2], y, x[c + 3] - x[c + 2], h,
                  crossed ? QStringLiteral("X") : at(d.grid1, r.row, c + 1), crossed ? 8 : valueSize, false,
                  crossed ? Qt::AlignCenter : kRight);
    }
    return y + h;
}

// Both pages share the geometry and differ only in the wording of the titles, so page2 selects
// nothing but texts.
double payHeading(ReportForm& form, double y, bool page2)
{
    const double* x = kPay.x;
    const char* page1[] = {"N:", "ВИДОВЕ ПЛАЩАНИЯ", "Брой", "Ед. Цена(лв)", "Сума (лв.)"};
    const char* page2h[] = {"N:", "Видове плащания", "Брой", "Ед.цена (лв.)", "Сума (лв.)"};
    for (int c = 0; c < 5; ++c)
        paperCell(form, QString(), x[c], y, x[c + 1] - x[c], 6, QString::fromUtf8(page2 ? page2h[c] : page1[c]), 8, true);
    return y + 6;
}

struct ReferralRow {
    const char* no;
    const char* caption;
    // The two value columns read grid columns 1 (month) and 2 (quarter) of the row given below.
    int month, quarter;  // field numbers; 0 for a heading
    int row;             // StringGrid2 row
};

// The grid row is written out because it cannot be derived from the position: after row 10 the
// table goes on with row 12, and the last line is row 19. Lines with number 1, 2 or 3 are not mere
// headings; they carry fields and grid rows of their own.
const ReferralRow kReferrals[] = {
    {"1", "Издадени направления бланка МЗ-НЗОК № 3 за :", 226, 227, 1},
    {"a", "ЗЗОЛ с остро заболяване (тип 1)", 229, 230, 2},  // Latin "a", as on the fund's form
    {"б", "ЗЗОЛ с хронично заболяване, неподлежащо на диспансерно наблюдение (тип 2)", 232, 233, 3},
    {"в", "ЗЗОЛ за диспансерно интердисциплинарно наблюдение тип (4)", 235, 236, 4},
    {"2", "Издадени направления бланка МЗ-НЗОК № 3А за :", 238, 239, 5},
    {"а", "ЗЗОЛ с остро заболяване (тип 1)", 241, 242, 6},
    {"б", "ЗЗОЛ с хронично заболяване, неподлежащо на диспансерно наблюдение (тип 2)", 244, 245, 7},
    {"в", "ЗЗОЛ за диспансерно интердисциплинарно наблюдение тип (4)", 375, 386, 8},
    {"г", "За медицинска експертиза (тип 6)", 376, 387, 9},
    {"д", "За профилактика на ЗЗОЛ над 18 годишна възраст от рискови групи  (тип 7)", 377, 388, 10},
    {"3", "Стойност на издадени направления бланка МЗ-НЗОК № 4   за :", 379, 390, 12},
    {"а", "ЗЗОЛ с остро заболявания (тип 1)", 380, 391, 13},
    {"б", "ЗЗОЛ с хронично заболяване неподлежащо на дисп. Наблюдение (тип2)", 381, 392, 14},
    {"в", "ЗЗОЛ за диспансерно наблюдение (тип 4)", 382, 393, 15},
    {"г", "За медицинска експертиза (тип 6)", 383, 394, 16},
    {"д", "За профилактика на ЗЗОЛ над 18 годишна възраст от рискови групи (тип 7)", 384, 395, 17},
    {"е", "По програма \"Майчино здравеопазване\"(тип 9)", 385, 396, 18},
    {"ж", "По програма \"Детско здравеопазване\" (тип 10)", 398, 397, 19},
};

// Draws a heading in two tiers: number and caption are 8 high, while the right half is split into
// the group title (4) above the month and quarter titles (4). The result is y + 8. An empty number
// still draws its bordered cell.
double referralHeading(ReportForm& form, double y, const QString& caption, const QString& group, const QString& no)
{
    // The same edges, 10, 21, 140, 170 and 200, are written again in referralRow. Change both
    // together or the rows will no longer stand under their titles.
    const double x[] = {kLeft, kLeft + 11, kLeft + 130, kLeft + 160, kLeft + kWidth};
    paperCell(form, QString(), x[0], y, x[1] - x[0], 8, no, 7, true);
    paperCell(form, QString(), x[1], y, x[2] - x[1], 8, caption, 7, true, kLeftV);
    paperCell(form, QString(), x[2], y, x[4] - x[2], 4, group, 7, true);
    paperCell(form, QString(), x[2], y + 4, x[3] - x[2], 4, QStringLiteral("За месец"), 7, true);
    paperCell(form, QString(), x[3], y + 4, x[4] - x[3], 4, QStringLiteral("С натрупване за тримесечие"), 7, true);
    return y + 8;
}

// Takes loose values instead of a ReferralRow because statement also uses it for the form No. 6
// line, which has its own heading and is not in kReferrals. Each row is 4 high and the next top is
// returned.
double referralRow(ReportForm& form, const SpecialistPaperData& d, const char* no, const char* caption, int month,
                   int quarter, int row, double y)
{
    const double x[] = {kLeft, kLeft + 11, kLeft + 130, kLeft + 160, kLeft + kWidth};
    const double h = 4;
    paperCell(form, QString(), x[0], y, x[1] - x[0], h, QString::fromUtf8(no), 7);
    paperCell(form, QString(), x[1], y, x[2] - x[1], h, QString::fromUtf8(caption), 7, false, kLeftV);
    paperCell(form, name(month), x[2], y, x[3] - x[2], h, at(d.grid2, row, 1), 7, false, kRight);
    paperCell(form, name(quarter), x[3], y, x[4] - x[3], h, at(d.grid2, row, 2), 7, false, kRight);
    return y + h;
}

}  // namespace

// Fills common.practice, common.contract and specialityName. A database error leaves through the
// exception before the commit and may leave the data half filled, so the caller must not print
// after one.
void SpecialistPaperData::readPractice(db::Database& db, int doctorId)
{
    db::Transaction tra(db, db::TransactionParams::report());
    // The order makes the choice definite when the table holds several rows: the one with the
    // lowest RPDAT_ID is used.
    common.practice = db::firstRow(tra, QStringLiteral("SELECT FIRST 1 * FROM REPORTDATA ORDER BY RPDAT_ID"));
    common.contract =
        db::scalar(tra, QStringLiteral("SELECT RZOC_CONTRACT FROM DOCTORS WHERE PROFF_ID = ?"), {doctorId});
    // Reset first, so that a data object used twice does not keep the name belonging to an earlier
    // code.
    specialityName = QVariant();
    // speciality reads common.practice, so this check has to follow the query for the practice
    // row. The name is looked up only for a digits-only code, trimmed in the same way as in the
    // check.
    if (SpecialistPapers::speciality(*this) == SpecialistPapers::Speciality::Valid)
        specialityName = db::scalar(tra, QStringLiteral("SELECT DOCTSPEC_NAME FROM CODEDOCTORS WHERE DOCT_CODE = ?"),
                                    {practiceValue(common, "SPECIALITY").trimmed()});
    tra.commit();
}

// Judges only the form of the code. Valid does not mean that CODEDOCTORS knows it; an unknown code
// is still Valid and merely has no name.
SpecialistPapers::Speciality SpecialistPapers::speciality(const SpecialistPaperData& d)
{
    const QVariant v = d.common.practice.value(QStringLiteral("SPECIALITY"));
    // A null is kept apart from a blank text: the window prints silently for Missing but shows a
    // message for Invalid.
    if (!v.isValid() || v.isNull()) return Speciality::Missing;
    const QString code = v.toString().trimmed();
    if (code.isEmpty()) return Speciality::Invalid;
    // Compares with the ASCII digits, so digits of other scripts are refused as well. " 12 "
    // passes after trimming, while "1 2", "-5" and "5a" are Invalid.
    for (const QChar c : code)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return Speciality::Invalid;
    return Speciality::Valid;
}

// Returns an empty text unless the code is Valid and at least one of the two practice flags is 1.
QString SpecialistPapers::specialityText(const SpecialistPaperData& d)
{
    if (speciality(d) != Speciality::Valid) return QString();
    if (!flagIsOne(d, "VID_PRACT") && !flagIsOne(d, "GR_PRACTIC")) return QString();
    // An unknown code has no name here; the result is then the code and " /с думи/ " with nothing
    // after it. This local hides the function name(int) for the rest of the method.
    const QString name = d.specialityName.isValid() && !d.specialityName.isNull() ? d.specialityName.toString() : QString();
    return practiceValue(d.common, "SPECIALITY").trimmed() + QStringLiteral(" /с думи/ ") + name;
}

ReportForm SpecialistPapers::statement(const SpecialistPaperData& d, bool oneDoctor)
{
    ReportForm form(report::PaperSize::A4);
    const Qt::Alignment centre = Qt::AlignCenter;
    header(form, d, false, 5);

    // Title.
    const QStringList title =
        oneDoctor ? QStringList{QStringLiteral("ОТЧЕТ"),
                                QStringLiteral("ЗА ИЗВЪРШЕНA МЕДИЦИНСКA ДЕЙНОСТ ОТ ЛЕКАР В ЛЕЧЕБНО ЗАВЕДЕНИЕ ЗА СПЕЦИАЛИЗИРАНА"),
                                QStringLiteral("ИЗВЪНБОЛНИЧНА МЕДИЦИНСКА ПОМОЩ")}
                  : QStringList{QStringLiteral("СПЕЦИФИКАЦИЯ"),
                                QStringLiteral("ЗА ИЗВЪРШЕНA МЕДИЦИНСКA ДЕЙНОСТ ОТ ЛЕЧЕБНО ЗАВЕДЕНИЕ ЗА СПЕЦИАЛИЗИРАНА "
                                               "ИЗВЪНБОЛНИЧНА МЕДИЦИНСКА ПОМОЩ")};
    // Lines are 4 apart, so three title lines end at 31 + 12 = 43 and two end at 39.
    double y = 31;
    for (int i = 0; i < title.size(); ++i, y += 4)
        paperText(form, QStringLiteral("QRMemo1Line%1").arg(i + 1), kLeft, y, kWidth, 4, title[i], 8, true, centre);
    // Set outright instead of continuing from the loop, so the contract line and all below it
    // stand at the same height for either title.
    y = 43;
    // Without a contract number the layout's own lines print; nothing of another doctor's number can remain.
    const bool hasContract = d.common.contract.isValid() && !d.common.contract.isNull();
    paperText(form, QStringLiteral("QRMemo4"), kLeft, y, kWidth, 4,
              hasContract ? QStringLiteral("ПО ДОГОВОР N: ") + d.common.contract.toString() : QStringLiteral("ПО ДОГОВОР N:"),
              9, true, centre);
    y += 5;
    if (!oneDoctor) {
        paperCell(form, QStringLiteral("QRShape68"), kLeft, y + 0.5, 4, 4, QString());
        paperText(form, QStringLiteral("QRMemo3"), kLeft + 6, y, kWidth - 6, 5,
                  QStringLiteral("за лица, с право на здравно осигуряване, удостоверено от друга държава-членка на ЕС или "
                                 "съгласно двустранни спогодби"),
                  8);
    }
    // Outside the condition above, so one doctor's report leaves that line's space empty and the
    // rest does not move up.
    y += 6;
    // Field numbers and states of the three notice boxes, in print order. The boxes step by 26 and
    // stand at 10, 36 and 62; the last word ends at 86, before the notice number at 90.
    const struct {
        int field;
        const char* word;
        bool on;
    } ticks[] = {{44, "текуща", d.common.current}, {45, "дебитно", d.common.debit}, {164, "кредитно", d.common.credit}};
    double x = kLeft;
    for (const auto& t : ticks) {
        paperCell(form, name(t.field), x, y, 4.5, 4.5, mark(t.on), 9, true);
        paperText(form, QString(), x + 6, y - 0.25, 18, 5, QString::fromUtf8(t.word), 10);
        x += 26;
    }
    // The caption is part of the field's text, so it prints even when the number or the date is
    // empty.
    paperText(form, name(222), kLeft + 80, y - 0.25, 55, 5, QStringLiteral("известие N:") + d.common.noticeNumber, 10);
    paperText(form, name(223), kLeft + 138, y - 0.25, 52, 5, QStringLiteral("дата: ") + d.common.noticeDate, 10);
    y += 6;
    invoiceAndPeriod(form, d, y);
    y += 6;

    // Kind of practice: five boxes, several may be ticked; the dental centre's box is never filled.
    paperText(form, QString(), kLeft, y, 22, 5, QStringLiteral("Вид на ЛЗ"), 10, true);
    const struct {
        int field;
        const char* column;
        const char* caption;
        double x, y;
    } kinds[] = {{32, "VID_PRACT", "индивидуална практика ", 24, 0},
                 {34, "GR_PRACTIC", "групова практика", 84, 0},
                 {256, nullptr, "медико-дентален център", 134, 0},
                 {258, "MED_CENTER", "медицински център", 24, 5.5},
                 {259, "DIAG_CONSULT_CENTER", "диагностично-консултативен център", 84, 5.5}};
    for (const auto& k : kinds) {
        // The column pointer is tested first, so the entry without a column never reaches the flag
        // lookup and its box stays empty.
        paperCell(form, name(k.field), kLeft + k.x, y + k.y + 0.5, 4, 4,
                  k.column && flagIsOne(d, k.column) ? QStringLiteral("X") : QString(), 9, true);
        paperText(form, QString(), kLeft + k.x + 5, y + k.y, 50, 5, QString::fromUtf8(k.caption), 10);
    }
    // Covers both lines of boxes (2 x 5.5) with a little space below them.
    y += 11.5;
    paperText(form, QString(), kLeft, y, 40, 5, QStringLiteral("Код на специалноста"), 10, true);
    paperText(form, name(52), kLeft + 40, y, 150, 5, specialityText(d), 11);
    y += 6;
    paperText(form, name(46), kLeft, y, 72, 5,
              oneDoctor ? QStringLiteral("Име на изпълнителя") : QStringLiteral("Представляващ лечебното заведение"), 10,
              true);
    paperText(form, QString(), kLeft + 72, y, 9, 5, QStringLiteral("Име"), 10);
    // One doctor's report takes the name from the main window's caption, the statement takes the
    // owner from the practice row.
    paperText(form, name(48), kLeft + 81, y, 72, 5, oneDoctor ? d.doctorCaption : practiceValue(d.common, "MEDZAV_OWNER"),
              12, true);
    paperText(form, QString(), kLeft + 155, y, 9, 5, QStringLiteral("УИН"), 10);
    paperText(form, name(250), kLeft + 164, y, 26, 5, practiceValue(d.common, "UIN"), 12, true);
    y += 7;

    // Sections I to V.
    y = payHeading(form, y, false);
    for (const PayRow& r : kPage1) {
        // The height follows the caption's length in UTF-8 bytes, not letters. A Cyrillic letter
        // takes two bytes, so the limits of 110 and 190 are reached after roughly 55 and 95
        // letters. A caption that needs more lines must exceed the limit to get a taller row.
        const double h = QByteArray(r.caption).size() > 190 ? 11 : QByteArray(r.caption).size() > 110 ? 8 : 6.5;
        y = payRow(form, d, r, y, h, 8.5, 11);
    }

    // Page 2: sections VI to IX, the referrals and the footer.
    form.addPage();
    // The new page has its own coordinates, so y starts again near the top.
    y = payHeading(form, 5, true);
    for (const PayRow& r : kPage2Before) y = payRow(form, d, r, y, r.row == 0 && r.bold && r.no[1] == 'I' ? 7 : 4.5, 7.5, 8);
    // Seven lines for grid rows 30 to 36, matching the rows 30 to 36 that calculate adds up into
    // row 37.
    for (int i = 0; i < 7; ++i) {
        // A line without a procedure keeps the layout's placeholder and crosses.
        const int row = 30 + i;
        // The caption in column 0 alone decides. The window empties it for unused rows, although
        // their count still reads nought, so such a row prints crosses and not a 0.
        const bool filled = !at(d.grid1, row, 0).isEmpty();
        const double* cx = kPay.x;
        const double h = 4.5;
        paperCell(form, QString(), cx[0], y, cx[1] - cx[0], h, QString::number(i + 1), 8, true);
        paperCell(form, name(284 + i), cx[1], y, cx[2] - cx[1], h, filled ? at(d.grid1, row, 0) : QStringLiteral("  .  "),
                  7.5, false, kLeftV);
        // The fields run column by column: counts are 311 to 317, prices 318 to 324 and sums 325
        // to 331. The price of the second procedure (c = 1, i = 1) is 311 + 7 + 1 = 319.
        for (int c = 0; c < 3; ++c)
            paperCell(form, name(311 + 7 * c + i), cx[c + 2], y, cx[c + 3] - cx[c + 2], h,
                      filled ? at(d.grid1, row, c + 1) : QStringLiteral("X"), 8, false, filled ? kRight : Qt::AlignCenter);
        y += h;
    }
    // These 14 lines take y from 74.5 to 137.5. All of page 2 is one chain of such steps, so an
    // added line pushes the referrals and the signatures down.
    for (const PayRow& r : kPage2After) y = payRow(form, d, r, y, 4.5, 7.5, 8);

    y += 3;
    y = referralHeading(form, y, QStringLiteral("Брой специализирани медицински дейности и стойност за медико-диагностични дейности"),
                        QStringLiteral("Брой/стойност назначени направления/изследвания"), QStringLiteral("I"));
    for (const ReferralRow& r : kReferrals) y = referralRow(form, d, r.no, r.caption, r.month, r.quarter, r.row, y);
    y = referralHeading(form, y, QStringLiteral("Издадени направления извън регулативни стандарти"),
                        QStringLiteral("Брой назначени направления"), QString());
    // Grid row 22 is the last row of StringGrid2 and stands under a heading of its own.
    y = referralRow(form, d, "", "Издадени талони  бланка МЗ-НЗОК № 6 за медицинска експертиза", 163, 149, 22, y);

    // Annex, declaration and signatures.
    y += 2;
    Element& annex = paperText(form, QStringLiteral("QRMemo2"), kLeft, y, kWidth, 7,
                               QStringLiteral("Спецификацията съдържа като неразделна част:\n_____ броя отчети за извършена "
                                              "медицинска дейност от лекар в групова практика, медицински център, "
                                              "медико-стоматологичен център и  диагностично-консултативен център."),
                               7, false, Qt::AlignLeft | Qt::AlignTop);
    annex.wordWrap = true;
    y += 8;
    paperText(form, QString(), kLeft, y, kWidth, 4,
              QStringLiteral("Декларирам, че горепосочената информация отговаря на извършените дейности съгласно "
                             "разпоредбите на НРД 2012"),
              7);
    y += 5;
    paperText(form, QString(), kLeft, y, 10, 4, QStringLiteral("Дата:"), 7);
    paperText(form, name(254), kLeft + 10, y, 30, 4, d.delivery, 7);
    paperText(form, QString(), kLeft + 60, y, 60, 4, QStringLiteral("Подпис .................................."), 7);
    y += 5;
    paperText(form, QString(), kLeft, y, 30, 4, QStringLiteral("Проверили"), 7, true);
    y += 4;
    for (int i = 0; i < 2; ++i, y += 4) {
        paperText(form, QString(), kLeft, y, 50, 4, QStringLiteral("Дата ........................"), 7);
        paperText(form, QString(), kLeft + 50, y, 60, 4, QStringLiteral("Подпис ........................"), 7);
    }
    // Goes back over the two lines just drawn (2 x 4), so that the right-hand block of date,
    // signature and stamp starts level with the first of them.
    const double ry = y - 8;
    paperText(form, QString(), kLeft + 130, ry, 60, 4, QStringLiteral("Дата ........................"), 7);
    // Printed over the dotted line of the text before it: 10 further right, past the word for the
    // date, and 0.5 higher so that it sits on the dots.
    paperText(form, name(255), kLeft + 140, ry - 0.5, 30, 4, d.delivery, 7);
    paperText(form, QString(), kLeft + 130, ry + 4, 60, 4, QStringLiteral("Подпис ........................"), 7);
    paperText(form, QString(), kLeft + 130, ry + 8, 60, 4, QStringLiteral("печат"), 7);
    return form;
}

// One page with mostly fixed heights; only the two tables and what follows them move with y. Field
// numbers are separate for each paper: 79 is the last count of the first table here but a visit
// count in the statement.
ReportForm SpecialistPapers::financial(const SpecialistPaperData& d)
{
    ReportForm form(report::PaperSize::A4);
    const Qt::Alignment centre = Qt::AlignCenter;
    header(form, d, true, 10);
    paperText(form, QStringLiteral("Title1"), kLeft, 37, kWidth, 5, QStringLiteral("ФИНАНСОВ ОТЧЕТ"), 9, true, centre);
    paperText(form, QStringLiteral("Title2"), kLeft, 42, kWidth, 5,
              QStringLiteral(" ОТ ЛЕЧЕБНО ЗАВЕДЕНИЕ ЗА СПЕЦИАЛИЗИРАНА ИЗВЪНБОЛНИЧНА МЕДИЦИНСКА ПОМОЩ "), 9, true, centre);
    paperText(form, QString(), kLeft, 47, kWidth, 5, QStringLiteral("(по чл. 37 от ЗЗО"), 9, false, centre);
    invoiceAndPeriod(form, d, 54);
    paperText(form, QString(), kLeft, 61, 60, 5, QStringLiteral("Име на изпълнителя"), 10, true);
    paperText(form, QString(), kLeft + 62, 61, 9, 5, QStringLiteral("Име"), 10);
    paperText(form, name(48), kLeft + 71, 61, 75, 5, practiceValue(d.common, "MEDZAV_OWNER"), 12, true);
    paperText(form, QString(), kLeft + 150, 61, 9, 5, QStringLiteral("УИН"), 10);
    paperText(form, name(55), kLeft + 159, 61, 31, 5, practiceValue(d.common, "UIN"), 12, true);

    // Column edges at 10, 22, 170 and 200, for number, caption and count.
    const double ax[] = {kLeft, kLeft + 12, kLeft + 160, kLeft + kWidth};
    double y = 70;
    paperCell(form, QString(), ax[0], y, ax[1] - ax[0], 9, QStringLiteral("No."), 9, true);
    paperCell(form, QString(), ax[1], y, ax[2] - ax[1], 9,
              QStringLiteral("Видове дейност (съгласно данни от спецификация за извършена медицинска дейност от ЛЗ за "
                             "СИМП за същия период)"),
              9, true);
    paperCell(form, QString(), ax[2], y, ax[3] - ax[2], 9, QStringLiteral("Брой"), 9, true);
    y += 9;
    // The entries carry no grid row, so their order has to be the order of the captions in
    // StringGrid3. Inserting or moving one shifts every figure after it.
    const struct {
        const char* no;
        const char* caption;
        int field;
    } kinds[] = {
        {"I", "Първични посещения (вкл. т.1 и т.3 от Спецификацията)", 113},
        {"II", "Вторични посещения (вкл. т.1 и т.3 от Спецификацията)", 116},
        {"III", "Профилактични прегледи на ЗЗОЛ над 18г от рискови групи", 119},
        {"IV", "Специализиран преглед по диспансерно наблюдение на ЗЗОЛ ", 122},
        {"V", "Дейност по медицинска експертиза", 125},
        {"VI", "Високоспециализирани медицински дейности", 128},
        {"VII", "Дейност по специализиран пакет физиотерапия и рехабилитация", 131},
        {"VIII", "Всичко посещения по (I+II+III+IV+V+VI+VII)   ", 134},
        {"1", "в т.ч брой прегледани (а+б):", 137},
        {"а", "жени над 60г.", 51},
        {"б", "мъже над 63г.", 70},
        {"IX", "От тях освободени от потребителска такса (спрямо т. VIII,1)", 79},
    };
    // Counted up before use, because grid row 0 holds the column titles. The women over 60 are the
    // tenth entry and so print grid3[10][1].
    int row = 0;
    for (const auto& k : kinds) {
        ++row;
        paperCell(form, QString(), ax[0], y, ax[1] - ax[0], 6, QString::fromUtf8(k.no), 9, true);
        paperCell(form, QString(), ax[1], y, ax[2] - ax[1], 6, QString::fromUtf8(k.caption), 9, false, kLeftV);
        paperCell(form, name(k.field), ax[2], y, ax[3] - ax[2], 6, at(d.grid3, row, 1), 9, false, kRight);
        y += 6;
    }

    y += 6;
    const double bx[] = {kLeft, kLeft + 12, kLeft + 118, kLeft + 138, kLeft + 164, kLeft + kWidth};
    const char* headings[] = {"No.", "Суми по чл. 37 от ЗЗО", "Брой", "Ед. цена (лв.)", "Сума (лв.)"};
    for (int c = 0; c < 5; ++c)
        paperCell(form, QString(), bx[c], y, bx[c + 1] - bx[c], 6, QString::fromUtf8(headings[c]), 9, true);
    y += 6;
    // The unit prices of rows I and 2 are the fund's fixed wording, whatever the grid holds there.
    const struct {
        const char* no;
        const char* caption;
        int count, price, sum;
        // Null means that the unit price comes from the grid. A text replaces only the printed
        // price; the sum beside it is still the grid's, worked out by calculate from whatever
        // price the grid's cell holds.
        const char* fixedPrice;
    } sums[] = {
        {"I", "Потребителска такса от ЗЗОЛ, навършили 60 години за жените и 63 за мъжете", 155, 156, 157, "1% от МРЗ"},
        {"1", "Стойност, платена от ЗЗОЛ (по чл. 37, ал.1 от ЗЗО)", 158, 159, 160, nullptr},
        {"2", "Стойност, дължима от РЗОК на ИМП (по чл. 37, ал.5 от ЗЗО)", 170, 171, 172, "1% от МРЗ - 1,00лв."},
    };
    // Starts again for the second table, whose three entries follow rows 1 to 3 of StringGrid4.
    row = 0;
    for (const auto& s : sums) {
        ++row;
        const double h = 9;
        paperCell(form, QString(), bx[0], y, bx[1] - bx[0], h, QString::fromUtf8(s.no), 9, true);
        paperCell(form, QString(), bx[1], y, bx[2] - bx[1], h, QString::fromUtf8(s.caption), 9, false, kLeftV);
        paperCell(form, name(s.count), bx[2], y, bx[3] - bx[2], h, at(d.grid4, row, 1), 9, false, kRight);
        // The fixed wording is longer than a number, so it is set in size 7; a price from the grid
        // uses size 9 and right alignment.
        if (s.fixedPrice)
            paperCell(form, name(s.price), bx[3], y, bx[4] - bx[3], h, QString::fromUtf8(s.fixedPrice), 7);
        else
            paperCell(form, name(s.price), bx[3], y, bx[4] - bx[3], h, at(d.grid4, row, 2), 9, false, kRight);
        paperCell(form, name(s.sum), bx[4], y, bx[5] - bx[4], h, at(d.grid4, row, 3), 9, false, kRight);
        y += h;
    }

    y += 8;
    Element& declaration =
        paperText(form, QString(), kLeft, y, kWidth, 8,
                  QStringLiteral("Декларирам, че горепосочената информация отговаря на извършените дейности съгласно "
                                 "разпоредбите на НРД и Решения  на УС на НЗОК."),
                  7);
    // The sentence is long for one line, so it wraps within its height of 8.
    declaration.wordWrap = true;
    y += 10;
    // Date and signature are blanks to be filled in by hand; the delivery date from the window is
    // not printed on this paper.
    paperText(form, QString(), kLeft, y, kWidth, 5,
              QStringLiteral("Дата: ____.____._____                    Подпис____________"), 8);
    y += 10;
    paperText(form, QString(), kLeft, y, 40, 5, QStringLiteral("Проверили"), 8, true);
    paperText(form, QString(), kLeft + 130, y, 30, 5, QStringLiteral("Дата"), 8);
    y += 6;
    paperText(form, QString(), kLeft, y, 100, 5, QStringLiteral("Дата ____________ подпис ____________"), 8);
    paperText(form, QString(), kLeft + 130, y, 30, 5, QStringLiteral("Подпис:"), 8);
    y += 6;
    paperText(form, QString(), kLeft, y, 100, 5, QStringLiteral("Дата ____________ подпис ____________"), 8);
    paperText(form, QString(), kLeft + 130, y, 30, 5, QStringLiteral("печат"), 8);
    return form;
}

}  // namespace quorvel::fundreports
