// The support windows offscreen: the Skype call window with a recording client, the price list from a small web
// server, and the system functions window's checks and its end when closed mid-transfer.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include "fixtures/FtpTestServer.h"
#include "fixtures/HttpTestServer.h"
#include "fixtures/MainDatabaseTest.h"
#include "fixtures/Timing.h"
#include "online/NorvanePrices.h"
#include "online/SkypeForm.h"
#include "online/SupportSettings.h"
#include "online/SystemFunctions.h"
#include "platform/core/Folders.h"
#include "platform/core/Settings.h"
#include "platform/os/ServiceManager.h"
#include "platform/os/SingleInstance.h"
#include "shell/CommonVarHelpers.h"
#include "platform/os/SkypeClient.h"
#include "platform/db/Query.h"
#include "platform/ui/StaticHtmlView.h"
#include "UpdateTestKit.h"
#include "shell/MainForm.h"
#include "shell/MainMenu.h"
#include "shell/MainMenuCommands.h"

using namespace quorvel;
using namespace quorvel::test;

namespace {

// The maker's signed description of the corrected database in slot: this practice's doctor, made then.
void describeAndSign(const SigningKey& maker, const QString& slot, const QDateTime& made,
                     const QByteArray& uin = "2222222222")
{
    // Four lines of key=value. The hash is taken from the bytes lying at slot now, so slot must be
    // written before the call and described again after each change. The time keeps its
    // milliseconds, because the download test later compares the remembered time with made for
    // equality.
    const QByteArray text = "practice=2202222222\nuin=" + uin + "\nmade=" + made.toString(Qt::ISODateWithMs).toUtf8() + "\nsha256=" +
                            QCryptographicHash::hash(readBytes(slot), QCryptographicHash::Sha256).toHex() + "\n";
    // The description and its signature lie beside the database under its full name: sanvoro.gdb,
    // sanvoro.gdb.manifest, sanvoro.gdb.manifest.sig. The signature covers exactly the bytes
    // written here, so text must not be changed between the two writes.
    writeBytes(slot + QStringLiteral(".manifest"), text);
    writeBytes(slot + QStringLiteral(".manifest.sig"), maker.sign(text));
}

// Gives back nothing, so a test that depends on the awaited state checks it again afterwards.
void spinUntil(const std::function<bool()>& done) { test::waitUntil(done); }

// Adds to the database fixture what the support windows read from outside: a fixed answer about
// the internet connection, the Skype contact and, on request, the support's FTP account.
class SupportWindowsTest : public MainDatabaseTest {
protected:
    void SetUp() override
    {
        MainDatabaseTest::SetUp();
        // The answer is forced to "connected", so the tests do not depend on the machine's own
        // network. A test may override it again, as the last step of the file send checks does.
        os::NetworkProbe::setOverride(true);
        // This contact reappears in the expected call link and in the message that names whom to
        // call.
        Settings::setValue(QString::fromLatin1(support::kSkypeContactKey), QStringLiteral("quorvel.support"));
    }
    void TearDown() override
    {
        // The override outlives a single test object, so it is withdrawn here; otherwise the "no
        // connection" left by one test would reach the next.
        os::NetworkProbe::setOverride(std::nullopt);
        MainDatabaseTest::TearDown();
    }
    // The support's FTP account on server (its files in root) and the maker's key in the settings: where the
    // corrected database for the doctor 2222222222 goes.
    QString supportAccount(const FtpTestServer& server, const QString& root, const SigningKey& maker)
    {
        // The transfer reads its account from the settings, so they must be filled before a button
        // starts it. The port comes from the running server, and its CA file is what its
        // certificate is checked against.
        Settings::setValue(QString::fromLatin1(support::kFtpHostKey), QStringLiteral("127.0.0.1"));
        Settings::setValue(QString::fromLatin1(support::kFtpPortKey), server.port());
        Settings::setValue(QString::fromLatin1(support::kFtpUserKey), QStringLiteral("support"));
        Settings::setValue(QString::fromLatin1(support::kFtpPasswordKey), QStringLiteral("secret"));
        Settings::setValue(QString::fromLatin1(Settings::SupportCaFile), server.caFile());
        // The folder carries the doctor's number, the same one the tests put into
        // CommonVar.DoctorUin. It must exist before a test can write a file to the returned path.
        QDir(root).mkpath(QStringLiteral("work/2222222222/OutSanvoroDB"));
        maker.writePublic(home.file(QStringLiteral("maker.pem")));
        Settings::setValue(QStringLiteral("Updates/PublicKey"), home.file(QStringLiteral("maker.pem")));
        // Only the path is returned: no database lies there yet, and each test puts its own.
        return QDir(root).filePath(QStringLiteral("work/2222222222/OutSanvoroDB/sanvoro.gdb"));
    }

