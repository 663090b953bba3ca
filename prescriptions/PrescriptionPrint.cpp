/*
 * Prints the prescription held in one slot of an examination sheet on one of three blanks.
 * printSlot checks that the slot is filled and the sheet stored, then chooses the blank from the
 * prescription's kind and the program's settings. read() collects the records in one transaction,
 * and fillForm() writes them into the blank's labels by name and returns the finished form for
 * DocumentPrint to place and put out. On the two complete blanks the first copy is filled before
 * the others are made from it, so new fields belong before that step. Slots are numbered from 1,
 * while the slot table is indexed from 0.
 */
#include "prescriptions/PrescriptionPrint.h"

#include <QDate>

#include "examination/AmbSheet.h"
#include "examination/DocumentPrint.h"
#include "examination/ExamWindow.h"
#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/report/ReportPainter.h"
#include "platform/text/Age.h"
#include "platform/ui/Messages.h"
#include "prescriptions/PrescriptionRecords.h"
#include "prescriptions/ReceptBlanks.h"
#include "prescriptions/ReceptFreeReport.h"
#include "prescriptions/ReceptReport.h"
#include "prescriptions/SampleMark.h"
#include "shell/CommonVar.h"
#include "shell/CommonVarHelpers.h"
#include "shell/DataModule1.h"
#include "shell/LocUser.h"
#include "shell/TestPrints.h"

