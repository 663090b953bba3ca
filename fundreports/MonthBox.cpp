/*
 * Builds the editable month box and reads the chosen month back from its text.
 */
#include "fundreports/MonthBox.h"

#include "platform/ui/NamedWidgets.h"

namespace quorvel::fundreports {

QComboBox* monthBox(QWidget* parent)
{
    QComboBox* box = ui::comboBox(parent, "ComboBox1", 14);
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert);
    box->addItems({QStringLiteral("Януари"), QStringLiteral("Февруари"), QStringLiteral("Март"), QStringLiteral("Април"),
                   QStringLiteral("Май"), QStringLiteral("Юни"), QStringLiteral("Юли"), QStringLiteral("Август"),
                   QStringLiteral("Септември"), QStringLiteral("Октомври"), QStringLiteral("Ноември"),
                   QStringLiteral("Декември")});
    // Adding items to an empty box selects the first one, so the choice is cleared again.
    box->setCurrentIndex(-1);
    box->setEditText(QString());
    return box;
}

int chosenMonth(const QComboBox* box)
{
    // The items stand in calendar order: "март" is at index 2 and gives 3, no match is -1 and
    // gives 0.
    return box->findText(box->currentText().trimmed(), Qt::MatchFixedString) + 1;
}

}  // namespace quorvel::fundreports
