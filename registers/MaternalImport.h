#pragma once
// The maternal register as a workbook holds it (the general practitioner's or the specialist's layout, sheet 1 from
// row 7 down), and its replacing of the register columns of PATIENT.

#include <QDate>
#include <QString>
#include <QStringList>
#include <vector>

namespace quorvel {

namespace db {
class Database;
}
namespace office {
class Workbook;
}

namespace patientregisters {

enum class MaternalLayout { GeneralPractitioner, Specialist };

// One workbook row, each cell as its text.
struct MaternalRow {
    int line = 0;  // the workbook row
    QString egn, mkb, week, included, left, reason;
};

// The rows from 7 down to the first whose column B is empty.
std::vector<MaternalRow> maternalRows(const office::Workbook& book, MaternalLayout layout);

// A date cell's text as a date: dd.mm.yyyy as typed, the date text of an .xls date cell (yyyy-mm-dd) or the day
// number that a date cell of an .xlsx holds. Null for anything else.
QDate readSheetDate(const QString& text);

// Replaces the maternal register of every patient by the rows, in one transaction: a failure anywhere leaves the
// register as it was and throws db::DbError. WOMREG_NAP_NUM and WOMREG_NAP_DATE are not touched. Gives the log
// lines of the rows skipped (each followed by a line of one blank).
QStringList replaceMaternalRegister(db::Database& db, const std::vector<MaternalRow>& rows);

}  // namespace patientregisters
}  // namespace quorvel
