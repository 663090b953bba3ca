/*
 * Writes two XML elements for one sheet from the same prescriptions, and reports missing or
 * malformed values to the findings as it goes. Each section's write decides whether its element
 * appears at all, opens it, walks the blanks and their drug lines through its own writeEntry, and
 * closes it. A null value leaves its tag out, while a malformed one is reported and still written,
 * so a finding does not stop the output. The sections share the file and the findings by
 * reference, and both must outlive them.
 */
#include "fundreports/PrescriptionSections.h"

#include "fundreports/MonthReport.h"
#include "fundreports/MsgBoard.h"
#include "fundreports/ReportFile.h"
#include "fundreports/ReportText.h"

namespace quorvel::fundreports {

namespace {

// An empty but non-null text counts as present, so an empty drug code is reported for its length
// and not as missing.
bool isNull(const QVariant& v) { return !v.isValid() || v.isNull(); }

// Ends every finding with the patient and the sheet number. The message texts stop after "ЕГН: ",
// so this tail has to begin with the patient's number.
QString sheetTail(const SheetField& sheet)
{
    return patientEgnText(sheet) + QStringLiteral(" и амб. лист N: ") + sheetNumberText(sheet) + QStringLiteral("!");
}

// The largest number of packages that passes without a warning.
constexpr qint64 kPackagesWithoutWarning = 7;
constexpr int kBookNumberWidth = 7;

// The slot's own words in the board lines of the prescriptions element.
struct SlotWords {
    const char* number;
    const char* diagnosis;
    const char* days;
};
// Row order is slot order, since RpSection::writeEntry picks the row by slot number. A new slot
// needs its row at the matching place.
constexpr SlotWords kSlotWords[] = {
    {"Липсва номер на първа рецепта за пациент с ЕГН: ", "Липсва МКБ в първа рецепта за пациент с ЕГН: ",
     "Липсва брой дни в първа рецепта за пациент с ЕГН: "},
    {"Липсва номер на втора рецепта за пациент с ЕГН: ", "Липсва МКБ в втора рецепта за пациент с ЕГН: ",
     "Липсва брой дни във втора рецепта за пациент с ЕГН: "},
    {"Липсва номер на трета рецепта за пациент с ЕГН: ", "Липсва МКБ в трета рецепта за пациент с ЕГН: ",
     "Липсва брой дни в трета рецепта за пациент с ЕГН: "},
    {"Липсва номер на четвърта рецепта за пациент с ЕГН: ", "Липсва МКБ в четвърта рецепта за пациент с ЕГН: ",
     "Липсва брой дни в четвърта рецепта за пациент с ЕГН: "},
    {"Липсва номер на пета рецепта за пациент с ЕГН: ", "Липсва МКБ в пета рецепта за пациент с ЕГН: ",
     "Липсва брой дни в пета рецепта за пациент с ЕГН: "},
    {"Липсва номер на шеста рецепта за пациент с ЕГН: ", "Липсва МКБ в шеста рецепта за пациент с ЕГН: ",
     "Липсва брой дни в шеста рецепта за пациент с ЕГН: "},
    {"Липсва номер на седма рецепта за пациент с ЕГН: ", "Липсва МКБ в седма рецепта за пациент с ЕГН: ",
     "Липсва брой дни в седма рецепта за пациент с ЕГН: "},
    {"Липсва номер на осма рецепта за пациент с ЕГН: ", "Липсва МКБ в осма рецепта за пациент с ЕГН: ",
     "Липсва брой дни в осма рецепта за пациент с ЕГН: "},
    {"Липсва номер на девета рецепта за пациент с ЕГН: ", "Липсва МКБ в девета рецепта за пациент с ЕГН: ",
     "Липсва брой дни в девета рецепта за пациент с ЕГН: "},
};

// Both sections use these four texts, so the same fault reads alike whichever element raised it.
const char kNoDrugCode[] = "Липсва код на лекарство в рецепта за пациент с ЕГН: ";
const char kBadDrugCode[] = "Невалиден код на лекарство (брой символи<>5) в рецепта за пациент с ЕГН: ";
const char kNoQuantity[] = "Липсва количество на лекарство в рецепта за пациент с ЕГН: ";
const char kLargeQuantity[] = "Голямо количество на лекарство в рецепта за пациент с ЕГН: ";

}  // namespace

QString nonReimbursedText(const QString& therapy)
{
    // The search is case-sensitive, so "реимбурсна" in small letters is not a match. A word at the
    // very start gives position 0 and an empty part before it.
    const qsizetype at = therapy.indexOf(QStringLiteral("Реимбурсна"), 0, Qt::CaseSensitive);
    return at < 0 ? QString() : CheckUncorrectSign(therapy.left(at));
}

// ---- Therapy ------------------------------------------------------------------------------------------------

TherapySection::TherapySection(ReportFile& file, ReportFindings& findings) : file_(file), findings_(findings) {}

// A slot link alone is enough to open the element, even when the therapy text is null. If the
// linked blanks have no lines, the element is written without entries.
void TherapySection::write(const SheetField& sheet, const SheetPrescriptions& prescriptions)
{
    const QVariant therapy = sheet(QStringLiteral("TERAPY"));
    if (isNull(therapy) && !prescriptions.anyLink()) return;
    const QString tail = sheetTail(sheet);
    file_.raw("<Therapy>");
    if (!isNull(therapy)) {
        file_.element("Nonreimburce", nonReimbursedText(therapy.toString()));
        file_.lineBreak();
    }
    // A slot whose blank has no row gives nothing here: the prescriptions element reports it once.
    for (const ReportBlank& blank : prescriptions.blanks)
        for (const ReportDrugLine& line : blank.lines) writeEntry(line, tail);
    file_.raw("</Therapy>\r\n");
}

// Writes one drug once, however many months its blank covers; RpSection does the repeating.
void TherapySection::writeEntry(const ReportDrugLine& line, const QString& tail)
{
    const auto critical = [&](const char* text) { findings_.critical(QString::fromUtf8(text) + tail); };
    file_.raw("<Reimbursible>");
    if (isNull(line.nzokCode)) {
        critical(kNoDrugCode);
    } else {
        // A code of the wrong length is reported but still written, so the file shows what was
        // entered.
        if (line.nzokCode.toString().size() != 5) critical(kBadDrugCode);
        file_.element("DrugCode", line.nzokCode.toString());
    }
    if (isNull(line.mkbCode)) {
        critical("Липсва МКБ в рецепта за пациент с ЕГН: ");
    } else {
        // Lengths 3 to 6 pass; 2 and 7 are each reported, and the diagnosis is written either way.
        const qsizetype length = line.mkbCode.toString().size();
        if (length > 6) critical("Невалидно МКБ (брой символи>6) в рецепта за пациент с ЕГН: ");
        if (length < 3) critical("Невалидно МКБ (брой символи<3) в рецепта за пациент с ЕГН: ");
        file_.element("DrugMKB", line.mkbCode.toString());
    }
    if (isNull(line.packNum)) {
        critical(kNoQuantity);
    } else {
        file_.element("Quantity", QString::number(line.quantity()));
        // The limit is checked against the package count, not against the quantity written above:
        // 7 packages pass, 8 give a warning. It is a warning and not a critical finding.
        if (line.packNum.toLongLong() > kPackagesWithoutWarning) findings_.warning(QString::fromUtf8(kLargeQuantity) + tail);
    }
    // Missing days raise no finding here; RpSection reports them with the words of the slot.
    if (!isNull(line.days)) file_.element("Day", QString::number(line.days.toLongLong()));
    file_.raw("</Reimbursible>\r\n");
}

// ---- Prescriptions ------------------------------------------------------------------------------------------

RpSection::RpSection(ReportFile& file, ReportFindings& findings) : file_(file), findings_(findings) {}

// The sheet's mark decides, not the links: without the mark nothing is written or reported, even
// if slots are filled.
void RpSection::write(const SheetField& sheet, const SheetPrescriptions& prescriptions)
{
    if (!markSet(sheet(QStringLiteral("RECEPT_VISIT")))) return;
    const QString tail = sheetTail(sheet);
    file_.raw("<Rp>");
    // Marked but without any link: the contradiction is reported and the element is closed at
    // once, leaving an empty pair of tags.
    if (!prescriptions.anyLink()) {
        findings_.critical(QStringLiteral("Не е попълнена нито една бланка, а е маркирано, че има издадена рецепта за пациент с ЕГН: ") + tail);
        file_.raw("</Rp>");
        return;
    }
    const QVariant book = sheet(QStringLiteral("RCBOOK_NUM"));
    // A null book number is passed over without a finding.
    if (!isNull(book)) {
        const QString number = book.toString();
        // A longer number is written as it stands; the line names any count of digits other than seven.
        if (number.size() != kBookNumberWidth)
            findings_.critical(QStringLiteral("Номера на рецептурната книжка е с брой цифри различен от 7 за пациент с ЕГН: ") + tail);
        // Short numbers are filled with zeros on the left: "12345" becomes "0012345", yet it has
        // already been reported above because its length was 5.
        file_.element("RpBook", number.rightJustified(kBookNumberWidth, QLatin1Char('0')));
        file_.lineBreak();
    }
    for (const ReportBlank& blank : prescriptions.blanks) {
        if (!blank.found) {
            // The slot names a blank that is gone: an issued prescription must not vanish from the report unseen.
            findings_.critical(QStringLiteral("Липсва бланка на рецепта за пациент с ЕГН: ") + tail);
            // The remaining slots are still written.
            continue;
        }
        // A three-month prescription is three prescriptions for the fund: its drugs are listed pass after pass.
        const int passes = blank.threeMonth ? 3 : 1;
        // The pass is the outer loop, so the drugs A and B of a three-month blank come out as A B
        // A B A B. Each pass calls writeEntry anew, so a missing value is raised on every pass as
        // well.
        for (int pass = 0; pass < passes; ++pass)
            for (const ReportDrugLine& line : blank.lines) writeEntry(blank, line, tail);
    }
    file_.raw("</Rp>");
}

void RpSection::writeEntry(const ReportBlank& blank, const ReportDrugLine& line, const QString& tail)
{
    // Slots count from 1, so slot 3 reads row 2. The slot must lie between 1 and 9, the rows of
    // the table.
    const SlotWords& words = kSlotWords[blank.slot - 1];
    const auto critical = [&](const char* text) { findings_.critical(QString::fromUtf8(text) + tail); };
    file_.raw("<RpDrug>");
    // The number belongs to the blank, so its drug lines repeat the same one, and a null number is
    // raised for each line.
    if (isNull(blank.number))
        critical(words.number);
    else
        file_.element("prescNum", QString::number(blank.number.toLongLong()));
    if (isNull(line.nzokCode)) {
        critical(kNoDrugCode);
    } else {
        if (line.nzokCode.toString().size() != 5) critical(kBadDrugCode);
        file_.element("DrugCode", line.nzokCode.toString());
    }
    // Only a missing diagnosis is checked here; its length is checked in TherapySection.
    if (isNull(line.mkbCode))
        critical(words.diagnosis);
    else
        file_.element("DrugMKB", line.mkbCode.toString());
    if (isNull(line.packNum)) {
        critical(kNoQuantity);
    } else {
        file_.element("Quantity", QString::number(line.quantity()));
        if (line.packNum.toLongLong() > kPackagesWithoutWarning) findings_.warning(QString::fromUtf8(kLargeQuantity) + tail);
    }
    // Unlike in the therapy entry, missing days are a critical finding here.
    if (isNull(line.days))
        critical(words.days);
    else
        file_.element("Day", QString::number(line.days.toLongLong()));
    file_.raw("</RpDrug>\r\n");
}

}  // namespace quorvel::fundreports
