#include "shell/Startup.h"

#include <QApplication>
#include <QFileInfo>
#include <QMenu>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QToolBar>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <random>
#include <set>
#include <stdexcept>
#include <unistd.h>

#include "fixtures/TestEnv.h"
#include "fixtures/Timing.h"
#include "platform/core/Folders.h"
#include "platform/core/Settings.h"
#include "platform/os/SingleInstance.h"
#include "platform/ui/Messages.h"
#include "shell/CommonVar.h"
#include "shell/DataModule2.h"
#include "shell/FormRegistry.h"
#include "shell/MainMenu.h"
#include "shell/Password.h"

using namespace quorvel;

namespace {

// Set for a child process started by the one-copy tests; names what the child does.
constexpr const char* kChildModeVar = "QUORVEL_STARTUP_CHILD";
constexpr const char* kChildTest = "StartupSecondCopy.Child";
constexpr int kChildStarted = 10;
constexpr int kChildRefused = 20;

QApplication& app() { return *static_cast<QApplication*>(QCoreApplication::instance()); }

QString nameOf(int row) { return QString::fromLatin1(kCreationTable[static_cast<size_t>(row - 1)].componentName); }

QWidget* visibleSplash()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("SplashScreen") && w->isVisible()) return w;
    return nullptr;
}

bool splashExists()
{
    const auto all = QApplication::topLevelWidgets();
    return std::any_of(all.begin(), all.end(),
                       [](QWidget* w) { return w->objectName() == QLatin1String("SplashScreen"); });
}

// Registers a factory for each row that notes the call and builds a plain widget (a data module: a plain object).
// Rows in `throwing` throw instead.
void registerRecording(const std::vector<int>& rows, std::vector<int>& calls, const std::set<int>& throwing = {})
{
    for (int row : rows) {
        FormRegistry::instance().registerFactory(nameOf(row), [row, &calls, throwing]() -> QObject* {
            calls.push_back(row);
            if (throwing.count(row)) throw std::runtime_error("factory failed");
            if (kCreationTable[static_cast<size_t>(row - 1)].kind == CreationKind::DataModule) return new QObject;
            return new QWidget;
        });
    }
}

std::vector<QString> namesOf(const std::vector<int>& rows)
{
    std::vector<QString> out;
    for (int r : rows) out.push_back(nameOf(r));
    return out;
}

// Notes the first paint of a window.
class PaintSpy : public QObject {
public:
    PaintSpy(QWidget* w, bool& painted) : painted_(painted) { w->installEventFilter(this); }

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint) painted_ = true;
        return false;
    }

private:
    bool& painted_;
};

class FormRegistryTest : public ::testing::Test {
protected:
    void SetUp() override { FormRegistry::instance().reset(); }
    void TearDown() override { FormRegistry::instance().reset(); }
};

class StartupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FormRegistry::instance().reset();
        ResetCommonVar();
    }
    void TearDown() override
    {
        FormRegistry::instance().reset();
        releaseSingleInstance();
        ResetCommonVar();
    }
    test::TempHome home_;
};

}  // namespace

// --- the creation order ---