    // Parent of the windows the tests open. Those still alive at the end of a test are deleted
    // with it.
    QWidget owner;
};

// Three cases of open(): no client gives a message and no window, a running client gives a visible
// window, and an installed but idle client is started while the window waits hidden on its timer.
TEST_F(SupportWindowsTest, SkypeWindowOpensAccordingToTheClient)
{
    // The recorder is never handed to the form: while it exists, the form's questions and calls to
    // Skype reach it.
    os::RecordingSkypeClient skype;
    skype.isInstalled = false;
    Settings::setValue(QString::fromLatin1(kSkypeDownloadKey), QStringLiteral("https://get.skype.example"));
    // The null return tells the caller that there is no window. The download address is appended
    // to the message straight from the settings.
    EXPECT_EQ(TSkypeForm::open(&owner), nullptr);
    EXPECT_EQ(messages.texts(), QStringList{kNoSkypeText + QStringLiteral("https://get.skype.example")});

    skype.isInstalled = true;
    skype.running = true;
    TSkypeForm* shown = TSkypeForm::open(&owner);
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->isVisible()) << "a running client: shown at once";
    EXPECT_EQ(shown->objectName(), QStringLiteral("SkypeWin"));
    EXPECT_EQ(shown->geometry(), QRect(30, 240, 249, 418));

    skype.running = false;
    // From here on shown is not touched, because the second open leaves just one SkypeWin child
    // under owner.
    TSkypeForm* waiting = TSkypeForm::open(&owner);
    EXPECT_EQ(owner.findChildren<TSkypeForm*>(QStringLiteral("SkypeWin"), Qt::FindDirectChildrenOnly).size(), 1)
        << "a second command replaces the first window";
    EXPECT_FALSE(waiting->isVisible());
    EXPECT_TRUE(waiting->SkipeTimer->isActive());
    EXPECT_EQ(waiting->SkipeTimer->interval(), 2000);
    // The whole list is compared, so this also proves that the two earlier opens, without a client
    // and with a running one, started nothing.
    EXPECT_EQ(skype.calls, QStringList{QStringLiteral("start minimised")});
    // The timer's handler is called directly, which spares the test the 2000 ms interval and lets
    // it decide what the client's state is at each tick.
    waiting->SkipeTimerTimer();
    EXPECT_FALSE(waiting->isVisible()) << "still not up: keeps waiting";
    skype.running = true;
    waiting->SkipeTimerTimer();
    EXPECT_TRUE(waiting->isVisible());
    // Once the window is up the timer must stop, or it would go on ticking for a window that no
    // longer waits.
    EXPECT_FALSE(waiting->SkipeTimer->isActive());
}

// Calling first starts the client and then hands it the link. If the client does not take the
// link, the user is told the contact's name instead.
TEST_F(SupportWindowsTest, CallOpensTheLinkOrNamesTheContact)
{
    os::RecordingSkypeClient skype;
    skype.running = true;
    TSkypeForm form;
    form.BitBtn2->click();
    EXPECT_EQ(skype.calls, (QStringList{QStringLiteral("start"), QStringLiteral("call skype:quorvel.support?call")}));
    EXPECT_TRUE(messages.records.empty());

    // The click is the same as before, only the client now refuses the link. The single message
    // proves that the first, accepted call was silent.
    skype.callAccepted = false;
    form.BitBtn2->click();
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_TRUE(messages.texts().front().contains(QStringLiteral("повикате quorvel.support")));

    // A contact that is no Skype name opens nothing.
    EXPECT_TRUE(os::SkypeClient::callLink(QStringLiteral("x?call&y=1")).isEmpty());
    EXPECT_TRUE(os::SkypeClient::callLink(QString()).isEmpty());
}

