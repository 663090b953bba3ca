#pragma once
// The month box of the fund's monthly reports: the twelve months by name, none chosen at first, a month may be
// typed as well.

#include <QComboBox>

namespace quorvel::fundreports {

// The box named "ComboBox1" on parent.
QComboBox* monthBox(QWidget* parent);
// The month (1 to 12) the box names; a typed text counts only when it names one of the months (case aside).
// 0 when it names none.
int chosenMonth(const QComboBox* box);

}  // namespace quorvel::fundreports
