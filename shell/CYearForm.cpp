#include "shell/CYearForm.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "platform/ui/Windows.h"
#include "shell/CommonVar.h"
#include "shell/MainForm.h"

namespace quorvel {

namespace {


}  // namespace

TCYearForm::TCYearForm(QWidget* parent) : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("CYearForm"));
    setWindowTitle(QStringLiteral("Текуща година"));
    setAttribute(Qt::WA_DeleteOnClose);

    Label1 = new QLabel(QStringLiteral("Текуща година"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    QFont big = Label1->font();
    big.setBold(true);
    Label1->setFont(big);

    UpDown1 = new QSpinBox(this);
    UpDown1->setObjectName(QStringLiteral("UpDown1"));
    UpDown1->setRange(kFirstYear, kLastYear);
    UpDown1->setWrapping(false);
    UpDown1->setAlignment(Qt::AlignCenter);
    UpDown1->setMinimumWidth(90);
    Edit1 = UpDown1->findChild<QLineEdit*>();
    if (Edit1) Edit1->setObjectName(QStringLiteral("Edit1"));
    Label1->setBuddy(UpDown1);

    BitBtn1 = new QPushButton(QStringLiteral("Изход"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn2 = new QPushButton(QStringLiteral("Запис"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn2->setDefault(true);

    auto* year = new QHBoxLayout;
    year->addWidget(Label1);
    year->addWidget(UpDown1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(BitBtn2);
    buttons->addWidget(BitBtn1);
    auto* box = new QVBoxLayout(this);
    box->addLayout(year);
    box->addSpacing(6);
    box->addLayout(buttons);
    setFixedSize(sizeHint().expandedTo(QSize(240, 0)));

    connect(BitBtn1, &QPushButton::clicked, this, &TCYearForm::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TCYearForm::BitBtn2Click);
}

TCYearForm* TCYearForm::open(QWidget* mainWindow)
{
    ui::freeChildrenNamed(mainWindow, QStringLiteral("CYearForm"));
    auto* form = new TCYearForm(mainWindow);
    form->show();
    ui::centreOver(form, mainWindow);
    return form;
}

void TCYearForm::showEvent(QShowEvent* e)
{
    FormShow();
    QWidget::showEvent(e);
}

// A year outside the range the box offers shows as its nearest end; nothing changes until "Запис".
void TCYearForm::FormShow() { UpDown1->setValue(CommonVar.CurrentYear); }

void TCYearForm::BitBtn1Click() { close(); }

void TCYearForm::BitBtn2Click()
{
    const int year = UpDown1->value();
    CommonVar.CurrentYear = static_cast<quint16>(year);
    if (auto* main = qobject_cast<TMainForm*>(parentWidget())) main->showWorkingYear(year);
}

}  // namespace quorvel