TEST_F(FormRegistryTest, CreatesRowsInTableOrderWhateverTheRegistrationOrder)
{
    std::vector<int> rows = {1, 4, 7, 8, 9, 13, 24, 30, 32, 50, 55, 58, 63, 65, 70, 72, 73};
    std::vector<int> shuffled = rows;
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(20240611));
    ASSERT_NE(shuffled, rows);
    std::vector<int> calls;
    registerRecording(shuffled, calls);

    // At start: the main window, the data modules and the log-in window; the help panel (row 73) is not part of
    // rows 1..72.
    FormRegistry::instance().createRows(1, 72);
    EXPECT_EQ(calls, (std::vector<int>{1, 4, 7, 50}));
    // Every other row on its first use; those nobody asked for in table order.
    FormRegistry::instance().createPendingLazyRows();
    const std::vector<int> expected{1, 4, 7, 50, 8, 9, 13, 24, 30, 32, 55, 58, 63, 65, 70, 72};
    EXPECT_EQ(calls, expected);
    EXPECT_EQ(FormRegistry::instance().createdOrder(), namesOf(expected));

    const std::set<int> registered(expected.begin(), expected.end());
    for (const CreationRow& row : kCreationTable) {
        SCOPED_TRACE(row.componentName);
        QObject* obj = FormRegistry::instance().find(QString::fromLatin1(row.componentName));
        if (!registered.count(row.number)) {
            EXPECT_EQ(obj, nullptr);
            continue;
        }
        ASSERT_NE(obj, nullptr);
        EXPECT_EQ(obj->objectName(), QString::fromLatin1(row.componentName));
        if (auto* w = qobject_cast<QWidget*>(obj)) {
            EXPECT_EQ(w->windowTitle(), QString::fromUtf8(row.caption));
        }
    }
    // Captions with trailing blanks, doubled blanks and quotes must survive exactly as written.
    EXPECT_EQ(FormRegistry::instance().get<QWidget>("BordMessage")->windowTitle(), QString::fromUtf8("Внимание!"));
    EXPECT_EQ(FormRegistry::instance().get<QWidget>("AnketReport")->windowTitle(),
              QString::fromUtf8("Отчет „Анкетна карта“"));
    EXPECT_EQ(FormRegistry::instance().get<QWidget>("ProfVisF")->windowTitle(),
              QString::fromUtf8("Месеци през който са извършени профилактични прегледи "));
    EXPECT_EQ(FormRegistry::instance().get<QWidget>("WomRegSimp")->windowTitle(),
              QString::fromUtf8("Регистър майчино здравеопазване - СИМП"));

    // A second pass creates nothing again.
    FormRegistry::instance().createRows(1, 72);
    FormRegistry::instance().createPendingLazyRows();
    EXPECT_EQ(calls, expected);
    EXPECT_EQ(FormRegistry::instance().createdOrder().size(), expected.size());
}

TEST_F(FormRegistryTest, FailureOfARowMadeAtStartEndsCreationThere)
{
    const std::vector<int> rows = {1, 4, 7, 50, 63, 65, 72};
    for (int failing : {1, 4, 7, 50}) {
        SCOPED_TRACE(failing);
        FormRegistry::instance().reset();
        std::vector<int> calls;
        registerRecording(rows, calls, {failing});

        EXPECT_THROW(FormRegistry::instance().createRows(1, 72), std::runtime_error);

        std::vector<int> before;
        std::copy_if(rows.begin(), rows.end(), std::back_inserter(before), [&](int r) { return r < failing && r <= 50; });
        EXPECT_EQ(FormRegistry::instance().createdOrder(), namesOf(before));
        std::vector<int> tried = before;
        tried.push_back(failing);
        EXPECT_EQ(calls, tried);  // nothing after the failing row was attempted
        EXPECT_EQ(FormRegistry::instance().find(nameOf(failing)), nullptr);
    }
}

TEST_F(FormRegistryTest, WindowsComeOnFirstUseNeverBeforeTheirTurn)
{
    std::vector<int> calls;
    registerRecording({1, 3, 5, 7, 20, 50, 62, 64, 72}, calls);
    auto& r = FormRegistry::instance();

    // Before the creation reaches them they are not there, as at start.
    EXPECT_EQ(r.find("PatientForm"), nullptr);
    r.createRows(1, 10);
    EXPECT_EQ(calls, (std::vector<int>{1, 7}));
    EXPECT_EQ(r.find("MKBChoose"), nullptr);  // row 20 not reached yet
    EXPECT_TRUE(calls == (std::vector<int>{1, 7}));

    // Reached: the first find creates the window with its name and caption, once, and no other with it.
    auto* users = r.get<QWidget>("Users");
    ASSERT_NE(users, nullptr);
    EXPECT_EQ(users->objectName(), QStringLiteral("Users"));
    EXPECT_EQ(users->windowTitle(), QString::fromUtf8("Потребители"));
    EXPECT_EQ(r.get<QWidget>("Users"), users);
    EXPECT_EQ(calls, (std::vector<int>{1, 7, 5}));

    r.createRows(11, 72);
    EXPECT_EQ(calls, (std::vector<int>{1, 7, 5, 50}));
    EXPECT_NE(r.find(nameOf(72)), nullptr);
    EXPECT_EQ(calls, (std::vector<int>{1, 7, 5, 50, 72}));
    r.createPendingLazyRows();  // the rest in table order
    EXPECT_EQ(calls, (std::vector<int>{1, 7, 5, 50, 72, 3, 20, 62, 64}));
    EXPECT_EQ(r.createdOrder(), namesOf({1, 7, 5, 50, 72, 3, 20, 62, 64}));

    // Once everything goes, nothing comes back by being looked for (a closing window asking for the video one).
    r.destroyAll();
    EXPECT_EQ(r.find("MovieForm"), nullptr);
    EXPECT_EQ(calls.size(), 9u);
}

