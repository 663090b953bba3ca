// The support windows offscreen: the Skype call window with a recording client, the price list from a small web
// server, and the system functions window's checks and its end when closed mid-transfer.
#include <gtest/gtest.h>

#include <QCoreApplication>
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

void spinUntil(const std::function<bool()>& done) { test::waitUntil(done); }

class SupportWindowsTest : public MainDatabaseTest {
protected:
    void SetUp() override
    {
        MainDatabaseTest::SetUp();
        os::NetworkProbe::setOverride(true);
        Settings::setValue(QString::fromLatin1(support::kSkypeContactKey), QStringLiteral("quorvel.support"));
    }
    void TearDown() override
    {
        os::NetworkProbe::setOverride(std::nullopt);
        MainDatabaseTest::TearDown();
    }
    QWidget owner;
};

TEST_F(SupportWindowsTest, SkypeWindowOpensAccordingToTheClient)
{
    os::RecordingSkypeClient skype;
    skype.isInstalled = false;
    Settings::setValue(QString::fromLatin1(kSkypeDownloadKey), QStringLiteral("https://get.skype.example"));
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
    TSkypeForm* waiting = TSkypeForm::open(&owner);
    EXPECT_EQ(owner.findChildren<TSkypeForm*>(QStringLiteral("SkypeWin"), Qt::FindDirectChildrenOnly).size(), 1)
        << "a second command replaces the first window";
    EXPECT_FALSE(waiting->isVisible());
    EXPECT_TRUE(waiting->SkipeTimer->isActive());
    EXPECT_EQ(waiting->SkipeTimer->interval(), 2000);
    EXPECT_EQ(skype.calls, QStringList{QStringLiteral("start minimised")});
    waiting->SkipeTimerTimer();
    EXPECT_FALSE(waiting->isVisible()) << "still not up: keeps waiting";
    skype.running = true;
    waiting->SkipeTimerTimer();
    EXPECT_TRUE(waiting->isVisible());
    EXPECT_FALSE(waiting->SkipeTimer->isActive());
}

TEST_F(SupportWindowsTest, CallOpensTheLinkOrNamesTheContact)
{
    os::RecordingSkypeClient skype;
    skype.running = true;
    TSkypeForm form;
    form.BitBtn2->click();
    EXPECT_EQ(skype.calls, (QStringList{QStringLiteral("start"), QStringLiteral("call skype:quorvel.support?call")}));
    EXPECT_TRUE(messages.records.empty());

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
    HttpTestServer web([](const std::string& target) {
        if (target == "/brelmont/PriceList.htm")
            return HttpTestServer::Reply{200, QStringLiteral("<html><body><h1>Цени</h1><script>document.write('x1')</script>"
                                                             "<img src=\"/logo.png\"></body></html>").toUtf8()};
        return HttpTestServer::Reply{404, {}};
    });
    Settings::setValue(QString::fromLatin1(support::kPriceListUrlKey),
                       QStringLiteral("http://127.0.0.1:%1/brelmont/PriceList.htm").arg(web.port()));
    Settings::setValue(QString::fromLatin1(support::kPriceListNoteUrlKey), QStringLiteral("http://prices.example/"));
    auto* prices = new TNorvanePrices(&owner);
    EXPECT_FALSE(prices->isEnabled());
    EXPECT_EQ(prices->geometry(), QRect(338, 221, 870, 640));
    EXPECT_TRUE(prices->Label1->text().endsWith(QStringLiteral("на адрес : http://prices.example/")));
    prices->setEnabled(true);
    prices->show();
    spinUntil([&] { return prices->WebBrowser1->toPlainText().contains(QStringLiteral("Цени")); });
    EXPECT_TRUE(prices->WebBrowser1->toPlainText().contains(QStringLiteral("Цени")));
    EXPECT_FALSE(prices->WebBrowser1->toPlainText().contains(QStringLiteral("x1")));
    EXPECT_EQ(web.requests().size(), 1u) << "the picture is not fetched";
    QPointer<TNorvanePrices> gone(prices);
    prices->close();
    spinUntil([&] { return gone.isNull(); });
    EXPECT_TRUE(gone.isNull()) << "closing frees the window";
}

