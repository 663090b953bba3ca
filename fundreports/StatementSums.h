#pragma once
// "Изчисли": the products and totals of the statement grid and the financial sums, from the cells as they
// stand (the user may have typed over any of them). Products and sums are exact decimals; each result is written
// in the grids' general 7-digit format, and a total adds the cells as they are written.

#include <QList>
#include <QStringList>

#include "fundreports/StatementNumber.h"

namespace quorvel::fundreports {

// A grid's texts by [row][column], row 0 and column 0 included.
using TextGrid = QList<QStringList>;

class StatementSums {
public:
    explicit StatementSums(const StatementNumber& numbers) : n_(numbers) {}

    // grid1: the statement grid (4 columns, 34 rows); grid7: the financial sums grid (4 columns, 4 rows).
    void calculate(TextGrid& grid1, TextGrid& grid7) const;

private:
    Decimal valueOr0(const QString& cell) const;  // a cell that is not a number counts as 0
    const StatementNumber& n_;
};

}  // namespace quorvel::fundreports
