// The workstation setup's window, offscreen, with recording stand-ins for the outside world (the server's
// services, the Skype probe, the programs and the first use); the firewall is the real recorder of the rules.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHostInfo>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include "fixtures/TestEnv.h"
#include "fixtures/Timing.h"
#include "patients/ControlFiles.h"
#include "platform/core/Settings.h"
#include "platform/os/Firewall.h"
#include "platform/ui/Messages.h"
#include "setup/SetupWindow.h"
#include "shell/LocUser.h"
#include "shell/LocalCache.h"
#include "shell/MainMenuCommands.h"

using namespace quorvel;
using namespace quorvel::setup;

namespace {

// Drives the setup chain two ways: through the window, by its buttons or runChain(), and step by
// step through SetupChain::run() with no window. A World supplies the answers to the chain's
// outside calls and records what was asked. The fixture seeds the settings, the tests write the
// nastr file that says where the database is, and the outcome is read back from step lines,
// message boxes, firewall rules and the LocUser row. The seams keep a pointer to their World, so
// the World has to outlive the window or chain built from it.
const QString kOldSecret = QStringLiteral("installer-default-7Qx");
// Both values are searched for literally in step lines, message texts and file bytes, so they must
// differ from each other and from any text the chain would write by itself.
const QString kNewSecret = QStringLiteral("practice-admin-9Zk");

// Filled by position from the arguments of changeServerPassword. All four fields are QStrings, so
// a swapped order would still compile and only the expectations on each field would show it.
struct PasswordCall {
    QString serviceManager, user, current, next;
};

// What the stand-ins answer and what they were asked.
struct World {
    // The defaults describe an installation where no step fails, so a test sets only what it wants
    // to differ. These names are handed to the chain as they are and show up in the text of its
    // warning box.
    QStringList missingDatabase;
    // Matched by exact program name; a listed name gets an empty path from locateProgram, which
    // stands for "not found".
    QStringList missingPrograms;
    ServerPasswordResult password{ServerPasswordResult::Outcome::Changed, {}};
    FirstUseResult firstUse{FirstUseResult::Outcome::Prepared, QStringLiteral("Работното място е подготвено.")};
    bool skype = true;
    // When false, the && in both firewall seams stops before the real call, so the step is refused
    // and no rule is recorded.
    bool firewallWorks = true;
    // Answers isThisMachine for whatever host is asked about. It starts false, so a test that
    // expects the database port to be opened has to set it.
    bool serverIsHere = false;

    std::vector<PasswordCall> passwordCalls;
    int firstUseCalls = 0, skypeCalls = 0;

    // The lambdas read the fields when they are called, so a change made to the World after this
    // call still counts. They hold this, so the World must not be moved or destroyed while the
    // seams are in use.
    SetupSeams seams()
    {
        // Only the two firewall functions are taken from the real set. The lambdas capture it by
        // value, so it outlives this method.
        SetupSeams real = SetupSeams::real({});
        SetupSeams s;
        s.openPort = [this, real](const QString& name, int port) { return firewallWorks && real.openPort(name, port); };
        s.authorizeProgram = [this, real](const QString& image, const QString& name) {
            return firewallWorks && real.authorizeProgram(image, name);
        };
        // "quorveldesk" becomes "/opt/quorvel/quorveldesk", the path the firewall test expects in
        // the program rule. No such file has to exist.
        s.locateProgram = [this](const QString& name) {
            return missingPrograms.contains(name) ? QString() : QStringLiteral("/opt/quorvel/") + name;
        };
        s.missingDatabaseFiles = [this] { return missingDatabase; };
        s.changeServerPassword = [this](const QString& sm, const QString& user, const QString& cur, const QString& next) {
            passwordCalls.push_back({sm, user, cur, next});
            return password;
        };
        s.prepareProgram = [this] {
            ++firstUseCalls;
            return firstUse;
        };
        s.skypePresent = [this] {
            ++skypeCalls;
            return skype;
        };
        // The host name is ignored here; the real comparison of names and addresses is tested by
        // itself in SetupServerHost.
        s.isThisMachine = [this](const QString&) { return serverIsHere; };
        return s;
    }
};

class SetupWindowTest : public ::testing::Test {
protected:
    // Runs after the members are built, so the settings are written once the temporary home
    // exists. The server's present password goes under kServerPasswordKey and the wanted one under
    // DbPassword, hence a change from kOldSecret to kNewSecret.
    void SetUp() override
    {
        Settings::setValue(QString::fromLatin1(Settings::DbUser), QStringLiteral("SYSDBA"));
        Settings::setValue(QString::fromLatin1(Settings::DbPassword), kNewSecret);
        Settings::setValue(QString::fromLatin1(kServerPasswordKey), kOldSecret);
        Settings::setValue(QString::fromLatin1(kSkypeDownloadKey), QStringLiteral("https://download.example/skype"));
    }

