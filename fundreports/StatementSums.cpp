/*
 * Fills column 3 of both grids: row products first, then the subtotals in rows 10 and 19, then the
 * grand total in row 33, which reads both subtotals back as written.
 */
#include "fundreports/StatementSums.h"

namespace quorvel::fundreports {

Decimal StatementSums::valueOr0(const QString& cell) const { return n_.value(cell).value_or(Decimal()); }

void StatementSums::calculate(TextGrid& g, TextGrid& g7) const
{
    for (int r = 2; r <= 33 && r < g.size(); ++r) {
        const auto count = n_.value(g[r].value(1));
        const auto price = n_.value(g[r].value(2));
        // An unreadable count or price leaves column 3 as it stands.
        if (!count || !price) continue;
        if (const auto product = StatementNumber::product(*count, *price)) g[r][3] = n_.money(*product);
    }
    // Rows 31 and 32 carry their amounts in the price column.
    g[31][3] = g[31].value(2);
    // Row 32 enters no total below; row 31 does.
    g[32][3] = g[32].value(2);

    auto sum = [&](std::initializer_list<int> rows) {
        Decimal s;
        for (int r : rows) s += valueOr0(g[r].value(3));
        return s;
    };
    g[10][3] = n_.money(sum({2, 7, 8, 9}));
    g[19][3] = n_.money(sum({13, 15, 16, 17, 18}));
    g[33][3] = n_.money(sum({10, 19, 22, 25, 26, 27, 28, 29, 30, 31}));

    for (int r = 1; r <= 3 && r < g7.size(); ++r) {
        // Here an unreadable cell gives 0.
        const auto product = StatementNumber::product(valueOr0(g7[r].value(1)), valueOr0(g7[r].value(2)));
        g7[r][3] = n_.money(product.value_or(Decimal()));
    }
}

}  // namespace quorvel::fundreports
