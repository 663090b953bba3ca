/*
 * Runs three support jobs: sending both databases, sending chosen report files with contact
 * details, and fetching a corrected database to replace the live one. A button handler checks its
 * conditions and gathers the input, runWorker starts a thread, and finishWorker runs the job's
 * closing callback on the window's thread. The third job chains two workers: BitBtn5Click fetches,
 * fetchDone closes the connections and starts the swap, and replaceDone reopens them. Worker and
 * window share cancel_, percent_ and a result object; closing the window goes through
 * stopTransfer, which cancels and waits.
 */
#include "online/SystemFunctions.h"

#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRandomGenerator>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include "online/SupportSettings.h"
#include "online/UpdateSignature.h"
#include "platform/core/Folders.h"
#include "platform/core/Settings.h"
#include "platform/os/NetworkProbe.h"
#include "platform/os/ServiceInstaller.h"
#include "platform/os/ServiceManager.h"
#include "platform/os/SingleInstance.h"
#include "platform/ui/CallWait.h"
#include "platform/ui/Messages.h"
#include "platform/ui/NamedWidgets.h"
#include "platform/ui/Windows.h"
#include "shell/CommonVar.h"
#include "shell/CommonVarHelpers.h"
#include "shell/DataModule1.h"
#include "shell/DataModule2.h"
#include "shell/FormRegistry.h"
#include "shell/MainForm.h"
#include "shell/MainMenu.h"
#include "platform/db/Query.h"

namespace quorvel {

namespace {

const QString kCaution = QStringLiteral("Внимание!");
// Begins in lower case because the three slow-work labels put it after their own opening words.
const QString kSlowText = QStringLiteral("бавен процес! Моля, изчакайте да приключи! Когато процесът приключи, ще "
                                         "видите подходящо съобщение!");

void say(const QString& text) { ui::showMessage(kCaution, text); }

QLabel* label(QWidget* parent, const char* name, const QString& text, bool wrap = true)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setWordWrap(wrap);
    return l;
}

QPlainTextEdit* note(QWidget* parent, const char* name, const QString& text)
{
    auto* m = new QPlainTextEdit(text, parent);
    m->setObjectName(QString::fromLatin1(name));
    m->setReadOnly(true);
    m->setMaximumHeight(80);
    return m;
}

// Joins whichever contacts are set, so a phone and an e-mail without Skype give two parts with one
// comma. With none set the result is empty and the constructor leaves out the brackets.
QString supportContacts()
{
    QStringList parts;
    const QString phone = Settings::text(QLatin1String(TMainForm::SupportPhoneKey)).trimmed();
    const QString skype = Settings::text(QLatin1String(TMainForm::SupportSkypeKey)).trimmed();
    const QString mail = Settings::text(QLatin1String(TMainForm::SupportEmailKey)).trimmed();
    if (!phone.isEmpty()) parts << QStringLiteral("телефон ") + phone;
    if (!skype.isEmpty()) parts << QStringLiteral("Skype ") + skype;
    if (!mail.isEmpty()) parts << QStringLiteral("e-mail ") + mail;
    return parts.join(QStringLiteral(", "));
}

}  // namespace

const QString TSystemFunctions::kSentText = QStringLiteral("Трансфера приключи!");

