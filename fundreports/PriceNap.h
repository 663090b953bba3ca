#pragma once
// The monitor "Направления за МДД/СИМП/ВСД": per regulatory referral standard of the contract's period the value
// set, the amount used and the remainder, and the main window's warning "Превишен рег. стандарт" while any
// remainder is below nought. Created once at start and hidden until shown; it recomputes when shown and after a
// switch to another doctor's database (seams::RegStand), never at log-in.

#include <QWidget>
#include <array>
#include <optional>

#include "fundreports/StatementNumber.h"

class QLabel;

namespace quorvel::fundreports {

class TPriceNap : public QWidget {
    Q_OBJECT
public:
    explicit TPriceNap(QWidget* parent = nullptr);

    // Recomputes every used amount and remainder from the main database, and shows or hides the main window's
    // warning. Works the same whether the window is visible or not.
    void RegStand();

    struct Row {
        const char* column;  // the standard's COMMONDATA column
        bool money;
        QLabel* standard;    // the value set, as the settings hold it
        QLabel* used;
        QLabel* remainder;
    };
    std::array<Row, 11> rows;
    QLabel *periodBegin, *periodEnd;

protected:
    void showEvent(QShowEvent* e) override;

private:
    StatementNumber numbers_;
    bool placed_ = false;
};

}  // namespace quorvel::fundreports