TEST_F(SupportWindowsTest, PriceListShowsThePageAsStaticText)
{
    // The page holds a script and a picture as probes. The text x1 would appear if the script ran
    // or if its source were shown as text, and a fetched picture would show up as a second
    // request, even though it is answered with 404.
    HttpTestServer web([](const std::string& target) {
        if (target == "/brelmont/PriceList.htm")
            return HttpTestServer::Reply{200, QStringLiteral("<html><body><h1>Цени</h1><script>document.write('x1')</script>"
                                                             "<img src=\"/logo.png\"></body></html>").toUtf8()};
        return HttpTestServer::Reply{404, {}};
    });
    Settings::setValue(QString::fromLatin1(support::kPriceListUrlKey),
                       QStringLiteral("http://127.0.0.1:%1/brelmont/PriceList.htm").arg(web.port()));
    // The address named in the note is a setting of its own, here deliberately different from the
    // one the page is loaded from.
    Settings::setValue(QString::fromLatin1(support::kPriceListNoteUrlKey), QStringLiteral("http://prices.example/"));
    auto* prices = new TNorvanePrices(&owner);
    // The window comes up disabled from its constructor, so whoever creates it has to enable it as
    // well as show it.
    EXPECT_FALSE(prices->isEnabled());
    EXPECT_EQ(prices->geometry(), QRect(338, 221, 870, 640));
    EXPECT_TRUE(prices->Label1->text().endsWith(QStringLiteral("на адрес: http://prices.example/")));
    prices->setEnabled(true);
    prices->show();
    // The page arrives through the event loop, so the text is awaited before anything about it is
    // checked. The checks for x1 and for the number of requests mean something only after that.
    spinUntil([&] { return prices->WebBrowser1->toPlainText().contains(QStringLiteral("Цени")); });
    EXPECT_TRUE(prices->WebBrowser1->toPlainText().contains(QStringLiteral("Цени")));
    EXPECT_FALSE(prices->WebBrowser1->toPlainText().contains(QStringLiteral("x1")));
    EXPECT_EQ(web.requests().size(), 1u) << "the picture is not fetched";
    // The QPointer turns null when the window is deleted, while the raw pointer would dangle. The
    // deletion may wait for the event loop, hence the spin after close().
    QPointer<TNorvanePrices> gone(prices);
    prices->close();
    spinUntil([&] { return gone.isNull(); });
    EXPECT_TRUE(gone.isNull()) << "closing frees the window";
}