// A window made on first use finds what it would have found at start: the rows before its own (made now when
// nobody asked for them yet), never one after it.
TEST_F(FormRegistryTest, AWindowBeingBuiltFindsOnlyTheRowsBeforeItsOwn)
{
    std::vector<int> calls;
    registerRecording({1, 7, 20, 50, 72}, calls);
    auto& r = FormRegistry::instance();
    QObject* earlier = nullptr;
    QObject* later = reinterpret_cast<QObject*>(1);
    r.registerFactory(nameOf(30), [&]() -> QObject* {
        calls.push_back(30);
        earlier = FormRegistry::instance().find(nameOf(20));
        later = FormRegistry::instance().find(nameOf(72));
        return new QWidget;
    });
    r.createRows(1, 72);
    ASSERT_EQ(calls, (std::vector<int>{1, 7, 50}));

    ASSERT_NE(r.find(nameOf(30)), nullptr);
    EXPECT_EQ(calls, (std::vector<int>{1, 7, 50, 30, 20}));
    EXPECT_NE(earlier, nullptr);
    EXPECT_EQ(later, nullptr);
    // Asked for afterwards, the later row comes as any other.
    EXPECT_NE(r.find(nameOf(72)), nullptr);
    EXPECT_EQ(calls, (std::vector<int>{1, 7, 50, 30, 20, 72}));
}

TEST_F(FormRegistryTest, FailuresOfWindowsCreatedOnFirstUse)
{
    std::vector<int> calls;
    registerRecording({1, 3, 63, 64}, calls, {3, 64});
    auto& r = FormRegistry::instance();
    EXPECT_NO_THROW(r.createRows(1, 72));
    EXPECT_EQ(calls, std::vector<int>{1});

    // The video window is a comfort: no window and no error. Any other window fails as it would have at start,
    // and the windows after it are made all the same.
    EXPECT_EQ(r.find("MovieForm"), nullptr);
    EXPECT_THROW(r.find("PatientForm"), std::runtime_error);
    EXPECT_NE(r.find(nameOf(63)), nullptr);
    EXPECT_EQ(calls, (std::vector<int>{1, 64, 3, 63}));
    EXPECT_EQ(r.createdOrder(), namesOf({1, 63}));
}

// --- start-up in one process ---