TSystemFunctions::TSystemFunctions(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("SystFuncForm"));
    setWindowTitle(QStringLiteral("Системни функции"));
    setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint);
    // Closing the window also destroys it, so a worker that still refers to it has to be finished
    // first; closeEvent and the destructor see to that.
    setAttribute(Qt::WA_DeleteOnClose);
    workDir = QDir(Folders::userDataDir()).filePath(QStringLiteral("Support"));
    serviceName = QString::fromLatin1(os::QuorvelServiceName);
    // Carries its own leading space and brackets, so that the %1 in the notes below vanishes
    // without a trace when no contact is set.
    const QString contacts = supportContacts().isEmpty() ? QString() : QStringLiteral(" (") + supportContacts() + QLatin1Char(')');

    Label1 = label(this, "Label1", QStringLiteral("Изпращане на базата данни за корекции от програмиста на програмата"));
    Memo2 = note(this, "Memo2",
                 QStringLiteral("Натиснете „Изпрати базата“: копие на базата данни и на базата с документите се "
                                "изпраща на екипа за поддръжка. След това се свържете с нас%1, за да опишете "
                                "корекцията.")
                     .arg(contacts));
    BitBtn1 = ui::button(this, "BitBtn1", QStringLiteral("Изпрати базата"));
    Label2 = label(this, "Label2", QStringLiteral("Прехвърлянето на базата е ") + kSlowText);
    Label3 = label(this, "Label3",
                   QStringLiteral("Изпращане на електронни отчети, пациентски листи и диспансерни регистри от други "
                                  "програми към програмиста на програмата с цел поставянето им в базата данни"));
    Memo1 = note(this, "Memo1",
                 QStringLiteral("Изберете файловете с „Избери файл“, попълнете данните за връзка и натиснете "
                                "„Изпрати отчетите“. Когато данните бъдат поставени в базата, ще ви се обадим%1; "
                                "тогава изтеглете готовата база от долната част на прозореца.")
                     .arg(contacts));
    ListBox1 = new QListWidget(this);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    ListBox1->setSelectionMode(QAbstractItemView::SingleSelection);
    BitBtn3 = ui::button(this, "BitBtn3", QStringLiteral("Избери файл"));
    BitBtn4 = ui::button(this, "BitBtn4", QStringLiteral("Изтрий файл"));
    Edit1 = ui::lineEdit(this, "Edit1", 100);
    Edit2 = ui::lineEdit(this, "Edit2", 10);
    Edit3 = ui::lineEdit(this, "Edit3", 30);
    Edit4 = ui::lineEdit(this, "Edit4", 80);
    Edit5 = ui::lineEdit(this, "Edit5", 60);
    BitBtn2 = ui::button(this, "BitBtn2", QStringLiteral("Изпрати отчетите"));
    Label9 = label(this, "Label9", QStringLiteral("Прехвърлянето на файловете е ") + kSlowText);
    Label13 = label(this, "Label13", QStringLiteral("Изтегляне на коригираната база данни"));
    Memo3 = note(this, "Memo3",
                 QStringLiteral("Натиснете „Изтегли базата“, след като екипът за поддръжка ви съобщи, че обработката "
                                "е приключила, и изчакайте съобщението за края."));
    BitBtn5 = ui::button(this, "BitBtn5", QStringLiteral("Изтегли базата"));
    Label14 = label(this, "Label14", QStringLiteral("Изтеглянето на базата е ") + kSlowText);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    // The warnings about slow work stay hidden until the matching job starts; finishWorker hides
    // them again.
    for (QLabel* l : {Label2, Label9, Label14}) {
        l->setStyleSheet(QStringLiteral("color: maroon"));
        l->hide();
    }
    ProgressBar1->hide();
    for (QLabel* l : {Label1, Label3, Label13}) {
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
    }

    // The three sections scroll on a small screen; the progress bar of the work under way stays in sight below them,
    // and showing it never makes the window taller than the screen.
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Label1);
    layout->addWidget(Memo2);
    layout->addWidget(BitBtn1, 0, Qt::AlignLeft);
    layout->addWidget(Label2);
    layout->addWidget(Label3);
    layout->addWidget(Memo1);
    auto* files = new QGridLayout;
    // The list spans three rows and the two buttons take the first two, which leaves the third
    // free beside it.
    files->addWidget(ListBox1, 0, 0, 3, 1);
    files->addWidget(BitBtn3, 0, 1);
    files->addWidget(BitBtn4, 1, 1);
    layout->addLayout(files);
    auto* contact = new QFormLayout;
    contact->addRow(QStringLiteral("Име на лекаря"), Edit1);
    contact->addRow(QStringLiteral("УИН на лекаря"), Edit2);
    contact->addRow(QStringLiteral("Телефон за връзка"), Edit3);
    contact->addRow(QStringLiteral("Имейл за връзка"), Edit4);
    contact->addRow(QStringLiteral("Skype за връзка"), Edit5);
    layout->addLayout(contact);
    layout->addWidget(BitBtn2, 0, Qt::AlignLeft);
    layout->addWidget(Label9);
    layout->addWidget(Label13);
    layout->addWidget(Memo3);
    layout->addWidget(BitBtn5, 0, Qt::AlignLeft);
    layout->addWidget(Label14);
    layout->addStretch(1);
    auto* outer = new QVBoxLayout(this);
    outer->addWidget(new ui::ScrollingContent(content, this), 1);
    outer->addWidget(ProgressBar1);
    resize(620, 720);

    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { BitBtn2Click(); });
    connect(BitBtn3, &QPushButton::clicked, this, [this] { BitBtn3Click(); });
    connect(BitBtn4, &QPushButton::clicked, this, [this] { BitBtn4Click(); });
    connect(BitBtn5, &QPushButton::clicked, this, [this] { BitBtn5Click(); });
    // The bar is moved by polling: the worker stores a number in percent_, and this timer copies
    // it to the widget five times a second. Qt widgets may be touched from the GUI thread alone,
    // so the worker must not set the bar itself.
    auto* ticker = new QTimer(this);
    connect(ticker, &QTimer::timeout, this, [this] { ProgressBar1->setValue(percent_); });
    ticker->start(200);
}

