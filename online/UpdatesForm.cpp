/*
 * Lets the user see which price lists, drug list, code lists or program version are newer than
 * those in use, fetch them and put them in force. CheckNewVer gathers the versions, has
 * checkForUpdates compare them, fills the labels and keeps the file names that startUpdate asks
 * for later. A button press then goes through startUpdate, runDownloads, downloadDone and
 * startWorker, while a file from the practice's own disk enters at startLocalUpdate and joins at
 * startWorker. UpdateThread does the import or install off the window's thread, and workerDone
 * shows the result. download_ and worker_ mark work in progress and block a second start; the
 * arrays indexed by kind tie each kind to its labels and buttons.
 */
#include "online/UpdatesForm.h"

#include <algorithm>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileDialog>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include "online/CodeListTab.h"
#include "online/DownloadJob.h"
#include "online/LocalUpdateFiles.h"
#include "online/ProgramInstall.h"
#include "online/UpdateImporter.h"
#include "platform/core/Folders.h"
#include "platform/ui/CallWait.h"
#include "platform/ui/Messages.h"
#include "platform/ui/NamedWidgets.h"
#include "shell/CommonVar.h"
#include "shell/DataModule1.h"
#include "shell/FormRegistry.h"

namespace quorvel {

using namespace online;

namespace {

const QString kCaution = QStringLiteral("Внимание!");
const QString kWaitText = QStringLiteral("Моля, изчакайте актуализацията да приключи");
const QString kWaitMedText =
    QStringLiteral("Моля, изчакайте актуализацията да приключи! Актуализацията може да продължи 10 - 15 мин.");
const QString kProgramAskText = QStringLiteral(
    "Изтеглянето на новата версия ще започне, след като натиснете бутона „Добре“. Когато изтеглянето приключи, ще видите "
    "съобщение за това! Времето за изтегляне зависи от скоростта на вашата интернет връзка! Моля, изчакайте процеса да "
    "завърши.");
const QString kClosedText =
    QStringLiteral("Няма връзка със сървъра за актуализации! Актуализацията не е извършена.");
const QString kProgramRefusedText = QStringLiteral("Новата версия не може да бъде инсталирана: ");
// resetVersion writes this text into the chosen version column, and showVersionsInForce then shows
// it as the version in force.
const QString kResetVersion = QStringLiteral("01.01.2010");

// The text tells the user that files they fetched themselves can still be applied; %1 takes the
// name of the list, given as UTF-8 text.
QString listError(const char* what)
{
    return QStringLiteral("Грешка при теглене на файла с цените на %1. Ако сами сте изтеглили новите актуализации на "
                          "този компютър, те ще бъдат поставени, след като натиснете бутона „Добре“! В противен случай "
                          "актуализацията няма да бъде извършена!")
        .arg(QString::fromUtf8(what));
}

// KindDrugs has no case of its own and gets the default text, so a new kind added without a case
// would be reported as a drug file.
QString downloadErrorText(int kind)
{
    switch (kind) {
    case KindLab: return listError("МДД-та");
    case KindGp: return listError("ОПЛ");
    case KindSpecialist: return listError("СИМП");
    case KindVsd: return listError("ВСД");
    case KindProgram: return QStringLiteral("Грешка при теглене на файла с програмата!");
    case KindCodes: return QStringLiteral("Грешка при теглене на файла със списъка на диагнозите!");
    default: return QStringLiteral("Грешка при теглене на файл с лекарства!");
    }
}

// One row of the reset page. The column name is pasted into SQL by resetVersion, so it must stay a
// literal from this table.
struct ResetRow {
    const char* button;
    QString label;
    const char* column;
    QString message;
};

// The position matters: the button built from row i calls resetVersion(i + 1), which takes row i
// again. Button3 is row 2, passes 3 and so resets SIMPPRICE_VER. The message of a row must
// therefore stay with its column.
const std::array<ResetRow, 5> kResets = {{
    {"Button1", QStringLiteral("Нулиране на текущата версия на „Цени на лаб. изследвания“: "), "MDD_VER",
     QStringLiteral("Текущата версия бе занулена! За да обновите отново цените на лаб. изследвания , рестартирайте програмата")},
    {"Button2", QStringLiteral("Нулиране на текущата версия на „Цени ОПЛ“:"), "OPLPRICE_VER",
     QStringLiteral("Текущата версия бе занулена! За да обновите отново цените за ОПЛ , рестартирайте програмата")},
    {"Button3", QStringLiteral("Нулиране на текущата версия на „Цени СИМП“:"), "SIMPPRICE_VER",
     QStringLiteral("Текущата версия бе занулена! За да обновите отново цените за СИМП , рестартирайте програмата")},
    {"Button4", QStringLiteral("Нулиране на текущата версия на „Цени ВСД“:"), "VSD_VER",
     QStringLiteral("Текущата версия бе занулена! За да обновите отново цените за ВСД , рестартирайте програмата")},
    {"Button5", QStringLiteral("Нулиране на текущата версия на „Лекарства“:"), "LEKARST_VER",
     QStringLiteral("Текущата версия бе занулена! За да обновите отново лекарствата , рестартирайте програмата")},
}};

// A null or empty name leaves the object name unset, which suits the plain captions. Wrapping is
// on by default, and a caller that needs one line turns it off afterwards.
QLabel* label(QWidget* parent, const char* name, const QString& text = {})
{
    auto* l = new QLabel(text, parent);
    if (name && name[0]) l->setObjectName(QString::fromLatin1(name));
    l->setWordWrap(true);
    return l;
}

// Through the palette, not a style sheet: a style sheet set anew restyles the label, and the check after every
// log-in sets a dozen of them.
void colour(QLabel* l, const QColor& c, bool bold)
{
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, c);
    l->setPalette(p);
    // The font is set again only when the weight really changes, which spares the label a new
    // layout on a mere change of colour.
    if (l->font().bold() != bold) {
        QFont f = l->font();
        f.setBold(bold);
        l->setFont(f);
    }
}

// A kind's tab: published and current version, the download button and the waiting label.
struct KindTab {
    int kind;
    const char* tab;
    QString caption;
    QString publishedText;
    const char* versionName;
    QString versionText;
    QString buttonText;
    const char* button;
    const char* wait;
};

// The order must match the pages TabSheet2 to TabSheet7, because the constructor pairs kTabs[i]
// with kindPages[i] and takes the tab captions by the same index. KindProgram at index 4 thus
// lands on TabSheet6.
const std::array<KindTab, 6> kTabs = {{
    {KindLab, "TabSheet2", QStringLiteral("Цени на лаб. изследвания"),
     QStringLiteral("Последна публикувана версия на списъка с лабораторните изследвания: "), "DBText1",
     QStringLiteral("Текуща версия /в програмата/ на ценовия списък на лабораторни изследвания: "),
     QStringLiteral("За подмяна на текущия ценови списък с последния публикуван, натиснете тук >>"), "BitBtn1", "WaitLabel"},
    {KindGp, "TabSheet3", QStringLiteral("Цени ОПЛ"),
     QStringLiteral("Последна публикувана версия на ценовия списък за ОПЛ: "), "DBText2",
     QStringLiteral("Текуща версия /в програмата/ на ценовия списък за ОПЛ: "),
     QStringLiteral("За подмяна на текущия ценови списък с последния публикуван, натиснете тук >>"), "BitBtn6", "WaitOPLLabel"},
    {KindSpecialist, "TabSheet4", QStringLiteral("Цени СИМП"),
     QStringLiteral("Последна публикувана версия на ценовия списък за СИМП: "), "DBText3",
     QStringLiteral("Текуща версия /в програмата/ на ценовия списък за СИМП: "),
     QStringLiteral("За подмяна на текущия ценови списък с последния публикуван, натиснете тук >>"), "BitBtn7", "WaitSMPLabel"},
    {KindVsd, "TabSheet5", QStringLiteral("Цени ВСД"),
     QStringLiteral("Последна публикувана версия на ценовия списък за ВСД: "), "DBText4",
     QStringLiteral("Текуща версия /в програмата/ на ценовия списък за ВСД: "),
     QStringLiteral("За подмяна на текущия ценови списък с последния публикуван, натиснете тук >>"), "BitBtn9", "WaitVSDLabel"},
    {KindProgram, "TabSheet6", QStringLiteral("Програма"), QStringLiteral("Последна публикувана версия на програмата: "),
     "Label23", QStringLiteral("Текуща версия на програмата: "), QStringLiteral("За подмяна на програмата, натиснете тук >>"),
     "BitBtn11", "WaitPROLabel"},
    {KindDrugs, "TabSheet7", QStringLiteral("Лекарства"),
     QStringLiteral("Последна публикувана версия на списъка на лекарствата: "), "DBText5",
     QStringLiteral("Текуща версия /в програмата/ на списъка на лекарствата: "),
     QStringLiteral("За подмяна на текущия списък с последния публикуван, натиснете тук >>"), "BitBtn13", "WaitMEDLabel"},
}};

// The first tab's panels in the order of the kinds, with the button that switches to the kind's tab.
struct PanelRow {
    int kind;
    const char* button;
    int tabIndex;  // page of PageControl1
};
// The order here is that of the panels on the first tab, not of the tabs, so tabIndex is written
// out: the drugs come before the program although their page is 6 and the program's is 5. Moving a
// tab means correcting these numbers.
const std::array<PanelRow, 7> kPanels = {{{KindLab, "BitBtn4", 1},
                                          {KindGp, "BitBtn2", 2},
                                          {KindSpecialist, "BitBtn5", 3},
                                          {KindVsd, "BitBtn8", 4},
                                          {KindDrugs, "BitBtn12", 6},
                                          {KindProgram, "BitBtn10", 5},
                                          {KindCodes, "BitBtn15", 7}}};

// Runs the importer or the program update on a thread of its own; everything it needs was fixed when it was made.
class UpdateThread : public QThread {
public:
    // The caller reads folders, settings and CommonVar on the window's thread and passes them by
    // value, so that run() need not touch shared state the window may change meanwhile.
    UpdateThread(QPointer<TUpdatesForm> form, int kind, QStringList files, QString aktualiz, ProgramInstall install,
                 QString homeDb, QString doctorUin, bool isSpecialist, bool fromPractice)
        : form_(std::move(form)), kind_(kind), files_(std::move(files)), aktualiz_(std::move(aktualiz)),
          install_(std::move(install)), homeDb_(std::move(homeDb)), doctorUin_(std::move(doctorUin)),
          isSpecialist_(isSpecialist), fromPractice_(fromPractice)
    {
    }

protected:
    void run() override
    {
        // applied starts false and turns true only from a returned result, so an exception or a
        // missing importer ends as not applied, with the reason in message.
        bool applied = false;
        QString message, versionText, notice;
        if (kind_ == KindProgram) {
            // The program goes through installProgram instead of the importer; versionText and
            // notice stay empty for it.
            const ProgramInstallResult r = installProgram(install_);
            applied = r.installed;
            message = r.error;
        } else if (const auto importer = updateImporter()) {
            ImportRequest request;
            request.kind = kind_;
            request.aktualizDir = aktualiz_;
            request.files = files_;
            request.homeDb = homeDb_;
            request.doctorUin = doctorUin_;
            request.isSpecialist = isSpecialist_;
            request.fromPractice = fromPractice_;
            // The report callback captures copies of the guarded pointer and the kind, not this,
            // so it does not depend on the thread object.
            QPointer<TUpdatesForm> form = form_;
            const int kind = kind_;
            request.report = [form, kind](const QString& text) {
                // The window waits for this thread before it goes, so it is alive while the thread runs.
                if (TUpdatesForm* f = form.data())
                    ui::afterCalls(f, [f, kind, text] { f->waitLabels[kind]->setText(text); });
            };
            try {
                const ImportOutcome o = importer->apply(request);
                applied = o.applied;
                message = o.message;
                versionText = o.versionText;
                notice = o.notice;
            } catch (const std::exception& e) {
                // No exception may leave run(): one escaping from a thread ends the whole process.
                // The text goes to workerDone like an ordinary failure.
                message = QString::fromLocal8Bit(e.what());
            } catch (...) {
                message = QStringLiteral("Неочаквана грешка при прилагане на списъка.");
            }
        } else {
            message = kNoImporterText;
        }
        // Widgets belong to the window's thread, so the outcome is handed over through
        // ui::afterCalls instead of calling workerDone from here. The notice comes after
        // workerDone, when the labels and buttons already show the final state.
        if (TUpdatesForm* f = form_.data()) {
            const int kind = kind_;
            ui::afterCalls(f, [f, kind, applied, message, versionText, notice] {
                f->workerDone(kind, applied, message, versionText);
                if (!notice.isEmpty()) ui::showMessage(kCaution, notice);
            });
        }
    }

private:
    QPointer<TUpdatesForm> form_;
    int kind_;
    QStringList files_;
    QString aktualiz_;
    ProgramInstall install_;
    QString homeDb_, doctorUin_;
    bool isSpecialist_;
    bool fromPractice_;
};

// Why the check could not learn what the maker publishes: the addresses of the settings it needs, or no answer.
QString notCheckedText(const UpdateServer& server, bool siteReachable)
{
    // The tests run from the first thing the check needs to the last, so the user hears of the
    // earliest obstacle. With a site address set, no answer from the site and no download address,
    // the text speaks of the site not answering.
    if (server.siteUrl.isEmpty())
        return QStringLiteral("не е проверено за нова версия: адресът на сайта на производителя не е зададен в "
                              "настройките (Maker/ServiceHost).");
    if (!siteReachable)
        return QStringLiteral("не е проверено за нова версия: сайтът на производителя не отговаря. Проверете интернет "
                              "връзката.");
    if (server.downloadBase.isEmpty())
        return QStringLiteral("не е проверено за нова версия: адресът за изтегляне на актуализациите не е зададен в "
                              "настройките (Maker/DownloadBaseUrl).");
    return QStringLiteral("не е проверено за нова версия: сървърът за актуализации не съобщи публикуваните версии.");
}

}  // namespace