TEST_F(StartupTest, StartsWithTheShellObjectsAndTheLogInAboveTheSplash)
{
    registerShellObjects();
    // A few later rows, to see that they wait for their first use.
    std::vector<int> calls;
    registerRecording({8, 50, 72}, calls);
    struct Moment {
        int row;
        bool loginVisible;
        bool loginOnTop;
    };
    std::vector<Moment> moments;
    FormRegistry::instance().onCreated = [&](const CreationRow& row, QObject*) {
        if (row.number <= 7 || row.number >= FormRegistry::kHelpPanelRow) return;
        auto* login = FormRegistry::instance().get<QWidget>("Password");
        moments.push_back({row.number, login && login->isVisible(),
                           login && login->windowFlags().testFlag(Qt::WindowStaysOnTopHint)});
    };
    ui::RecordingSink sink;

    const StartupResult result = startDesk(app());

    EXPECT_TRUE(result.started);
    EXPECT_TRUE(sink.records.empty()) << sink.texts().join('\n').toStdString();
    EXPECT_TRUE(CommonVar.FlashAvailable);
    // The windows the log-in does not need are not made at start.
    const std::vector<QString> atStart{"MainForm", "DataModule1", "Password", "DataModule2", "WizzForm"};
    EXPECT_EQ(FormRegistry::instance().createdOrder(), atStart);
    ASSERT_EQ(moments.size(), 1u);  // the documents data module, under the log-in window
    EXPECT_EQ(moments.front().row, 50);
    EXPECT_TRUE(moments.front().loginVisible);
    EXPECT_TRUE(moments.front().loginOnTop);
    EXPECT_FALSE(splashExists());
    // Nothing up to the log-in window is drawn through a style sheet: the first one costs the start its set-up.
    EXPECT_TRUE(qApp->styleSheet().isEmpty());
    for (QWidget* w : QApplication::allWidgets())
        EXPECT_TRUE(w->styleSheet().isEmpty()) << w->objectName().toStdString();

    // Nor after the log-in window is on the screen: a program waiting for its user holds only these.
    auto* login = FormRegistry::instance().get<QWidget>("Password");
    ASSERT_NE(login, nullptr);
    bool painted = false;
    PaintSpy spy(login, painted);
    EXPECT_TRUE(test::waitUntil([&painted] { return painted; }));
    // And a moment of the program waiting for its user after that.
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 300) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_EQ(FormRegistry::instance().createdOrder(), atStart);
    EXPECT_TRUE(calls == std::vector<int>{50});
    for (const char* name : {"MainForm", "AboutBox", "DataModule1", "Password", "WizzForm", "SpecQuRep"})
        EXPECT_NE(FormRegistry::instance().find(QString::fromLatin1(name)), nullptr) << name;
    EXPECT_EQ(calls, (std::vector<int>{50, 8}));
    // The video window comes on first use.
    EXPECT_NE(FormRegistry::instance().find("MovieForm"), nullptr);

    auto* main = FormRegistry::instance().get<QWidget>("MainForm");
    ASSERT_NE(main, nullptr);
    for (const char* menu : {"File1", "Edit1", "N2", "N12", "Window1", "N17", "N28", "Help1"}) {
        SCOPED_TRACE(menu);
        auto* m = main->findChild<QMenu*>(QString::fromLatin1(menu));
        ASSERT_NE(m, nullptr);
        EXPECT_FALSE(m->menuAction()->isEnabled());
    }
    auto* toolbar = main->findChild<QToolBar*>("ToolBar2");
    ASSERT_NE(toolbar, nullptr);
    EXPECT_FALSE(toolbar->isEnabled());
}

// A window is there for whoever comes first (a look-up, a menu command), and only that one is made.
TEST_F(StartupTest, AWindowIsMadeOnItsFirstUseAndNoOtherWithIt)
{
    registerShellObjects();
    std::vector<int> calls;
    registerRecording({8, 39, 72}, calls);
    ui::RecordingSink sink;
    ASSERT_TRUE(startDesk(app()).started);
    ASSERT_TRUE(calls.empty());

    auto* telk = FormRegistry::instance().get<QWidget>("TelkForm");
    ASSERT_NE(telk, nullptr);
    EXPECT_EQ(telk->windowTitle(), QString::fromUtf8("Формуляр за ТЕЛК"));
    EXPECT_EQ(calls, (std::vector<int>{39}));

    mainmenu::registerOpener(QStringLiteral("N90"), [] { FormRegistry::instance().find(nameOf(72)); });
    EXPECT_TRUE(mainmenu::run(QStringLiteral("N90")));
    mainmenu::registerOpener(QStringLiteral("N90"), nullptr);
    EXPECT_EQ(calls, (std::vector<int>{39, 72}));
    EXPECT_TRUE(sink.records.empty()) << sink.texts().join('\n').toStdString();
}