// Covers a destruction that did not come through closeEvent: the worker's callbacks hold this, so
// the thread must have ended before the members go. After a normal close worker_ is already null
// and the call does nothing.
TSystemFunctions::~TSystemFunctions() { stopTransfer(); }

// Prefers the global pointer and asks the form registry when that is null. The callers test the
// result for null before using it.
TDataModule1* TSystemFunctions::dm1() const
{
    return dataModule1 ? dataModule1 : FormRegistry::instance().get<TDataModule1>(QStringLiteral("DataModule1"));
}

TDataModule2* TSystemFunctions::dm2() const
{
    return dataModule2 ? dataModule2 : FormRegistry::instance().get<TDataModule2>(QStringLiteral("DataModule2"));
}

// An earlier choice of files is dropped when the window is shown, except while a transfer runs.
void TSystemFunctions::showEvent(QShowEvent* event)
{
    if (!busy()) ListBox1->clear();
    QWidget::showEvent(event);
}

// Stops the work before the base class handles the close. The call blocks until the worker has
// returned, and the job's closing callback runs here, while the window still exists.
void TSystemFunctions::closeEvent(QCloseEvent* event)
{
    stopTransfer();
    QWidget::closeEvent(event);
}

// Both functions are meant for the worker thread and reach the window through this, so the window
// has to outlive the worker. An unknown percentage, reported as -1, is clamped to 0; the
// accompanying text is not used.
support::Progress TSystemFunctions::progress()
{
    support::Progress p;
    p.cancelled = [this] { return cancel_.load(); };
    p.report = [this](int percent, const QString&) { percent_ = std::clamp(percent, 0, 100); };
    return p;
}

// Starts work on a new thread and keeps done for finishWorker. No other worker may be running,
// since worker_ and done_ hold one job at a time: the button handlers test busy(), and fetchDone
// is called after worker_ has been cleared. The flag and the percentage are reset before the
// thread starts, so nothing left from the previous job cancels the new one or shows in its bar.
void TSystemFunctions::runWorker(std::function<void()> work, std::function<void()> done)
{
    cancel_ = false;
    percent_ = 0;
    ProgressBar1->setValue(0);
    ProgressBar1->show();
    // The two buttons of the file list stay usable, because a running job works on its own copy of
    // the list.
    for (QPushButton* b : {BitBtn1, BitBtn2, BitBtn5}) b->setEnabled(false);
    done_ = std::move(done);
    worker_ = QThread::create(std::move(work));
    // Tells this job's end from an earlier one's. If stopTransfer ends job 4 and job 5 starts
    // before the notice of 4 is handled, that notice carries 4 while generation_ is 5, so it is
    // ignored instead of ending job 5.
    const int generation = ++generation_;
    // With this as the context object, the worker's finished signal is handled in the window's
    // thread, and not at all once the window is gone.
    connect(worker_, &QThread::finished, this, [this, generation] {
        ui::afterCalls(this, [this, generation] {
            if (generation == generation_) finishWorker();
        });
    });
    worker_->start();
}

