/*
 * Puts up one tool window with two jobs that share a month box: writing the monthly report through
 * MonthReportWriter, and copying the month's insurance-status replies into a folder. The
 * constructor builds the first tab and calls buildStatusTab for the second, then connects the
 * buttons to their handlers. Both handlers run synchronously, take the month from ComboBox1 and
 * the year from CommonVar, and ask database() for the connection at each click. The export folder
 * lives in chosenFolder_, which the drive box, the folder tree and setChosenFolder all write.
 */
#include "fundreports/ElectrReport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QStorageInfo>
#include <QTreeView>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "fundreports/MonthBox.h"
#include "fundreports/MonthPreChecks.h"
#include "fundreports/MonthReport.h"
#include "fundreports/MsgBoard.h"
#include "fundreports/StatusExport.h"
#include "platform/db/DbError.h"
#include "status/HealthStatus.h"
#include "patients/FieldFilters.h"
#include "platform/ui/Messages.h"
#include "platform/ui/NamedWidgets.h"
#include "shell/CommonVar.h"
#include "shell/DataModule1.h"
#include "shell/FormRegistry.h"
#include "shell/MainForm.h"
#include "shell/MainMenu.h"

namespace quorvel::fundreports {

// The widget pointers in the class have no initial value, so nothing may use them before this
// constructor and buildStatusTab have created them.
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

    // Creates BitBtn1, so it has to run before the connects below; it also needs PageControl1 to
    // exist, since it adds its tab there.
    buildStatusTab();

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(Label6, 1);
    bottom->addWidget(BitBtn2);
    // Label6 is hidden most of the time and then takes no room in the row; the fixed policy keeps
    // the button from stretching over the whole width.
    BitBtn2->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* box = new QVBoxLayout(this);
    box->addWidget(PageControl1, 1);
    box->addLayout(bottom);
    resize(520, 440);

    connect(BitBtn4, &QPushButton::clicked, this, [this] { BitBtn4Click(); });
    connect(BitBtn2, &QPushButton::clicked, this, &QWidget::close);
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
}

namespace {

// One entry of DriveComboBox1: the label is shown, the path goes in as item data and is read back
// by showDrive and setChosenFolder.
struct Drive {
    QString label, path;
};

// The places a target folder can be on: the root, the user's home and every mounted removable medium.
QList<Drive> drives()
{
    // The home folder has to stay second, because buildStatusTab preselects index 1. These two
    // entries are present whatever is mounted.
    QList<Drive> list{{QStringLiteral("/"), QStringLiteral("/")},
                      {QStringLiteral("Домашна папка (%1)").arg(QDir::homePath()), QDir::homePath()}};
    for (const QStorageInfo& v : QStorageInfo::mountedVolumes()) {
        const QString root = v.rootPath();
        if (!v.isValid() || !v.isReady()) continue;
        // The trailing slash in each prefix admits only what is mounted below these folders:
        // "/mnt/usb" is listed, while "/mnt" itself or "/boot" is not.
        if (!root.startsWith(QLatin1String("/media/")) && !root.startsWith(QLatin1String("/run/media/")) &&
            !root.startsWith(QLatin1String("/mnt/")))
            continue;
        const QString name = v.displayName().isEmpty() ? root : v.displayName();
        list.push_back({QStringLiteral("%1 (%2)").arg(name, root), root});
    }
    return list;
}

}  // namespace

