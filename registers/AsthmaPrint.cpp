/*
 * Lays out the asthma programme's documents as page models, placing every text and frame by fixed
 * coordinates. form() makes a Layout over the caller's texts, lets the function for the kind fill
 * it and moves the finished ReportForm out. Texts bound to data get a QRLabel number that is
 * unique within its document, while captions and headings have no name. readPatient() supplies the
 * personal data, which addressLine() and declarantLine() join without stray separators.
 */
#include "registers/AsthmaPrint.h"

#include "platform/db/Database.h"

namespace quorvel::asthmaprint {

using asthmaplans::Kind;
using report::FontStyle;
using report::ReportForm;

namespace {

// The text area runs from 20 to 190, which leaves equal margins on a page 210 wide.
constexpr double kLeft = 20;
constexpr double kWidth = 170;

FontStyle font(double size, bool bold = false)
{
    FontStyle f;
    f.pointSize = size;
    f.bold = bold;
    return f;
}

// Collects the elements of one document. It keeps only a reference to the texts, so the map must
// outlive it.
class Layout {
public:
    explicit Layout(const QMap<QString, QString>& texts) : texts_(texts) {}

    // A column missing from the map gives an empty text, so a form with gaps still prints, with
    // empty cells in their place.
    QString value(const QString& column) const { return texts_.value(column).trimmed(); }

    void title(const QString& text, double y)
    {
        form.addText(QString(), QRectF(kLeft, y, kWidth, 9), text, font(14, true), Qt::AlignHCenter | Qt::AlignVCenter);
    }
    void fixed(const QString& text, double x, double y, double w, double h = 6, double size = 10, bool bold = false,
               Qt::Alignment a = Qt::AlignLeft | Qt::AlignVCenter)
    {
        auto& e = form.addText(QString(), QRectF(x, y, w, h), text, font(size, bold), a);
        // Only boxes higher than 7 wrap; the default height of 6 holds a single line.
        e.wordWrap = h > 7;
    }
    // Returns the element so that the caller can change its wrapping, alignment or least font size
    // after the defaults are set here.
    report::Element& label(int number, const QString& text, double x, double y, double w, double h = 6)
    {
        auto& e = form.addText(QStringLiteral("QRLabel%1").arg(number), QRectF(x, y, w, h), text, font(10));
        e.wordWrap = h > 7;
        // Wrapped text starts at the top of its box, so a short text stays close to the caption
        // above it.
        if (e.wordWrap) e.alignment = Qt::AlignLeft | Qt::AlignTop;
        return e;
    }
    // A table cell framed, its text the window's.
    void cell(int number, const QString& column, double x, double y, double w, double h)
    {
        // Frame and text are separate elements, and only the text carries the QRLabel name.
        form.addBox(QString(), QRectF(x, y, w, h));
        // The text kept clear of the frame.
        auto& e = label(number, value(column), x + 1.2, y + 0.5, w - 2.2, h - 1);
        // Set whatever the height, since label() decides by its own limit and would align the text
        // to the top; a table cell is centred vertically.
        e.wordWrap = true;
        e.alignment = Qt::AlignLeft | Qt::AlignVCenter;
        e.minPointSize = 7;
    }
    void head(const QString& text, double x, double y, double w, double h)
    {
        form.addBox(QString(), QRectF(x, y, w, h));
        auto& e = form.addText(QString(), QRectF(x + 0.8, y, w - 1.6, h), text, font(9, true), Qt::AlignCenter);
        e.wordWrap = true;
        e.minPointSize = 6;
    }

    // Names, ЕГН, address and diagnosis: the header of the plan, the route and the epicrisis.
    void header(const Patient& p, double top)
    {
        const auto line = [](const QString& caption, const QString& v) { return caption + v; };
        label(1, line(QStringLiteral("Име: "), p.name), kLeft, top, 85);
        label(4, line(QStringLiteral(" ЕГН: "), p.egn), 110, top, 80);
        label(2, line(QStringLiteral("Презиме: "), p.secondName), kLeft, top + 6, 85);
        label(3, line(QStringLiteral("Фамилия: "), p.familyName), kLeft, top + 12, 85);
        label(5, addressLine(p), kLeft, top + 18, kWidth);
        diagnosis(6, top + 25);
    }
    // The number is a parameter because the declaration, which has no header, uses 2 where the
    // others use 6. The height of 12 lets a long diagnosis wrap.
    void diagnosis(int number, double y)
    {
        label(number, QStringLiteral("Диагноза: ") + value(QStringLiteral("DIAGNOSE")) + QStringLiteral("   МКБ: ") +
                          value(QStringLiteral("MKB")),
              kLeft, y, kWidth, 12);
    }
    void date(double x, double y)
    {
        // Number 30 is the date in every document, so no other label may take it.
        label(30, QStringLiteral("Дата: ") + value(QStringLiteral("DOCDATE")), x, y, 60);
    }
    void doctor(double y)
    {
        fixed(QStringLiteral("Лекуващ лекар: "), 110, y, 80);
        fixed(QStringLiteral("Д-р: .........................................."), 110, y + 8, 80);
    }

