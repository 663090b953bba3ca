/*
 * Lets the user change the working year held in CommonVar.CurrentYear. open puts a new window in
 * place of an earlier one, showing it loads the stored year into the box, and only BitBtn2Click
 * writes a year back and passes it to the main window. The event filter sees the box's keys and
 * focus loss before the box does, so a typed year that cannot be taken is kept in refused_ for the
 * message of BitBtn2Click.
 */
#include "shell/CYearForm.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/ui/Messages.h"
#include "platform/ui/Windows.h"
#include "shell/CommonVar.h"
#include "shell/MainForm.h"

namespace quorvel {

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
    // QSpinBox creates this text field itself and owns it; Edit1 only points at it.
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
    // expandedTo takes the larger value in each direction: the width is at least 240 or what the
    // title needs, and the 0 leaves the height to the layout.
    setFixedSize(sizeHint().expandedTo(QSize(std::max(240, ui::widthForTitle(this)), 0)));  // the whole title in sight

    connect(BitBtn1, &QPushButton::clicked, this, &TCYearForm::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TCYearForm::BitBtn2Click);
    UpDown1->installEventFilter(this);
}

bool TCYearForm::eventFilter(QObject* watched, QEvent* e)
{
    if (watched != UpDown1) return false;
    const bool enter = e->type() == QEvent::KeyPress && (static_cast<QKeyEvent*>(e)->key() == Qt::Key_Return ||
                                                          static_cast<QKeyEvent*>(e)->key() == Qt::Key_Enter);
    // On losing the focus the box replaces unacceptable text with a year it can take, so the text
    // is read here first: after typing 1999, refused_ holds "1999" while the box shows a year in
    // range.
    if ((enter || e->type() == QEvent::FocusOut) && !UpDown1->hasAcceptableInput()) refused_ = UpDown1->text();
    if (enter) {
        BitBtn2Click();  // Enter in the box saves, as "Запис", the window's default button, would
        return true;
    }
    return false;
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

// With WA_DeleteOnClose set, closing also frees the window; a year not yet saved is dropped.
void TCYearForm::BitBtn1Click() { close(); }

void TCYearForm::BitBtn2Click()
{
    // The text caught by the filter goes before the box's own, which may have been replaced by
    // now. This branch leaves CurrentYear as it was.
    if (!refused_.isEmpty() || !UpDown1->hasAcceptableInput()) {
        const QString typed = refused_.isEmpty() ? UpDown1->text() : refused_;
        refused_.clear();
        UpDown1->setValue(CommonVar.CurrentYear);
        ui::showMessage(QStringLiteral("Внимание!"),
                        QStringLiteral("Годината „%1“ не може да бъде текуща: изберете година от %2 до %3. "
                                       "Текущата година остава %4.")
                            .arg(typed)
                            .arg(kFirstYear)
                            .arg(kLastYear)
                            .arg(UpDown1->value()));
        return;
    }
    const int year = UpDown1->value();
    // The range 2000 to 2030 fits 16 bits, so the cast loses nothing. The window stays open after
    // saving.
    CommonVar.CurrentYear = static_cast<quint16>(year);
    if (auto* main = qobject_cast<TMainForm*>(parentWidget())) main->showWorkingYear(year);
}

}  // namespace quorvel
