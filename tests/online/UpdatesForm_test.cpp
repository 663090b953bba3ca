// The update window on a fresh embedded database, with the maker's site and download area as small servers on
// 127.0.0.1: the log-in's check and its two flags, the tabs and labels, a download handed to the importer, the
// refusals, the program update with its name put back on close, the version reset and the drug import's clock.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QThread>
#include <QCoreApplication>
#include <QEventLoop>

#include <atomic>

#include "fixtures/HttpTestServer.h"
#include "fixtures/HttpsTestServer.h"
#include "fixtures/MainDatabaseTest.h"
#include "fixtures/Timing.h"
#include "online/PriceListImport.h"
#include "online/Registration.h"
#include "online/UpdateCheck.h"
#include "online/UpdateImporter.h"
#include "online/UpdatesForm.h"
#include "platform/core/Folders.h"
#include "platform/core/Settings.h"
#include "platform/os/ServiceManager.h"
#include "shell/FormRegistry.h"
#include "shell/MainMenu.h"
#include "shell/Seams.h"
#include "UpdateTestKit.h"

using namespace quorvel;
using namespace quorvel::online;
using namespace quorvel::test;

namespace {

// Drives the update window through its own buttons and reads back its labels, messages, database
// columns and files. A press first downloads from a local server and then starts a worker that
// imports or installs, so the tests wait with waitForDownload or waitForWorker before they read
// results. RecordingImporter takes the real importer's place: it stores each request, returns a
// preset outcome and, while hold is set, keeps the worker busy so that the state in between can be
// checked. Importer, seams, menu openers and form registry outlive a test, so TearDown resets
// them.
class RecordingImporter : public UpdateImporter {
public:
    ImportOutcome apply(const ImportRequest& request) override
    {
        // Written on the worker's thread without a lock; the tests read requests once the worker
        // has ended or when none was started.
        requests.push_back(request);
        onThread = QThread::currentThread();
        // The callback is optional, so it is tested before the call. It runs before the hold,
        // while the import still counts as under way.
        if (request.report) request.report(QStringLiteral("работи"));
        while (hold) QThread::msleep(5);
        return outcome;
    }
    std::vector<ImportRequest> requests;
    QThread* onThread = nullptr;
    // Success, the text for the wait label and the date that the window then shows as the version
    // in force.
    ImportOutcome outcome{true, QStringLiteral("Готово"), QStringLiteral("15.03.2025"), {}};
    // Atomic because the test's thread clears it while the worker polls it.
    std::atomic<bool> hold{false};
};

// Joins the window to a server that plays both the maker's site and the download area, with a
// signing key whose public half the settings name. The program folder is a directory of the test,
// so an update replaces a dummy file.
class UpdatesFormTest : public MainDatabaseTest {
protected:
    void SetUp() override
    {
        // The base comes up first because the lines below already use its home folder and data
        // module; TearDown goes the other way round and calls it last.
        MainDatabaseTest::SetUp();
        setUpdateImporter(nullptr);  // another test of this program may have installed the program's own
        // What key signs is accepted from here on; a signature by any other key is refused.
        key.writePublic(home.file("maker.pem"));
        // The maker's site and its download area on one server, the site named by a bare host (https).
        Settings::setValue(QStringLiteral("Maker/ServiceHost"), QStringLiteral("127.0.0.1:%1").arg(https.port()));
        // The window asks below this address for /quorveldown/ and the file's name, which is the
        // form the keys of replies must have.
        Settings::setValue(QStringLiteral("Maker/DownloadBaseUrl"), https.url(QStringLiteral("/")));
        // The server's certificate comes from an authority made for the tests, so the https
        // connections need its file.
        Settings::setValue(QStringLiteral("Updates/CaFile"), https.caFile());
        Settings::setValue(QStringLiteral("Updates/PublicKey"), home.file("maker.pem"));
        QDir().mkpath(Folders::aktualizDir());
        QDir().mkpath(programDir());
        // The content tells the old program from a new one after an update.
        writeBytes(QDir(programDir()).filePath("quorveldesk"), "old program");
        form = std::make_unique<TUpdatesForm>(&dm);
        // Has to be set before a program update is started, since that update writes into this
        // folder.
        form->programDir = programDir();
        form->setEnabled(true);  // as the menu command leaves it
        // Gives the updater a running service to stop; the tests look for "stop QuorvelService" in
        // the recorded calls.
        backend.states.insert(QStringLiteral("QuorvelService"), os::ServiceState::Running);
    }
    void TearDown() override
    {
        // The window is missing if a test ended between handing it to the registry and taking it
        // back.
        if (form) {
            // A worker still running would work on a window about to be destroyed, so it has to
            // end first.
            EXPECT_TRUE(form->waitForWorker(kSlowMachineMs));
        }
        // The window was built on the data module, so it goes while the base fixture is still up.
        form.reset();
        setUpdateImporter(nullptr);
        seams::resetAll();
        mainmenu::resetOpeners();
        FormRegistry::instance().reset();
        MainDatabaseTest::TearDown();
    }
    QString programDir() const { return home.file("prog"); }
    // Sets the lab and drug versions as given, GP and VSD to 01.03.2025 and the specialist one to
    // NULL, so a test also has a kind with no known version. The values must keep the order of the
    // columns.
    void setVersions(const QVariant& mdd, const QVariant& drugs)
    {
        execute("UPDATE COMMONDATA SET MDD_VER = ?, OPLPRICE_VER = ?, SIMPPRICE_VER = ?, VSD_VER = ?, LEKARST_VER = ?",
                {mdd, QStringLiteral("01.03.2025"), QVariant(), QStringLiteral("01.03.2025"), drugs});
    }
    template <class T>
    T* child(const char* name) const
    {
        // Gives null for an unknown name or another class, and the callers use the result at once,
        // so both have to match the window's objects.
        return form->findChild<T*>(QString::fromLatin1(name));
    }
    QString text(const char* name) const { return child<QLabel>(name)->text(); }
    bool red(const char* name) const
    {
        return child<QLabel>(name)->palette().color(QPalette::WindowText) == QColor(Qt::red);
    }
    QStringList aktualizFiles() const { return QDir(Folders::aktualizDir()).entryList(QDir::Files); }

