/*
 * Fills the workbook for children's health care: the first sheet lists the registered children,
 * the second their examinations. ChildVariant decides the template, the file prefix, the kind of
 * examination to select and which columns are written. fillChildSheets() returns messages about
 * diagnoses that are not allowed, and missingChildrenLines() words those for children absent from
 * the register.
 */
#include "registers/ChildExport.h"

#include "platform/office/WorkbookWriter.h"
#include "registers/RegisterExport.h"

namespace quorvel::registerexports {

using namespace registersheets;

namespace {

QString cellAt(const char* column, int row) { return QString::fromLatin1(column) + QString::number(row); }

// The lead diagnoses a child's prophylactic or immunisation sheet may carry; compared as whole texts.
bool allowedLeadCode(const QString& code)
{
    static const QStringList allowed = {QStringLiteral("Z00.1"), QStringLiteral("Z00.2"), QStringLiteral("Z00.3"),
                                        QStringLiteral("Z10.8"), QStringLiteral("Z00.8")};
    return allowed.contains(code);
}

}  // namespace

QString childTemplate(ChildVariant variant)
{
    return variant == ChildVariant::Specialist ? QStringLiteral("child_specialist") : QStringLiteral("child_gp");
}

QString childPrefix(ChildVariant variant)
{
    return variant == ChildVariant::Specialist ? QStringLiteral("Child_Spec_") : QStringLiteral("Child_GP_");
}

ExamSelection childExamSelection(ChildVariant variant, const QDate& from, const QDate& to, int workingYear)
{
    ExamSelection s;
    s.kind = variant == ChildVariant::Specialist ? ExamKind::ChildProphylaxis : ExamKind::ChildCare;
    s.from = from;
    s.to = to;
    // Counts back from the working year and takes only the month from the start date: for 2024 and
    // a start of 15 September it gives 1 September 2006. Without a valid start date the month is
    // January.
    s.bornFrom = QDate(workingYear - 18, from.isValid() ? from.month() : 1, 1);
    return s;
}

bool listsMissingChildren(ChildVariant variant) { return variant != ChildVariant::Specialist; }

QStringList fillChildSheets(office::WorkbookWriter& book, ChildVariant variant, const QDate& to,
                            const std::vector<RegisterEntry>& children, const std::vector<ExamRecord>& exams,
                  const TestCodeLists& tests)
{
    const bool specialist = variant == ChildVariant::Specialist;
    const bool everyone = variant == ChildVariant::PractitionerBirthDates;
    QStringList board;

    office::Worksheet& reg = book.sheet(0);
    int row = 7;
    for (const RegisterEntry& c : children) {
        // A child registered after the end of the period is left out; one registered on its last
        // day, or without a date, stays. The row does not advance, so no gap appears.
        if (isSet(c.regDate) && c.regDate.toDate() > to) continue;
        // The running number follows from the row: row 7 is number 1.
        reg.setText(cellAt("A", row), QString::number(row - 6));
        putCell(reg, cellAt("B", row), c.egn);
        // Outside the variant that gives everyone's birth date, it is written only where egnEnch
        // is 1.
        if (everyone || c.egnEnch.toInt() == 1) putCell(reg, cellAt("C", row), c.bornDate);
        reg.setText(cellAt("D", row), joinedName(c.name, c.secondName, c.familyName));
        putCell(reg, cellAt("E", row), c.regMkb);
        putCell(reg, cellAt("F", row), c.regDate);
        putCell(reg, cellAt("G", row), c.unregDate);
        putCell(reg, cellAt("H", row), c.unregReason);
        if (!specialist) {
            putCell(reg, cellAt("I", row), c.napNum);
            putCell(reg, cellAt("J", row), c.napDate);
        }
        ++row;
    }

    office::Worksheet& act = book.sheet(1);
    row = 4;
    for (const ExamRecord& e : exams) {
        putCell(act, cellAt("A", row), e.egn);
        putCell(act, cellAt("B", row), e.sheetNumber);
        putCell(act, cellAt("C", row), e.date);
        putCell(act, cellAt("D", row), e.mkbCode);
        // The examination stays in the sheet either way; this only adds a message. Without a sheet
        // number there is nothing to name in it, so none is made.
        if (isSet(e.mkbCode) && !allowedLeadCode(e.mkbCode.toString()) && isSet(e.sheetNumber))
            board << QStringLiteral("Използван е непозволен МКБ код в амб. лист N: ") + exportText(e.sheetNumber);
        // The test codes go to column E for a specialist and to G otherwise, where F holds the
        // immunisations and E is left untouched.
        if (specialist) {
            act.setText(cellAt("E", row), tests.list(labLinks(e)));
        } else {
            act.setText(cellAt("F", row), immunisationCodes(e));
            act.setText(cellAt("G", row), tests.list(labLinks(e)));
        }
        ++row;
    }
    return board;
}

QStringList missingChildrenLines(const QStringList& children)
{
    QStringList lines;
    for (const QString& egn : children)
        lines << QStringLiteral("Пациент с ЕГН: ") + egn + QStringLiteral(" не е включен в регистър детско здравеопазване!");
    // The advice comes once, after all the children: three children give four lines, and none
    // gives an empty list.
    if (!lines.isEmpty())
        lines << QStringLiteral(
            "Можете да включите пациент в регистър детско здравеопазване като извикате личните му данни от "
            "Справки/Пациенти или от Амб. лист и след това в частта регистри попълните датата на включване в регистър "
            "детско здравеопазване.");
    return lines;
}

}  // namespace quorvel::registerexports
