#include "fundreports/StatementSums.h"

namespace quorvel::fundreports {

qint64 StatementSums::money(const QString& cell) const { return n_.stotinki(cell).value_or(0); }

void StatementSums::calculate(TextGrid& g, TextGrid& g7) const
{
    for (int r = 2; r <= 33 && r < g.size(); ++r) {
        const auto count = n_.micros(g[r].value(1));
        const auto price = n_.micros(g[r].value(2));
        if (count && price) g[r][3] = n_.money(StatementNumber::product(*count, *price));
    }
    // Rows 31 and 32 carry their amounts in the price column.
    g[31][3] = g[31].value(2);
    g[32][3] = g[32].value(2);

    auto sum = [&](std::initializer_list<int> rows) {
        qint64 s = 0;
        for (int r : rows) s += money(g[r].value(3));
        return s;
    };
    g[10][3] = n_.money(sum({2, 7, 8, 9}));
    g[19][3] = n_.money(sum({13, 15, 16, 17, 18}));
    g[33][3] = n_.money(sum({10, 19, 22, 25, 26, 27, 28, 29, 30, 31}));

    for (int r = 1; r <= 3 && r < g7.size(); ++r) {
        const qint64 count = n_.micros(g7[r].value(1)).value_or(0);
        const qint64 price = n_.micros(g7[r].value(2)).value_or(0);
        g7[r][3] = n_.money(StatementNumber::product(count, price));
    }
}

}  // namespace quorvel::fundreports