// Ends the current job, whether it finished by itself or stopTransfer cut it short; a second call
// finds worker_ null and returns. The window is put back to rest before the callback runs, because
// that callback may start the next worker, as fetchDone does.
void TSystemFunctions::finishWorker()
{
    if (!worker_) return;
    // The finished signal is sent while the thread is still winding down, and deleting a running
    // QThread is fatal, so its end is awaited. After this the result written by the worker can be
    // read without a lock.
    worker_->wait();
    delete worker_;
    worker_ = nullptr;
    ProgressBar1->hide();
    for (QLabel* l : {Label2, Label9, Label14}) l->hide();
    for (QPushButton* b : {BitBtn1, BitBtn2, BitBtn5}) b->setEnabled(true);
    // done_ is emptied before the call, as the callback may store a new one through runWorker; the
    // local variable keeps the running callback alive meanwhile.
    if (auto done = std::exchange(done_, nullptr)) done();
}

void TSystemFunctions::stopTransfer()
{
    if (!worker_) return;
    // Set before waiting: the worker sees it through progress(), and without it the wait could
    // last for the whole transfer. The flag is still set when the callback runs, where fetchDone
    // reads it.
    cancel_ = true;
    finishWorker();
}

void TSystemFunctions::BitBtn1Click()
{
    if (busy()) return;
    if (!os::NetworkProbe::isOnline()) return say(QStringLiteral("Нямате интернет връзка! Базата данни не е изпратена!"));
    // The UIN becomes part of the names of the sent copies, hence digits alone.
    if (!support::isValidUin(CommonVar.DoctorUin))
        return say(QStringLiteral("УИН на лекаря трябва да съдържа само цифри! Базата данни не е изпратена!"));
    TDataModule1* dm = dm1();
    TDataModule2* dm2 = this->dm2();
    support::DbSendInput in;
    in.ftp = support::ftpSettings();
    in.uin = CommonVar.DoctorUin;
    // The open connection knows which file is in use; the configured path serves when there is
    // none. A documents database that is not connected leaves its path empty, which stands for a
    // practice without one.
    in.mainDbPath = dm && dm->SanvoroDB.isConnected() ? dm->SanvoroDB.path() : CommonVar.DbPath;
    in.documentsDbPath = dm2 && dm2->MDocDatabase.isConnected() ? dm2->MDocDatabase.path() : QString();
    in.account = db::ConnectOptions::fromSettings();
    in.workDir = workDir;
    Label2->show();
    // Shared by the two callbacks below: the worker fills it, and the closing callback reads it
    // after the thread has ended. It starts as TransferFailed, so an outcome that was not set does
    // not read as success.
    auto result = std::make_shared<support::Outcome>();
    // The input is captured by value, so this callback reads neither widgets nor CommonVar from
    // the worker thread.
    runWorker([in, result, p = progress()] { *result = support::sendDatabases(in, p); },
              [result] {
                  using K = support::Outcome::Kind;
                  switch (result->kind) {
                  case K::Ok: return say(kSentText);
                  // Cancelling comes from closing the window, so no message follows.
                  case K::Cancelled: return;
                  case K::NotSecure: return say(result->detail);
                  case K::CopyFailed:
                      return say(QStringLiteral("Базата данни не може да бъде изпратена в момента, тъй като не може да "
                                                "бъде копирана! ") + result->detail);
                  default: return say(QStringLiteral("Грешка! Базата не е прехвърлена!"));
                  }
              });
}

// Checks the list and the contact fields in turn and stops at the first gap, before the network is
// asked; Skype (Edit5) may stay empty. The entries are then copied into the input, so edits made
// during the transfer do not reach it.
void TSystemFunctions::BitBtn2Click()
{
    if (busy()) return;
    if (ListBox1->count() == 0) return say(QStringLiteral("Няма избран файл, който да бъде изпратен!"));
    if (Edit1->text().trimmed().isEmpty()) return say(QStringLiteral("Не е въведено име на лекаря!"));
    if (Edit2->text().trimmed().isEmpty()) return say(QStringLiteral("Не е въведен УИН на лекаря!"));
    if (Edit3->text().trimmed().isEmpty()) return say(QStringLiteral("Не е въведен телефон за връзка!"));
    if (Edit4->text().trimmed().isEmpty()) return say(QStringLiteral("Не е въведен имейл за връзка!"));
    if (!os::NetworkProbe::isOnline())
        return say(QStringLiteral("Нямате интернет връзка! Файловете не могат да бъдат изпратени!"));
    support::FileSendInput in;
    in.ftp = support::ftpSettings();
    in.contact = {Edit1->text(), Edit2->text(), Edit3->text(), Edit4->text(), Edit5->text()};
    for (int i = 0; i < ListBox1->count(); ++i) in.files << ListBox1->item(i)->text();
    in.workDir = workDir;
    // From 0 to 999, put before the contact file's name: 42 gives 42ftpdoctor.txt.
    in.contactNumber = static_cast<int>(QRandomGenerator::global()->bounded(1000));
    Label9->show();
    auto result = std::make_shared<support::Outcome>();
    runWorker([in, result, p = progress()] { *result = support::sendFiles(in, p); },
              [result] {
                  if (result->ok()) return say(kSentText);
                  if (result->kind == support::Outcome::Kind::Cancelled) return;
                  if (result->kind == support::Outcome::Kind::NotSecure) return say(result->detail);
                  say(QStringLiteral("Грешка! Файловете не са прехвърлени!"));
              });
}