    SigningKey key;
    // Filled before the press that starts a download. A missing entry answers 404, which for a
    // .sig path means that no signature is published, so a list without one is still accepted.
    std::map<std::string, HttpsTestServer::Reply> replies;  // by path; 404 otherwise
    // Atomic because the server's handler counts while the test reads.
    std::atomic<int> probes{0};  // of the site's root
    // The handler uses replies and probes. Both are declared above the server, so they exist
    // before it starts and until it has gone; keep that order.
    HttpsTestServer https{[this](const HttpsTestServer::Request& r) {
        if (r.target == "/") {
            ++probes;
            return HttpsTestServer::Reply{200, "ok"};
        }
        const auto it = replies.find(r.target);
        return it == replies.end() ? HttpsTestServer::Reply{404, {}} : it->second;
    }};
    os::RecordingServiceBackend backend;
    std::unique_ptr<TUpdatesForm> form;
};

TEST_F(UpdatesFormTest, WindowHasItsTabsAndStartsDisabled)
{
    EXPECT_EQ(form->windowTitle(), "Актуализации на програмата, ценови списъци и списъка на лекарствата");
    // A second, fresh window, because SetUp has already enabled the fixture's own.
    EXPECT_FALSE(TUpdatesForm(&dm).isEnabled());
    auto* pages = child<QTabWidget>("PageControl1");
    ASSERT_EQ(pages->count(), 9);
    const QStringList captions{"Последни актуализации", "Цени на лаб. изследвания", "Цени ОПЛ", "Цени СИМП",
                               "Цени ВСД", "Програма", "Лекарства", "Кодови списъци", "Нулиране"};
    // Object names do not follow the order of the tabs: the code lists are TabSheet9 but stand
    // eighth, before the reset page TabSheet8.
    const int sheets[] = {1, 2, 3, 4, 5, 6, 7, 9, 8};
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(pages->tabText(i), captions[i]);
        EXPECT_EQ(pages->widget(i)->objectName(), QStringLiteral("TabSheet%1").arg(sheets[i]));
    }
    // No check has run yet, so no kind has anything to offer and its panel is off.
    for (const char* name : {"MDDPanel", "OPLPanel", "SMPPanel", "VSDPanel", "ProgrPanel", "MEDPanel", "CodesPanel"})
        EXPECT_FALSE(child<QWidget>(name)->isEnabled()) << name;
    // The first tab's buttons only turn to the kind's tab.
    child<QWidget>("MEDPanel")->setEnabled(true);
    // click() does nothing on a disabled button, and a button is disabled along with its panel, so
    // the panels are switched on first.
    child<QWidget>("ProgrPanel")->setEnabled(true);
    child<QPushButton>("BitBtn12")->click();
    EXPECT_EQ(pages->currentWidget()->objectName(), "TabSheet7");
    child<QPushButton>("BitBtn10")->click();
    EXPECT_EQ(pages->currentWidget()->objectName(), "TabSheet6");
    child<QWidget>("CodesPanel")->setEnabled(true);
    child<QPushButton>("BitBtn15")->click();
    EXPECT_EQ(pages->currentWidget()->objectName(), "TabSheet9");
    // Looked up as plain QObject because the list mixes buttons with a timer.
    for (const char* name : {"Button1", "Button2", "Button3", "Button4", "Button5", "BitBtn3", "WaitMedTimer"})
        EXPECT_NE(form->findChild<QObject*>(QString::fromLatin1(name)), nullptr) << name;
}

