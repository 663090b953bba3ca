/*
 * Draws the specialist referral form and fills it from the database. The constructor builds the
 * whole layout once, with placeholders, and records the names of its fixed parts, data labels and
 * marks. load() then reads the row for one consultation slot and hands it to fill(), which resets
 * the data labels before writing, so a form can be filled again. Labels are addressed by name
 * throughout, so a name used in the layout must match the one used in filling. blank() takes the
 * same layout without loading any data.
 */
#include "referrals/SimpNapReport.h"

#include <QDate>

#include "examination/AmbSheet.h"
#include "platform/db/Database.h"
#include "referrals/ReferralPrintFormat.h"

namespace quorvel {

namespace {

// The form is drawn 8 % narrower than the fund's design, so that it stays on A4 paper with the usual left offset
// of 22 mm; heights are the design's.
constexpr double kScale = 0.92;
// The cell pitch already contains the scale, 3.7 * 0.92 = 3.404, and so must not go through sx()
// again. The box heights are unscaled.
constexpr double kPitch = 3.7 * kScale, kBoxH = 5.2, kHandH = 6.2;

// These helpers take design coordinates and scale only x and width. The widest rules end at 199,
// which becomes 183.08; with the 22 mm offset that is 205.08, within the 210 mm of A4.
double sx(double x) { return x * kScale; }
QRectF r(double x, double y, double w, double h) { return {sx(x), y, sx(w), h}; }
QPointF p(double x, double y) { return {sx(x), y}; }

// The types of referral and their mark labels, in the order the form lists them.
struct TypeBox {
    int type;
    const char* label;
    const char* caption;
};
// The type numbers have gaps (no 5, 6 or 8), so an entry is found by its type and never by its
// index. The index gives only the row on the form. A new entry also needs the count and the
// spacing in build() changed, as both assume nine rows.
const TypeBox kTypes[] = {
    {1, "QRLabel56", "1 остро заболяване или състояние извън останалите типове "},
    {2, "QRLabel64", "2 Хронично заболяване, неподлежащо на диспансерно наблюдение"},
    {3, "QRLabel68", "3 избор (преизбор) на специалист, извършващ диспансерно наблюдение"},
    {4, "QRLabel69", "4 диспансерно интердисциплинарно наблюдение"},
    {7, "QRLabel71", "7 профилактика на ЗЗОЛ над 18г. - от рискови групи"},
    {9, "QRLabel84", "9 първоначален избор на специалист АГ - програма \"Майчино здравеопазване\""},
    {10, "QRLabel85", "10 първоначален избор на специалист педиатър - \"Детско здравеопазване\""},
    {11, "QRLabel88", "11 преизбор на специалист АГ - програма \"Майчино здравеопазване\""},
    {12, "QRLabel89", "12 преизбор на специалист педиатър - \"Детско здравеопазване\""},
};

// Serves both as the placeholder in the layout and as the value fill() puts back, so the two stay
// the same.
const QString kZeros6 = QStringLiteral("0 0 0 0 0 0 ");

// The diagnosis rows: code and sub-code labels of the left column (the disease) and the right (its added code),
// with the id columns they print.
struct DiagnosisRow {
    const char *code, *sub, *addCode, *addSub;
    const char *idColumn, *addColumn;
    double y;
};
// The order gives the rows from top to bottom. Only MKB_ID, the main disease, has its code
// delivered by the query; the other five ids are looked up one by one in fill().
const DiagnosisRow kDiagnoses[] = {
    {"QRLabel4", "QRLabel96", "QRLabel61", "QRLabel70", "MKB_ID", "MKB_SEC_ID", 56.9},
    {"QRLabel66", "QRLabel95", "QRLabel67", "QRLabel76", "MKB_DOP1_ID", "MKB_SECDOP1_ID", 65.9},
    {"QRLabel65", "QRLabel94", "QRLabel92", "QRLabel93", "MKB_DOP2_ID", "MKB_SECDOP2_ID", 75.1},
};

}  // namespace

const char* SimpNapSlot::linkColumn() const
{
    // The slot counts from 1 and the table from 0. A number outside 1 to 4 is pulled to the
    // nearest end, so 0 reads the first entry and 7 the fourth. The result goes into the SQL as a
    // column name.
    return AmbSheet::kConsultationSlots[qBound(1, slot, 4) - 1].link;
}

const char* SimpNapSlot::numberColumn() const
{
    return AmbSheet::kConsultationSlots[qBound(1, slot, 4) - 1].number;
}

TSimpNapQuRep::TSimpNapQuRep(QObject* owner) : QObject(owner) { build(); }

void TSimpNapQuRep::build()
{
    // The builder adds its elements straight to form_. The lambdas below take design coordinates
    // and scale them, so the calls that follow can be read against the design's measures.
    BlankBuilder b(form_);
    // Returns the new element so that a caller can adjust what the parameters do not cover, as the
    // last line of the form does for italics.
    const auto cap = [&](double x, double y, double w, const QString& t, double pt = 6, bool bold = false,
                         double h = 3.4) -> report::Element& { return b.caption(r(x, y, w, h), t, pt, bold); };
    // Only the start point is scaled here; the width follows from the number of cells and the
    // already scaled pitch.
    const auto field = [&](const char* name, double x, double y, int cells, const QString& placeholder = {},
                           double pt = 10) {
        b.boxedField(QLatin1String(name), p(x, y), cells, kPitch, kBoxH, placeholder, pt);
    };
    const auto text = [&](const char* name, double x, double y, double w, const QString& placeholder = {},
                          double pt = 9) { b.data(QLatin1String(name), r(x, y, w, 4.4), placeholder, pt); };
    const auto hline = [&](double x1, double x2, double y, double width = 0.3) { b.rule(p(x1, y), p(x2, y), width); };
    const auto vline = [&](double x, double y1, double y2) { b.rule(p(x, y1), p(x, y2), 0.3); };
    // Boxes to be filled by hand: a plain frame without a data label, hence nothing for fill() to
    // write. The cell count is set on the last fixed element, so no other element may be added
    // between the two statements.
    const auto hand = [&](double x, double y, int cells) {
        b.frame(r(x, y, cells * 4.5, kHandH), 0.2);
        form_.element(b.fixed().last())->cells = cells;
    };

    // Patient, top left.
    cap(1, 5.8, 16, QStringLiteral("Пациент"), 8, true);
    cap(26.5, 2.0, 50, QStringLiteral("ЕГН(ЕНЧ) на пациента"));
    field("QRLabel10", 26.5, 5.3, 10);
    cap(76, 6.0, 13, QStringLiteral("РЗОК N:"));
    field("QRLabel11", 89.4, 5.3, 2);
    cap(98, 2.0, 18, QStringLiteral("здравен район"));
    field("QRLabel12", 104.8, 5.3, 2);
    cap(9.5, 10.4, 60, QStringLiteral("Идентификационен номер"), 5.5, false, 2.4);
    field("QRLabel123", 9.5, 12.7, 20);
    cap(96, 10.4, 20, QStringLiteral("код на държава"), 5.5, false, 2.4);
    text("QRLabel122", 105.0, 12.9, 10, QStringLiteral("B G"), 11);
    cap(1, 19.9, 8, QStringLiteral("ЛНЧ"));
    b.mark(QStringLiteral("QRLabel51"), r(9.5, 19.6, 4.4, 4.4));
    cap(48, 19.9, 22, QStringLiteral("дата на раждане"));
    field("QRLabel53", 70.6, 19.6, 2);
    // The points of the date sit exactly where the boxes end: 70.6 plus two cells of 3.7 is 78.0,
    // and 79.6 plus two is 87.0. Moving a box means moving its point as well.
    cap(78.0, 19.9, 1.6, QStringLiteral("."), 9);
    field("QRLabel103", 79.6, 19.6, 2, QStringLiteral("0 0 "));
    cap(87.0, 19.9, 1.6, QStringLiteral("."), 9);
    field("QRLabel104", 88.6, 19.6, 4, QStringLiteral("0 0 0 0 "));
    text("QRLabel3", 16.9, 24.4, 96);
    hline(16.9, 112, 28.6, 0.15);
    cap(16.9, 28.7, 90, QStringLiteral("/име, презиме, фамилия по лична карта/"), 5, false, 2.4);
    cap(1, 31.2, 16, QStringLiteral("Адрес:гр.(с)"));
    text("QRLabel5", 19, 30.8, 95);
    cap(1, 35.2, 8, QStringLiteral("Ул."));
    text("QRLabel6", 9, 34.8, 86);
    cap(97, 35.2, 6, QStringLiteral("No"));
    text("QRLabel114", 103.7, 34.8, 11);
    cap(1, 39.4, 8, QStringLiteral("Ж.к."));
    text("QRLabel115", 9, 39.0, 36);
    cap(46, 39.4, 5, QStringLiteral("бл"));
    text("QRLabel116", 51, 39.0, 12);
    cap(64, 39.4, 6, QStringLiteral("вх."));
    text("QRLabel117", 70, 39.0, 8);
    cap(79, 39.4, 6, QStringLiteral("ет."));
    text("QRLabel118", 85, 39.0, 8);
    cap(94, 39.4, 6, QStringLiteral("ап."));
    text("QRLabel119", 100, 39.0, 14);
    vline(115.5, 0.5, 44);

    // Sending doctor, top right.
    cap(117.5, 0.6, 60, QStringLiteral("ИЗПРАЩАЩ ЛЕКАР"), 8, true);
    cap(117.5, 5.0, 44, QStringLiteral("Рег. номер на лечебното заведение"), 5.5, false, 5.5);
    field("QRLabel13", 162.2, 5.6, 10);
    cap(117.5, 13.2, 44, QStringLiteral("УИН на лекаря/ЛПК на лекаря по дентална "), 5.5, false, 5.5);
    // The placeholder holds a zero for each of the ten cells and prints when the doctor has no
    // number. fill() repeats the same text in its reset, so a change belongs in both places.
    field("QRLabel8", 162.2, 13.8, 10, QStringLiteral("0 0 0 0 0 0 0 0 0 0 "));
    cap(128, 19.8, 14.5, QStringLiteral("заместващ"), 5.5);
    b.mark(QStringLiteral("QRLabel55"), r(142.9, 19.3, 4.4, 4.4));
    cap(156.2, 19.8, 6, QStringLiteral("нает"), 5.5);
    b.mark(QStringLiteral("QRLabel79"), r(151.3, 19.3, 4.4, 4.4));
    cap(117.5, 24.2, 44, QStringLiteral("УИН на заместващ/нает лекар "), 5.5, false, 2.6);
    field("QRLabel14", 162.2, 22.0, 10);
    field("QRLabel60", 117.5, 27.2, 2);
    cap(126, 27.5, 30, QStringLiteral("код специалност"), 5.5);
    b.data(QStringLiteral("QRLabel15"), r(146, 28.6, 80, 3.8), {}, 8);
    hline(146, 199, 32.4, 0.15);
    cap(146, 32.5, 40, QStringLiteral("/име, фамилия/"), 5, false, 2.2);
    cap(117.5, 35.6, 10, QStringLiteral("Дата"));
    text("QRLabel25", 128.9, 34.9, 7.6, QStringLiteral("00"), 12);
    cap(135.8, 35.4, 1.6, QStringLiteral("."), 10);
    text("QRLabel26", 136.8, 34.9, 7.6, QStringLiteral("00"), 12);
    cap(143.7, 35.4, 1.6, QStringLiteral("."), 10);
    text("QRLabel21", 144.7, 34.9, 14, QStringLiteral("0000"), 12);
    cap(162, 35.6, 10, QStringLiteral("лекар"));
    hline(171, 199, 39.2, 0.15);
    cap(171, 39.4, 28, QStringLiteral("подпис и печат"), 5, false, 2.4);
    hline(0, 199, 44.5);

    // The referral's number, target speciality and sheet.
    b.caption(r(1, 44.6, 67.5, 5.2), QStringLiteral("МЕДИЦИНСКО НАПРАВЛЕНИЕ No."), 9, true,
              Qt::AlignRight | Qt::AlignVCenter);
    field("QRLabel1", 69.8, 42.6 + 2, 6, kZeros6);
    cap(100, 45.4, 41, QStringLiteral("КОД СПЕЦИАЛНОСТ"), 8, true);
    field("QRLabel82", 141.8, 44.6, 2);
    text("QRLabel7", 149.5, 45.0, 50, {}, 8);
    cap(40, 50.6, 36, QStringLiteral("Амбулаторен лист: No"), 7);
    field("QRLabel2", 76.2, 49.9, 6, kZeros6);
    hline(0, 199, 55.6);

    // Diagnoses.
    cap(1, 56.2, 30, QStringLiteral("Диагнози:"), 8, true);
    // The three long texts of the form wrap inside a fixed rectangle; this one covers the height
    // of all three diagnosis rows.
    b.data(QStringLiteral("QRDBText1"), r(9.5, 60.9, 55.3, 22.0), {}, 8).wordWrap = true;
    cap(68, 57.4, 7.5, QStringLiteral("МКБ"));
    // Each row prints two codes, split into three cells before the point and two after. The point
    // follows the third cell: 75.9 + 3 * 3.7 = 87.0 on the left and 97.1 + 11.1 = 108.2 on the
    // right.
    for (const DiagnosisRow& d : kDiagnoses) {
        field(d.code, 75.9, d.y, 3, {}, 9);
        cap(87.0, d.y + 0.5, 1.2, QStringLiteral("."), 9);
        field(d.sub, 87.8, d.y, 2, {}, 9);
        field(d.addCode, 97.1, d.y, 3, {}, 9);
        cap(108.2, d.y + 0.5, 1.2, QStringLiteral("."), 9);
        field(d.addSub, 109.0, d.y, 2, {}, 9);
    }
    cap(120, 57.4, 40, QStringLiteral("основна диагноза"));
    cap(120, 66.4, 40, QStringLiteral("придр. заболяване"));
    cap(120, 75.6, 40, QStringLiteral("придр. заболяване"));
    hline(0, 199, 84.0);

    // Reason, type and the attached documents.
    cap(1, 86.0, 36, QStringLiteral("Изпраща се за:"), 8, true);
    b.data(QStringLiteral("QRDBText2"), r(9.5, 92.1, 29.9, 39.4), {}, 8).wordWrap = true;
    cap(41.8, 84.6, 10, QStringLiteral("Тип"), 7, true);
    for (int i = 0; i < 9; ++i) {
        // Spreads nine rows evenly between the first and the last position: the step is 40.2 / 8 =
        // 5.025, so row 0 lies at 88.9 and row 8 at 129.1.
        const double y = 88.9 + i * (129.1 - 88.9) / 8;
        b.mark(QLatin1String(kTypes[i].label), r(41.8, y, 4.4, 4.4));
        cap(47.5, y + 0.4, 100, QString::fromUtf8(kTypes[i].caption), 6.5);
    }
    cap(148.2, 95.0, 50, QStringLiteral("Приложени медицински документи"), 6, true);
    b.data(QStringLiteral("QRDBText3"), r(148.2, 99.5, 48.9, 32.0), {}, 8).wordWrap = true;
    hline(0, 199, 135.5);

    // The receiving doctor fills his part by hand.
    vline(95, 135.5, 172);
    cap(97, 136.5, 40, QStringLiteral("ЛЕКАР"), 8, true);
    cap(97, 141.5, 44, QStringLiteral("Рег. номер на лечебното заведение"), 5.5);
    // Ten cells of 4.5 make 45 design units, from 143 to 188, which leaves the frame inside the
    // 199 of the rules.
    hand(143, 140.0, 10);
    cap(97, 148.6, 30, QStringLiteral("код специалност"), 5.5);
    hand(128, 147.2, 2);
    cap(97, 155.7, 30, QStringLiteral("УИН на лекаря"), 5.5);
    hand(143, 154.4, 10);
    hline(97, 199, 164.6, 0.15);
    cap(97, 164.8, 40, QStringLiteral("/име, фамилия/"), 5, false, 2.4);
    cap(97, 168.0, 10, QStringLiteral("Дата"));
    cap(150, 168.0, 10, QStringLiteral("лекар"));
    hline(160, 199, 171.4, 0.15);
    cap(160, 171.5, 39, QStringLiteral("/подпис и личен печат/"), 5, false, 2.4);
    hline(0, 199, 175.5);

    // The maker's lines.
    cap(0, 176.0, 160, ReferralFormat::permissionLine(true), 5, false, 2.6);
    b.caption(r(160, 176.0, 39, 2.6), QStringLiteral("Бл. МЗ-НЗОК N: 3"), 5, false, Qt::AlignRight | Qt::AlignVCenter);
    report::Element& advert = cap(0, 179.5, 199, ReferralFormat::advertLine(), 10, true, 5);
    advert.font.italic = true;

    // Taken once everything is drawn, because SimpNapFrames() and fill() work from these lists. An
    // element added after this point would be left out of the resetting and framing.
    fixed_ = b.fixed();
    data_ = b.dataLabels();
    marks_ = b.marks();
}

QString TSimpNapQuRep::text(const QString& label) const
{
    // An unknown label gives an empty text, the same as a label that is present but empty.
    const report::Element* e = form_.element(label);
    return e ? e->text : QString();
}

QString TSimpNapQuRep::typeMark(int type)
{
    // Type 7 gives "QRLabel71"; a type the form does not list, such as 5, gives an empty name,
    // which fill() takes as no box to mark.
    for (const TypeBox& t : kTypes)
        if (t.type == type) return QLatin1String(t.label);
    return {};
}

void TSimpNapQuRep::SimpNapFrames()
{
    // Switches on the preprinted part of the form, captions and rules included, and draws the
    // frame around each mark box. It changes no text, so it does not matter whether the form is
    // filled before or after.
    form_.setEnabled(fixed_, true);
    for (const QString& m : marks_)
        if (report::Element* e = form_.element(m)) e->frame = true;
}

QString TSimpNapQuRep::sql(const SimpNapSlot& slot)
{
    // Column names cannot be bound as parameters, so the slot's two are put in as text; %2 is
    // replaced in both places, in the select list and in the join. The aliases NAPNUM and
    // SIMP_NAP_ID hide the slot from the code that reads the row. All joins are inner: a sheet
    // without a referral in this slot, or a referral without a main disease code, gives no row.
    return QStringLiteral(
               "SELECT A.AMBULLIST_ID, A.AMBULATLIST_NUM, A.%1 AS NAPNUM, A.%2 AS SIMP_NAP_ID, "
               "P.NAME, P.SECOND_NAME AS PS_NAME, P.FAMILI_NAME AS PFAM_NAME, P.EGN AS PATEGN, P.EGN_ENCH, "
               "P.IDENT_NUM, P.COUNTRY_NUM, P.BORN_DATE, P.SEX, P.TOWN, P.STREET, P.STREET_NUM, P.HOUSE_COMPLEX, "
               "P.BLOK, P.ENTRANCE, P.FLOOR, P.APARTMENT, P.LOC_RZOK, P.HELT_REGION, "
               "D.SIMP_ID, D.CONTRACT_DOC, D.REPLACE_DOC, D.UNIC_DOC_ID, D.REG_PROFF_NUM, D.FIRST_NAME AS DFN, "
               "D.FAMILI_NAME AS DFAMNAM, D.SEC_DOCNAME, D.ZAM_DOC_UIN, "
               "N.MKB_ID, N.MKB_SEC_ID, N.MKB_DOP1_ID, N.MKB_DOP2_ID, N.MKB_SECDOP1_ID, N.MKB_SECDOP2_ID, "
               "N.CONSULT_NO_DISP, N.DIAGNOSE, N.SEND_FOR, N.APPLAIED_DOCUM, N.NAP_DATE, K.MKB_CODE "
               "FROM AMBULATLIST A JOIN PATIENT P ON P.PATIENT_ID = A.PATIENT_ID "
               "JOIN DOCTORS D ON D.PROFF_ID = A.DOC_ID JOIN NAP_TO_SIMP N ON N.SIMP_NAP_ID = A.%2 "
               "JOIN MKB_CODE K ON K.MKB_ID = N.MKB_ID WHERE A.AMBULLIST_ID = ?")
        .arg(QLatin1String(slot.numberColumn()), QLatin1String(slot.linkColumn()));
}

bool TSimpNapQuRep::load(db::Database& db, int sheetId, const SimpNapSlot& slot, bool substituteDoctor)
{
    // One transaction covers the row and the lookups. The lambdas hold it by reference and run
    // their queries while fill() works, so the commit has to come after fill().
    db::Transaction t(db, db::TransactionParams::report());
    const QVariantMap row = db::firstRow(t, sql(slot), {sheetId});
    Lookups lookups;
    lookups.mkbCode = [&](int id) {
        return ReferralFormat::text(db::scalar(t, QStringLiteral("SELECT MKB_CODE FROM MKB_CODE WHERE MKB_ID = ?"), {id}));
    };
    lookups.specialityCode = [&](int id) {
        return ReferralFormat::text(
            db::scalar(t, QStringLiteral("SELECT DOCT_CODE FROM CODEDOCTORS WHERE DOCT_ID = ?"), {id}));
    };
    // Called even when no row was found, so that the texts of an earlier load are cleared; the
    // return value tells the caller which case it was.
    fill(row, slot, lookups, substituteDoctor);
    t.commit();
    return !row.isEmpty();
}

void TSimpNapQuRep::fill(const QVariantMap& row, const SimpNapSlot& slot, const Lookups& lookups,
                         bool substituteDoctor)
{
    using namespace ReferralFormat;
    // Kept before any early return, so the stored row always belongs to the latest call, even when
    // it is empty.
    row_ = row;
    const auto v = [&](const char* column) { return row.value(QLatin1String(column)); };
    const auto s = [&](const char* column) { return ReferralFormat::text(v(column)).trimmed(); };
    const auto set = [&](const char* label, const QString& t) { form_.setText(QLatin1String(label), t); };
    // Gives an empty text without a query when the id is unset, and also when the caller supplied
    // no lookup function, since calling an empty std::function would throw.
    const auto code = [&](const std::function<QString(int)>& lookup, const QVariant& id) {
        return isSet(id) && lookup ? lookup(id.toInt()) : QString();
    };

    // Every label starts empty but for those whose placeholder prints when the value is missing.
    const QStringList keep{"QRLabel8",  "QRLabel103", "QRLabel104", "QRLabel25", "QRLabel26",
                           "QRLabel21", "QRLabel1",   "QRLabel2",   "QRLabel122"};
    // Emptying comes first because many labels below are written only under a condition; without
    // it, a value from a former patient could remain on the form.
    for (const QString& name : data_)
        if (!keep.contains(name)) form_.setText(name, QString());
    set("QRLabel8", QStringLiteral("0 0 0 0 0 0 0 0 0 0 "));
    set("QRLabel103", QStringLiteral("0 0 "));
    set("QRLabel104", QStringLiteral("0 0 0 0 "));
    set("QRLabel25", QStringLiteral("00"));
    set("QRLabel26", QStringLiteral("00"));
    set("QRLabel21", QStringLiteral("0000"));
    set("QRLabel1", kZeros6);
    set("QRLabel2", kZeros6);
    set("QRLabel122", QStringLiteral("B G"));

    // The target speciality comes from the slot's box, with or without a row.
    set("QRLabel82", spaced(slot.specialityCode.left(2)));
    set("QRLabel7", slot.specialityName);
    // Cleared before the return below, so an empty row does not leave the speciality of the doctor
    // loaded before.
    doctorSpeciality_.clear();
    if (row.isEmpty()) return;

    const Identity id = identity(row);
    set("QRLabel10", id.egn);
    set("QRLabel123", id.identNum);
    set("QRLabel122", id.country);
    set("QRLabel11", spaced(s("LOC_RZOK")));
    set("QRLabel12", spaced(s("HELT_REGION")));
    set("QRLabel13", spaced(s("REG_PROFF_NUM")));
    // Written only when set, which lets the row of zeros stand otherwise. The birth date, the
    // referral date and the two numbers below follow the same pattern.
    if (isSet(v("UNIC_DOC_ID"))) set("QRLabel8", spaced(s("UNIC_DOC_ID")));
    set("QRLabel51", v("EGN_ENCH").toInt() == 1 && isSet(v("EGN_ENCH")) ? QStringLiteral("X") : QString());
    // The first part tells whether there is a date at all; the three parts are written together or
    // not at all.
    const auto born = spacedDate(v("BORN_DATE"));
    if (!born[0].isEmpty()) {
        set("QRLabel53", born[0]);
        set("QRLabel103", born[1]);
        set("QRLabel104", born[2]);
    }
    // Unset names are left out before joining, so a missing middle name does not leave two spaces.
    QStringList names{s("NAME")};
    if (isSet(v("PS_NAME"))) names << s("PS_NAME");
    if (isSet(v("PFAM_NAME"))) names << s("PFAM_NAME");
    set("QRLabel3", names.join(QLatin1Char(' ')).trimmed());
    set("QRLabel5", ReferralFormat::text(v("TOWN")));
    set("QRLabel6", ReferralFormat::text(v("STREET")));
    set("QRLabel114", ReferralFormat::text(v("STREET_NUM")));
    set("QRLabel115", ReferralFormat::text(v("HOUSE_COMPLEX")));
    set("QRLabel116", ReferralFormat::text(v("BLOK")));
    set("QRLabel117", ReferralFormat::text(v("ENTRANCE")));
    set("QRLabel118", isSet(v("FLOOR")) ? QString::number(v("FLOOR").toLongLong()) : QString());
    set("QRLabel119", isSet(v("APARTMENT")) ? QString::number(v("APARTMENT").toLongLong()) : QString());

    // The sending doctor, or the substitute in his place.
    doctorSpeciality_ = code(lookups.specialityCode, v("SIMP_ID")).trimmed();
    set("QRLabel60", spaced(doctorSpeciality_));
    // Decides the two marks and the substitute's number from the row and the flag. An empty mark
    // is written as a single space, not as an empty text.
    const Substitute sub = substitute(row, substituteDoctor, QStringLiteral("X"));
    set("QRLabel55", sub.replaceMark.isEmpty() ? QStringLiteral(" ") : sub.replaceMark);
    set("QRLabel79", sub.hireMark.isEmpty() ? QStringLiteral(" ") : sub.hireMark);
    set("QRLabel14", sub.uin);
    // The substitute's name is one column, while the doctor's own is put together from first and
    // family name.
    if (substituteDoctor) {
        set("QRLabel15", QStringLiteral("Д-р ") + ReferralFormat::text(v("SEC_DOCNAME")));
    } else {
        QString name = QStringLiteral("Д-р ") + ReferralFormat::text(v("DFN"));
        if (isSet(v("DFAMNAM"))) name += QLatin1Char(' ') + ReferralFormat::text(v("DFAMNAM"));
        set("QRLabel15", name);
    }
    // Both tests are needed: a value can be set and still not convert to a date. Day 5 of month 3
    // prints as "05" and "03", in place of the zeros.
    const QDate date = v("NAP_DATE").toDate();
    if (isSet(v("NAP_DATE")) && date.isValid()) {
        set("QRLabel25", QStringLiteral("%1").arg(date.day(), 2, 10, QLatin1Char('0')));
        set("QRLabel26", QStringLiteral("%1").arg(date.month(), 2, 10, QLatin1Char('0')));
        set("QRLabel21", QStringLiteral("%1").arg(date.year(), 4, 10, QLatin1Char('0')));
    }

    // The referral.
    if (isSet(v("NAPNUM"))) set("QRLabel1", spacedNumber(v("NAPNUM"), 6));
    if (isSet(v("AMBULATLIST_NUM"))) set("QRLabel2", spacedNumber(v("AMBULATLIST_NUM"), 6));
    for (const DiagnosisRow& d : kDiagnoses) {
        // The main disease takes its code from the joined MKB_CODE and saves a query; the other
        // rows look theirs up by id. The comparison through QLatin1String compares the characters,
        // where a plain == on two char pointers would compare addresses.
        const QString main = d.idColumn == QLatin1String("MKB_ID") ? s("MKB_CODE") : code(lookups.mkbCode, v(d.idColumn));
        // The pair holds the part before the printed point and the part after it, matching the
        // separate groups of boxes.
        const auto left = diagnosis(main, true);
        set(d.code, left.first);
        set(d.sub, left.second);
        // Has to follow the setting of the text it aligns; it is done for the left codes only.
        BlankBuilder::alignBoxedText(form_, QLatin1String(d.code));
        // An unset added code yields an empty text from the lookup helper, and the row's right
        // side is then written from that.
        const auto right = diagnosis(code(lookups.mkbCode, v(d.addColumn)), false);
        set(d.addCode, right.first);
        set(d.addSub, right.second);
    }
    set("QRDBText1", ReferralFormat::text(v("DIAGNOSE")));
    set("QRDBText2", ReferralFormat::text(v("SEND_FOR")));
    set("QRDBText3", ReferralFormat::text(v("APPLAIED_DOCUM")));
    if (isSet(v("CONSULT_NO_DISP"))) {
        // At most one type box is marked. Type 9 puts the X in "QRLabel84"; a number missing from
        // the table leaves all boxes without a mark.
        const QString mark = typeMark(v("CONSULT_NO_DISP").toInt());
        if (!mark.isEmpty()) form_.setText(mark, QStringLiteral("X"));
    }
}

std::unique_ptr<report::ReportForm> TSimpNapQuRep::blank()
{
    // A temporary form that is never filled, so the placeholders from build() stay in place.
    TSimpNapQuRep rep;
    rep.SimpNapFrames();
    // The form is a member of the temporary and would end with it, so the caller receives its own
    // copy.
    return std::make_unique<report::ReportForm>(rep.form_);
}

}  // namespace quorvel
