/*
 * Moves a patient list from a workbook or the clipboard into a grid, then hands a copy of the grid
 * to a worker thread that updates the register over its own database connection. The worker
 * reaches the window only through calls queued to the user-interface thread: questions and
 * messages hold it until they are answered, label changes do not. A run lasts from startImport
 * until the worker's last queued call stores the outcome, ends the running state and emits
 * importFinished. Closing only hides the window, so its grid and state survive until the next
 * opening.
 */
#include "patients/PatListAdd.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QEventLoop>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTableWidget>
#include <QVBoxLayout>
#include <memory>

#include "patients/PatientListImport.h"
#include "platform/core/Settings.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "platform/office/WorkbookReader.h"
#include "platform/ui/CallWait.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Messages.h"
#include "platform/ui/Windows.h"
#include "shell/CommonVar.h"
#include "shell/DataModule1.h"
#include "shell/ErrorLog.h"
#include "shell/MainForm.h"

namespace quorvel {

namespace {

const QString kCaution = QStringLiteral("Внимание!");

// The column order named in the second paragraph tells the doctor how to arrange a sheet for
// pasting, so a change to patientListHeaders() has to be repeated here.
QString instructions()
{
    return QStringLiteral(
        "Пациентската листа се получава от РЗОК като работна книга (.xls, .xlsx). Прочетете я с бутона "
        "„Списък с пациенти“, проверете дали данните са в правилните колони и натиснете бутона „Постави“.\n"
        "Ако листата не е получена от РЗОК, подредете колоните ѝ в електронната таблица в реда на колоните на "
        "таблицата (ЕГН, име, област, община, населено място, адрес, телефон, код на РЗОК, здравен район), копирайте ги и ги "
        "поставете с бутона „Импорт от Excel“.\n"
        "Изчакайте, докато се появи съобщение, че обработката е приключила.\n"
        "Повече информация има във видео помощта на програмата и при поддръжката на програмата.");
}

// Both openings end in "след това ", and the shared text appended below completes that sentence.
// Rewording one opening means checking that the joined sentence still reads correctly.
QString closingReminder(bool placed)
{
    // A doctor who closes the window without placing the list is told so, not what to do once it is placed.
    QString text = placed ? QStringLiteral("След като сте поставили пациентската листа, трябва да рестартирате програмата; "
                                           "след това ")
                          : QStringLiteral("Пациентската листа не е поставена. Когато я получите от РЗОК, поставете я от "
                                           "меню „Служебни данни“/„Поставяне на пациентска листа“ и рестартирайте "
                                           "програмата; след това ");
    text += QStringLiteral(
        "можете да въведете в програмата диспансерния регистър и да прехвърлите данните за прегледите, ако досега сте "
        "ползвали друга програма. За поставяне на диспансерен регистър отидете в меню „Служебни данни“/„Поставяне на "
        "диспансерен регистър“. За да прехвърлите данните от прегледите, отидете в меню „Служебни данни“/"
        "„Прехвърляне на данни от други програми“. ");
    // With no contact in the settings the text ends at the help menu, so no sentence is left with
    // an empty address.
    const QString contact = Settings::text(QLatin1String(TMainForm::SupportSkypeKey)).trimmed();
    if (contact.isEmpty()) text += QStringLiteral("За повече информация ползвайте меню „Помощ“.");
    else
        text += QStringLiteral("За повече информация ползвайте меню „Помощ“ или се свържете с нас чрез Skype на адрес: ") +
                contact;
    return text;
}

// Runs f on the user-interface thread and waits for it (from the worker), or at once (already there). On that
// thread it runs once no call to the database server waits there.
template <class F>
void onUiThread(F&& f)
{
    // Queuing f and then waiting for it on this same thread would never return, because the queued
    // call could run only after the wait. Here f is therefore called directly.
    if (QThread::currentThread() == qApp->thread()) {
        f();
        return;
    }
    // The semaphore is shared with the queued call because the waiting thread may wake and leave
    // this function while release() is still finishing; a semaphore on this stack could be gone by
    // then. The scope guard releases it also when f throws, so the worker is not left waiting.
    auto done = std::make_shared<QSemaphore>(0);
    ui::afterCalls(qApp, [&f, done] {
        const auto release = qScopeGuard([&] { done->release(); });
        f();
    });
    // The queued call holds f by reference. That holds only because this line keeps the caller
    // here until f has run.
    done->acquire();
}

}  // namespace

// The data module is kept by reference, so it has to outlive the window.
TPathListAdd::TPathListAdd(TDataModule1& dm, QWidget* owner)
    : QWidget(owner, Qt::Window | Qt::WindowStaysOnTopHint), dm_(dm)
{
    setWindowTitle(QStringLiteral("Поставяне на пациентска листа"));
    setObjectName(QStringLiteral("SetPatList"));
    setEnabled(false);  // the menu command enables it
    resize(1100, 560);

    // One blank row is the empty state of the grid, the same one setGridRows({}) leaves.
    Grid = new QTableWidget(1, patients::PatientListColumnCount, this);
    Grid->setObjectName(QStringLiteral("Grid"));
    QStringList headers;
    for (const QString& h : patients::patientListHeaders()) headers << h;
    Grid->setHorizontalHeaderLabels(headers);
    Grid->setWordWrap(false);
    Grid->setColumnWidth(0, 100);
    Grid->setColumnWidth(1, 220);
    // Counting from 0 in the order of the instructions, column 7 is the РЗОК code and 8 the health
    // region. The last column is stretched to the free width below, whatever width it gets here.
    for (int c = 7; c < patients::PatientListColumnCount; ++c) Grid->setColumnWidth(c, 120);
    Grid->horizontalHeader()->setStretchLastSection(true);

    StatusLabel = new QLabel(QStringLiteral("Неактивен"), this);
    StatusLabel->setObjectName(QStringLiteral("StatusLabel"));
    StatusLabel->setWordWrap(true);
    ProgressCaption = new QLabel(QStringLiteral("Пациент:"), this);
    ProgressCaption->setObjectName(QStringLiteral("ProgressCaption"));
    ProgressLabel = new QLabel(QStringLiteral("0"), this);
    ProgressLabel->setObjectName(QStringLiteral("ProgressLabel"));
    // The worker shows the pair through its progressShown hook, so both stay out of sight until a
    // run has something to count.
    ProgressCaption->hide();
    ProgressLabel->hide();

    Memo = new QPlainTextEdit(instructions(), this);
    Memo->setObjectName(QStringLiteral("Memo"));
    Memo->setReadOnly(true);
    Memo->setMaximumHeight(110);

    const auto button = [this](const char* name, const QString& text) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        return b;
    };
    ExitButton = button("ExitButton", QStringLiteral("Изход"));
    PutButton = button("PutButton", QStringLiteral("Постави"));
    PasteButton = button("PasteButton", QStringLiteral("Импорт от Excel"));
    ListButton = button("ListButton", QStringLiteral("Списък с пациенти"));
    ClearButton = button("ClearButton", QStringLiteral("Изтрий"));
    ClearButton->setToolTip(QStringLiteral("Премахва данните от таблицата"));

