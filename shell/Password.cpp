#include "shell/Password.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "shell/CommonVarHelpers.h"

namespace quorvel {

TPassword::TPassword(QWidget* parent) : QDialog(parent, Qt::Tool | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("Password"));
    setWindowTitle(QStringLiteral("Идентификация"));
    setModal(false);

    RadioGroup1 = new QGroupBox(QStringLiteral("Изберете лекар"), this);
    RadioGroup1->setObjectName(QStringLiteral("RadioGroup1"));
    RadioGroup1->hide();

    Label1 = new QLabel(QStringLiteral("Потребител"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Label2 = new QLabel(QStringLiteral("Парола"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    MaskEdit1 = new QLineEdit(this);
    MaskEdit1->setObjectName(QStringLiteral("MaskEdit1"));
    MaskEdit1->setEchoMode(QLineEdit::Password);
    BitBtn1 = new QPushButton(QStringLiteral("Вход"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setDefault(true);
    Label1->setBuddy(Edit1);
    Label2->setBuddy(MaskEdit1);

    auto* grid = new QGridLayout;
    grid->addWidget(Label1, 0, 0);
    grid->addWidget(Edit1, 0, 1);
    grid->addWidget(Label2, 1, 0);
    grid->addWidget(MaskEdit1, 1, 1);
    grid->setColumnStretch(1, 1);
    auto* box = new QVBoxLayout(this);
    box->addWidget(RadioGroup1);
    box->addLayout(grid);
    box->addWidget(BitBtn1, 0, Qt::AlignRight);
    setFixedWidth(340);

    SetWindowAlpha(this, 150);
    show();
    if (QScreen* s = screen()) move(s->availableGeometry().center() - rect().center());
}

}  // namespace quorvel