// Goes the way of a real log-in: registry, seam, check, labels. Aktualiz, the version columns and
// the status file each decide some of the kinds.
TEST_F(UpdatesFormTest, LoginCheckReadsAktualizCommondataAndTheStatusFile)
{
    setVersions(QStringLiteral("01.03.2025"), QStringLiteral("01.03.2025"));
    writeBytes(QDir(Folders::aktualizDir()).filePath("MDD01022025.txt"), "older");
    writeBytes(QDir(Folders::aktualizDir()).filePath("VSD15032025.txt"), "newer");
    // By position: program 8004 is newer, the drug list has the date in force, the empty line
    // announces no ICD-10 list, and the lab list of 10.03.2025 is later than 01.03.2025.
    replies["/quorveldown/VerStat.txt"] = {200, "8004\r\n01032025\r\n\r\n10032025\r\n"};

    registerOnlineObjects();
    // Back to the state before any menu command, so that the enabling checked further down is the
    // work of the seam and the menu item.
    form->setEnabled(false);
    // The registry receives the fixture's window. release() gives up ownership and would return
    // null on a second call, so the factory serves one creation.
    FormRegistry::instance().registerFactory("UpdatesForm", [this] { return form.release(); });
    ASSERT_NE(FormRegistry::instance().createRow(58), nullptr);
    TUpdatesForm* f = FormRegistry::instance().get<TUpdatesForm>("UpdatesForm");
    // Takes the same window back, so that child() and TearDown go on working with it.
    form.reset(f);
    seams::call(seams::CheckNewVer);

    EXPECT_TRUE(CommonVar.UpdateAvailable);
    EXPECT_TRUE(CommonVar.SiteReachable);
    // The check asks the site's root once, and the flag and the download of the status file share
    // that answer.
    EXPECT_EQ(probes, 1);
    // The lab file of 01.02.2025 is older than the version in force and was deleted; the VSD file
    // of 15.03.2025 is later and waits.
    EXPECT_EQ(aktualizFiles(), QStringList{"VSD15032025.txt"});
    EXPECT_EQ(text("Label6"), "Има нови цени на изследванията! Обнови от тук>>");  // raised by the status file
    EXPECT_TRUE(red("Label6"));
    // Asked relative to the window, because the window itself is disabled here and isEnabled()
    // would be false for each of its children.
    EXPECT_TRUE(child<QWidget>("MDDPanel")->isEnabledTo(form.get()));
    EXPECT_EQ(text("MddLabel"), "10.03.2025");
    EXPECT_EQ(text("Label12"), "Има нови цени ВСД! Обнови от тук>>");
    EXPECT_EQ(text("VSDLabel"), "15.03.2025");
    EXPECT_EQ(text("Label5"), "Има нова версия на програмата: 8004");
    EXPECT_TRUE(child<QWidget>("ProgrPanel")->isEnabledTo(form.get()));
    EXPECT_EQ(text("PROLabel"), "8004");
    EXPECT_EQ(text("Label23"), "8003");
    EXPECT_EQ(text("Label16"), QString());  // drug list of the same date: neither new nor checked locally
    EXPECT_FALSE(child<QWidget>("MEDPanel")->isEnabledTo(form.get()));
    EXPECT_EQ(text("MEDLabel"), "01.03.2025");
    EXPECT_EQ(text("DBText1"), "01.03.2025");
    // The specialist version is NULL in the database and shows as an empty text.
    EXPECT_EQ(text("DBText3"), QString());
    EXPECT_EQ(form->names.program, "ver8004.zip");
    EXPECT_EQ(form->names.pre, "PRE01032025.DPU");
    EXPECT_TRUE(messages.records.empty());
    // The fetched status file is kept in the user's data folder.
    EXPECT_TRUE(QFile::exists(Folders::join(Folders::userDataDir(), "VerStat.txt")));

    ASSERT_TRUE(mainmenu::hasOpener("N101"));
    seams::call(seams::ShowUpdatesFirstPage, true);
    EXPECT_EQ(child<QTabWidget>("PageControl1")->currentWidget(), form->TabSheet1);
    EXPECT_TRUE(form->isEnabled());
    EXPECT_TRUE(form->isVisible());
    // Hidden and disabled again, so that the menu item has to bring back both.
    form->hide();
    form->setEnabled(false);
    EXPECT_TRUE(mainmenu::run("N101"));
    EXPECT_TRUE(form->isEnabled());
    EXPECT_TRUE(form->isVisible());
}

TEST_F(UpdatesFormTest, SiteDownAsksForNoStatusFile)
{
    // Nothing is expected to listen on port 1, so the probe fails.
    Settings::setValue(QStringLiteral("Maker/ServiceHost"), QStringLiteral("127.0.0.1:1"));
    // Starts as true to show that the check writes false and does not merely leave the flag alone.
    CommonVar.SiteReachable = true;
    form->CheckNewVer();
    EXPECT_FALSE(CommonVar.SiteReachable);
    EXPECT_FALSE(CommonVar.UpdateAvailable);
    // The download area is still reachable, so an empty list proves that the failed probe alone
    // held back the request.
    EXPECT_TRUE(https.received().empty());
    EXPECT_EQ(probes, 0);
}