TEST_F(SupportWindowsTest, ThePriceListsNoteShowsWholeAndOnlyWithAnAddress)
{
    const QString address = QStringLiteral("https://www.quorvel-support.example/uslugi/ceni/predlagani-uslugi-i-abonamenti-za-praktiki-2026.htm");
    Settings::setValue(QString::fromLatin1(support::kPriceListNoteUrlKey), address);
    auto* prices = new TNorvanePrices(&owner);
    prices->setEnabled(true);
    prices->show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(prices->Label1->text().endsWith(address));
    EXPECT_LE(prices->Label1->heightForWidth(prices->Label1->width()), prices->Label1->height()) << "the note is cut";
    EXPECT_LE(prices->Panel1->geometry().bottom(), prices->height() - 1);
    prices->close();

    // Without an address the note would end on "адрес :" and lead nowhere: it is not shown.
    Settings::setValue(QString::fromLatin1(support::kPriceListNoteUrlKey), QString());
    auto* bare = new TNorvanePrices(&owner);
    bare->setEnabled(true);
    bare->show();
    EXPECT_FALSE(bare->Panel1->isVisible());
    bare->close();
}

TEST_F(SupportWindowsTest, FileSendChecksComeInOrder)
{
    TSystemFunctions form;
    form.dataModule1 = &dm;
    struct Step {
        std::function<void()> fill;
        QString message;
    };
    const Step steps[] = {
        {[] {}, QStringLiteral("Няма избран файл който да бъде изпратен!")},
        {[&] { form.ListBox1->addItem(QStringLiteral("/tmp/a.xml")); }, QStringLiteral("Не е въведено име на лекаря!")},
        {[&] { form.Edit1->setText(QStringLiteral("Д-р")); }, QStringLiteral("Не е въведен УИН на лекаря!")},
        {[&] { form.Edit2->setText(QStringLiteral("1")); }, QStringLiteral("Не е въведен телефон за връзка!")},
        {[&] { form.Edit3->setText(QStringLiteral("2")); }, QStringLiteral("Не е въведен E-mail за връзка!")},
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
        EXPECT_EQ(messages.texts(), QStringList{s.message});
        EXPECT_FALSE(form.busy());
    }
}

TEST_F(SupportWindowsTest, ClosingMidTransferStopsItAndCleansUp)
{
    QTemporaryDir root, reports;
    FtpTestServer::Options o{root.path().toStdString()};
    o.stallAfterBytes = 32 * 1024;
    FtpTestServer server(o);
    Settings::setValue(QString::fromLatin1(support::kFtpHostKey), QStringLiteral("127.0.0.1"));
    Settings::setValue(QString::fromLatin1(support::kFtpPortKey), server.port());
    Settings::setValue(QString::fromLatin1(support::kFtpUserKey), QStringLiteral("support"));
    Settings::setValue(QString::fromLatin1(support::kFtpPasswordKey), QStringLiteral("secret"));
    Settings::setValue(QString::fromLatin1(Settings::SupportCaFile), server.caFile());
    const QString big = reports.filePath(QStringLiteral("big.xml"));
    {
        QFile f(big);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4 * 1024 * 1024, 'x'));
    }
    auto* form = new TSystemFunctions;
    form->show();
    form->ListBox1->addItem(big);
    for (QLineEdit* e : {form->Edit1, form->Edit2, form->Edit3, form->Edit4}) e->setText(QStringLiteral("x"));
    form->BitBtn2->click();
    EXPECT_TRUE(form->busy());
    EXPECT_FALSE(form->BitBtn2->isEnabled());
    EXPECT_TRUE(form->Label9->isVisible());
    const QString work = form->workDir;
    spinUntil([&] { return server.stalledBytes() > 0; });
    ASSERT_GT(server.stalledBytes(), 0);
    QElapsedTimer t;
    t.start();
    form->close();  // frees the window once the transfer has stopped
    // A transfer the close did not stop would end only at the stall limit.
    EXPECT_LT(t.elapsed(), support::ftpSettings().lowSpeedSeconds * 1000 / 2);
    EXPECT_TRUE(QDir(work).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(messages.records.empty()) << "a stopped transfer says nothing";
}