void TElectrReport::buildStatusTab()
{
    TabSheet2 = new QWidget;
    TabSheet2->setObjectName(QStringLiteral("TabSheet2"));
    PageControl1->addTab(TabSheet2, QStringLiteral("Осигурителен статус"));

    Label2 = new QLabel(QStringLiteral("Експорт на осигурителния статус на прегледаните пациенти върнат от НАП. "
                                       "Към датата на прегледа."),
                        TabSheet2);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setWordWrap(true);
    DriveComboBox1 = ui::comboBox(TabSheet2, "DriveComboBox1", 30);
    for (const Drive& d : drives()) DriveComboBox1->addItem(d.label, d.path);
    folders_ = new QFileSystemModel(this);
    folders_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
    // Read-only, so that the tree serves for choosing a folder and cannot rename, move or delete
    // one.
    folders_->setReadOnly(true);
    DirectoryListBox1 = new QTreeView(TabSheet2);
    DirectoryListBox1->setObjectName(QStringLiteral("DirectoryListBox1"));
    DirectoryListBox1->setModel(folders_);
    // Column 0 holds the folder name; the further columns of the file model are hidden and the
    // header goes with them.
    for (int c = 1; c < folders_->columnCount(); ++c) DirectoryListBox1->hideColumn(c);
    DirectoryListBox1->header()->hide();
    Label3 = new QLabel(QStringLiteral("папка, в която да бъдат прехвърлени файловете"), TabSheet2);
    Label3->setObjectName(QStringLiteral("Label3"));
    BitBtn1 = ui::button(TabSheet2, "BitBtn1", QStringLiteral("Експорт"));
    Label4 = new QLabel(TabSheet2);
    Label4->setObjectName(QStringLiteral("Label4"));
    Label5 = new QLabel(TabSheet2);
    Label5->setObjectName(QStringLiteral("Label5"));
    Label5->setStyleSheet(QStringLiteral("color: #c00000; font-weight: bold;"));

    auto* tab = new QVBoxLayout(TabSheet2);
    tab->addWidget(Label2);
    tab->addWidget(DriveComboBox1);
    tab->addWidget(DirectoryListBox1, 1);
    auto* run = new QHBoxLayout;
    run->addWidget(Label3, 1);
    run->addWidget(BitBtn1);
    tab->addLayout(run);
    tab->addWidget(Label4);
    tab->addWidget(Label5);

    // Connected only after the box has been filled, so adding the entries does not run showDrive.
    connect(DriveComboBox1, &QComboBox::currentIndexChanged, this, [this](int i) { showDrive(i); });
    // The selection model belongs to the model set above: this connect must follow setModel, and
    // another setModel call would need it made again.
    connect(DirectoryListBox1->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                // An invalid current index, as when the tree loses its current row, leaves the
                // last chosen folder in force.
                if (current.isValid()) chosenFolder_ = folders_->filePath(current);
            });
    // The user's own files are where a workstation can write: the home folder is the first choice.
    DriveComboBox1->setCurrentIndex(1);
}

// Turns the tree to another drive and makes the drive's root the chosen folder, dropping a
// subfolder chosen before. With no entry selected (index -1) the item data is empty and everything
// stays as it was.
void TElectrReport::showDrive(int index)
{
    const QString root = DriveComboBox1->itemData(index).toString();
    if (root.isEmpty()) return;
    // The model is told to load the root first; the view then needs the index of the same path to
    // show only what lies below it.
    folders_->setRootPath(root);
    DirectoryListBox1->setRootIndex(folders_->index(root));
    chosenFolder_ = root;
}