// The first tab's rows of a check that could not ask the maker say why, each of them, instead of standing empty.
TEST_F(UpdatesFormTest, ARowTheCheckCouldNotCompareSaysWhy)
{
    const struct {
        // For downloads it matters just whether the text is empty: anything else stands for the
        // server's real address, put in by the loop.
        const char* what;
        QString site, downloads;
        const char* says;
    } cases[] = {
        {"no site set", QString(), QStringLiteral("x"), "адресът на сайта на производителя не е зададен в настройките "
                                                         "(Maker/ServiceHost)"},
        {"site away", QStringLiteral("127.0.0.1:1"), QStringLiteral("x"), "сайтът на производителя не отговаря"},
        {"no download area set", QStringLiteral("127.0.0.1:%1").arg(https.port()), QString(),
         "адресът за изтегляне на актуализациите не е зададен в настройките (Maker/DownloadBaseUrl)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Settings::setValue(QStringLiteral("Maker/ServiceHost"), c.site);
        Settings::setValue(QStringLiteral("Maker/DownloadBaseUrl"), c.downloads.isEmpty() ? QString() : https.url("/"));
        form->CheckNewVer();
        // Kinds count from 1, and a kind without a row on the first tab has a null label and is
        // passed over.
        for (int kind = 1; kind < online::kKindCount; ++kind)
            if (QLabel* status = form->statusLabels[kind])
                EXPECT_TRUE(status->text().contains(QString::fromUtf8(c.says))) << kind << ": " << status->text().toStdString();
        // Each row names what it is about, as its tab does.
        EXPECT_TRUE(form->statusLabels[online::KindGp]->text().startsWith(QStringLiteral("Цени ОПЛ — ")));
    }
}

// Follows one price list from the press through download and import to the labels, with a stop in
// the middle while the importer is held.
TEST_F(UpdatesFormTest, DownloadGoesToTheImporterOnAWorkerThread)
{
    auto importer = std::make_shared<RecordingImporter>();
    setUpdateImporter(importer);
    form->names.opl = QStringLiteral("OPL15032025.txt");
    replies["/quorveldown/OPL15032025.txt"] = {200, "prices"};
    // Set before the press; otherwise the import could be over before the state in between is
    // looked at.
    importer->hold = true;
    child<QPushButton>("BitBtn6")->click();
    // Returns when the file is in, and the worker has been started by then. The import itself is
    // waited for with waitForWorker.
    ASSERT_TRUE(form->waitForDownload(kSlowMachineMs));
    ASSERT_TRUE(form->workerRunning());
    EXPECT_EQ(form->UpdateKind, KindGp);
    // isHidden() tells what was set on the label itself; isVisible() would be false anyway, since
    // the window is not shown in this test.
    EXPECT_FALSE(child<QLabel>("WaitOPLLabel")->isHidden());
    // One update locks the buttons of the other kinds too, so two cannot run at once.
    for (const char* b : {"BitBtn1", "BitBtn6", "BitBtn7", "BitBtn9", "BitBtn11", "BitBtn13"})
        EXPECT_FALSE(child<QPushButton>(b)->isEnabled()) << b;
    importer->hold = false;
    ASSERT_TRUE(form->waitForWorker(kSlowMachineMs));

    ASSERT_EQ(importer->requests.size(), 1u);
    EXPECT_EQ(importer->requests[0].kind, KindGp);
    EXPECT_EQ(importer->requests[0].files, QStringList{Folders::join(Folders::aktualizDir(), "OPL15032025.txt")});
    // The import must stay off the window's thread, or the window would freeze for as long as it
    // takes.
    EXPECT_NE(importer->onThread, QThread::currentThread());
    EXPECT_EQ(text("WaitOPLLabel"), "Готово");
    // The new version shown is the date from the importer's outcome, not the one in the file's
    // name; here both are 15.03.2025.
    EXPECT_EQ(text("DBText2"), "15.03.2025");
    EXPECT_EQ(text("Label3"), "Цените на дейности извършвани от ОПЛ са актуализирани");
    // Zero means that no update is under way.
    EXPECT_EQ(form->UpdateKind, 0);
    for (const char* b : {"BitBtn1", "BitBtn6", "BitBtn7", "BitBtn9", "BitBtn11", "BitBtn13"})
        EXPECT_TRUE(child<QPushButton>(b)->isEnabled()) << b;
}

// SetUp leaves no importer installed. The download still runs, and the wait label then stays
// visible with the reason.
TEST_F(UpdatesFormTest, WithoutAnImporterNothingIsAppliedAndTheWindowSaysSo)
{
    form->names.vsd = QStringLiteral("VSD15032025.txt");
    replies["/quorveldown/VSD15032025.txt"] = {200, "prices"};
    child<QPushButton>("BitBtn9")->click();
    ASSERT_TRUE(form->waitForWorker(kSlowMachineMs));
    EXPECT_EQ(text("WaitVSDLabel"), kNoImporterText);
    EXPECT_FALSE(child<QLabel>("WaitVSDLabel")->isHidden());
}

// Whatever fails, the outcome is the same: no import, no file left in Aktualiz, the kind back at
// zero, and a message worded for the kind.
TEST_F(UpdatesFormTest, FailedDownloadsStartNoWorker)
{
    auto importer = std::make_shared<RecordingImporter>();
    setUpdateImporter(importer);
    struct Case {
        const char* what;
        const char* button;
        int kind;
        HttpsTestServer::Reply reply;
        QString message;
    };
    const Case cases[] = {
        {"lab list refused", "BitBtn1", KindLab, {404, {}},
         "Грешка при теглене на файла с цените на МДД-та. Ако сами сте изтеглили новите актуализации на този компютър, "
         "те ще бъдат поставени, след като натиснете бутона „Добре“! В противен случай актуализацията няма да бъде "
         "извършена!"},
        {"drug list closed", "BitBtn13", KindDrugs, {200, {}, 0, false, true},
         "Няма връзка със сървъра за актуализации! Актуализацията не е извършена."},
        {"program refused", "BitBtn11", KindProgram, {500, {}}, "Грешка при теглене на файла с програмата!"},
    };
    // Filled by position, so it depends on the order of the members. Lab, program and the three
    // drug files are announced, the rest are empty.
    form->names = {"MDD15032025.txt", "", "", "", "ver8004.zip", "DRU15032025.NDU", "MKB15032025.IDL", "PRE15032025.DPU", ""};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        messages.records.clear();
        replies.clear();
        for (const char* p : {"/quorveldown/MDD15032025.txt", "/quorveldown/DRU15032025.NDU",
                              "/quorveldown/MKB15032025.IDL", "/quorveldown/PRE15032025.DPU",
                              "/quorveldown/ver8004.zip"})
            replies[p] = {200, "data"};
        // For the drug list the DPU file fails while the other two are served well, so files
        // already fetched have to be removed too.
        const std::string failing = c.kind == KindLab     ? "/quorveldown/MDD15032025.txt"
                                    : c.kind == KindDrugs ? "/quorveldown/PRE15032025.DPU"
                                                          : "/quorveldown/ver8004.zip";
        replies[failing] = c.reply;
        child<QPushButton>(c.button)->click();
        ASSERT_TRUE(form->waitForDownload(kSlowMachineMs));
        EXPECT_FALSE(form->workerRunning());
        EXPECT_TRUE(form->waitLabels[c.kind]->isHidden());
        // The last message, because the program update first shows one that announces the
        // download.
        EXPECT_EQ(messages.texts().last(), c.message);
        EXPECT_TRUE(aktualizFiles().isEmpty());
        EXPECT_EQ(form->UpdateKind, 0);
    }
    EXPECT_TRUE(importer->requests.empty());
    // The service is stopped for installing, which a failed download does not reach.
    EXPECT_FALSE(backend.calls.contains("stop QuorvelService"));
}

TEST_F(UpdatesFormTest, ListWhoseSignatureCannotBeHadIsNotApplied)
{
    auto importer = std::make_shared<RecordingImporter>();
    setUpdateImporter(importer);
    form->names.mdd = "MDD15032025.txt";
    replies["/quorveldown/MDD15032025.txt"] = {200, "100\t12,50\r\n"};
    // 403 and not 404: "not found" would mean that no signature is published, and the list would
    // be applied.
    replies["/quorveldown/MDD15032025.txt.sig"] = {403, {}};
    child<QPushButton>("BitBtn1")->click();
    ASSERT_TRUE(form->waitForDownload(kSlowMachineMs));
    EXPECT_FALSE(form->workerRunning());
    EXPECT_TRUE(importer->requests.empty());
    // The words for an unchecked signature come first, then the cause as the server gave it.
    EXPECT_EQ(messages.texts(), QStringList{signatureVerdictText(SignatureVerdict::Unchecked) + "\nПричина: HTTP 403"});
    EXPECT_TRUE(messages.texts().front().contains(QStringLiteral("не можа да бъде проверен")));
    EXPECT_TRUE(aktualizFiles().isEmpty());
}

