/*
 * Runs the main window's start sequence and its controls against control files written for each
 * test, and checks the state, files, messages and widgets that come out. Most tests write files
 * beside the program, call created(), which builds TMainForm, runs FormCreate and delivers queued
 * events, and then read CommonVar, the files on disk, the recorded messages or child widgets found
 * by name. CommonVar, the FormRegistry singleton and the seams hooks are shared by the whole
 * process, so the fixture clears them around each test. Files and settings have to be in place
 * before created(), as the start sequence reads them only then. Tests that need other windows
 * register factories first and create the registry's rows before using them.
 */
#include "shell/MainForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QDate>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QCryptographicHash>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <thread>

#include "fixtures/TestEnv.h"
#include "platform/core/Folders.h"
#include "platform/core/Settings.h"
#include "platform/os/Firewall.h"
#include "platform/text/Cp1251.h"
#include "platform/ui/Messages.h"
#include "shell/CommonVar.h"
#include "shell/DeskStart.h"
#include "shell/FormRegistry.h"
#include "shell/Seams.h"
#include "shell/Startup.h"

using namespace quorvel;
using os::Firewall;

namespace {

QString u(const char* s) { return QString::fromUtf8(s); }

using test::beside;
using test::readFile;
using test::writeFile;

// Delivers what has been queued for the event loop, since no loop runs in most of these tests.
// Deferred messages, layout changes and calls handed over from other threads show their effect
// only after this.
void settle()
{
    // Handling one event may queue another, so a single pass may not reach the end of a chain. The
    // fixed count keeps the wait bounded even if something goes on posting events.
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

// The two members are built before SetUp and destroyed after TearDown, so the temporary home and
// the message recorder outlast any window held in a test body. gtest makes a new fixture object
// for each test, so files and recorded messages do not carry over.
class MainFormTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FormRegistry::instance().reset();
        ResetCommonVar();
        seams::NewExamination = nullptr;
    }
    void TearDown() override
    {
        FormRegistry::instance().reset();
        // A hook may hold references to a test's local variables, as the counter in
        // ButtonsOpenTheirWindowsOnceTheyExist does. Left in place, it would be called by a later
        // test after those locals are gone.
        seams::NewExamination = nullptr;
        seams::ShowNapFromOPL = nullptr;
        ResetCommonVar();
    }
    // A window that has run its start sequence, with its deferred messages delivered.
    std::unique_ptr<TMainForm> created()
    {
        // FormCreate is a separate step from the constructor, and a window without it has not run
        // its start sequence. The caller owns the result: a bare created(); destroys the window at
        // the end of that statement, which the tests use to run several starts one after another.
        auto main = std::make_unique<TMainForm>();
        main->FormCreate();
        settle();
        return main;
    }
    test::TempHome home_;
    ui::RecordingSink sink_;
};

// Searches the whole tree below w, not only its direct children. The result is null both when the
// name is missing and when the widget is of another type than T, so a failed lookup can also mean
// a changed class.
template <class T = QWidget>
T* child(QWidget* w, const char* name)
{
    return w->findChild<T*>(QString::fromLatin1(name));
}

}  // namespace

// --- the start sequence ---

TEST_F(MainFormTest, StartSequenceSetsTheProgramWideState)
{
    writeFile(beside("nastr.txt"), "C:\\Quorvel\\Data\\MAIN.GDB\r\n");
    CommonVarState& cv = CommonVar;
    // Values left over from anything before must not survive.
    cv.ConnectTries = 5;
    // Each value set here differs from the one expected after the start, so a field that the start
    // sequence forgets to set fails its check instead of passing by its default.
    cv.IntroHelpPending = false;
    cv.FirstSetup = true;
    cv.AutoHealthStatusCheck = false;
    cv.CloseArmed = false;
    cv.CloseCount = 9;
    cv.ExamCounter = 7;
    cv.SecondDbPath = "stale";
    cv.ReservDbPath = "stale";
    cv.CurrentYear = 1999;
    cv.SubstituteDoctor = true;

    auto main = created();

    EXPECT_EQ(cv.ConnectTries, 0);
    EXPECT_TRUE(cv.IntroHelpPending);
    EXPECT_FALSE(cv.FirstSetup);
    EXPECT_EQ(cv.AppDataDir, Folders::appDataDir());
    EXPECT_TRUE(cv.AutoHealthStatusCheck);
    EXPECT_TRUE(cv.CloseArmed);
    EXPECT_EQ(cv.CloseCount, 0);
    EXPECT_EQ(cv.ExamCounter, 0);
    // The line end is not part of the path: the file holds the path followed by CR LF, and only
    // the path arrives. With one line in the file, the second path must come out empty instead of
    // keeping "stale".
    EXPECT_EQ(cv.DbPath, "C:\\Quorvel\\Data\\MAIN.GDB");
    EXPECT_EQ(cv.SecondDbPath, "");
    EXPECT_EQ(cv.ReservDbPath, "");
    EXPECT_EQ(cv.GenReportTitle, u("Справка за извършени прегледи"));
    EXPECT_EQ(cv.CurrentYear, QDate::currentDate().year());
    EXPECT_FALSE(cv.SubstituteDoctor);
    EXPECT_FALSE(main->CheckBox1->isChecked());
    EXPECT_EQ(main->StartPageWindow, nullptr);
    EXPECT_FALSE(main->endRequested());

    // The program's folders in the user-data folder.
    EXPECT_TRUE(QFileInfo(Folders::join(cv.AppDataDir, "Quorvel")).isDir());
    EXPECT_TRUE(QFileInfo(Folders::join(cv.AppDataDir, "Quorvel/Osigurovki")).isDir());

    auto* year = child<QLabel>(main.get(), "StatusPanel1");
    ASSERT_NE(year, nullptr);
    EXPECT_EQ(year->text(), u("Текуща година: ") + QString::number(QDate::currentDate().year()));
    EXPECT_TRUE(sink_.records.empty()) << sink_.texts().join('\n').toStdString();
}