// The documents database waits for the first log-in that lets a user in: a program waiting at the log-in window
// holds no database engine.
TEST_F(StartupTest, TheDocumentsDatabaseIsAttachedAfterTheFirstLogIn)
{
    const QString docs = home_.file("docs.fdb");
    test::createTestDatabase(docs, QStringLiteral("documents"));
    test::writeFile(Folders::join(Folders::programDir(), QStringLiteral("AnkNast.txt")), docs.toLocal8Bit() + "\r\n");
    registerShellObjects();
    ui::RecordingSink sink;

    ASSERT_TRUE(startDesk(app()).started);
    auto* documents = FormRegistry::instance().get<TDataModule2>("DataModule2");
    auto* login = FormRegistry::instance().get<TPassword>("Password");
    ASSERT_NE(documents, nullptr);
    ASSERT_NE(login, nullptr);
    EXPECT_TRUE(documents->attachPending());

    login->show();
    login->update();
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 300) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_TRUE(documents->attachPending());
    EXPECT_FALSE(documents->MDocDatabase.isConnected());

    Q_EMIT login->loggedIn();
    EXPECT_FALSE(documents->MDocDatabase.isConnected());  // after the press, not within it
    test::waitUntil([documents] { return !documents->attachPending(); });

    EXPECT_FALSE(documents->attachPending());
    ASSERT_TRUE(documents->MDocDatabase.isConnected());
    EXPECT_EQ(documents->MDocDatabase.path(), docs);
    // The practice here has no main database; the documents module itself says nothing.
    for (const char* text : {TDataModule2::kMissingFileText, TDataModule2::kNotSetText})
        EXPECT_FALSE(sink.texts().contains(QString::fromUtf8(text))) << text;
    // A later log-in changes nothing.
    Q_EMIT login->loggedIn();
    QCoreApplication::processEvents();
    EXPECT_TRUE(documents->MDocDatabase.isConnected());
}

TEST_F(StartupTest, WithoutTheHelpPanelWarnsOnceAfterTheSplashAndRunsOn)
{
    Settings::setValue(Settings::PlayerDownloadUrl, QStringLiteral("https://player.example.test/get"));
    registerShellObjects();
    FormRegistry::instance().registerFactory("WizzForm", []() -> QObject* { throw std::runtime_error("no player"); });
    ui::RecordingSink sink;
    bool splashAtMessage = true;
    sink.onRecord = [&](const ui::MessageRecord&) { splashAtMessage = visibleSplash() != nullptr; };

    const StartupResult result = startDesk(app());

    EXPECT_TRUE(result.started);
    ASSERT_EQ(sink.records.size(), 1u);
    const QString text = sink.records.front().text;
    EXPECT_TRUE(text.startsWith(QString::fromUtf8("Внимание! Липсва програма за възпроизвеждане на видео. Можете да я инсталирате от сайта: ")))
        << text.toStdString();
    EXPECT_EQ(text, QString::fromUtf8(kNoPlayerMessage) + "https://player.example.test/get");
    EXPECT_FALSE(splashAtMessage);
    EXPECT_FALSE(CommonVar.FlashAvailable);
    EXPECT_NE(FormRegistry::instance().get<QWidget>("MainForm"), nullptr);
    EXPECT_NE(FormRegistry::instance().get<QWidget>("Password"), nullptr);
    EXPECT_EQ(FormRegistry::instance().find("WizzForm"), nullptr);
    EXPECT_FALSE(splashExists());
}