    auto* progress = new QHBoxLayout;
    progress->addWidget(StatusLabel, 1);
    progress->addWidget(ProgressCaption);
    progress->addWidget(ProgressLabel, 1);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {ListButton, PasteButton, ClearButton, PutButton}) buttons->addWidget(b);
    buttons->addStretch(1);
    buttons->addWidget(ExitButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Memo);
    layout->addWidget(Grid, 1);
    layout->addLayout(progress);
    layout->addLayout(buttons);
    // Tab as the window reads: the instructions, the table, then the buttons from left to right.
    ui::tabInOrder({Memo, Grid, ListButton, PasteButton, ClearButton, PutButton, ExitButton});

    // The exit button goes through close(), so closeEvent applies to it just as to the title bar's
    // button, including the refusal during a run.
    connect(ExitButton, &QPushButton::clicked, this, &QWidget::close);
    connect(PutButton, &QPushButton::clicked, this, &TPathListAdd::startImport);
    connect(PasteButton, &QPushButton::clicked, this, &TPathListAdd::pasteClipboard);
    connect(ListButton, &QPushButton::clicked, this, &TPathListAdd::readWorkbook);
    connect(ClearButton, &QPushButton::clicked, this, &TPathListAdd::clearGrid);
}

TPathListAdd::~TPathListAdd() = default;