// Each case starts a complete window on its own pair of control files and compares the three
// paths, the request to end and the message. A file that can be read but names no database asks
// for the end without a message; a missing or unreadable one gives a message and does not ask for
// the end.
TEST_F(MainFormTest, DatabasePathsFromTheControlFiles)
{
    struct Case {
        const char* name;
        std::optional<QByteArray> nastr;   // nullopt: no file; "<dir>": a folder in its place (unreadable)
        std::optional<QByteArray> reserv;
        QString db, second, reservPath;
        bool ends;
        QString message;  // start of the message shown, empty for none
    };
    // Cyrillic letters have different bytes in Windows-1251 and UTF-8, so this path comes back
    // unchanged only if the file is decoded as Windows-1251. The ASCII paths in the other cases
    // could not show the difference.
    const QString cyr = u("D:\\Данни\\Д-р Иванов\\MAIN.GDB");
    // An example of the reading rule: the text "\r\n  \r\nB.GDB\r\n\r\nC.GDB\r\n" has the lines
    // empty, two spaces, B.GDB, empty, C.GDB. Dropping the blank ones leaves B.GDB as the first
    // database and C.GDB as the second. Of reserv.txt only one path is used, so its line "ignored"
    // goes nowhere.
    const std::vector<Case> cases = {
        {"one line", QByteArray("C:\\DB\\A.GDB\r\n"), std::nullopt, "C:\\DB\\A.GDB", "", "", false, ""},
        {"no final line end", QByteArray("C:\\DB\\A.GDB"), std::nullopt, "C:\\DB\\A.GDB", "", "", false, ""},
        {"two lines, LF", QByteArray("C:\\DB\\A.GDB\nC:\\DB\\B.GDB\n"), std::nullopt, "C:\\DB\\A.GDB", "C:\\DB\\B.GDB",
         "", false, ""},
        {"three lines: only two are read", QByteArray("A.GDB\r\nB.GDB\r\nC.GDB\r\n"), std::nullopt, "A.GDB", "B.GDB",
         "", false, ""},
        {"Windows-1251 path", text::toCp1251(cyr) + "\r\n", std::nullopt, cyr, "", "", false, ""},
        {"appointment database", QByteArray("A.GDB\r\n"), QByteArray("R:\\RESERV.GDB\r\nignored\r\n"), "A.GDB", "",
         "R:\\RESERV.GDB", false, ""},
        // Blank lines name no database, as every reader of the file takes it.
        {"blank lines before the databases", QByteArray("\r\n  \r\nB.GDB\r\n\r\nC.GDB\r\n"), QByteArray("R.GDB\r\n"),
         "B.GDB", "C.GDB", "R.GDB", false, ""},
        {"blank lines only end the program", QByteArray("\r\n \r\n"), std::nullopt, "", "", "", true, ""},
        {"empty file ends the program", QByteArray(""), std::nullopt, "", "", "", true, ""},
        {"missing file", std::nullopt, QByteArray("R.GDB\r\n"), "", "", "R.GDB", false, u("Липсва файлът ")},
        {"unreadable file", QByteArray("<dir>"), std::nullopt, "", "", "", false, u("Файлът ")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new home for each case keeps the control files of the case before from being found,
        // which "missing file" depends on. The sink below is new for the same reason: the message
        // count must be that of this case alone.
        test::TempHome home;
        ResetCommonVar();
        ui::RecordingSink sink;
        // A folder with the file's name exists but cannot be opened for reading as a file, which
        // gives the unreadable case without touching permissions. An absent value never equals
        // "<dir>", so nullopt falls through both branches and no file is made.
        if (c.nastr == QByteArray("<dir>")) QDir().mkpath(beside("nastr.txt"));
        else if (c.nastr) writeFile(beside("nastr.txt"), *c.nastr);
        if (c.reserv) writeFile(beside("reserv.txt"), *c.reserv);

        auto main = created();

        EXPECT_EQ(CommonVar.DbPath, c.db);
        EXPECT_EQ(CommonVar.SecondDbPath, c.second);
        EXPECT_EQ(CommonVar.ReservDbPath, c.reservPath);
        EXPECT_EQ(main->endRequested(), c.ends);
        // The working year is fixed whatever the control files hold.
        EXPECT_EQ(CommonVar.CurrentYear, QDate::currentDate().year());
        EXPECT_EQ(CommonVar.GenReportTitle, u("Справка за извършени прегледи"));
        if (c.message.isEmpty()) {
            EXPECT_TRUE(sink.records.empty()) << sink.texts().join('\n').toStdString();
        } else {
            // This has to be an ASSERT, because the next lines index the first record.
            ASSERT_EQ(sink.records.size(), 1u);
            EXPECT_TRUE(sink.records[0].text.startsWith(c.message)) << sink.records[0].text.toStdString();
            // The message must contain the path of the file, so that the user can tell which one
            // to look for.
            EXPECT_TRUE(sink.records[0].text.contains(beside("nastr.txt")));
        }
    }
}

TEST_F(MainFormTest, StartMessagesWaitForTheMessageLoop)
{
    // Nothing is shown while the objects are still being created (the splash stays on top then).
    auto main = std::make_unique<TMainForm>();
    // No nastr.txt has been written, so the start has a message to give. No events are delivered
    // between this call and the next check, so a message found there would have been shown
    // straight from FormCreate.
    main->FormCreate();
    EXPECT_TRUE(sink_.records.empty());
    settle();
    ASSERT_EQ(sink_.records.size(), 1u);
    EXPECT_TRUE(sink_.records[0].text.startsWith(u("Липсва файлът ")));
}

TEST_F(MainFormTest, MissingUserDataFolderIsReportedAndStartGoesOn)
{
    writeFile(beside("nastr.txt"), "A.GDB\r\n");
    // A plain file at the folder's path means that the folder neither exists nor can be created
    // there, so the start sequence meets a real failure.
    writeFile(Folders::appDataDir(), "a file where the folder should be");

    auto main = created();

    ASSERT_EQ(sink_.records.size(), 1u);
    EXPECT_EQ(sink_.records[0].caption, u("Внимание!"));
    EXPECT_EQ(sink_.records[0].text, u("Липсва директорията за потребителски данни!"));
    // The marker file lies beside the program and not in the user-data folder, so it is written
    // all the same. This and the next two checks show that the steps which do not need the folder
    // still run.
    EXPECT_EQ(readFile(beside("Power.txt")), "BegOk\r\n");
    EXPECT_EQ(CommonVar.DbPath, "A.GDB");
    EXPECT_EQ(CommonVar.CurrentYear, QDate::currentDate().year());
}

// The two files are treated differently: Power.txt holds only the latest marker and is replaced at
// each start, while the log keeps what it has and grows by one line.
TEST_F(MainFormTest, StartMarkers)
{
    writeFile(beside("nastr.txt"), "A.GDB\r\n");
    // The old content is longer than the new marker, so writing over it without cutting the file
    // short would leave a tail that the exact comparison below catches.
    writeFile(beside("Power.txt"), "EndOK\r\nleft over\r\n");
    // The earlier entry has bytes outside ASCII, so the startsWith check below also shows that
    // appending leaves old bytes as they were and does not convert the log to another encoding.
    const QByteArray earlier = text::toCp1251(u("End Program: 01.02.2024  17:00:00 – д-р Петров")) + "\r\n";
    writeFile(deskstart::medLogPath(), earlier);

    created();
    created();  // the second start of the day

    EXPECT_EQ(readFile(beside("Power.txt")), "BegOk\r\n");
    EXPECT_EQ(deskstart::medLogPath(), Folders::join(Folders::appDataDir(), "Quorvel/MedLog.txt"));
    const QByteArray log = readFile(deskstart::medLogPath());
    ASSERT_TRUE(log.startsWith(earlier));
    // Everything after the earlier entry is new. Two lines that each end in CR LF split into three
    // parts, the last one empty; a missing final line end or an extra line would change the count
    // or that last part.
    const QStringList added = QString::fromLatin1(log.mid(earlier.size())).split("\r\n");
    ASSERT_EQ(added.size(), 3) << log.toStdString();  // two lines and the empty rest after the last CR LF
    EXPECT_EQ(added[2], "");
    const QRegularExpression line(QStringLiteral("^Begin Program: (\\d\\d\\.\\d\\d\\.\\d{4})  \\d\\d:\\d\\d:\\d\\d$"));
    for (int i = 0; i < 2; ++i) {
        const auto m = line.match(added[i]);
        ASSERT_TRUE(m.hasMatch()) << added[i].toStdString();
        // Only the date is compared with today's. The time has moved on since the start, so the
        // pattern checks no more than its form.
        EXPECT_EQ(m.captured(1), QDate::currentDate().toString("dd.MM.yyyy"));
    }

    // The exact form, with a fixed moment; a missing log is created.
    QFile::remove(deskstart::medLogPath());
    // Day 5, month 3 and the time 7, 8, 9 are all single digits, so the result shows the leading
    // zeros, and the unequal day and month show that the day comes first.
    ASSERT_TRUE(deskstart::appendMedLog("Begin Program: ", QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9))));
    EXPECT_EQ(readFile(deskstart::medLogPath()), "Begin Program: 05.03.2024  07:08:09\r\n");
}

