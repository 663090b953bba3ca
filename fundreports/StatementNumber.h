#pragma once
// The number texts of the monthly statement grids: counts as whole numbers, money exact in whole stotinki.
// Cells are written and read with the workstation's decimal separator; a cell that does not read as a number
// is absent. Money texts have no thousands separator and no trailing zeros ("12,5", "180", "1234567,89") and
// never lose a stotinka or turn into exponent form, however large the sum.

#include <QString>
#include <QVariant>
#include <optional>

namespace quorvel::fundreports {

class StatementNumber {
public:
    // The workstation's decimal separator unless a test names its own.
    StatementNumber();
    explicit StatementNumber(const QString& decimalPoint);

    const QString& decimalPoint() const { return point_; }

    QString count(qint64 n) const { return QString::number(n); }
    QString money(qint64 stotinki) const;

    // A cell's value in millionths (prices and counts typed with up to six decimals stay exact; further
    // decimals are rounded); nothing when the text is not a plain decimal with our separator.
    std::optional<qint64> micros(const QString& cell) const;
    // The same rounded once to the stotinka.
    std::optional<qint64> stotinki(const QString& cell) const;

    // count × price rounded once to the stotinka (half away from zero), both in millionths.
    static qint64 product(qint64 microsA, qint64 microsB);
    // A money column read exactly from the database ("12.50", db::Query::setExactDecimals) in stotinki;
    // nothing for null.
    static std::optional<qint64> fromDatabase(const QVariant& exactText);

private:
    static std::optional<qint64> parse(const QString& text, const QString& point);
    QString point_;
};

}  // namespace quorvel::fundreports
