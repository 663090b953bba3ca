#include "fundreports/ElectrReport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "fundreports/MonthBox.h"
#include "fundreports/MonthReport.h"
#include "fundreports/MsgBoard.h"
#include "patients/FieldFilters.h"
#include "platform/ui/Messages.h"
#include "platform/ui/NamedWidgets.h"
#include "shell/CommonVar.h"
#include "shell/DataModule1.h"
#include "shell/FormRegistry.h"
#include "shell/MainForm.h"
#include "shell/MainMenu.h"

namespace quorvel::fundreports {

TElectrReport::TElectrReport(QWidget* parent) : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("ElectrReport"));
    setWindowTitle(QStringLiteral("Електронен отчет"));

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    TabSheet1 = new QWidget;
    TabSheet1->setObjectName(QStringLiteral("TabSheet1"));
    PageControl1->addTab(TabSheet1, QStringLiteral("Електронен отчет"));

    Label1 = new QLabel(QStringLiteral("За месец"), TabSheet1);
    Label1->setObjectName(QStringLiteral("Label1"));
    ComboBox1 = monthBox(TabSheet1);
    CheckBox2 = ui::checkBox(TabSheet1, "CheckBox2", QStringLiteral("Груп. практика предаваща индивид. отчети"));
    CheckBox1 = ui::checkBox(TabSheet1, "CheckBox1", QStringLiteral("Включена проверка за дублирани изследвания"));
    BitBtn4 = ui::button(TabSheet1, "BitBtn4", QStringLiteral("Отчет"));
    BitBtn2 = ui::button(this, "BitBtn2", QStringLiteral("Изход"));
    Label6 = new QLabel(QStringLiteral("Внимание! Обработката не е приключила!"), this);
    Label6->setObjectName(QStringLiteral("Label6"));
    Label6->setStyleSheet(QStringLiteral("color: #c00000; font-weight: bold;"));
    Label6->hide();

    auto* month = new QHBoxLayout;
    month->addWidget(Label1);
    month->addWidget(ComboBox1);
    month->addStretch(1);
    auto* tab = new QVBoxLayout(TabSheet1);
    tab->addLayout(month);
    tab->addWidget(CheckBox2);
    tab->addWidget(CheckBox1);
    tab->addStretch(1);
    auto* run = new QHBoxLayout;
    run->addStretch(1);
    run->addWidget(BitBtn4);
    tab->addLayout(run);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(Label6, 1);
    bottom->addWidget(BitBtn2);
    auto* box = new QVBoxLayout(this);
    box->addWidget(PageControl1, 1);
    box->addLayout(bottom);
    resize(460, 260);

    connect(BitBtn4, &QPushButton::clicked, this, [this] { BitBtn4Click(); });
    connect(BitBtn2, &QPushButton::clicked, this, &QWidget::close);
}

db::Database* TElectrReport::database() const
{
    if (database_) return database_;
    TMainForm* main = mainmenu::mainWindow();
    TDataModule1* dm = main ? main->dataModule1() : nullptr;
    return dm ? &dm->SanvoroDB : nullptr;
}

TMsgBoard* TElectrReport::board() const
{
    return board_ ? board_ : FormRegistry::instance().get<TMsgBoard>(QStringLiteral("MsgBoard"));
}

QString TElectrReport::askForFile(const QString& proposedName)
{
    if (chooseReportFile) return chooseReportFile(proposedName);
    QFileDialog dialog(this);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(QStringLiteral("xml"));
    dialog.selectFile(proposedName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().constFirst();
}

void TElectrReport::BitBtn4Click()
{
    TMsgBoard* msgBoard = board();
    Label6->show();
    repaint();
    if (msgBoard) msgBoard->reset();
    ReportFindings findings(msgBoard);

    const int chosen = chosenMonth(ComboBox1);
    db::Database* db = database();
    if (chosen == 0 || !db || !db->isConnected()) {
        Label6->hide();
        return;
    }
    const ReportMonth month = ReportMonth::of(chosen, CommonVar.CurrentYear);

    // The month's pre-checks run here, before the doctor and the file.

    MonthReportWriter writer(*db, findings);
    const auto outcome = writer.run(month, CommonVar.DoctorId, [this](const QString& name) { return askForFile(name); });
    if (outcome == MonthReportWriter::Outcome::Failed) {
        Label6->hide();
        ui::showMessage(QStringLiteral("Грешка"), QStringLiteral("Отчетът не е съставен!\n%1").arg(writer.error()));
        return;
    }
    if (outcome == MonthReportWriter::Outcome::Written && msgBoard) {
        msgBoard->showBoard();
        msgBoard->appendCritical(QStringLiteral("Обработката е приключила ! Брой листи :%1").arg(writer.sheetCount()));
    }
    Label6->hide();
}

void TElectrReport::showReport()
{
    auto* window = FormRegistry::instance().get<TElectrReport>(QStringLiteral("ElectrReport"));
    if (!window) return;
    if (!window->isVisible()) centreOnMainWindow(window);
    window->show();
    window->raise();
    window->activateWindow();
}

}  // namespace quorvel::fundreports