void TSystemFunctions::BitBtn3Click()
{
    const QString file = QFileDialog::getOpenFileName(this, QStringLiteral("Избери файл"));
    // Cancelling the dialog returns an empty name, which must not become a list entry.
    if (!file.isEmpty()) ListBox1->addItem(file);
}

void TSystemFunctions::BitBtn4Click()
{
    // Deleting the item also takes it out of the list widget; without a current item nothing
    // happens.
    if (QListWidgetItem* item = ListBox1->currentItem()) delete item;
}

// First half of the replacement: fetches the corrected database into the work folder and has it
// checked there, while the live one stays open. The practice number and creation date are read
// before the worker starts, because they come from the window's live connection. fetchDone takes
// over with the outcome.
void TSystemFunctions::BitBtn5Click()
{
    if (busy()) return;
    if (!os::NetworkProbe::isOnline()) return say(QStringLiteral("Нямате интернет връзка! Базата данни не е изтеглена!"));
    if (!support::isValidUin(CommonVar.DoctorUin))
        return say(QStringLiteral("УИН на лекаря трябва да съдържа само цифри! Базата данни не е изтеглена!"));
    // The live database is about to be replaced: no window may hold it open.
    if (!mainmenu::documentsGuard()) return;
    support::FetchInput in;
    in.ftp = support::ftpSettings();
    in.uin = CommonVar.DoctorUin;
    in.practiceNumber = practiceNumber();
    in.account = db::ConnectOptions::fromSettings();
    in.workDir = workDir;
    in.publicKeyFile = Settings::text(QString::fromLatin1(online::kUpdatesPublicKeyKey)).trimmed();
    // A copy older than what the practice has is refused: older than the last one taken, or than the live database.
    in.lastTaken = support::lastCorrectedCopy(in.uin);
    // Stays invalid without a connection, which tells the fetch that the creation date is not
    // known.
    if (TDataModule1* dm = dm1(); dm && dm->SanvoroDB.isConnected()) in.liveCreated = support::databaseCreated(dm->SanvoroDB);
    Label14->show();
    auto result = std::make_shared<support::Outcome>();
    // Receives the checked file's path and date, which the second half needs: the path for the
    // swap, the date for noteCorrectedCopy.
    auto copy = std::make_shared<support::CorrectedCopy>();
    runWorker([in, result, copy, p = progress()] { *result = support::fetchCorrectedDatabase(in, copy.get(), p); },
              [this, result, copy] { fetchDone(*result, *copy); });
}

// Reads the number from the logged-in doctor's row. Without a connection, or when the query
// throws, it returns an empty string, and the fetch then compares the UIN alone.
QString TSystemFunctions::practiceNumber() const
{
    TDataModule1* dm = dm1();
    try {
        if (dm && dm->SanvoroDB.isConnected())
            return db::scalar(dm->SanvoroDB, QStringLiteral("SELECT REG_PROFF_NUM FROM DOCTORS WHERE PROFF_ID = ?"),
                              {CommonVar.DoctorId})
                .toString()
                .trimmed();
    } catch (...) {
    }
    return {};
}

