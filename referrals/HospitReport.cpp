/*
 * Lays out a hospitalisation referral as a form of fixed captions, lines and named text labels,
 * then writes one examination record into those labels. The constructor runs build(), which draws
 * into form_ and leaves the names of the data labels in data_. load() reads one joined row and
 * hands it to fill(), which empties the labels in data_ before setting them, so one object can
 * serve several records. The label names are the only tie between build() and fill(): a name
 * changed in one must be changed in the other. blank() returns a separate copy of the form with
 * just the date placeholders.
 */
#include "referrals/HospitReport.h"

#include "platform/db/Database.h"
#include "referrals/ReferralPrintFormat.h"

namespace quorvel {

namespace {

// Width of one character box and height of a row of boxes, in millimetres. kPitch is also the
// threshold at which field() changes its font size.
constexpr double kPitch = 4.2, kBoxH = 5.4;

// The digits are parted by spaces so that each can stand in its own box: two boxes for a day or a
// month, four for a year. Both strings must stay above kDatePlaceholders, which copies them while
// the statics of this file are initialised from top to bottom.
const QString kDay = QStringLiteral("0 0"), kYear = QStringLiteral("0 0 0 0");

// Placeholders that stay on the blank when there is nothing to print in their place.
struct Placeholder {
    // Must match a name given to field() in build(), since the text is set on the form by this
    // name.
    const char* label;
    QString text;
};
// Day, month and year of the birth date, then of the sending date. fill() and blank() put them
// back after emptying the labels, so a date that is missing prints as zeros and not as empty
// boxes.
const Placeholder kDatePlaceholders[] = {{"QRLabel218", kDay}, {"QRLabel219", kDay}, {"QRLabel220", kYear},
                                         {"QRLabel25", kDay},  {"QRLabel26", kDay},  {"QRLabel21", kYear}};

}  // namespace

// The layout is made once, here. fill() changes only texts, so a new record needs no second
// build().
THospitRep::THospitRep(QObject* owner) : QObject(owner) { build(); }

void THospitRep::build()
{
    // The builder draws straight into form_ and collects two lists of names on the way, fixed
    // elements and data labels, which are used at the end of this method.
    BlankBuilder b(form_);
    // Returns the new element by reference so that a caller can adjust it further, as the
    // identification number's caption does to wrap over two lines.
    const auto cap = [&](double x, double y, double w, const QString& t, double pt = 6, bool bold = false,
                         double h = 3.2) -> report::Element& { return b.caption(QRectF(x, y, w, h), t, pt, bold); };
    // The blank's boxes are narrower where its fields sit close together.
    const auto field = [&](const char* name, double x, double y, int cells, const QString& placeholder = {},
                           double pitch = kPitch) {
        // Boxes narrower than the normal 4.2 mm take 10 point digits in place of 12 point ones, so
        // that the digits still fit.
        b.boxedField(QLatin1String(name), QPointF(x, y), cells, pitch, kBoxH, placeholder, pitch < kPitch ? 10 : 12);
    };
    const auto text = [&](const char* name, double x, double y, double w, double pt = 9) {
        b.data(QLatin1String(name), QRectF(x, y, w, 4.6), {}, pt);
    };
    const auto hline = [&](double x1, double x2, double y, double width = 0.3) {
        b.rule(QPointF(x1, y), QPointF(x2, y), width);
    };
    const auto dots = [&](double x, double y, double w) { b.rule(QPointF(x, y), QPointF(x + w, y), 0.1); };

    // The title sits over the band: the filled boxes keep the positions of the fund's blank, and the page's top
    // offset (22 mm unless the workstation says otherwise) leaves it room.
    b.caption(QRectF(0, -7, 188.1, 6), QStringLiteral("НАПРАВЛЕНИЕ ЗА ХОСПИТАЛИЗАЦИЯ"), 11, true, Qt::AlignCenter);

    // Patient, top left.
    b.frame(QRectF(0, 0, 95, 50.5), 0.4);
    cap(1, 0.6, 16, QStringLiteral("Пациент"), 7, true);
    cap(21.7, 2.3, 10, QStringLiteral("РЗОК N"), 5);
    field("QRLabel11", 21.7, 5.8, 2);
    cap(32.3, 2.3, 14, QStringLiteral("здравен район"), 5);
    field("QRLabel12", 32.3, 5.8, 2);
    cap(47.1, 2.3, 36, QStringLiteral("ЕГН (ЛНЧ) на пациента "), 5);
    // Ten boxes of 3.7 mm take 37 mm and end at 84.1, just before the sex column at 85.2. At the
    // normal pitch they would reach 89.1 and run over it.
    field("QRLabel10", 47.1, 5.8, 10, {}, 3.7);
    cap(85.2, 0.6, 9, QStringLiteral("Пол м/ж"), 5);
    text("QRDBText1", 86.5, 6.0, 6, 11);
    cap(1, 12.6, 20, QStringLiteral("Идентификационен номер"), 4.5, false, 6).wordWrap = true;
    // Seventeen boxes of 4.2 mm take 71.4 mm, from 21.4 to 92.8, which only just stays inside the
    // 95 mm frame.
    field("QRLabel151", 21.4, 13.5, 17);
    text("QRLabel3", 3.2, 20.4, 90);
    hline(3.2, 93, 24.9, 0.1);
    cap(3.2, 25.0, 90, QStringLiteral("име, презиме и фамилия по лична карта"), 5, false, 2.2);
    cap(1, 27.6, 21, QStringLiteral("Aдрес: гр.(с) "), 6);
    text("QRLabel5", 22.2, 27.0, 24);
    cap(42.5, 27.6, 5, QStringLiteral("ул."), 6);
    text("QRLabel198", 47.6, 27.0, 34);
    cap(82.5, 27.6, 5, QStringLiteral("No."), 6);
    text("QRLabel199", 87.8, 27.0, 7);
    cap(1, 33.1, 8, QStringLiteral("ж.к."), 6);
    text("QRLabel6", 9.5, 32.5, 38);
    cap(49.5, 33.1, 5, QStringLiteral("бл."), 6);
    text("QRLabel202", 54.5, 32.5, 9);
    cap(59.6, 33.1, 5, QStringLiteral("вх."), 6);
    text("QRLabel204", 64.6, 32.5, 7);
    cap(72.0, 33.1, 5, QStringLiteral("тел."), 6);
    text("QRLabel206", 77.3, 32.5, 17);
    cap(20.0, 38.6, 24, QStringLiteral("Код на държава"), 5, false, 2.4);
    text("QRLabel73", 4.8, 37.8, 14, 12);
    field("QRLabel218", 4.8, 43.7, 2, kDay);
    field("QRLabel219", 13.2, 43.7, 2, kDay);
    field("QRLabel220", 21.7, 43.7, 4, kYear);
    cap(4.8, 49.1, 30, QStringLiteral("дата на раждане"), 5, false, 1.6);
    cap(51.1, 41.6, 22, QStringLiteral("семейно положение"), 5);
    text("QRDBText2", 51.1, 45.0, 22, 8);
    cap(74.3, 41.6, 18, QStringLiteral("гражданство"), 5);
    text("QRDBText3", 74.3, 45.0, 20, 8);

    // The referring practice, top right.
    b.frame(QRectF(96, 0, 92.1, 50.5), 0.4);
    cap(97, 0.6, 40, QStringLiteral("НАСОЧЕН ЗА "), 7, true);
    cap(97, 3.6, 40, QStringLiteral("ХОСПИТАЛИЗАЦИЯ ОТ:"), 7, true);
    cap(140.5, 4.4, 46, QStringLiteral("1-ОПЛ, 2- специалист, 3- болница,"), 5, false, 2.2);
    cap(140.5, 6.6, 46, QStringLiteral("4- спешна помощ"), 5, false, 2.2);
    b.frame(QRectF(135.2, 7.4, 4.6, kBoxH), 0.2);
    // Holds a number from the legend beside it. fill() writes 1 when the doctor's speciality code
    // begins with 00, 2 for another code and nothing when there is no code; it does not produce 3
    // or 4.
    text("QRLabel14", 136.0, 7.9, 4, 12);
    cap(110.3, 13.4, 12, QStringLiteral("РЗОК N"), 5);
    field("QRLabel16", 110.3, 16.9, 2);
    cap(125.1, 13.4, 12, QStringLiteral("здравен район"), 5);
    cap(137.8, 11.5, 50, QStringLiteral("регистрационен номер на лечебно заведение"), 5, false, 3.2);
    field("QRLabel18", 125.1, 16.9, 2);
    field("QRLabel4", 137.8, 14.8, 10);
    cap(137.8, 20.4, 40, QStringLiteral("УИН на лекаря"), 5, false, 2.8);
    field("QRLabel8", 137.8, 23.3, 10);
    cap(137.8, 28.4, 50, QStringLiteral("УИН на заместващия лекар/стоматолог"), 5, false, 2.8);
    field("QRLabel7", 137.8, 31.2, 10);
    b.data(QStringLiteral("QRDBText5"), QRectF(97.9, 38.1, 89, 4.4), {}, 8);
    hline(97.9, 187, 42.6, 0.1);
    cap(97.9, 42.7, 60, QStringLiteral("име на лечебно заведение"), 5, false, 1.6);
    text("QRLabel9", 97.9, 43.9, 89, 8);
    hline(97.9, 187, 48.4, 0.1);
    cap(97.9, 48.5, 60, QStringLiteral("име и фамилия на лекаря"), 5, false, 1.8);

    // The admission asked for.
    b.frame(QRectF(0, 50.5, 188.1, 20), 0.4);
    cap(1, 52.0, 50, QStringLiteral("ИЗПРАЩА СЕ ЗА ПРИЕМ:"), 7, true);
    cap(76.0, 52.0, 11, QStringLiteral("спешен"), 6);
    b.frame(QRectF(87.0, 51.6, 4.6, kBoxH), 0.2);
    text("QRLabel2", 87.3, 51.9, 4, 12);
    cap(96.0, 52.0, 11, QStringLiteral("планов"), 6);
    b.frame(QRectF(106.6, 51.6, 4.6, kBoxH), 0.2);
    text("QRLabel15", 106.9, 51.9, 4, 12);
    cap(140.0, 52.0, 35, QStringLiteral("по клинична пътека N:"), 6);
    // The pathway's boxes: three, a longer number runs on.
    b.frame(QRectF(175.9 - kPitch / 4, 51.6, 3 * kPitch, kBoxH), 0.2);
    // The frame drawn just above is found as the last fixed element, so nothing may be drawn
    // between the two lines. Three cells divide its 12.6 mm into boxes of 4.2 mm.
    form_.element(b.fixed().last())->cells = 3;
    // Half a box per character: a digit and the space after it together advance 4.2 mm, one whole
    // box. The frame starts a quarter of a box to the left of the text, which brings the digits
    // towards the middle of their boxes.
    b.data(QStringLiteral("QRLabel1"), QRectF(175.9, 51.9, 12, kBoxH), {}, 12).pitchMm = kPitch / 2;
    cap(1, 56.5, 40, QStringLiteral("Насочваща диагноза:"), 6, true);
    b.data(QStringLiteral("QRLabel20"), QRectF(42.3, 56.1, 88, 9.0), {}, 8).wordWrap = true;
    cap(133.0, 56.5, 8, QStringLiteral("МКБ"), 6);
    // Three boxes of 3.3 mm end at 152.0, right where the two boxes for the part after the point
    // begin at 152.1.
    field("QRLabel19", 142.1, 55.8, 3, {}, 3.3);
    cap(151.0, 56.5, 1.2, QStringLiteral("."), 9);
    field("QRLabel212", 152.1, 55.8, 2, {}, 3.3);
    field("QRLabel59", 159.0, 55.8, 3, {}, 3.3);
    field("QRLabel213", 169.1, 55.8, 2, {}, 3.3);
    cap(133.0, 62.1, 8, QStringLiteral("МКБ"), 6);
    field("QRLabel62", 142.1, 61.4, 3, {}, 3.3);
    field("QRLabel211", 152.1, 61.4, 2, {}, 3.3);
    field("QRLabel63", 159.0, 61.4, 3, {}, 3.3);
    field("QRLabel214", 169.1, 61.4, 2, {}, 3.3);
    cap(1, 66.0, 28, QStringLiteral("дата на изпращане"), 6);
    // The three pitches are chosen so that day, month and year meet without overlapping: 29.1 + 2
    // x 3.2 = 35.5 before 35.7, then 35.7 + 2 x 3.0 = 41.7 before 41.8.
    field("QRLabel25", 29.1, 65.4, 2, kDay, 3.2);
    field("QRLabel26", 35.7, 65.4, 2, kDay, 3.0);
    field("QRLabel21", 41.8, 65.4, 4, kYear, 3.2);
    cap(29.1, 70.8, 40, QStringLiteral("ден     месец    година"), 4.5, false, 1.6);
    cap(100, 66.0, 26, QStringLiteral("изпращаш лекар:"), 6);
    dots(126, 69.2, 60);

    // Refusal, then the parts the hospital fills in by hand.
    cap(1, 73.0, 130, QStringLiteral("Отказ на хоспитализация поради липса на индикации за хоспитализация "), 6);
    dots(120, 76.0, 66);
    b.frame(QRectF(0, 78.5, 188.1, 26), 0.4);
    cap(1, 79.5, 90, QStringLiteral("ПРИЕМАЩО ЛЕЧЕБНО ЗАВЕДЕНИЕ,"), 7, true);
    cap(1, 83.0, 90, QStringLiteral("ИЗВЪРШВАЩО БОЛНИЧНА ПОМОЩ"), 7, true);
    for (double y : {90.0, 96.0, 102.0}) dots(2, y, 184);
    b.frame(QRectF(0, 106.5, 92, 22), 0.4);
    cap(1, 107.5, 90, QStringLiteral("ПОСТЪПИЛ В СТАЦИОНАРА ПАЦИЕНТ"), 7, true);
    b.frame(QRectF(96.1, 106.5, 92, 22), 0.4);
    cap(97, 107.5, 90, QStringLiteral("ПРЕМИНАЛ ПРЕЗ СТАЦИОНАРА"), 7, true);
    // Draws the writing lines of both half-width frames together, so the left and right parts stay
    // level.
    for (double y : {115.0, 121.0, 127.0}) {
        dots(2, y, 88);
        dots(98, y, 88);
    }
    cap(1, 131.0, 60, QStringLiteral("ОСНОВНА ДИАГНОЗА:"), 7, true);
    for (double y : {139.0, 145.0}) dots(2, y, 184);
    cap(1, 148.0, 100, QStringLiteral("Придружаващи заболявания и усложнения:"), 7, true);
    for (double y : {156.0, 162.0, 168.0}) dots(2, y, 184);
    cap(1, 171.0, 140, QStringLiteral("ДИАГНОСТИЧНА / ТЕРАПЕВТИЧНА  или ОПЕРАТИВНА ПРОЦЕДУРА:"), 7, true);
    for (double y : {179.0, 185.0, 191.0, 197.0}) dots(2, y, 184);
    cap(1, 200.0, 30, QStringLiteral("Статус:"), 7, true);
    for (double y : {208.0, 214.0, 220.0, 226.0, 232.0}) dots(2, y, 184);
    cap(1, 240.0, 60, QStringLiteral("Директор на лечебното заведение:"), 6);
    dots(50, 243.0, 40);
    cap(1, 250.0, 60, QStringLiteral("Началник отделение:"), 6);
    dots(50, 253.0, 40);
    cap(100, 250.0, 40, QStringLiteral("Лекуващ лекар:"), 6);
    dots(125, 253.0, 60);
    hline(0, 188.1, 268.0, 0.2);
    cap(0, 269.5, 188.1, ReferralFormat::permissionLine(true), 5, false, 2.6);

    // The whole blank prints as laid out.
    form_.setEnabled(b.fixed(), true);
    // Taken after the last label is added. A data label created below this line would be missing
    // from data_, and fill() would leave the previous patient's text in it.
    data_ = b.dataLabels();
}

// An unknown label gives an empty string, the same as a label without text, so a caller cannot
// tell the two apart.
QString THospitRep::text(const QString& label) const
{
    const report::Element* e = form_.element(label);
    return e ? e->text : QString();
}

// fill() looks the values up by column name, so the doctor's columns that share a name with the
// patient's need their own aliases; otherwise one would replace the other in the map. The
// speciality is joined through the doctor's row, so it is null too when the doctor is missing.
QString THospitRep::sql()
{
    return QStringLiteral(
        "SELECT M.MKB_CODE, P.NAME, P.SECOND_NAME, P.FAMILI_NAME, P.TOWN, P.STREET, P.STREET_NUM, P.HOUSE_COMPLEX, "
        "P.BLOK, P.ENTRANCE, P.IDENT_NUM, P.LOC_RZOK, P.EGN, P.SEX, P.HELT_REGION, P.COUNTRY_NUM, P.BORN_DATE, "
        "P.MARRIED_STATUS, P.NATIONALITY, D.REG_PROFF_NUM, D.FIRST_NAME AS DOC_NAME, D.FAMILI_NAME AS DOC_FAM_NAME, "
        "D.UNIC_DOC_ID, D.LOC_RZOK AS DOC_RZOK, D.HELT_REG AS DOC_HELT_REG, D.ZAM_DOC_UIN, D.PRACTIC_NAME, "
        "D.SEC_DOCNAME, CD.DOCT_CODE, A.OBSERV_DATA, A.CLINIC_PATH, A.EMERG_HOSPIT, A.PLAN_HOSPIT "
        "FROM AMBULATLIST A LEFT JOIN PATIENT P ON P.PATIENT_ID = A.PATIENT_ID "
        "LEFT JOIN DOCTORS D ON D.PROFF_ID = A.DOC_ID LEFT JOIN CODEDOCTORS CD ON CD.DOCT_ID = D.SIMP_ID "
        "LEFT JOIN MKB_CODE M ON M.MKB_ID = A.LEAD_MKB WHERE A.AMBULLIST_ID = ?");
}

// The transaction is finished before the form is touched, because fill() works only on the copied
// row. A database error leaves the form as it was, while a record that is not found still empties
// it and puts the placeholders and leadText in.
bool THospitRep::load(db::Database& db, int sheetId, const QString& leadText, bool substituteDoctor)
{
    db::Transaction t(db, db::TransactionParams::report());
    const QVariantMap row = db::firstRow(t, sql(), {sheetId});
    t.commit();
    fill(row, leadText, substituteDoctor);
    return !row.isEmpty();
}

// Works in three steps: empty every data label, restore the date placeholders, then write what the
// row holds. It needs no database, so a row built by hand will do, with the column names and
// aliases of sql().
void THospitRep::fill(const QVariantMap& row, const QString& leadText, bool substituteDoctor)
{
    using namespace ReferralFormat;
    // A column absent from the row gives an invalid QVariant, not an error, so a misspelt name
    // shows up only as an empty field.
    const auto v = [&](const char* column) { return row.value(QLatin1String(column)); };
    // The namespace has to be written out: inside this class a bare text() would find the member
    // function, in spite of the using directive.
    const auto s = [&](const char* column) { return ReferralFormat::text(v(column)).trimmed(); };
    const auto set = [&](const char* label, const QString& t) { form_.setText(QLatin1String(label), t); };

    // Clears the previous record first. The assignments below skip some labels when a value is
    // missing, and those would otherwise keep the last patient's data.
    for (const QString& name : data_) form_.setText(name, QString());
    for (const Placeholder& p : kDatePlaceholders) set(p.label, p.text);
    set("QRLabel20", leadText);
    // With no record the form stays with its placeholders and the lead diagnosis text.
    if (row.isEmpty()) return;

    // Patient.
    set("QRLabel11", spacedNumber(s("LOC_RZOK"), 2));
    set("QRLabel12", spacedNumber(s("HELT_REGION"), 2));
    const Identity id = identity(row, QStringLiteral("EGN"));
    set("QRLabel10", id.egn);
    set("QRLabel151", id.identNum);
    set("QRLabel73", id.country);
    // A sex stored with the Latin letter prints as the Cyrillic one the blank asks for.
    QString sex = s("SEX").toUpper();
    // The letter is already in upper case, so a stored small Latin m is converted too. Other
    // values pass unchanged.
    if (sex == QLatin1String("M")) sex = QStringLiteral("М");
    set("QRDBText1", sex);
    // Parts that are not set are left out before joining, so a missing second name does not leave
    // a double space.
    QStringList names;
    for (const char* c : {"NAME", "SECOND_NAME", "FAMILI_NAME"})
        if (isSet(v(c))) names << s(c);
    set("QRLabel3", names.join(QLatin1Char(' ')));
    set("QRLabel5", ReferralFormat::text(v("TOWN")));
    set("QRLabel198", ReferralFormat::text(v("STREET")));
    set("QRLabel199", ReferralFormat::text(v("STREET_NUM")));
    set("QRLabel6", ReferralFormat::text(v("HOUSE_COMPLEX")));
    set("QRLabel202", ReferralFormat::text(v("BLOK")));
    set("QRLabel204", ReferralFormat::text(v("ENTRANCE")));
    // The parts are day, month and year. Only the first is tested: when it is empty the whole date
    // is taken as missing and the zeros set above remain.
    const auto born = spacedDate(v("BORN_DATE"));
    if (!born[0].isEmpty()) {
        set("QRLabel218", born[0]);
        set("QRLabel219", born[1]);
        set("QRLabel220", born[2]);
    }
    set("QRDBText2", ReferralFormat::text(v("MARRIED_STATUS")));
    set("QRDBText3", ReferralFormat::text(v("NATIONALITY")));

    // The referring practice and doctor.
    const QString speciality = s("DOCT_CODE");
    set("QRLabel14", speciality.isEmpty() ? QString()
                     : speciality.startsWith(QLatin1String("00")) ? QStringLiteral("1")
                                                                  : QStringLiteral("2"));
    set("QRLabel4", spaced(s("REG_PROFF_NUM")));
    set("QRLabel16", spacedNumber(s("DOC_RZOK"), 2));
    set("QRLabel18", spacedNumber(s("DOC_HELT_REG"), 2));
    set("QRLabel8", spaced(s("UNIC_DOC_ID")));
    set("QRLabel7", substituteDoctor && isSet(v("ZAM_DOC_UIN")) ? spaced(s("ZAM_DOC_UIN")) : QString(31, QLatin1Char(' ')));
    set("QRDBText5", ReferralFormat::text(v("PRACTIC_NAME")));
    // The substitute's name is printed as stored, without the title. If a substitute is asked for
    // but has no name, the doctor's own name is printed instead.
    if (substituteDoctor && isSet(v("SEC_DOCNAME"))) {
        set("QRLabel9", s("SEC_DOCNAME"));
    } else {
        // The title is added only when at least one name is present, so it does not stand alone on
        // the line.
        QStringList doctor;
        for (const char* c : {"DOC_NAME", "DOC_FAM_NAME"})
            if (isSet(v(c))) doctor << s(c);
        set("QRLabel9", doctor.isEmpty() ? QString() : QStringLiteral("Д-р ") + doctor.join(QLatin1Char(' ')));
    }

    // The admission.
    set("QRLabel2", isSet(v("EMERG_HOSPIT")) && v("EMERG_HOSPIT").toInt() == 1 ? QStringLiteral("x") : QString());
    set("QRLabel15", isSet(v("PLAN_HOSPIT")) && v("PLAN_HOSPIT").toInt() == 1 ? QStringLiteral("x") : QString());
    // Short numbers are filled with zeros to the three boxes: 7 becomes 007 and 45 becomes 045. An
    // empty value stays empty and does not become 000, and longer numbers are kept whole.
    QString pathway = s("CLINIC_PATH");
    if (!pathway.isEmpty() && pathway.size() < 3) pathway = pathway.rightJustified(3, QLatin1Char('0'));
    set("QRLabel1", spaced(pathway));
    // The first part goes into the three boxes before the printed point, the second into the two
    // after it.
    const auto lead = diagnosis(s("MKB_CODE"), true);
    set("QRLabel19", lead.first);
    set("QRLabel212", lead.second);
    BlankBuilder::alignBoxedText(form_, QStringLiteral("QRLabel19"));
    // The sending date is the examination's own date, not the day of printing. A missing one keeps
    // the zeros, as with the birth date.
    const auto sent = spacedDate(v("OBSERV_DATA"));
    if (!sent[0].isEmpty()) {
        set("QRLabel25", sent[0]);
        set("QRLabel26", sent[1]);
        set("QRLabel21", sent[2]);
    }
}

// Repeats the opening steps of fill() on a temporary report. The form is copied into the returned
// pointer because the report, and its form with it, is destroyed when this function ends.
std::unique_ptr<report::ReportForm> THospitRep::blank()
{
    THospitRep rep;
    for (const QString& name : rep.data_) rep.form_.setText(name, QString());
    for (const Placeholder& p : kDatePlaceholders) rep.form_.setText(QLatin1String(p.label), p.text);
    return std::make_unique<report::ReportForm>(rep.form_);
}

}  // namespace quorvel
