/*
 * Builds the updates window's tab for the code lists and drives an update from the choice of a
 * file to the writing of the databases. A picked or downloaded file is loaded either into
 * ownList_, when it has the program's own format, or into table_, whose columns the user points
 * out. The preview makes an immutable update of it, previewed_, and runs it over the databases
 * without writing; applying runs the same object over the databases the preview could read. The
 * runs happen in a worker thread that hands progress and outcomes back to the tab. Another file,
 * kind, encoding, column or first row drops previewed_, so a new preview must come before the next
 * apply.
 */
#include "online/CodeListTab.h"

#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTableWidget>
#include <QThread>
#include <QVBoxLayout>

#include "online/UpdateDownload.h"
#include "online/UpdatesForm.h"
#include "platform/core/Folders.h"
#include "platform/ui/CallWait.h"
#include "platform/ui/Messages.h"
#include "platform/ui/NamedWidgets.h"
#include "shell/CommonVar.h"
#include "shell/DatabaseLines.h"
#include "shell/DataModule1.h"
#include "shell/ErrorLog.h"

namespace quorvel {

namespace {

const QString kCodeListCaption = QStringLiteral("Внимание!");
constexpr int kShownRows = 100;      // rows of a file shown for the choice of columns
constexpr int kShownDatabases = 4;   // databases whose counts show without scrolling
constexpr int kStatusLines = 6;      // lines of the status shown before it scrolls

// name may be null for a caption that nothing looks up by its object name. The parent owns the
// label.
QLabel* wrapped(QWidget* parent, const char* name, const QString& text = {})
{
    auto* l = new QLabel(text, parent);
    if (name) l->setObjectName(QString::fromLatin1(name));
    l->setWordWrap(true);
    return l;
}

QString countText(int n) { return QString::number(n); }

// Reads the list on its own attachments and hands what it found to the tab.
class CodeListWorker : public QThread {
public:
    // Shares ownership of the update and keeps its own copy of the paths, so the tab may drop or
    // replace its preview without touching a run under way.
    CodeListWorker(QPointer<CodeListTab> tab, std::shared_ptr<const online::CodeListUpdate> update, QStringList paths, bool write)
        : tab_(std::move(tab)), update_(std::move(update)), paths_(std::move(paths)), write_(write)
    {
    }

protected:
    // Runs in the worker thread, where widgets must not be touched; progress and outcomes
    // therefore go to the tab through ui::afterCalls instead of direct calls.
    void run() override
    {
        // A local copy for the progress lambda, so that it does not capture the thread object.
        QPointer<CodeListTab> tab = tab_;
        const auto outcomes = online::runOverDatabases(*update_, paths_, write_, [tab](int done, int total) {
            // The tab waits for this thread before it goes, so it is alive while the thread runs.
            if (CodeListTab* t = tab.data())
                ui::afterCalls(t, [t, done, total] { t->showProgress(done, total); });
        });
        if (CodeListTab* t = tab_.data()) {
            // Copied because the posted call may run when this thread object is already deleted;
            // for the same reason the lambda captures outcomes by value and not this.
            const bool write = write_;
            ui::afterCalls(t, [t, write, outcomes] { t->workerDone(write, outcomes); });
        }
    }

private:
    QPointer<CodeListTab> tab_;
    std::shared_ptr<const online::CodeListUpdate> update_;
    QStringList paths_;
    bool write_;
};

}  // namespace

// The widgets are built and filled first and connected at the end, so filling the boxes here sets
// off no reading of a file. The closing setBusy(false) gives the buttons their starting state:
// with nothing loaded, preview and apply are off.
CodeListTab::CodeListTab(TUpdatesForm& form) : form_(form)
{
    setObjectName(QStringLiteral("TabSheet9"));

    // The maker's list, announced like the price lists.
    auto* announced = ui::groupBox(this, "CodesBox", QStringLiteral("Списък на диагнозите (МКБ-10) от производителя"));
    auto* grid = new QGridLayout(announced);
    grid->addWidget(wrapped(announced, nullptr, QStringLiteral("Последна публикувана версия на списъка на диагнозите: ")), 0, 0);
    CodesLabel = wrapped(announced, "CodesLabel");
    grid->addWidget(CodesLabel, 0, 1);
    grid->addWidget(wrapped(announced, nullptr, QStringLiteral("Текуща версия /в програмата/ на списъка на диагнозите: ")), 1, 0);
    DBText6 = wrapped(announced, "DBText6");
    grid->addWidget(DBText6, 1, 1);
    grid->addWidget(wrapped(announced, nullptr, QStringLiteral("За подмяна на текущия списък с последния публикуван, натиснете тук >>")),
                    2, 0);
    BitBtn14 = ui::button(announced, "BitBtn14", QStringLiteral("Обнови"));
    grid->addWidget(BitBtn14, 2, 1);
    WaitCodesLabel = wrapped(announced, "WaitCodesLabel");
    WaitCodesLabel->setStyleSheet(QStringLiteral("color: red; font-weight: bold;"));
    WaitCodesLabel->setVisible(false);
    grid->addWidget(WaitCodesLabel, 3, 0, 1, 2);

    // A file of the practice.
    auto* own = ui::groupBox(this, "CodeFileBox", QStringLiteral("Списък от файл"));
    auto* fileGrid = new QGridLayout(own);
    fileGrid->addWidget(wrapped(own, nullptr,
                                QStringLiteral("Файл във формата на програмата (като тези в папката data/codelists), а за "
                                               "МКБ-10 и работна книга (.xls, .xlsx) или текстов файл (UTF-8 или "
                                               "Windows-1251) с кода и наименованието в отделни колони.")),
                        0, 0, 1, 8);
    fileGrid->addWidget(new QLabel(QStringLiteral("Списък:"), own), 1, 0);
    KindBox = ui::comboBox(own, "CodeListKindBox", 30);
    // The enum value is stored as item data, and kind() and setKind() go by that data, so the
    // order of the entries is free to change.
    for (const codelists::KindInfo& k : codelists::kinds()) KindBox->addItem(k.caption, int(k.kind));
    fileGrid->addWidget(KindBox, 1, 1, 1, 2);
    FileButton = ui::button(own, "CodeListFileButton", QStringLiteral("Избери файл..."));
    fileGrid->addWidget(FileButton, 1, 3);
    FileLabel = wrapped(own, "CodeListFileLabel");
    fileGrid->addWidget(FileLabel, 1, 4, 1, 2);
    fileGrid->addWidget(new QLabel(QStringLiteral("Кодиране:"), own), 1, 6);
    EncodingBox = ui::comboBox(own, "CodeListEncodingBox", 14);
    EncodingBox->setToolTip(QStringLiteral("Кодирането, в което е прочетен текстовият файл; изберете другото, ако "
                                           "буквите в таблицата не се четат"));
    for (text::TextEncoding e : {text::TextEncoding::Utf8, text::TextEncoding::Cp1251})
        EncodingBox->addItem(text::encodingName(e), int(e));
    fileGrid->addWidget(EncodingBox, 1, 7);
    fileGrid->addWidget(new QLabel(QStringLiteral("Код в колона:"), own), 2, 0);
    CodeColumnBox = ui::comboBox(own, "CodeColumnBox", 4);
    fileGrid->addWidget(CodeColumnBox, 2, 1);
    fileGrid->addWidget(new QLabel(QStringLiteral("Наименование в колона:"), own), 2, 2);
    NameColumnBox = ui::comboBox(own, "NameColumnBox", 4);
    fileGrid->addWidget(NameColumnBox, 2, 3);
    fileGrid->addWidget(new QLabel(QStringLiteral("Данните започват от ред:"), own), 2, 4);
    FirstRowBox = new QSpinBox(own);
    FirstRowBox->setObjectName(QStringLiteral("FirstRowBox"));
    // Rows are counted from 1, as the user sees them in the table's row headers.
    FirstRowBox->setRange(1, 1000000);
    fileGrid->addWidget(FirstRowBox, 2, 5);
    SheetView = new QTableWidget(own);
    SheetView->setObjectName(QStringLiteral("CodeListSheet"));
    SheetView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    SheetView->setWordWrap(false);
    SheetView->setMinimumHeight(80);
    fileGrid->addWidget(SheetView, 3, 0, 1, 8);

    PreviewButton = ui::button(this, "CodeListPreviewButton", QStringLiteral("Преглед"),
                               QStringLiteral("Показва какво ще се промени във всяка база данни, без да записва"));
    ApplyButton = ui::button(this, "CodeListApplyButton", QStringLiteral("Приложи"),
                             QStringLiteral("Прилага списъка към всяка база данни от nastr.txt"));
    Progress = new QProgressBar(this);
    Progress->setObjectName(QStringLiteral("CodeListProgress"));
    Progress->setVisible(false);
    // The seven columns must match the labels below and the cells that showOutcomes fills by
    // position; that method also rewrites the header of column 5 according to the kind of list.
    CountsView = new QTableWidget(0, 7, this);
    CountsView->setObjectName(QStringLiteral("CodeListCounts"));
    CountsView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    CountsView->setHorizontalHeaderLabels({QStringLiteral("База данни"), QStringLiteral("Нови"), QStringLiteral("Променени"),
                                           QStringLiteral("Неактивни"), QStringLiteral("Извън списъка (остават)"),
                                           QStringLiteral("Нови групи"), QStringLiteral("Бележка")});
    CountsView->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    CountsView->horizontalHeader()->setStretchLastSection(true);
    // A note longer than its column (why a database was left as it was) goes on over the next lines of its row.
    CountsView->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    CountsView->setWordWrap(true);
    // The counts of a practice's databases at a glance: a few doctors' databases without scrolling.
    CountsView->setMinimumHeight(CountsView->horizontalHeader()->sizeHint().height() +
                                 kShownDatabases * CountsView->verticalHeader()->defaultSectionSize() +
                                 CountsView->horizontalScrollBar()->sizeHint().height() + 2 * CountsView->frameWidth());
    StatusLabel = wrapped(this, "CodeListStatus");
    StatusLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    StatusLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // A long status (warnings with examples) scrolls in its place instead of squeezing the counts.
    auto* status = new QScrollArea(this);
    status->setObjectName(QStringLiteral("CodeListStatusArea"));
    status->setWidget(StatusLabel);
    // No stop of Tab: the status is text to read, with nothing to type or choose (the mouse scrolls a long one).
    status->setFocusPolicy(Qt::NoFocus);
    status->setWidgetResizable(true);
    status->setFrameShape(QFrame::NoFrame);
    status->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The area may shrink to two lines of text and grows to kStatusLines at most, in the label's
    // own font; beyond that it scrolls.
    status->setMinimumHeight(2 * StatusLabel->fontMetrics().lineSpacing() + 4);
    status->setMaximumHeight(kStatusLines * StatusLabel->fontMetrics().lineSpacing() + 4);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(PreviewButton);
    buttons->addWidget(ApplyButton);
    buttons->addWidget(Progress, 1);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(announced);
    // The file box takes the spare height, as the table of the file's rows gains most from it.
    layout->addWidget(own, 1);
    layout->addLayout(buttons);
    layout->addWidget(CountsView);
    layout->addWidget(status);

    connect(BitBtn14, &QPushButton::clicked, this, [this] { downloadAnnounced(); });
    connect(FileButton, &QPushButton::clicked, this, [this] { chooseAndLoad(); });
    connect(PreviewButton, &QPushButton::clicked, this, [this] { startPreview(); });
    connect(ApplyButton, &QPushButton::clicked, this, [this] { startApply(); });
    // The kind decides whether a file is parsed as a list or shown as a table, so the same file is
    // read again. version_ is passed along, so that a downloaded list is still known as the
    // announced one afterwards.
    connect(KindBox, &QComboBox::currentIndexChanged, this, [this] {
        if (!path_.isEmpty() && !running()) loadFile(path_, version_);
    });
    // The user's choice of encoding reads the file again in it.
    connect(EncodingBox, &QComboBox::currentIndexChanged, this, [this] {
        if (!path_.isEmpty() && !running()) loadFile(path_, version_, text::TextEncoding(EncodingBox->currentData().toInt()));
    });
    // What was previewed is what "Приложи" writes: another choice needs its own preview.
    for (QComboBox* box : {CodeColumnBox, NameColumnBox})
        connect(box, &QComboBox::currentIndexChanged, this, [this] { forgetPreview(); });
    connect(FirstRowBox, &QSpinBox::valueChanged, this, [this] { forgetPreview(); });
    setBusy(false);
}

CodeListTab::~CodeListTab()
{
    // A worker still running keeps its own copies; it finds the tab gone and reports to nobody.
    if (worker_) worker_->wait();
}

// Hands out a reference, so a caller can put its own function in place of the dialog. The function
// is static and thus shared by all tabs; an empty path from it means that nothing was chosen.
std::function<QString(QWidget*)>& CodeListTab::chooseFile()
{
    static std::function<QString(QWidget*)> choose = [](QWidget* parent) {
        return QFileDialog::getOpenFileName(parent, QStringLiteral("Кодов списък"), QString(),
                                            QStringLiteral("Списъци (*.tsv *.txt *.csv *.xls *.xlsx);;Всички файлове (*)"));
    };
    return choose;
}

codelists::Kind CodeListTab::kind() const { return codelists::Kind(KindBox->currentData().toInt()); }

// Changes the choice without a signal: the connected handler would read the previously loaded file
// again under the new kind, while the caller is about to load another one. A kind that is not in
// the box leaves the choice as it is.
void CodeListTab::setKind(codelists::Kind kind)
{
    const int index = KindBox->findData(int(kind));
    if (index >= 0 && index != KindBox->currentIndex()) {
        const QSignalBlocker block(KindBox);
        KindBox->setCurrentIndex(index);
    }
}

// The update and its outcomes go together, because startApply takes the list from one and the
// readable databases from the other. A worker still running keeps the update alive through its own
// shared pointer.
void CodeListTab::forgetPreview()
{
    previewed_.reset();
    previewOutcomes_.clear();
    ApplyButton->setEnabled(false);
}

// Works out the state of the controls from what is loaded instead of remembering it, so it has to
// be called again after path_, table_, ownList_ or previewed_ changes. The column choice is open
// just for an ICD-10 file read as a table; a file in the program's own format has filled ownList_
// and needs no columns.
void CodeListTab::setBusy(bool busy)
{
    const bool tableChoice = !busy && kind() == codelists::Kind::Icd && !ownList_ && !table_.rows.empty();
    for (QWidget* w : {static_cast<QWidget*>(CodeColumnBox), static_cast<QWidget*>(NameColumnBox),
                       static_cast<QWidget*>(FirstRowBox)})
        w->setEnabled(tableChoice);
    KindBox->setEnabled(!busy);
    FileButton->setEnabled(!busy);
    // The encoding is a choice for a loaded text file; for a workbook there is nothing to choose.
    EncodingBox->setEnabled(!busy && !path_.isEmpty() && !table_.workbook);
    BitBtn14->setEnabled(!busy);
    PreviewButton->setEnabled(!busy && (ownList_ || tableChoice));
    // An update alone is enough here: workerDone has already dropped it when no database could be
    // previewed.
    ApplyButton->setEnabled(!busy && previewed_ != nullptr);
}

// The text stays in the status too, where it can still be read and copied once the message box is
// closed.
void CodeListTab::fail(const QString& text)
{
    StatusLabel->setText(text);
    ui::showMessage(kCodeListCaption, text);
}

void CodeListTab::chooseAndLoad()
{
    if (running()) return;
    const QString path = chooseFile()(this);
    if (!path.isEmpty()) loadFile(path);
}

// Clears the earlier state, reads the file and takes one of three ways: an ICD-10 workbook, or a
// text not in the program's format, stays a table with guessed columns; a workbook for another
// kind is refused; the rest is parsed into ownList_. A version marks the announced download, which
// workerDone deletes after a complete run, so a user's own file must be loaded without one.
// Returns false once the error has been shown.
bool CodeListTab::loadFile(const QString& path, const QString& version, text::TextEncoding encoding)
{
    forgetPreview();
    path_ = path;
    version_ = version;
    table_ = {};
    ownList_.reset();
    CountsView->setRowCount(0);
    StatusLabel->clear();
    FileLabel->setText(QFileInfo(path).fileName());
    QString error;
    QByteArray bytes;
    const bool read = online::readCodeTable(path, &table_, &error, &bytes, encoding);
    // Called after a failed reading as well, so that the previous file's rows do not stay on view.
    showTable();
    {
        // The box follows the encoding the reader reports; without the blocker its handler would
        // read the file once more from within this reading.
        const QSignalBlocker block(EncodingBox);
        EncodingBox->setCurrentIndex(EncodingBox->findData(int(table_.encoding)));
    }
    // Which encoding a text file was read in, and its lines that are not text in it: nothing is taken from them.
    QString encodingNote;
    if (read && !table_.workbook) {
        encodingNote = QStringLiteral("Файлът е прочетен в кодиране %1.").arg(text::encodingName(table_.encoding));
        const QString bad = text::badLinesText(QFileInfo(path).fileName(), {{}, table_.encoding, table_.badLines});
        if (!bad.isEmpty())
            encodingNote += QLatin1Char(' ') + bad + QStringLiteral(". От файла нищо не се записва, докато тези редове не "
                                                                    "бъдат поправени или не бъде избрано другото "
                                                                    "кодиране.");
        encodingNote += QLatin1Char('\n');
    }
    if (!read) {
        if (error.isEmpty()) error = QStringLiteral("Файлът %1 не може да бъде отворен.").arg(path);
    } else if (kind() == codelists::Kind::Icd && (table_.workbook || !codelists::isIcdFile(bytes))) {
        // The guess is a starting point that the user can correct before the preview.
        const online::IcdColumns guess = online::guessIcdColumns(table_);
        CodeColumnBox->setCurrentIndex(guess.code);
        // Kept within the table: for a file with one column, a guessed index of 1 becomes 0.
        NameColumnBox->setCurrentIndex(std::min(guess.name, NameColumnBox->count() - 1));
        FirstRowBox->setValue(guess.firstRow);
        StatusLabel->setText(encodingNote + QStringLiteral("Посочете колоните на кода и наименованието и първия ред с "
                                                           "данни, после натиснете „Преглед“."));
    } else if (table_.workbook) {
        error = QStringLiteral("Списъкът „%1“ се взима от текстов файл във формата на програмата, не от работна книга (.xls, .xlsx).")
                    .arg(codelists::info(kind()).caption);
    } else {
        codelists::List list;
        // On failure ownList_ stays empty, and error carries the reader's words to fail() below.
        if (codelists::read(kind(), bytes, QFileInfo(path).fileName(), &list, &error, table_.encoding)) {
            ownList_ = std::move(list);
            StatusLabel->setText(encodingNote +
                                 QStringLiteral("Файлът съдържа %1 реда. Натиснете „Преглед“.").arg(ownList_->rows.size()));
        }
    }
    forgetPreview();
    // The controls are brought in line with the new file before a possible message box opens.
    setBusy(false);
    if (!error.isEmpty()) {
        fail(error);
        return false;
    }
    return true;
}

// Shows kShownRows rows at most, while table_ keeps the whole file for the conversion. The column
// letters fill both the header and the two column boxes, so a box's index is the column's index
// counted from 0.
void CodeListTab::showTable()
{
    const int rows = std::min(int(table_.rows.size()), kShownRows);
    SheetView->clear();
    SheetView->setRowCount(rows);
    SheetView->setColumnCount(table_.columns);
    QStringList letters;
    for (int c = 0; c < table_.columns; ++c) letters << online::columnLetters(c);
    SheetView->setHorizontalHeaderLabels(letters);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < table_.columns; ++c)
            SheetView->setItem(r, c, new QTableWidgetItem(table_.rows[size_t(r)].value(c)));
    SheetView->resizeColumnsToContents();
    for (QComboBox* box : {CodeColumnBox, NameColumnBox}) {
        // Clearing and refilling would otherwise fire forgetPreview several times; loadFile, the
        // caller, drops the preview itself.
        const QSignalBlocker block(box);
        box->clear();
        box->addItems(letters);
    }
    const QSignalBlocker block(FirstRowBox);
    FirstRowBox->setValue(1);
}

