/*
 * Lets the user pick a doctor, give a name and password, and move the connection to that doctor's
 * database. open() runs FormShow(), which reads the doctor list anew and makes one radio button
 * per name, its id being the name's index in doctors_. BitBtn1Click() turns that id back into a
 * path, passes it with the name and password to DoctorSwitch and acts on the outcome. The list and
 * the buttons must therefore be rebuilt together, or an id would lead to another doctor's path.
 */
#include "shell/SwitchDBSec.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTimer>
#include <QVBoxLayout>

#include "platform/db/Query.h"
#include "platform/ui/Messages.h"
#include "platform/ui/NamedWidgets.h"
#include "platform/ui/Windows.h"
#include "shell/CommonVar.h"
#include "shell/DataModule1.h"
#include "shell/DataModule2.h"
#include "shell/FormRegistry.h"
#include "shell/MainForm.h"
#include "shell/MainMenu.h"
#include "shell/Seams.h"

namespace quorvel {

TSwitchDBSec::TSwitchDBSec(QWidget* parent, TDataModule1* dm)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint), dm_(dm)
{
    setWindowTitle(QStringLiteral("Избор на лекар"));
    // Stays disabled, and is not shown, until open() enables it.
    setEnabled(false);
    RadioGroup1 = ui::groupBox(this, "RadioGroup1", QStringLiteral("Лекари"));
    listLayout_ = new QVBoxLayout(RadioGroup1);
    Problem = new QLabel(RadioGroup1);
    Problem->setObjectName(QStringLiteral("DoctorChoiceProblem"));
    Problem->setWordWrap(true);
    Problem->setStyleSheet(QStringLiteral("color: #b00000;"));
    Problem->hide();
    listLayout_->addWidget(Problem, 0, Qt::AlignTop);
    buttons_ = new QButtonGroup(this);
    buttons_->setExclusive(true);

    auto* userLabel = new QLabel(QStringLiteral("Потребител"), this);
    Edit1 = ui::lineEdit(this, "Edit1", 60);
    auto* passwordLabel = new QLabel(QStringLiteral("Парола"), this);
    MaskEdit1 = ui::lineEdit(this, "MaskEdit1", 60);
    MaskEdit1->setEchoMode(QLineEdit::Password);
    BitBtn1 = ui::button(this, "BitBtn1", QStringLiteral("Превключване"));
    BitBtn2 = ui::button(this, "BitBtn2", QStringLiteral("Изход"));
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(CloseDelayMs);
    // Single shot, so each start leads to one timeout; starting it again while it runs begins the
    // delay anew.
    Timer1->setSingleShot(true);

    auto* form = new QGridLayout;
    form->addWidget(userLabel, 0, 0);
    form->addWidget(Edit1, 0, 1);
    form->addWidget(passwordLabel, 1, 0);
    form->addWidget(MaskEdit1, 1, 1);
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(BitBtn1);
    row->addWidget(BitBtn2);
    auto* all = new QVBoxLayout(this);
    all->addWidget(RadioGroup1, 1);
    all->addLayout(form);
    all->addLayout(row);
    resize(340, 300);

    connect(BitBtn1, &QPushButton::clicked, this, &TSwitchDBSec::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &QWidget::close);
    // Return in the password field takes the same path as the button, so busy_ guards both.
    connect(MaskEdit1, &QLineEdit::returnPressed, this, &TSwitchDBSec::BitBtn1Click);
    connect(Timer1, &QTimer::timeout, this, &TSwitchDBSec::Timer1Timer);
}

void TSwitchDBSec::open()
{
    setEnabled(true);
    // The list is filled before show(), so the window appears with the current doctors and an
    // empty password.
    FormShow();
    show();
    ui::centreOver(this, mainmenu::mainWindow());
    raise();
    activateWindow();
}