TEST_F(UpdatesFormTest, NoAnnouncedFileMeansNoRequest)
{
    // No check has filled the names, so the press is refused before the server is asked for
    // anything.
    child<QPushButton>("BitBtn1")->click();
    ASSERT_TRUE(form->waitForDownload(kSlowMachineMs));
    EXPECT_EQ(messages.texts(), QStringList{"Няма обявен файл за изтегляне."});
    EXPECT_TRUE(https.received().empty());
    EXPECT_FALSE(form->workerRunning());
}

// The three files go to the importer as one request, and during the import a timer drives the
// elapsed time shown.
TEST_F(UpdatesFormTest, DrugListFetchesThreeFilesAndCountsItsTimeInFiveSecondSteps)
{
    auto importer = std::make_shared<RecordingImporter>();
    setUpdateImporter(importer);
    form->names.dru = "DRU15032025.NDU";
    form->names.mkb = "MKB15032025.IDL";
    form->names.pre = "PRE15032025.DPU";
    for (const char* p : {"/quorveldown/DRU15032025.NDU", "/quorveldown/MKB15032025.IDL", "/quorveldown/PRE15032025.DPU"})
        replies[p] = {200, p};
    importer->hold = true;
    child<QPushButton>("BitBtn13")->click();
    ASSERT_TRUE(form->waitForDownload(kSlowMachineMs));
    ASSERT_TRUE(form->workerRunning());
    // The real interval is checked first and then cut to 1 ms, so that two ticks need not take ten
    // seconds.
    EXPECT_EQ(form->WaitMedTimer->interval(), 5000);
    form->WaitMedTimer->setInterval(1);
    // waitUntil must let the event loop run, as the ticks come from a timer of the window.
    test::waitUntil([&] { return form->ElapsedTicks >= 2; });
    importer->hold = false;
    ASSERT_TRUE(form->waitForWorker(kSlowMachineMs));
    EXPECT_FALSE(child<QLabel>("Label22")->isHidden());
    // The time is computed from the ticks, not from a clock: two ticks show as "10 s" even at the
    // shortened interval.
    EXPECT_EQ(text("RecCountLabel"), QStringLiteral("%1 s").arg(5 * form->ElapsedTicks));
    EXPECT_GE(form->ElapsedTicks, 2);
    EXPECT_FALSE(form->WaitMedTimer->isActive());
    ASSERT_EQ(importer->requests.size(), 1u);
    EXPECT_EQ(importer->requests[0].files.size(), 3);
    // The importer finds the files by position, with the DPU file third.
    EXPECT_TRUE(importer->requests[0].files[2].endsWith("PRE15032025.DPU"));
    // Back to zero, so that the next drug update starts with its first file.
    EXPECT_EQ(form->DrugFileStep, 0);
}

TEST_F(UpdatesFormTest, ProgramUpdateInstallsASignedPackageAndCloseKeepsTheNewProgram)
{
    // The manifest names the version, and the mode 0100755 marks a regular file that may be
    // executed.
    const QByteArray zip =
        makeZip(home.file("ver8004.zip"), {{"package.manifest", "version=8004\n"}, {"quorveldesk", "new program", 0100755}});
    replies["/quorveldown/ver8004.zip"] = {200, zip};
    // Signed over the exact bytes that are served; a package built anew could differ and fail the
    // check.
    replies["/quorveldown/ver8004.zip.sig"] = {200, key.sign(zip)};
    form->names.program = "ver8004.zip";
    // A check would have filled this label; none runs here, so the version offered is set by hand.
    child<QLabel>("PROLabel")->setText("8004");
    const QString running = text("Label23");
    child<QPushButton>("BitBtn11")->click();
    ASSERT_TRUE(form->waitForWorker(kSlowMachineMs));
    EXPECT_TRUE(messages.texts().first().startsWith("Изтеглянето на новата версия ще започне"));
    // The service has to stop before files of the program folder are replaced.
    EXPECT_TRUE(backend.calls.contains("stop QuorvelService"));
    EXPECT_EQ(readBytes(QDir(programDir()).filePath("quorveldesk")), "new program");
    // The program replaced is kept beside the new one under its second name.
    EXPECT_EQ(readBytes(QDir(programDir()).filePath("quorveldesk1")), "old program");
    // The download says it has ended, as the window promised; the version at work stays the one the main window
    // shows until the program is started again.
    EXPECT_EQ(messages.texts().last(), "Новата версия 8004 е изтеглена и инсталирана; тя ще работи след повторно "
                                       "стартиране на програмата. Затворете програмата и я стартирайте отново; "
                                       "дотогава работи версия 8003.");
    EXPECT_EQ(text("Label23"), running);
    EXPECT_EQ(text("Label5"), programInstalledText("8004"));
    EXPECT_TRUE(child<QLabel>("WaitPROLabel")->isHidden());
    form->close();
    // Closing gives the old file its name back just when the program's own name is missing; here
    // that would undo the update.
    EXPECT_EQ(readBytes(QDir(programDir()).filePath("quorveldesk")), "new program");
}

