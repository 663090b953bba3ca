#pragma once
// The GP's monthly papers for the fund: the statement and its inventory ("ОТЧЕТ") on Letter paper, and the
// financial report on user fees on A4. Each print builds its page model afresh from the window's texts and the
// practice data, so nothing of an earlier print (another doctor's contract, a practice kind) stays on the paper.

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include "fundreports/StatementSums.h"
#include "platform/report/ReportForm.h"

namespace quorvel::db {
class Database;
}

namespace quorvel::fundreports {

struct StatementPaperData {
    QVariantMap practice;  // the REPORTDATA row by column name (empty when the practice data were never entered)
    QVariant contract;     // RZOC_CONTRACT of the doctor; null when there is none
    QString invoice;
    QString periodFrom, periodTo;  // already in the workstation's short date format
    bool current = false, debit = false, credit = false;
    QString noticeNumber, noticeDate;
    TextGrid grid1, grid6, grid7;

    // The practice data and the doctor's contract number, read in one read-only transaction.
    void readPractice(db::Database& db, int doctorId);
};

// Shared by the GP's papers: a text at millimetre positions in the papers' font (shrinking to fit), and the practice
// datum of a REPORTDATA column as text (empty when missing).
report::Element& paperText(report::ReportForm& form, const QString& name, double x, double y, double w, double h,
                           const QString& s, double size = 8, bool bold = false,
                           Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter);
// A ruled cell: the frame on its edges, the text a millimetre inside.
report::Element& paperCell(report::ReportForm& form, const QString& name, double x, double y, double w, double h,
                           const QString& s, double size = 8, bool bold = false, Qt::Alignment align = Qt::AlignCenter);
QString practiceValue(const StatementPaperData& d, const char* column);

class StatementPapers {
public:
    // The statement, or with `inventory` the inventory: other title and heading, no practice kind, no box
    // for persons insured in another state.
    static report::ReportForm statement(const StatementPaperData& d, bool inventory);
    static report::ReportForm financial(const StatementPaperData& d);
};

}  // namespace quorvel::fundreports