// A price list that cannot be shown says why: no address set is no matter of the internet connection.
TEST_F(SupportWindowsTest, APriceListThatCannotBeShownSaysWhy)
{
    HttpTestServer web([](const std::string& target) {
        // This reply counts as no answer at all, while the 404 below is an answer with a code. The
        // window has to word the two differently.
        if (target == "/closed") return HttpTestServer::Reply{200, {}, true};
        return HttpTestServer::Reply{404, {}};
    });
    // The last column is compared for equality, so a case with false also fails if the text
    // mentions the internet connection needlessly.
    const struct {
        const char* what;
        QString address;
        const char* says;
        bool connection;  // whether it sends the doctor to the internet connection
    } cases[] = {
        {"no address", QString(), "адресът му не е зададен в настройките на програмата (Support/PriceListUrl)", false},
        {"page missing", QStringLiteral("http://127.0.0.1:%1/missing.htm").arg(web.port()),
         "сървърът му отговори с грешка (код 404)", false},
        {"no answer", QStringLiteral("http://127.0.0.1:%1/closed").arg(web.port()), "сървърът му не отговаря", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Set before the window is created, so that each window starts with its own case's
        // address. The first case stores an empty one.
        Settings::setValue(QString::fromLatin1(support::kPriceListUrlKey), c.address);
        auto* prices = new TNorvanePrices(&owner);
        prices->setEnabled(true);
        prices->show();
        // Any text ends the wait, so the first text the window shows must already be the final
        // explanation and not a passing notice.
        spinUntil([&] { return !prices->WebBrowser1->toPlainText().isEmpty(); });
        const QString shown = prices->WebBrowser1->toPlainText();
        EXPECT_TRUE(shown.contains(QString::fromUtf8(c.says))) << shown.toStdString();
        EXPECT_EQ(shown.contains(QStringLiteral("интернет връзката")), c.connection) << shown.toStdString();
        prices->close();
    }
}

TEST_F(SupportWindowsTest, ThePriceListsNoteShowsWholeAndOnlyWithAnAddress)
{
    // Long enough to need more than one line in the label, which is what the height check below is
    // about.
    const QString address = QStringLiteral("https://www.quorvel-support.example/uslugi/ceni/predlagani-uslugi-i-abonamenti-za-praktiki-2026.htm");
    Settings::setValue(QString::fromLatin1(support::kPriceListNoteUrlKey), address);
    auto* prices = new TNorvanePrices(&owner);
    prices->setEnabled(true);
    prices->show();
    // Lets the pending layout and resize events run, so the sizes measured below are the ones the
    // user would see.
    QCoreApplication::processEvents();
    EXPECT_TRUE(prices->Label1->text().endsWith(address));
    // heightForWidth gives the height the wrapped text needs at the label's present width. If that
    // exceeds the real height, the last lines are cut off.
    EXPECT_LE(prices->Label1->heightForWidth(prices->Label1->width()), prices->Label1->height()) << "the note is cut";
    // QRect::bottom() is the last row inside the rectangle, top + height - 1. In a window 640 high
    // the lowest row is 639, hence the - 1.
    EXPECT_LE(prices->Panel1->geometry().bottom(), prices->height() - 1);
    prices->close();

    // Without an address the note would end on "адрес :" and lead nowhere: it is not shown.
    Settings::setValue(QString::fromLatin1(support::kPriceListNoteUrlKey), QString());
    auto* bare = new TNorvanePrices(&owner);
    bare->setEnabled(true);
    // Shown before the check, because a child of a hidden window is never visible and the check
    // would pass for the wrong reason.
    bare->show();
    EXPECT_FALSE(bare->Panel1->isVisible());
    bare->close();
}

// The checks before sending run in a fixed order and stop at the first failure: file, name, УИН,
// phone, e-mail, connection.
TEST_F(SupportWindowsTest, FileSendChecksComeInOrder)
{
    TSystemFunctions form;
    form.dataModule1 = &dm;
    struct Step {
        std::function<void()> fill;
        QString message;
    };
    // The steps build on each other: each fills one more field and leaves the earlier ones filled,
    // so the complaint moves on by one. The last step fills the remaining field and cuts the
    // connection, which leaves only that to complain about. Reordering the rows breaks the
    // expected messages.
    const Step steps[] = {
        {[] {}, QStringLiteral("Няма избран файл, който да бъде изпратен!")},
        {[&] { form.ListBox1->addItem(QStringLiteral("/tmp/a.xml")); }, QStringLiteral("Не е въведено име на лекаря!")},
        {[&] { form.Edit1->setText(QStringLiteral("Д-р")); }, QStringLiteral("Не е въведен УИН на лекаря!")},
        {[&] { form.Edit2->setText(QStringLiteral("1")); }, QStringLiteral("Не е въведен телефон за връзка!")},
        {[&] { form.Edit3->setText(QStringLiteral("2")); }, QStringLiteral("Не е въведен имейл за връзка!")},
        {[&] {
             form.Edit4->setText(QStringLiteral("3"));
             os::NetworkProbe::setOverride(false);
         },
         QStringLiteral("Нямате интернет връзка! Файловете не могат да бъдат изпратени!")},
    };
    for (const Step& s : steps) {
        messages.records.clear();
        s.fill();
        form.BitBtn2Click();
        // Equality with a list of one also proves that the form stops at the first complaint
        // instead of listing several.
        EXPECT_EQ(messages.texts(), QStringList{s.message});
        EXPECT_FALSE(form.busy());
    }
}

TEST_F(SupportWindowsTest, ClosingMidTransferStopsItAndCleansUp)
{
    QTemporaryDir root, reports;
    FtpTestServer::Options o{root.path().toStdString()};
    // The server stops taking data after 32 KiB. The file sent is 4 MiB, 128 times as much, so the
    // transfer cannot be finished before the window is closed.
    o.stallAfterBytes = 32 * 1024;
    FtpTestServer server(o);
    Settings::setValue(QString::fromLatin1(support::kFtpHostKey), QStringLiteral("127.0.0.1"));
    Settings::setValue(QString::fromLatin1(support::kFtpPortKey), server.port());
    Settings::setValue(QString::fromLatin1(support::kFtpUserKey), QStringLiteral("support"));
    Settings::setValue(QString::fromLatin1(support::kFtpPasswordKey), QStringLiteral("secret"));
    Settings::setValue(QString::fromLatin1(Settings::SupportCaFile), server.caFile());
    const QString big = reports.filePath(QStringLiteral("big.xml"));
    {
        // The block closes the file before the form gets its path, so all 4 MiB are on disk when
        // the transfer reads it.
        QFile f(big);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4 * 1024 * 1024, 'x'));
    }
    // Made on the heap because closing frees it; a form on the stack would be deleted a second
    // time at the end of the test.
    auto* form = new TSystemFunctions;
    form->show();
    form->ListBox1->addItem(big);
    // Any text satisfies the checks before sending; the contents do not matter here.
    for (QLineEdit* e : {form->Edit1, form->Edit2, form->Edit3, form->Edit4}) e->setText(QStringLiteral("x"));
    form->BitBtn2->click();
    // The click returns while the transfer is still running. Meanwhile the button is disabled, so
    // a second transfer cannot be started with it.
    EXPECT_TRUE(form->busy());
    EXPECT_FALSE(form->BitBtn2->isEnabled());
    EXPECT_TRUE(form->Label9->isVisible());
    // Copied now, because the form no longer exists when the folder is inspected.
    const QString work = form->workDir;
    // Waits until the server really holds back data. Closing earlier could catch the transfer
    // before its first byte, which is another case.
    spinUntil([&] { return server.stalledBytes() > 0; });
    ASSERT_GT(server.stalledBytes(), 0);
    QElapsedTimer t;
    t.start();
    form->close();  // frees the window once the transfer has stopped
    // The cancel is asked often while the transfer runs; a transfer the close did not stop would end only at the
    // stall limit.
    EXPECT_LT(t.elapsed(), test::kSpanMarginMs);
    EXPECT_TRUE(QDir(work).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(messages.records.empty()) << "a stopped transfer says nothing";
}