TEST_F(StartupTest, WithoutThePlayersAddressTheMessageSaysWhatToInstall)
{
    Settings::setValue(Settings::PlayerDownloadUrl, QString());
    const QString text = noPlayerMessage();
    EXPECT_TRUE(text.startsWith(QStringLiteral("Внимание! Липсва програма за възпроизвеждане на видео."))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("от сайта"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Инсталирайте такава програма, за да гледате видео помощта.")));
}

TEST_F(StartupTest, AnEmptyNastrIsSaidWithTheLogInOutOfTheWay)
{
    test::writeFile(Folders::join(Folders::programDir(), QStringLiteral("nastr.txt")), "");
    registerShellObjects();
    ui::RecordingSink sink;
    bool loginShownAtMessage = true;
    sink.onRecord = [&](const ui::MessageRecord&) {
        auto* login = FormRegistry::instance().get<QWidget>("Password");
        loginShownAtMessage = login && login->isVisible();
    };

    EXPECT_EQ(runDesk(app()), 0);

    ASSERT_EQ(sink.records.size(), 1u) << sink.texts().join('\n').toStdString();
    EXPECT_EQ(sink.records.front().text, noDatabasePathMessage());
    EXPECT_FALSE(loginShownAtMessage) << "the log-in window stands over the message";
}

// --- one copy only, with a second process ---

// Runs only as the child of the tests below: starts up against the shared QUORVEL_HOME, prints what it saw and
// ends with a code that tells whether it started.
TEST(StartupSecondCopy, Child)
{
    const QByteArray mode = qgetenv(kChildModeVar);
    if (mode.isEmpty()) GTEST_SKIP() << "started by the one-copy tests as a second process";

    FormRegistry::instance().reset();
    registerShellObjects();
    ui::RecordingSink sink;
    const StartupResult result = startDesk(app());

    std::printf("CHILD-REPORT started=%d created=%d windows=%d messages=%d\n", result.started ? 1 : 0,
                static_cast<int>(FormRegistry::instance().createdOrder().size()),
                static_cast<int>(QApplication::topLevelWidgets().size()), static_cast<int>(sink.records.size()));
    for (const auto& r : sink.records) std::printf("CHILD-MESSAGE %s\n", r.text.toUtf8().constData());
    std::fflush(stdout);
    // "die-holding" ends without letting go of anything, as a crashed copy would.
    if (mode != "die-holding") {
        FormRegistry::instance().reset();
        releaseSingleInstance();
    }
    std::_Exit(result.started ? kChildStarted : kChildRefused);
}

namespace {

struct ChildRun {
    int exitCode = -1;
    QString report;              // the CHILD-REPORT line without its tag
    QStringList messages;        // texts of the messages the child would have shown
    QString output;              // everything, for failure messages
};

// wrapper: a program and its arguments that start the child (another user's rights), empty for none.
ChildRun runChild(const QString& home, const QByteArray& mode, const QStringList& wrapper = {})
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QUORVEL_HOME"), home);
    env.insert(QString::fromLatin1(kChildModeVar), QString::fromLatin1(mode));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p.setProcessEnvironment(env);
    const QStringList arguments{QStringLiteral("--gtest_filter=") + kChildTest};
    if (wrapper.isEmpty()) p.start(QCoreApplication::applicationFilePath(), arguments);
    else p.start(wrapper.first(), wrapper.mid(1) + QStringList{QCoreApplication::applicationFilePath()} + arguments);
    ChildRun run;
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        run.output = QStringLiteral("child did not finish");
        return run;
    }
    run.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    run.output = QString::fromUtf8(p.readAllStandardOutput()) + QString::fromUtf8(p.readAllStandardError());
    for (const QString& line : run.output.split('\n')) {
        if (line.startsWith(QLatin1String("CHILD-REPORT "))) run.report = line.mid(13);
        else if (line.startsWith(QLatin1String("CHILD-MESSAGE "))) run.messages << line.mid(14);
    }
    return run;
}

void expectRefused(const ChildRun& child)
{
    EXPECT_EQ(child.exitCode, kChildRefused) << child.output.toStdString();
    EXPECT_EQ(child.report, QStringLiteral("started=0 created=0 windows=0 messages=1")) << child.output.toStdString();
    EXPECT_EQ(child.messages, QStringList{QString::fromUtf8(kOneCopyMessage)}) << child.output.toStdString();
}

void expectStarted(const ChildRun& child)
{
    EXPECT_EQ(child.exitCode, kChildStarted) << child.output.toStdString();
    EXPECT_TRUE(child.report.startsWith(QLatin1String("started=1 created=5 "))) << child.output.toStdString();
    EXPECT_TRUE(child.report.endsWith(QLatin1String(" messages=0"))) << child.output.toStdString();
}

}  // namespace