// Reuses the window remembered in PatListForm, with the grid and labels as they were left. When
// mainWindow is no TMainForm there is nowhere to remember it, and each call creates a new window.
TPathListAdd* TPathListAdd::open(QWidget* mainWindow, TDataModule1& dm)
{
    auto* main = qobject_cast<TMainForm*>(mainWindow);
    TPathListAdd* form = main ? qobject_cast<TPathListAdd*>(main->PatListForm.data()) : nullptr;
    if (!form) {
        form = new TPathListAdd(dm, mainWindow);
        if (main) main->PatListForm = form;
    }
    // Undoes the disabling done by the constructor and by closeEvent; without it a reopened window
    // would be visible but dead.
    form->setEnabled(true);
    form->show();
    ui::centreOver(form, mainWindow);
    form->raise();
    form->activateWindow();
    return form;
}

// The function object is a local static handed out by reference, so assigning to the result
// replaces the dialog for every later call.
std::function<QString(QWidget*)>& TPathListAdd::chooseFile()
{
    static std::function<QString(QWidget*)> choose = [](QWidget* parent) {
        return QFileDialog::getOpenFileName(parent, QStringLiteral("Пациентска листа"), QString(),
                                            QStringLiteral("Excel (*.xls *.xlsx);;Всички файлове (*)"));
    };
    return choose;
}

// Returns every grid row, blank ones included. A cell without an item leaves its text empty, so a
// cleared grid gives one row of empty texts, not an empty list.
patients::PatientList TPathListAdd::gridRows() const
{
    patients::PatientList rows;
    for (int r = 0; r < Grid->rowCount(); ++r) {
        patients::PatientListRow row;
        for (int c = 0; c < patients::PatientListColumnCount; ++c)
            if (const QTableWidgetItem* item = Grid->item(r, c)) row[size_t(c)] = item->text();
        rows.push_back(row);
    }
    return rows;
}

void TPathListAdd::setGridRows(const patients::PatientList& rows)
{
    unreadRows_.clear();  // they belong to the workbook the grid held
    Grid->clearContents();
    // An empty list still gets one row, so the table does not vanish: 0 rows give a row count of
    // 1, 250 rows give 250.
    Grid->setRowCount(std::max<int>(1, int(rows.size())));
    for (int r = 0; r < int(rows.size()); ++r)
        for (int c = 0; c < patients::PatientListColumnCount; ++c)
            Grid->setItem(r, c, new QTableWidgetItem(rows[size_t(r)][size_t(c)]));
}

// The state is kept as the dynamic property "run" of ProgressLabel. Before the first run the
// property does not exist, and the invalid value reads as false.
bool TPathListAdd::running() const { return ProgressLabel->property("run").toBool(); }

void TPathListAdd::setRunning(bool on)
{
    // While a run is under way the grid belongs to it: nothing may change it or start a second run.
    ProgressLabel->setProperty("run", on);
    // ClearButton is absent because startImport has already switched it off for good, and
    // ExitButton because closeEvent answers it during a run.
    PutButton->setEnabled(!on);
    ListButton->setEnabled(!on);
    PasteButton->setEnabled(!on);
    Grid->setEditTriggers(on ? QAbstractItemView::NoEditTriggers : QAbstractItemView::AllEditTriggers);
}

// Each early return, for a cancelled dialog, an unreadable file or a database error, comes before
// the grid is touched, so the previous list stays in place.
void TPathListAdd::readWorkbook()
{
    if (running()) return;
    const QString path = chooseFile()(this);
    if (path.isEmpty()) return;
    office::Workbook book;
    QString error;
    if (!book.open(path, &error)) {
        ui::showMessage(kCaution, error);
        return;
    }
    QString rzok, region;
    try {
        // The fund code and health region go to the workbook reader along with the file. When the
        // query does not yield two values, both stay empty and the reading goes on.
        const QVariantList doctor =
            db::firstRowValues(dm_.SanvoroDB, QStringLiteral("SELECT LOC_RZOK, HELT_REG FROM DOCTORS"));
        if (doctor.size() == 2) {
            rzok = doctor[0].toString().trimmed();
            region = doctor[1].toString().trimmed();
        }
    } catch (const db::DbError& e) {
        ui::showMessage(kCaution, QStringLiteral("Данните за лекаря не могат да бъдат прочетени!\n") + e.message());
        return;
    }
    const patients::PatientList rows = patients::listFromWorkbook(book, rzok, region);
    // A workbook without a single valid row leaves the grid as it was.
    if (!rows.empty()) {
        // The order matters: setGridRows empties unreadRows_, so the rows of this workbook can be
        // stored only after it.
        setGridRows(rows);
        unreadRows_ = patients::unreadWorkbookRows(book, rzok, region);
    }
    const QString unread = patients::unreadRowsNotice(book);
    ui::showMessage(kCaution, (unread.isEmpty() ? QString() : unread + QStringLiteral("\n\n")) +
                                  QStringLiteral("За да поставите пациентската листа в програмата, натиснете бутона "
                                                 "„Постави“."));
}