// Second half of the replacement, on the window's thread with the first worker gone. Every outcome
// but Ok ends in the switch, with a message or in silence. Past it, the obstacles to a swap are
// checked in turn, and one that stops it deletes the fetched file, so a later attempt begins with
// a new download. With the way free, it notes the paths, closes both connections and starts the
// second worker.
void TSystemFunctions::fetchDone(const support::Outcome& outcome, const support::CorrectedCopy& copy)
{
    const QString& candidate = copy.path;
    using K = support::Outcome::Kind;
    // Appended to the messages about a refused copy, to tell the user that the live database is
    // untouched; hence the leading space.
    const QString kept = QStringLiteral(" Базата не е подменена.");
    switch (outcome.kind) {
    case K::Ok: break;
    case K::Cancelled: return;
    case K::NotSecure: return say(outcome.detail);
    case K::NotADatabase: return say(QStringLiteral("Изтегленият файл не е база данни на програмата!") + kept);
    case K::Damaged:
        return say(QStringLiteral("Изтеглената база данни не премина проверката за цялост!") + kept);
    case K::OtherPractice:
        // The signed description names another doctor or practice, or the database itself holds none of this one.
        if (!outcome.detail.isEmpty())
            return say(QStringLiteral("Изтеглената база данни е предназначена за друг лекар или друга практика: %1!")
                           .arg(outcome.detail) +
                       kept);
        return say(QStringLiteral("Изтеглената база данни не е на тази практика: в нея няма лекар с вашия УИН и "
                                  "регистрационен номер на практиката!") + kept);
    case K::BadSignature:
        return say(QStringLiteral("Изтеглената база данни не носи валиден подпис на производителя!") + kept);
    case K::Unsigned:
        return say(QStringLiteral("Изтеглената база данни не носи подпис на производителя!") + kept);
    case K::Unchecked:
        return say(QStringLiteral("Подписът на изтеглената база данни не можа да бъде проверен!") + kept);
    case K::Mismatch:
        return say(QStringLiteral("Подписаното от производителя описание не се отнася за изтеглената база данни: %1!")
                       .arg(outcome.detail) +
                   kept);
    case K::AlreadyTaken:
        return say(QStringLiteral("Изтеглената база данни е същото коригирано копие (направено на %1), което вече е "
                                  "поставено!")
                       .arg(outcome.detail) +
                   kept);
    case K::Older:
        return say(QStringLiteral("Изтеглената база данни е по-стара от тази, с която работите: %1!").arg(outcome.detail) +
                   kept);
    // Takes the remaining kinds, among them LoginRefused, TransferFailed and NotFound.
    default: return say(QStringLiteral("Грешка! Базата не е изтеглена!"));
    }
    // Returning here also keeps a closing window from starting the second worker, which
    // stopTransfer would not wait for.
    if (cancel_) {  // the window is closing: the checked file is not put in place unseen
        QFile::remove(candidate);
        return;
    }
    // The download may have taken long: a document opened meanwhile would lose its database under it.
    if (!mainmenu::noDocumentsOpen()) {
        QFile::remove(candidate);
        return say(QStringLiteral("Затворете всички документи! Коригираната база не е поставена; изтеглете я отново, "
                                  "след като затворите документите."));
    }
    // The background service works on the database too: the swap goes only once its process has ended. Its service
    // manager is asked to stop it where there is one; what decides is whether the process still runs, with or
    // without a manager to ask.
    os::ServiceBackend* services = os::ServiceManager::instance().backend();
    if (services && services->isInstalled(serviceName)) StopService(QString(), serviceName);
    // Holds a value while a process still runs under the service's name. A positive number is
    // shown to the user, so 4312 adds " (процес 4312)"; zero or less adds nothing.
    if (const std::optional<qint64> process = os::SingleInstance::holder(serviceName)) {
        QFile::remove(candidate);
        const QString which = *process > 0 ? QStringLiteral(" (процес %1)").arg(*process) : QString();
        return say(QStringLiteral("Фоновата услуга %1%2 не спря и продължава да работи! Коригираната база не е поставена "
                                  "и текущата база е запазена. Спрете услугата (или рестартирайте компютъра) и "
                                  "изтеглете базата отново.")
                       .arg(serviceName, which));
    }
    TDataModule1* dm = dm1();
    TDataModule2* dm2 = this->dm2();
    // Both paths are taken before the connections close, because afterwards the test for an open
    // connection fails and the documents path would come out empty. replaceDone reopens these same
    // files; an empty documents path tells it that none was open.
    const QString liveMain = dm && dm->SanvoroDB.isConnected() ? dm->SanvoroDB.path() : CommonVar.DbPath;
    const QString liveDocs = dm2 && dm2->MDocDatabase.isConnected() ? dm2->MDocDatabase.path() : QString();
    support::ReplaceInput in;
    in.candidate = candidate;
    in.liveDbPath = liveMain;
    QString archive;
    try {
        // The practice's archive folder, read before the connection closes below.
        if (dm && dm->SanvoroDB.isConnected())
            archive = db::scalar(dm->SanvoroDB, QStringLiteral("SELECT FIRST 1 ARX_PATH FROM SECPARAM")).toString().trimmed();
    } catch (...) {
    }
    try {
        // The swap requires this program's own connections to be closed, since it goes ahead only
        // while nothing else holds the live database.
        if (dm && dm->SanvoroDB.isConnected()) dm->SanvoroDB.disconnect();
        if (dm2 && dm2->MDocDatabase.isConnected()) dm2->MDocDatabase.disconnect();
    } catch (...) {
    }
    // The practice's own archive folder is used when it is set and can be found from this
    // computer; otherwise the backup goes to Archive in the user's data folder. A failed query
    // leaves archive empty and leads to the same fallback.
    in.archiveDir = !archive.isEmpty() && QDir(archive).exists() ? archive : QDir(Folders::userDataDir()).filePath(QStringLiteral("Archive"));
    in.account = db::ConnectOptions::fromSettings();
    const net::FtpSettings ftp = support::ftpSettings();
    const QString uin = CommonVar.DoctorUin;
    // finishWorker hid the label when the fetch ended, so it is shown again for the swap.
    Label14->show();
    auto result = std::make_shared<support::Outcome>();
    runWorker(
        [in, ftp, uin, result, p = progress()] {
            *result = support::replaceLiveDatabase(in, nullptr, p);
            // The server's copy is deleted only after a successful swap, so that after a failure
            // it can be downloaded again. The result of the deletion is not looked at, as the new
            // database is already in place.
            if (result->ok()) support::removeCorrectedDatabase(ftp, uin);
        },
        [this, result, liveMain, liveDocs, uin, made = copy.made] {
            // Once in place, no copy made before this one is taken again here.
            if (result->ok()) support::noteCorrectedCopy(uin, made);
            replaceDone(*result, liveMain, liveDocs);
        });
}