TEST_F(StartupTest, SecondCopyIsRefusedWhileTheFirstRuns)
{
    registerShellObjects();
    ui::RecordingSink sink;
    ASSERT_TRUE(startDesk(app()).started);

    expectRefused(runChild(home_.path(), "refuse"));
    // The first copy runs on untouched.
    EXPECT_TRUE(sink.records.empty());
    EXPECT_NE(FormRegistry::instance().get<QWidget>("MainForm"), nullptr);

    FormRegistry::instance().reset();
    releaseSingleInstance();
    expectStarted(runChild(home_.path(), "start"));
}

TEST_F(StartupTest, AnyHolderOfTheLockRefusesAStart)
{
    os::SingleInstance first(QStringLiteral("QuorvelUnicCopy"));
    ASSERT_TRUE(first.acquire());

    expectRefused(runChild(home_.path(), "refuse"));

    first.release();
    expectStarted(runChild(home_.path(), "start"));
    // The child let go when it ended, so this process can start in turn.
    registerShellObjects();
    ui::RecordingSink sink;
    EXPECT_TRUE(startDesk(app()).started);
}

TEST_F(StartupTest, LockLeftByAVanishedCopyDoesNotBlock)
{
    const ChildRun crashed = runChild(home_.path(), "die-holding");
    ASSERT_EQ(crashed.exitCode, kChildStarted) << crashed.output.toStdString();
    ASSERT_TRUE(QFileInfo::exists(os::SingleInstance(QStringLiteral("QuorvelUnicCopy")).lockPath()))
        << "the vanished copy should have left its lock file";

    registerShellObjects();
    ui::RecordingSink sink;
    EXPECT_TRUE(startDesk(app()).started);
    EXPECT_TRUE(sink.records.empty()) << sink.texts().join('\n').toStdString();
    // And while this copy holds it, the leftover file is no way round the rule.
    expectRefused(runChild(home_.path(), "refuse"));
}

TEST_F(StartupTest, AFolderThatRefusesTheLockIsNamedNotTakenForASecondCopy)
{
    // The practice folder on a file system nobody may write to, whoever runs the tests.
    test::EnvVar readOnlyHome("QUORVEL_HOME", QStringLiteral("/proc/self"));
    registerShellObjects();
    ui::RecordingSink sink;

    const StartupResult result = startDesk(app());

    EXPECT_FALSE(result.started);
    EXPECT_TRUE(FormRegistry::instance().createdOrder().empty());
    EXPECT_EQ(sink.texts(), QStringList{QString::fromUtf8(kFolderNotWritableMessage).arg("/proc/self")});
    EXPECT_FALSE(sink.texts().join(' ').contains(QString::fromUtf8("едно копие")));
}

TEST_F(StartupTest, AReadOnlyPracticeFolderIsNamedInAStartOfItsOwn)
{
    // A practice folder whose user may read but not write, started as a program of its own. The administrator
    // writes anywhere, so under that account the child runs with the rights of an ordinary user.
    const QString practice = Folders::join(home_.path(), "practice");
    ASSERT_TRUE(QDir().mkpath(practice));
    const auto readOnly = QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup | QFileDevice::ExeGroup |
                          QFileDevice::ReadOther | QFileDevice::ExeOther;
    ASSERT_TRUE(QFile::setPermissions(home_.path(), readOnly | QFileDevice::WriteOwner));
    ASSERT_TRUE(QFile::setPermissions(practice, readOnly));
    QStringList wrapper;
    if (::geteuid() == 0) {
        const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
        if (setpriv.isEmpty()) GTEST_SKIP() << "no way to start the child without the administrator's rights";
        wrapper = {setpriv, QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"), QStringLiteral("--clear-groups")};
    }

    const ChildRun child = runChild(practice, "refuse", wrapper);
    QFile::setPermissions(practice, readOnly | QFileDevice::WriteOwner);

    EXPECT_EQ(child.exitCode, kChildRefused) << child.output.toStdString();
    EXPECT_EQ(child.report, QStringLiteral("started=0 created=0 windows=0 messages=1")) << child.output.toStdString();
    EXPECT_EQ(child.messages, QStringList{QString::fromUtf8(kFolderNotWritableMessage).arg(practice)})
        << child.output.toStdString();
}
