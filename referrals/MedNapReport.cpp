/*
 * Lays out the referral for medical diagnostic tests once per object and fills it from one
 * database row. Positions inside the blank are relative to its corner, while the results strip
 * below it uses page coordinates. load reads the row and calls fill, which resets the labels,
 * writes the values and finally copies some of them into the strip, so the strip depends on the
 * blank being filled first. The fixed lines and captions are a separate matter: NapDiagFrames
 * switches them on, and neither load nor fill does. blank combines a fresh layout with those
 * frames for an empty form.
 */
#include "referrals/MedNapReport.h"

#include <QDate>

#include "platform/db/Database.h"
#include "platform/text/Formats.h"
#include "referrals/ReferralPrintFormat.h"

namespace quorvel {

namespace {

// The blank's corner on the band and its width.
constexpr double X0 = 52, Y0 = 2, W = 97;
// Box pitches of the fields, in millimetres (13, 11 and 9 pixels at 96 per inch) and the height of a box.
constexpr double kWide = 3.44, kBirth = 2.91, kCode = 2.91, kTest = 2.38, kBoxH = 4.6;

// These two helpers add the corner to each position, so the blank can be shifted on the page by
// changing X0 and Y0 alone; the strip does not follow.
QPointF at(double x, double y) { return {X0 + x, Y0 + y}; }
QRectF box(double x, double y, double w, double h) { return {X0 + x, Y0 + y, w, h}; }

// The six tests: group code label, sub-code label, and their two labels in the results strip.
struct TestLabels {
    const char *group, *sub, *stripGroup, *stripSub;
};
// Row k belongs to the columns OBSERV_ID and OBS_SUB_CODE numbered k + 1. The label numbers do not
// run in step, as the fourth test has 195 and 196 in the strip while the second has 197 and 198,
// so the labels must be taken from this table and not computed.
constexpr TestLabels kTests[] = {{"QRLabel20", "QRLabel25", "QRLabel193", "QRLabel194"},
                                 {"QRLabel21", "QRLabel26", "QRLabel197", "QRLabel198"},
                                 {"QRLabel22", "QRLabel27", "QRLabel201", "QRLabel202"},
                                 {"QRLabel23", "QRLabel28", "QRLabel195", "QRLabel196"},
                                 {"QRLabel24", "QRLabel29", "QRLabel199", "QRLabel200"},
                                 {"QRLabel53", "QRLabel54", "QRLabel203", "QRLabel204"}};
// It has the same form as a spaced value, each character followed by a blank, so that each x falls
// into one of the two boxes.
const QString kEmptyTest = QStringLiteral("x x ");

// The data-aware texts and their columns.
constexpr std::pair<const char*, const char*> kBound[] = {
    {"QRDBText1", "NAME"},         {"QRDBText12", "PS_NAME"},   {"QRDBText13", "PFAM_NAME"},
    {"QRDBText3", "TOWN"},         {"QRDBText2", "STREET"},     {"QRDBText14", "STREET_NUM"},
    {"QRDBText4", "HOUSE_COMPLEX"}, {"QRDBText5", "BLOK"},       {"QRDBText6", "ENTRANCE"},
    {"QRDBText7", "FLOOR"},        {"QRDBText8", "APARTMENT"},  {"QRDBText25", "DOC_TYPE"},
    {"QRDBText27", "NAME"},        {"QRDBText28", "PS_NAME"},   {"QRDBText29", "PFAM_NAME"},
    {"QRDBText30", "TOWN"},        {"QRDBText31", "STREET"}};

}  // namespace

// The layout is complete once the object exists, so fill and NapDiagFrames can be called in either
// order.
TNapDiagRep::TNapDiagRep(QObject* owner) : QObject(owner) { build(); }

void TNapDiagRep::build()
{
    BlankBuilder b(form_);
    // This lambda returns a copy of the element, since a plain auto return drops the reference.
    // Captions that need word wrap are therefore made through b.caption directly, where the change
    // reaches the form.
    const auto cap = [&](double x, double y, double w, const QString& t, double pt = 5.5, bool bold = false) {
        return b.caption(box(x, y, w, 3.2), t, pt, bold);
    };
    // A placeholder given here prints on a form that was never filled. fill blanks the data labels
    // first, so it has to set the same placeholders again.
    const auto field = [&](const char* name, double x, double y, int cells, double pitch, double pt = 9,
                           const QString& placeholder = {}) {
        b.boxedField(QLatin1String(name), at(x, y), cells, pitch, kBoxH, placeholder, pt);
    };
    const auto text = [&](const char* name, double x, double y, double w) {
        b.data(QLatin1String(name), box(x, y, w, 3.6), {}, 7);
    };
    const auto rule = [&](double y) { b.rule(at(0, y), at(W, y)); };

    // Header.
    b.caption(box(0, 0.5, W, 4), QStringLiteral("НАПРАВЛЕНИЕ ЗА  МЕДИКО - ДИАГНОСТИЧНА ДЕЙНОСТ"), 8, true,
              Qt::AlignCenter);
    cap(2, 6, 8, QStringLiteral("No. "), 7, true);
    field("QRLabel1", 10, 5.5, 6, kWide);
    cap(36, 6, 24, QStringLiteral("амбулаторен лист No. "), 6);
    field("QRLabel2", 60, 5.5, 6, kWide);
    rule(11.5);

    // Patient.
    cap(2, 12, 14, QStringLiteral("Пациент"), 6.5, true);
    cap(18, 12, 34, QStringLiteral("ЕГН (ЛНЧ) на пациента"));
    field("QRLabel3", 18, 15.2, 10, kWide);
    cap(56, 12, 12, QStringLiteral("РЗОК N:"));
    field("QRLabel4", 56, 15.2, 2, kWide);
    cap(70, 12, 20, QStringLiteral("Здравен район"));
    field("QRLabel5", 70, 15.2, 2, kWide);
    cap(2, 20.5, 40, QStringLiteral("Идентификационен номер"));
    field("QRLabel236", 2, 23.5, 20, kWide);
    cap(76, 20.5, 20, QStringLiteral("код държава"));
    // The country code is a data label with a default, so that the country from the patient's row
    // can replace it.
    field("QRLabel234", 76, 23.5, 2, kWide, 9, QStringLiteral("B G"));
    cap(2, 29.5, 6, QStringLiteral("ЛНЧ"));
    b.mark(QStringLiteral("QRLabel135"), box(9, 29, 4, 4.2));
    cap(22, 29.5, 22, QStringLiteral("дата на раждане"));
    // Two boxes of 2.91 mm end at 50.82, which leaves room for the point at 51.2 before the month
    // starts at 53. The year follows in the same way at 61. A different kBirth means new positions
    // here.
    field("QRLabel61", 45, 29, 2, kBirth, 8.5);
    cap(51.2, 29.5, 2, QStringLiteral("."), 8);
    field("QRLabel82", 53, 29, 2, kBirth, 8.5);
    cap(59.2, 29.5, 2, QStringLiteral("."), 8);
    field("QRLabel83", 61, 29, 4, kBirth, 8.5);
    text("QRDBText1", 2, 35, 30);
    text("QRDBText12", 33, 35, 30);
    text("QRDBText13", 64, 35, 32);
    b.rule(at(2, 38.8), at(W - 2, 38.8), 0.15);
    cap(2, 39, 90, QStringLiteral("име, презиме и фамилия по лична карта"), 5);
    cap(2, 43, 18, QStringLiteral("Адрес: гр. (с.)"));
    text("QRDBText3", 19, 42.8, 30);
    cap(50, 43, 5, QStringLiteral("Ул."));
    text("QRDBText2", 55, 42.8, 31);
    cap(86, 43, 5, QStringLiteral("No."));
    text("QRDBText14", 90.5, 42.8, 6.5);
    cap(2, 47.5, 6, QStringLiteral("Ж.к"));
    text("QRDBText4", 8, 47.3, 30);
    cap(39, 47.5, 4, QStringLiteral("бл"));
    text("QRDBText5", 43, 47.3, 11);
    cap(55, 47.5, 4, QStringLiteral("вх"));
    text("QRDBText6", 59, 47.3, 7);
    cap(67, 47.5, 4, QStringLiteral("ет"));
    text("QRDBText7", 71, 47.3, 8);
    cap(80, 47.5, 4, QStringLiteral("ап"));
    text("QRDBText8", 84, 47.3, 12);
    rule(52);

    // Sending doctor.
    cap(2, 52.8, 24, QStringLiteral("Изпращащ"), 6.5, true);
    cap(2, 56, 26, QStringLiteral("лекар/лекар по дентална"), 5);
    cap(2, 58.8, 26, QStringLiteral("медицина"), 5);
    cap(30, 52.8, 66, QStringLiteral("регистрационен номер на лечебното заведение"));
    field("QRLabel7", 30, 56, 10, kWide);
    cap(30, 61, 66, QStringLiteral("УИН на лекаря/ЛПК на лекаря по дентална медицина"));
    field("QRLabel8", 30, 64.2, 10, kWide);
    cap(2, 70.5, 13, QStringLiteral("заместващ"));
    b.mark(QStringLiteral("QRLabel150"), box(15, 70, 4, 4.2));
    cap(21, 70.5, 6, QStringLiteral("нает"));
    b.mark(QStringLiteral("QRLabel151"), box(27, 70, 4, 4.2));
    cap(34, 69.2, 62, QStringLiteral("УИН на заместващия/нает лекар (за ОПЛ)"));
    field("QRLabel19", 34, 72.2, 10, kWide);
    rule(77.5);

    // Diagnoses and type.
    cap(2, 78.5, 22, QStringLiteral("Изпраща се за:"), 6, true);
    cap(25, 78.5, 7, QStringLiteral("МКБ"));
    // Three boxes of 2.91 mm from 32 end at 40.73, the point stands at 40.9 and the two boxes of
    // the second part start at 43. The secondary diagnosis repeats this 20 mm to the right.
    field("QRLabel18", 32, 78, 3, kCode, 8.5);
    cap(40.9, 78.5, 2, QStringLiteral("."), 8);
    field("QRLabel220", 43, 78, 2, kCode, 8.5);
    field("QRLabel11", 52, 78, 3, kCode, 8.5);
    cap(60.9, 78.5, 2, QStringLiteral("."), 8);
    field("QRLabel221", 63, 78, 2, kCode, 8.5);
    cap(74, 78.5, 6, QStringLiteral("тип"));
    field("QRDBText25", 80, 78, 2, kWide);
    rule(84);

    // Assigned tests: two rows of three, each "group . sub".
    cap(2, 85.5, 22, QStringLiteral("Кодове на"));
    cap(2, 88.5, 22, QStringLiteral("назначени МДД"));
    for (int k = 0; k < 6; ++k) {
        // The remainder picks the column and the quotient the row: the fifth test, k = 4, lands in
        // column 1 and row 1, at x = 49 and y = 90.6. Its group boxes take 4.76 mm, so the point
        // follows at 4.9 and the sub-code at 6.8.
        const double x = 26 + (k % 3) * 23, y = 85 + (k / 3) * 5.6;
        field(kTests[k].group, x, y, 2, kTest, 7.5, kEmptyTest);
        cap(x + 4.9, y + 0.5, 2, QStringLiteral("."), 8);
        field(kTests[k].sub, x + 6.8, y, 2, kTest, 7.5, kEmptyTest);
    }
    rule(96.5);

    // Signature of the sending doctor.
    cap(2, 98, 6, QStringLiteral("Д-р"), 6);
    b.data(QStringLiteral("QRLabel15"), box(8, 97.6, 54, 3.8), {}, 7);
    b.rule(at(8, 101.4), at(62, 101.4), 0.15);
    cap(8, 101.6, 40, QStringLiteral("име и фамилия"), 5);
    cap(66, 96.8, 24, QStringLiteral("код специалист"));
    field("QRLabel6", 66, 99.8, 2, kWide);
    // The words for the date and the doctor are data labels and not captions, because fill removes
    // them when the referral has no valid date.
    b.data(QStringLiteral("QRLabel12"), box(2, 106, 8, 3.4), QStringLiteral("Дата"), 6);
    b.data(QStringLiteral("QRLabel14"), box(10, 105.8, 22, 3.8), {}, 7);
    b.data(QStringLiteral("QRLabel13"), box(36, 106, 10, 3.4), QStringLiteral("Лекар"), 6);
    b.rule(at(46, 109.2), at(W - 2, 109.2), 0.15);
    cap(46, 109.4, 48, QStringLiteral("подпис и печат на лекаря / стоматолога"), 5);
    rule(113.5);

    // The performing doctor fills his part by hand.
    cap(2, 114.3, 24, QStringLiteral("Извършващ"), 6.5, true);
    b.caption(box(2, 117.5, 26, 6), QStringLiteral("лекар/лекар по дентална медицина"), 5).wordWrap = true;
    cap(30, 114.3, 44, QStringLiteral("регистрационен номер на лечебно заведение"));
    // Draws empty boxes without a data label, so fill cannot write into this part. The frame is
    // found again as the last fixed element, so nothing may be drawn between these two steps.
    const auto handBoxes = [&](double x, double y, int cells, double pitch) {
        b.frame(box(x, y, cells * pitch, kBoxH), 0.2);
        auto& cells_ = form_.element(b.fixed().last())->cells;
        cells_ = cells;
    };
    handBoxes(30, 117.3, 10, kWide);
    cap(70, 114.3, 24, QStringLiteral("код специалност"));
    handBoxes(70, 117.3, 2, kWide);
    cap(30, 122.5, 66, QStringLiteral("УИН на лекаря/ЛПК на лекаря по дентална медицина"));
    handBoxes(30, 125.5, 10, kWide);
    b.rule(at(66, 128.6), at(W - 2, 128.6), 0.15);
    cap(66, 128.8, 30, QStringLiteral("име и фамилия"), 5);
    b.caption(box(2, 132.8, 26, 6), QStringLiteral("Кодове на извършени МДД"), 5).wordWrap = true;
    for (int k = 0; k < 6; ++k) {
        // The grid is like that of the assigned tests but with steps of 22 and 5.2 mm. The second
        // row ends at 138 + 4.6 = 142.6, just above the date line at 143.6.
        const double x = 30 + (k % 3) * 22, y = 132.8 + (k / 3) * 5.2;
        handBoxes(x, y, 2, kTest);
        cap(x + 4.9, y + 0.5, 2, QStringLiteral("."), 8);
        handBoxes(x + 6.8, y, 2, kTest);
    }
    cap(2, 143.6, 8, QStringLiteral("Дата"), 6);
    cap(24, 143.6, 34, QStringLiteral("лекар/лекар по дентална медицина "), 5);
    b.rule(at(60, 146.2), at(W - 2, 146.2), 0.15);
    cap(60, 146.3, 34, QStringLiteral("подпис и личен печат"), 5);
    rule(150);
    cap(2, 150.8, 93, QStringLiteral("Декларирам че назначените ми медикодиагностични изследвания са "), 5.5);
    cap(2, 153.8, 20, QStringLiteral("извършени."), 5.5);
    b.rule(at(50, 156.6), at(W - 2, 156.6), 0.15);
    cap(60, 156.8, 20, QStringLiteral("Пациент"), 5);
    rule(160.5);
    b.caption(box(1, 161, 72, 3), ReferralFormat::permissionLine(false), 4.5);
    b.caption(box(72, 161, 24, 3), QStringLiteral("Бл. МЗ - НЗОК N: 4"), 5, false, Qt::AlignRight | Qt::AlignVCenter);
    // The blank's frame.
    b.rule(at(0, 0), at(0, 164.5));
    b.rule(at(W, 0), at(W, 164.5));
    b.rule(at(0, 0), at(W, 0));
    b.rule(at(0, 164.5), at(W, 164.5));

    // The three lists are treated differently later: fixed_ is enabled by NapDiagFrames, data_ is
    // cleared by fill, and marks_ get their frames from NapDiagFrames. The builder is local, so
    // its lists are copied before it ends.
    fixed_ = b.fixed();
    data_ = b.dataLabels();
    marks_ = b.marks();

    // The results strip, below the blank towards the left edge.
    const double sx = 5, sy = 175;
    // Strip labels are added to the form directly and not through the builder, so they are missing
    // from fixed_ and data_ and neither NapDiagFrames nor the clearing loop touches them. They
    // start disabled, and their names go into strip_ for fill to switch.
    const auto stripText = [&](const QString& name, double x, double y, double w, const QString& t = {}) {
        report::FontStyle f;
        f.pointSize = 8;
        form_.addText(name, QRectF(x, y, w, 4), t, f).enabled = false;
        strip_ << name;
    };
    for (int k = 0; k < 6; ++k) {
        const double y = sy + k * 8;
        stripText(QLatin1String(kTests[k].stripGroup), sx, y, 8);
        // The points are named QRLabel205 to QRLabel210, one for each row.
        stripText(QStringLiteral("QRLabel%1").arg(205 + k), sx + 7, y, 2, QStringLiteral("."));
        stripText(QLatin1String(kTests[k].stripSub), sx + 9, y, 8);
        if (k < 5) {
            // The names skip a number: the first three lines are QRShape160 to 162, the last two
            // QRShape164 and 165. There are lines after five rows only, since the sixth is
            // followed by the patient's data.
            const QString name = QStringLiteral("QRShape%1").arg(k < 3 ? 160 + k : 161 + k);
            form_.addRule(name, QPointF(sx + 18, y + 3.6), QPointF(sx + 120, y + 3.6), 0.2).enabled = false;
            strip_ << name;
        }
    }
    // Six rows of 8 mm and a gap of 2 mm put the personal number at 175 + 48 + 2 = 225, with the
    // name and the address 6 and 12 mm lower.
    const double ly = sy + 6 * 8 + 2;
    stripText(QStringLiteral("QRLabel213"), sx, ly, 10, QStringLiteral("ЕГН"));
    stripText(QStringLiteral("QRLabel212"), sx + 12, ly, 40);
    stripText(QStringLiteral("QRLabel214"), sx, ly + 6, 14, QStringLiteral("Пациент"));
    stripText(QStringLiteral("QRDBText27"), sx + 16, ly + 6, 32);
    stripText(QStringLiteral("QRDBText28"), sx + 49, ly + 6, 32);
    stripText(QStringLiteral("QRDBText29"), sx + 82, ly + 6, 36);
    stripText(QStringLiteral("QRLabel215"), sx, ly + 12, 14, QStringLiteral("Адрес:"));
    stripText(QStringLiteral("QRDBText30"), sx + 16, ly + 12, 40);
    stripText(QStringLiteral("QRDBText31"), sx + 57, ly + 12, 60);
}

QString TNapDiagRep::text(const QString& label) const
{
    // Lets fill read back what it has put into a box; an unknown name gives an empty string.
    const report::Element* e = form_.element(label);
    return e ? e->text : QString();
}

void TNapDiagRep::NapDiagFrames()
{
    // Without this call a print has the data but not the lines and captions of the blank. The mark
    // labels hold data themselves, so for them just the frame is turned on and their text is left
    // alone.
    form_.setEnabled(fixed_, true);
    for (const QString& m : marks_)
        if (report::Element* e = form_.element(m)) e->frame = true;
}

QString TNapDiagRep::sql()
{
    // The joins are inner, so a referral whose patient, doctor or doctor's speciality row is
    // missing gives no row at all, and load reports it as not found. Diagnoses and tests are
    // selected as bare keys, whose codes fill fetches through the lookups. Both family names get
    // aliases to keep them apart in the row map.
    return QStringLiteral(
        "SELECT M.NAP_ID, M.NAP_NUM, M.AMBLIST_NUM, M.NAP_DATE, M.DOC_TYPE, M.MKB_ID, M.MKB_SEC_ID, "
        "M.OBSERV_ID1, M.OBSERV_ID2, M.OBSERV_ID3, M.OBSERV_ID4, M.OBSERV_ID5, M.OBSERV_ID6, "
        "M.OBS_SUB_CODE1, M.OBS_SUB_CODE2, M.OBS_SUB_CODE3, M.OBS_SUB_CODE4, M.OBS_SUB_CODE5, M.OBS_SUB_CODE6, "
        "M.PATIENT_ID, M.DOC_ID, P.NAME, P.SECOND_NAME AS PS_NAME, P.FAMILI_NAME AS PFAM_NAME, P.EGN AS PATEGN, "
        "P.IDENT_NUM, P.COUNTRY_NUM, P.BORN_DATE, P.TOWN, P.STREET, P.STREET_NUM, P.HOUSE_COMPLEX, P.BLOK, "
        "P.ENTRANCE, P.FLOOR, P.APARTMENT, P.LOC_RZOK, P.HELT_REGION, D.UNIC_DOC_ID, D.REG_PROFF_NUM, "
        "D.FIRST_NAME AS DFN, D.FAMILI_NAME AS DFAMNAM, D.ZAM_DOC_UIN, D.REPLACE_DOC, D.CONTRACT_DOC, "
        "C.DOCT_CODE AS DOCOD "
        "FROM MEDNAPRAVL M JOIN PATIENT P ON P.PATIENT_ID = M.PATIENT_ID JOIN DOCTORS D ON D.PROFF_ID = M.DOC_ID "
        "JOIN CODEDOCTORS C ON C.DOCT_ID = D.SIMP_ID WHERE M.NAP_ID = ?");
}

// Returns false when no row was found. The form is still passed through fill then, so it holds the
// defaults and not the data of an earlier referral.
bool TNapDiagRep::load(db::Database& db, int referralId, const Flags& flags)
{
    db::Transaction t(db, db::TransactionParams::report());
    const QVariantMap row = db::firstRow(t, sql(), {referralId});
    Lookups lookups;
    // Both lookups query through the open transaction and hold a reference to it, so they must be
    // used before it ends.
    lookups.mkbCode = [&](int id) {
        return ReferralFormat::text(db::scalar(t, QStringLiteral("SELECT MKB_CODE FROM MKB_CODE WHERE MKB_ID = ?"), {id}));
    };
    lookups.groupCode = [&](int id) {
        return ReferralFormat::text(
            db::scalar(t, QStringLiteral("SELECT OBSERV_CODE FROM CODEOBSERVPACKET WHERE OBSERV_ID = ?"), {id}));
    };
    // fill has to run before the commit, because it calls the lookups while it writes. A database
    // error thrown there leaves the form partly filled.
    fill(row, lookups, flags);
    t.commit();
    return !row.isEmpty();
}

// Works on a plain map and two functions, so it can run without a database. The order matters:
// clear, restore the defaults, write the values, and copy to the strip last.
void TNapDiagRep::fill(const QVariantMap& row, const Lookups& lookups, const Flags& flags)
{
    using namespace ReferralFormat;
    const auto v = [&](const char* column) { return row.value(QLatin1String(column)); };
    const auto set = [&](const char* label, const QString& t) { form_.setText(QLatin1String(label), t); };
    // A key that is not set, or a lookup that was not supplied, gives an empty code and no call is
    // made.
    const auto code = [&](const std::function<QString(int)>& lookup, const QVariant& id) {
        return isSet(id) && lookup ? lookup(id.toInt()) : QString();
    };

    // Every label starts empty, but for the country code and the test boxes, whose placeholders print when the
    // row has no value for them.
    for (const QString& name : data_) form_.setText(name, QString());
    set("QRLabel234", QStringLiteral("B G"));
    // The loop above has also blanked the test boxes, so their placeholders are put back before
    // the values are written.
    for (const TestLabels& t : kTests) {
        set(t.group, kEmptyTest);
        set(t.sub, kEmptyTest);
    }
    set("QRLabel12", QStringLiteral("Дата"));
    set("QRLabel13", QStringLiteral("Лекар"));

    // Some columns are bound twice: NAME goes to QRDBText1 on the blank and to QRDBText27 in the
    // strip. The conversion is written with its namespace because a bare text would mean the
    // member function of this class.
    for (const auto& [label, column] : kBound) form_.setText(QLatin1String(label), ReferralFormat::text(v(column)));
    set("QRLabel1", spacedNumber(v("NAP_NUM"), 6));
    set("QRLabel2", spacedNumber(v("AMBLIST_NUM"), 6));
    // With an empty row the identity is not computed at all, so the default country code set above
    // stays.
    if (!row.isEmpty()) {
        const Identity id = identity(row);
        set("QRLabel3", id.egn);
        set("QRLabel236", id.identNum);
        set("QRLabel234", id.country);
    }
    set("QRLabel4", spacedNumber(v("LOC_RZOK"), 2));
    set("QRLabel5", spacedNumber(v("HELT_REGION"), 2));
    // The three parts go to the day, month and year boxes in that order, matching their two, two
    // and four cells.
    const auto born = spacedDate(v("BORN_DATE"));
    set("QRLabel61", born[0]);
    set("QRLabel82", born[1]);
    set("QRLabel83", born[2]);
    set("QRLabel7", spaced(ReferralFormat::text(v("REG_PROFF_NUM")).trimmed()));
    set("QRLabel8", spaced(ReferralFormat::text(v("UNIC_DOC_ID")).trimmed()));
    // The marks and the substitute's UIN come from one call governed by the flag, so the three
    // labels are decided together.
    const Substitute sub = substitute(row, flags.substituteDoctor, QStringLiteral("x"));
    set("QRLabel150", sub.replaceMark);
    set("QRLabel151", sub.hireMark);
    set("QRLabel19", sub.uin);
    const auto lead = diagnosis(code(lookups.mkbCode, v("MKB_ID")), true);
    set("QRLabel18", lead.first);
    set("QRLabel220", lead.second);
    // The alignment is renewed after the text has been set, and for this label alone; the
    // secondary diagnosis keeps the one given by build.
    BlankBuilder::alignBoxedText(form_, QStringLiteral("QRLabel18"));
    const auto second = diagnosis(code(lookups.mkbCode, v("MKB_SEC_ID")), false);
    set("QRLabel11", second.first);
    set("QRLabel221", second.second);
    for (int k = 0; k < 6; ++k) {
        // A test or sub-code without a value keeps the blank's "x x".
        const QVariant group = row.value(QStringLiteral("OBSERV_ID%1").arg(k + 1));
        // The test is on the stored key: once it is set, the result of the lookup replaces the
        // placeholder, even if no code was found.
        if (isSet(group)) set(kTests[k].group, spaced(code(lookups.groupCode, group)));
        const QVariant subCode = row.value(QStringLiteral("OBS_SUB_CODE%1").arg(k + 1));
        // The sub-code is stored in the referral as it is printed, so unlike the group it needs no
        // lookup.
        if (isSet(subCode)) set(kTests[k].sub, spaced(ReferralFormat::text(subCode).trimmed()));
    }
    set("QRLabel6", spaced(ReferralFormat::text(v("DOCOD")).trimmed()));
    set("QRLabel15", doctorName(v("DFN"), v("DFAMNAM")));
    const QDate date = v("NAP_DATE").toDate();
    // Both the null and the validity are tested, so an unreadable value counts as no date. The
    // date label itself was already emptied by the clearing loop, so just the two words have to
    // go.
    if (v("NAP_DATE").isNull() || !date.isValid()) {
        set("QRLabel12", QString());
        set("QRLabel13", QString());
    } else {
        set("QRLabel14", text::shortDate(date));
    }

    // The results strip repeats the test codes and the personal number as the blank prints them.
    form_.setEnabled(strip_, flags.resultsStrip);
    // The boxes are read back after all values are in place, so a test without a value shows the
    // same "x x" in the strip. When the strip is off its code labels may keep old text, which does
    // not print because they are disabled.
    if (flags.resultsStrip) {
        for (const TestLabels& t : kTests) {
            form_.setText(QLatin1String(t.stripGroup), this->text(QLatin1String(t.group)));
            form_.setText(QLatin1String(t.stripSub), this->text(QLatin1String(t.sub)));
        }
        set("QRLabel212", this->text(QStringLiteral("QRLabel3")));
    }
}

std::unique_ptr<report::ReportForm> TNapDiagRep::blank()
{
    TNapDiagRep rep;
    // Needed here because nothing else enables the lines and captions. No fill follows, so the
    // placeholders from build are printed and the strip stays disabled.
    rep.NapDiagFrames();
    return std::make_unique<report::ReportForm>(rep.form_);
}

}  // namespace quorvel
