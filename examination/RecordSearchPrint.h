#pragma once
// The printouts of the sheet searches: the list of a search (or of another report shown in the search window) on
// A4 pages, and the word search's lines.

#include "examination/RecordSearch.h"
#include "platform/report/ReportForm.h"

namespace quorvel::recordsearch {

struct PrintColumn {
    GridColumn column;
    double share = 0;  // the column's part of the grid's width (0..1)
};

// Title and column heads on every page, a running number and the columns at their shares of the band, and after
// the last row "Общ брой : " with the total and the signature line.
report::ReportForm listReport(const QString& title, const QString& conditionsText,
                              const std::vector<PrintColumn>& columns, const ResultList& rows, int total);

// One line a row, "number - text", in 10-point type; the first page starts at its third line.
report::ReportForm wordReport(const ResultList& rows);

}  // namespace quorvel::recordsearch
