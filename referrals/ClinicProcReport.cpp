/*
 * Draws a complete referral form for a clinical procedure, captions and boxes included, and fills
 * its data labels from two database rows. build() runs once in the constructor and creates the
 * labels under fixed names; fill() writes texts by those names, so a name must agree in build(),
 * the template table and fill(). load() reads the doctor and the talon in one transaction and
 * passes both to fill(), which needs no database itself. blank() hands out a page that still
 * carries the template texts.
 */
#include "referrals/ClinicProcReport.h"

#include "platform/db/Database.h"
#include "referrals/ClinicTalon.h"
#include "referrals/ReferralPrintFormat.h"

namespace quorvel {

namespace {

// Width of one character cell and height of a boxed field, in the page's millimetres. The x
// positions in build() count on this pitch: the birth date has 2 cells at 60, ending at 68.4, and
// the next field starts at 69. A pitch of 4.6 would end at 69.2 and overlap it.
constexpr double kPitch = 4.2, kBoxH = 5.2;
// The form's own margins: it prints where it is laid out, without the workstation's offsets.
constexpr double kMargin = 10.0;

// One digit for each cell of the ten-cell fields.
const QString kZeros10 = QStringLiteral("0 0 0 0 0 0 0 0 0 0");

// The labels and their template texts.
struct Template {
    const char* label;
    QString text;
};
// Used twice: build() sets these texts for the blank, and fill() sets them again before the real
// values. The address labels have no entry here and get their text from fill() alone.
const Template kTemplates[] = {
    {"QRLabel10", kZeros10},
    {"QRLabel11", QStringLiteral("0 0")},
    {"QRLabel12", QStringLiteral("0 0")},
    {"QRLabel4", QStringLiteral("0")},
    {"QRLabel3", QStringLiteral("0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0")},
    {"QRLabel351", QStringLiteral("B G")},
    {"QRLabel7", QStringLiteral("x")},
    {"QRLabel194", QStringLiteral("x")},
    {"QRLabel9", QStringLiteral("x")},
    {"QRLabel15", QStringLiteral("x")},
    {"QRLabel214", QStringLiteral("0 0")},
    {"QRLabel215", QStringLiteral("0 0")},
    {"QRLabel216", QStringLiteral("0 0 0 0")},
    {"QRLabel17", QStringLiteral("QRLabel3")},
    {"QRLabel27", QStringLiteral("0")},
    {"QRLabel24", QStringLiteral("0 0")},
    {"QRLabel25", kZeros10},
    {"QRLabel160", kZeros10},
    {"QRLabel26", kZeros10},
    {"QRLabel32", QStringLiteral("QRLabel15")},
    {"QRLabel22", QStringLiteral("QRLabel15")},
    {"QRLabel34", QStringLiteral("0 0")},
    {"QRLabel35", QStringLiteral("Име на процедура")},
    {"QRLabel36", QStringLiteral("x")},
    {"QRLabel37", QStringLiteral("x")},
    {"QRLabel41", QStringLiteral("0 0")},
    {"QRLabel42", QStringLiteral("0 0")},
    {"QRLabel43", QStringLiteral("0 0 0 0")},
};

}  // namespace

// The page is laid out at construction, so the other methods find every label in place whatever
// the order in which they are called.
TClinicProcQuRep::TClinicProcQuRep(QObject* owner) : QObject(owner) { build(); }

void TClinicProcQuRep::build()
{
    // The builder draws into form_ and remembers the names of what it adds: fixed() for the
    // printed parts, dataLabels() for the fields. Several steps below depend on these lists.
    BlankBuilder b(form_);
    // Returns the element so that a caller can still change it, as the captions that need word
    // wrap do.
    const auto cap = [&](double x, double y, double w, const QString& t, double pt = 6, bool bold = false,
                         double h = 3.2) -> report::Element& { return b.caption(QRectF(x, y, w, h), t, pt, bold); };
    // The position is the top left corner of the first cell; the width follows from the number of
    // cells, 10 cells taking 42 mm.
    const auto field = [&](const char* name, double x, double y, int cells) {
        b.boxedField(QLatin1String(name), QPointF(x, y), cells, kPitch, kBoxH, {}, 11);
    };
    const auto text = [&](const char* name, double x, double y, double w, double pt = 9) {
        b.data(QLatin1String(name), QRectF(x, y, w, 4.6), {}, pt);
    };
    // The frame belongs to the label itself, so the box prints even when fill() puts only a blank
    // in it.
    const auto markBox = [&](const char* name, double x, double y) {
        b.mark(QLatin1String(name), QRectF(x, y, 4.4, 4.4)).frame = true;
    };
    const auto hline = [&](double x1, double x2, double y, double width = 0.3) {
        b.rule(QPointF(x1, y), QPointF(x2, y), width);
    };
    // The third argument is a length, not an end point as in hline: dots(126, 87.0, 62) runs from
    // 126 to 188.
    const auto dots = [&](double x, double y, double w) { b.rule(QPointF(x, y), QPointF(x + w, y), 0.1); };

    b.caption(QRectF(0, 0, 190, 5), QStringLiteral("МЕДИЦИНСКО НАПРАВЛЕНИЕ ЗА КЛИНИЧНА ПРОЦЕДУРА / ПРОЦЕДУРА ЗА "
                                                   "ИНТЕНЗИВНО ЛЕЧЕНИЕ"),
              9, true, Qt::AlignCenter);

    // Patient, top left.
    b.frame(QRectF(0, 6, 96, 58), 0.4);
    cap(1, 7, 16, QStringLiteral("Пациент"), 7, true);
    cap(20, 7, 40, QStringLiteral("ЕГН (ЛНЧ) на пациента"), 5);
    field("QRLabel10", 20, 10.2, 10);
    cap(64, 7, 12, QStringLiteral("РЗОК No."), 5);
    field("QRLabel11", 64, 10.2, 2);
    cap(75, 7, 14, QStringLiteral("здравен район"), 5);
    field("QRLabel12", 75, 10.2, 2);
    cap(87, 7, 9, QStringLiteral("Пол м/ж"), 5);
    b.frame(QRectF(88.5, 10.2, 4.6, kBoxH), 0.2);
    text("QRLabel4", 89.5, 10.4, 4, 11);
    cap(1, 16.4, 40, QStringLiteral("Идентификационен номер"), 5);
    // Twenty cells end at 85, just short of the country code column at 86.
    field("QRLabel3", 1, 19.6, 20);
    // Ten millimetres are too narrow for this caption on one line, so it wraps within 4.6 mm and
    // ends at 19.4, above the label at 19.8.
    cap(86, 14.8, 10, QStringLiteral("Код на държава"), 4.5, false, 4.6).wordWrap = true;
    text("QRLabel351", 86, 19.8, 10, 11);
    cap(1, 26.4, 6, QStringLiteral("ЕГН"), 5);
    markBox("QRLabel7", 7, 25.8);
    cap(13, 26.4, 6, QStringLiteral("ЛНЧ"), 5);
    markBox("QRLabel194", 19, 25.8);
    cap(25, 26.4, 6, QStringLiteral("ССН"), 5);
    // The label numbers follow no order on the page: QRLabel15 is the ССН box and QRLabel9 the one
    // for EU citizens. Go by the caption next to the box, not by the number.
    markBox("QRLabel15", 31, 25.8);
    cap(37, 25.2, 16, QStringLiteral("гражданин на ЕС "), 4.5, false, 2.4);
    cap(37, 27.4, 16, QStringLiteral("(или по двустранни спогодби)    "), 3.5, false, 2.4);
    markBox("QRLabel9", 53, 25.8);
    cap(60, 25.0, 26, QStringLiteral("дата на раждане"), 5);
    field("QRLabel214", 60, 28.2, 2);
    field("QRLabel215", 69, 28.2, 2);
    field("QRLabel216", 78, 28.2, 4);
    b.data(QStringLiteral("QRLabel17"), QRectF(1, 35, 94, 4.6), {}, 9);
    hline(1, 95, 39.8, 0.1);
    cap(1, 42, 20, QStringLiteral("Aдрес: гр. (с.)"), 6);
    text("QRLabel19", 21, 41.4, 30);
    cap(52, 42, 5, QStringLiteral("Ул"), 6);
    text("QRLabel254", 57, 41.4, 28);
    cap(85, 42, 4, QStringLiteral("No"), 6);
    text("QRLabel255", 89, 41.4, 6);
    cap(1, 48, 6, QStringLiteral("Ж.к"), 6);
    text("QRLabel20", 7, 47.4, 34);
    cap(42, 48, 4, QStringLiteral("бл"), 6);
    text("QRLabel256", 46, 47.4, 10);
    cap(57, 48, 4, QStringLiteral("вх"), 6);
    text("QRLabel257", 61, 47.4, 7);
    cap(69, 48, 4, QStringLiteral("ет"), 6);
    text("QRLabel258", 73, 47.4, 7);
    cap(81, 48, 5, QStringLiteral("ап."), 6);
    text("QRLabel259", 86, 47.4, 9);

    // The sender, top right.
    b.frame(QRectF(97, 6, 93, 58), 0.4);
    cap(98, 7, 60, QStringLiteral("НАСОЧЕН ЗА ПРОЦЕДУРА ОТ:"), 7, true);
    // A single character gets a fixed frame with a plain label inside it instead of a boxed field.
    b.frame(QRectF(98, 11, 4.6, kBoxH), 0.2);
    text("QRLabel27", 99, 11.2, 4, 11);
    cap(104, 11, 60, QStringLiteral("1- ОПЛ, 2- специалист,  3 - ЛЗБП,"), 5, false, 2.4);
    cap(104, 13.4, 60, QStringLiteral("4 - спешна помощ; 5 КОЦ;6-ДЦ"), 5, false, 2.4);
    cap(165, 8.0, 24, QStringLiteral("здравен район"), 5);
    field("QRLabel24", 170, 11.2, 2);
    cap(98, 18.4, 90, QStringLiteral("регистрационен ном. на лечебно заведeние"), 5);
    field("QRLabel25", 98, 21.6, 10);
    cap(98, 27.6, 60, QStringLiteral("УИН на лекаря"), 5);
    field("QRLabel160", 98, 30.8, 10);
    cap(98, 36.8, 60, QStringLiteral("УИН на заместващия/нает лекар "), 5);
    field("QRLabel26", 98, 40.0, 10);
    text("QRLabel32", 98, 46.0, 90, 8);
    hline(98, 189, 50.6, 0.1);
    cap(98, 50.7, 60, QStringLiteral("име на лечебното заведение"), 5, false, 2.2);
    text("QRLabel22", 98, 54.0, 90, 8);
    hline(98, 189, 58.6, 0.1);
    cap(98, 58.7, 60, QStringLiteral("име и фамилия на лекаря"), 5, false, 2.2);

    // The referral.
    b.frame(QRectF(0, 65, 190, 32), 0.4);
    cap(1, 66.5, 60, QStringLiteral("НАСОЧВА СЕ ЗА ПРОЦЕДУРА"), 7, true);
    field("QRLabel34", 58, 66.0, 2);
    // Procedure names can be long, so this label wraps and is about twice as high as the others;
    // it ends at 75.6, above the boxes of the next row at 76.4.
    b.data(QStringLiteral("QRLabel35"), QRectF(68, 66.0, 121, 9.6), {}, 8).wordWrap = true;
    cap(1, 77.0, 12, QStringLiteral("спешен"), 6);
    markBox("QRLabel36", 13, 76.4);
    cap(22, 77.0, 12, QStringLiteral("планов"), 6);
    markBox("QRLabel37", 34, 76.4);
    cap(1, 84.0, 30, QStringLiteral("дата на насочване: "), 6);
    field("QRLabel41", 31, 83.4, 2);
    field("QRLabel42", 41, 83.4, 2);
    field("QRLabel43", 51, 83.4, 4);
    // One caption serves all three date fields; the runs of blanks place its words under the
    // fields at 31, 41 and 51, so moving a field means adjusting the blanks too.
    cap(31, 88.8, 40, QStringLiteral("ден           месец        година"), 4.5, false, 2);
    cap(100, 84.0, 26, QStringLiteral("насочващ лекар: "), 6);
    dots(126, 87.0, 62);
    cap(126, 88.0, 62, QStringLiteral("подпис и печат на лечебното заведение"), 4.5, false, 2);

    // The receiving institution, by hand.
    b.frame(QRectF(0, 98, 190, 66), 0.4);
    // From here to the end of the page there are no data labels, so fill() changes nothing below
    // this point.
    cap(1, 99.5, 120, QStringLiteral("ЛЕЧЕБНО ЗАВЕДЕНИЕ, ИЗПЪЛНИТЕЛ НА ПРОЦЕДУРАТА"), 7, true);
    dots(2, 108, 120);
    cap(2, 108.4, 60, QStringLiteral("име на лечебното заведение"), 4.5, false, 2);
    cap(1, 112, 30, QStringLiteral("ПО ПРОЦЕДУРА"), 6, true);
    cap(40, 112, 12, QStringLiteral("спешен"), 6);
    b.frame(QRectF(52, 111.4, 4.4, 4.4), 0.2);
    cap(62, 112, 12, QStringLiteral("планов"), 6);
    b.frame(QRectF(74, 111.4, 4.4, 4.4), 0.2);
    cap(1, 118, 60, QStringLiteral("Отказ за извършване на процедура  "), 6);
    dots(50, 121, 70);
    cap(125, 118, 10, QStringLiteral("лекар"), 6);
    dots(135, 121, 53);
    cap(135, 121.4, 53, QStringLiteral("подпис и печат на лечебното заведение"), 4.5, false, 2);
    cap(1, 126, 20, QStringLiteral("Диагноза:"), 6, true);
    // Three diagnosis boxes at a step of 40: the frames start at 30, 70 and 110 and are 21 mm
    // wide.
    for (int i = 0; i < 3; ++i) {
        cap(22 + i * 40, 126, 8, QStringLiteral("МКБ"), 6);
        b.frame(QRectF(30 + i * 40, 125.4, 5 * kPitch, kBoxH), 0.2);
        // The cell count goes to the element added last, so this line must directly follow its
        // frame.
        form_.element(b.fixed().last())->cells = 5;
    }
    cap(1, 133, 80, QStringLiteral("Клинична процедура/интензивна процедура:"), 6);
    dots(70, 136, 118);
    cap(1, 140, 50, QStringLiteral("ИЗ на детето (за новородено):  "), 6);
    cap(52, 140, 10, QStringLiteral("номер"), 6);
    dots(62, 143, 30);
    cap(95, 140, 10, QStringLiteral("година"), 6);
    dots(106, 143, 20);
    cap(1, 147, 30, QStringLiteral("първи преглед:"), 6);
    dots(30, 150, 40);
    cap(75, 147, 50, QStringLiteral("планов прием: за процедури"), 6);
    dots(120, 150, 68);
    cap(1, 154, 30, QStringLiteral("приемащ лекар:"), 6);
    cap(30, 154, 24, QStringLiteral("УИН на лекаря"), 5);
    b.frame(QRectF(52, 153.4, 10 * kPitch, kBoxH), 0.2);
    // Again the frame just added; its ten cells end at 94, before the signature line at 100.
    form_.element(b.fixed().last())->cells = 10;
    dots(100, 158, 88);
    cap(100, 158.4, 88, QStringLiteral("име и фамилия на лекаря, подпис "), 4.5, false, 2);

    // The procedures carried out, by hand.
    cap(0, 166, 190, QStringLiteral("ИЗВЪРШЕНИ ПРОЦЕДУРИ"), 7, true, 3.6);
    // Five edges bound four columns, and each heading is inset by 1 mm on both sides: the first
    // column is 40 wide, its text 38.
    const double cols[] = {0, 40, 75, 110, 190};
    b.frame(QRectF(0, 170, 190, 8), 0.3);
    // The upper heading line and the lower one with the format; the last column has no format.
    const char* heads[][2] = {{"Дата процедура", "(дд.мм.гггг)"},
                              {"Час на започване", "(hh:mm)"},
                              {"Час на завършване", "(hh:mm)"},
                              {"Фамилия и подпис на лекаря, извършил процедурата", ""}};
    for (int c = 0; c < 4; ++c) {
        cap(cols[c] + 1, 170.4, cols[c + 1] - cols[c] - 2, QString::fromUtf8(heads[c][0]), 5.5, true);
        cap(cols[c] + 1, 173.9, cols[c + 1] - cols[c] - 2, QString::fromUtf8(heads[c][1]), 5);
    }
    // Twelve rows of 5.5 mm end at 244, and everything below is placed relative to that. The last
    // caption then ends at 272.4, above the closing rule at 274.5, so a thirteenth row would push
    // the signatures over it. The loop that draws the row lines repeats the 12 and has to change
    // with it.
    const double tableBottom = 178 + 12 * 5.5;
    for (int i = 1; i <= 12; ++i) hline(0, 190, 178 + i * 5.5, 0.15);
    // The column lines start at 170, the top of the heading, and so cross both the heading and the
    // rows.
    for (double x : cols) b.rule(QPointF(x, 170), QPointF(x, tableBottom), 0.2);

    // Totals and signatures.
    cap(1, tableBottom + 2, 60, QStringLiteral("Общ  брой извършени процедури "), 6);
    dots(55, tableBottom + 5, 30);
    cap(95, tableBottom + 2, 70, QStringLiteral("Общ  брой дни (за перитонеална диализа)  "), 6);
    dots(160, tableBottom + 5, 28);
    b.caption(QRectF(1, tableBottom + 8, 188, 6),
              QStringLiteral("Пациентът (родителят/настойникът) се подписва след последната процедура за месеца или "
                             "при  приключване на процедурите в съответното ЛЗ."),
              5.5).wordWrap = true;
    cap(1, tableBottom + 16, 45, QStringLiteral("Пациент (родител/настойник)"), 6);
    dots(46, tableBottom + 19, 40);
    cap(60, tableBottom + 19.4, 12, QStringLiteral("подпис"), 4.5, false, 2);
    cap(100, tableBottom + 16, 50, QStringLiteral("Директор на лечебното заведение:"), 6);
    dots(150, tableBottom + 19, 38);
    cap(100, tableBottom + 23, 60, QStringLiteral("Лекуващ лекар: ........................."), 6);
    cap(125, tableBottom + 26.4, 30, QStringLiteral("фамилия, подпис"), 4.5, false, 2);
    hline(0, 190, 274.5, 0.2);
    cap(0, 275.0, 190, ReferralFormat::permissionLine(true), 5, false, 2.6);

    // Has to come after the last drawing call, because it switches on the elements listed in
    // fixed() at this moment.
    form_.setEnabled(b.fixed(), true);
    // The layout starts at 0 and is 190 wide; shifted by 10 it leaves an equal margin on the right
    // of a 210 mm sheet.
    form_.setOffset(kMargin, kMargin);
    data_ = b.dataLabels();
    for (const Template& t : kTemplates) form_.setText(QLatin1String(t.label), t.text);
}

// An unknown label and an empty one both give an empty text, so the result can't tell a misspelt
// name from a blank field.
QString TClinicProcQuRep::text(const QString& label) const
{
    const report::Element* e = form_.element(label);
    return e ? e->text : QString();
}

// Accepts a code of exactly two characters, after trimming, with a value from 1 to 7: "03" gives
// the third name, while "3", "08" and an empty code give an empty text. The list from ClinicTalon
// must hold at least seven names in code order.
QString TClinicProcQuRep::procedureName(const QString& code)
{
    const QStringList& names = ClinicTalon::procedures();
    bool ok = false;
    const int n = code.trimmed().toInt(&ok);
    if (!ok || code.trimmed().size() != 2 || n < 1 || n > 7) return {};
    return names.at(n - 1);
}

// The single marker takes the doctor's PROFF_ID. No column of CODEDOCTORS is selected, but the
// inner join still matters: a doctor without a matching row there yields no result.
QString TClinicProcQuRep::doctorSql()
{
    return QStringLiteral(
        "SELECT D.HELT_REG, D.REG_PROFF_NUM, D.UNIC_DOC_ID, D.ZAM_DOC_UIN, D.FIRST_NAME, D.FAMILI_NAME, "
        "D.PRACTIC_NAME FROM DOCTORS D JOIN CODEDOCTORS CD ON CD.DOCT_ID = D.SIMP_ID WHERE D.PROFF_ID = ?");
}

// Goes from the sheet to its patient and its talon. Both joins are inner, so a sheet without a
// linked talon returns no row at all, not even the patient's data.
QString TClinicProcQuRep::talonSql()
{
    return QStringLiteral(
        "SELECT P.EGN_ENCH, P.NAME, P.SECOND_NAME, P.FAMILI_NAME, P.TOWN, P.STREET, P.STREET_NUM, P.HOUSE_COMPLEX, "
        "P.BLOK, P.ENTRANCE, P.FLOOR, P.APARTMENT, P.EGN, P.SEX, P.HELT_REGION, P.LOC_RZOK, P.IDENT_NUM, "
        "P.BORN_DATE, P.COUNTRY_NUM, C.TALON_DATE, C.PROCED_NUM, C.PLANED, C.EMERGENCY "
        "FROM AMBULATLIST A JOIN PATIENT P ON P.PATIENT_ID = A.PATIENT_ID "
        "JOIN CLINIC_PROCED C ON C.TALON_ID = A.CLINICPROCED_ID WHERE A.AMBULLIST_ID = ?");
}

// Returns whether the sheet has a talon; a missing doctor row does not change the result. The form
// is filled in either case, so after false it shows the sender with the patient and referral parts
// empty. If a query throws, the form keeps its earlier texts, because fill() comes after both
// reads.
bool TClinicProcQuRep::load(db::Database& db, int doctorId, int sheetId, bool specialist, bool substitute)
{
    db::Transaction t(db, db::TransactionParams::report());
    Sender sender;
    sender.doctor = db::firstRow(t, doctorSql(), {doctorId});
    sender.specialist = specialist;
    sender.substitute = substitute;
    const QVariantMap talon = db::firstRow(t, talonSql(), {sheetId});
    // The rows are already held in maps, so the transaction ends before the form is filled.
    t.commit();
    fill(sender, talon);
    return !talon.isEmpty();
}

// Works only from the two maps, so it can be called without a database. A column missing from a
// map reads as an invalid QVariant and is treated like a null one.
void TClinicProcQuRep::fill(const Sender& sender, const QVariantMap& talon)
{
    using namespace ReferralFormat;
    const auto set = [&](const char* label, const QString& t) { form_.setText(QLatin1String(label), t); };
    // Every label in the table must also be set further down; one that is left out would print its
    // template zeros on a real referral.
    for (const Template& t : kTemplates) set(t.label, t.text);

    // The sender: the logged-in doctor; without his speciality row his boxes stay empty.
    set("QRLabel27", sender.specialist ? QStringLiteral("2") : QStringLiteral("1"));
    const QVariantMap& d = sender.doctor;
    const auto dv = [&](const char* c) { return d.value(QLatin1String(c)); };
    // The namespace must be written out: inside this class a bare text() finds the member
    // function, not the one brought in by the using directive.
    const auto ds = [&](const char* c) { return ReferralFormat::text(dv(c)).trimmed(); };
    set("QRLabel24", spaced(ds("HELT_REG")));
    set("QRLabel25", spaced(ds("REG_PROFF_NUM")));
    set("QRLabel160", spaced(ds("UNIC_DOC_ID")));
    set("QRLabel26", sender.substitute ? spaced(ds("ZAM_DOC_UIN")) : QString());
    set("QRLabel32", ds("PRACTIC_NAME"));
    QString doctor = ds("FIRST_NAME");
    // The separating blank is added only together with a family name, so a first name alone gets
    // no trailing blank.
    if (isSet(dv("FAMILI_NAME"))) doctor += QLatin1Char(' ') + ds("FAMILI_NAME");
    set("QRLabel22", doctor);

    // The patient and the talon.
    const auto v = [&](const char* c) { return talon.value(QLatin1String(c)); };
    // v() gives the raw value for the null checks, s() its trimmed text for printing.
    const auto s = [&](const char* c) { return ReferralFormat::text(v(c)).trimmed(); };
    set("QRLabel10", spaced(s("EGN")));
    // Drops leading zeros but keeps the last character: "07" becomes "7", "00" becomes "0" and
    // "10" stays. The sender's region above is printed as stored.
    const auto region = [&](const char* column) {
        QString t = s(column);
        while (t.size() > 1 && t.startsWith(QLatin1Char('0'))) t.remove(0, 1);
        return spaced(t);
    };
    set("QRLabel11", region("LOC_RZOK"));
    set("QRLabel12", region("HELT_REGION"));
    // The sex as stored, a Latin "M" as the Cyrillic "М"; none prints a blank box.
    QString sex = s("SEX").toUpper();
    // The two letters look the same but differ: the compared one is Latin, the assigned one
    // Cyrillic. The text is already in upper case, so a stored "m" is converted as well.
    if (sex == QLatin1String("M")) sex = QStringLiteral("М");
    set("QRLabel4", sex);
    set("QRLabel3", spaced(s("IDENT_NUM")));
    set("QRLabel351", s("COUNTRY_NUM"));
    // The kind of personal number: 0 the ЕГН box, any other the ЛНЧ box, none neither.
    const QVariant kind = v("EGN_ENCH");
    set("QRLabel7", isSet(kind) && kind.toInt() == 0 ? QStringLiteral("X") : QStringLiteral(" "));
    set("QRLabel194", isSet(kind) && kind.toInt() != 0 ? QStringLiteral("X") : QStringLiteral(" "));
    set("QRLabel9", isSet(v("IDENT_NUM")) ? QStringLiteral("X") : QStringLiteral(" "));
    set("QRLabel15", QStringLiteral(" "));
    // The three parts go to fields of 2, 2 and 4 cells: day, month and year.
    const auto born = spacedDate(v("BORN_DATE"));
    set("QRLabel214", born[0]);
    set("QRLabel215", born[1]);
    set("QRLabel216", born[2]);
    // Parts that are not set are skipped before joining, so a missing second name leaves no double
    // blank.
    QStringList names;
    for (const char* c : {"NAME", "SECOND_NAME", "FAMILI_NAME"})
        if (isSet(v(c))) names << s(c);
    set("QRLabel17", names.join(QLatin1Char(' ')));
    set("QRLabel19", ReferralFormat::text(v("TOWN")));
    set("QRLabel254", ReferralFormat::text(v("STREET")));
    set("QRLabel255", ReferralFormat::text(v("STREET_NUM")));
    set("QRLabel20", ReferralFormat::text(v("HOUSE_COMPLEX")));
    set("QRLabel256", ReferralFormat::text(v("BLOK")));
    set("QRLabel257", ReferralFormat::text(v("ENTRANCE")));
    set("QRLabel258", isSet(v("FLOOR")) ? QString::number(v("FLOOR").toLongLong()) : QString());
    set("QRLabel259", isSet(v("APARTMENT")) ? QString::number(v("APARTMENT").toLongLong()) : QString());

    // The boxes show the code as stored even when it has no name: "09" still prints in the boxes
    // while the name stays empty.
    const QString code = s("PROCED_NUM");
    set("QRLabel34", spaced(code));
    // The blank entry and any other code print no name.
    set("QRLabel35", procedureName(code));
    set("QRLabel36", isSet(v("EMERGENCY")) && v("EMERGENCY").toInt() == 1 ? QStringLiteral("X") : QStringLiteral(" "));
    set("QRLabel37", isSet(v("PLANED")) && v("PLANED").toInt() == 1 ? QStringLiteral("X") : QStringLiteral(" "));
    // Split in the same way as the birth date, for the three fields of the referral date.
    const auto date = spacedDate(v("TALON_DATE"));
    set("QRLabel41", date[0]);
    set("QRLabel42", date[1]);
    set("QRLabel43", date[2]);
}

// Builds a separate page and never calls fill(), so the template texts remain. The caller owns the
// result.
std::unique_ptr<report::ReportForm> TClinicProcQuRep::blank()
{
    TClinicProcQuRep rep;
    // The form is copied because `rep` and its own form end with this function.
    return std::make_unique<report::ReportForm>(rep.form_);
}

}  // namespace quorvel
