#pragma once
// The child health register in the fund's workbook, three ways from TRegChild: the specialist's, the general
// practitioner's, and the practitioner's with every child's birth date. Sheet 1 holds the doctor's heading and the
// register from row 7, sheet 2 the period's examinations of children from row 4; the lead-diagnosis check and, for
// the practitioner, the children of the fund outside the register go to the findings board.

#include <QDate>
#include <QString>
#include <QStringList>
#include <vector>

#include "registers/RegisterSheets.h"

namespace quorvel {

class TestCodeLists;

namespace office {
class WorkbookWriter;
}

namespace registerexports {

enum class ChildVariant {
    Specialist,              // "Експорт СИМП"
    Practitioner,            // "Експорт ОПЛ"
    PractitionerBirthDates,  // "Експорт ОПЛ с дати на раждане"
};

QString childTemplate(ChildVariant variant);
QString childPrefix(ChildVariant variant);
// The examinations a variant lists: the specialist's prophylactic ones only, the practitioner's also those
// with an immunisation; of children born from the first day of the period's starting month, working year - 18.
registersheets::ExamSelection childExamSelection(ChildVariant variant, const QDate& from, const QDate& to, int workingYear);
// Whether the variant lists the children of the doctor's fund who are missing from the register.
bool listsMissingChildren(ChildVariant variant);

// Writes the register rows (sheet 1 from row 7) and the examination rows (sheet 2 from row 4); returns the
// lead-diagnosis findings.
QStringList fillChildSheets(office::WorkbookWriter& book, ChildVariant variant, const QDate& to,
                            const std::vector<registersheets::RegisterEntry>& children,
                            const std::vector<registersheets::ExamRecord>& exams,
                  const TestCodeLists& tests);

// The board's lines for the children outside the register (their personal numbers), with the closing advice
// after them; nothing when there are none.
QStringList missingChildrenLines(const QStringList& children);

}  // namespace registerexports
}  // namespace quorvel