QString downloadFailureText(int kind, const DownloadResult& r)
{
    switch (r.status) {
    // Ok and Cancelled give an empty text. downloadDone relies on neither reaching a box: it
    // starts the worker on Ok and skips the box on Cancelled.
    case DownloadResult::Status::Ok: return {};
    // The job's own reason is the whole message here, as no file was named that the kind's text
    // could speak of.
    case DownloadResult::Status::NoName: return r.error;
    case DownloadResult::Status::ServerError: return downloadErrorText(kind);
    case DownloadResult::Status::Closed: return kClosedText;
    case DownloadResult::Status::BadSignature: return signatureVerdictText(SignatureVerdict::Invalid);
    case DownloadResult::Status::SignatureMissing: return signatureVerdictText(SignatureVerdict::Missing);
    // Said as what it is, with the server's reason: not a missing signature, and the maker may be asked again.
    case DownloadResult::Status::SignatureUnchecked:
        return signatureVerdictText(SignatureVerdict::Unchecked) +
               (r.error.isEmpty() ? QString() : QStringLiteral("\nПричина: ") + r.error);
    case DownloadResult::Status::Cancelled: return {};
    // These two leave the switch and get the kind's general text followed by the reason on a new
    // line.
    case DownloadResult::Status::NotHttps:
    case DownloadResult::Status::Failed: break;
    }
    return downloadErrorText(kind) + QStringLiteral("\n") + r.error;
}

