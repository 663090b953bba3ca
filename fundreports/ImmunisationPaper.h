#pragma once
// The immunisation plan on one Letter page: the practice's identification, the invoice and period of the tab, and
// both grids copied cell by cell as they stand. Every print builds a fresh page model.

#include "fundreports/StatementPapers.h"

namespace quorvel::fundreports {

struct ImmunisationPaperData {
    StatementPaperData practice;  // REPORTDATA, the invoice and the period (short date format)
    TextGrid immunisations;       // the immunisation grid's texts by [row][column]
    TextGrid prophylaxis;         // the prophylaxis grid's texts by [row][column]
};

class ImmunisationPaper {
public:
    static report::ReportForm build(const ImmunisationPaperData& d);
};

}  // namespace quorvel::fundreports
