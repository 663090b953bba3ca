/*
 * Draws the whole talon in page millimetres and fills its upper part from one examination row. The
 * constructor takes its layout from a cache shared by all objects, and build runs again just when
 * there is no cached layout or one of the two maker's lines has changed. The usual path is read,
 * which returns a map keyed by the column names that sql selects, then fill with that map. build
 * records in data_ the names of the data labels, and fill blanks those before writing, so one
 * object can be filled more than once. blank skips both steps and returns the bare layout.
 */
#include "referrals/LKKReport.h"

#include <QFont>
#include <QPainter>
#include <tuple>

#include "platform/db/Database.h"
#include "platform/text/Formats.h"
#include "referrals/ReferralPrintFormat.h"
#include "shell/CommonVarHelpers.h"

namespace quorvel {

namespace {

// Box pitches in millimetres: kNarrow serves the ten boxes of the personal number, kCode the
// diagnosis codes, kDate the dates and the twenty-box identification number, kPitch the remaining
// rows. The boxes and the character spacing of a label are derived from the same pitch, so a
// changed value must reach both.
constexpr double kPitch = 4.0, kNarrow = 3.6, kCode = 3.0, kDate = 3.2, kBoxH = 5.0;
const QString kMark = QStringLiteral("X");

// The tops of the five tear-off coupons.
constexpr double kCoupons[] = {110.1, 141.8, 173.6, 205.3, 237.1};

// The maker's advert line set upright at the right edge of the referral part; a null image when there is none.
QImage advertImage(const QString& line)
{
    if (line.isEmpty()) return {};
    constexpr int kPerMm = 12;
    // At 12 pixels per millimetre this is 60 by 960 pixels, the same 5 by 80 mm proportion as the
    // rectangle build places it in, so the letters are not distorted. A new QImage has undefined
    // pixels, so it has to be filled before painting.
    QImage image(5 * kPerMm, 80 * kPerMm, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    QFont font(QStringLiteral("Arial"));
    // The size is set in pixels, not points, so that it follows the image scale: 3 mm gives 36
    // pixels, whatever resolution the image reports.
    font.setPixelSize(3 * kPerMm);
    p.setFont(font);
    // Moving the origin to the top right corner and then turning by 90 degrees makes the text run
    // down the image, with its line height going left. The rectangle below is therefore given with
    // height and width swapped. Without the shift the text would fall outside the image.
    p.translate(image.width(), 0);
    p.rotate(90);
    p.drawText(QRectF(0, 0, image.height(), image.width()), Qt::AlignLeft | Qt::AlignVCenter, line);
    return image;
}

}  // namespace

TLKKRep::TLKKRep(QObject* owner) : QObject(owner)
{
    // The talon's few hundred frames, boxes and captions are laid out once and copied for every print; the
    // maker's lines are read each time, and a change of them lays it out again.
    struct Layout {
        QString permission, advert;
        std::unique_ptr<report::ReportForm> form;
        QStringList data;
    };
    // One layout for all objects of the class, kept for the life of the program. Each object works
    // on its own copy in form_, so filling one talon leaves the cached empty one untouched.
    static Layout layout;
    const QString permission = ReferralFormat::permissionLine(false), advert = ReferralFormat::advertLine();
    // Both lines are drawn into the layout, the permission in the footer and the advert as an
    // image, so a cached form with an old line would print that old line. That is why they serve
    // as the key of the cache.
    if (!layout.form || layout.permission != permission || layout.advert != advert) {
        build();
        // The copy is taken straight after build, before fill can put a patient's data into form_.
        // Caching later would carry that data into the next talon.
        layout = {permission, advert, std::make_unique<report::ReportForm>(form_), data_};
        return;
    }
    form_ = *layout.form;
    data_ = layout.data;
}

void TLKKRep::build()
{
    BlankBuilder b(form_);
    // The explicit return type keeps the reference to the element in the form; without it the
    // lambda would return a copy, and the alignment set on some captions below would be lost.
    const auto cap = [&](double x, double y, double w, const QString& t, double pt = 6, bool bold = false,
                         double h = 3.2) -> report::Element& { return b.caption(QRectF(x, y, w, h), t, pt, bold); };
    const auto hline = [&](double x1, double x2, double y, double width = 0.1) {
        b.rule(QPointF(x1, y), QPointF(x2, y), width);
    };
    // A row of empty character boxes.
    const auto boxes = [&](double x, double y, int cells, double pitch, double h = kBoxH) {
        // The frame must be drawn immediately before the next line, which finds it as the last
        // fixed element and divides it into cells. Anything drawn between the two would receive
        // the cells instead.
        b.frame(QRectF(x, y, cells * pitch, h), 0.2);
        form_.element(b.fixed().last())->cells = cells;
    };
    // A data label whose characters, each followed by one blank, fall one into each of the boxes under it: the
    // boxes start a quarter box before the label, so that every character sits in the middle of its box.
    const auto boxed = [&](const char* name, double x, double y, int cells, double pitch, double h = kBoxH) {
        // With a pitch of 4 mm the boxes start 1 mm left of the label. Each character and the
        // blank after it take 2 mm, so the first character is centred 1 mm into the label, which
        // is 2 mm into its box, the middle. The label is one pitch wider than the boxes, so the
        // trailing blank has room.
        boxes(x - pitch / 4, y, cells, pitch, h);
        b.data(QLatin1String(name), QRectF(x, y, cells * pitch + pitch, h), {}, 10).pitchMm = pitch / 2;
    };
    const auto text = [&](const char* name, double x, double y, double w, double pt = 8) {
        b.data(QLatin1String(name), QRectF(x, y, w, 4.0), {}, pt);
    };
    const auto mark = [&](const char* name, double x, double y) {
        b.frame(QRectF(x, y, 4.2, 4.4), 0.2);
        b.mark(QLatin1String(name), QRectF(x, y, 4.2, 4.4));
    };
    // A diagnosis: three boxes, a printed point, two boxes.
    const auto code = [&](const char* main, double x1, const char* second, double x2, double y) {
        boxed(main, x1, y, 3, kCode, 4.6);
        // The point in the middle of the gap between the two rows of boxes.
        const double mid = (x1 - kCode / 4 + 3 * kCode + x2 - kCode / 4) / 2;
        // For x1 = 100.3 and x2 = 110.6 the first boxes end at 108.55 and the second begin at
        // 109.85, so the middle is 109.2 and the 1.2 mm caption spans 108.6 to 109.8.
        cap(mid - 0.6, y + 0.6, 1.2, QStringLiteral("."), 9).alignment = Qt::AlignCenter;
        boxed(second, x2, y, 2, kCode, 4.6);
    };
    // Day, month and year boxes separated by printed points.
    const auto dateBoxes = [&](double x, double y) {
        // Two boxes of 3.2 mm take 6.4 mm, so the first point fits at 6.5 and the month starts at
        // 7.8. The offsets are written out for kDate and have to be changed together with it. No
        // data labels are made here, because the coupons use the same boxes and stay empty.
        boxes(x, y, 2, kDate);
        cap(x + 6.5, y + 0.8, 1.2, QStringLiteral("."), 9);
        boxes(x + 7.8, y, 2, kDate);
        cap(x + 14.3, y + 0.8, 1.2, QStringLiteral("."), 9);
        boxes(x + 15.6, y, 4, kDate);
    };

    b.frame(QRectF(8.5, 4.2, 135.5, 269.3), 0.4);

    // Header strip.
    b.frame(QRectF(10.6, 6.3, 131.0, 8.7), 0.3);
    cap(12.0, 8.6, 34.0, QStringLiteral("ТАЛОН ЗА МЕ No. "), 9, true, 4.6);
    boxed("QRLabel2", 46.8, 8.5, 6, kPitch);
    cap(72.5, 9.4, 29.0, QStringLiteral("амбулаторен лист No"), 7);
    boxed("QRLabel4", 101.9, 8.5, 6, kPitch);

    // Patient.
    b.frame(QRectF(10.6, 14.8, 131.0, 40.5), 0.3);
    cap(12.0, 15.6, 20.0, QStringLiteral("Пациент "), 8, true, 4.0);
    // The small captions under the boxed fields start at the edge of the boxes, not of the label:
    // 39.4 less a quarter of 3.6 is 38.5, the position of the caption below. Moving a field means
    // moving both.
    boxed("QRLabel136", 39.4, 15.3, 10, kNarrow);
    cap(38.5, 20.5, 36.0, QStringLiteral("ЕГН (ЛНЧ) на пациента"), 5, false, 2.4);
    boxed("QRLabel137", 79.1, 15.3, 2, kPitch);
    cap(78.1, 20.5, 14.0, QStringLiteral("РЗОК No."), 5, false, 2.4);
    boxed("QRLabel138", 108.7, 15.3, 2, kPitch);
    cap(107.7, 20.5, 20.0, QStringLiteral("здравен район"), 5, false, 2.4);
    cap(12.0, 23.3, 28.0, QStringLiteral("Идентификационен номер"), 5, false, 3.6);
    // These boxes have no data label, so fill never writes into them.
    boxes(40.0, 23.0, 20, kDate, 4.6);
    cap(106.0, 23.8, 20.0, QStringLiteral("код на държава"), 5);
    boxes(127.0, 23.0, 2, kPitch, 4.6);
    // The country code is a fixed caption centred over its two boxes, not a data label, so it
    // prints on every talon, the empty one included.
    cap(127.0, 23.0, 8.0, QStringLiteral("B G"), 9, false, 4.6).alignment = Qt::AlignCenter;
    mark("QRLabel7", 24.6, 29.1);
    cap(29.6, 29.6, 8.0, QStringLiteral("ЛНЧ"), 6);
    cap(48.0, 29.6, 22.0, QStringLiteral("дата на раждане"), 6);
    dateBoxes(70.6, 29.1);
    // The birth date is the one date on the talon with labels over its boxes. They are made
    // separately from dateBoxes, with half the box pitch per character, so that a digit and its
    // blank together fill one box.
    for (const auto& [name, x, cells] : {std::tuple{"QRLabel9", 71.4, 2}, {"QRLabel63", 78.6, 2}, {"QRLabel64", 86.8, 4}})
        b.data(QLatin1String(name), QRectF(x, 29.1, cells * kDate + kDate, kBoxH), {}, 10).pitchMm = kDate / 2;
    b.data(QStringLiteral("QRLabel10"), QRectF(25.9, 34.4, 112.0, 4.6), {}, 10);
    hline(12.0, 140.0, 39.3);
    cap(40.0, 39.4, 80.0, QStringLiteral("име, презиме и фамилия по лична карта"), 5, false, 2.4);
    cap(12.0, 43.3, 24.0, QStringLiteral("Aдрес: гр. (с.)"), 6);
    text("QRLabel15", 36.5, 42.9, 22.0);
    hline(36.5, 58.5, 47.0);
    cap(59.0, 43.3, 3.4, QStringLiteral("ул"), 6);
    text("QRLabel16", 62.4, 42.9, 60.0);
    hline(62.4, 123.0, 47.0);
    cap(123.8, 43.3, 4.3, QStringLiteral("No"), 6);
    text("QRLabel17", 128.1, 42.9, 12.0);
    hline(128.1, 140.5, 47.0);
    cap(12.0, 49.6, 9.7, QStringLiteral("Ж.к."), 6);
    text("QRLabel27", 21.7, 49.2, 78.0);
    hline(21.7, 100.0, 53.3);
    const struct {
        const char* caption;
        double x;
        const char* label;
        double labelX;
    } flat[] = {{"бл", 100.8, "QRLabel23", 104.2}, {"вх", 111.3, "QRLabel24", 114.8},
                {"ет", 120.9, "QRLabel25", 124.4}, {"ап", 130.4, "QRLabel26", 133.9}};
    // The four parts of the flat share one pattern: caption, value, and a line under the value.
    // The line is 6 mm long and the value 6.5 mm wide, which keeps each clear of the next caption.
    for (const auto& f : flat) {
        cap(f.x, 49.6, 3.4, QString::fromUtf8(f.caption), 6);
        text(f.label, f.labelX, 49.2, 6.5);
        hline(f.labelX, f.labelX + 6.0, 53.3);
    }

    // Doctor.
    b.frame(QRectF(10.6, 55.0, 131.0, 24.6), 0.3);
    cap(12.0, 55.8, 32.0, QStringLiteral("лекар /лекар по"), 7, true);
    cap(12.0, 59.0, 32.0, QStringLiteral("дентална медицина"), 7, true);
    boxed("QRLabel142", 47.1, 56.1, 10, kPitch);
    cap(46.1, 61.2, 46.0, QStringLiteral("регистрационен номер на лечебното заведене"), 4.5, false, 2.2);
    boxed("QRLabel144", 96.0, 56.1, 10, kPitch);
    cap(95.0, 61.2, 46.0, QStringLiteral("УИН лекаря/ЛПК на лекар по дентална медицина"), 4.5, false, 2.2);
    cap(33.0, 64.0, 14.0, QStringLiteral("заместващ"), 6);
    mark("QRLabel32", 47.4, 63.5);
    cap(73.5, 64.0, 7.5, QStringLiteral("нает"), 6);
    mark("QRLabel33", 81.2, 63.5);
    boxed("QRLabel146", 96.0, 64.6, 10, kPitch);
    cap(95.0, 69.7, 46.0, QStringLiteral("УИН  на заместващия/нает лекар"), 4.5, false, 2.2);
    text("QRLabel35", 15.3, 69.3, 78.0);
    hline(12.0, 92.0, 74.0);
    cap(12.0, 74.2, 80.0, QStringLiteral("име и фамилия на лекаря/лекаря по дентална медицина"), 5, false, 2.4);

    // What the talon sends the patient for.
    b.frame(QRectF(10.6, 79.6, 131.0, 29.2), 0.3);
    // The rows are listed in the order they are printed, which is not the order of the label
    // numbers: QRLabel38 stands above QRLabel37. fill addresses the marks by name, so the rows can
    // be moved without touching it.
    const struct {
        const char* label;
        double y;
        const char* caption;
    } reasons[] = {{"QRLabel36", 79.9, "Подготовка за ЛКК"},
                   {"QRLabel38", 85.2, "ЛКК"},
                   {"QRLabel37", 90.5, "По искане на ЛКК"},
                   {"QRLabel61", 96.0, "Подготовка за ТЕЛК/НЕЛК"}};
    for (const auto& r : reasons) {
        mark(r.label, 13.5, r.y);
        cap(18.6, r.y + 0.6, 40.0, QString::fromUtf8(r.caption), 6);
    }
    cap(60.0, 82.8, 26.0, QStringLiteral("Основна диагноза "), 6, true);
    cap(91.0, 82.8, 8.0, QStringLiteral("МКБ"), 6);
    // The two names are the halves of one diagnosis code, before and after the point. fill pairs
    // the same names in its table of diagnoses, and the two lists must agree.
    code("QRLabel44", 100.3, "QRLabel67", 110.6, 82.3);
    code("QRLabel45", 121.2, "QRLabel70", 131.8, 82.0);
    cap(60.0, 87.5, 40.0, QStringLiteral("придружаващи забол. МКБ: "), 6);
    code("QRLabel47", 100.3, "QRLabel72", 110.6, 87.0);
    code("QRLabel48", 121.2, "QRLabel74", 131.8, 87.0);
    cap(62.0, 92.6, 7.0, QStringLiteral("Към"), 6, true);
    const char* specialities[] = {"QRLabel50", "QRLabel51", "QRLabel52", "QRLabel53", "QRLabel54"};
    const double specialityX[] = {70.6, 85.5, 100.3, 115.1, 129.9};
    // The positions are those of the labels; the boxes begin 1 mm further left, at 69.6 for the
    // first, where the caption below them starts too.
    for (int i = 0; i < 5; ++i) boxed(specialities[i], specialityX[i], 92.1, 2, kPitch, 4.6);
    cap(69.6, 96.9, 40.0, QStringLiteral("(кодове специалисти)"), 5, false, 2.4);
    cap(13.5, 103.3, 10.0, QStringLiteral("Дата:"), 6);
    text("QRLabel59", 24.9, 102.9, 30.0);
    cap(62.0, 101.2, 50.0, QStringLiteral("лекар/лекар по дентална медицина"), 6);
    hline(62.0, 128.0, 106.0);
    cap(80.0, 106.1, 30.0, QStringLiteral("подпис и личен печат"), 5, false, 2.4);
    // The image stands to the right of the outer frame, which ends at 144.0. When there is no
    // advert line no element is added at all.
    const QImage advert = advertImage(ReferralFormat::advertLine());
    if (!advert.isNull()) {
        form_.addImage(QStringLiteral("AdvertImage"), QRectF(146.1, 80.4, 5.0, 80.0), advert);
    }

    // The tear-off coupons, filled in by hand.
    for (int i = 0; i < 5; ++i) {
        // All heights in a coupon are offsets from its top. The dividing line lies 0.6 mm above
        // the frame, and the last coupon ends at 237.1 + 30.8 = 267.9, just above the footer at
        // 269.3. The coupons have boxes and lines but no data labels, so fill does not reach them.
        const double t = kCoupons[i];
        b.rule(QPointF(8.5, t - 0.6), QPointF(144.0, t - 0.6), 0.1);
        b.frame(QRectF(10.6, t, 131.0, 30.8), 0.3);
        cap(12.0, t + 1.6, 22.0, QStringLiteral("талон за МЕ  No."), 6, true);
        boxes(34.0, t + 1.0, 6, kPitch, 4.6);
        cap(62.0, t + 1.6, 8.0, QStringLiteral("дата: "), 6);
        dateBoxes(70.0, t + 1.0);
        boxes(12.0, t + 7.4, 10, kPitch, 4.6);
        cap(12.0, t + 12.1, 44.0, QStringLiteral("Регистрационен номер на лечебно заведение"), 4.5, false, 2.2);
        boxes(56.0, t + 7.4, 10, kPitch, 4.6);
        cap(56.0, t + 12.1, 44.0, QStringLiteral("УИН лекаря/ЛПК на лекаря по дентална медицина"), 4.5, false, 2.2);
        boxes(102.0, t + 7.4, 2, kPitch, 4.6);
        cap(102.0, t + 12.1, 20.0, QStringLiteral("код специалност"), 4.5, false, 2.2);
        cap(12.0, t + 15.8, 18.0, QStringLiteral("Специалист"), 6, true);
        hline(30.0, 110.0, t + 19.4);
        cap(55.0, t + 19.5, 30.0, QStringLiteral("име и фамилия"), 4.5, false, 2.2);
        cap(12.0, t + 22.6, 17.0, QStringLiteral("амб. лист No."), 6);
        hline(29.0, 47.0, t + 25.6);
        cap(48.5, t + 22.6, 8.0, QStringLiteral("дата: "), 6);
        hline(56.5, 74.0, t + 25.6);
        cap(76.0, t + 22.6, 7.0, QStringLiteral("МКБ"), 6);
        hline(83.0, 99.0, t + 25.6);
        cap(101.0, t + 22.6, 8.0, QStringLiteral("дата: "), 6);
        hline(109.0, 139.0, t + 25.6);
        // The fifth coupon carries a different wording under the signature line from the first
        // four.
        cap(12.0, t + 26.8, 44.0,
            i == 4 ? QStringLiteral("лекар/лекар по дентална медицина") : QStringLiteral("лекар/стоматолог-специалист"), 6);
        hline(58.0, 100.0, t + 29.8);
        cap(102.0, t + 27.0, 30.0, QStringLiteral("подпис и личен печат"), 5);
    }

    // Footer.
    cap(119.9, 269.3, 24.0, QStringLiteral("Бл. МЗ-НЗОК No. 6"), 6, true);
    cap(10.6, 269.9, 108.0, ReferralFormat::permissionLine(false), 5, false, 2.6);

    // The whole talon is drawn: nothing waits for a frame routine.
    form_.setEnabled(b.fixed(), true);
    // The names have to be copied out here because the builder ends with this method, while fill
    // needs them for clearing the form.
    data_ = b.dataLabels();
}

QString TLKKRep::text(const QString& label) const
{
    // A name that is not in the form gives an empty string, the same as a label without text.
    const report::Element* e = form_.element(label);
    return e ? e->text : QString();
}

QString TLKKRep::sql()
{
    // The diagnosis table is joined four times so that each code arrives in a column of its own.
    // Patient and doctor both have FAMILI_NAME, so the doctor's gets an alias; otherwise the two
    // would share one key in the row map. fill looks columns up by these names, so a renamed alias
    // must be changed there as well.
    return QStringLiteral(
        "SELECT A.LEAD_MKB, A.SEC_LEAD_MKB, A.ATTEND_MKB_1, A.ATTEND_MKB_2, A.OBSERV_DATA, A.PREPARELKK, A.LKK, "
        "A.REQUESTLKK, A.LKK_OSTRO_ZAB, A.LKK_SIMP_1, A.LKK_SIMP_2, A.LKK_SIMP_3, A.LKK_SIMP_4, A.LKK_SIMP_5, "
        "P.NAME, P.SECOND_NAME, P.FAMILI_NAME, P.EGN, P.EGN_ENCH, P.BORN_DATE, P.TOWN, P.STREET, P.STREET_NUM, "
        "P.HOUSE_COMPLEX, P.BLOK, P.ENTRANCE, P.FLOOR, P.APARTMENT, P.LOC_RZOK, P.HELT_REGION, "
        "D.FIRST_NAME AS DOC_FIRST_NAME, D.FAMILI_NAME AS DOC_FAMILY_NAME, D.SEC_DOCNAME, D.ZAM_DOC_UIN, "
        "D.UNIC_DOC_ID, D.REG_PROFF_NUM, D.REPLACE_DOC, D.CONTRACT_DOC, M1.MKB_CODE AS LEAD_CODE, "
        "M2.MKB_CODE AS SEC_LEAD_CODE, M3.MKB_CODE AS ATTEND_CODE_1, M4.MKB_CODE AS ATTEND_CODE_2 "
        "FROM AMBULATLIST A LEFT JOIN PATIENT P ON P.PATIENT_ID = A.PATIENT_ID "
        "LEFT JOIN DOCTORS D ON D.PROFF_ID = A.DOC_ID LEFT JOIN MKB_CODE M1 ON M1.MKB_ID = A.LEAD_MKB "
        "LEFT JOIN MKB_CODE M2 ON M2.MKB_ID = A.SEC_LEAD_MKB LEFT JOIN MKB_CODE M3 ON M3.MKB_ID = A.ATTEND_MKB_1 "
        "LEFT JOIN MKB_CODE M4 ON M4.MKB_ID = A.ATTEND_MKB_2 WHERE A.AMBULLIST_ID = ?");
}

QVariantMap TLKKRep::read(db::Database& db, int sheetId)
{
    // The row is copied into a map, so it can be used after the transaction has ended.
    db::Transaction t(db, db::TransactionParams::report());
    QVariantMap row = db::firstRow(t, sql(), {sheetId});
    t.commit();
    return row;
}

std::pair<QString, QString> TLKKRep::codeParts(const QString& code)
{
    if (code.trimmed().isEmpty()) return {};
    // The padding guarantees at least six characters, so a short code still gives a main part of
    // fixed length. A longer code is not cut here; the limits below do that.
    const QString padded = code.leftJustified(6, QLatin1Char(' '));
    const int dot = padded.indexOf(QLatin1Char('.'));
    // Without a point, or with one at the sixth character or later, the main part is the first
    // five characters. A point earlier than that ends it: "J45.0" has its point at index 3, so the
    // main part is "J45".
    const int mainEnd = dot >= 0 && dot < 5 ? dot : 5;
    // The length counts from after the point to the fifth character. For a point at index 3 that
    // is 5 - 4 = 1 character, so "J45.01" gives "0". With the point at index 4 nothing would
    // remain, hence the stricter limit of 4 here.
    const QString second = dot >= 0 && dot < 4 ? padded.mid(dot + 1, 5 - (dot + 1)) : QString();
    return {SpaceOut1(padded.left(mainEnd)), SpaceOut1(second)};
}

// Writes the two numbers typed in the window first and then the data of the row. With an empty row
// the talon carries just those numbers.
void TLKKRep::fill(const QVariantMap& row, const QString& talonBox, const QString& sheetBox, bool substituteDoctor)
{
    using ReferralFormat::isSet;
    const auto v = [&](const char* column) { return row.value(QLatin1String(column)); };
    const auto s = [&](const char* column) { return ReferralFormat::text(v(column)).trimmed(); };
    const auto set = [&](const char* label, const QString& t) { form_.setText(QLatin1String(label), t); };
    // A mark needs a stored 1; a null or any other number leaves the square empty.
    const auto one = [&](const char* column) { return isSet(v(column)) && v(column).toInt() == 1; };
    // "123" becomes "000123" and is then spaced, one digit to a box. An empty text stays empty and
    // is not turned into six zeros. More than six characters are kept as they are, not cut.
    const auto padded = [](const QString& box) {
        const QString t = box.trimmed();
        return t.isEmpty() ? QString() : SpaceOut1(t.rightJustified(6, QLatin1Char('0')));
    };

    for (const QString& name : data_) form_.setText(name, QString());
    set("QRLabel2", padded(talonBox));
    set("QRLabel4", padded(sheetBox));
    // This return has to stay after the clearing loop, or the patient of an earlier fill would
    // remain on the form.
    if (row.isEmpty()) return;

    // Patient.
    set("QRLabel136", SpaceOut1(s("EGN")));
    set("QRLabel137", SpaceOut1(s("LOC_RZOK")));
    set("QRLabel138", SpaceOut1(s("HELT_REGION")));
    set("QRLabel7", one("EGN_ENCH") ? kMark : QString());
    if (isSet(v("BORN_DATE"))) {
        // The parts are cut by position, so the date must have two-digit day and month:
        // "05.03.1980" gives "05" from 0, "03" from 3 and "1980" from 6.
        const QString born = text::shortDate(v("BORN_DATE").toDate());  // dd.MM.yyyy
        set("QRLabel9", SpaceOut1(born.mid(0, 2)));
        set("QRLabel63", SpaceOut1(born.mid(3, 2)));
        set("QRLabel64", SpaceOut1(born.mid(6, 4)));
    }
    // Empty names are left out before joining, so a patient without a middle name does not get two
    // blanks in a row.
    QStringList names;
    for (const char* c : {"NAME", "SECOND_NAME", "FAMILI_NAME"})
        if (!s(c).isEmpty()) names << s(c);
    set("QRLabel10", names.join(QLatin1Char(' ')));
    set("QRLabel15", s("TOWN"));
    set("QRLabel16", s("STREET"));
    set("QRLabel17", s("STREET_NUM"));
    set("QRLabel27", s("HOUSE_COMPLEX"));
    set("QRLabel23", s("BLOK"));
    set("QRLabel24", s("ENTRANCE"));
    set("QRLabel25", s("FLOOR"));
    set("QRLabel26", s("APARTMENT"));

    // Doctor: the substitute's data only while a substitute examines.
    set("QRLabel142", SpaceOut1(s("REG_PROFF_NUM")));
    set("QRLabel144", SpaceOut1(s("UNIC_DOC_ID")));
    set("QRLabel32", substituteDoctor && one("REPLACE_DOC") ? kMark : QString());
    set("QRLabel33", substituteDoctor && one("CONTRACT_DOC") ? kMark : QString());
    set("QRLabel146", substituteDoctor ? SpaceOut1(s("ZAM_DOC_UIN")) : QString());
    // The line above the doctor's caption holds one name: the substitute's as stored in a single
    // column, or the doctor's own joined from two. The registration number and the UIN of the main
    // doctor are printed in both cases.
    if (substituteDoctor) {
        set("QRLabel35", s("SEC_DOCNAME"));
    } else {
        QStringList doctor;
        for (const char* c : {"DOC_FIRST_NAME", "DOC_FAMILY_NAME"})
            if (!s(c).isEmpty()) doctor << s(c);
        set("QRLabel35", doctor.join(QLatin1Char(' ')));
    }

    // The reasons, diagnoses and specialities.
    set("QRLabel36", one("LKK_OSTRO_ZAB") ? kMark : QString());
    set("QRLabel38", one("LKK") ? kMark : QString());
    set("QRLabel37", one("REQUESTLKK") ? kMark : QString());
    set("QRLabel61", one("PREPARELKK") ? kMark : QString());
    const struct {
        const char *key, *code, *main, *second;
    } diagnoses[] = {{"LEAD_MKB", "LEAD_CODE", "QRLabel44", "QRLabel67"},
                     {"SEC_LEAD_MKB", "SEC_LEAD_CODE", "QRLabel45", "QRLabel70"},
                     {"ATTEND_MKB_1", "ATTEND_CODE_1", "QRLabel47", "QRLabel72"},
                     {"ATTEND_MKB_2", "ATTEND_CODE_2", "QRLabel48", "QRLabel74"}};
    for (const auto& d : diagnoses) {
        // The test is on the stored key, not the code. A set key without a matching row in the
        // diagnosis table has an empty code, for which codeParts returns two empty parts.
        if (!isSet(v(d.key))) continue;
        const auto [main, second] = codeParts(ReferralFormat::text(v(d.code)).trimmed());
        set(d.main, main);
        set(d.second, second);
    }
    const char* specialities[] = {"QRLabel50", "QRLabel51", "QRLabel52", "QRLabel53", "QRLabel54"};
    for (int i = 0; i < 5; ++i) {
        // The columns count from 1 and the array from 0. The name is held in a variable because
        // the pointer passed on below is valid only while the byte array lives.
        const QByteArray column = "LKK_SIMP_" + QByteArray::number(i + 1);
        set(specialities[i], SpaceOut1(s(column.constData())));
    }
    if (isSet(v("OBSERV_DATA"))) set("QRLabel59", text::shortDate(v("OBSERV_DATA").toDate()));
}

std::unique_ptr<report::ReportForm> TLKKRep::blank()
{
    // The form is copied because rep ends with this method. fill is not needed: build creates the
    // data labels without text, so the boxes come out empty.
    TLKKRep rep;
    return std::make_unique<report::ReportForm>(rep.form_);
}

}  // namespace quorvel