namespace quorvel::prescriptionprint {

const QString kMustSave = QStringLiteral("Преди да разпечатате рецептата, трябва да запишите амбулаторния лист!");
const QString kNoFillDate = QStringLiteral("След последните корекции на рецептата не е записан амб. лист!");
const QString kBadBirthDate = QStringLiteral("Некоректна дата на раждане!");

namespace {

const QString kAttention = QStringLiteral("Внимание");
const QString kAttentionMark = QStringLiteral("Внимание!");

bool empty(const QVariant& v) { return v.isNull() || v.toString().isEmpty(); }

// Fills up with zeros on the left and never cuts: "42" at width 6 becomes "000042", while a longer
// text comes back whole.
QString padded(const QString& text, int width)
{
    QString t = text;
    while (t.size() < width) t.prepend(u'0');
    return t;
}

// Day and month in two digits, the year in four, each spaced into its boxes.
void writeDate(report::ReportForm& f, const char* day, const char* month, const char* year, const QDate& d)
{
    // An invalid date empties all three labels, so nothing of an earlier text stays in the boxes.
    f.setText(QLatin1String(day), d.isValid() ? SpaceOut1(d.toString(QStringLiteral("dd"))) : QString());
    f.setText(QLatin1String(month), d.isValid() ? SpaceOut1(d.toString(QStringLiteral("MM"))) : QString());
    f.setText(QLatin1String(year), d.isValid() ? SpaceOut1(QString::number(d.year()).rightJustified(4, u'0')) : QString());
}

// The speciality code in its two boxes: first character, a blank, second character.
QString specialityText(const QVariant& code)
{
    const QString c = code.toString();
    if (c.isEmpty()) return {};
    // "05" becomes "0 5" and a single "7" stays "7"; characters after the second are dropped.
    QString t = c.left(1);
    if (c.size() > 1) t += u' ' + c.mid(1, 1);
    return t;
}

// A column name cannot be a bound parameter, so it is put into the text. Because of the inner
// join, a slot with a NULL link gives no row at all, and the form's map is then empty.
QString sheetsSql(int slot)
{
    // The slot's link column comes from the program's own table of slots, never from outside input.
    return QStringLiteral("SELECT F.FILL_DATE, F.PROTOK_NUM, F.PROTOK_DATE, F.MED1_ID, F.MED2_ID, F.MED3_ID "
                          "FROM AMBULATLIST A JOIN RPFORM F ON F.RPFORM_ID = A.%1 WHERE A.AMBULLIST_ID = ?")
        .arg(QLatin1String(AmbSheet::kPrescriptionSlots[slot - 1].link));
}

void fillDrug(report::ReportForm& f, int line, const QVariantMap& d)
{
    // One row for each drug line, in the order in which the values are set below: trade name, fund
    // code, packages, signature with days, the two GENZAM boxes and the diagnosis code. A changed
    // order here would print values in each other's places.
    static const char* const kLabels[3][7] = {
        {"QRLabel16", "QRLabel11", "QRLabel17", "QRLabel18", "QRLabel14", "QRLabel15", "QRLabel12"},
        {"QRLabel21", "QRLabel19", "QRLabel22", "QRLabel23", "QRLabel24", "QRLabel25", "QRLabel20"},
        {"QRLabel30", "QRLabel27", "QRLabel31", "QRLabel32", "QRLabel33", "QRLabel34", "QRLabel28"}};
    const auto& L = kLabels[line - 1];
    const auto set = [&](const char* n, const QString& t) { f.setText(QLatin1String(n), t); };
    set(L[0], d.value(QStringLiteral("SELL_NAME")).toString());
    // The code is padded to five places before it is spaced into its boxes, so 123 goes in as
    // 00123.
    const QVariant code = d.value(QStringLiteral("NZOK_COD"));
    set(L[1], empty(code) ? QString() : SpaceOut1(padded(code.toString().trimmed(), 5)));
    // Only NULL leaves the field empty; a stored 0 is printed, in figures and in words.
    const QVariant packs = d.value(QStringLiteral("PACK_NUM"));
    set(L[2], packs.isNull() ? QString()
                             : QStringLiteral("Да N: %1  %2").arg(packs.toInt()).arg(NumberToWords(packs.toInt())));
    // Signature and days are joined alike on every slot: "S 1x1,  30 тридесет дни".
    QString signature;
    const QVariant sig = d.value(QStringLiteral("SIGNATURE"));
    if (!empty(sig)) signature = QStringLiteral("S ") + sig.toString();
    const QVariant days = d.value(QStringLiteral("DAYS"));
    if (!days.isNull())
        signature += QStringLiteral(",  %1 %2 дни").arg(days.toInt()).arg(NumberToWords(days.toInt()));
    set(L[3], signature);
    const QVariant genzam = d.value(QStringLiteral("GENZAM"));
    // A value of 1 crosses the first box and any other value the second. With NULL neither label
    // is touched, so an empty drug line gets no cross from here.
    if (!genzam.isNull()) {
        const bool yes = genzam.toInt() == 1;
        set(L[4], yes ? QStringLiteral("x") : QString());
        set(L[5], yes ? QString() : QStringLiteral("x"));
    }
    const QVariant mkb = d.value(QStringLiteral("MKB_CODE"));
    set(L[6], empty(mkb) ? QString() : SpaceOut1(mkb.toString().trimmed()));
}

// The foreign patient's identifier and the enabled boxes of the first copy go to the other copies too.
void copyIdentifier(report::ReportForm& f, bool threeMonth, int copies)
{
    // Runs after the copies are made and brings their identifier labels and boxes to the state of
    // the first copy. A blank without the identifier label is left as it is.
    const report::Element* first = f.element(QStringLiteral("QRLabelIdentNum1"));
    if (!first) return;
    const QString text = first->text;
    const bool on = first->enabled;
    const QStringList firstBoxes = receptblanks::identBoxNames(threeMonth, 0);
    for (int c = 1; c < copies; ++c) {
        // Copies count from 0 here but the labels from 1: c = 1 writes QRLabelIdentNum2.
        const QString name = QStringLiteral("QRLabelIdentNum%1").arg(c + 1);
        f.setText(name, text);
        f.setEnabled(name, on);
        const QStringList boxes = receptblanks::identBoxNames(threeMonth, c);
        for (int i = 0; i < boxes.size(); ++i) {
            // Boxes are paired by their position in the two name lists. One that has no
            // counterpart in the first copy is enabled.
            const report::Element* box = f.element(firstBoxes.value(i));
            f.setEnabled(boxes[i], box ? box->enabled : true);
        }
    }
}

}  // namespace

// The slot must be 1 to 9, as it indexes the table without a check.
QString emptySlotMessage(int slot)
{
    static const char* const kOrdinals[] = {"Първа", "Втора", "Трета", "Четвърта", "Пета",
                                            "Шеста", "Седма", "Осма", "Девета"};
    return QString::fromUtf8(kOrdinals[slot - 1]) + QStringLiteral(" рецепта не е създадена!");
}

QString patientNames(const QVariantMap& patient)
{
    QString names;
    for (const char* c : {"NAME", "SECOND_NAME", "FAMILI_NAME"}) {
        const QVariant v = patient.value(QLatin1String(c));
        // Missing parts are skipped before the separator is added, so a patient without a second
        // name gets one gap between the names, not two.
        if (empty(v)) continue;
        if (!names.isEmpty()) names += QStringLiteral("  ");
        names += v.toString();
    }
    return names;
}

QString patientAddress(const QVariantMap& patient)
{
    QString address;
    // The order of this list is the order on the paper. Each part brings its own two blanks after
    // it, so absent parts leave no gap; the apartment closes the line and has none.
    for (const char* c : {"HOUSE_COMPLEX", "STREET", "STREET_NUM", "BLOK", "ENTRANCE", "FLOOR"}) {
        const QVariant v = patient.value(QLatin1String(c));
        if (empty(v)) continue;
        address += v.toString() + QStringLiteral("  ");
    }
    const QVariant apartment = patient.value(QStringLiteral("APARTMENT"));
    if (!empty(apartment)) address += apartment.toString();
    return address;
}

SlotData read(db::Database& database, int sheetId, int slot)
{
    SlotData d;
    // One snapshot serves all the queries below, so the prescription, patient, sheet and doctor
    // agree with each other even while other workstations save.
    db::Transaction tra(database, db::TransactionParams::snapshotReport());
    const QVariantMap form = db::firstRow(tra, sheetsSql(slot), {sheetId});
    d.form = form;
    d.patient = db::firstRow(tra,
                             QStringLiteral("SELECT P.NAME, P.SECOND_NAME, P.FAMILI_NAME, P.EGN, P.BORN_DATE, P.TOWN, "
                                            "P.STREET, P.STREET_NUM, P.HOUSE_COMPLEX, P.BLOK, P.ENTRANCE, P.FLOOR, "
                                            "P.APARTMENT, P.LOC_RZOK, P.RP_BOOK_NUM, P.IDENT_NUM, P.COUNTRY_NUM "
                                            "FROM AMBULATLIST A JOIN PATIENT P ON P.PATIENT_ID = A.PATIENT_ID "
                                            "WHERE A.AMBULLIST_ID = ?"),
                             {sheetId});
    d.sheet = db::firstRow(tra, QStringLiteral("SELECT AMBULATLIST_NUM, OBSERV_DATA FROM AMBULATLIST WHERE AMBULLIST_ID = ?"),
                           {sheetId});
    // A doctor without a speciality code is still found through the outer join, with DOCT_CODE
    // empty.
    d.doctor = db::firstRow(tra,
                            QStringLiteral("SELECT D.UNIC_DOC_ID, D.ZAM_DOC_EGN, D.ZAM_DOC_UIN, D.SEC_DOCNAME, "
                                           "D.FIRST_NAME, D.FAMILI_NAME, D.REG_PROFF_NUM, D.PROFF_EGN, D.PHONE, "
                                           "C.DOCT_CODE FROM AMBULATLIST A JOIN DOCTORS D ON D.PROFF_ID = A.DOC_ID "
                                           "LEFT JOIN CODEDOCTORS C ON C.DOCT_ID = D.SIMP_ID WHERE A.AMBULLIST_ID = ?"),
                            {sheetId});
    for (int k = 0; k < 3; ++k) {
        const QVariant line = form.value(QLatin1String(drugLineLink(k + 1)));
        // Without a prescription row all three links are NULL here, and the drugs stay empty maps.
        if (line.isNull()) continue;
        // The outer joins keep a line whose diagnosis is missing; it prints without a code.
        d.drugs[k] = db::firstRow(tra,
                                  QStringLiteral("SELECT R.GENZAM, R.PACK_NUM, R.DAYS, R.SIGNATURE, M.SELL_NAME, "
                                                 "M.NZOK_COD, K.MKB_CODE FROM RPMED R "
                                                 "LEFT JOIN MEDLIST M ON M.MED_ID = R.MED_ID "
                                                 "LEFT JOIN MKB_CODE K ON K.MKB_ID = R.MKB_ID "
                                                 // A line cleared of its drug prints nothing, as an empty one.
                                                 "WHERE R.RPMED_ID = ? AND R.MED_ID IS NOT NULL"),
                                  {line});
    }
    return d;
}

// Returns null only when the print must stop, which the user has been told by then. Other missing
// data is left empty on the paper, in some cases with a message, and the print goes on.
std::unique_ptr<report::ReportForm> fillForm(const SlotData& data, Blank blank, const QString& number,
                                             bool substituteDoctor)
{
    // One of the three owners is filled and fp points into its report. The plain pointers free and
    // three also serve below as the test for which blank is in hand; both stay null for the
    // pre-printed one.
    TReceptFreeReport* free = nullptr;
    TThreeMonthRecept* three = nullptr;
    std::unique_ptr<TReceptFreeReport> freeOwner;
    std::unique_ptr<TThreeMonthRecept> threeOwner;
    std::unique_ptr<TReceptReport> preOwner;
    report::ReportForm* fp = nullptr;
    switch (blank) {
    case Blank::PrePrinted:
        preOwner = std::make_unique<TReceptReport>();
        fp = &preOwner->form();
        break;
    case Blank::PlainPaper:
        freeOwner = std::make_unique<TReceptFreeReport>();
        free = freeOwner.get();
        fp = &free->form();
        break;
    case Blank::ThreeMonth:
        threeOwner = std::make_unique<TThreeMonthRecept>();
        three = threeOwner.get();
        fp = &three->form();
        break;
    }
    report::ReportForm& f = *fp;
    const bool complete = blank != Blank::PrePrinted;
    const auto set = [&](const char* n, const QString& t) { f.setText(QLatin1String(n), t); };
    const auto col = [](const QVariantMap& m, const char* c) { return m.value(QLatin1String(c)); };

    // The prescription number prints on the complete blanks only.
    if (complete) {
        // Six places: the number 1234 goes into the boxes as 001234.
        const QString n = SpaceOut1(padded(number.trimmed(), 6));
        set("QRLabel236", n);
        if (free) set("QRLabel237", n);
    }
    set("QRLabel554", QStringLiteral("B G"));

    const QDate fill = col(data.form, "FILL_DATE").toDate();
    // A missing fill date does not stop the print; the message is shown and the date boxes stay
    // empty.
    if (!fill.isValid()) ui::showMessage(kAttention, kNoFillDate);
    writeDate(f, "QRLabel7", "QRLabel8", "QRLabel9", fill);
    writeDate(f, "QRLabel50", "QRLabel51", "QRLabel52", col(data.form, "PROTOK_DATE").toDate());
    // Four places, so protocol 57 prints as 0057. An absent number leaves the boxes empty, where a
    // conversion of NULL would have printed 0000.
    const QVariant protocol = col(data.form, "PROTOK_NUM");
    set("QRLabel49", protocol.isNull() ? QString() : SpaceOut1(padded(QString::number(protocol.toInt()), 4)));

    const QVariantMap& p = data.patient;
    const QVariant book = col(p, "RP_BOOK_NUM");
    set("QRLabel10", empty(book) ? QString() : SpaceOut1(book.toString().trimmed()));
    set("QRLabel40", patientNames(p));
    set("QRLabel43", col(p, "TOWN").toString());

    const QVariant egn = col(p, "EGN");
    set("QRLabel44", empty(egn) ? QString() : SpaceOut1(egn.toString().trimmed()));
    if (complete) {
        // A foreign patient: the identifier in its row instead of boxes, the country code in place of "B G".
        const QVariant ident = col(p, "IDENT_NUM");
        // The identifier takes precedence: a patient who has both numbers gets the personal number
        // cleared again here.
        if (!empty(ident)) {
            set("QRLabel44", QString());
            set("QRLabelIdentNum1", SpaceOut1(ident.toString().trimmed()));
            f.setEnabled(QStringLiteral("QRLabelIdentNum1"), true);
            // Only the first copy's boxes are switched off here; copyIdentifier() carries that to
            // the others.
            f.setEnabled(receptblanks::identBoxNames(three != nullptr, 0), false);
            const QVariant country = col(p, "COUNTRY_NUM");
            if (!empty(country)) set("QRLabel554", SpaceOut1(country.toString().trimmed()));
        } else {
            set("QRLabelIdentNum1", QString());
        }
    }

    set("QRLabel45", patientAddress(p));

    // Completed years on the fill date; nothing without a personal number, a refusal without a birth date.
    QString age;
    // A patient without a personal number skips the birth date check as well, so the form still
    // prints, without an age.
    if (!empty(egn)) {
        const QDate born = col(p, "BORN_DATE").toDate();
        if (!born.isValid()) {
            ui::showMessage(kAttention, kBadBirthDate);
            // The owner declared above frees the half-filled blank on this way out, and the
            // callers take null as the sign to stop quietly.
            return nullptr;
        }
        if (const auto years = text::completedYears(born, fill)) age = SpaceOut1(QString::number(*years));
    }
    set("QRLabel42", age);
    const QVariant fund = col(p, "LOC_RZOK");
    set("QRLabel3", empty(fund) ? QString() : SpaceOut1(fund.toString().trimmed()));

    const QVariant sheetNum = col(data.sheet, "AMBULATLIST_NUM");
    set("QRLabel35", sheetNum.isNull() ? QString() : SpaceOut1(padded(QString::number(sheetNum.toInt()), 6)));
    if (blank == Blank::PrePrinted)
        writeDate(f, "QRLabel36", "QRLabel37", "QRLabel38", col(data.sheet, "OBSERV_DATA").toDate());

    const QVariantMap& d = data.doctor;
    const QString speciality = specialityText(col(d, "DOCT_CODE"));
    // The same label names mean different things on different blanks: QRLabel37 and QRLabel38 take
    // the speciality here, but the month and year of the examination on the pre-printed blank.
    // Each group must stay under its own condition.
    if (free) {
        set("QRLabel37", speciality);
        set("QRLabel38", speciality);
    } else if (three) {
        set("QRLabel122", speciality);
    }
    const auto spaced = [&](const char* c) {
        const QVariant v = col(d, c);
        return empty(v) ? QString() : SpaceOut1(v.toString().trimmed());
    };
    // The substitute's name is a single field, so it goes into QRLabel46 and QRLabel47 is emptied;
    // the sheet's own doctor fills the two with first and family name.
    if (substituteDoctor) {
        // Each missing detail of the substitute is told; the print goes on with the field empty.
        set("QRLabel53", spaced("ZAM_DOC_UIN"));
        if (empty(col(d, "ZAM_DOC_UIN")))
            ui::showMessage(kAttentionMark, QStringLiteral("Не е въведен УИН на заместващия лекар!"));
        set("QRLabel46", col(d, "SEC_DOCNAME").toString());
        if (empty(col(d, "SEC_DOCNAME")))
            ui::showMessage(kAttentionMark, QStringLiteral("Не е въведено името на заместващия лекар!"));
        set("QRLabel47", QString());
        // Only the pre-printed blank has the doctor's personal number set, so only there is a
        // missing one reported.
        if (blank == Blank::PrePrinted) {
            set("QRLabel6", spaced("ZAM_DOC_EGN"));
            if (empty(col(d, "ZAM_DOC_EGN")))
                ui::showMessage(kAttentionMark, QStringLiteral("Не е въведено ЕГН-то на заместващия лекар!"));
        }
    } else {
        set("QRLabel53", spaced("UNIC_DOC_ID"));
        set("QRLabel46", col(d, "FIRST_NAME").toString());
        set("QRLabel47", col(d, "FAMILI_NAME").toString());
        if (blank == Blank::PrePrinted) set("QRLabel6", spaced("PROFF_EGN"));
    }
    set("QRLabel48", col(d, "PHONE").toString());
    set("QRLabel5", spaced("REG_PROFF_NUM"));

    // Runs for all three lines, used or not: an absent drug gives empty texts, which clear that
    // line's labels.
    for (int k = 0; k < 3; ++k) fillDrug(f, k + 1, data.drugs[k]);
    samplemark::show(f, samplemark::anySample(data.drugs));

    // The copies are made only now, when the first one is complete. The identifier follows because
    // it changes labels of the copies, which the struck-out slots come after.
    if (free) {
        free->CopyRep();
        copyIdentifier(f, false, 2);
        free->strikeOutEmptySlots();
    } else if (three) {
        three->CopyRep3();
        copyIdentifier(f, true, 3);
        three->strikeOutEmptySlots();
    }
    // The form is moved out of its blank, whose owner is destroyed on return. The reference f must
    // not be used after this line.
    return std::make_unique<report::ReportForm>(std::move(f));
}

namespace {

// Reads and fills; null when the print stops (told to the user).
std::unique_ptr<report::ReportForm> filledForWindow(TMDIChild& window, int slot, Blank blank)
{
    const auto& s = AmbSheet::kPrescriptionSlots[slot - 1];
    SlotData data;
    try {
        // Only the read stands under the catch. Messages about missing data come from fillForm()
        // and are not taken for database errors.
        data = read(window.dataModule().SanvoroDB, window.sheetId(), slot);
    } catch (const db::DbError& e) {
        ui::showMessage(kAttention, QStringLiteral("Рецептата не може да бъде прочетена от базата данни!\n%1")
                                        .arg(e.message()));
        return nullptr;
    }
    // The number is taken from the window's field, not from the records read. Both print functions
    // therefore pass that field to sheetStored() before they come here.
    return fillForm(data, blank, window.fieldValue(QLatin1String(s.number)).toString(), CommonVar.SubstituteDoctor);
}

}  // namespace

void printThreeMonth(TMDIChild& window, int slot)
{
    const auto& s = AmbSheet::kPrescriptionSlots[slot - 1];
    DocumentPrint print(window, DocKind::Recept);
    if (!print.sheetStored(kMustSave, {QLatin1String(s.link), QLatin1String(s.number)})) return;
    std::unique_ptr<report::ReportForm> form = filledForWindow(window, slot, Blank::ThreeMonth);
    // Filling may have shown messages, and the window can be closed in the meantime, so it is
    // checked again before the form is placed.
    if (!form || !print.windowAlive()) return;
    print.place(*form);
    print.print(*form, 2);
}

void printSlot(TMDIChild& window, int slot)
{
    const auto& s = AmbSheet::kPrescriptionSlots[slot - 1];
    const QVariant link = window.fieldValue(QLatin1String(s.link));
    // Tested before the stored check, so an empty slot gets its own message and not the request to
    // save the sheet.
    if (link.isNull()) {
        ui::showMessage(kAttention, emptySlotMessage(slot));
        return;
    }
    DocumentPrint print(window, DocKind::Recept);
    if (!print.sheetStored(kMustSave, {QLatin1String(s.link), QLatin1String(s.number)})) return;
    QVariant kind;
    try {
        // The kind comes from the stored prescription, as it decides the blank whatever the
        // settings say.
        kind = db::scalar(window.dataModule().SanvoroDB,
                          QStringLiteral("SELECT MONTH_RECEPT FROM RPFORM WHERE RPFORM_ID = ?"), {link});
    } catch (const db::DbError& e) {
        ui::showMessage(kAttention, QStringLiteral("Рецептата не може да бъде прочетена от базата данни!\n%1")
                                        .arg(e.message()));
        return;
    }
    // Takes precedence over the RpFullForm setting. The called function makes its own
    // DocumentPrint and repeats the stored check.
    if (isThreeMonth(kind)) {
        printThreeMonth(window, slot);
        return;
    }
    if (CommonVar.RpFullForm) {
        std::unique_ptr<report::ReportForm> form = filledForWindow(window, slot, Blank::PlainPaper);
        if (!form || !print.windowAlive()) return;
        print.place(*form);
        print.print(*form, 1);  // the plain-paper blank always prints at once
        return;
    }
    // A preview already open is closed; the next click prints.
    if (report::ReportPainter::closePreview()) return;
    // Reached only when no preview was open, so the click that closes one reads nothing from the
    // database.
    std::unique_ptr<report::ReportForm> form = filledForWindow(window, slot, Blank::PrePrinted);
    if (!form || !print.windowAlive()) return;
    print.place(*form);
    // Of the three blanks only this one follows the DirectPrint setting; the other two call
    // print().
    print.output(*form, CommonVar.DirectPrint);
}

void registerTestPrints()
{
    // The functions that supply the blanks are registered by address, so no blank is built until
    // one is asked for.
    testprints::registerBlank(DocKind::Recept, &TReceptFreeReport::blank, testprints::Output::Print);
    testprints::registerBlank(DocKind::Green, &TGreenReport::blank, testprints::Output::Preview);
}

}  // namespace quorvel::prescriptionprint