// Takes the list from ownList_ or builds it from the table and the chosen columns, then starts the
// worker in its non-writing mode. When the conversion fails no worker is started and the message
// says that nothing was changed.
void CodeListTab::startPreview()
{
    if (running()) return;
    codelists::List list;
    if (ownList_) {
        // Copied and not moved, so the preview can be repeated without reading the file again.
        list = *ownList_;
    } else if (kind() == codelists::Kind::Icd && !table_.rows.empty()) {
        QString error;
        // The two column indexes count from 0 and the first row from 1, just as the boxes hold
        // them.
        const online::IcdColumns columns{CodeColumnBox->currentIndex(), NameColumnBox->currentIndex(), FirstRowBox->value()};
        if (!online::icdFromTable(table_, columns, QFileInfo(path_).fileName(), &list, &error)) {
            fail(error + QStringLiteral("\nНищо не е променено."));
            return;
        }
    } else {
        return;
    }
    // Set before any outcome is known, because the worker needs it. "Приложи" stays off in the
    // meantime through setBusy(true), and workerDone drops the update again if no database can be
    // read.
    previewed_ = std::make_shared<const online::CodeListUpdate>(std::move(list), version_);
    const TDataModule1& dm = form_.dm();
    // The connected database's path comes first; without a connection the configured one is used.
    // linesBeyond_ receives the number of surplus lines that workerDone mentions after the
    // preview.
    databases_ = online::codeListDatabases(dm.SanvoroDB.isConnected() ? dm.SanvoroDB.path() : CommonVar.DbPath,
                                           &linesBeyond_);
    if (databases_.isEmpty()) {
        forgetPreview();
        fail(QStringLiteral("Няма база данни, към която да бъде приложен списъкът (nastr.txt е празен)."));
        return;
    }
    startWorker(false);
}