TEST_F(UpdatesFormTest, ProgramWithoutAValidSignatureIsDeletedAndNothingIsTouched)
{
    // The signature is well formed and fits the package, but its key is not the one in the
    // settings.
    SigningKey stranger;
    const QByteArray zip = makeZip(home.file("ver8004.zip"), {{"quorveldesk", "evil"}});
    replies["/quorveldown/ver8004.zip"] = {200, zip};
    replies["/quorveldown/ver8004.zip.sig"] = {200, stranger.sign(zip)};
    form->names.program = "ver8004.zip";
    child<QPushButton>("BitBtn11")->click();
    ASSERT_TRUE(form->waitForWorker(kSlowMachineMs));
    EXPECT_TRUE(messages.texts().last().startsWith("Новата версия не може да бъде инсталирана"));
    // The signature is judged before anything else happens: the service goes on and the program
    // folder is not written to.
    EXPECT_FALSE(backend.calls.contains("stop QuorvelService"));
    // The whole folder is compared, so a leftover second copy of the program would fail too.
    EXPECT_EQ(QDir(programDir()).entryList(QDir::Files), QStringList{"quorveldesk"});
    EXPECT_TRUE(aktualizFiles().isEmpty());
    EXPECT_EQ(text("Label23"), QString());
}

// The program's file is never moved away, whatever the package holds; closing the window gives the program its name
// back where an earlier version of the updater left it under its second name only.
TEST_F(UpdatesFormTest, APackageWithoutAProgramLeavesItInPlaceAndClosingPutsAnOlderUpdatersNameBack)
{
    const QByteArray zip = makeZip(home.file("ver8004.zip"), {{"package.manifest", "version=8004\n"}, {"notes.txt", "x"}});
    replies["/quorveldown/ver8004.zip"] = {200, zip};
    replies["/quorveldown/ver8004.zip.sig"] = {200, key.sign(zip)};
    form->names.program = "ver8004.zip";
    child<QLabel>("PROLabel")->setText("8004");
    child<QPushButton>("BitBtn11")->click();
    ASSERT_TRUE(form->waitForWorker(kSlowMachineMs));
    EXPECT_EQ(readBytes(QDir(programDir()).filePath("quorveldesk")), "old program");
    // The package is valid, so its other file is installed although it brings no program.
    EXPECT_EQ(readBytes(QDir(programDir()).filePath("notes.txt")), "x");
    // Builds by hand the state that closing has to mend: the program is there under its second
    // name alone.
    ASSERT_TRUE(QFile::rename(QDir(programDir()).filePath("quorveldesk"), QDir(programDir()).filePath("quorveldesk1")));
    form->close();
    EXPECT_EQ(readBytes(QDir(programDir()).filePath("quorveldesk")), "old program");
    EXPECT_FALSE(QFile::exists(QDir(programDir()).filePath("quorveldesk1")));
}

TEST_F(UpdatesFormTest, ResetsWriteTheOldDateAndTellTheUser)
{
    setVersions(QStringLiteral("01.03.2025"), QStringLiteral("01.03.2025"));
    // Each reset button writes one column, so the lab version has to stay as it was.
    child<QPushButton>("Button4")->click();
    EXPECT_EQ(peek("SELECT VSD_VER FROM COMMONDATA").toString(), "01.01.2010");
    EXPECT_EQ(peek("SELECT MDD_VER FROM COMMONDATA").toString(), "01.03.2025");
    EXPECT_EQ(text("DBText4"), "01.01.2010");
    EXPECT_EQ(messages.texts(),
              QStringList{"Текущата версия бе занулена! За да обновите отново цените за ВСД , рестартирайте програмата"});
    child<QPushButton>("Button5")->click();
    EXPECT_EQ(peek("SELECT LEKARST_VER FROM COMMONDATA").toString(), "01.01.2010");

    // The next check offers a list in Aktualiz again.
    writeBytes(QDir(Folders::aktualizDir()).filePath("VSD01032025.txt"), "x");
    // Without a site the local half alone decides. VSD01032025.txt equals the version before the
    // reset and would have been deleted as current; against 01.01.2010 it is later and is offered.
    Settings::setValue(QStringLiteral("Maker/ServiceHost"), QString());
    form->CheckNewVer();
    EXPECT_EQ(text("Label12"), "Има нови цени ВСД! Обнови от тук>>");
    EXPECT_TRUE(CommonVar.UpdateAvailable);
}

