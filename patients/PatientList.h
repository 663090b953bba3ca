#pragma once
// The fund's list of the persons registered with the practice, as the patient-list window holds it: nine texts a
// row (personal number, full name, province, municipality, settlement, address, telephone, fund code, health
// region code). The rows come from the fund's workbook (data from sheet row 5 on) or from cells pasted from a
// spreadsheet in the same column order; before anything is stored the rows are checked, so that no row goes in
// that would fail on the way.

#include <QString>
#include <array>
#include <optional>
#include <vector>

namespace quorvel::office {
class Workbook;
}

namespace quorvel::patients {

enum PatientListColumn {
    ListEgn = 0,
    ListFullName,
    ListOblast,
    ListObshtina,
    ListTown,
    ListStreet,
    ListPhone,
    ListRzok,
    ListRegion,
    PatientListColumnCount
};

using PatientListRow = std::array<QString, PatientListColumnCount>;
using PatientList = std::vector<PatientListRow>;

// The grid's header texts, column by column.
const std::array<QString, PatientListColumnCount>& patientListHeaders();

// A list cell as it is stored: carriage returns, line feeds, double quotes, ampersands, apostrophes, "<" and ">"
// become blanks. (The fund's report files keep their line ends; a list cell must not, since a line end in a name
// or an address would break the row it goes into.)
QString listCellText(const QString& text);

// The personal number in a workbook's cell A: its digits in order, every other character (a blank, a dash) left
// out; empty unless the cell holds exactly ten digits (fewer, more, or two numbers in one cell).
QString listEgnDigits(const QString& cell);

// The personal number of a number cell in the personal-number column that shows fewer than ten digits, or empty.
// A spreadsheet keeps such a number as a number and drops the leading zero of everyone born 2000-2009 (two zeros
// for 2000) unless a format of ten zeros shows it; an .xls file does not even tell the format. The zeros are put
// back only when the ten digits then are a personal number by its own rules (the check digit and a real birth
// date): anything else stays as the sheet shows it, and the check names its row.
QString egnOfNumberCell(const QString& shown);

// The rows of the fund's workbook: sheet rows 5, 6, ... up to the first wholly blank row, each cell as the sheet
// shows it (Workbook::text). The personal number is the ten digits of cell A, or egnOfNumberCell of a number; a
// cell with fewer or more digits, or an empty one in a row that holds anything else, keeps its text (through
// listCellText, trimmed), so that the check names the row. Columns B, D, E, F, G, H (C is not read) give the name to
// the telephone, each through listCellText; the two codes are the doctor's. A cell holding a formula the file keeps no
// result of goes into the grid as "=" and the formula, so that the check names its row; such a row is no blank row, and
// the rows after it are read.
PatientList listFromWorkbook(const office::Workbook& book, const QString& rzok, const QString& region);
// When the sheet holds filled rows after the blank row that ends the list (an .xls file does not tell a formula
// without its result from an empty cell), what the doctor is told about them; empty when it holds none.
QString unreadRowsNotice(const office::Workbook& book);
// Those rows, read as listFromWorkbook reads its own: none of them is placed, and nobody who stands in them is
// unregistered (PatientListImport::run).
PatientList unreadWorkbookRows(const office::Workbook& book, const QString& rzok, const QString& region);

// Cells pasted from a spreadsheet: a tab ends a cell, a line end (CR LF, or LF alone as Linux programs copy)
// ends a row. Cells are taken as they are; a last row without its line end is kept, and columns past the ninth
// are dropped. Empty lines at the end give no row.
PatientList listFromClipboard(const QString& text);

struct ListName {
    QString name, secondName, familyName;
};
// The first three words of a full name in upper case; words end at a single blank (two blanks make an empty
// word), further words are dropped.
ListName splitListName(const QString& fullName);

// A fund or region code as it is stored: one character gets a leading "0", two are stored as they are; any
// other length has no stored form.
std::optional<QString> listCode(const QString& code);

struct ListCheck {
    std::vector<size_t> valid;  // the rows to store, in list order
    std::vector<size_t> bad;    // the rows that cannot be stored, in list order
    QString message;            // each bad row named with what is wrong in it; empty when every row passed
    int validRows() const { return int(valid.size()); }
};
// Every row of the list: no cell a formula without its result ("=" and the formula), the personal number ten
// digits, both codes present and of one or two characters, and no character the database cannot hold in a code, nor
// one without a plain form in a text that is stored (a letter with one is stored in it: PatientListImport). A row with
// a fault does not stop the check: it is named, and the rows after it are checked as well.
// A wholly empty row (a blank line among pasted cells) is no person and is passed over.
ListCheck checkPatientList(const PatientList& rows);

}  // namespace quorvel::patients