// Groups the databases by the exact text of their warning: warnings and databases are parallel
// lists and must grow together. Two databases with one text and a third with another give two
// lines. Databases the preview could not read are skipped, and the result is empty when there is
// nothing to warn of.
QString CodeListTab::massChangeText() const
{
    // Databases with the same figures (as a practice's doctors' databases often are) share one warning.
    QStringList warnings;
    std::vector<QStringList> databases;
    for (const online::DatabaseOutcome& o : previewOutcomes_) {
        const QString warning = o.ok ? online::massChangeWarning(o.scale) : QString();
        if (warning.isEmpty()) continue;
        const qsizetype at = warnings.indexOf(warning);
        if (at >= 0) {
            databases[size_t(at)] << o.path;
        } else {
            warnings << warning;
            databases.push_back({o.path});
        }
    }
    QStringList out;
    for (qsizetype i = 0; i < warnings.size(); ++i) {
        const QStringList& paths = databases[size_t(i)];
        out << (paths.size() == 1 ? QStringLiteral("База данни %1: %2") : QStringLiteral("Бази данни %1: %2"))
                   .arg(paths.join(QStringLiteral(", ")), warnings.at(i));
    }
    return out.join(QLatin1Char('\n'));
}

namespace {

// "1 база данни", "40 бази данни".
QString databasesText(qsizetype n)
{
    return n == 1 ? QStringLiteral("1 база данни") : QStringLiteral("%1 бази данни").arg(n);
}

}  // namespace