// Files picked by the user are checked by name, date and any signature beside them, then handed to
// the importer from Aktualiz. A refusal starts no import and says why.
TEST_F(UpdatesFormTest, PriceListsAndTheDrugListComeFromFilesOfThePractice)
{
    auto importer = std::make_shared<RecordingImporter>();
    setUpdateImporter(importer);
    const QDir own(home.file("own"));
    QDir().mkpath(own.path());
    for (const char* name : {"OPL15032025.txt", "MDD15032025.txt", "VSD.txt", "SMP15032025.txt", "DRU15032025.NDU",
                             "MKB15032025.IDL", "PRE15032025.DPU", "PRE16032025.DPU"})
        writeBytes(own.filePath(name), name);
    // A valid signature, but over other bytes. The other files have none beside them and are
    // accepted, so a missing signature does not refuse a file while a wrong one does.
    writeBytes(own.filePath("SMP15032025.txt.sig"), key.sign("another file"));
    struct Case {
        const char* what;
        const char* button;
        QStringList chosen;
        // In the order the importer expects. The last case picks DPU, NDU, IDL and must still
        // arrive as NDU, IDL, DPU.
        QStringList applied;  // the files the importer gets, in Aktualiz; none: refused with message
        QString message;
    };
    const QString wrongName = "Файлът на ценовия списък трябва да носи името, с което е публикуван: %1. Нищо не е променено.";
    const QString drugFiles = "Изберете заедно трите файла на лекарствения списък от една дата: DRUддммгггг.NDU, "
                              "MKBддммгггг.IDL и PREддммгггг.DPU. Нищо не е променено.";
    const Case cases[] = {
        {"a GP list", "LocalOPLButton", {own.filePath("OPL15032025.txt")}, {"OPL15032025.txt"}, {}},
        {"a list of another kind", "LocalOPLButton", {own.filePath("MDD15032025.txt")}, {},
         wrongName.arg("OPLддммгггг.txt (например OPL01032025.txt)")},
        {"a name without its date", "LocalVSDButton", {own.filePath("VSD.txt")}, {},
         wrongName.arg("VSDддммгггг.txt (например VSD01032025.txt)")},
        {"a signature of the maker that does not hold", "LocalSMPButton", {own.filePath("SMP15032025.txt")}, {},
         "Файлът SMP15032025.txt не носи валиден подпис на производителя: Подписът на файла не е валиден. Нищо не е "
         "променено."},
        {"two of the drug list's three files", "LocalDRUButton",
         {own.filePath("DRU15032025.NDU"), own.filePath("MKB15032025.IDL")}, {}, drugFiles},
        {"the drug list's files of two dates", "LocalDRUButton",
         {own.filePath("DRU15032025.NDU"), own.filePath("MKB15032025.IDL"), own.filePath("PRE16032025.DPU")}, {}, drugFiles},
        {"the drug list", "LocalDRUButton",
         {own.filePath("PRE15032025.DPU"), own.filePath("DRU15032025.NDU"), own.filePath("MKB15032025.IDL")},
         {"DRU15032025.NDU", "MKB15032025.IDL", "PRE15032025.DPU"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        importer->requests.clear();
        messages.records.clear();
        // Takes the place of the file dialog. The hook is static and refers to c, so each pass
        // sets it again and the end of the test clears it.
        TUpdatesForm::chooseLocalFiles() = [&c](QWidget*, int) { return c.chosen; };
        child<QPushButton>(c.button)->click();
        // Holds for the refused cases too, where no worker was started.
        ASSERT_TRUE(form->waitForWorker(kSlowMachineMs));
        if (c.applied.isEmpty()) {
            EXPECT_TRUE(importer->requests.empty());
            EXPECT_EQ(messages.texts(), QStringList{c.message});
            continue;
        }
        ASSERT_EQ(importer->requests.size(), 1u);
        QStringList expected;
        for (const QString& name : c.applied) expected << Folders::join(Folders::aktualizDir(), name);
        EXPECT_EQ(importer->requests[0].files, expected);
        // Tells the importer that the files were chosen by the practice and not downloaded.
        EXPECT_TRUE(importer->requests[0].fromPractice);
        EXPECT_TRUE(messages.records.empty());
        for (const QString& f : c.chosen) EXPECT_TRUE(QFile::exists(f)) << f.toStdString();  // the practice's own stays
    }
    TUpdatesForm::chooseLocalFiles() = nullptr;
}

// Uses the real importer on the test database, to show that a file chosen by hand passes the same
// version checks before prices change.
TEST_F(UpdatesFormTest, AListFromAFileGoesThroughTheImportersChecks)
{
    setUpdateImporter(std::make_shared<PriceListImporter>());
    CommonVar.DbPath = dbPath;
    const QString file = home.file("OPL15032025.txt");
    // A single price with a decimal comma; it has to reach the database as 12.5.
    writeBytes(file, "12,50\r\n");
    TUpdatesForm::chooseLocalFiles() = [&file](QWidget*, int) { return QStringList{file}; };
    struct Case {
        const char* what;
        QVariant version;
        QString message;
        QString inForce;
    };
    // With no version recorded, or with the file's own date, nothing changes. With 01.03.2025 in
    // force the file of 15.03.2025 is later, so it is applied and its date becomes the version.
    const Case cases[] = {
        {"no version recorded", QVariant(), kNoVersionText, ""},
        {"the same version", QStringLiteral("15.03.2025"), "Списъкът OPL15032025.txt вече е в сила; нищо не е променено.",
         "15.03.2025"},
        {"an older version", QStringLiteral("01.03.2025"), kImportDoneText, "15.03.2025"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The price goes back to 1 each time, so the 12.5 read at the end comes from the last
        // case.
        execute("UPDATE COMMONDATA SET OPLPRICE_VER = ?, OPL_CAPITAC_0_PRICE = 1", {c.version});
        child<QPushButton>("LocalOPLButton")->click();
        ASSERT_TRUE(form->waitForWorker(kSlowMachineMs));
        EXPECT_EQ(text("WaitOPLLabel"), c.message);
        EXPECT_EQ(peek("SELECT OPLPRICE_VER FROM COMMONDATA").toString(), c.inForce);
    }
    EXPECT_DOUBLE_EQ(peek("SELECT OPL_CAPITAC_0_PRICE FROM COMMONDATA").toDouble(), 12.5);
    EXPECT_TRUE(QFile::exists(file));
    TUpdatesForm::chooseLocalFiles() = nullptr;
}

// The downloads run off the window's thread: a signature that never answers ends within its own short limit while
// the window's event loop runs on, and is told as a signature that could not be had, on the update window.
TEST_F(UpdatesFormTest, ASignatureThatCannotBeHadEndsWithinItsLimitAndIsToldAsSuch)
{
    auto importer = std::make_shared<RecordingImporter>();
    setUpdateImporter(importer);
    // The settings of the fixture with one change: two seconds for a signature, while the file's
    // longer stall limit stays as it is.
    UpdateServer quick = UpdateServer::fromSettings(QStringLiteral("8003"));
    quick.signatureSeconds = 2;
    form->serverOverride = quick;
    // Shown because isVisible() is asked below, which is false for the children of a hidden
    // window.
    form->show();
    form->names = {"MDD15032025.txt", "", "", "", "ver8004.zip", "", "", "", ""};
    const QByteArray zip = makeZip(home.file("ver8004.zip"), {{"package.manifest", "version=8004\n"}, {"quorveldesk", "new"}});
    HttpsTestServer::Reply never;
    never.neverAnswer = true;
    struct Case {
        const char* what;
        const char* button;
        std::string signature;
        HttpsTestServer::Reply reply;
        const char* reason;  // what the message adds to the words for a signature that could not be had
    };
    const Case cases[] = {
        {"a list's signature that never answers", "BitBtn1", "/quorveldown/MDD15032025.txt.sig", never, "не отговори в срок"},
        {"the program's signature that never answers", "BitBtn11", "/quorveldown/ver8004.zip.sig", never, "не отговори в срок"},
        {"the program's signature answered with an error", "BitBtn11", "/quorveldown/ver8004.zip.sig", {500, {}}, "HTTP 500"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        messages.records.clear();
        replies.clear();
        replies["/quorveldown/MDD15032025.txt"] = {200, "100\t12,50\r\n"};
        replies["/quorveldown/ver8004.zip"] = {200, zip};
        replies[c.signature] = c.reply;
        QWidget* owner = nullptr;
        // Asked at the moment the message is recorded, since the window that caused it may no
        // longer be known afterwards.
        messages.onRecord = [&owner](const ui::MessageRecord&) { owner = ui::causingWindow(); };
        // The window's timers keep running while the server holds the signature's request.
        const auto signatureAsked = [this, &c] {
            // The server's list keeps the requests of earlier cases. The count below is judged
            // only in the two cases with no answer, and each of those asks for a path not
            // requested before.
            for (const auto& r : https.received())
                if (r.target == c.signature) return true;
            return false;
        };
        int ticksWhileHeld = 0;
        QTimer loop;
        QObject::connect(&loop, &QTimer::timeout, [&] {
            // Counts ticks that fall while the signature is being waited for; a blocked window
            // would give none.
            if (form->downloading() && signatureAsked()) ++ticksWhileHeld;
        });
        loop.start(50);
        child<QPushButton>(c.button)->click();
        EXPECT_TRUE(form->downloading()) << "the press returns at once";
        EXPECT_TRUE(child<QProgressBar>("DownloadProgress")->isVisible());
        EXPECT_TRUE(child<QPushButton>("CancelDownloadButton")->isEnabled());
        if (c.reply.neverAnswer) {
            // The file is in: the window says what it waits for now.
            QLabel* label = child<QLabel>("DownloadLabel");
            // Also ends when the download does, so a label that never changes fails the next check
            // and does not use up the whole wait.
            test::waitUntil([&] {
                return !form->downloading() || label->text().startsWith(QStringLiteral("Проверка на подписа на "));
            });
            EXPECT_TRUE(label->text().startsWith(QStringLiteral("Проверка на подписа на "))) << label->text().toStdString();
        }
        // A signature fetched with the file's limits would wait for the file's stall limit.
        ASSERT_TRUE(form->waitForDownload(quick.stallSeconds * 1000 / 2)) << "the signature's own limit, not the file's";
        loop.stop();
        if (c.reply.neverAnswer) {
            EXPECT_GE(ticksWhileHeld, 1) << "the window's event loop went on meanwhile";
        }
        // Fatal, because last() must not be called on an empty list.
        ASSERT_FALSE(messages.texts().isEmpty());
        const QString said = messages.texts().last();
        EXPECT_TRUE(said.startsWith(signatureVerdictText(SignatureVerdict::Unchecked))) << said.toStdString();
        EXPECT_TRUE(said.contains(QString::fromUtf8(c.reason))) << said.toStdString();
        // A signature that could not be fetched must not be told as one that is missing; the user
        // would take it for an unsigned file.
        EXPECT_FALSE(said.contains(QStringLiteral("Липсва подпис")));
        EXPECT_EQ(owner, form.get()) << "the box comes up on the update window";
        EXPECT_FALSE(child<QProgressBar>("DownloadProgress")->isVisible());
        EXPECT_FALSE(form->workerRunning());
        EXPECT_TRUE(aktualizFiles().isEmpty());
    }
    EXPECT_TRUE(importer->requests.empty());
    // An unchecked package must not get as far as stopping the service.
    EXPECT_FALSE(backend.calls.contains("stop QuorvelService"));
}

TEST_F(UpdatesFormTest, CancelStopsADownloadAndKeepsNothing)
{
    auto importer = std::make_shared<RecordingImporter>();
    setUpdateImporter(importer);
    form->show();
    form->names.opl = QStringLiteral("OPL15032025.txt");
    HttpsTestServer::Reply stalled;
    // No answer comes, so the download is certain to be running still when the cancel button is
    // pressed.
    stalled.neverAnswer = true;
    replies["/quorveldown/OPL15032025.txt"] = stalled;
    child<QPushButton>("BitBtn6")->click();
    ASSERT_TRUE(form->downloading());
    for (const char* b : {"BitBtn1", "BitBtn6", "BitBtn11", "BitBtn13"}) EXPECT_FALSE(child<QPushButton>(b)->isEnabled()) << b;
    child<QPushButton>("CancelDownloadButton")->click();
    // A download the press did not stop would go on until the file's stall limit.
    ASSERT_TRUE(form->waitForDownload(UpdateServer{}.stallSeconds * 1000 / 2));
    EXPECT_TRUE(messages.records.empty()) << "the user asked for it: nothing to tell";
    EXPECT_TRUE(aktualizFiles().isEmpty());
    EXPECT_FALSE(form->workerRunning());
    EXPECT_TRUE(importer->requests.empty());
    // Everything is back as before the press: wait label hidden, no kind under way, buttons
    // enabled, so another update can start at once.
    EXPECT_TRUE(child<QLabel>("WaitOPLLabel")->isHidden());
    EXPECT_EQ(form->UpdateKind, 0);
    for (const char* b : {"BitBtn1", "BitBtn6", "BitBtn11", "BitBtn13"}) EXPECT_TRUE(child<QPushButton>(b)->isEnabled()) << b;
}

}  // namespace
