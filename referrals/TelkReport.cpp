/*
 * Builds the one-page TELK referral as a list of named elements on a ReportForm and fills it by
 * name. The constructor lays out the whole page, frame and captions with their text and data
 * labels empty. fill() then writes the referral and the doctor's row into those labels, so the
 * label names are the link between the two and must stay equal in both. The finished form is shown
 * through the function that previewFunction() holds, after fill() has run.
 */
#include "referrals/TelkReport.h"

#include <QStringList>

#include "platform/report/ReportPainter.h"
#include "platform/text/Formats.h"

namespace quorvel {

namespace {

// The band starts inside the form's 12.7 mm margins.
constexpr double kMargin = 12.7, kBandWidth = 184.7;

// Coordinates in the layout count from the margins, not from the paper edge: at(2.1, 2.1, ...)
// lands at 14.8, 14.8 mm. The width and height pass through unchanged.
QRectF at(double left, double top, double width, double height)
{
    return {kMargin + left, kMargin + top, width, height};
}

}  // namespace

TTelkQuRep::TTelkQuRep(QObject* owner) : QObject(owner)
{
    const auto fixed = [this](const QString& name, QRectF rect, const QString& text, double pt, bool bold,
                              Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter) {
        report::FontStyle f;
        f.pointSize = pt;
        f.bold = bold;
        form_.addText(name, rect, text, f, align);
    };
    form_.addBox(QStringLiteral("Frame"), at(2.1, 2.1, 178.1, 263.5), 0.3);
    // A rule needs two points, so at() is called with a zero size just for its margin shift. The
    // line runs from 150.3 to 182.3 mm across, 268.8 mm down.
    form_.addRule(QStringLiteral("SignatureRule"), at(137.6, 256.1, 0, 0).topLeft(),
                  at(137.6 + 32.0, 256.1, 0, 0).topLeft(), 0.2);
    fixed(QStringLiteral("Ministry"), at(0, 10.6, kBandWidth, 6), QStringLiteral("МИНИСТЕРСТВО НА ЗДРАВЕОПАЗВАНЕТО"), 14,
          false, Qt::AlignCenter);
    fixed(QStringLiteral("Title"), at(0, 16.9, kBandWidth, 6), QStringLiteral("МЕДИЦИНСКО НАПРАВЛЕНИЕ ЗА ТЕЛК"), 12, false,
          Qt::AlignCenter);
    // The texts are plain UTF-8 bytes and go through fromUtf8 below; a Latin-1 conversion would
    // garble the Cyrillic.
    const struct {
        const char* text;
        double left, top;
    } captions[] = {{"Личен лекар:", 10.6, 33.9},         {"Адрес на практиката: ", 10.6, 42.3},
                    {"Телефон", 10.6, 51.6},              {"N: на практиката", 95.2, 51.6},
                    {"Освидетелствано лице :", 10.6, 59.8}, {"Л. карта N:", 10.6, 69.6},
                    {"ЕГН:", 76.2, 69.6},                 {"Постоянен адрес:", 10.6, 75.9},
                    {"Настоящ адрес:", 10.6, 86.5},       {"Месторабота:", 10.6, 99.2},
                    {"АНАМНЕЗА:", 10.6, 114.0},           {"ОБЕКТИВНА НАХОДКА:", 10.6, 145.8},
                    {"ИЗСЛЕДВАНИЯ:", 10.6, 175.4},        {"ДИАГНОЗА", 10.6, 200.8},
                    {"ИЗПРАЩА СЕ НА ТЕЛК ЗА:", 10.6, 224.1}};
    // One counter runs through both tables, so the captions become Caption1 to Caption15 and the
    // hints go on from Hint16. A row added to the captions renames the hints after it.
    int n = 0;
    for (const auto& c : captions)
        fixed(QStringLiteral("Caption%1").arg(++n), at(c.left, c.top, 60, 4.5), QString::fromUtf8(c.text), 10, true);
    const struct {
        const char* text;
        double left, top;
    } hints[] = {{"(име , презиме , фамилия)", 76.2, 38.1},      {"(име , презиме , фамилия)", 76.2, 63.5},
                 {"(област, община, град, улица N)", 76.2, 46.6}, {"(област, община, град, улица N)", 76.2, 80.4},
                 {"(област, община, град, улица N)", 76.2, 91.0}, {"(адрес, длъжност, телефон)", 76.2, 103.7},
                 {"(основна и съпътстващи:)", 29.6, 201.1}};
    for (const auto& h : hints)
        fixed(QStringLiteral("Hint%1").arg(++n), at(h.left, h.top, 60, 3.5), QString::fromUtf8(h.text), 8, false);
    fixed(QStringLiteral("FootDoctor"), at(114.3, 253.7, 30, 4.5), QStringLiteral("Личен лекар:"), 10, true);
    fixed(QStringLiteral("FootStamp"), at(84.7, 258.2, 20, 4.5), QStringLiteral("печат"), 10, true);
    fixed(QStringLiteral("FootSignature"), at(143.9, 258.2, 20, 4.5), QStringLiteral("подпис"), 10, true);

    // Data labels start with no text and get it from fill(). The name given here must match the
    // one fill() uses.
    const auto data = [this](const char* name, QRectF rect) {
        report::FontStyle f;
        f.pointSize = 10;
        report::Element& e = form_.addText(QLatin1String(name), rect, QString(), f);
        e.minPointSize = 7;
    };
    data("QRLabel3", at(0, 25.4, kBandWidth, 5));
    // The helper takes no alignment, so the number and date line is centred afterwards. The
    // element was added one line earlier, so the lookup finds it.
    form_.element(QStringLiteral("QRLabel3"))->alignment = Qt::AlignCenter;
    data("QRLabel30", at(48.7, 33.9, 130, 4.5));
    data("QRLabel31", at(48.7, 42.3, 130, 4.5));
    data("QRLabel32", at(27.5, 51.6, 65, 4.5));
    data("QRLabel33", at(124.9, 51.6, 55, 4.5));
    data("QRLabel34", at(61.4, 59.8, 118, 4.5));
    data("QRLabel35", at(33.9, 69.8, 40, 4.5));
    data("QRLabel36", at(88.9, 69.8, 60, 4.5));
    data("QRLabel37", at(42.3, 76.2, 137, 4.5));
    data("QRLabel38", at(42.3, 86.8, 137, 4.5));
    data("QRLabel39", at(40.2, 99.5, 139, 4.5));
    // The long texts wrap and start at the top of their areas. Each area begins below its caption
    // and ends above the next one: the first runs from 119.1 to 141.6, and the next caption stands
    // at 145.8.
    const struct {
        const char* name;
        double top, height;
    } texts[] = {{"QRLabel40", 119.1, 22.5}, {"QRLabel41", 150.8, 21.2}, {"QRLabel42", 180.4, 16.9},
                 {"QRLabel43", 205.8, 14.8}, {"QRLabel44", 231.2, 16.7}};
    for (const auto& t : texts) {
        report::FontStyle f;
        f.pointSize = 8;
        report::Element& e = form_.addText(QLatin1String(t.name), at(10.6, t.top, 165.4, t.height), QString(), f,
                                           Qt::AlignLeft | Qt::AlignTop);
        e.wordWrap = true;
        e.minPointSize = 6;
    }
}

// An unknown label gives the same empty string as a label without text, so a caller cannot tell
// the two apart.
QString TTelkQuRep::text(const QString& label) const
{
    const report::Element* e = form_.element(label);
    return e ? e->text : QString();
}

QString TTelkQuRep::doctorSql()
{
    return QStringLiteral("SELECT FIRST_NAME, SECOND_NAME, FAMILI_NAME, ADDRESS, PHONE, REG_PROFF_NUM FROM DOCTORS "
                          "WHERE PROFF_ID = ?");
}

// Every data label is written on each call, so a second fill leaves nothing of the first. A column
// missing from the doctor's row prints as empty.
void TTelkQuRep::fill(const TelkForm& telk, const QVariantMap& doctor)
{
    const auto s = [&](const char* c) { return doctor.value(QLatin1String(c)).toString().trimmed(); };
    const auto set = [&](const char* label, const QString& t) { form_.setText(QLatin1String(label), t); };
    set("QRLabel3", QStringLiteral("N: ") + telk.number + QStringLiteral(" / ") +
                        (telk.date.isValid() ? text::shortDate(telk.date.date()) : QString()));
    // Empty name parts are left out before joining, so a missing middle name does not leave two
    // blanks in a row.
    QStringList names;
    for (const char* c : {"FIRST_NAME", "SECOND_NAME", "FAMILI_NAME"})
        if (!s(c).isEmpty()) names << s(c);
    set("QRLabel30", names.join(QLatin1Char(' ')));
    set("QRLabel31", s("ADDRESS"));
    set("QRLabel32", s("PHONE"));
    set("QRLabel33", s("REG_PROFF_NUM"));
    set("QRLabel34", telk.patient);
    set("QRLabel35", telk.card);
    set("QRLabel36", telk.egn);
    set("QRLabel37", telk.address);
    set("QRLabel38", telk.postAddress);
    set("QRLabel39", telk.workPlace);
    set("QRLabel40", telk.anamnesis);
    set("QRLabel41", telk.findings);
    set("QRLabel42", telk.investigations);
    set("QRLabel43", telk.diagnosis);
    set("QRLabel44", telk.sendFor);
}

TTelkQuRep::PreviewFunction& TTelkQuRep::previewFunction()
{
    // The static is created on the first call and returned by reference, so an assignment to it
    // changes the preview for all later callers, until it is assigned again.
    static PreviewFunction f = [](const report::ReportForm& form, QWidget* parent) {
        report::ReportPainter::preview(form, QString(), true, parent);
    };
    return f;
}

}  // namespace quorvel