// The program is started twice and the lists must still hold each rule once. FTP1 stands for three
// different ports, so a rule cannot be recognised as present by its name alone.
TEST_F(MainFormTest, FirewallRulesAreRecordedOnceEach)
{
    writeFile(beside("nastr.txt"), "A.GDB\r\n");
    created();
    created();

    using P = Firewall::PortRule;
    // The comparison is of whole lists, so the order in which the rules are recorded counts as
    // well.
    const QList<P> expected = {
        {"FTP1", 21}, {"FTP1", 20}, {"FTP1", 22}, {"FTP2", 1026}, {"FTP3", 1027}, {"SMTP", 25}, {"POP3", 110},
    };
    EXPECT_EQ(Firewall::portRules(), expected);  // TCP, all addresses, enabled
    const auto programs = Firewall::programRules();
    ASSERT_EQ(programs.size(), 1);
    EXPECT_EQ(programs[0].imagePath, Folders::join(QCoreApplication::applicationDirPath(), "quorveldesk"));
    EXPECT_EQ(programs[0].name, "Quorvel");
    EXPECT_EQ(programs[0].scope, Firewall::Scope::All);
    EXPECT_EQ(programs[0].ipVersion, Firewall::IpVersion::Any);
    EXPECT_TRUE(programs[0].enabled);
}