// Splits the preview's outcomes into databases to write and databases left out, then puts the
// consequences into one question: how many databases, which stay unchanged, large changes and the
// stored-otherwise note. databases_ and leftOut_ are changed after a yes, so a refusal leaves the
// preview ready for another try.
void CodeListTab::startApply()
{
    if (running() || !previewed_) return;
    // The list goes only where the preview could read what it will change; a database it could not open stays out.
    QStringList read, unreadable;
    for (const online::DatabaseOutcome& o : previewOutcomes_) {
        if (o.ok) read << o.path;
        else unreadable << o.path + QStringLiteral(": ") + o.error;
    }
    if (read.isEmpty()) return;
    const qsizetype unread = unreadable.size();
    QString question = QStringLiteral("Списъкът „%1“ ще бъде приложен към %2, както показва прегледът.")
                           .arg(codelists::info(previewed_->list().kind).caption, databasesText(read.size()));
    // One unread database and several need different sentences. With five databases of which two
    // could not be read, the question names three and then says that the remaining two stay
    // unchanged.
    if (unread == 1)
        question += QStringLiteral(" Базата данни, която прегледът не можа да отвори, остава без промяна (вижте колоната "
                                   "„Бележка“).");
    else if (unread > 1)
        question += QStringLiteral(" Останалите %1, които прегледът не можа да отвори, остават без промяна (вижте "
                                   "колоната „Бележка“).")
                        .arg(databasesText(unread));
    // A list that would change much of a database is applied only knowingly.
    if (const QString warnings = massChangeText(); !warnings.isEmpty()) question += QStringLiteral("\n\n") + warnings;
    if (const QString note = online::storedOtherwiseNote(previewed_->storedOtherwise()); !note.isEmpty())
        question += QStringLiteral("\n\n") + note;
    if (!ui::ask(kCodeListCaption, question + QStringLiteral("\n\nПродължавате ли?"))) return;
    databases_ = read;
    // Kept until workerDone, which adds these databases and their reasons to the final summary.
    leftOut_ = unreadable;
    startWorker(true);
}

