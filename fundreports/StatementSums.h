#pragma once
// "Изчисли": the products and totals of the statement grid and the financial sums, from the cells as they
// stand (the user may have typed over any of them). Money is exact: every product is rounded once to the
// stotinka, and the totals add stotinki.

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
    qint64 money(const QString& cell) const;  // a cell that is not a number counts as 0
    const StatementNumber& n_;
};

}  // namespace quorvel::fundreports