    // Public because the layout functions and form() work on it directly; form() moves it out at
    // the end.
    ReportForm form{report::PaperSize::A4, report::Orientation::Portrait};

private:
    const QMap<QString, QString>& texts_;
};

void plan(Layout& l, const Patient& p)
{
    l.title(QStringLiteral("Индивидуален лечебен план"), 15);
    l.header(p, 32);
    l.label(7, QStringLiteral("Начало на заболяването: ") + l.value(QStringLiteral("BEGIN_ILLNES")), kLeft, 74, kWidth);
    // The two columns meet at 130 and end at 190, the right edge of the text area.
    l.head(QStringLiteral("Лекарствен продукт"), kLeft, 86, 110, 8);
    l.head(QStringLiteral("Дневна доза"), 130, 86, 60, 8);
    for (int i = 0; i < 4; ++i) {
        // Rows touch each other: they start at 94, right under the heading, then at 103, 112 and
        // 121, and the table ends at 130.
        const double y = 94 + i * 9;
        l.cell(11 + i, QStringLiteral("MEDECINE%1").arg(i + 1), kLeft, y, 110, 9);
        l.cell(15 + i, QStringLiteral("DAYDOSE%1").arg(i + 1), 130, y, 60, 9);
    }
    l.fixed(QStringLiteral("Индивидуален план за действие при пристъп от задух"), kLeft, 144, kWidth, 8, 12, true,
            Qt::AlignHCenter | Qt::AlignVCenter);
    l.head(QStringLiteral("Лекарствен продукт"), kLeft, 156, 90, 8);
    l.head(QStringLiteral("Доза"), 110, 156, 40, 8);
    l.head(QString(), 150, 156, 40, 8);
    // The numbers do not simply run on, so they are listed: DOSE_ZADUH1 is QRLabel24 and
    // DOSE_ZADUH2 is QRLabel23.
    const int drugs[] = {21, 22}, doses[] = {24, 23}, thirds[] = {26, 27};
    for (int i = 0; i < 2; ++i) {
        const double y = 164 + i * 9;
        l.cell(drugs[i], QStringLiteral("MED_ZADUH%1").arg(i + 1), kLeft, y, 90, 9);
        l.cell(doses[i], QStringLiteral("DOSE_ZADUH%1").arg(i + 1), 110, y, 40, 9);
        l.cell(thirds[i], QStringLiteral("EMPTYFIELD%1").arg(i + 1), 150, y, 40, 9);
    }
    l.date(kLeft, 200);
    l.fixed(QStringLiteral("Пациент : ......................"), kLeft, 225, 80);
    l.fixed(QStringLiteral("Лекар : ........................"), 120, 225, 70);
}

void route(Layout& l, const Patient& p)
{
    l.title(QStringLiteral("Карта фармакологичен маршрут на болен от Астма"), 15);
    l.header(p, 32);
    l.label(7, QStringLiteral("Начало на заболяването: ") + l.value(QStringLiteral("BEGIN_ILLNES")), kLeft, 74, kWidth);
    // Five columns across: drug, start, daily dose, end, reason.
    const double x[] = {15, 58, 86, 111, 145}, w[] = {43, 28, 25, 34, 50};
    const QString heads[] = {QStringLiteral("Лекарствен продукт"), QStringLiteral("Дата на започване на лечението"),
                             QStringLiteral("Дневна доза"), QStringLiteral("Дата на преустановяване на лечението"),
                             QStringLiteral("Причина за преустановяване лечението или промяна на дозата")};
    for (int c = 0; c < 5; ++c) l.head(heads[c], x[c], 86, w[c], 16);
    // Label numbers by row for each column. The last reason is 31, as 30 belongs to the date.
    const int drug[] = {11, 12, 13}, start[] = {33, 34, 35}, dose[] = {15, 16, 17}, end[] = {22, 23, 24},
              reason[] = {26, 27, 31};
    for (int i = 0; i < 3; ++i) {
        // The headings end at 86 + 16 = 102, where the first row begins; the third ends at 144.
        const double y = 102 + i * 14;
        const QString n = QString::number(i + 1);
        l.cell(drug[i], QStringLiteral("MEDECINE") + n, x[0], y, w[0], 14);
        l.cell(start[i], QStringLiteral("DATEBIGIN") + n, x[1], y, w[1], 14);
        l.cell(dose[i], QStringLiteral("DAYDOSE") + n, x[2], y, w[2], 14);
        l.cell(end[i], QStringLiteral("DATEEND") + n, x[3], y, w[3], 14);
        l.cell(reason[i], QStringLiteral("REASON") + n, x[4], y, w[4], 14);
    }
    l.date(kLeft, 160);
    l.doctor(160);
    l.fixed(QStringLiteral("Картата се съхранява в досието на болния."), kLeft, 185, kWidth, 5, 7);
}

void epicrisis(Layout& l, const Patient& p)
{
    l.title(QStringLiteral("Етапна епикриза"), 15);
    l.header(p, 32);
    // Each block is a caption with a text box 7 below it, 44 high: the first text fills 81 to 125
    // and the next caption stands at 128. The last box ends at 233, before the date at 240.
    const struct {
        const char* caption;
        int number;
        const char* column;
        double y;
    } blocks[] = {{"Анамнеза : ", 11, "ANAMNEZA", 74}, {"Обективна находка", 33, "OBECTIVNA", 128}, {"Заключение:", 15, "ZAKLIUCH", 182}};
    for (const auto& b : blocks) {
        // The captions are Cyrillic and need decoding as UTF-8; the column names are plain ASCII.
        l.fixed(QString::fromUtf8(b.caption), kLeft, b.y, kWidth, 6, 10, true);
        auto& e = l.label(b.number, l.value(QString::fromLatin1(b.column)), kLeft, b.y + 7, kWidth, 44);
        e.minPointSize = 7;
    }
    l.date(kLeft, 240);
    l.doctor(240);
}

void declaration(Layout& l, const Patient& p)
{
    l.title(QStringLiteral("ДЕКЛАРАЦИЯ"), 40);
    // The declaration states the person in one sentence instead of using header(), so labels 1 and
    // 2 are free for this line and the diagnosis.
    l.label(1, declarantLine(p), kLeft, 70, kWidth);
    l.diagnosis(2, 80);
    l.fixed(QStringLiteral("Д Е К Л А Р И Р А М"), kLeft, 105, kWidth, 8, 12, true, Qt::AlignHCenter | Qt::AlignVCenter);
    l.fixed(QStringLiteral("че бях информиран/а  относно начина за ползване  на инхалаторните устройства."), kLeft, 118,
            kWidth, 6);
    l.date(kLeft, 150);
    l.fixed(QStringLiteral("подпис:"), 130, 150, 60);
}

}  // namespace

Patient readPatient(db::Database& main, int patientId)
{
    const QVariantMap r = db::firstRow(
        main, QStringLiteral("SELECT NAME, SECOND_NAME, FAMILI_NAME, TOWN, STREET, STREET_NUM, EGN FROM PATIENT WHERE PATIENT_ID = ?"),
        {patientId});
    // Values are found by column name, so the order in the SELECT does not matter. An absent or
    // null column gives an empty text.
    const auto text = [&r](const char* c) { return r.value(QLatin1String(c)).toString().trimmed(); };
    // The values must follow the order of the fields in Patient, since all are strings and a swap
    // would still compile.
    return {text("NAME"), text("SECOND_NAME"), text("FAMILI_NAME"), text("TOWN"), text("STREET"), text("STREET_NUM"),
            text("EGN")};
}

QString addressLine(const Patient& p)
{
    // Town A, street B and number 5 give "A, ул.B 5"; without the street it is "A 5", without the
    // town "ул.B 5".
    QString out = p.town;
    // The street follows the town after a comma; without a town there is nothing to separate it from.
    if (!p.street.isEmpty()) out += (out.isEmpty() ? QStringLiteral("ул.") : QStringLiteral(", ул.")) + p.street;
    if (!p.streetNum.isEmpty()) out += (out.isEmpty() ? QString() : QStringLiteral(" ")) + p.streetNum;
    return out;
}

QString declarantLine(const Patient& p)
{
    QStringList names;
    // Empty names are left out before joining, so a missing second name does not leave two spaces.
    for (const QString& n : {p.name, p.secondName, p.familyName})
        if (!n.isEmpty()) names << n;
    QString out = QStringLiteral("Долуподписаният/а : ") + names.join(QLatin1Char(' '));
    if (!p.egn.isEmpty()) out += QStringLiteral(" ЕГН: ") + p.egn;
    return out;
}

report::ReportForm form(Kind kind, const Patient& patient, const QMap<QString, QString>& texts)
{
    Layout l(texts);
    switch (kind) {
    case Kind::Plan: plan(l, patient); break;
    case Kind::Route: route(l, patient); break;
    case Kind::Epicrisis: epicrisis(l, patient); break;
    case Kind::Declaration: declaration(l, patient); break;
    }
    // The form is a member of a local object, so a plain return would copy it.
    return std::move(l.form);
}

}  // namespace asthmaprint