TUpdatesForm::TUpdatesForm(TDataModule1* dm, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint), dm_(dm)
{
    setObjectName(QStringLiteral("UpdatesForm"));
    setWindowTitle(QStringLiteral("Актуализации на програмата, ценови списъци и списъка на лекарствата"));
    // The window is built disabled and stays so until showFirstPage(true) enables it just before
    // showing it.
    setEnabled(false);
    programDir = QCoreApplication::applicationDirPath();

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    // addTab makes the tab widget the owner of the page, so the page needs no parent when it is
    // created. The order of these calls fixes the page numbers used in kPanels.
    auto page = [this](const char* name, const QString& caption) {
        auto* w = new QWidget;
        w->setObjectName(QString::fromLatin1(name));
        PageControl1->addTab(w, caption);
        return w;
    };
    TabSheet1 = page("TabSheet1", QStringLiteral("Последни актуализации"));
    TabSheet2 = page("TabSheet2", kTabs[0].caption);
    TabSheet3 = page("TabSheet3", kTabs[1].caption);
    TabSheet4 = page("TabSheet4", kTabs[2].caption);
    TabSheet5 = page("TabSheet5", kTabs[3].caption);
    TabSheet6 = page("TabSheet6", kTabs[4].caption);
    TabSheet7 = page("TabSheet7", kTabs[5].caption);
    // The tab receives the form while most of its members are still unset, so its constructor must
    // not reach for the status labels, reset buttons or timers created further down.
    codeListTab = new CodeListTab(*this);
    TabSheet9 = codeListTab;
    PageControl1->addTab(codeListTab, QStringLiteral("Кодови списъци"));
    TabSheet8 = page("TabSheet8", QStringLiteral("Нулиране"));
    // The loop over kTabs does not cover the code lists, since their tab builds its own widgets.
    // Entering them here lets showVersionsInForce, CheckNewVer and workerDone index the arrays by
    // KindCodes without a null check.
    publishedLabels[KindCodes] = codeListTab->CodesLabel;
    versionLabels[KindCodes] = codeListTab->DBText6;
    downloadButtons[KindCodes] = codeListTab->BitBtn14;
    waitLabels[KindCodes] = codeListTab->WaitCodesLabel;

    // First tab: one panel a kind, disabled until its kind is newer.
    auto* first = new QVBoxLayout(TabSheet1);
    for (const PanelRow& row : kPanels) {
        const KindTexts& t = kindTexts(row.kind);
        auto* panel = new QFrame(TabSheet1);
        panel->setObjectName(QString::fromLatin1(t.panel));
        panel->setFrameShape(QFrame::StyledPanel);
        // A panel is enabled by setStatus when the kind is newer; its button, being a child, is
        // enabled and disabled along with it.
        panel->setEnabled(false);
        auto* l = new QHBoxLayout(panel);
        QLabel* status = label(panel, t.statusLabel);
        colour(status, kCurrentColour, true);
        QPushButton* b = ui::button(panel, row.button, QStringLiteral("Обнови"));
        const int index = row.tabIndex;
        // The panel's button merely leads to the kind's own tab; the download starts from the
        // button there.
        connect(b, &QPushButton::clicked, this, [this, index] { PageControl1->setCurrentIndex(index); });
        l->addWidget(status, 1);
        l->addWidget(b);
        first->addWidget(panel);
        panels[row.kind] = panel;
        statusLabels[row.kind] = status;
        panelButtons[row.kind] = b;
    }
    first->addStretch();

    // Must stay in the order of kTabs, which is walked with the same index.
    const std::array<QWidget*, 6> kindPages{TabSheet2, TabSheet3, TabSheet4, TabSheet5, TabSheet6, TabSheet7};
    for (size_t i = 0; i < kTabs.size(); ++i) {
        const KindTab& t = kTabs[i];
        QWidget* p = kindPages[i];
        auto* grid = new QGridLayout(p);
        grid->addWidget(label(p, nullptr, t.publishedText), 0, 0);
        QLabel* published = label(p, kindTexts(t.kind).publishedLabel);
        colour(published, QColor(Qt::darkGreen), true);
        grid->addWidget(published, 0, 1);
        grid->addWidget(label(p, nullptr, t.versionText), 1, 0);
        QLabel* current = label(p, t.versionName);
        colour(current, QColor(Qt::red), true);
        grid->addWidget(current, 1, 1);
        grid->addWidget(label(p, nullptr, t.buttonText), 2, 0);
        QPushButton* b = ui::button(p, t.button, QStringLiteral("Обнови"));
        const int kind = t.kind;
        // The kind is captured by value because the loop variable is gone by the time the button
        // is pressed.
        connect(b, &QPushButton::clicked, this, [this, kind] { startUpdate(kind); });
        grid->addWidget(b, 2, 1);
        if (t.kind != KindProgram) {
            // A practice without the update server within reach brings the same files in from its own disk.
            QPushButton* local = ui::button(p, qPrintable(QStringLiteral("Local%1Button").arg(QLatin1String(kindTexts(kind).prefix))),
                                            QStringLiteral("От файл..."),
                                            QStringLiteral("Прилага списък, който имате като файл (например изтеглен от сайта на НЗОК)"));
            // The program has no such button, and startLocalUpdate refuses KindProgram as well, so
            // a package does not enter by this way.
            connect(local, &QPushButton::clicked, this, [this, kind] { startLocalUpdate(kind); });
            grid->addWidget(local, 2, 2);
            localFileButtons[kind] = local;
        }
        // The same label later shows the importer's progress and its final message, which is why
        // startUpdate and startLocalUpdate set this text again on each run.
        QLabel* wait = label(p, t.wait, t.kind == KindDrugs ? kWaitMedText : kWaitText);
        wait->setStyleSheet(QStringLiteral("color: red; font-size: 14pt; font-weight: bold;"));
        wait->setVisible(false);
        grid->addWidget(wait, 3, 0, 1, 3);
        if (t.kind == KindDrugs) {
            Label22 = label(p, "Label22", QStringLiteral("Изтекло време"));
            Label22->setVisible(false);
            RecCountLabel = label(p, "RecCountLabel");
            grid->addWidget(Label22, 4, 0);
            grid->addWidget(RecCountLabel, 4, 1);
        }
        // Rows 0 to 4 hold the widgets, so the empty row 5 takes the spare height and keeps them
        // at the top.
        grid->setRowStretch(5, 1);
        publishedLabels[kind] = published;
        versionLabels[kind] = current;
        downloadButtons[kind] = b;
        waitLabels[kind] = wait;
    }

    auto* resets = new QGridLayout(TabSheet8);
    for (size_t i = 0; i < kResets.size(); ++i) {
        resets->addWidget(label(TabSheet8, nullptr, kResets[i].label), int(i), 0);
        QPushButton* b = ui::button(TabSheet8, kResets[i].button, QStringLiteral("Нулиране"));
        // Buttons are numbered from 1, as resetVersion expects, and resetButtons uses the same
        // number.
        const int n = int(i) + 1;
        connect(b, &QPushButton::clicked, this, [this, n] { resetVersion(n); });
        resets->addWidget(b, int(i), 1);
        resetButtons[n] = b;
    }
    resets->setRowStretch(int(kResets.size()), 1);

    BitBtn3 = ui::button(this, "BitBtn3", QStringLiteral("Затвори"));
    connect(BitBtn3, &QPushButton::clicked, this, &QWidget::close);

    WaitMedTimer = new QTimer(this);
    WaitMedTimer->setObjectName(QStringLiteral("WaitMedTimer"));
    // tick() counts these intervals and multiplies by 5 to get seconds, so a change here needs the
    // same change there.
    WaitMedTimer->setInterval(5000);
    connect(WaitMedTimer, &QTimer::timeout, this, [this] { tick(); });

    DownloadLabel = label(this, "DownloadLabel");
    // Undoes the wrapping set by label(): the file name shares one row with the bar and the
    // buttons.
    DownloadLabel->setWordWrap(false);
    DownloadProgress = new QProgressBar(this);
    DownloadProgress->setObjectName(QStringLiteral("DownloadProgress"));
    CancelDownloadButton = ui::button(this, "CancelDownloadButton", QStringLiteral("Отказ"));
    connect(CancelDownloadButton, &QPushButton::clicked, this, [this] { cancelDownload(); });
    // The three download widgets are shown by runDownloads and hidden again when the job ends.
    for (QWidget* w : std::initializer_list<QWidget*>{DownloadLabel, DownloadProgress, CancelDownloadButton}) w->hide();
    downloadTicker_ = new QTimer(this);
    // Progress is polled from the job five times a second instead of being pushed for each piece
    // received.
    downloadTicker_->setInterval(200);
    connect(downloadTicker_, &QTimer::timeout, this, [this] { showDownloadProgress(); });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PageControl1);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(DownloadLabel);
    bottom->addWidget(DownloadProgress, 1);
    bottom->addWidget(CancelDownloadButton);
    bottom->addStretch();
    bottom->addWidget(BitBtn3);
    layout->addLayout(bottom);
    // Wide enough for every tab's caption: none is cut behind the tab bar's arrows.
    const int tabs = PageControl1->tabBar()->sizeHint().width() + 2 * layout->contentsMargins().left() + 8;
    // The width is the larger of 1100 and what the tabs ask for. With a tab bar of 1150 and a left
    // margin of 9 it becomes 1150 + 18 + 8 = 1176.
    resize(std::max(1100, tabs), 640);  // and the code lists' table of a file
}

