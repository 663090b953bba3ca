#pragma once
// The prescriptions of one sheet as the monthly report reads them: the nine slots of the sheet, the blank each
// filled slot names, and the blank's drug lines with the drug and the diagnosis they are prescribed for. Read once
// per sheet and shared by the therapy and the prescriptions elements, which each keep their own tags and checks.

#include <QString>
#include <QVariant>
#include <memory>
#include <vector>

#include "fundreports/SheetHeadSection.h"

namespace quorvel::db {
class Database;
class Transaction;
class Query;
}  // namespace quorvel::db

namespace quorvel::fundreports {

// One drug line: every value null when the line, its drug or its diagnosis has no row.
struct ReportDrugLine {
    QVariant pack;      // MEDLIST.PACK, the package text
    QVariant packNum;   // RPMED.PACK_NUM, the number of packages
    QVariant nzokCode;  // MEDLIST.NZOK_COD
    QVariant days;      // RPMED.DAYS
    QVariant mkbCode;   // MKB_CODE.MKB_CODE of the line's diagnosis

    // Packages times the units of one package (the first number in the package text; 1 when it has none, and a
    // drug without a package text counts as one). 64-bit: a large count of large packages never wraps.
    qint64 quantity() const;
};

// A filled slot: its number on the sheet (1 to 9), its prescription number and, when the blank's row exists, its
// kind and its drug lines in the order of their positions (empty positions left out).
struct ReportBlank {
    int slot = 0;
    QVariant number;  // REP_NUM_<slot>
    bool found = false;
    bool threeMonth = false;  // MONTH_RECEPT holds 1
    std::vector<ReportDrugLine> lines;
};

struct SheetPrescriptions {
    std::vector<ReportBlank> blanks;  // the slots whose link is set, in slot order
    bool anyLink() const { return !blanks.empty(); }
};

// Two statements prepared once per run on its transaction, each with its key bound: the blank by its key, the drug
// line by its key joined with its drug and its diagnosis.
class PrescriptionReader {
public:
    PrescriptionReader(db::Database& db, db::Transaction& tra);
    ~PrescriptionReader();
    PrescriptionReader(const PrescriptionReader&) = delete;
    PrescriptionReader& operator=(const PrescriptionReader&) = delete;

    SheetPrescriptions read(const SheetField& sheet);

private:
    ReportDrugLine line(qint64 key);

    std::unique_ptr<db::Query> blank_, line_;
};

}  // namespace quorvel::fundreports
