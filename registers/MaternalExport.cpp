/*
 * Fills the first two sheets of an open workbook from register entries and examinations already
 * read, and gathers the findings about them as lines of text. The variant steers the whole run: it
 * picks the template and file prefix, the columns used and the checks applied. Sheet 0 is written
 * first and sheet 1 second, with one row counter restarted between them, and the findings follow
 * that order. The small helpers reduce a record's numbered slots to the text of one cell. Nothing
 * is read from a database here and the workbook is not saved here.
 */
#include "registers/MaternalExport.h"

#include "platform/office/WorkbookWriter.h"
#include "registers/RegisterExport.h"
#include "shell/CommonVarHelpers.h"

namespace quorvel::registerexports {

using namespace registersheets;

namespace {

// Compared as text, so the leading zero counts: a code held as "1" does not match.
const QString kPractitionerSpeciality = QStringLiteral("01");

// Builds a cell address from column letters and a row number: "A" and 7 give "A7".
QString cellAt(const char* column, int row) { return QString::fromLatin1(column) + QString::number(row); }

// The referral for the practitioner's own speciality: the last of slots 1 to 3 with speciality "01" and a number.
QVariant practitionerReferral(const ExamRecord& e)
{
    // Starts as an empty text, so an examination without a matching slot yields an empty cell
    // text.
    QVariant number = QString();
    // The loop does not stop at a match, so a later slot overwrites an earlier one: with "01" in
    // slots 1 and 3, the number of slot 3 is returned.
    for (size_t k = 0; k < 3; ++k)
        if (isSet(e.specialityCodes[k]) && e.specialityCodes[k].toString() == kPractitionerSpeciality &&
            isSet(e.specialistNumbers[k]))
            number = exportText(e.specialistNumbers[k]);
    return number;
}

// The specialist's referrals of slots 1, 2, 5 and 6 with both a speciality and a number: numbers in one text and
// specialities in the other. A later slot is appended after ";" even when no slot came before it, as the fund's
// layout has it.
void specialistReferrals(const ExamRecord& e, QString* numbers, QString* specialities)
{
    // These are indexes from 0, so 4 and 5 are slots 5 and 6. With only index 1 filled, by number
    // 15 and speciality "04", the texts become ";15" and ";04". Both texts grow together, so the
    // n-th number belongs to the n-th speciality.
    for (size_t k : {size_t(0), size_t(1), size_t(4), size_t(5)}) {
        if (!isSet(e.specialityCodes[k]) || !isSet(e.specialistNumbers[k])) continue;
        if (k == 0) {
            *numbers = exportText(e.specialistNumbers[k]);
            *specialities = exportText(e.specialityCodes[k]);
        } else {
            *numbers += QLatin1Char(';') + exportText(e.specialistNumbers[k]);
            *specialities += QLatin1Char(';') + exportText(e.specialityCodes[k]);
        }
    }
}

bool hasMarkedProcedure(const ExamRecord& e)
{
    for (const QVariant& code : e.procedureCodes)
        if (isSet(code) && procedureMarked(code.toString())) return true;
    return false;
}

// Adds the findings for one register entry. The practitioner's variant tests just a code that is
// present and returns early; the other two variants also report a missing code and a missing week.
void registerChecks(MaternalVariant variant, const RegisterEntry& w, QStringList& board)
{
    // The findings name the woman by this number, so an entry without it yields none, though its
    // row is still written.
    if (!isSet(w.egn)) return;
    const QString egn = w.egn.toString();
    const QString wrong = QStringLiteral("Грешно МКБ в регистъра за пациентка с ЕГН:") + egn + QStringLiteral("!");
    if (variant == MaternalVariant::Practitioner) {
        if (isSet(w.regMkb) && !IsCodeInList(2, 15, w.regMkb.toString())) board << wrong;
        return;
    }
    if (isMissing(w.regMkb))
        board << QStringLiteral("Липсва МКБ в регистъра за пациентка с ЕГН:") + egn + QStringLiteral("!");
    if (isSet(w.regMkb) && !IsCodeInList(1, 14, w.regMkb.toString())) board << wrong;
    if (isMissing(w.gestation))
        board << QStringLiteral("Липсва гестационна седмица в регистъра за пациентка с ЕГН:") + egn + QStringLiteral("!");
}

// Used for the specialist's variants; one examination can add both findings.
void examChecks(const ExamRecord& e, QStringList& board)
{
    if (!isSet(e.egn)) return;
    const QString egn = e.egn.toString();
    if (isSet(e.mkbCode) && !e.registeredWithCode)
        board << QStringLiteral("Пациентка с ЕГН:") + egn + QStringLiteral(" и МКБ: ") + e.mkbCode.toString() +
                     QStringLiteral(" не присъства с това МКБ в регистъра, а има извършена дейност по програма майчино "
                                    "здравеопазване!");
    if (isMissing(e.gestationWeek))
        board << QStringLiteral("Липсва гестационна седмица в списъка на дейностите за пациентка с ЕГН:") + egn +
                     QStringLiteral("!");
}

}  // namespace

QString maternalTemplate(MaternalVariant variant)
{
    return variant == MaternalVariant::Practitioner ? QStringLiteral("mother_gp") : QStringLiteral("mother_specialist");
}

QString maternalPrefix(MaternalVariant variant)
{
    return variant == MaternalVariant::Practitioner ? QStringLiteral("Mother_GP_") : QStringLiteral("Mother_Spec_");
}

QStringList fillMaternalSheets(office::WorkbookWriter& book, MaternalVariant variant, const QDate& to,
                               const std::vector<RegisterEntry>& women, const std::vector<ExamRecord>& exams,
                  const TestCodeLists& tests)
{
    const bool gp = variant == MaternalVariant::Practitioner;
    // This variant drops both the date filter and the condition on the birth date column.
    const bool everyone = variant == MaternalVariant::SpecialistBirthDates;
    QStringList board;

    office::Worksheet& reg = book.sheet(0);
    int row = 7;
    for (const RegisterEntry& w : women) {
        // An entry dated after the period's end takes no row or running number and is not checked.
        // One dated on the last day stays, as does one without a date.
        if (!everyone && isSet(w.regDate) && w.regDate.toDate() > to) continue;
        // The running number follows from the row: row 7 gives 1, row 8 gives 2.
        reg.setText(cellAt("A", row), QString::number(row - 6));
        putCell(reg, cellAt("B", row), w.egn);
        if (everyone || w.egnEnch.toInt() == 1) putCell(reg, cellAt("C", row), w.bornDate);
        reg.setText(cellAt("D", row), joinedName(w.name, w.secondName, w.familyName));
        putCell(reg, cellAt("E", row), w.regMkb);
        putCell(reg, cellAt("F", row), w.regDate);
        putCell(reg, cellAt("G", row), w.unregDate);
        putCell(reg, cellAt("H", row), w.unregReason);
        if (gp) {
            putCell(reg, cellAt("I", row), w.napNum);
            putCell(reg, cellAt("J", row), w.napDate);
            putCell(reg, cellAt("K", row), w.gestation);
        } else {
            putCell(reg, cellAt("I", row), w.gestation);
        }
        registerChecks(variant, w, board);
        ++row;
    }

    office::Worksheet& act = book.sheet(1);
    row = 4;
    for (const ExamRecord& e : exams) {
        putCell(act, cellAt("A", row), e.egn);
        putCell(act, cellAt("B", row), e.sheetNumber);
        putCell(act, cellAt("C", row), e.date);
        putCell(act, cellAt("D", row), e.mkbCode);
        if (gp) {
            act.setText(cellAt("E", row), practitionerReferral(e).toString());
            act.setText(cellAt("F", row), tests.list(labLinks(e)));
            putCell(act, cellAt("G", row), e.gestationWeek);
        } else {
            // Declared inside the loop because specialistReferrals appends: texts kept from the
            // previous examination would run into this one.
            QString numbers, specialities;
            specialistReferrals(e, &numbers, &specialities);
            act.setText(cellAt("E", row), numbers);
            act.setText(cellAt("F", row), specialities);
            act.setText(cellAt("G", row), tests.list(labLinks(e)));
            // Without a marked procedure the cell is left untouched.
            if (hasMarkedProcedure(e)) act.setText(cellAt("H", row), QStringLiteral("Да"));
            putCell(act, cellAt("I", row), e.gestationWeek);
            examChecks(e, board);
        }
        ++row;
    }
    return board;
}

}  // namespace quorvel::registerexports
