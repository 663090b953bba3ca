/*
 * Draws the 3A referral form and fills it from one database row. The constructor builds the layout
 * through a BlankBuilder and keeps the names of what it added in lists: the fixed list is what
 * VSDNapFrames() switches on, the data list is what fill() clears. load() reads the row, hands it
 * to fill() with two lookup functions and commits after that. Neither load() nor fill() switches
 * the captions and boxes on, so a caller that wants them printed calls VSDNapFrames() as well.
 * blank() does this on a fresh report without data.
 */
#include "referrals/VSDNapReport.h"

#include <QDate>

#include "examination/AmbSheet.h"
#include "platform/db/Database.h"
#include "referrals/ReferralPrintFormat.h"

namespace quorvel {

namespace {

// The fund's band is 204 mm wide; with the usual left offset of 22 mm it would run off A4 paper, so the form is
// drawn 8 % narrower. Heights are the design's.
constexpr double kScale = 0.92;
// The pitch carries the scale itself, because boxed fields receive a point and a cell pitch, not a
// scaled rectangle. Ten cells are 10 x 3.404 = 34.04 mm wide on paper.
constexpr double kPitch = 3.7 * kScale, kBoxH = 5.2, kHandH = 5.6;

// Only horizontal measures are scaled. The form's right edge at 199 comes out at 183.08 mm, while
// a y of 61.5 stays 61.5.
double sx(double x) { return x * kScale; }
// Takes design coordinates and scales both x and width, so two areas that touch in the design
// still touch on paper. Passing it an already scaled value would shrink that value twice.
QRectF r(double x, double y, double w, double h) { return {sx(x), y, sx(w), h}; }
QPointF p(double x, double y) { return {sx(x), y}; }

// The types of referral and their mark labels, in the order the form lists them.
struct TypeBox {
    int type;
    const char* label;
    const char* caption;
};
// build() draws one box per entry and typeMark() searches the same table, so the drawn box and the
// crossed box cannot differ. The loop in build() counts to five, so its bound has to change
// together with the number of entries.
const TypeBox kTypes[] = {
    {1, "QRLabel56", "1 остро заболяване или състояние извън останалите типове"},
    {2, "QRLabel64", "2 хронично заболяване неподлежащо на диспансерно наблюдение"},
    {4, "QRLabel68", "4  диспансерно наблюдение"},
    {6, "QRLabel69", "6 медицинска експертиза"},
    {7, "QRLabel70", "7 профилактика на ЗЗОЛ над 18г. - от рискови групи"},
};

// The eight boxes that the frame routine frames; "болнична" is framed in the layout itself.
const char* const kFramedMarks[] = {"QRLabel51", "QRLabel55", "QRLabel56", "QRLabel64",
                                    "QRLabel68", "QRLabel69", "QRLabel70", "QRLabel79"};

// Serves both as the placeholder in the layout and as the value fill() goes back to, so a missing
// number prints as six zeros in either case.
const QString kZeros6 = QStringLiteral("0 0 0 0 0 0 ");

// The diagnosis rows: code and sub-code labels of the left column (the disease) and the right (its added code),
// with the id columns they print.
struct DiagnosisRow {
    const char *code, *sub, *addCode, *addSub;
    const char *idColumn, *addColumn;
    double y;
};
// build() takes the positions and label names from here and fill() takes the labels and columns,
// so a row is changed in one place. The first row's MKB_ID is treated apart in fill(), because its
// code already comes with the main query.
const DiagnosisRow kDiagnoses[] = {
    {"QRLabel4", "QRLabel93", "QRLabel61", "QRLabel67", "MKB_ID", "MKB_SEC_ID", 66.0},
    {"QRLabel66", "QRLabel98", "QRLabel49", "QRLabel97", "MKB_DOP1_ID", "MKB_SECDOP1_ID", 73.0},
    {"QRLabel65", "QRLabel102", "QRLabel54", "QRLabel100", "MKB_DOP2_ID", "MKB_SECDOP2_ID", 80.0},
};

}  // namespace

// The slot is clamped to 1 or 2 before it becomes an index: 0 reads the first entry and 5 the
// second, so the table is not read outside those two.
const char* VSDNapSlot::linkColumn() const
{
    return AmbSheet::kHighSpecSlots[qBound(1, slot, 2) - 1].link;
}

// Uses the same clamp as linkColumn(), so the number and the link always come from the same slot,
// even for a slot out of range.
const char* VSDNapSlot::numberColumn() const
{
    return AmbSheet::kHighSpecSlots[qBound(1, slot, 2) - 1].number;
}

TVSDNapQuRep::TVSDNapQuRep(QObject* owner) : QObject(owner) { build(); }

// The small helpers below take design coordinates and scale them. A direct call on the builder has
// to wrap its coordinates in r() or p() itself, or the element would stand too far right.
void TVSDNapQuRep::build()
{
    BlankBuilder b(form_);
    const auto cap = [&](double x, double y, double w, const QString& t, double pt = 6, bool bold = false,
                         double h = 3.4) -> report::Element& { return b.caption(r(x, y, w, h), t, pt, bold); };
    // The width is not given but follows from the number of cells. In design units a cell is 3.7
    // wide, so ten cells from 26.5 end at 63.5; the elements to the right are placed by that sum.
    const auto field = [&](const char* name, double x, double y, int cells, const QString& placeholder = {},
                           double pt = 10) {
        b.boxedField(QLatin1String(name), p(x, y), cells, kPitch, kBoxH, placeholder, pt);
    };
    // Inside this method the name hides the member text(). It adds a free text line without cells,
    // for values that are not printed one character to a box.
    const auto text = [&](const char* name, double x, double y, double w, const QString& placeholder = {},
                          double pt = 9) { b.data(QLatin1String(name), r(x, y, w, 4.4), placeholder, pt); };
    const auto hline = [&](double x1, double x2, double y, double width = 0.3) { b.rule(p(x1, y), p(x2, y), width); };
    const auto vline = [&](double x, double y1, double y2) { b.rule(p(x, y1), p(x, y2), 0.3); };
    // Boxes to be filled in with a pen have no data label. The frame just added is the last name
    // in the fixed list, which is how its element is found to set the cells, so no other element
    // may be added between the two lines.
    const auto hand = [&](double x, double y, int cells) {
        b.frame(r(x, y, cells * 4.5, kHandH), 0.2);
        form_.element(b.fixed().last())->cells = cells;
    };
    const auto dot = [&](double x, double y) { cap(x, y, 1.4, QStringLiteral("."), 9); };

    // Heading: the form, the referral's number and target speciality, the sheet.
    b.caption(r(0, 0, 199, 5), QStringLiteral("МЕДИЦИНСКО НАПРАВЛЕНИЕ 3A"), 10, true, Qt::AlignCenter);
    b.caption(r(150, 0, 49, 3), QStringLiteral("Бл. МЗ-НЗОК N: 3A"), 5.5, false, Qt::AlignRight | Qt::AlignVCenter);
    b.caption(r(1, 6.0, 60, 5.2), QStringLiteral("ВИСОКОСПЕЦИАЛИЗИРАНИ ДЕЙНОСТИ No."), 6.5, true,
              Qt::AlignRight | Qt::AlignVCenter);
    field("QRLabel1", 62, 6.0, 6, kZeros6);
    cap(88, 6.9, 26, QStringLiteral("Код специалност "), 7, true);
    field("QRLabel85", 114, 6.0, 2);
    text("QRLabel7", 122, 6.4, 77, {}, 8);
    cap(30, 12.3, 32, QStringLiteral("Амбулаторен лист: No."), 7);
    field("QRLabel2", 62, 11.6, 6, kZeros6);
    hline(0, 199, 17.2);

    // Patient, left.
    const double py = 17.5;
    // Both the patient's column and the doctor's column hang on py. The vertical rule and the
    // closing rule at 61.5 are absolute, so a change of py moves the contents but not the lines
    // around them.
    cap(1, py + 4.5, 16, QStringLiteral("Пациент"), 8, true);
    cap(26.5, py + 0.5, 50, QStringLiteral("ЕГН (ЛНЧ) на пациента"));
    field("QRLabel10", 26.5, py + 3.8, 10);
    cap(76, py + 4.5, 13, QStringLiteral("РЗОК N:"));
    field("QRLabel11", 89.4, py + 3.8, 2);
    cap(98, py + 0.5, 18, QStringLiteral("здравен район"));
    field("QRLabel12", 104.8, py + 3.8, 2);
    cap(9.5, py + 9.2, 60, QStringLiteral("Идентификационен номер"), 5.5, false, 2.4);
    field("QRLabel87", 9.5, py + 11.5, 20);
    cap(96, py + 9.2, 20, QStringLiteral("код на държава"), 5.5, false, 2.4);
    text("QRLabel112", 105.0, py + 11.7, 10, QStringLiteral("B G"), 11);
    cap(1, py + 18.4, 8, QStringLiteral("ЛНЧ"));
    b.mark(QStringLiteral("QRLabel51"), r(9.5, py + 18.1, 4.4, 4.4));
    cap(48, py + 18.4, 22, QStringLiteral("дата на раждане"));
    // The birth date takes three fields of two, two and four cells with dots between them. fill()
    // writes the three parts of the date into them in this order.
    field("QRLabel53", 70.6, py + 18.1, 2);
    dot(78.0, py + 18.4);
    field("QRLabel209", 79.6, py + 18.1, 2);
    dot(87.0, py + 18.4);
    field("QRLabel210", 88.6, py + 18.1, 4);
    text("QRLabel3", 16.9, py + 22.9, 96);
    hline(16.9, 112, py + 27.1, 0.15);
    cap(16.9, py + 27.2, 90, QStringLiteral("/име, презиме, фамилия по лична карта/"), 5, false, 2.4);
    cap(1, py + 29.7, 16, QStringLiteral("Адрес:гр.(с)"));
    text("QRLabel5", 19, py + 29.3, 95);
    cap(1, py + 33.7, 8, QStringLiteral("Ул."));
    text("QRLabel6", 9, py + 33.3, 86);
    cap(97, py + 33.7, 6, QStringLiteral("No."));
    text("QRLabel109", 103.7, py + 33.3, 11);
    cap(1, py + 37.9, 8, QStringLiteral("Ж.к."));
    text("QRLabel92", 9, py + 37.5, 36);
    cap(46, py + 37.9, 5, QStringLiteral("бл."));
    text("QRLabel105", 51, py + 37.5, 12);
    cap(64, py + 37.9, 6, QStringLiteral("вх."));
    text("QRLabel106", 70, py + 37.5, 8);
    cap(79, py + 37.9, 6, QStringLiteral("ет."));
    text("QRLabel107", 85, py + 37.5, 8);
    cap(94, py + 37.9, 6, QStringLiteral("ап."));
    text("QRLabel108", 100, py + 37.5, 14);
    vline(115.5, 17.2, 61.5);

    // Sending doctor, right.
    cap(117.5, py, 60, QStringLiteral("ИЗПРАЩАЩ ЛЕКАР"), 8, true);
    cap(117.5, py + 4.4, 44, QStringLiteral("Рег. номер на лечебното заведение"), 5.5, false, 5.5);
    field("QRLabel13", 162.2, py + 5.0, 10);
    cap(117.5, py + 10.6, 44, QStringLiteral("УИН на лекаря/ЛПК на лекаря по дентална "), 5.5, false, 5.5);
    // The ten zeros are repeated in fill(), which restores them before each referral; a change of
    // the placeholder belongs in both places.
    field("QRLabel8", 162.2, py + 11.2, 10, QStringLiteral("0 0 0 0 0 0 0 0 0 0 "));
    cap(128, py + 17.0, 14.5, QStringLiteral("заместващ"), 5.5);
    b.mark(QStringLiteral("QRLabel55"), r(142.9, py + 16.5, 4.4, 4.4));
    cap(156.2, py + 17.0, 6, QStringLiteral("нает"), 5.5);
    b.mark(QStringLiteral("QRLabel79"), r(151.3, py + 16.5, 4.4, 4.4));
    cap(117.5, py + 21.4, 44, QStringLiteral("УИН на заместващ/нает лекар (за ОПЛ)"), 5.5, false, 2.6);
    field("QRLabel14", 162.2, py + 19.2, 10);
    field("QRLabel60", 117.5, py + 24.4, 2);
    cap(126, py + 24.7, 30, QStringLiteral("код специалност"), 5.5);
    b.data(QStringLiteral("QRLabel15"), r(146, py + 25.8, 53, 3.8), {}, 8);
    hline(146, 199, py + 29.6, 0.15);
    cap(146, py + 29.7, 40, QStringLiteral("/име, фамилия/"), 5, false, 2.2);
    cap(117.5, py + 32.8, 10, QStringLiteral("Дата"));
    // The referral date uses plain text labels, not cells, so fill() writes its digits without
    // spaces, unlike those of the birth date.
    text("QRLabel25", 128.9, py + 32.1, 7.6, QStringLiteral("00"), 12);
    dot(135.8, py + 32.6);
    text("QRLabel26", 136.8, py + 32.1, 7.6, QStringLiteral("00"), 12);
    dot(143.7, py + 32.6);
    text("QRLabel21", 144.7, py + 32.1, 14, QStringLiteral("0000"), 12);
    cap(162, py + 32.8, 10, QStringLiteral("лекар"));
    hline(171, 199, py + 36.4, 0.15);
    cap(171, py + 36.6, 28, QStringLiteral("подпис и печат"), 5, false, 2.4);
    hline(0, 199, 61.5);

    // Diagnoses; only the main row says "МКБ".
    cap(1, 62.0, 30, QStringLiteral("Диагнози:"), 8, true);
    // The disease text wraps beside all three code rows: it starts at 66.0 and is 19.0 high, so it
    // ends at 85.0, just above the rule at 86.5.
    b.data(QStringLiteral("QRDBText1"), r(9.5, 66.0, 55.3, 19.0), {}, 8).wordWrap = true;
    cap(68, 66.5, 7.5, QStringLiteral("МКБ"));
    // The positions follow from the cell width: three cells from 75.9 end at 87.0, where the dot
    // stands, and the two cells of the sub-code follow it. The right column repeats this from 97.1
    // to its dot at 108.2.
    for (const DiagnosisRow& d : kDiagnoses) {
        field(d.code, 75.9, d.y, 3, {}, 9);
        dot(87.0, d.y + 0.5);
        field(d.sub, 87.8, d.y, 2, {}, 9);
        field(d.addCode, 97.1, d.y, 3, {}, 9);
        dot(108.2, d.y + 0.5);
        field(d.addSub, 109.0, d.y, 2, {}, 9);
    }
    cap(120, 66.5, 40, QStringLiteral("основна диагноза"));
    cap(120, 73.5, 40, QStringLiteral("придр. заболяване"));
    cap(120, 80.5, 40, QStringLiteral("придр. заболяване"));
    hline(0, 199, 86.5);

    // The activity, the hospital mark, the type and the texts.
    cap(1, 87.6, 10, QStringLiteral("ВСД"), 8, true);
    field("QRLabel77", 11, 87.0, 2);
    dot(18.6, 87.6);
    field("QRLabel91", 19.8, 87.0, 2);
    cap(32, 87.6, 14, QStringLiteral("болнична"), 6.5);
    report::Element& hospital = b.mark(QStringLiteral("QRLabel89"), r(46, 87.0, 4.4, 4.4));
    hospital.frame = true;
    cap(1, 93.0, 36, QStringLiteral("Изпраща се за:"), 8, true);
    b.data(QStringLiteral("QRDBText2"), r(9.5, 97.0, 29.9, 26.0), {}, 8).wordWrap = true;
    cap(58, 87.6, 10, QStringLiteral("тип"), 7, true);
    // The boxes stand 6 mm apart, from 93.0 down to 117.0. The last one ends at 121.4, which
    // leaves room above the rule at 124.0.
    for (int i = 0; i < 5; ++i) {
        const double y = 93.0 + i * 6.0;
        b.mark(QLatin1String(kTypes[i].label), r(58, y, 4.4, 4.4));
        cap(63.7, y + 0.4, 84, QString::fromUtf8(kTypes[i].caption), 6.5);
    }
    cap(148.2, 93.0, 50, QStringLiteral("Приложени медицински документи"), 6, true);
    b.data(QStringLiteral("QRDBText3"), r(148.2, 97.5, 48.9, 25.5), {}, 8).wordWrap = true;
    hline(0, 199, 124.0);

    // The doctor who carries the activity out fills his part by hand.
    cap(1, 124.8, 40, QStringLiteral("ЛЕКАР"), 8, true);
    cap(1, 129.6, 44, QStringLiteral("Рег. номер на лечебното заведение"), 5.5);
    hand(46, 128.4, 10);
    cap(100, 129.6, 30, QStringLiteral("код специалност"), 5.5);
    hand(122, 128.4, 2);
    cap(1, 136.0, 30, QStringLiteral("УИН на лекаря"), 5.5);
    hand(46, 134.8, 10);
    hline(100, 160, 140.0, 0.15);
    cap(100, 140.1, 40, QStringLiteral("/име, фамилия/"), 5, false, 2.4);
    cap(1, 142.0, 10, QStringLiteral("Дата"));
    cap(162, 138.0, 10, QStringLiteral("лекар"));
    hline(170, 199, 141.4, 0.15);
    cap(170, 141.5, 29, QStringLiteral("/подпис и личен печат/"), 5, false, 2.4);
    hline(0, 199, 145.0);

    // The maker's lines.
    cap(0, 145.4, 199, ReferralFormat::permissionLine(true), 5, false, 2.6);
    report::Element& advert = cap(0, 148.2, 199, ReferralFormat::advertLine(), 8, true, 3.6);
    advert.font.italic = true;

    // The builder is local, so its name lists are kept in the members. This has to stay last: an
    // element added after it would be missing from the lists, so VSDNapFrames() would not switch
    // it on and fill() would not clear it.
    fixed_ = b.fixed();
    data_ = b.dataLabels();
    marks_ = b.marks();
}

// Returns an empty string for an unknown label too, so a misspelt name looks like an empty field.
QString TVSDNapQuRep::text(const QString& label) const
{
    const report::Element* e = form_.element(label);
    return e ? e->text : QString();
}

// Type 4 gives QRLabel68, while 3 and 5 have no entry and give an empty string. fill() tests for
// that before it writes a cross.
QString TVSDNapQuRep::typeMark(int type)
{
    for (const TypeBox& t : kTypes)
        if (t.type == type) return QLatin1String(t.label);
    return {};
}

// Works on the form that is already built and leaves its texts alone, so it can be called before
// or after fill().
void TVSDNapQuRep::VSDNapFrames()
{
    form_.setEnabled(fixed_, true);
    for (const char* m : kFramedMarks)
        if (report::Element* e = form_.element(QLatin1String(m))) e->frame = true;
}

// Column names cannot be bound as parameters, so they are put into the text; they come from the
// fixed slot table, and only the sheet's key is bound. The inner joins mean that a sheet without a
// referral in this slot gives no row. The main diagnosis is a left join, so a referral without one
// is still found.
QString TVSDNapQuRep::sql(const VSDNapSlot& slot)
{
    return QStringLiteral(
               "SELECT A.AMBULLIST_ID, A.AMBULATLIST_NUM, A.%1 AS NAPNUM, A.%2 AS VSD_NAP_ID, "
               "P.NAME, P.SECOND_NAME AS PS_NAME, P.FAMILI_NAME AS PFAM_NAME, P.EGN AS PATEGN, P.EGN_ENCH, "
               "P.IDENT_NUM, P.COUNTRY_NUM, P.BORN_DATE, P.TOWN, P.STREET, P.STREET_NUM, P.HOUSE_COMPLEX, "
               "P.BLOK, P.ENTRANCE, P.FLOOR, P.APARTMENT, P.LOC_RZOK, P.HELT_REGION, "
               "D.SIMP_ID, D.CONTRACT_DOC, D.REPLACE_DOC, D.UNIC_DOC_ID, D.REG_PROFF_NUM, D.FIRST_NAME AS DFN, "
               "D.FAMILI_NAME AS DFAMNAM, D.SEC_DOCNAME, D.ZAM_DOC_UIN, "
               "N.MKB_ID, N.MKB_SEC_ID, N.MKB_DOP1_ID, N.MKB_DOP2_ID, N.MKB_SECDOP1_ID, N.MKB_SECDOP2_ID, "
               "N.OBS_VSDCODE, N.BOLNICHNA, N.CONSULT_NO_DISP, N.DIAGNOSE, N.SEND_FOR, N.APPLAIED_DOCUM, "
               "N.NAP_DATE, K.MKB_CODE "
               "FROM AMBULATLIST A JOIN PATIENT P ON P.PATIENT_ID = A.PATIENT_ID "
               "JOIN DOCTORS D ON D.PROFF_ID = A.DOC_ID JOIN NAP_TO_VSD N ON N.VSD_NAP_ID = A.%2 "
               "LEFT JOIN MKB_CODE K ON K.MKB_ID = N.MKB_ID WHERE A.AMBULLIST_ID = ?")
        .arg(QLatin1String(slot.numberColumn()), QLatin1String(slot.linkColumn()));
}

bool TVSDNapQuRep::load(db::Database& db, int sheetId, const VSDNapSlot& slot, bool substituteDoctor)
{
    // The transaction stays open until fill() has returned, because the lookups read through it
    // while the form is being filled. They hold it by reference and must not be kept after this
    // call.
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
    // Runs even when no row was found: the form is then cleared and shows just the placeholders
    // and the target speciality, and the caller learns of it from the false result.
    fill(row, slot, lookups, substituteDoctor);
    t.commit();
    return !row.isEmpty();
}

// Needs no database: the values come from the row and the lookups. It starts by resetting the
// labels, so the same report can be filled again for another referral.
void TVSDNapQuRep::fill(const QVariantMap& row, const VSDNapSlot& slot, const Lookups& lookups, bool substituteDoctor)
{
    using namespace ReferralFormat;
    // A column missing from the row gives an invalid value, the same as one that was not read.
    // That is why the numbers and marks below are tested with isSet first.
    const auto v = [&](const char* column) { return row.value(QLatin1String(column)); };
    // The namespace has to be written out, because inside the class the plain name text finds the
    // member function and not the formatter.
    const auto s = [&](const char* column) { return ReferralFormat::text(v(column)).trimmed(); };
    const auto set = [&](const char* label, const QString& t) { form_.setText(QLatin1String(label), t); };
    // Gives an empty string when the key is not set or when the caller passed no lookup. Calling
    // an empty std::function would throw.
    const auto code = [&](const std::function<QString(int)>& lookup, const QVariant& id) {
        return isSet(id) && lookup ? lookup(id.toInt()).trimmed() : QString();
    };

    // Every label starts empty but for those whose template text prints when the value is missing.
    const QStringList keep{"QRLabel8", "QRLabel25", "QRLabel26", "QRLabel21", "QRLabel1", "QRLabel2", "QRLabel112"};
    // The skipped labels get their placeholders back right below, so they too lose the values of
    // an earlier fill. A label that has a placeholder belongs both in the list and in those lines.
    for (const QString& name : data_)
        if (!keep.contains(name)) form_.setText(name, QString());
    set("QRLabel8", QStringLiteral("0 0 0 0 0 0 0 0 0 0 "));
    set("QRLabel25", QStringLiteral("00"));
    set("QRLabel26", QStringLiteral("00"));
    set("QRLabel21", QStringLiteral("0000"));
    set("QRLabel1", kZeros6);
    set("QRLabel2", kZeros6);
    set("QRLabel112", QStringLiteral("B G"));

    // The target speciality comes from the slot's box, with or without a row; a box without a key prints none.
    set("QRLabel85", spaced(slot.specialityCode.trimmed().left(2)));
    set("QRLabel7", slot.specialityCode.trimmed().isEmpty() ? QString() : slot.specialityName);
    // Nothing below can be filled without a row, but the resets and the target speciality above
    // have already taken effect.
    if (row.isEmpty()) return;

    const Identity id = identity(row);
    set("QRLabel10", id.egn);
    set("QRLabel87", id.identNum);
    set("QRLabel112", id.country);
    // The regions print without leading zeros ("02" as "2").
    const auto region = [&](const char* column) {
        // The last character is always kept, so "00" becomes "0" and not an empty box, "10" stays
        // as it is and an empty value stays empty.
        QString t = s(column);
        while (t.size() > 1 && t.startsWith(QLatin1Char('0'))) t.remove(0, 1);
        return spaced(t);
    };
    set("QRLabel11", region("LOC_RZOK"));
    set("QRLabel12", region("HELT_REGION"));
    set("QRLabel51", isSet(v("EGN_ENCH")) && v("EGN_ENCH").toInt() == 1 ? QStringLiteral("X") : QString());
    const auto born = spacedDate(v("BORN_DATE"));
    set("QRLabel53", born[0]);
    set("QRLabel209", born[1]);
    set("QRLabel210", born[2]);
    // Parts that are not set are skipped before joining, so a patient without a second name gets a
    // single blank between the other two.
    QStringList names;
    for (const char* c : {"NAME", "PS_NAME", "PFAM_NAME"})
        if (isSet(v(c))) names << s(c);
    set("QRLabel3", names.join(QLatin1Char(' ')));
    set("QRLabel5", ReferralFormat::text(v("TOWN")));
    set("QRLabel6", ReferralFormat::text(v("STREET")));
    set("QRLabel109", ReferralFormat::text(v("STREET_NUM")));
    set("QRLabel92", ReferralFormat::text(v("HOUSE_COMPLEX")));
    set("QRLabel105", ReferralFormat::text(v("BLOK")));
    set("QRLabel106", ReferralFormat::text(v("ENTRANCE")));
    set("QRLabel107", isSet(v("FLOOR")) ? QString::number(v("FLOOR").toLongLong()) : QString());
    set("QRLabel108", isSet(v("APARTMENT")) ? QString::number(v("APARTMENT").toLongLong()) : QString());

    // The sending doctor, or the substitute in his place.
    set("QRLabel13", spaced(s("REG_PROFF_NUM")));
    // Written only when there is a value, since an unconditional write would replace the ten zeros
    // with an empty field.
    if (isSet(v("UNIC_DOC_ID"))) set("QRLabel8", spaced(s("UNIC_DOC_ID")));
    set("QRLabel60", spaced(code(lookups.specialityCode, v("SIMP_ID"))));
    // Both marks and the substitute's number come from one result, so they describe the same case.
    // The last argument is the sign printed in a marked box.
    const Substitute sub = substitute(row, substituteDoctor, QStringLiteral("X"));
    set("QRLabel55", sub.replaceMark);
    set("QRLabel79", sub.hireMark);
    set("QRLabel14", sub.uin);
    // The substitute's name is one column, while the sheet's own doctor has his in two. The blank
    // between those is added only with the family name, so a missing one leaves no blank at the
    // end.
    if (substituteDoctor) {
        set("QRLabel15", QStringLiteral("Д-р ") + ReferralFormat::text(v("SEC_DOCNAME")));
    } else {
        QString name = QStringLiteral("Д-р ") + ReferralFormat::text(v("DFN"));
        if (isSet(v("DFAMNAM"))) name += QLatin1Char(' ') + ReferralFormat::text(v("DFAMNAM"));
        set("QRLabel15", name);
    }
    const QDate date = v("NAP_DATE").toDate();
    // Without a usable date the zeros set above stay. Otherwise the parts are padded to fixed
    // widths: the 5th of March prints as "05" and "03".
    if (isSet(v("NAP_DATE")) && date.isValid()) {
        set("QRLabel25", QStringLiteral("%1").arg(date.day(), 2, 10, QLatin1Char('0')));
        set("QRLabel26", QStringLiteral("%1").arg(date.month(), 2, 10, QLatin1Char('0')));
        set("QRLabel21", QStringLiteral("%1").arg(date.year(), 4, 10, QLatin1Char('0')));
    }

    // The referral.
    if (isSet(v("NAPNUM"))) set("QRLabel1", spacedNumber(v("NAPNUM"), 6));
    // The width of six matches the six cells of the field. An unset number leaves the six zeros in
    // place.
    if (isSet(v("AMBULATLIST_NUM"))) set("QRLabel2", spacedNumber(v("AMBULATLIST_NUM"), 6));
    // The main diagnosis code was joined into the row, so the first pass needs no lookup for its
    // left column. The other codes are looked up by their keys, and a key that is not set gives
    // empty boxes. The comparison with QLatin1String compares the characters, not the two
    // pointers.
    for (const DiagnosisRow& d : kDiagnoses) {
        const QString main =
            d.idColumn == QLatin1String("MKB_ID") ? s("MKB_CODE") : code(lookups.mkbCode, v(d.idColumn));
        const auto left = diagnosis(main, true);
        set(d.code, left.first);
        set(d.sub, left.second);
        BlankBuilder::alignBoxedText(form_, QLatin1String(d.code));
        // The added code goes through the lookup in all three rows, the main one included, because
        // the query joins a code for MKB_ID alone.
        const auto right = diagnosis(code(lookups.mkbCode, v(d.addColumn)), false);
        set(d.addCode, right.first);
        set(d.addSub, right.second);
    }
    // The activity code ("67.32") by position: characters 1-2 and 4-5; a shorter code leaves its boxes empty.
    const QString activity = ReferralFormat::text(v("OBS_VSDCODE"));
    set("QRLabel77", spaced(activity.mid(0, 2)));
    set("QRLabel91", spaced(activity.mid(3, 2)));
    set("QRLabel89", isSet(v("BOLNICHNA")) && v("BOLNICHNA").toInt() == 1 ? QStringLiteral("X") : QString());
    if (isSet(v("CONSULT_NO_DISP"))) {
        // A value without a box, such as 3, gives an empty label name and no cross is written.
        const QString mark = typeMark(v("CONSULT_NO_DISP").toInt());
        if (!mark.isEmpty()) form_.setText(mark, QStringLiteral("X"));
    }
    set("QRDBText1", ReferralFormat::text(v("DIAGNOSE")));
    set("QRDBText2", ReferralFormat::text(v("SEND_FOR")));
    set("QRDBText3", ReferralFormat::text(v("APPLAIED_DOCUM")));
}

// Returns a copy of the form, because the report that built it ends with this function; the caller
// owns the copy. No fill has run, so the labels still hold what the layout gave them.
std::unique_ptr<report::ReportForm> TVSDNapQuRep::blank()
{
    TVSDNapQuRep rep;
    rep.VSDNapFrames();
    return std::make_unique<report::ReportForm>(rep.form_);
}

}  // namespace quorvel