TEST_F(MainFormTest, FirewallFailureSkipsTheRulesAndNothingElse)
{
    writeFile(beside("nastr.txt"), "A.GDB\r\n");
    // With a file in place of the settings folder the rules cannot be stored. The start passes
    // over this without a message, unlike a missing user-data folder, which is reported.
    writeFile(Folders::configDir(), "a file where the settings folder should be");

    auto main = created();

    EXPECT_TRUE(Firewall::portRules().isEmpty());
    EXPECT_TRUE(sink_.records.empty()) << sink_.texts().join('\n').toStdString();
    EXPECT_EQ(readFile(beside("Power.txt")), "BegOk\r\n");
    EXPECT_TRUE(QFileInfo::exists(deskstart::medLogPath()));
    EXPECT_EQ(CommonVar.DbPath, "A.GDB");
}

// Each case lays out up to four files in an empty folder, runs the swap and looks at what is left.
// The new library takes the old one's place only when the digest file beside it matches its
// content; otherwise library and download both stay as they were.
TEST_F(MainFormTest, VersionLibrarySwapNeedsTheAnnouncedDigest)
{
    const QByteArray fresh = "new library build 8004";
    const QString digest = QString::fromLatin1(QCryptographicHash::hash(fresh, QCryptographicHash::Sha256).toHex());
    using R = deskstart::LibrarySwap;
    struct Case {
        const char* name;
        // nullopt means that the file is not there, before the swap in this line and after it in
        // the two fields at the end.
        std::optional<QByteArray> old, fresh, digestFile, stale;
        R result;
        std::optional<QByteArray> libAfter, freshAfter;
    };
    // The refused cases differ in kind: no digest file at all, 64 well-formed characters that do
    // not match, a true digest beside changed content, and text that is no digest. The accepted
    // ones show that upper case, a trailing file name, a line end, a missing old library and a
    // leftover copy do not stand in the way.
    const std::vector<Case> cases = {
        {"verified, old present", "old", fresh, digest.toLatin1() + "\n", std::nullopt, R::Swapped, fresh, std::nullopt},
        {"verified, no old library", std::nullopt, fresh, digest.toLatin1(), std::nullopt, R::Swapped, fresh,
         std::nullopt},
        {"sha256sum form, upper case", "old", fresh, digest.toUpper().toLatin1() + "  OstrevikNew.dll\n", std::nullopt,
         R::Swapped, fresh, std::nullopt},
        {"stale copy in the way", "old", fresh, digest.toLatin1(), QByteArray("stale"), R::Swapped, fresh,
         std::nullopt},
        {"no digest", "old", fresh, std::nullopt, std::nullopt, R::Unverified, QByteArray("old"), fresh},
        {"wrong digest", "old", fresh, QByteArray(64, 'a'), std::nullopt, R::Unverified, QByteArray("old"), fresh},
        {"digest of another file", "old", fresh + "tampered", digest.toLatin1(), std::nullopt, R::Unverified,
         QByteArray("old"), fresh + "tampered"},
        {"not a digest", "old", fresh, QByteArray("ok"), std::nullopt, R::Unverified, QByteArray("old"), fresh},
        {"only a stale copy", "old", std::nullopt, std::nullopt, QByteArray("stale"), R::NothingToDo,
         QByteArray("old"), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        auto put = [&](const char* name, const std::optional<QByteArray>& bytes) {
            if (bytes) writeFile(dir.filePath(name), *bytes);
        };
        put("Ostrevik.dll", c.old);
        put("OstrevikNew.dll", c.fresh);
        put("OstrevikNew.dll.sha256", c.digestFile);
        put("Ostrevik2.dll", c.stale);

        EXPECT_EQ(deskstart::swapVersionLibrary(dir.path()), c.result);

        // Returning an optional keeps a missing file apart from an empty one; reading the file
        // alone might not tell the two apart.
        auto content = [&](const char* name) -> std::optional<QByteArray> {
            if (!QFileInfo::exists(dir.filePath(name))) return std::nullopt;
            return readFile(dir.filePath(name));
        };
        EXPECT_EQ(content("Ostrevik.dll"), c.libAfter);
        EXPECT_EQ(content("OstrevikNew.dll"), c.freshAfter);
        // The leftover copy has to go in each case, even when there is no new library and the
        // result is NothingToDo.
        EXPECT_FALSE(QFileInfo::exists(dir.filePath("Ostrevik2.dll")));
        // An unverified download keeps its digest file for a later look; a used one goes with it.
        EXPECT_EQ(QFileInfo::exists(dir.filePath("OstrevikNew.dll.sha256")), c.result == R::Unverified && c.digestFile);
    }

    // The start sequence works on the files beside the program.
    writeFile(beside("Ostrevik.dll"), "old");
    writeFile(beside("OstrevikNew.dll"), fresh);
    writeFile(beside("OstrevikNew.dll.sha256"), digest.toLatin1());
    // The window is not needed, only the effect of its start sequence on the files. No nastr.txt
    // exists here, so a message is recorded too, which this test leaves unchecked.
    created();
    EXPECT_EQ(readFile(beside("Ostrevik.dll")), fresh);
    EXPECT_FALSE(QFileInfo::exists(beside("OstrevikNew.dll")));
}

// --- the window ---

TEST_F(MainFormTest, LayoutAndControlsByName)
{
    // The contacts must be stored before the window is created, because a label exists only for a
    // contact that is set; ContactsLeftOutWhenNotSet checks the other side.
    Settings::setValue(TMainForm::SupportSkypeKey, "quorvel.support");
    Settings::setValue(TMainForm::SupportEmailKey, "support@maker.example");
    Settings::setValue(TMainForm::SupportPhoneKey, "02 123 45 67");
    auto main = created();

    EXPECT_EQ(main->objectName(), "MainForm");
    EXPECT_EQ(main->windowTitle(), "Quorvel");
    EXPECT_TRUE(main->windowState().testFlag(Qt::WindowMaximized));

    // Menus and toolbar wait for the log-in; "Предлагани услуги" does not.
    for (const char* name : {"File1", "Edit1", "N2", "N12", "Window1", "N17", "N28", "Help1"}) {
        SCOPED_TRACE(name);
        auto* m = child<QMenu>(main.get(), name);
        ASSERT_NE(m, nullptr);
        EXPECT_FALSE(m->menuAction()->isEnabled());
    }
    auto* services = child<QMenu>(main.get(), "N100");
    ASSERT_NE(services, nullptr);
    EXPECT_EQ(services->title().remove(QLatin1Char('&')), u("Предлагани услуги"));  // its letter for Alt marked
    EXPECT_TRUE(services->menuAction()->isEnabled());
    auto* toolbar = child<QToolBar>(main.get(), "ToolBar2");
    ASSERT_NE(toolbar, nullptr);
    EXPECT_FALSE(toolbar->isEnabled());

    // The toolbar from left to right, "|" for a separator, with the hints.
    QStringList order;
    for (QAction* a : toolbar->actions()) {
        // Separators are sorted out first because Qt gives them a widget of their own, which would
        // otherwise enter the list under its object name instead of as "|".
        if (a->isSeparator()) order << "|";
        else if (QWidget* w = toolbar->widgetForAction(a)) order << w->objectName();
    }
    EXPECT_EQ(order.join(' '), "ToolButton9 | ToolButton4 ToolButton5 ToolButton6 | ToolButton8 ToolButton10 "
                               "ToolButton11 ToolButton1 ToolButton12 ToolButton2 Label1 | ToolButton19 ToolButton14 "
                               "ToolButton15 ToolButton16 ToolButton17 ToolButton18 | CheckBox1");
    const std::vector<std::pair<const char*, const char*>> hints = {
        {"ToolButton9", "Нов преглед"},
        {"ToolButton1", "Изразходван лимит за МДД"},
        {"ToolButton12", "Печат лични данни СИМП"},
        {"ToolButton2", "Активиране/Блокиране на проверка за осигурителен статус"},
        {"ToolButton19", "Пациент"},
        {"ToolButton14", "Анамнеза, Обективно състояние"},
        {"ToolButton15", "Вид преглед"},
        {"ToolButton16", "МДД, СИМП"},
        {"ToolButton17", "Процедури за СИМП"},
        {"ToolButton18", "Запис / Печат"},
    };
    for (const auto& [name, hint] : hints) {
        auto* b = child<QToolButton>(main.get(), name);
        ASSERT_NE(b, nullptr) << name;
        EXPECT_EQ(b->toolTip(), u(hint)) << name;
        EXPECT_FALSE(b->icon().isNull()) << name;
    }
    EXPECT_EQ(child<QLabel>(main.get(), "Label1")->text(), u("   Оставащ лимит за месеца      "));
    EXPECT_EQ(child<QCheckBox>(main.get(), "CheckBox1")->text(), u("Преглежда заместващ лекар"));

    auto* panel3 = child(main.get(), "Panel3");
    ASSERT_NE(panel3, nullptr);
    EXPECT_EQ(child<QLabel>(panel3, "Label3")->text(), "8003");
    EXPECT_EQ(child<QLabel>(panel3, "Label2")->text(), "Версия");
    EXPECT_EQ(child<QLabel>(panel3, "Label9")->text(), u("Изпрати съобщ."));
    EXPECT_EQ(child<QLabel>(panel3, "SkypeLabel")->text(), "quorvel.support");
    EXPECT_EQ(child<QLabel>(panel3, "EmailLabel")->text(), "support@maker.example");
    EXPECT_EQ(child<QLabel>(panel3, "PhoneLabel")->text(), "02 123 45 67");
    // The version and the contacts can be selected for copying once the mouse is over them.
    for (const char* name : {"Label3", "SkypeLabel", "EmailLabel", "PhoneLabel"}) {
        auto* label = child<QLabel>(panel3, name);
        // No real pointer moves in the test, so the event that Qt sends when the mouse comes over
        // a label is made by hand.
        QEvent enter(QEvent::Enter);
        QApplication::sendEvent(label, &enter);
        EXPECT_TRUE(label->textInteractionFlags().testFlag(Qt::TextSelectableByMouse)) << name;
    }

    auto* panelK = child(main.get(), "PanelK");
    ASSERT_NE(panelK, nullptr);
    // isHidden is used because the main window itself has not been shown: isVisible would be false
    // for any of its children, while isHidden is true only for one that stays out of sight when
    // its parent is shown.
    EXPECT_TRUE(panelK->isHidden());
    EXPECT_EQ(child<QLabel>(panelK, "Label10")->text(), u("Превишен рег. стандарт"));

    EXPECT_EQ(child<QLabel>(main.get(), "StatusPanel0")->text(), u("Текуща година"));
    EXPECT_FALSE(main->HelpPanelDocked);

    // The substitute-doctor box sets the flag both ways.
    main->CheckBox1->setChecked(true);
    EXPECT_TRUE(CommonVar.SubstituteDoctor);
    main->CheckBox1->setChecked(false);
    EXPECT_FALSE(CommonVar.SubstituteDoctor);
}

TEST_F(MainFormTest, ContactsLeftOutWhenNotSet)
{
    // Nothing has been stored for the three contacts, so their labels must not be created at all,
    // not merely left empty. The message label does not depend on the settings and stays.
    auto main = created();
    EXPECT_EQ(child(main.get(), "SkypeLabel"), nullptr);
    EXPECT_EQ(child(main.get(), "EmailLabel"), nullptr);
    EXPECT_EQ(child(main.get(), "PhoneLabel"), nullptr);
    EXPECT_NE(child(main.get(), "Label9"), nullptr);
}

TEST_F(MainFormTest, CommandsOfWindowsNotInTheProgramStayDisabled)
{
    auto main = created();
    // Enabling the menus opens the toolbar as a whole, yet a button whose window has no factory
    // must stay off. No factory is registered in this test, and the hook for a new examination is
    // null.
    main->setMenusEnabled(true);
    EXPECT_TRUE(main->ToolBar2->isEnabled());
    for (const char* name : {"ToolButton9", "ToolButton1", "ToolButton12"}) {
        auto* b = child<QToolButton>(main.get(), name);
        EXPECT_FALSE(b->isEnabled()) << name;
        EXPECT_FALSE(b->toolTip().isEmpty()) << name;
    }
    EXPECT_FALSE(main->Label9->isEnabled());
    // The buttons that need no other window work.
    for (const char* name : {"ToolButton4", "ToolButton8", "ToolButton2", "ToolButton19", "ToolButton18"})
        EXPECT_TRUE(child<QToolButton>(main.get(), name)->isEnabled()) << name;
}

TEST_F(MainFormTest, ButtonsOpenTheirWindowsOnceTheyExist)
{
    auto& registry = FormRegistry::instance();
    registry.registerFactory("PriceNap", [] { return new QWidget; });
    registry.registerFactory("CommunicatorForm", [] { return new QWidget; });
    registry.registerFactory("TimeSpecPrint", [] {
        auto* w = new QWidget;
        // The picker starts on a day long past, so finding today's date after the click shows that
        // the button set it.
        auto* picker = new QDateEdit(QDate(2001, 1, 1), w);
        picker->setObjectName("DateTimePicker1");
        return w;
    });
    int newExams = 0;
    seams::NewExamination = [&] { ++newExams; };
    auto main = created();
    // Rows begin at 2 because row 1 is the main window, which created() has already made outside
    // the registry. The factories had to be registered before this call for their windows to be
    // made.
    registry.createRows(2, 72);
    main->setMenusEnabled(true);

    auto* timeSpec = registry.get<QWidget>("TimeSpecPrint");
    // The window is disabled on purpose: the button must enable it as well as show it. The
    // communicator window below is treated the same way.
    timeSpec->setEnabled(false);
    child<QToolButton>(main.get(), "ToolButton12")->click();
    EXPECT_TRUE(timeSpec->isEnabled());
    EXPECT_TRUE(timeSpec->isVisible());
    EXPECT_EQ(child<QDateEdit>(timeSpec, "DateTimePicker1")->date(), QDate::currentDate());

    child<QToolButton>(main.get(), "ToolButton1")->click();
    EXPECT_TRUE(registry.get<QWidget>("PriceNap")->isVisible());

    child<QToolButton>(main.get(), "ToolButton9")->click();
    main->FileNewItem->trigger();
    // The toolbar button and the menu item lead to the same hook, so one use of each makes two.
    EXPECT_EQ(newExams, 2);

    auto* communicator = registry.get<QWidget>("CommunicatorForm");
    communicator->setEnabled(false);
    ASSERT_TRUE(main->Label9->isEnabled());
    const QPointF at(5, 5);
    // Label9 is a label and has no click() to call, so a left press and release are sent to it at
    // a point inside. The release carries NoButton as its held buttons, as Qt reports once the
    // last button is up.
    QMouseEvent press(QEvent::MouseButtonPress, at, main->Label9->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, main->Label9->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(main->Label9, &press);
    QApplication::sendEvent(main->Label9, &release);
    EXPECT_TRUE(communicator->isEnabled());
    EXPECT_TRUE(communicator->isVisible());
}

// The switch is not symmetrical: turning the check off asks first and a refusal leaves it on,
// while turning it on happens at once and is only announced. The three triggers give on, off, on.
TEST_F(MainFormTest, InsuranceStatusCheckTurnsOffOnlyThroughTheQuestion)
{
    writeFile(beside("nastr.txt"), "A.GDB\r\n");
    auto main = created();
    auto* button = child<QToolButton>(main.get(), "ToolButton2");
    const QString question =
        u("Ако желаете да спрете автоматичната проверка за здравно-осигурителен статус, натиснете „Добре“!");
    ASSERT_TRUE(CommonVar.AutoHealthStatusCheck);

    // The recorder takes its answers to questions from this list, so the answer has to be set
    // before the action that asks.
    sink_.answers = {false};
    // The toolbar is still disabled, as no one has logged in, and a click on a button of a
    // disabled bar does nothing. Triggering the action goes past the button, so the test needs no
    // setMenusEnabled.
    button->defaultAction()->trigger();
    EXPECT_TRUE(CommonVar.AutoHealthStatusCheck);
    sink_.answers = {true};
    button->defaultAction()->trigger();
    EXPECT_FALSE(CommonVar.AutoHealthStatusCheck);
    button->defaultAction()->trigger();
    EXPECT_TRUE(CommonVar.AutoHealthStatusCheck);

    // Three records for three triggers: two questions and the announcement. Turning the check off
    // therefore adds no message of its own after the question.
    ASSERT_EQ(sink_.records.size(), 3u);
    for (int i : {0, 1}) {
        EXPECT_EQ(sink_.records[i].kind, ui::MessageRecord::Kind::Question);
        EXPECT_EQ(sink_.records[i].caption, u("Внимание!"));
        EXPECT_EQ(sink_.records[i].text, question);
    }
    EXPECT_EQ(sink_.records[2].kind, ui::MessageRecord::Kind::Message);
    EXPECT_EQ(sink_.records[2].caption, u("Внимание!"));
    EXPECT_EQ(sink_.records[2].text, u("Автоматичната проверка за здравно-осигурителен статус е стартирана!"));
}

TEST_F(MainFormTest, SectionButtonsScrollTheActiveChildWindow)
{
    auto main = created();
    main->resize(1200, 800);
    main->show();
    // Triggers the action rather than clicking, because the toolbar is disabled until the menus
    // are enabled.
    auto press = [&](const char* name) { child<QToolButton>(main.get(), name)->defaultAction()->trigger(); };

    // No child window: nothing happens.
    for (const char* name : {"ToolButton19", "ToolButton14", "ToolButton15", "ToolButton16", "ToolButton17",
                             "ToolButton18"})
        press(name);

    // An examination-like window: its sections one under another in a scrolled area.
    auto* sheet = new QScrollArea;
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    // The object names are what ties a button to its section. Six boxes of 600 pixels make at
    // least 3600 in a window 400 high, so the sections cannot all be in view and a jump to another
    // one has to scroll.
    for (const char* section : {"GroupBox2", "GroupBox12", "GroupBox5", "GroupBox16", "GroupBox15", "BtnPanel"}) {
        auto* box = new QWidget;
        box->setObjectName(section);
        box->setFixedHeight(600);
        column->addWidget(box);
    }
    sheet->setWidget(content);
    QMdiSubWindow* sub = main->workspace()->addSubWindow(sheet);
    sub->resize(600, 400);
    sub->show();
    // The buttons act on the active child window, so this one is made active explicitly and does
    // not depend on how the platform hands out focus.
    main->workspace()->setActiveSubWindow(sub);
    settle();
    QScrollBar* bar = sheet->verticalScrollBar();
    // Without a scroll range the window could not move at all and the checks below would say
    // nothing about the buttons.
    ASSERT_GT(bar->maximum(), 0);

    // A section is brought up with its top edge in view (a section taller than the window starts at its top).
    auto topInView = [&](const char* name) {
        QWidget* box = content->findChild<QWidget*>(name);
        // The position is relative to the visible part: a box 1200 down the content with the bar
        // at 1000 gives 200, which is in view, and with the bar at 1500 gives -300, which is above
        // it.
        const int top = box->mapTo(sheet->viewport(), QPoint(0, 0)).y();
        return top >= 0 && top < sheet->viewport()->height();
    };
    // The last section must be out of view at first, or the next check would pass without any
    // scrolling. The presses after it go up, down and up again, so both directions are covered.
    EXPECT_FALSE(topInView("BtnPanel"));
    press("ToolButton18");
    EXPECT_TRUE(topInView("BtnPanel"));
    press("ToolButton19");
    EXPECT_TRUE(topInView("GroupBox2"));
    press("ToolButton16");
    EXPECT_TRUE(topInView("GroupBox16"));
    press("ToolButton14");
    EXPECT_TRUE(topInView("GroupBox12"));

    // A child window without the section stays where it is.
    const int before = bar->value();
    // Deleting a widget also takes it out of its parent, so the button's search by name finds
    // nothing.
    delete content->findChild<QWidget*>("GroupBox15");
    press("ToolButton17");
    EXPECT_EQ(bar->value(), before);
}

TEST_F(MainFormTest, HelpPanelDocksOnlyWhileAskedAndStartPageFillsTheWorkspace)
{
    FormRegistry::instance().registerFactory("MainForm", [] {
        auto* m = new TMainForm;
        m->FormCreate();
        return m;
    });
    FormRegistry::instance().registerFactory("WizzForm", [] {
        // The panel's parent is fetched from the registry, so the main window must be created
        // before the panel; row 1 comes first for that. As a Qt::Tool window it floats on its own,
        // and its pos() is in screen coordinates like the main window's frame.
        auto* w = new QWidget(FormRegistry::instance().get<QWidget>("MainForm"), Qt::Tool);
        w->resize(25, 400);
        return w;
    });
    FormRegistry::instance().createRows(1, 72);
    FormRegistry::instance().createRow(FormRegistry::kHelpPanelRow);
    auto* main = FormRegistry::instance().get<TMainForm>("MainForm");
    auto* help = FormRegistry::instance().get<QWidget>("WizzForm");
    // The window starts maximized, and the positions and sizes set below are meant for a normal
    // window.
    main->setWindowState(Qt::WindowNoState);
    main->setGeometry(100, 80, 1000, 700);
    main->show();
    help->move(3, 3);
    settle();

    auto expected = [&] {
        const QRect f = main->frameGeometry();
        // For a frame at 100, 80 that is 1024 by 720 with no border, the panel, 25 wide and 400
        // high, belongs at x = 100 + 1024 - 25 - 18 = 1081 and y = 80 + 360 - 200 = 240. That is
        // near the right edge and centred in height.
        return QPoint(f.left() + main->width() - help->width() - 18, f.top() + f.height() / 2 - 400 / 2);
    };
    main->resize(900, 650);
    settle();
    EXPECT_EQ(help->pos(), QPoint(3, 3));  // not docked yet

    // Setting the flag moves nothing in this test; the panel is placed by the resize and the move
    // that follow, and each of them is checked.
    main->HelpPanelDocked = true;
    main->resize(1024, 720);
    settle();
    EXPECT_EQ(help->pos(), expected());
    main->move(150, 60);
    settle();
    EXPECT_EQ(help->pos(), expected());

    main->HelpPanelDocked = false;
    const QPoint left = help->pos();
    main->resize(800, 600);
    settle();
    // Once the flag is off the panel stays where docking last put it; it does not return to 3, 3.
    EXPECT_EQ(help->pos(), left);

    // The start page keeps filling the workspace with a 4-pixel margin.
    auto* page = new QWidget;
    QMdiSubWindow* sub = main->workspace()->addSubWindow(page, Qt::FramelessWindowHint);
    sub->show();
    // The field holds the page itself and not the child window around it, but it is the child
    // window that has to be resized. The page is set before the resize, which is what brings the
    // new size about.
    main->StartPageWindow = page;
    main->resize(1000, 700);
    settle();
    const QSize room = main->workspace()->viewport()->size();
    // The margin lies on the right and at the bottom only, as the page starts at 0, 0: a workspace
    // of 1000 by 600 gives a page of 996 by 596.
    EXPECT_EQ(sub->geometry(), QRect(0, 0, room.width() - 4, room.height() - 4));
}

TEST_F(MainFormTest, ReferralWindowShownFromAWorkerThread)
{
    registerShellObjects();
    FormRegistry::instance().registerFactory("SimpNapReceiveForm", [] { return new QWidget; });
    FormRegistry::instance().createRows(1, 72);
    auto* receive = FormRegistry::instance().get<QWidget>("SimpNapReceiveForm");
    ASSERT_NE(receive, nullptr);

    // Qt widgets may be touched only from the main thread, so the hook must pass the work over and
    // return. The main thread is held in join() here and delivers no events, so a call that waited
    // for the window to appear would never come back.
    std::thread worker([] { seams::call(seams::ShowNapFromOPL); });
    worker.join();
    EXPECT_FALSE(receive->isVisible());  // not from the worker itself
    settle();
    EXPECT_TRUE(receive->isVisible());
}

TEST_F(MainFormTest, ANastrWithoutADatabaseLineEndsTheProgramBeforeTheLoop)
{
    writeFile(beside("nastr.txt"), "\r\n  \r\n");
    registerShellObjects();
    // Armed once the main window exists, after the splash has been drawn: only a running loop can fire it.
    bool loopRan = false;
    // Uses the registry's notice of each created object to plant a probe. The lambda refers to the
    // local flag, which stays valid because runDesk returns before the test ends.
    FormRegistry::instance().onCreated = [&](const CreationRow& row, QObject* obj) {
        if (row.number != 1) return;
        // The timer belongs to the created object and is dropped if that object is destroyed
        // first. If the loop did run, quit() would end it, so the test would fail on the flag
        // instead of hanging.
        QTimer::singleShot(0, obj, [&] {
            loopRan = true;
            QCoreApplication::quit();
        });
    };

    const int rc = runDesk(*qApp);

    EXPECT_EQ(rc, 0);
    EXPECT_FALSE(loopRan);
    // The main window must be gone from the registry by the time runDesk returns, even though the
    // program ended before its loop.
    EXPECT_EQ(FormRegistry::instance().find("MainForm"), nullptr);
    // Never silently: the one message names the file to mend.
    ASSERT_EQ(sink_.records.size(), 1u);
    EXPECT_EQ(sink_.records[0].text, noDatabasePathMessage());
    EXPECT_TRUE(sink_.records[0].text.contains(beside("nastr.txt"))) << sink_.records[0].text.toStdString();
}

TEST_F(MainFormTest, WholeToolbarFitsAndRendering)
{
    Settings::setValue(TMainForm::SupportSkypeKey, "quorvel.support");
    Settings::setValue(TMainForm::SupportEmailKey, "support@maker.example");
    Settings::setValue(TMainForm::SupportPhoneKey, "02 123 45 67");
    writeFile(beside("nastr.txt"), "A.GDB\r\n");
    auto main = created();
    main->setWindowState(Qt::WindowNoState);
    // A fixed size makes the check independent of the screen: at 1280 pixels wide, with the three
    // contacts set, the whole bar has to fit. Qt hides the widgets of a toolbar that do not, so
    // isVisible below is enough to find one that was folded away.
    main->resize(1280, 800);
    main->show();
    settle();

    // Every button, the label and the box are on the bar itself, none folded away behind the extension arrow.
    for (QAction* a : main->ToolBar2->actions()) {
        if (a->isSeparator()) continue;
        QWidget* w = main->ToolBar2->widgetForAction(a);
        ASSERT_NE(w, nullptr);
        EXPECT_TRUE(w->isVisible()) << w->objectName().toStdString();
    }
    for (const char* name : {"Label3", "Label9", "SkypeLabel", "EmailLabel", "PhoneLabel"})
        EXPECT_TRUE(child(main.get(), name)->isVisible()) << name;

    // Pictures are saved only when this variable names a folder; otherwise the test ends with the
    // checks above.
    const QByteArray shots = qgetenv("QUORVEL_SHOT_DIR");
    if (!shots.isEmpty()) {
        main->grab().save(QString::fromLocal8Bit(shots) + "/MainForm.png");
        main->setMenusEnabled(true);
        // PanelK starts hidden, so it is shown for the second picture, and settle() lets the
        // layout make room for it before the window is grabbed.
        main->PanelK->show();
        settle();
        main->grab().save(QString::fromLocal8Bit(shots) + "/MainForm-loggedin.png");
    }
}