// The job must go before the wait: once it is deleted, its finished signal can no longer lead to
// startWorker, so the wait covers the last worker there can be.
TUpdatesForm::~TUpdatesForm()
{
    // Downloads still running are stopped (the job waits for its thread as it goes).
    delete download_;
    // A worker still running keeps its own copies; it finds the window gone and reports to nobody.
    if (worker_) worker_->wait();
}

TDataModule1& TUpdatesForm::dm() const
{
    // Without a module given to the constructor, DataModule1 must already be registered, since the
    // result is dereferenced at once.
    return dm_ ? *dm_ : *FormRegistry::instance().get<TDataModule1>(QStringLiteral("DataModule1"));
}

UpdateServer TUpdatesForm::server() const
{
    // The settings are asked for on each call, not kept, so a long operation should take one copy
    // and use it throughout, as CheckNewVer does.
    return serverOverride ? *serverOverride : UpdateServer::fromSettings(programVersion());
}

QString TUpdatesForm::programVersion() const
{
    // The main window's Label3 is the source of the running version; the fixed number serves when
    // that window or label is not there. Changing the label's text to more than the bare version
    // would change what is sent and compared.
    if (QObject* main = FormRegistry::instance().find(QStringLiteral("MainForm")))
        if (auto* l = main->findChild<QLabel*>(QStringLiteral("Label3"))) return l->text().trimmed();
    return QStringLiteral("8003");
}