void TSwitchDBSec::FormShow()
{
    // buttons() returns a copy of the list, so removing inside the loop does not disturb it.
    // Deleting a button also takes it out of listLayout_. The earlier choice goes with the
    // buttons: chosen() gives -1 until a doctor is picked again.
    for (QAbstractButton* b : buttons_->buttons()) {
        buttons_->removeButton(b);
        delete b;
    }
    doctors_ = DoctorDatabases::read();
    // When DocName.txt and nastr.txt disagree, the list says why it offers nobody.
    Problem->setText(doctors_.problem);
    Problem->setVisible(!doctors_.problem.isEmpty());
    for (int i = 0; i < doctors_.names.size(); ++i) {
        auto* b = new QRadioButton(doctors_.names.at(i), RadioGroup1);
        b->setObjectName(QStringLiteral("Doctor%1").arg(i));
        listLayout_->addWidget(b);
        // The id is the index in names: the third doctor gets id 2, and BitBtn1Click() asks
        // pathOf(2) for the database.
        buttons_->addButton(b, i);
    }
    // The user who is logged in: the same name must hold in the chosen database.
    MaskEdit1->clear();
    TDataModule1* dm = dataModule();
    if (dm && dm->SanvoroDB.isConnected() && CommonVar.UserId != 0) {
        // Filling in the name is optional: after a database error, or when no name comes back,
        // Edit1 keeps the text it had and the window still opens.
        try {
            const QVariant name = db::scalar(dm->SanvoroDB, QStringLiteral("SELECT USER_NAME FROM USERS WHERE USER_ID = ?"),
                                             {CommonVar.UserId});
            if (name.isValid() && !name.isNull()) Edit1->setText(name.toString().trimmed());
        } catch (const db::DbError&) {
        }
    }
}

TDataModule1* TSwitchDBSec::dataModule() const
{
    // Looked up at each call, so a data module registered after this window was built is still
    // found.
    return dm_ ? dm_ : FormRegistry::instance().get<TDataModule1>(QStringLiteral("DataModule1"));
}

int TSwitchDBSec::chosen() const { return buttons_->checkedId(); }

void TSwitchDBSec::choose(int index)
{
    if (QAbstractButton* b = buttons_->button(index)) b->setChecked(true);
}

void TSwitchDBSec::BitBtn1Click()
{
    const int k = chosen();
    if (k < 0 || busy_) return;
    busy_ = true;
    // Clears busy_ on every way out below, exceptions included. Until then a second press, by
    // button or by Return, ends at the check above.
    const auto done = qScopeGuard([this] { busy_ = false; });
    auto& registry = FormRegistry::instance();
    TDataModule1* dm = dataModule();
    if (!dm) return;
    const QString path = doctors_.pathOf(k);
    if (path.isEmpty()) {
        ui::showMessage(QStringLiteral("Внимание"), DoctorSwitch::kNoConnectionText);
        return;
    }
    DoctorSwitch change(*dm, registry.get<TDataModule2>(QStringLiteral("DataModule2")));
    const DoctorSwitch::Outcome out = change.run(path, Edit1->text(), MaskEdit1->text());
    last_ = out.result;
    // The password is cleared whatever the outcome, so another attempt needs it typed again; the
    // doctor and the user name stay.
    MaskEdit1->clear();
    if (!out.text.isEmpty()) ui::showMessage(out.caption, out.text);
    TMainForm* main = mainmenu::mainWindow();
    if (main && !out.windowCaption.isEmpty()) main->setWindowTitle(out.windowCaption);
    // After a switch the window stays for CloseDelayMs and then closes; without a database it
    // closes at once. Other results leave it open for another attempt.
    switch (out.result) {
    case DoctorSwitch::Result::Switched:
        seams::call(seams::RegStand);
        Timer1->start();
        break;
    case DoctorSwitch::Result::NoDatabase:
        close();
        break;
    default:
        break;
    }
}

void TSwitchDBSec::Timer1Timer()
{
    Timer1->stop();
    close();
}

}  // namespace quorvel
