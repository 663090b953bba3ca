#include "shell/WizzForm.h"

namespace quorvel {

TWizzForm::TWizzForm(QWidget* parent) : QWidget(parent, Qt::Tool)
{
    setObjectName(QStringLiteral("WizzForm"));
    setWindowTitle(QStringLiteral("Помощ"));
    hide();  // docked and shown after log-in or by the menu command "Помощ"
}

}  // namespace quorvel