// The common start of the preview and of the writing run; previewed_ and databases_ must be set
// before. The controls are disabled before the thread starts, so the choice cannot be changed from
// the tab while it runs.
void CodeListTab::startWorker(bool write)
{
    StatusLabel->setText(write ? QStringLiteral("Списъкът се прилага...") : QStringLiteral("Базите данни се преглеждат..."));
    Progress->setRange(0, int(databases_.size()));
    Progress->setValue(0);
    Progress->setVisible(true);
    setBusy(true);
    auto* thread = new CodeListWorker(QPointer<CodeListTab>(this), previewed_, databases_, write);
    worker_ = thread;
    // The thread object is deleted through the event loop after it finishes; the tab waits for it
    // through worker_ but does not delete it.
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
}

// Takes the total from the run itself, so the bar follows what the worker reports.
void CodeListTab::showProgress(int done, int total)
{
    Progress->setRange(0, total);
    Progress->setValue(done);
}

// Fills one row for each database, after a preview as well as after a writing run. A failed
// database gets empty count cells, since zeros would read as "nothing to change", and its reason
// goes into the last column.
void CodeListTab::showOutcomes(const std::vector<online::DatabaseOutcome>& outcomes)
{
    CountsView->setRowCount(int(outcomes.size()));
    CountsView->horizontalHeaderItem(5)->setText(kind() == codelists::Kind::Icd ? QStringLiteral("Нови глави и блокове")
                                                                                : QStringLiteral("Нови групи"));
    for (int r = 0; r < int(outcomes.size()); ++r) {
        const online::DatabaseOutcome& o = outcomes[size_t(r)];
        // The ICD-10 list's new groups are its chapters and blocks.
        QString groups = countText(o.counts.groupsAdded);
        // groupsAdded includes the chapters, so the blocks are the difference: 25 new groups with
        // 3 chapters are shown as 3 chapters and 22 blocks. Without new chapters the plain number
        // stands.
        if (o.counts.groupsAdded > 0 && o.scale.chaptersAdded > 0 && kind() == codelists::Kind::Icd)
            groups += QStringLiteral(" (глави: %1, блокове: %2)")
                          .arg(o.scale.chaptersAdded)
                          .arg(o.counts.groupsAdded - o.scale.chaptersAdded);
        QString note = o.ok ? QString() : QStringLiteral("не е променена: ") + o.error;
        // The count columns do not show that a change is unusually large, so the row says it; the
        // full warning with its figures is in the status text.
        if (o.ok && !online::massChangeWarning(o.scale).isEmpty())
            note = QStringLiteral("Внимание: голяма промяна");
        // The order must follow the header labels set in the constructor. The table owns the items
        // and replaces those of an earlier run.
        const QStringList cells{o.path,
                                o.ok ? countText(o.counts.added) : QString(),
                                o.ok ? countText(o.counts.changed) : QString(),
                                o.ok ? countText(o.counts.deactivated) : QString(),
                                o.ok ? countText(o.counts.kept) : QString(),
                                o.ok ? groups : QString(),
                                note};
        for (int c = 0; c < cells.size(); ++c) CountsView->setItem(r, c, new QTableWidgetItem(cells[c]));
    }
}