// One form goes through a chain of refused downloads, then a successful one, then a repeat of it.
// Each refusal must leave the practice's database connected and unchanged, and the file at slot
// often serves the next case, so the order of the blocks matters.
TEST_F(SupportWindowsTest, DownloadSwapsTheDatabaseOnlyWhenItIsOneAndBringsEverythingBack)
{
    QTemporaryDir root;
    FtpTestServer server(FtpTestServer::Options{root.path().toStdString()});
    SigningKey maker;
    const QString slot = supportAccount(server, root.path(), maker);
    // Fixed once and used for every signing, so the repeat at the end carries exactly the same
    // time as the copy already in place.
    const QDateTime made = QDateTime::currentDateTimeUtc().addSecs(-60);
    auto sign = [&] { describeAndSign(maker, slot, made); };
    os::RecordingServiceBackend services;
    services.states[QStringLiteral("QuorvelService")] = os::ServiceState::Running;
    CommonVar.DoctorUin = QStringLiteral("2222222222");
    TSystemFunctions form;
    form.dataModule1 = &dm;
    // Waits for both the message and the end of the work, since a message alone does not show that
    // the form is ready for another click. The messages are cleared first, or the previous one
    // would end the wait at once.
    auto download = [&] {
        messages.records.clear();
        form.BitBtn5Click();
        spinUntil([&] { return !messages.records.empty() && !form.busy(); });
    };

    {
        QFile junk(slot);
        ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
        junk.write("not a database");
    }
    // The junk is properly signed, so the refusal can only come from its content and not from a
    // missing signature.
    sign();
    download();
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Изтегленият файл не е база данни на програмата! Базата не е подменена.")});
    EXPECT_TRUE(dm.SanvoroDB.isConnected());
    EXPECT_TRUE(services.calls.filter(QStringLiteral("stop")).isEmpty()) << "nothing was stopped for a file that is none";

    const QString corrected = home.file(QStringLiteral("corrected.gdb"));
    createTestDatabase(corrected);
    executeAt(corrected, QStringLiteral("INSERT INTO DOCTORS (PROFF_ID, FIRST_NAME, UNIC_DOC_ID) VALUES (0, 'Коригиран', "
                                        "'2222222222')"));
    releaseOtherWorkstation();
    // QFile::copy does not overwrite, so the old file must go first. The description and signature
    // go too, which leaves the new database unsigned for the next case.
    for (const QString& name : {QStringLiteral(""), QStringLiteral(".manifest"), QStringLiteral(".manifest.sig")})
        QFile::remove(slot + name);
    ASSERT_TRUE(QFile::copy(corrected, slot));
    // Asks the practice's live connection: 0 means the old database is still in use, 1 that the
    // corrected one has taken its place.
    auto correctedInPlace = [&] {
        return db::scalar(dm.SanvoroDB, QStringLiteral("SELECT COUNT(*) FROM DOCTORS WHERE FIRST_NAME = 'Коригиран'")).toInt();
    };

    // A sound database of this doctor, but nobody vouches for it: whoever can write the support's shared account
    // could have left it there.
    download();
    EXPECT_EQ(messages.texts(),
              QStringList{QStringLiteral("Изтеглената база данни не носи подпис на производителя! Базата не е подменена.")});
    EXPECT_TRUE(dm.SanvoroDB.isConnected());
    EXPECT_EQ(correctedInPlace(), 0);
    EXPECT_TRUE(services.calls.filter(QStringLiteral("stop")).isEmpty());
    EXPECT_TRUE(QDir(form.workDir).entryList(QDir::Files).isEmpty());

    // Signed, but for another doctor: the message says so, not that the database lacks this doctor (it has him).
    describeAndSign(maker, slot, made, "3333333333");
    download();
    EXPECT_EQ(messages.texts(),
              QStringList{QStringLiteral("Изтеглената база данни е предназначена за друг лекар или друга практика: "
                                         "описанието, подписано от производителя, е за лекар с УИН 3333333333, а вашият "
                                         "УИН е 2222222222! Базата не е подменена.")});
    EXPECT_EQ(correctedInPlace(), 0);
    // Described again for the right doctor. The file at slot now stays acceptable, so the refusals
    // that follow come from the workstation's own state.
    sign();

    // The background service does not stop, its process runs on: it would write into a file that is no longer the
    // database.
    services.refuseStop = QStringList{QStringLiteral("QuorvelService")};
    // Holding the service's single-instance lock stands for its process still running. The test
    // holds it itself, so the message is expected to name the test's own process number.
    os::SingleInstance serviceProcess(QStringLiteral("QuorvelService"));
    ASSERT_TRUE(serviceProcess.acquire());
    download();
    // Released before the checks, so that the later downloads do not find the service's process
    // running.
    serviceProcess.release();
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_TRUE(messages.texts().front().startsWith(
        QStringLiteral("Фоновата услуга QuorvelService (процес %1) не спря").arg(QCoreApplication::applicationPid())))
        << messages.texts().front().toStdString();
    EXPECT_TRUE(dm.SanvoroDB.isConnected()) << "the practice works on";
    EXPECT_EQ(correctedInPlace(), 0);
    EXPECT_TRUE(QFile::exists(slot)) << "the support's file waits for the next try";
    EXPECT_TRUE(QDir(form.workDir).entryList(QDir::Files).isEmpty());
    services.refuseStop.clear();
    services.calls.clear();

    // Another program stays attached (another workstation's, here): it is named and nobody is thrown out.
    ASSERT_EQ(peekAt(dbPath, QStringLiteral("SELECT COUNT(*) FROM DOCTORS WHERE FIRST_NAME = 'Коригиран'")).toInt(), 0);
    download();
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_TRUE(messages.texts().front().startsWith(QStringLiteral("Коригираната база не е поставена, защото с базата "
                                                                   "данни работи и друга програма:")))
        << messages.texts().front().toStdString();
    ASSERT_TRUE(dm.SanvoroDB.isConnected());
    EXPECT_EQ(correctedInPlace(), 0);
    // Asked through the other workstation's attachment: it would fail if the swap had cut that
    // off.
    EXPECT_EQ(peekAt(dbPath, QStringLiteral("SELECT COUNT(*) FROM PATIENT")).toInt(), 0)
        << "the other workstation's attachment lives on";
    EXPECT_TRUE(QFile::exists(slot));
    EXPECT_EQ(services.states.value(QStringLiteral("QuorvelService")), os::ServiceState::Running) << "started again";
    releaseOtherWorkstation();
    // Emptied so that the next case, which must stop nothing, does not find the stop calls of this
    // one.
    services.calls.clear();

    // A document opened while the database came: the swap is refused at the last moment, nothing is stopped.
    TMainForm main;
    mainmenu::setMainWindow(&main);
    messages.records.clear();
    // download() is not used here, because the document has to appear between the click and the
    // end of the transfer. No events are processed between the click and addSubWindow, so the
    // form's check at the start passes and the one before the swap refuses.
    form.BitBtn5Click();
    QMdiSubWindow* exam = main.workspace()->addSubWindow(new QWidget);
    exam->show();
    spinUntil([&] { return !messages.records.empty() && !form.busy(); });
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Затворете всички документи! Коригираната база не е поставена; "
                                                           "изтеглете я отново, след като затворите документите.")});
    EXPECT_TRUE(dm.SanvoroDB.isConnected());
    EXPECT_EQ(correctedInPlace(), 0);
    EXPECT_TRUE(services.calls.filter(QStringLiteral("stop")).isEmpty());
    EXPECT_TRUE(QFile::exists(slot)) << "the support's file waits for the next try";
    EXPECT_TRUE(QDir(form.workDir).entryList(QDir::Files).isEmpty());
    delete exam;
    // main is a local object, so the pointer to it is withdrawn. The downloads below run without a
    // main window.
    mainmenu::setMainWindow(nullptr);

    download();
    EXPECT_EQ(messages.texts(), QStringList{TSystemFunctions::kSentText});
    ASSERT_TRUE(dm.SanvoroDB.isConnected()) << "the practice works on at once";
    EXPECT_EQ(db::scalar(dm.SanvoroDB, QStringLiteral("SELECT COUNT(*) FROM DOCTORS WHERE FIRST_NAME = 'Коригиран'")).toInt(), 1);
    // The calls were last cleared before the refused swap with the open document, which stopped
    // nothing, so the one stop counted here belongs to this download.
    EXPECT_EQ(services.calls.filter(QStringLiteral("stop QuorvelService")).size(), 1);
    EXPECT_EQ(services.states.value(QStringLiteral("QuorvelService")), os::ServiceState::Running);
    EXPECT_FALSE(QFile::exists(slot)) << "the corrected database is taken off the server once in place";
    EXPECT_TRUE(QDir(form.workDir).entryList(QDir::Files).isEmpty());
    EXPECT_FALSE(QDir(QDir(Folders::userDataDir()).filePath(QStringLiteral("Archive"))).entryList(QDir::Files).isEmpty())
        << "the replaced database is kept in the archive";
    // The time of the copy is remembered per doctor; this is what the next download is measured
    // against.
    EXPECT_EQ(support::lastCorrectedCopy(QStringLiteral("2222222222")), made);

    // The same signed copy put on the shared account again would undo today's work: it is refused.
    ASSERT_TRUE(QFile::copy(corrected, slot));
    sign();
    // Stands for work done after the swap. A second swap would bring back 'Коригиран' and lose
    // this name.
    execute(QStringLiteral("UPDATE DOCTORS SET FIRST_NAME = 'Днес' WHERE FIRST_NAME = 'Коригиран'"));
    // Ends the attachment used for the update, so that another program at the database cannot be
    // the reason for the refusal.
    releaseOtherWorkstation();
    download();
    ASSERT_EQ(messages.texts().size(), 1);
    // Both dates are the same: the copy is not "older", it is the one already in place.
    EXPECT_TRUE(messages.texts().front().startsWith(QStringLiteral("Изтеглената база данни е същото коригирано копие "
                                                                   "(направено на %1), което вече е поставено!")
                                                        .arg(made.toLocalTime().toString("dd.MM.yyyy HH:mm:ss"))))
        << messages.texts().front().toStdString();
    EXPECT_EQ(db::scalar(dm.SanvoroDB, QStringLiteral("SELECT COUNT(*) FROM DOCTORS WHERE FIRST_NAME = 'Днес'")).toInt(), 1)
        << "today's work stays";
    EXPECT_TRUE(QDir(form.workDir).entryList(QDir::Files).isEmpty());
}

