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
// register as it was and throws db::DbError. WOMREG_NAP_NUM and WOMREG_NAP_DATE are not touched. A row the database
// could not store as it stands (an unknown number, a date that is none, a text too long, a character the database
// cannot hold in a code or the week, or one without a plain form in the reason) is skipped; a reason with a letter the
// database cannot hold is stored with its plain form ("ü" as "u"). Gives the log lines of the rows skipped and of the
// reasons stored so (each followed by a line of one blank).
QStringList replaceMaternalRegister(db::Database& db, const std::vector<MaternalRow>& rows);

}  // namespace patientregisters
}  // namespace quorvel