// Receives the results of both kinds of run. A preview keeps its outcomes for startApply, explains
// them and returns early. A writing run goes on to the summary, drops the preview, clears away a
// fully applied announced file and refills this workstation's local copies.
void CodeListTab::workerDone(bool write, const std::vector<online::DatabaseOutcome>& outcomes)
{
    if (worker_) {
        // The results can arrive while the thread is still leaving run(), so its end is awaited
        // before the tab is opened for the next run.
        worker_->wait();
        worker_ = nullptr;
    }
    Progress->setVisible(false);
    showOutcomes(outcomes);
    int good = 0;
    QStringList failures;
    for (const online::DatabaseOutcome& o : outcomes) {
        if (o.ok) {
            ++good;
            continue;
        }
        failures << o.path + QStringLiteral(": ") + o.error;
        // The window tells what to do; the engine's words go to the log for whoever looks after the computer.
        if (!o.engineText.trimmed().isEmpty())
            appendErrorEntry(QStringLiteral("Списък с кодове, база данни %1: %2").arg(o.path, o.engineText.trimmed()));
    }
    if (!write) {
        // Stored before the text is put together, because massChangeText reads previewOutcomes_
        // and not the argument.
        previewOutcomes_ = outcomes;
        // With no readable database there is nothing to apply the list to; dropping the preview
        // keeps "Приложи" off through the setBusy call below.
        if (good == 0) {
            forgetPreview();
            StatusLabel->setText(QStringLiteral("Нито една база данни не може да бъде прегледана:\n") + failures.join(QLatin1Char('\n')));
        } else {
            QStringList text;
            if (const QString warnings = massChangeText(); !warnings.isEmpty()) text << warnings;
            // "Приложи" goes only to the databases the preview could read.
            text << (failures.isEmpty()
                         ? QStringLiteral("Така ще се промени всяка база данни. Натиснете „Приложи“, за да бъде записано.")
                         : QStringLiteral("Така ще се променят само базите данни, които могат да бъдат прегледани: %1 "
                                          "от %2. Натиснете „Приложи“, за да бъде записано в тях.")
                               .arg(good)
                               .arg(outcomes.size()));
            if (!failures.isEmpty()) text << QStringLiteral("Не могат да бъдат прегледани: ") + failures.join(QStringLiteral("; "));
            if (previewed_)
                if (const QString note = online::storedOtherwiseNote(previewed_->storedOtherwise()); !note.isEmpty())
                    text << note;
            if (linesBeyond_ > 0)
                text << QStringLiteral("Файлът nastr.txt има още %1 непразни реда след %2-ия; програмата не ги ползва като "
                                       "бази данни и списъкът не се прилага към тях.")
                            .arg(linesBeyond_)
                            .arg(nastr::kMaxDatabaseLines);
            StatusLabel->setText(text.join(QLatin1Char('\n')));
        }
        setBusy(false);
        return;
    }

    // What the preview could not open was left out of the run, and is as unchanged as what failed in it.
    failures << leftOut_;
    // The totals count the databases of the preview, not just those of this run. With five
    // databases, one unreadable in the preview and one failing while written, outcomes holds four
    // and leftOut_ one, and the summary says 3 of 5.
    const qsizetype total = qsizetype(outcomes.size()) + leftOut_.size();
    leftOut_.clear();
    QString summary = failures.isEmpty()
                          ? QStringLiteral("Списъкът е приложен към всички бази данни (%1).").arg(good)
                          : QStringLiteral("Списъкът е приложен към %1 от %2 бази данни. Не са променени:\n%3")
                                .arg(good)
                                .arg(total)
                                .arg(failures.join(QLatin1Char('\n')));
    // The databases have changed, so the preview's counts no longer describe what applying would
    // do.
    forgetPreview();
    setBusy(false);
    // The version tells an announced download from the user's own file, which must not be deleted.
    // If a database failed or was left out, the file and its version stay, and the list can be
    // previewed and applied again.
    if (!version_.isEmpty() && failures.isEmpty()) {
        // The announced file has served its turn.
        QFile::remove(path_);
        form_.codeListApplied(version_);
        path_.clear();
        version_.clear();
        ownList_.reset();
        FileLabel->clear();
        // Repeated because path_ and ownList_ were emptied after the call above, and the controls
        // depend on them.
        setBusy(false);
    }
    // This workstation's pickers read the local copies: they are refilled now; the other workstations refill
    // theirs at their next log-in.
    TDataModule1& dm = form_.dm();
    bool refilled = false;
    // The local copies concern the database this program is connected to, so they are refilled
    // only if that one is among the databases just written.
    for (const online::DatabaseOutcome& o : outcomes)
        if (o.ok && dm.SanvoroDB.isConnected() && online::sameDatabase(o.path, dm.SanvoroDB.path())) {
            // The list is already in the databases at this point, so an error in the refill is
            // added to the summary instead of ending the method before the user learns the result.
            try {
                if (!dm.LoadLokalDB()) return;  // the cache was repaired and the program is closing
                refilled = true;
            } catch (const std::exception& e) {
                summary += QStringLiteral("\nЛокалните кодове не са обновени: ") + QString::fromLocal8Bit(e.what());
            }
        }
    if (refilled)
        summary += QStringLiteral("\nКодовете на това работно място са обновени; другите работни места ги получават при "
                                  "следващото влизане в програмата.");
    StatusLabel->setText(summary);
    ui::showMessage(kCodeListCaption, summary);
}