// Runs on the window's thread after the swap, also when the window is closing, since stopTransfer
// leads to the same callback. Reopening comes before the messages, so the program has its
// databases back by the time the user reads them.
void TSystemFunctions::replaceDone(const support::Outcome& outcome, const QString& liveMain, const QString& liveDocs)
{
    // Whatever happened, the program works on: both databases are opened again and the service restarted.
    TDataModule1* dm = dm1();
    TDataModule2* dm2 = this->dm2();
    QString reconnectError;
    try {
        // The live path leads to the corrected file after a success and to the old one after a
        // failure, so the same call serves both. A connection that is already open is left alone.
        if (dm && !liveMain.isEmpty() && !dm->SanvoroDB.isConnected()) dm->connectDatabase(liveMain);
        if (dm2 && !liveDocs.isEmpty() && !dm2->MDocDatabase.isConnected()) dm2->connectDatabase(liveDocs);
    } catch (const std::exception& e) {
        // Kept for the end: reopening can fail after a successful swap too, and then both messages
        // are shown.
        reconnectError = QString::fromLocal8Bit(e.what());
    }
    os::ServiceManager::instance().startService(QString(), serviceName);
    // Clears what is left under the fetched file's name in the work folder, whatever the outcome;
    // when nothing lies there, QFile::remove returns false and that is ignored.
    QFile::remove(QDir(workDir).filePath(support::kCorrectedDbName));
    if (outcome.ok())
        say(kSentText);
    else if (outcome.kind == support::Outcome::Kind::InUse)
        say(QStringLiteral("Коригираната база не е поставена, защото с базата данни работи и друга програма: %1. "
                           "Текущата база е запазена. Затворете тази програма (или програмата на другото работно "
                           "място) и изтеглете базата отново.")
                .arg(outcome.detail));
    else if (outcome.kind != support::Outcome::Kind::Cancelled)
        say(QStringLiteral("Базата данни не може да бъде поставена в момента, тъй като оригиналът се ползва от друг "
                           "потребител! Текущата база е запазена. ") + outcome.detail);
    if (!reconnectError.isEmpty()) say(QStringLiteral("Базата данни не може да бъде отворена: ") + reconnectError);
}

}  // namespace quorvel
