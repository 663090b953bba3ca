#pragma once
// The procedures of a sheet in the monthly report, then its three free texts: up to four procedures with the name
// shown on the sheet, the code from the procedure code list (cut at its first blank) and the count, then the
// anamnesis, the objective condition and, when the sheet has them, the findings. The texts keep their own lines.

#include <QHash>
#include <QVariant>
#include <memory>

#include "fundreports/SheetHeadSection.h"

namespace quorvel::db {
class Database;
class Transaction;
class Query;
}  // namespace quorvel::db

namespace quorvel::fundreports {

// The procedure code list read by key on the run's own transaction, one prepared statement with the key bound.
// The run reads one snapshot, so a key's code is read once and kept for the rest of the run.
class ProcedureLookup {
public:
    ProcedureLookup(db::Database& db, db::Transaction& tra);
    ~ProcedureLookup();
    ProcedureLookup(const ProcedureLookup&) = delete;
    ProcedureLookup& operator=(const ProcedureLookup&) = delete;

    // PROCEDURE_CODE of the key's row as stored; null when the key has no row (or the row no code).
    QVariant code(const QVariant& key);

private:
    std::unique_ptr<db::Query> query_;
    QHash<qint64, QVariant> codes_;
};

class ProcedureSection {
public:
    ProcedureSection(ReportFile& file, ReportFindings& findings, ProcedureLookup& codes);

    // From the first "<Procedure>" to the findings; every line ends with a line break.
    void write(const SheetField& sheet);

private:
    void writeText(const char* tag, const QVariant& value, const char* missing, const QString& tail);

    ReportFile& file_;
    ReportFindings& findings_;
    ProcedureLookup& codes_;
};

}  // namespace quorvel::fundreports
