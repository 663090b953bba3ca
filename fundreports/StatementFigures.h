#pragma once
// The month's counts of the GP's statement and financial report, read in one read-only snapshot so that
// every figure describes the same moment. The counts are gathered first and handed back whole; the window
// writes them into its grids only when every statement has run.

#include <QDate>
#include <map>

namespace quorvel::db {
class Database;
}

namespace quorvel::fundreports {

struct StatementCounts {
    std::map<int, qint64> grid1;  // row of the statement grid -> count (column 1)
    std::map<int, qint64> grid6;  // row of the financial categories grid -> count (column 1)
    qint64 feeCount = 0;          // the user-fee count, rows 1 to 3 of the financial sums grid
};

class StatementFigures {
public:
    explicit StatementFigures(db::Database& db) : db_(db) {}

    // Counts the period from..to (both inclusive; the age bands follow to's month) for the doctor's key.
    // A database error is thrown to the caller with nothing written anywhere.
    StatementCounts count(const QDate& from, const QDate& to, int doctorId);

private:
    db::Database& db_;
};

}  // namespace quorvel::fundreports