TEST_F(SupportWindowsTest, DownloadSwapsTheDatabaseOnlyWhenItIsOneAndBringsEverythingBack)
{
    QTemporaryDir root;
    FtpTestServer server(FtpTestServer::Options{root.path().toStdString()});
    Settings::setValue(QString::fromLatin1(support::kFtpHostKey), QStringLiteral("127.0.0.1"));
    Settings::setValue(QString::fromLatin1(support::kFtpPortKey), server.port());
    Settings::setValue(QString::fromLatin1(support::kFtpUserKey), QStringLiteral("support"));
    Settings::setValue(QString::fromLatin1(support::kFtpPasswordKey), QStringLiteral("secret"));
    Settings::setValue(QString::fromLatin1(Settings::SupportCaFile), server.caFile());
    QDir(root.path()).mkpath(QStringLiteral("work/2222222222/OutSanvoroDB"));
    const QString slot = root.filePath(QStringLiteral("work/2222222222/OutSanvoroDB/sanvoro.gdb"));
    SigningKey maker;
    maker.writePublic(home.file(QStringLiteral("maker.pem")));
    Settings::setValue(QStringLiteral("Updates/PublicKey"), home.file(QStringLiteral("maker.pem")));
    auto sign = [&] { writeBytes(slot + QStringLiteral(".sig"), maker.sign(readBytes(slot))); };
    os::RecordingServiceBackend services;
    services.states[QStringLiteral("QuorvelService")] = os::ServiceState::Running;
    CommonVar.DoctorUin = QStringLiteral("2222222222");
    TSystemFunctions form;
    form.dataModule1 = &dm;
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
    QFile::remove(slot);
    QFile::remove(slot + QStringLiteral(".sig"));
    ASSERT_TRUE(QFile::copy(corrected, slot));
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
    sign();

    // The background service does not stop: it would write into a file that is no longer the database.
    services.refuseStop = QStringList{QStringLiteral("QuorvelService")};
    download();
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_TRUE(messages.texts().front().startsWith(QStringLiteral("Фоновата услуга QuorvelService не спря")))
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
    EXPECT_EQ(peekAt(dbPath, QStringLiteral("SELECT COUNT(*) FROM PATIENT")).toInt(), 0)
        << "the other workstation's attachment lives on";
    EXPECT_TRUE(QFile::exists(slot));
    EXPECT_EQ(services.states.value(QStringLiteral("QuorvelService")), os::ServiceState::Running) << "started again";
    releaseOtherWorkstation();
    services.calls.clear();

    // A document opened while the database came: the swap is refused at the last moment, nothing is stopped.
    TMainForm main;
    mainmenu::setMainWindow(&main);
    messages.records.clear();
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
    mainmenu::setMainWindow(nullptr);

    download();
    EXPECT_EQ(messages.texts(), QStringList{TSystemFunctions::kSentText});
    ASSERT_TRUE(dm.SanvoroDB.isConnected()) << "the practice works on at once";
    EXPECT_EQ(db::scalar(dm.SanvoroDB, QStringLiteral("SELECT COUNT(*) FROM DOCTORS WHERE FIRST_NAME = 'Коригиран'")).toInt(), 1);
    EXPECT_EQ(services.calls.filter(QStringLiteral("stop QuorvelService")).size(), 1);
    EXPECT_EQ(services.states.value(QStringLiteral("QuorvelService")), os::ServiceState::Running);
    EXPECT_FALSE(QFile::exists(slot)) << "the corrected database is taken off the server once in place";
    EXPECT_TRUE(QDir(form.workDir).entryList(QDir::Files).isEmpty());
    EXPECT_FALSE(QDir(QDir(Folders::userDataDir()).filePath(QStringLiteral("Archive"))).entryList(QDir::Files).isEmpty())
        << "the replaced database is kept in the archive";
}

}  // namespace