// An empty optional means the version is unknown: no connection, a failed query, no row or a NULL
// column. A column holding an empty text gives an optional with an empty string, which is a
// different answer.
std::array<std::optional<QString>, kKindCount> TUpdatesForm::readVersions()
{
    std::array<std::optional<QString>, kKindCount> v{};
    TDataModule1& d = dm();
    if (!d.SanvoroDB.isConnected()) return v;
    if (!d.CommonQuery(QStringLiteral(
            "SELECT MDD_VER, OPLPRICE_VER, SIMPPRICE_VER, VSD_VER, LEKARST_VER, MKB_VER FROM COMMONDATA")) ||
        d.CommQu.eof())
        return v;
    // Position i here is the kind for column i of the SELECT, so both lists must be changed
    // together. Column 4, LEKARST_VER, goes to KindDrugs.
    const std::array<int, 6> kinds{KindLab, KindGp, KindSpecialist, KindVsd, KindDrugs, KindCodes};
    for (int i = 0; i < 6; ++i) {
        const QVariant value = d.CommQu.field(i);
        // The text is trimmed so that padding from the database column does not count as part of
        // the version.
        if (!value.isNull() && value.isValid()) v[kinds[i]] = value.toString().trimmed();
    }
    // Ends the transaction if the query left it open, so reading the versions does not hold one
    // for as long as the window lives. After resetVersion this also commits an update still
    // pending in it.
    if (d.CommQuTrans.isActive()) d.CommQuTrans.commit();
    return v;
}

void TUpdatesForm::showVersionsInForce()
{
    const auto v = readVersions();
    for (int kind : {KindLab, KindGp, KindSpecialist, KindVsd, KindDrugs, KindCodes})
        versionLabels[kind]->setText(v[kind].value_or(QString()));
}

void TUpdatesForm::setStatus(int kind, KindStatus::State state)
{
    // Unchanged means the check has nothing to say on this kind, so text, colour and panel keep
    // what they had.
    if (state == KindStatus::State::Unchanged) return;
    const bool fresh = state == KindStatus::State::New;
    const KindTexts& t = kindTexts(kind);
    QString text = fresh ? t.newText : t.currentText;
    // The program's text includes the published version, read from its label. The label must
    // therefore be filled before setStatus is called.
    if (kind == KindProgram && fresh) text = newProgramText(publishedLabels[KindProgram]->text());
    statusLabels[kind]->setText(text);
    colour(statusLabels[kind], fresh ? kNewColour : kCurrentColour, true);
    panels[kind]->setEnabled(fresh);
}