// The grid is emptied before the clipboard is looked at, so a failed paste also discards the
// earlier list and its unread rows.
void TPathListAdd::pasteClipboard()
{
    if (running()) return;
    setGridRows({});
    const QString text = QApplication::clipboard()->text();
    if (text.isEmpty()) {
        ui::showMessage(QStringLiteral("Информация"),
                        QStringLiteral("Няма копирани данни! Копирайте редовете на листата от електронната таблица и "
                                       "натиснете бутона отново."));
        return;
    }
    setGridRows(patients::listFromClipboard(text));
}

void TPathListAdd::clearGrid()
{
    if (running()) return;
    setGridRows({});
}

// The worker gets copies of the rows and the path of the database, all taken on this thread. It
// therefore never has to read the grid or use the window's own connection while it runs.
void TPathListAdd::startImport()
{
    if (running()) return;
    ClearButton->setEnabled(false);  // stays off for the rest of the window's life
    setRunning(true);
    worker_ = new PatListAdd(this, gridRows(), unreadRows_, dm_.SanvoroDB.path());
    worker_->start();
}

// Waits in two stages: the local loop runs until the worker's last queued call emits
// importFinished, then wait() lets the thread itself end. Blocking in wait() at once would lock
// up, because the worker may be waiting for a call that only this thread can run.
void TPathListAdd::stopImport()
{
    if (!running()) return;
    QEventLoop loop;
    connect(this, &TPathListAdd::importFinished, &loop, &QEventLoop::quit);
    // The thread may already have ended and been deleted while its last queued call is still
    // pending. Then running() is still true but worker_ is null, hence the test here and after the
    // loop.
    if (worker_) worker_->requestInterruption();
    // running() changes only on this thread, so the run cannot end between the test above and the loop.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    // What was clicked or typed meanwhile stays with the window system until the event loop is woken.
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance()) dispatcher->wakeUp();
    if (worker_) worker_->wait();
    // lastOutcome_ is current here because the worker's last call stores it before emitting
    // importFinished. A run that got to its end despite the request needs no message.
    if (lastOutcome_.result == patients::PatientListOutcome::Result::Stopped)
        ui::showMessage(kCaution, QStringLiteral("Поставянето на пациентската листа беше прекъснато при изхода от "
                                                 "програмата! Бяха поставени %1 пациента; никой пациент не е отписан. "
                                                 "Поставете листата отново при следващото стартиране на програмата.")
                                      .arg(lastOutcome_.processed));
}

// The count of repaired persons decides what is shown: 0 means there was nothing to repair and the
// log-in goes on silently.
void TPathListAdd::repairLeftMarks(db::Database& main)
{
    int repaired = 0;
    try {
        repaired = patients::PatientListImport::repairLeftMarks(main);
    } catch (const db::DbError& e) {
        appendErrorEntry(QStringLiteral("Поставяне на пациентска листа: ") + e.message());
        return;
    }
    if (repaired > 0)
        ui::showMessage(kCaution, QStringLiteral("Предишното поставяне на пациентската листа не е завършило, защото "
                                                 "програмата е била спряна по време на обработката. %1 пациента от "
                                                 "листата останаха записани; никой не е отписан. Поставете "
                                                 "пациентската листа отново.")
                                      .arg(repaired));
}

