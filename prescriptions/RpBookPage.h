#pragma once
// "Рецептурна кн.": the page of the patient's prescription book for the open examination, one row for every drug
// line of its stored prescriptions (slots 1 to 9, lines 1 to 3 of each, in that order) with the prescription's date,
// the diagnosis code, the fund's drug code, the name with its dosage, the form and the packages of the whole
// prescription; shown in the preview on the ambulatory sheet's printer, without offsets.

#include <QString>
#include <QVariant>
#include <memory>
#include <vector>

#include "platform/report/ReportForm.h"

namespace quorvel {

class TMDIChild;

namespace db {
class Database;
}

namespace rpbook {

// One stored drug line of the examination, with what its prescription and its drug say.
struct BookLine {
    int slot = 0;  // 1 to 9
    int line = 0;  // 1 to 3
    QVariant fillDate, monthRecept, packNum, signature, sellName, nzokCod, medForm, mkbCode;
};

struct Book {
    bool registered = false;    // the patient has a prescription-book number (an empty text counts as one)
    std::vector<BookLine> lines;  // read only for a registered book, in slot and line order
};

// The patient's book and the stored sheet's drug lines, in one read-only transaction.
Book read(db::Database& db, int patientId, int sheetId);
// The drug lines alone, in slot and line order.
std::vector<BookLine> readLines(db::Database& db, int sheetId);
// The one statement that reads them: the sheet's key bound to each of its 27 markers.
QString linesStatement();

// The filled page: the rows follow each other without gaps, a line that prints anything takes a row of its own.
// Labels are named "Row<n>Date", "Row<n>Diagnosis", "Row<n>Code", "Row<n>Name", "Row<n>Form", "Row<n>Quantity".
std::unique_ptr<report::ReportForm> fillPage(const std::vector<BookLine>& lines);

// The words of `text` that fit on the first line of a label `widthPx` page pixels wide in the page's font.
QString firstLine(const QString& text, double widthPx);

// The page's geometry in page pixels (96 a inch, 794 x 1123 for A4).
double pxToMm(double px);
inline double rowTopPx(int row) { return 34.0 * row - 8.0; }

// The button "Рецептурна кн.".
void printBook(TMDIChild& window);

extern const QString kNoBook;

}  // namespace rpbook
}  // namespace quorvel