void TUpdatesForm::CheckNewVer()
{
    UpdateKind = 0;
    CommonVar.UpdateAvailable = false;
    // Starts this label empty, because the loop below writes a published version only when the
    // check found one.
    publishedLabels[KindLab]->clear();
    versionLabels[KindProgram]->setText(programVersion());

    CheckInput in;
    in.aktualizDir = Folders::aktualizDir();
    in.localDir = Folders::localDir();
    in.versions = readVersions();
    in.programVersion = programVersion();
    const UpdateServer s = server();
    // Both callbacks hold s by reference. They are valid only while this method runs, so
    // checkForUpdates must not keep them for later.
    in.siteReachable = [&s] { return hasUpdSiteConnection(s); };
    in.fetchStatus = [&s] {
        // The folder has to exist before the status file is written into it.
        Folders::ensure(Folders::userDataDir());
        return fetchVersionStatus(s, Folders::join(Folders::userDataDir(), QStringLiteral("VerStat.txt")));
    };
    const CheckOutcome out = checkForUpdates(in);

    // Kinds start at 1; index 0 is left free, and UpdateKind uses 0 for no update in progress.
    for (int kind = 1; kind < kKindCount; ++kind) {
        if (!out.kinds[kind].published.isEmpty()) publishedLabels[kind]->setText(out.kinds[kind].published);
        setStatus(kind, out.kinds[kind].state);
    }
    // Done after the loop so that a published text set there for the program cannot survive the
    // clearing.
    if (out.programLabelCleared) publishedLabels[KindProgram]->clear();
    // Kept for startUpdate, which takes the names of the files to fetch from here. Without a check
    // beforehand it would have none of the announced names to work with.
    names = out.names;
    for (int kind : {KindLab, KindGp, KindSpecialist, KindVsd, KindDrugs, KindCodes})
        versionLabels[kind]->setText(in.versions[kind].value_or(QString()));
    // A kind the check could not compare with what the maker publishes says why, in place of an empty row.
    if (!out.siteReachable || out.programLabelCleared) {
        const QString unchecked = notCheckedText(s, out.siteReachable);
        for (const PanelRow& row : kPanels)
            if (out.kinds[row.kind].state == KindStatus::State::Unchanged) {
                // Reached only for kinds left Unchanged, so a kind that did get a verdict keeps
                // it. The row begins with the caption of the kind's tab, found by tabIndex.
                statusLabels[row.kind]->setText(PageControl1->tabText(row.tabIndex) + QStringLiteral(" — ") + unchecked);
                colour(statusLabels[row.kind], kCurrentColour, true);
            }
    }
    CommonVar.UpdateAvailable = out.updateAvailable;
    CommonVar.SiteReachable = out.siteReachable;
    // Boxes come last, when the labels and the flags in CommonVar already hold the outcome of the
    // check.
    for (const QString& e : out.errors) ui::showMessage(kCaution, e);
}

void TUpdatesForm::showFirstPage(bool show)
{
    // The page is selected even when the window is not to be shown, so a later opening starts on
    // the summary.
    PageControl1->setCurrentWidget(TabSheet1);
    if (show) {
        setEnabled(true);
        this->show();
    }
}

void TUpdatesForm::setDownloadButtonsEnabled(bool on)
{
    // Entries may be null, as index 0 belongs to no kind.
    for (QPushButton* b : downloadButtons)
        if (b) b->setEnabled(on);
}

// The bool beside each name asks for a signature with that file. The callback runs on the window's
// thread once the job has finished; a call made while another job runs is dropped, and its
// callback is never called.
void TUpdatesForm::runDownloads(const QList<QPair<QString, bool>>& files,
                                std::function<void(const QList<DownloadResult>&)> done)
{
    if (download_) return;
    QList<DownloadJob::Item> items;
    for (const auto& [name, withSignature] : files) items.append({name, withSignature});
    // What the downloads need is read here, on the window's thread: the settings and the practice's proxy.
    download_ = new DownloadJob(server(), Folders::aktualizDir(), items, this);
    downloadDone_ = std::move(done);
    connect(download_, &DownloadJob::finished, this, [this] {
        // download_ is cleared before anything else, because the callback may start a new job or a
        // worker and waitForDownload takes null as the end. The job is deleted later since this
        // code runs inside its own signal.
        DownloadJob* job = std::exchange(download_, nullptr);
        const QList<DownloadResult> results = job->results();
        job->deleteLater();
        downloadTicker_->stop();
        for (QWidget* w : std::initializer_list<QWidget*>{DownloadLabel, DownloadProgress, CancelDownloadButton}) w->hide();
        // Must precede the callback: on success downloadDone calls startWorker, which disables the
        // buttons again, and enabling them afterwards would undo that.
        setDownloadButtonsEnabled(true);
        // A box raised now tells of this window's work: it comes up on this window, whichever is active.
        const ui::MessageOwner owner(this);
        // The callback is moved out before it is called, so if it calls runDownloads again the new
        // callback is stored without destroying the one being executed.
        if (auto done = std::exchange(downloadDone_, nullptr)) done(results);
    });
    setDownloadButtonsEnabled(false);
    DownloadProgress->setRange(0, 0);
    for (QWidget* w : std::initializer_list<QWidget*>{DownloadLabel, DownloadProgress, CancelDownloadButton}) w->show();
    CancelDownloadButton->setEnabled(true);
    download_->start();
    // Called once by hand so that the file name appears at once and not after the first 200 ms.
    showDownloadProgress();
    downloadTicker_->start();
}