// The event is ignored on every path: during a run to keep the window open, otherwise because the
// window is hidden by hand and kept.
void TPathListAdd::closeEvent(QCloseEvent* e)
{
    if (running()) {
        ui::showMessage(kCaution, QStringLiteral("Въвеждането на пациентската листа не е приключило! Моля, изчакайте!"));
        e->ignore();
        return;
    }
    // The reminder appears at one closing only, since the flag is cleared right after it. The
    // register is queried only when this window has not placed a list itself.
    if (CommonVar.FirstSetup) {
        // Placed now, or in an earlier opening of the window (an earlier run of the program included): the register
        // tells. Where it cannot be read, only what this window did counts.
        bool placed = listPlaced_;
        if (!placed) {
            try {
                placed = patients::PatientListImport::registerHoldsPatients(dm_.SanvoroDB);
            } catch (const db::DbError&) {
            }
        }
        ui::showMessage(kCaution, closingReminder(placed));
        // The patient list is the last step of the general practitioner's first-run set-up.
        CommonVar.FirstSetup = false;
    }
    setEnabled(false);
    hide();
    e->ignore();  // kept for the next menu use
}

// ---------------------------------------------------------------------------------------------------------

PatListAdd::PatListAdd(TPathListAdd* window, patients::PatientList rows, patients::PatientList unread,
                       QString databasePath)
    : window_(window), rows_(std::move(rows)), unread_(std::move(unread)), databasePath_(std::move(databasePath))
{
    // The thread object belongs to the thread that created it, so deleteLater removes it there
    // once run() has returned. Pointers to it therefore have to be QPointers, as worker_ is.
    connect(this, &QThread::finished, this, &QObject::deleteLater);
}

void PatListAdd::run()
{
    const QString caption = QString::fromUtf8(patients::PatientListImport::kCaption);
    // The queued calls capture this guarded pointer by value because they may run after run() has
    // returned or the window has gone. Each tests it on the user-interface thread before touching
    // a label.
    QPointer<TPathListAdd> window = window_;
    patients::PatientListHooks hooks;
    // Once the program asks the run to stop, it asks nothing and shows nothing more: the user-interface thread is
    // waiting for it to end.
    hooks.ask = [&](const QString& text) {
        // No is the answer when a stop has been requested, so the import gets a reply without a
        // dialog. The reference to the local answer is sound because onUiThread returns only after
        // the question has been answered.
        bool answer = false;
        if (!isInterruptionRequested()) onUiThread([&] { answer = ui::ask(caption, text); });
        return answer;
    };
    hooks.message = [&](const QString& text) {
        if (!isInterruptionRequested()) onUiThread([&] { ui::showMessage(caption, text); });
    };
    hooks.stopRequested = [this] { return isInterruptionRequested(); };
    // Label changes are queued without waiting, so the import is not slowed by the window; the
    // text is copied into the call for that reason.
    hooks.status = [window](const QString& text) {
        ui::afterCalls(qApp, [window, text] {
            if (window) window->StatusLabel->setText(text);
        });
    };
    hooks.progressShown = [window](bool shown) {
        ui::afterCalls(qApp, [window, shown] {
            if (!window) return;
            window->ProgressCaption->setVisible(shown);
            window->ProgressLabel->setVisible(shown);
        });
    };
    hooks.progress = [window](const QString& text) {
        ui::afterCalls(qApp, [window, text] {
            if (window) window->ProgressLabel->setText(text);
        });
    };
    patients::PatientListOutcome outcome;
    try {
        // The connection is created, used and closed within this thread. The current date is taken
        // once, so a run that passes midnight keeps the date it began with.
        db::Database db;
        db.connect(databasePath_, db::ConnectOptions::fromSettings());
        outcome = patients::PatientListImport::run(db, rows_, hooks, QDate::currentDate(), unread_);
        db.disconnect();
    } catch (const db::DbError& e) {
        // Reached both when the connection fails and when the import throws. The labels are then
        // brought to their finished state here, as the import did not get to its own end.
        appendErrorEntry(QStringLiteral("Поставяне на пациентска листа: ") + e.message());
        hooks.message(QStringLiteral("Няма връзка с базата данни! Пациентската листа не е поставена.\n") + e.message());
        hooks.progressShown(false);
        hooks.status(QStringLiteral("Обработката приключи!"));
    }
    // Queued on every path, after a database error too; without it the window would stay locked
    // and stopImport would wait forever.
    ui::afterCalls(qApp, [window, outcome] {
        if (!window) return;
        // The outcome has to be stored before the signal, because stopImport reads it as soon as
        // its loop ends.
        window->lastOutcome_ = outcome;
        if (outcome.result == patients::PatientListOutcome::Result::Done) window->listPlaced_ = true;
        window->setRunning(false);
        emit window->importFinished();
    });
}

}  // namespace quorvel
