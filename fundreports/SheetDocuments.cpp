/*
 * Turns the columns of one sheet into up to four pieces of the report, in a fixed order: the
 * commission coupon mark, the medical-commission document, the hospitalisation referral and the
 * sick-leave sheet. The coupon mark is written for each sheet, the others only when the sheet
 * calls for them. Values go straight to the report file, while gaps go to the findings as critical
 * messages that share one ending. The writers treat gaps differently: the referral is dropped
 * whole, the other two documents are written without the missing element.
 */
#include "fundreports/SheetDocuments.h"

#include <QDate>

#include "fundreports/DiagnosisSection.h"
#include "fundreports/MonthReport.h"
#include "fundreports/MsgBoard.h"
#include "fundreports/ReportFile.h"

namespace quorvel::fundreports {

namespace {

bool isNull(const QVariant& v) { return !v.isValid() || v.isNull(); }
QVariant col(const SheetField& sheet, const char* name) { return sheet(QString::fromLatin1(name)); }
bool ticked(const SheetField& sheet, const char* name) { return markSet(col(sheet, name)); }
// Has no null test of its own: the callers check first and report the gap, since a null date would
// come out as empty text.
QString isoDate(const QVariant& v) { return v.toDate().toString(QStringLiteral("yyyy-MM-dd")); }

// The sick-leave number and days are whole numbers in this schema where the fund reads text: their decimal
// digits, with nothing added; the pathway number is text as stored.
QString storedText(const QVariant& v) { return v.toString(); }

}  // namespace

SheetDocumentsSection::SheetDocumentsSection(ReportFile& file, ReportFindings& findings, IcdLookup& icd)
    : file_(file), findings_(findings), icd_(icd)
{
}

void SheetDocumentsSection::write(const SheetField& sheet)
{
    // The shared end of the critical messages, naming the patient and the sheet; built once and
    // handed to the three writers.
    const QString tail = patientEgnText(sheet) + QStringLiteral(" и амб. лист N: ") + sheetNumberText(sheet) + QStringLiteral("!");
    file_.element("TalonTELK", ticked(sheet, "TALONTELK") ? QStringLiteral("1") : QStringLiteral("0"));
    writeCommission(sheet, tail);
    writeHospitalisation(sheet, tail);
    writeSickLeave(sheet, tail);
}

// The commission number alone decides whether the document exists; a ticked kind without a number
// writes nothing.
void SheetDocumentsSection::writeCommission(const SheetField& sheet, const QString& tail)
{
    const QVariant number = col(sheet, "LKK_NUM");
    if (isNull(number)) return;
    file_.raw("<LKK>");
    // Pads to at least six digits: 123 becomes "000123", and a longer number is not cut.
    file_.element("NoLKK", QString::number(number.toLongLong()).rightJustified(6, QLatin1Char('0')));
    bool anyMember = false;
    // Empty places are skipped without a message, so codes in the first and third give two
    // elements. Only a commission with no member at all is a finding.
    for (const char* member : {"LKK_SIMP_1", "LKK_SIMP_2", "LKK_SIMP_3", "LKK_SIMP_4", "LKK_SIMP_5"}) {
        const QVariant code = col(sheet, member);
        if (isNull(code)) continue;
        anyMember = true;
        file_.element("CodeSpec", code.toString());
    }
    if (!anyMember) findings_.critical(QStringLiteral("Липсва код на специалист в ЛКК за пациент с ЕГН: ") + tail);
    // The first ticked box names the kind; further ticks do not change it.
    const char* type = ticked(sheet, "PREPARELKK")      ? "64"
                       : ticked(sheet, "LKK")           ? "62"
                       : ticked(sheet, "REQUESTLKK")    ? "63"
                       : ticked(sheet, "LKK_OSTRO_ZAB") ? "61"
                                                        : nullptr;
    // Without a ticked box the element is left out and reported, but the document is still closed
    // below.
    if (type)
        file_.element("TypeLKK", QString::fromLatin1(type));
    else
        findings_.critical(QStringLiteral("Липсва тип на ЛКК за пациент с ЕГН: ") + tail);
    file_.raw("</LKK>");
}

// Everything the referral needs is fetched before its opening tag, so an early return cannot leave
// a half-written element. The returns also mean that only the first missing value is reported for
// a sheet.
void SheetDocumentsSection::writeHospitalisation(const SheetField& sheet, const QString& tail)
{
    if (!ticked(sheet, "HOSPITALIZ")) return;
    const QVariant path = col(sheet, "CLINIC_PATH");
    if (isNull(path)) {
        findings_.critical(QStringLiteral("Липсва номер на клинична пътека за пациент с ЕГН: ") + tail);
        return;
    }
    const QVariant lead = col(sheet, "LEAD_MKB");
    if (isNull(lead)) {
        findings_.critical(QStringLiteral("Липсва код на водещо заболяване за пациент с ЕГН: ") + tail);
        return;
    }
    const QVariant date = col(sheet, "OBSERV_DATA");
    if (isNull(date)) {
        findings_.critical(QStringLiteral("Липсва дата на амбулаторния лист за пациент с ЕГН: ") + tail);
        return;
    }
    // A key without a code-list row is already reported with the sheet's diagnoses.
    const QVariant code = icd_.find(lead).code;
    if (isNull(code)) return;
    const QString pathText = storedText(path);
    file_.raw("<HospNapr>");
    file_.element("HospMKB", code.toString());
    file_.element("PathNum", pathText);
    // The long number has already been written uncut; the finding is added beside it and the
    // referral is completed.
    if (pathText.size() > 5)
        findings_.critical(QStringLiteral("Код на клинична пътека >5 символа. Грешка! При пациент с ЕГН: ") + tail);
    file_.element("DateNapr", isoDate(date));
    file_.raw("</HospNapr>");
}

// The opening tag comes first and nothing returns after it, so the closing tag is always reached.
// Each missing value is reported by itself: a ticked sheet with every other column empty gives six
// findings and an element with no content.
void SheetDocumentsSection::writeSickLeave(const SheetField& sheet, const QString& tail)
{
    if (!ticked(sheet, "ILL_LIST")) return;
    const auto critical = [&](const char* text) { findings_.critical(QString::fromUtf8(text) + tail); };
    file_.raw("<HList>");
    const QVariant number = col(sheet, "HOSPLIST_NUM");
    if (isNull(number))
        critical("Липсва номер на болничен лист за пациент с ЕГН: ");
    else
        file_.element("NoBl", storedText(number));
    const QVariant days = col(sheet, "NUMHOSP_DAY");
    if (isNull(days))
        critical("Липсва брой дни в болничен лист за пациент с ЕГН: ");
    else
        file_.element("days", storedText(days));
    const QVariant key = col(sheet, "HOSPIT_MKB");
    if (isNull(key)) {
        critical("Липсва заболяване в болничен лист за пациент с ЕГН: ");
    } else {
        // A missing key and a key for which the lookup has no code are separate findings, so the
        // message tells which of the two has to be corrected.
        const QVariant code = icd_.find(key).code;
        if (isNull(code))
            critical("Липсва код за заболяване в болничен лист за пациент с ЕГН: ");
        else
            file_.element("HLMKB", code.toString());
    }
    const QVariant from = col(sheet, "BOLLNICH_OT");
    if (isNull(from))
        critical("Липсва начална дата в болничен лист за пациент с ЕГН: ");
    else
        file_.element("HLFromDate", isoDate(from));
    const QVariant to = col(sheet, "BOLLNICH_DO");
    if (isNull(to))
        critical("Липсва крайна дата в болничен лист за пациент с ЕГН: ");
    else
        file_.element("HLToDate", isoDate(to));
    // Both boxes ticked count as a first sheet.
    if (ticked(sheet, "FIRSTLIST"))
        file_.element("HLtype", QStringLiteral("0"));
    else if (ticked(sheet, "SECONDLIST"))
        file_.element("HLtype", QStringLiteral("1"));
    else
        critical("Липсва тип на болничен лист за пациент с ЕГН: ");
    file_.raw("</HList>");
}

}  // namespace quorvel::fundreports