void TUpdatesForm::showDownloadProgress()
{
    if (!download_) return;
    // current() may still be 0 before the first file begins, while the user should read 1 of 3 and
    // not 0 of 3.
    const int at = std::max(1, download_->current());
    const bool signature = download_->awaitingSignature();
    const QString what = signature ? QStringLiteral("Проверка на подписа на %1").arg(download_->currentName())
                                   : QStringLiteral("Изтегляне на %1").arg(download_->currentName());
    DownloadLabel->setText(download_->count() > 1 ? QStringLiteral("%1 (%2 от %3)").arg(what).arg(at).arg(download_->count())
                                                  : what);
    if (UpdateKind == KindDrugs) DrugFileStep = at;
    const qint64 total = download_->total();
    if (signature || total <= 0) {
        DownloadProgress->setRange(0, 0);  // moves to and fro while the size is not known
        return;
    }
    DownloadProgress->setRange(0, 1000);
    // The bar counts in thousandths, which keeps sizes beyond the range of int out of it:
    // 3,000,000 of 12,000,000 bytes gives 250. The limit of 1000 holds if more arrives than was
    // announced.
    DownloadProgress->setValue(int(std::min<qint64>(1000, download_->received() * 1000 / total)));
}

void TUpdatesForm::cancelDownload()
{
    if (!download_) return;
    // This only asks the job to stop. The bar and the button stay until the finished handler hides
    // them, so the button is disabled against a second press.
    download_->cancel();
    CancelDownloadButton->setEnabled(false);
    DownloadLabel->setText(QStringLiteral("Изтеглянето се прекратява..."));
}

// The last result decides for the whole job. For the drugs, Ok, Ok, Failed leaves two paths in
// files, shows the failure and deletes both; an empty list counts as cancelled. UpdateKind is
// reset on failure here, and on success by workerDone.
void TUpdatesForm::downloadDone(int kind, const QList<DownloadResult>& results)
{
    QStringList files;
    for (const DownloadResult& r : results)
        if (r.status == DownloadResult::Status::Ok) files << r.path;
    const DownloadResult last = results.isEmpty() ? DownloadResult{DownloadResult::Status::Cancelled, {}, {}} : results.last();
    if (last.status == DownloadResult::Status::Ok) {
        startWorker(kind, files);
        return;
    }
    waitLabels[kind]->setVisible(false);
    // A cancelled download gets no box, since the user asked for it, but its files are still
    // removed below.
    if (last.status != DownloadResult::Status::Cancelled) ui::showMessage(kCaution, downloadFailureText(kind, last));
    // The files of this press that did arrive are of no use without the rest.
    for (const QString& f : files) QFile::remove(f);
    if (kind == KindProgram) QFile::remove(files.value(0) + QStringLiteral(".sig"));
    UpdateKind = 0;
    DrugFileStep = 0;
}

void TUpdatesForm::startUpdate(int kind)
{
    // A press is ignored while a download or a worker is under way, as both use the same folder
    // and the same UpdateKind.
    if (kind < KindLab || kind > KindDrugs || worker_ || download_) return;
    if (kind == KindProgram) ui::showMessage(kCaution, kProgramAskText);
    waitLabels[kind]->setText(kind == KindDrugs ? kWaitMedText : kWaitText);
    waitLabels[kind]->setVisible(true);
    UpdateKind = kind;
    QList<QPair<QString, bool>> files;
    // The drug list consists of three files, fetched in one job and imported together; the other
    // kinds have one.
    const int steps = kind == KindDrugs ? 3 : 1;
    // Only the program package is fetched with its signature.
    for (int step = 1; step <= steps; ++step) files.append({names.forKind(kind, step), kind == KindProgram});
    if (kind == KindDrugs) DrugFileStep = 1;
    runDownloads(files, [this, kind](const QList<DownloadResult>& results) { downloadDone(kind, results); });
}

void TUpdatesForm::startLocalUpdate(int kind)
{
    // Local buttons are not among those setDownloadButtonsEnabled switches off, so this test is
    // what stops a second import from starting beside a running one.
    if (kind < KindLab || kind > KindDrugs || kind == KindProgram || worker_ || download_) return;
    const QStringList chosen = chooseLocalFiles()(this, kind);
    if (chosen.isEmpty()) return;
    // The chosen files are checked and taken over for the update folder first. An error ends the
    // attempt before the window shows any sign of waiting or a worker exists.
    const LocalFiles taken = takeLocalFiles(kind, chosen, Folders::aktualizDir(), server().publicKeyFile);
    if (!taken.error.isEmpty()) {
        ui::showMessage(kCaution, taken.error);
        return;
    }
    waitLabels[kind]->setText(kind == KindDrugs ? kWaitMedText : kWaitText);
    waitLabels[kind]->setVisible(true);
    UpdateKind = kind;
    // Nothing is downloaded on this path, so the step goes straight to the last of the three.
    if (kind == KindDrugs) DrugFileStep = 3;
    startWorker(kind, taken.files, true);
}

// Returns a reference to one shared function, so a caller can replace the file dialog with another
// way of choosing. A replacement holds for every window of this class and should return an empty
// list when the user declines.
std::function<QStringList(QWidget*, int)>& TUpdatesForm::chooseLocalFiles()
{
    static std::function<QStringList(QWidget*, int)> choose = [](QWidget* parent, int kind) {
        if (kind == KindDrugs)
            return QFileDialog::getOpenFileNames(parent, QStringLiteral("Трите файла на лекарствения списък"), QString(),
                                                 QStringLiteral("Лекарствен списък (DRU*.NDU MKB*.IDL PRE*.DPU);;"
                                                                "Всички файлове (*)"));
        const QString pattern = QLatin1String(kindTexts(kind).prefix) + QStringLiteral("*.txt");
        const QString file = QFileDialog::getOpenFileName(parent, QStringLiteral("Ценови списък"), QString(),
                                                          QStringLiteral("Ценови списък (%1);;Всички файлове (*)").arg(pattern));
        return file.isEmpty() ? QStringList() : QStringList{file};
    };
    return choose;
}

void TUpdatesForm::codeListApplied(const QString& versionText)
{
    versionLabels[KindCodes]->setText(versionText);
    setStatus(KindCodes, KindStatus::State::Current);
}