// Fetches the announced ICD-10 list and goes straight on to its preview; writing still waits for
// the user to press "Приложи".
void CodeListTab::downloadAnnounced()
{
    if (running() || form_.downloading()) return;
    WaitCodesLabel->setText(QStringLiteral("Моля, изчакайте актуализацията да приключи"));
    WaitCodesLabel->setVisible(true);
    // Copied for the callback, so the version is taken from the name that was downloaded even if
    // form_.names changes in the meantime.
    const QString name = form_.names.icd;
    // Off the window's thread, with the window's progress bar and "Отказ".
    form_.runDownloads({{name, false}}, [this, name](const QList<online::DownloadResult>& results) {
        WaitCodesLabel->setVisible(false);
        const online::DownloadResult& r = results.last();
        // A cancelled download ends without a message, since the user asked for it; other failures
        // are explained.
        if (r.status == online::DownloadResult::Status::Cancelled) return;
        if (r.status != online::DownloadResult::Status::Ok) {
            ui::showMessage(kCodeListCaption, downloadFailureText(online::KindCodes, r));
            return;
        }
        // Set before loading, because loadFile chooses its way of reading by kind().
        setKind(codelists::Kind::Icd);
        // The version passed here marks the file as the announced one, which later lets workerDone
        // report it to the form and delete the file. The preview starts only if the file could be
        // loaded.
        if (loadFile(r.path, online::updateFileDate(name))) startPreview();
    });
}

bool CodeListTab::waitForWorker(int ms) { return waitForThread(worker_, ms); }

}  // namespace quorvel
