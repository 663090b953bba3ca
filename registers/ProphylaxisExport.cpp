/*
 * Fills the two sheets of the prophylaxis workbook from lists that are already read; it makes no
 * query of its own. One row counter serves both sheets in turn and moves on only after a row is
 * written. The texts gathered in board while the second sheet is filled are the function's result,
 * and saving the book is left to the caller.
 */
#include "registers/ProphylaxisExport.h"

#include "platform/office/WorkbookWriter.h"
#include "registers/RegisterExport.h"

namespace quorvel::registerexports {

using namespace registersheets;

namespace {

// Joins column and row into a cell name: "A" and 7 give "A7".
QString cellAt(const char* column, int row) { return QString::fromLatin1(column) + QString::number(row); }

}  // namespace

QString prophylaxisTemplate() { return QStringLiteral("prophylaxis"); }
QString prophylaxisPrefix() { return QStringLiteral("PROF_"); }

QStringList fillProphylaxisSheets(office::WorkbookWriter& book, const QDate& to, const std::vector<RegisterEntry>& adults,
                                  const std::vector<ExamRecord>& exams,
                  const TestCodeLists& tests)
{
    QStringList board;

    office::Worksheet& reg = book.sheet(0);
    int row = 7;
    for (const RegisterEntry& p : adults) {
        // A row without a registration date (the view of every adult) counts as registered before any date.
        if (isSet(p.regDate) && p.regDate.toDate() > to) continue;
        // The running number comes from the sheet row, so the first patient in row 7 gets 1. An
        // adult skipped above does not advance row, which keeps the numbers without gaps.
        reg.setText(cellAt("A", row), QString::number(row - 6));
        putCell(reg, cellAt("B", row), p.egn);
        // Column C stays untouched unless egnEnch is 1.
        if (p.egnEnch.toInt() == 1) putCell(reg, cellAt("C", row), p.bornDate);
        reg.setText(cellAt("D", row), joinedName(p.name, p.secondName, p.familyName));
        putCell(reg, cellAt("E", row), p.regMkb);
        putCell(reg, cellAt("F", row), p.regDate);
        putCell(reg, cellAt("G", row), p.unregDate);
        putCell(reg, cellAt("H", row), p.unregReason);
        ++row;
    }

    office::Worksheet& act = book.sheet(1);
    row = 4;
    for (const ExamRecord& e : exams) {
        // Without a personal number, column A stays empty and no finding can be made, but the rest
        // of the row is still written.
        if (isSet(e.egn)) {
            act.setText(cellAt("A", row), e.egn.toString());
            // One line for each such examination, so a patient with two of them appears twice.
            if (!e.registered)
                board << QStringLiteral("Пациент с ЕГН: ") + e.egn.toString() +
                             QStringLiteral(" има профилактичен преглед, но не е включен в регистъра!");
        }
        putCell(act, cellAt("B", row), e.sheetNumber);
        putCell(act, cellAt("C", row), e.date);
        putCell(act, cellAt("D", row), e.mkbCode);
        act.setText(cellAt("E", row), labReferralNumbers(e));
        act.setText(cellAt("F", row), tests.list(labLinks(e)));
        ++row;
    }
    return board;
}

}  // namespace quorvel::registerexports