// Runs on the window's thread and reads here what the worker needs, including label texts, because
// the thread must not touch widgets. The buttons stay disabled until workerDone enables them.
void TUpdatesForm::startWorker(int kind, const QStringList& files, bool fromPractice)
{
    setDownloadButtonsEnabled(false);
    if (kind == KindDrugs) {
        ElapsedTicks = 0;
        RecCountLabel->clear();
        WaitMedTimer->start();
    }
    // Stays empty for the lists, for which run() does not look at it.
    ProgramInstall install;
    if (kind == KindProgram) {
        install.package = files.value(0);
        install.publicKeyFile = server().publicKeyFile;
        install.programDir = programDir;
        install.version = publishedLabels[KindProgram]->text().trimmed();  // what the check announced
    }
    auto* thread = new UpdateThread(QPointer<TUpdatesForm>(this), kind, files, Folders::aktualizDir(), install,
                                    CommonVar.DbPath, CommonVar.DoctorUin, CommonVar.IsSpecialist, fromPractice);
    worker_ = thread;
    // The thread object deletes itself after it has finished, so worker_ must not be used past
    // workerDone, which sets it to null.
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
}

void TUpdatesForm::workerDone(int kind, bool applied, const QString& message, const QString& versionText)
{
    if (worker_) {
        // The call to this method is queued from inside run(), so the thread may still be on its
        // last lines; waiting lets it end before the pointer is dropped.
        worker_->wait();
        worker_ = nullptr;
    }
    if (kind == KindDrugs) {
        WaitMedTimer->stop();
        DrugFileStep = 0;
    }
    if (kind == KindProgram) {
        waitLabels[kind]->setVisible(false);
        if (applied) {
            // The running program stays the version it started as (the main window says so too) until it is started
            // again: the window names the installed one as waiting for that.
            const QString installed = publishedLabels[KindProgram]->text().trimmed();
            statusLabels[KindProgram]->setText(programInstalledText(installed));
            colour(statusLabels[KindProgram], kCurrentColour, true);
            panels[KindProgram]->setEnabled(false);
            ui::showMessage(kCaution, programInstalledText(installed) +
                                          QStringLiteral(" Затворете програмата и я стартирайте отново; дотогава работи "
                                                         "версия %1.")
                                              .arg(programVersion()));
        } else {
            // Status text and panel are left alone, so the new version stays on offer and can be
            // tried again.
            ui::showMessage(kCaution, kProgramRefusedText + message);
        }
    } else {
        // The importer's message replaces the waiting text and stays on the tab; an empty message
        // hides the label. This holds for success and failure alike.
        waitLabels[kind]->setText(message);
        waitLabels[kind]->setVisible(!message.isEmpty());
        if (applied) {
            // An import that gives no version text leaves the old one on display instead of
            // blanking it.
            if (!versionText.isEmpty()) versionLabels[kind]->setText(versionText);
            setStatus(kind, KindStatus::State::Current);
        }
    }
    UpdateKind = 0;
    setDownloadButtonsEnabled(true);
}

void TUpdatesForm::tick()
{
    ++ElapsedTicks;
    Label22->setVisible(true);
    // Each tick stands for the timer's 5 seconds, so the third one shows 15 s. startWorker sets
    // the count back to zero.
    RecCountLabel->setText(QString::number(5 * ElapsedTicks) + QStringLiteral(" s"));
}

void TUpdatesForm::resetVersion(int button)
{
    if (button < 1 || button > int(kResets.size())) return;
    const ResetRow& row = kResets[size_t(button - 1)];
    // The column comes from the fixed table above, the value travels as a parameter.
    if (!dm().CommonQuery(QStringLiteral("UPDATE COMMONDATA SET %1 = ?").arg(QLatin1String(row.column)), {kResetVersion}))
        return;
    // Reads the row again instead of writing the date into the label, so the window shows what the
    // database now holds.
    showVersionsInForce();
    ui::showMessage(kCaution, row.message);
}

namespace {

// Runs the event loop until ended() says so or ms have passed.
bool loopUntilEnded(const std::function<bool()>& ended, int ms)
{
    // The loop alternates up to 20 ms of events with a 5 ms sleep, so it does not take a full
    // processor while waiting. Events must run here, since download_ and worker_ are cleared by
    // handlers on this same thread.
    QDeadlineTimer deadline(ms);
    while (!ended() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    QCoreApplication::processEvents();
    // Asked once more after a last round of events, so an end that arrives just as the time runs
    // out still counts as success.
    return ended();
}

}  // namespace

// Takes the pointer by reference: it has to see the caller's variable turn null when workerDone
// runs, which a copy would never do.
bool waitForThread(QThread* const& worker, int ms)
{
    return loopUntilEnded([&worker] { return worker == nullptr; }, ms);
}

bool TUpdatesForm::waitForDownload(int ms)
{
    return loopUntilEnded([this] { return download_ == nullptr; }, ms);
}

bool TUpdatesForm::waitForWorker(int ms)
{
    // One deadline covers both stages. With 1000 ms in all and a download that took 600, the
    // worker has 400 left. A successful download starts its worker in the same handler that clears
    // download_, so worker_ is already set when the second wait begins.
    QDeadlineTimer deadline(ms);
    return waitForDownload(int(deadline.remainingTime())) && waitForThread(worker_, int(std::max<qint64>(0, deadline.remainingTime())));
}

// Closing stops a transfer but not an import or install already running on UpdateThread, which
// goes on to its end and reports to workerDone if the window object still exists.
void TUpdatesForm::closeEvent(QCloseEvent* event)
{
    // Leaving the window stops its downloads; a program left under its second name only (by an earlier version of
    // the updater) gets its name back.
    cancelDownload();
    restoreProgramName(programDir);
    QWidget::closeEvent(event);
}

}  // namespace quorvel
