#pragma once
// The specialist's monthly papers for the fund: the two-page statement ("Спецификация"), the same pages as one doctor's report
// ("ОТЧЕТ"), and the one-page financial report, all on A4. Every print builds its page model afresh from the
// window's texts and the practice data, so nothing of an earlier print (another doctor's contract, last month's
// procedures) stays on the paper. Every figure is the grid's text as it stands.

#include <QString>
#include <QVariant>

#include "fundreports/StatementPapers.h"
#include "fundreports/StatementSums.h"
#include "platform/report/ReportForm.h"

namespace quorvel::db {
class Database;
}

namespace quorvel::fundreports {

struct SpecialistPaperData {
    StatementPaperData common;  // practice row, contract, invoice, period, notice tick boxes and texts
    QString delivery;           // the date of handing over, in the short date format
    QString doctorCaption;      // the main window's caption: the name on one doctor's report
    QVariant specialityName;    // DOCTSPEC_NAME of the practice's speciality; null when none was found
    TextGrid grid1, grid2, grid3, grid4;

    // The practice data, the doctor's contract and the speciality's name, read in one read-only transaction.
    void readPractice(db::Database& db, int doctorId);
};

class SpecialistPapers {
public:
    enum class Speciality { Missing, Invalid, Valid };
    // A code is valid when its trimmed text is digits only; a sign, inner blanks or letters make it invalid.
    static Speciality speciality(const SpecialistPaperData& d);
    // The text of the speciality field: code, " /с думи/ " and the name, for an individual or group practice only.
    static QString specialityText(const SpecialistPaperData& d);

    // The statement ("Спецификация"), or with `oneDoctor` the report of one doctor.
    static report::ReportForm statement(const SpecialistPaperData& d, bool oneDoctor);
    static report::ReportForm financial(const SpecialistPaperData& d);
};

}  // namespace quorvel::fundreports