// A workstation without a user service manager (systemctl --user cannot reach the session's bus): no service
// process runs, so the swap goes ahead.
TEST_F(SupportWindowsTest, DownloadSwapsTheDatabaseWithoutAServiceManager)
{
    QTemporaryDir root, units, tools;
    FtpTestServer server(FtpTestServer::Options{root.path().toStdString()});
    SigningKey maker;
    const QString slot = supportAccount(server, root.path(), maker);
    const QString corrected = home.file(QStringLiteral("corrected.gdb"));
    createTestDatabase(corrected);
    executeAt(corrected, QStringLiteral("INSERT INTO DOCTORS (PROFF_ID, FIRST_NAME, UNIC_DOC_ID) VALUES (0, 'Коригиран', "
                                        "'2222222222')"));
    releaseOtherWorkstation();
    ASSERT_TRUE(QFile::copy(corrected, slot));
    describeAndSign(maker, slot, QDateTime::currentDateTimeUtc().addSecs(-60));

    // The service is installed (its unit file is there), but systemctl cannot reach a service manager.
    const QByteArray previousUnits = qgetenv("QUORVEL_SYSTEMD_USER_DIR");
    qputenv("QUORVEL_SYSTEMD_USER_DIR", QFile::encodeName(units.path()));
    writeBytes(units.filePath(QStringLiteral("QuorvelService.service")), "[Service]\nExecStart=/bin/true\n");
    const QString systemctl = tools.filePath(QStringLiteral("systemctl"));
    writeBytes(systemctl, "#!/bin/sh\necho 'Failed to connect to bus: No medium found' >&2\nexit 1\n");
    // Without the execute permission the backend could not run the script, and the test would show
    // a missing tool instead of an unreachable manager.
    QFile::setPermissions(systemctl, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    os::SystemdUserBackend noManager(systemctl);
    os::ServiceManager::instance().setBackend(&noManager);
    // Confirms the starting point: stopping the service does fail. Unlike the refused stop in the
    // test above, nothing holds the service's single-instance lock here, so this failure must not
    // block the swap.
    ASSERT_FALSE(StopService(QString(), QStringLiteral("QuorvelService")));

    CommonVar.DoctorUin = QStringLiteral("2222222222");
    TSystemFunctions form;
    form.dataModule1 = &dm;
    form.BitBtn5Click();
    spinUntil([&] { return !messages.records.empty() && !form.busy(); });
    // noManager is a local object, so it is taken out of the shared manager before the checks, one
    // of which can leave the test early.
    os::ServiceManager::instance().setBackend(nullptr);
    // A null value means that the variable was not set before. It is then removed, since setting
    // it to an empty text would not be the same state.
    if (previousUnits.isNull()) qunsetenv("QUORVEL_SYSTEMD_USER_DIR");
    else qputenv("QUORVEL_SYSTEMD_USER_DIR", previousUnits);

    EXPECT_EQ(messages.texts(), QStringList{TSystemFunctions::kSentText});
    ASSERT_TRUE(dm.SanvoroDB.isConnected());
    EXPECT_EQ(db::scalar(dm.SanvoroDB, QStringLiteral("SELECT COUNT(*) FROM DOCTORS WHERE FIRST_NAME = 'Коригиран'")).toInt(), 1);
}

}  // namespace