// Selects the drive whose root is the longest one containing the folder, then the folder in the
// tree. With the home folder "/home/ana", the path "/home/ana/out" matches both "/" (length 1) and
// "/home/ana" (length 9), and home wins.
void TElectrReport::setChosenFolder(const QString& folder)
{
    // Makes the path absolute and removes "..", doubled and trailing slashes, since the comparison
    // below is by text: "/mnt/a/../b/" becomes "/mnt/b".
    const QString path = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    int best = -1;
    qsizetype bestLength = -1;
    for (int i = 0; i < DriveComboBox1->count(); ++i) {
        const QString root = DriveComboBox1->itemData(i).toString();
        // The slash is added so that "/home/anabel" does not count as lying under "/home/ana"; the
        // root "/" already ends in one, and "//" would match nothing.
        const bool under = path == root || path.startsWith(root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/'));
        if (under && root.size() > bestLength) {
            best = i;
            bestLength = root.size();
        }
    }
    // The drive comes first, because the change runs showDrive, which resets both the tree's root
    // and chosenFolder_.
    if (best >= 0 && best != DriveComboBox1->currentIndex()) DriveComboBox1->setCurrentIndex(best);
    const QModelIndex index = folders_->index(path);
    if (index.isValid()) {
        DirectoryListBox1->setCurrentIndex(index);
        DirectoryListBox1->scrollTo(index);
    }
    // Assigned last, over whatever showDrive and the tree's signal stored on the way. A path the
    // model does not find is kept too, only without a row selected in the tree.
    chosenFolder_ = path;
}

// Runs in three steps: the month and connection are checked, the reply names are read from the
// database, and the files are copied. Label5 carries the state and Label4 the file in hand.
void TElectrReport::BitBtn1Click()
{
    const QString begun = QStringLiteral("Експорта започна! Моля, изчакайте!");
    const QString done = QStringLiteral("Експорта приключи!");
    const QString failed = QStringLiteral("Експорта приключи с грешки!");
    Label5->setText(begun);
    // The handler holds the event loop until it returns, so the text would not appear in time
    // without a direct repaint; the same goes for Label4 during the copying.
    Label5->repaint();
    const int chosen = chosenMonth(ComboBox1);
    if (chosen == 0) {
        ui::showMessage(QStringLiteral("Внимание!"),
                        QStringLiteral("Не е избран месецът, за който ще се експортира осигурителният статус!"));
        Label5->setText(done);
        return;
    }
    db::Database* db = database();
    if (!db || !db->isConnected()) {
        Label5->setText(failed);
        ui::showMessage(QStringLiteral("Внимание!"), QStringLiteral("Няма връзка с базата данни!"));
        return;
    }
    QStringList names;
    try {
        // Only this reading is guarded against DbError; files that could not be copied come back
        // by name in the result instead of as an exception.
        names = StatusExport::replyNames(*db, ReportMonth::of(chosen, CommonVar.CurrentYear));
    } catch (const db::DbError& e) {
        Label5->setText(failed);
        ui::showMessage(QStringLiteral("Внимание!"), QStringLiteral("Прегледите на месеца не бяха прочетени!\n%1").arg(e.message()));
        return;
    }
    const StatusExportResult result =
        StatusExport::copyReplies(names, online::replyFolder(), chosenFolder_, chosen, [this](const QString& name) {
            Label4->setText(name);
            Label4->repaint();
        });
    Label4->clear();
    if (result.ok()) {
        Label5->setText(done);
        return;
    }
    Label5->setText(failed);
    ui::showMessage(QStringLiteral("Внимание!"),
                    QStringLiteral("Не бяха копирани файловете: ") + result.notCopied.join(QStringLiteral(", ")));
}

// A database given through setDatabase wins; otherwise the main window's data module is asked. It
// is looked up anew at each call and is null while the window or the module is missing, so callers
// test it.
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

// The chooseReportFile hook, when set, replaces the dialog entirely. In the dialog a name typed
// without an extension gets "xml", so "may" becomes "may.xml"; cancelling gives an empty string.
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

// Label6 is the notice that processing is unfinished. It is shown before the work starts and
// hidden on each way out except Stopped. The board may be null, so each direct use of it is
// guarded.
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

    MonthReportWriter writer(*db, findings);
    writer.setDuplicateTestCheck(CheckBox1->isChecked());
    // The writer proposes the file name and gets the path back through askForFile, so the dialog
    // opens in the middle of the run.
    const auto outcome = writer.run(month, CommonVar.DoctorId, [this](const QString& name) { return askForFile(name); });
    if (outcome == MonthReportWriter::Outcome::Stopped) {
        // The run did not finish: the red notice stays until a run does.
        ui::showMessage(QStringLiteral("Внимание!"), MonthPreChecks::sheetWithoutNumberMessage());
        return;
    }
    if (outcome == MonthReportWriter::Outcome::Failed) {
        Label6->hide();
        ui::showMessage(QStringLiteral("Грешка"), QStringLiteral("Отчетът не е съставен!\n%1").arg(writer.error()));
        return;
    }
    // Reached only when the outcome is neither Stopped nor Failed; the findings are flushed before
    // the closing lines are appended to the board.
    findings.flush();
    if (outcome == MonthReportWriter::Outcome::Written && msgBoard) {
        msgBoard->appendCritical(QStringLiteral("Обработката е приключила! Брой листи: %1").arg(writer.sheetCount()));
        // The file the doctor chose is not where the report went: he is told where it is, and why.
        const QFileInfo chosen(writer.chosenPath()), written(writer.writtenPath());
        // Absolute paths are compared, so a relative and a full spelling of the same file do not
        // count as two places.
        if (written.absoluteFilePath() != chosen.absoluteFilePath())
            msgBoard->appendCritical(QStringLiteral("Отчетът съдържа критични грешки: записан е като „%1“ в папката "
                                                    "„%2“, а не като избрания „%3“. Поправете грешките и съставете "
                                                    "отчета отново.")
                                         .arg(written.fileName(), QDir::toNativeSeparators(written.absolutePath()),
                                              chosen.fileName()));
        msgBoard->showBoard();
    }
    Label6->hide();
}

void TElectrReport::showReport()
{
    auto* window = FormRegistry::instance().get<TElectrReport>(QStringLiteral("ElectrReport"));
    if (!window) return;
    // Centred only when it was hidden, so a window already open stays where the user moved it; the
    // calls below then bring it to the front.
    if (!window->isVisible()) centreOnMainWindow(window);
    window->show();
    window->raise();
    window->activateWindow();
}

}  // namespace quorvel::fundreports