    // The world is taken by reference and must outlive the window. The printer name is copied into
    // the lambda; an empty one stands for a system without a printer.
    std::unique_ptr<SetupWindow> window(World& world, const QString& printer = QStringLiteral("Office"))
    {
        return std::make_unique<SetupWindow>(world.seams(), [printer] { return printer; });
    }
    static QStringList lines(const SetupWindow& w)
    {
        QStringList out;
        for (int i = 0; i < w.StepList->count(); ++i) out << w.StepList->item(i)->text();
        return out;
    }
    // ASSERT needs a void function and leaves only this helper, so after a failure here the
    // calling test is marked as failed but runs on. The 5 given to create() is read back later as
    // ProgId.
    void prepareLocUser()
    {
        ASSERT_TRUE(localcache::prepareWorkstationTables());
        if (!QFile::exists(LocUser::defaultPath())) {
            ASSERT_TRUE(LocUser().create(5));
        }
    }

    test::TempHome home;
    // Collects the message boxes for the whole test, so a test that loops over cases has to clear
    // it between them.
    ui::RecordingSink messages;
};

TEST_F(SetupWindowTest, TheWindowOpensWithTheLabelsOfTheInstallationAndItsStepsHidden)
{
    World world;
    auto w = window(world);
    // A child of a window that is not shown reports isVisible() as false. Without this call the
    // checks for hidden labels would prove nothing and the one for Button1 would fail.
    w->show();
    EXPECT_EQ(w->windowTitle(), "Инсталиране на Quorvel");
    // The labels are looked up by object name, so these names are part of what the test fixes, not
    // just the texts.
    EXPECT_EQ(w->findChild<QLabel*>("Label1")->text(), "Quorvel");
    EXPECT_EQ(w->findChild<QLabel*>("Label2")->text(), "Инсталиране");
    EXPECT_EQ(w->findChild<QLabel*>("Label3")->text(), "1. Инсталиране на базата данни.");
    EXPECT_EQ(w->findChild<QLabel*>("Label4")->text(), "2. Инсталиране на програмата.");
    EXPECT_EQ(w->findChild<QLabel*>("Label5")->text(), "Инсталирането завърши. Програмата може да бъде стартирана.");
    EXPECT_EQ(w->findChild<QPushButton*>("Button1")->text(), "Инсталирай");
    EXPECT_EQ(w->findChild<QPushButton*>("Button2")->text(), "Край");
    for (const char* hidden : {"Label3", "Label4", "Label5"}) EXPECT_FALSE(w->findChild<QLabel*>(hidden)->isVisible()) << hidden;
    EXPECT_FALSE(w->Button2->isVisible());
    EXPECT_TRUE(w->Button1->isVisible());
}

// Return on the focused "Инсталирай" runs the chain, and on "Край" closes the window, as Space does.
TEST_F(SetupWindowTest, ReturnPressesTheFocusedButton)
{
    setupKeyboard(*qApp);
    World world;
    auto w = window(world);
    w->show();
    // Qt gives keyboard focus only inside the active window, so this has to come before
    // setFocus().
    QApplication::setActiveWindow(w.get());
    bool ended = false;
    // Connected before the key is sent, so the end of the chain cannot be missed however soon it
    // comes. The wait below lets the chain finish after the key event has returned.
    QObject::connect(w.get(), &SetupWindow::chainFinished, [&ended] { ended = true; });
    w->Button1->setFocus();
    QTest::keyClick(w->Button1, Qt::Key_Return);
    ASSERT_TRUE(test::waitUntil([&] { return ended; }, test::kSlowMachineMs)) << "Return did not press \"Инсталирай\"";
    ASSERT_TRUE(w->Button2->isVisible());
    w->Button2->setFocus();
    // The keypad's Enter has a key code of its own, apart from the Key_Return sent above, so
    // between them the two presses cover both keys.
    QTest::keyClick(w->Button2, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_FALSE(w->isVisible()) << "Enter did not press \"Край\"";
}

// Two kinds of failure are told apart. Missing files stop the chain early: 3 lines for the
// database engine, 4 for a program, a warning box and no first use. A refused password, a failed
// first use or a refused firewall rule lets it run on to all 5 lines, with no box, and the failure
// is named at the end.
TEST_F(SetupWindowTest, EachOutcomeOfTheStepsDecidesWhatTheWindowShows)
{
    struct Case {
        const char* what;
        std::function<void(World&)> arrange;
        // Five lines mean the chain ran to its end; fewer mean it stopped at the step that wrote
        // the last one.
        int linesShown;
        // In the table this is true exactly where failed is empty: the window shows either the
        // closing label or the list of failed steps.
        bool doneLabel;
        QString failed;                   // the text naming the steps that did not go through
        QStringList messageCaptions;      // the boxes shown, in order
        QString messageStart;             // the first box's text begins so
        bool firstUseRan;
    };
    // A missing Skype client counts as a notice, not a failure: the box appears, yet all five
    // lines and the closing label are shown.
    const QList<Case> cases = {
        {"everything goes through", [](World&) {}, 5, true, {}, {}, {}, true},
        {"the database engine is missing",
         [](World& w) { w.missingDatabase = {"gbak (firebird3.0-utils)"}; }, 3, false, "Не завърши: База данни.",
         {"Внимание!"}, "Липсват файлове на инсталацията!\ngbak (firebird3.0-utils)", false},
        {"a program is missing", [](World& w) { w.missingPrograms = {"quorvelsvc"}; }, 4, false,
         "Не завърши: Програми.", {"Внимание!"}, "Липсват файлове на инсталацията!\nquorvelsvc", false},
        {"the server refuses the change",
         [](World& w) {
             // The refusal's text has to turn up again in the line of the database step, which the
             // end of the loop checks.
             w.password = {ServerPasswordResult::Outcome::Failed, "Your user name and password are not defined"};
         },
         5, false, "Не завърши: База данни.", {}, {}, true},
        {"the first use fails",
         [](World& w) { w.firstUse = {FirstUseResult::Outcome::Failed, "Базите данни не могат да бъдат създадени"}; },
         5, false, "Не завърши: Програми.", {}, {}, true},
        {"the firewall rules cannot be recorded", [](World& w) { w.firewallWorks = false; }, 5, false,
         "Не завърши: Защитна стена.", {}, {}, true},
        {"no Skype client", [](World& w) { w.skype = false; }, 5, true, {}, {"Внимание!"},
         "Програмата Skype не е намерена на този компютър. Тя е нужна само за разговор с екипа по поддръжка и може да "
         "бъде инсталирана по всяко време от адрес: https://download.example/skype",
         true},
        {"two steps fail",
         [](World& w) {
             // Both failures go into one text, separated by a comma, with the firewall ahead of
             // the database.
             w.firewallWorks = false;
             w.password = {ServerPasswordResult::Outcome::Failed, "network error"};
         },
         5, false, "Не завърши: Защитна стена, База данни.", {}, {}, true},
    };
    // A practice on a server of this computer: every step has work to do.
    test::writeFile(ControlFiles::path(ControlFiles::File::Nastr), test::crlf({"srv/3051:/var/lib/quorvel/MAIN.GDB"}));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The rules live in a file that outlasts the World, so one left by an earlier case could
        // hide a failure to record them in this one.
        QFile::remove(os::Firewall::filePath());
        messages.records.clear();
        World world;
        world.serverIsHere = true;
        c.arrange(world);
        auto w = window(world);
        w->show();
        // Called directly, and the end is checked at once without waiting: the chain must be
        // complete when runChain() returns.
        w->runChain();
        EXPECT_TRUE(w->chainEnded());
        EXPECT_EQ(lines(*w).size(), c.linesShown) << lines(*w).join("\n").toStdString();
        EXPECT_TRUE(w->Button2->isVisible());
        EXPECT_FALSE(w->Button1->isVisible());
        EXPECT_EQ(w->Label5->isVisible(), c.doneLabel);
        EXPECT_FALSE(w->Label3->isVisible());
        EXPECT_FALSE(w->Label4->isVisible());
        EXPECT_EQ(w->FailedSteps->isVisible(), !c.failed.isEmpty());
        if (!c.failed.isEmpty()) {
            EXPECT_EQ(w->FailedSteps->text(), c.failed);
        }
        QStringList captions;
        for (const auto& m : messages.records) captions << m.caption;
        // Comparing whole lists fixes the number and order of the boxes, so an unexpected extra
        // one fails too.
        EXPECT_EQ(captions, c.messageCaptions);
        // With no box recorded, the comparison of captions has already failed; the second
        // condition keeps records[0] from being read out of an empty list.
        if (!c.messageStart.isEmpty() && !messages.records.empty()) {
            EXPECT_TRUE(messages.records[0].text.startsWith(c.messageStart)) << messages.records[0].text.toStdString();
        }
        EXPECT_EQ(world.firstUseCalls, c.firstUseRan ? 1 : 0);
        // Each failed step's line says why in the stand-in's words.
        if (world.password.outcome == ServerPasswordResult::Outcome::Failed) {
            EXPECT_TRUE(lines(*w).filter("База данни").join("").contains(world.password.error));
        }
        // hide() sends no close event, so the printer write that closing brings on is kept out of
        // these cases, for which no LocUser table was prepared.
        w->hide();
    }
}

TEST_F(SetupWindowTest, TheServersPasswordIsChangedFromTheSettingsThroughItsServices)
{
    test::writeFile(ControlFiles::path(ControlFiles::File::Nastr), test::crlf({"srv/3051:/var/lib/quorvel/MAIN.GDB"}));
    // Differs from the SYSDBA set in SetUp, so a user name fixed in the code could not pass.
    Settings::setValue(QString::fromLatin1(Settings::DbUser), QStringLiteral("QADMIN"));
    World world;
    SetupChain chain(world.seams());
    const StepReport r = chain.run(SetupStep::Database);
    EXPECT_EQ(r.result, StepReport::Result::Done) << r.text.toStdString();
    ASSERT_EQ(world.passwordCalls.size(), 1u);
    // Made from the server part of the nastr path: "srv/3051:/var/lib/quorvel/MAIN.GDB" gives
    // "srv/3051", and ":service_mgr" takes the place of the file.
    EXPECT_EQ(world.passwordCalls[0].serviceManager, "srv/3051:service_mgr");
    EXPECT_EQ(world.passwordCalls[0].user, "QADMIN");
    EXPECT_EQ(world.passwordCalls[0].current, kOldSecret);
    EXPECT_EQ(world.passwordCalls[0].next, kNewSecret);
    EXPECT_FALSE(r.text.contains(kOldSecret) || r.text.contains(kNewSecret));

    // A password that is not set is named, and the server is not asked.
    for (const char* key : {Settings::DbPassword, kServerPasswordKey}) {
        SCOPED_TRACE(key);
        // Both passwords are put back before one is emptied, so each pass lacks exactly one and
        // the key named in the report can only be that one.
        Settings::setValue(QString::fromLatin1(Settings::DbPassword), kNewSecret);
        Settings::setValue(QString::fromLatin1(kServerPasswordKey), kOldSecret);
        Settings::setValue(QString::fromLatin1(key), QString());
        World unset;
        const StepReport u = SetupChain(unset.seams()).run(SetupStep::Database);
        EXPECT_EQ(u.result, StepReport::Result::Failed);
        EXPECT_TRUE(u.text.contains(QString::fromLatin1(key))) << u.text.toStdString();
        EXPECT_TRUE(unset.passwordCalls.empty());
    }

    // A practice whose database is a file of this computer has no server to change.
    test::writeFile(ControlFiles::path(ControlFiles::File::Nastr), test::crlf({home.file("Data/Sanvoro.gdb")}));
    World local;
    // Having nothing to change counts as Done, not as a failure.
    EXPECT_EQ(SetupChain(local.seams()).run(SetupStep::Database).result, StepReport::Result::Done);
    EXPECT_TRUE(local.passwordCalls.empty());
}

// A port rule needs both a server in the nastr path and that server being this computer; lacking
// either, the step is still Done and records only the program rule.
TEST_F(SetupWindowTest, TheDatabasePortIsOpenedOnlyOnTheServerAndOnlyForTheLocalNetwork)
{
    struct Case {
        const char* what;
        QString nastr;  // empty: no nastr.txt
        bool serverIsHere;
        QList<os::Firewall::PortRule> ports;
    };
    using os::Firewall;
    // The port comes from the path: "srv/3051:" gives 3051, and "srv:" without a port gives 3050.
    const QList<Case> cases = {
        {"this computer serves the database", "srv/3051:/data/MAIN.GDB", true,
         {{"FirebirdPort", 3051, Firewall::Protocol::Tcp, Firewall::Scope::LocalSubnet, true}}},
        {"the default port", "srv:/data/MAIN.GDB", true,
         {{"FirebirdPort", 3050, Firewall::Protocol::Tcp, Firewall::Scope::LocalSubnet, true}}},
        {"another computer serves it", "srv:/data/MAIN.GDB", false, {}},
        {"a database of this computer", "/home/practice/Data/Sanvoro.gdb", true, {}},
        {"no nastr.txt yet", "", true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(Firewall::filePath());
        // Removed each time because the last case is about the file being absent, and would
        // otherwise find the one written by the case before it.
        QFile::remove(ControlFiles::path(ControlFiles::File::Nastr));
        if (!c.nastr.isEmpty()) test::writeFile(ControlFiles::path(ControlFiles::File::Nastr), test::crlf({c.nastr}));
        World world;
        world.serverIsHere = c.serverIsHere;
        const StepReport r = SetupChain(world.seams()).run(SetupStep::Firewall);
        EXPECT_EQ(r.result, StepReport::Result::Done) << r.text.toStdString();
        // The complete list is compared, so a rule too many fails as well as one missing.
        EXPECT_EQ(Firewall::portRules(), c.ports);
        // One program rule: the main program at its real path, for the local network; no mail or file-transfer
        // ports, whose clients only go out.
        const QList<Firewall::ProgramRule> programs = {
            {"/opt/quorvel/quorveldesk", "QuorvelReception", Firewall::Scope::LocalSubnet, Firewall::IpVersion::Any, true}};
        EXPECT_EQ(Firewall::programRules(), programs);
    }

    // A second run leaves firewall.ini as it was.
    test::writeFile(ControlFiles::path(ControlFiles::File::Nastr), test::crlf({"srv:/data/MAIN.GDB"}));
    QFile::remove(Firewall::filePath());
    World world;
    world.serverIsHere = true;
    ASSERT_EQ(SetupChain(world.seams()).run(SetupStep::Firewall).result, StepReport::Result::Done);
    const QByteArray before = test::readFile(Firewall::filePath());
    const QDateTime written = QFileInfo(Firewall::filePath()).lastModified();
    {
        QFile f(Firewall::filePath());
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // The same bytes could have been written again, perhaps within the clock resolution of the
        // file system, and neither content nor time would show it. Set back by 60 seconds, the
        // time reveals any new write. Qt sets a file time only on an open file, and the block
        // closes it before the second run.
        ASSERT_TRUE(f.setFileTime(written.addSecs(-60), QFileDevice::FileModificationTime));
    }
    ASSERT_EQ(SetupChain(world.seams()).run(SetupStep::Firewall).result, StepReport::Result::Done);
    EXPECT_EQ(test::readFile(Firewall::filePath()), before);
    EXPECT_EQ(QFileInfo(Firewall::filePath()).lastModified(), written.addSecs(-60)) << "firewall.ini was written again";
}

// A plain TEST: the functions called here take their input as arguments, so no settings or window
// are prepared.
TEST(SetupServerHost, ThisComputerIsKnownByItsNamesAndAddressesOnly)
{
    struct Case {
        QString host;
        bool here;
    };
    const QList<Case> cases = {
        {"localhost", true},   {"LOCALHOST", true},  {"127.0.0.1", true},       {"::1", true}, {"[::1]", true},
        {QHostInfo::localHostName(), true},          {"192.0.2.77", false},     {"db-server-elsewhere", false},
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(isThisMachine(c.host), c.here) << c.host.toStdString();
    // The port of a server path, 3050 when it names none or none that can be one.
    for (const auto& [path, port] : std::vector<std::pair<QString, int>>{
             {"srv:/d/M.GDB", 3050}, {"srv/3051:/d/M.GDB", 3051}, {"srv/x:/d/M.GDB", 3050}, {"srv/70000:/d/M.GDB", 3050}}) {
        const auto server = db::serverPathOf(path);
        ASSERT_TRUE(server.has_value()) << path.toStdString();
        // "x" is no number and 70000 is above 65535, the highest port, so both fall back to 3050.
        // The host still comes out as "srv", without the part after the slash.
        EXPECT_EQ(serverPort(*server), port) << path.toStdString();
        EXPECT_EQ(serverHostName(*server), "srv");
    }
}

TEST_F(SetupWindowTest, NoSecretReachesAFileTheChainWritesOrTheWindow)
{
    test::writeFile(ControlFiles::path(ControlFiles::File::Nastr), test::crlf({"srv/3051:/data/MAIN.GDB"}));
    // With the table in place, closing the window can store the printer, so that database is among
    // the files searched below.
    prepareLocUser();
    // A refusal is tried too, since an error report is another place where a password could be
    // repeated.
    for (auto outcome : {ServerPasswordResult::Outcome::Changed, ServerPasswordResult::Outcome::Failed}) {
        World world;
        world.serverIsHere = true;
        world.password = {outcome, outcome == ServerPasswordResult::Outcome::Failed ? "refused" : ""};
        auto w = window(world);
        w->show();
        w->runChain();
        // Closed before the search, so that what closing writes is searched as well.
        w->close();
        EXPECT_FALSE(lines(*w).join("\n").contains(kOldSecret));
        EXPECT_FALSE(lines(*w).join("\n").contains(kNewSecret));
    }
    for (const auto& m : messages.records) EXPECT_FALSE(m.text.contains(kOldSecret) || m.text.contains(kNewSecret));
    // The settings file holds the passwords (only its owner may read it); no other file does.
    QDirIterator it(home.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    int looked = 0;
    while (it.hasNext()) {
        const QString path = it.next();
        // Canonical paths resolve symbolic links, so the settings file is recognised even when the
        // two paths to it are spelled differently.
        if (QFileInfo(path).canonicalFilePath() == QFileInfo(Settings::filePath()).canonicalFilePath()) continue;
        const QByteArray bytes = test::readFile(path);
        ++looked;
        EXPECT_FALSE(bytes.contains(kOldSecret.toUtf8())) << path.toStdString();
        EXPECT_FALSE(bytes.contains(kNewSecret.toUtf8())) << path.toStdString();
    }
    // Guards against a search that passes because it found next to nothing to read.
    EXPECT_GT(looked, 1);
}

TEST_F(SetupWindowTest, ClosingTheWindowBeforeStartWritesOnlyTheDefaultPrinter)
{
    prepareLocUser();
    // Three starting values for three rules: BolPrinter must be overwritten, while GreenPrinter
    // and the margin must survive the closing.
    ASSERT_TRUE(LocUser().write({{"GreenPrinter", "Green One"}, {"AmbListLeftMargin", 30}, {"BolPrinter", "Old"}}));
    World world;
    auto w = window(world, QStringLiteral("Office Laser"));
    w->show();
    w->close();

    const auto row = LocUser().readRow();
    ASSERT_TRUE(row.has_value());
    for (const char* column : {"AmbLPrinter", "ReceptPrinter", "MDDPrinter", "SIMPPrinter", "HospitPrinter",
                               "MedProtPrinter", "DocPrinter", "LKKPrinter", "BolPrinter"})
        EXPECT_EQ(row->value(column).toString(), "Office Laser") << column;
    EXPECT_EQ(row->value("GreenPrinter").toString(), "Green One");
    EXPECT_EQ(row->value("AmbListLeftMargin").toInt(), 30);
    EXPECT_EQ(row->value("ProgId").toInt(), 5);
    // No step ran.
    EXPECT_FALSE(QFile::exists(os::Firewall::filePath()));
    // The counters only go up, so a sum of zero means neither was called.
    EXPECT_EQ(world.firstUseCalls + world.skypeCalls, 0);
    EXPECT_TRUE(world.passwordCalls.empty());
    EXPECT_TRUE(messages.records.empty());
    EXPECT_EQ(w->StepList->count(), 0);

    // Without a printer on the system the choices made stay.
    World again;
    // An empty printer name must leave the row alone; "Office Laser" is still there from the first
    // window.
    auto none = window(again, QString());
    none->show();
    none->close();
    EXPECT_EQ(LocUser().readRow()->value("AmbLPrinter").toString(), "Office Laser");
}

TEST_F(SetupWindowTest, FinishClosesTheWindowAndThePrintersAreWrittenOnce)
{
    prepareLocUser();
    World world;
    int asked = 0;
    // Counts how often the window asks for the default printer, which shows how many times it went
    // to store one.
    auto w = std::make_unique<SetupWindow>(world.seams(), [&asked] {
        ++asked;
        return QStringLiteral("Office");
    });
    w->show();
    w->runChain();
    ASSERT_TRUE(w->Button2->isVisible());
    w->Button2->click();
    EXPECT_FALSE(w->isVisible());
    // A second close of a window already closed by its button; the count must stay at 1.
    w->close();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(LocUser().printerName(DocKind::AmbList), "Office");
}

TEST_F(SetupWindowTest, ATableThatCannotBeWrittenIsSaid)
{
    World world;
    // The workstation's local folder is not there (or not writable): the write fails and the user is told.
    const QString folder = QFileInfo(LocUser::defaultPath()).absolutePath();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(folder).absolutePath()));
    // A regular file takes the folder's name, so neither the folder nor LocUser.db inside it can
    // be created. Unlike removed permissions, this also holds when the tests run as root.
    test::writeFile(folder, "a file where the folder should be");
    auto w = window(world);
    w->show();
    w->close();
    // Exactly one box, and an ASSERT because the lines below read records[0].
    ASSERT_EQ(messages.records.size(), 1u);
    EXPECT_TRUE(messages.records[0].text.startsWith("Принтерът по подразбиране не е записан")) << messages.records[0].text.toStdString();
    EXPECT_TRUE(messages.records[0].text.contains("LocUser.db"));
}

}  // namespace
