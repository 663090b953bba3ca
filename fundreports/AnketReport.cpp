/*
 * Builds the questionnaire-card window in code and ties its buttons to two jobs, the report and
 * the marking of cards. Both jobs look their databases up anew at each press, taking those given
 * through setDatabases before those of the main window's data modules. The report goes from
 * BitBtn2Click, which resets the board, to runReport, which checks the month and the connections,
 * runs InquiryReport, passes its findings to the board and hands a written file on for recoding.
 * The marking asks first, then leaves the work to markAllCardsFull and tells a lock conflict from
 * other database errors.
 */
#include "fundreports/AnketReport.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "fundreports/InquiryReport.h"
#include "fundreports/MonthBox.h"
#include "fundreports/MsgBoard.h"
#include "fundreports/NewPathReport.h"
#include "patients/FieldFilters.h"
#include "platform/db/DbError.h"
#include "platform/ui/Messages.h"
#include "platform/ui/NamedWidgets.h"
#include "shell/CommonVar.h"
#include "shell/DataModule1.h"
#include "shell/DataModule2.h"
#include "shell/FormRegistry.h"
#include "shell/MainForm.h"
#include "shell/MainMenu.h"

namespace quorvel::fundreports {

namespace {

const QString kMarkQuestion = QStringLiteral(
    "Всички анкетни карти без отметка ще бъдат маркирани като напълно попълнени. Продължавате ли?");

// Shows a label for as long as the scope lasts, painted at once (the run blocks the event loop).
class BusyLabel {
public:
    explicit BusyLabel(QLabel* label) : label_(label)
    {
        label_->show();
        label_->repaint();
    }
    // Hiding in the destructor covers each way out of the scope, so the early returns of runReport
    // need no clean-up of their own.
    ~BusyLabel() { label_->hide(); }
    BusyLabel(const BusyLabel&) = delete;
    BusyLabel& operator=(const BusyLabel&) = delete;

private:
    QLabel* label_;
};

}  // namespace

// The widgets get this window as parent and the inner layouts are adopted by addLayout, so Qt
// destroys them with the window and none of the pointers may be deleted elsewhere.
TAnketReport::TAnketReport(QWidget* parent) : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("AnketReport"));
    setWindowTitle(QStringLiteral("Отчет „Анкетна карта“"));

    Label1 = new QLabel(QStringLiteral("За месец"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    ComboBox1 = monthBox(this);
    Label1->setBuddy(ComboBox1);
    BitBtn2 = ui::button(this, "BitBtn2", QStringLiteral("Отчет"));
    BitBtn1 = ui::button(this, "BitBtn1", QStringLiteral("Изход"));
    Label6 = new QLabel(QStringLiteral("Внимание! Обработката не е приключила!"), this);
    Label6->setObjectName(QStringLiteral("Label6"));
    Label6->setStyleSheet(QStringLiteral("color: #e00000; font-weight: bold;"));
    // A child hidden explicitly stays hidden when its window is shown, so the warning appears only
    // once a BusyLabel shows it.
    Label6->hide();
    Label2 = new QLabel(QStringLiteral("Маркиране на всички карти като напълно попълнени"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setWordWrap(true);
    BitBtn3 = ui::button(this, "BitBtn3", QStringLiteral("Напълно попълнени"));

    auto* month = new QHBoxLayout;
    month->addWidget(Label1);
    month->addWidget(ComboBox1, 1);
    month->addWidget(BitBtn2);

    auto* mark = new QHBoxLayout;
    mark->addWidget(Label2, 1);
    mark->addWidget(BitBtn3);

    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(BitBtn1);

    auto* box = new QVBoxLayout(this);
    box->addLayout(month);
    box->addWidget(Label6);
    box->addSpacing(8);
    box->addLayout(mark);
    box->addStretch(1);
    box->addLayout(bottom);
    resize(460, 190);

    connect(BitBtn2, &QPushButton::clicked, this, [this] { BitBtn2Click(); });
    connect(BitBtn3, &QPushButton::clicked, this, [this] { BitBtn3Click(); });
    connect(BitBtn1, &QPushButton::clicked, this, &QWidget::close);
}

// Null when there is neither a given database nor a main window with its data module; runReport
// treats that like a closed connection.
db::Database* TAnketReport::mainDatabase() const
{
    if (main_) return main_;
    TMainForm* main = mainmenu::mainWindow();
    TDataModule1* dm = main ? main->dataModule1() : nullptr;
    return dm ? &dm->SanvoroDB : nullptr;
}

db::Database* TAnketReport::documentsDatabase() const
{
    if (documents_) return documents_;
    TMainForm* main = mainmenu::mainWindow();
    TDataModule2* dm = main ? main->dataModule2() : nullptr;
    if (!dm) return nullptr;
    // One that a server away kept from being attached is attached first.
    db::Database* attached = dm->documents();
    // MDocDatabase is handed back whatever its state, so a non-null result does not mean a usable
    // one: callers test isConnected() as well.
    return attached ? attached : &dm->MDocDatabase;
}

// The result may be null, so each use of the board in a run is guarded.
TMsgBoard* TAnketReport::board() const
{
    return board_ ? board_ : FormRegistry::instance().get<TMsgBoard>(QStringLiteral("MsgBoard"));
}

QString TAnketReport::askForFile(const QString& proposedName)
{
    if (chooseReportFile) return chooseReportFile(proposedName);
    QFileDialog dialog(this);
    dialog.setObjectName(QStringLiteral("SaveDialog1"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // AnyFile lets the user type the name of a file that does not exist yet.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.selectFile(proposedName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().constFirst();
}

// The board is looked up once and passed on, so the reset and the findings reach the same one. The
// reset comes before the checks in runReport and so takes effect even when the run stops at the
// first of them.
void TAnketReport::BitBtn2Click()
{
    BusyLabel busy(Label6);
    TMsgBoard* msgBoard = board();
    if (msgBoard) msgBoard->resetKeepingPaid();
    runReport(msgBoard);
}

void TAnketReport::runReport(TMsgBoard* msgBoard)
{
    const int month = chosenMonth(ComboBox1);
    // Zero means that no month is chosen.
    if (month == 0) return;
    db::Database* main = mainDatabase();
    db::Database* documents = documentsDatabase();
    if (!main || !main->isConnected()) return;
    if (!documents || !documents->isConnected()) {
        ui::showMessage(QStringLiteral("Внимание!"),
                        QStringLiteral("Няма връзка с базата на анкетните карти! Отчетът не е съставен."));
        return;
    }

    // The findings go to the board in one piece after the run: a line at a time costs the list a layout each.
    ReportFindings findings;
    // The findings are declared before the report that is given them: locals are destroyed in
    // reverse order, so they outlive it.
    InquiryReport report(*main, *documents, findings);
    // The save dialog goes in as a callback, so the report decides when to ask and which name to
    // propose; the path comes back through report.path().
    const auto outcome = report.run(CommonVar.CurrentYear, month, CommonVar.DoctorId,
                                    [this](const QString& name) { return askForFile(name); });
    // The findings are posted before the outcome is looked at, so a failed run leaves them on the
    // board too. Critical lines "a" and "b" go over as one text "a\nb", and an empty list makes no
    // call.
    if (msgBoard && !findings.criticalLines().isEmpty())
        msgBoard->appendCritical(findings.criticalLines().join(QLatin1Char('\n')));
    if (msgBoard && !findings.warnings().isEmpty())
        msgBoard->appendWarning(findings.warnings().join(QLatin1Char('\n')));
    if (outcome == InquiryReport::Outcome::Failed) {
        ui::showMessage(QStringLiteral("Грешка"), QStringLiteral("Отчетът не е записан!\n%1").arg(report.error()));
        return;
    }
    if (outcome != InquiryReport::Outcome::Written) return;
    // An empty string counts as success. A recoding error is reported without a return, because
    // the report itself is already written and its findings still have to be shown.
    const QString recodeError = recodeHandOff(report.path());
    if (!recodeError.isEmpty())
        ui::showMessage(QStringLiteral("Внимание!"), kInquiryRecodeError + QStringLiteral("\n") + recodeError);
    if (msgBoard) msgBoard->showBoard();
}

void TAnketReport::BitBtn3Click()
{
    db::Database* documents = documentsDatabase();
    if (!documents || !documents->isConnected()) {
        ui::showMessage(QStringLiteral("Внимание!"), QStringLiteral("Няма връзка с базата на анкетните карти!"));
        return;
    }
    // Asked only after the connection is checked, so nobody confirms a marking that cannot start.
    if (!ui::ask(QStringLiteral("Внимание!"), kMarkQuestion)) return;
    try {
        const int marked = markAllCardsFull(*documents, lockTimeoutSeconds);
        ui::showMessage(QStringLiteral("Информация"),
                        QStringLiteral("Маркирани като напълно попълнени анкетни карти: %1").arg(marked));
    } catch (const db::DbError& e) {
        // The text for a lock conflict promises that not one card was marked. It holds only while
        // markAllCardsFull works as all or nothing; committing card by card would make it false.
        if (e.isLockConflict())
            ui::showMessage(QStringLiteral("Внимание!"),
                            QStringLiteral("Анкетна карта се редактира от друго работно място. Не е маркирана нито една "
                                           "карта. Опитайте отново, когато картата бъде записана."));
        else
            ui::showMessage(QStringLiteral("Грешка"),
                            QStringLiteral("Картите не са маркирани!\n%1").arg(e.message()));
    }
}

void TAnketReport::showReport()
{
    auto* window = FormRegistry::instance().get<TAnketReport>(QStringLiteral("AnketReport"));
    if (!window) return;
    // Centred only when it comes up from hidden, so a window the user has moved stays where it is
    // when the command is chosen again.
    if (!window->isVisible()) centreOnMainWindow(window);
    window->show();
    // show() changes nothing for a window already open; these two calls bring it to the front and
    // ask for the keyboard focus.
    window->raise();
    window->activateWindow();
}

}  // namespace quorvel::fundreports
