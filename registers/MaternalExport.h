#pragma once
// The maternal health register in the fund's workbook: the general practitioner's from TWomReg, the specialist's
// from TWomRegSimp (with the birth dates of every woman on request). Sheet 1 holds the doctor's heading and the
// register from row 7, sheet 2 the period's examinations under the maternal programme from row 4; the register
// and examination checks go to the findings board.

#include <QDate>
#include <QString>
#include <QStringList>
#include <vector>

#include "registers/RegisterSheets.h"

namespace quorvel {

class TestCodeLists;

class TBordMessage;

namespace db {
class Database;
}
namespace office {
class WorkbookWriter;
}

namespace registerexports {

enum class MaternalVariant {
    Practitioner,          // TWomReg "Експорт"
    Specialist,            // TWomRegSimp "Експорт"
    SpecialistBirthDates,  // TWomRegSimp "Експорт с датите на раждане"
};

// The template description's name and the output file's prefix of a variant.
QString maternalTemplate(MaternalVariant variant);
QString maternalPrefix(MaternalVariant variant);

// Writes the register rows (sheet 1 from row 7) and the examination rows (sheet 2 from row 4) and returns the
// board's findings in the order they arise: the register's, then the examinations'.
QStringList fillMaternalSheets(office::WorkbookWriter& book, MaternalVariant variant, const QDate& to,
                               const std::vector<registersheets::RegisterEntry>& women,
                               const std::vector<registersheets::ExamRecord>& exams,
                  const TestCodeLists& tests);

}  // namespace registerexports
}  // namespace quorvel
