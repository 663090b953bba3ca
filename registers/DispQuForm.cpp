/*
 * Shows the small window that offers to include a patient in the dispensary register and passes
 * the confirmed data to DispInclusion. offerDispensary() gets the form from the registry, and
 * offer() loads the patient, diagnoses, date and sheet number into it before showing it. The sheet
 * number travels through AmbListNum, which Edit1Change() keeps equal to the edit and
 * BitBtn1Click() reads. Only a successful inclusion or the cancel button's handler closes the
 * window from here.
 */
#include "registers/DispQuForm.h"

#include <QDateEdit>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "patients/FieldFilters.h"
#include "platform/core/Settings.h"
#include "platform/ui/Messages.h"
#include "platform/ui/DateEntry.h"
#include "platform/ui/NamedWidgets.h"
#include "registers/DispInclusion.h"
#include "shell/DataModule1.h"
#include "shell/FormRegistry.h"
#include "shell/MainForm.h"
#include "shell/MainMenu.h"

namespace quorvel {

// A database given here takes precedence over the main window's; with null, database() looks one
// up when it is needed.
TDispQuForm::TDispQuForm(QWidget* parent, db::Database* db)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint), db_(db)
{
    setObjectName(QStringLiteral("DispQuForm"));
    setWindowTitle(QStringLiteral("Данни за диспансеризация"));
    setModal(false);

    Label1 = new QLabel(QStringLiteral("Внимание! "), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setStyleSheet(QStringLiteral("color: #b00000; font-weight: bold;"));
    Label2 = new QLabel(QStringLiteral("Пациента не е включен в диспансерния регистър!"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setStyleSheet(QStringLiteral("font-weight: bold;"));

    auto* group = ui::groupBox(this, "GroupBox1", QStringLiteral("Данни за диспансеризация"));
    DateTimePicker1 = ui::datePicker(group, "DateTimePicker1");
    ui::takePastDatesOnly(DateTimePicker1);
    Edit1 = ui::lineEdit(group, "Edit1", 10);
    auto* dateLabel = new QLabel(QStringLiteral("Дата на включване"), group);
    auto* numberLabel = new QLabel(QStringLiteral("N на амбулаторен лист"), group);
    auto* grid = new QGridLayout(group);
    grid->addWidget(dateLabel, 0, 0);
    grid->addWidget(DateTimePicker1, 0, 1);
    grid->addWidget(numberLabel, 1, 0);
    grid->addWidget(Edit1, 1, 1);

    BitBtn1 = ui::button(this, "BitBtn1", QStringLiteral("Включване"));
    BitBtn2 = ui::button(this, "BitBtn2", QStringLiteral("Отказ"));
    // Enter in the dialog triggers the inclusion unless another auto-default button has the focus.
    BitBtn1->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);

    auto* heading = new QHBoxLayout;
    heading->addWidget(Label1);
    heading->addWidget(Label2, 1);
    auto* box = new QVBoxLayout(this);
    box->addLayout(heading);
    box->addWidget(group);
    box->addLayout(buttons);
    // Ties the window to the layout's size hint, so the user cannot resize it.
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { BitBtn2Click(); });
    // textChanged also fires for setText() and clear() made by code, which textEdited would not;
    // offer() and BitBtn1Click() rely on that to keep AmbListNum current.
    connect(Edit1, &QLineEdit::textChanged, this, [this] { Edit1Change(); });
}

// Null when there is neither an own database nor a main window with its data module, so callers
// must check. The pointer stays owned by its holder.
db::Database* TDispQuForm::database() const
{
    if (db_) return db_;
    TMainForm* main = mainmenu::mainWindow();
    TDataModule1* dm = main ? main->dataModule1() : nullptr;
    return dm ? &dm->SanvoroDB : nullptr;
}

// Sets every input anew, so a form used before for another patient carries nothing over. An
// invalid examination date is replaced by today's. If the sheet number equals the text already in
// the edit, no signal comes, but AmbListNum holds that text already.
void TDispQuForm::offer(const DispensaryOffer& o)
{
    PathId = o.patientId;
    MkbId = o.leadMkbId;
    MkbId2 = o.secondMkbId;
    DateTimePicker1->setDate(o.examinationDate.isValid() ? o.examinationDate : QDate::currentDate());
    Edit1->setText(QString::number(o.sheetNumber));  // copied into AmbListNum by Edit1Change
    centreOnMainWindow(this);
    show();
    raise();
    activateWindow();
}

void TDispQuForm::Edit1Change() { AmbListNum = Edit1->text(); }

void TDispQuForm::BitBtn1Click()
{
    db::Database* db = database();
    if (!db) return;
    DispInclusionRequest request;
    request.patientId = PathId;
    request.mkbId = MkbId;
    request.secondMkbId = MkbId2;
    request.beginDate = DateTimePicker1->date();
    request.sheetNumberText = AmbListNum;
    const DispInclusionOutcome outcome =
        DispInclusion(*db, Settings::number(QString::fromLatin1(Settings::DbLockTimeout), 5)).include(request);
    switch (outcome.result) {
    case DispInclusionOutcome::Result::EmptyNumber:
        return;
    case DispInclusionOutcome::Result::NotWholeNumber:
        // Emptying the edit also empties AmbListNum through Edit1Change(), so a second click
        // without typing ends in EmptyNumber and does nothing.
        Edit1->clear();
        return;
    case DispInclusionOutcome::Result::Failed:
        // Nothing was written; the dialog keeps its inputs for another try.
        ui::showMessage(QStringLiteral("Внимание!"),
                        QStringLiteral("Пациентът не е включен в диспансерния регистър:\n") + outcome.error);
        return;
    case DispInclusionOutcome::Result::Included:
        close();
        return;
    }
}

void TDispQuForm::BitBtn2Click() { close(); }

void offerDispensary(const DispensaryOffer& offer)
{
    auto* form = FormRegistry::instance().get<TDispQuForm>(QStringLiteral("DispQuForm"));
    // Without a form from the registry the offer is dropped silently.
    if (!form) return;
    form->offer(offer);
}

}  // namespace quorvel
