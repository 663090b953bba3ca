// The log-in window driven by its component names on a fresh main database, and the connection of the main
// database that every press runs first: the bounded attempts, the repairs of incomplete patients, the
// announcement on the practice network (received here on 127.0.0.1) and the proxy settings.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSysInfo>
#include <QTimer>
#include <QToolBar>
#include <QUdpSocket>
#include <functional>
#include <memory>
#include <optional>

#include "fixtures/TestEnv.h"
#include "fixtures/Timing.h"
#include "platform/core/Folders.h"
#include "platform/core/PasswordHash.h"
#include "platform/core/SecretBox.h"
#include "platform/core/Settings.h"
#include "platform/db/Query.h"
#include "platform/os/NetworkProbe.h"
#include "platform/os/ServiceInstaller.h"
#include "platform/os/ServiceManager.h"
#include "platform/text/Cp1251.h"
#include "shell/ErrorLog.h"
#include "platform/ui/Messages.h"
#include "shell/Backup.h"
#include "shell/CommonVar.h"
#include "shell/ControlFileReader.h"
#include "shell/DataModule1.h"
#include "shell/DeskStart.h"
#include "shell/LocUser.h"
#include "shell/LocalCache.h"
#include "shell/MainForm.h"
#include "shell/Password.h"
#include "shell/Seams.h"

using namespace quorvel;

namespace {

using test::EnvVar;

const QString kWrongUser = QStringLiteral("Грешна парола или потребителско име!");
const QString kNoDoctor = QStringLiteral("Нямате регистрация като лекар в програмата!");
const QString kNoPeriod = QStringLiteral("Няма активен период!");
const QString kNoServer = QStringLiteral(
    "Не е стартирана програмата Firebird / Interbase! Няма връзка с базата данни! Ако работите в LAN мрежа "
    "проверете работоспособността на мрежата. Докладвайте на системния администратор на мрежата за възникналия "
    "проблем!");
const QString kProxyDiffers = QStringLiteral(
    "Настройките на прокси сървъра в програмата се различават от тези на компютъра. В програмата настройките "
    "можете да промените от меню Служебни данни / Настройки");

// One slow hash for the whole run: every hashed account of these tests has the password "2859".
const QString& hashed2859()
{
    static const QString h = hashPassword(QStringLiteral("2859"));
    return h;
}

class LoginTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetCommonVar();
        os::NetworkProbe::setOverride(false);
        // The background service counts as installed, so the schema upgrade starts no program.
        test::installServiceUnit();
        ASSERT_TRUE(localcache::prepareWorkstationTables());
        setWorkstation(7);

        // The announcement goes to this test's own socket, never to the network.
        ASSERT_TRUE(test::announceTo(receiver));

        useFreshDatabase();
        dm.connectRetryPauseMs = 0;
        dm.closeMainWindow = [this] { ++programEnds; };
        main.show();
    }
    void TearDown() override
    {
        seams::resetAll();
        os::NetworkProbe::setOverride(std::nullopt);
        ResetCommonVar();
    }

    // A new main database for the next case; the program's path points at it.
    void useFreshDatabase()
    {
        if (dm.SanvoroDB.isConnected()) dm.SanvoroDB.disconnect();
        dbPath = home.file(QStringLiteral("main%1.fdb").arg(++databases));
        test::createTestDatabase(dbPath);
        CommonVar.DbPath = dbPath;
    }

    // Another workstation's committed change, and what it reads.
    QVariant execute(const QString& sql, const QVariantList& params = {})
    {
        return test::executeAt(dbPath, sql, params);
    }
    QVariant peek(const QString& sql, const QVariantList& params = {}) { return test::peekAt(dbPath, sql, params); }

    int addUser(const QString& name, const QVariant& stored)
    {
        return execute("INSERT INTO USERS (USER_ID, USER_NAME, U_PASSWORD) VALUES (0, ?, ?) RETURNING USER_ID",
                       {name, stored})
            .toInt();
    }
    // A doctor record of the user; code invalid: no speciality row at all.
    int addDoctor(int userId, const QVariant& code, const QVariant& specialty,
                  const QStringList& names = {"Иван", "Петров", "Георгиев"}, const QVariant& uin = {},
                  const QVariant& rzok = {})
    {
        QVariant simp;
        if (code.isValid())
            simp = execute("INSERT INTO CODEDOCTORS (DOCT_ID, DOCT_CODE, DOCTSPEC_NAME) VALUES (0, ?, ?) RETURNING DOCT_ID",
                           {code, specialty});
        return execute("INSERT INTO DOCTORS (PROFF_ID, USER_ID, FIRST_NAME, SECOND_NAME, FAMILI_NAME, UNIC_DOC_ID, "
                       "LOC_RZOK, SIMP_ID) VALUES (0, ?, ?, ?, ?, ?, ?, ?) RETURNING PROFF_ID",
                       {userId, names.value(0), names.value(1), names.value(2), uin, rzok, simp})
            .toInt();
    }
    int addActivePeriod()
    {
        return execute("INSERT INTO PERIODS (PERIOD_ID, PERIOD_STATUS) VALUES (0, ?) RETURNING PERIOD_ID",
                       {QStringLiteral("активен")})
            .toInt();
    }
    // A doctor user "doctor" / "2859" with a GP record and an active period: a log-in that goes all the way.
    int addPractice()
    {
        const int user = addUser("doctor", hashed2859());
        addDoctor(user, QStringLiteral("00"), QStringLiteral("Обща медицина"));
        addActivePeriod();
        return user;
    }

    void setWorkstation(std::optional<int> progId)
    {
        LocUser table;
        if (!QFile::exists(table.path())) {
            ASSERT_TRUE(table.create(1));
        }
        ASSERT_TRUE(table.write({{"ProgId", progId ? QVariant(*progId) : QVariant()}}));
    }

    static void writeControlFile(const QString& name, const QStringList& lines)
    {
        test::writeFile(Folders::join(Folders::programDir(), name), test::crlf(lines));
    }

    std::unique_ptr<TPassword> openLogin() { return std::make_unique<TPassword>(&main, &dm); }

    static void press(TPassword& w, const QString& user, const QString& password)
    {
        w.findChild<QLineEdit*>("Edit1")->setText(user);
        w.findChild<QLineEdit*>("MaskEdit1")->setText(password);
        w.findChild<QPushButton*>("BitBtn1")->click();
    }

    bool menuOn(const char* name) const
    {
        auto* m = main.findChild<QMenu*>(QString::fromLatin1(name));
        return m && m->menuAction()->isEnabled();
    }
    bool itemOn(const char* name) const
    {
        auto* a = main.findChild<QAction*>(QString::fromLatin1(name));
        return a && a->isEnabled();
    }

    // Datagrams that arrived within ms (sooner once enough of them are in).
    QList<QByteArray> received(int ms, int enough = -1)
    {
        QList<QByteArray> out;
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms && (enough < 0 || out.size() < enough)) {
            if (!receiver.hasPendingDatagrams()) receiver.waitForReadyRead(int(std::max<qint64>(1, ms - t.elapsed())));
            while (receiver.hasPendingDatagrams()) {
                QByteArray d(int(receiver.pendingDatagramSize()), 0);
                receiver.readDatagram(d.data(), d.size());
                out << d;
            }
        }
        return out;
    }

    test::TempHome home;
    EnvVar units{"QUORVEL_SYSTEMD_USER_DIR", home.file("systemd-user")};
    EnvVar proxy1{"http_proxy"}, proxy2{"HTTP_PROXY"}, proxy3{"https_proxy"}, proxy4{"HTTPS_PROXY"};
    QUdpSocket receiver;
    ui::RecordingSink messages;
    TDataModule1 dm;
    TMainForm main;
    QString dbPath;
    int databases = 0;
    int programEnds = 0;
};

}  // namespace

// --- the log-in itself ---

TEST_F(LoginTest, TheRightPasswordOpensTheMenusAndLoadsTheDoctor)
{
    struct Case {
        const char* name;
        QVariant code;
        QVariant specialty;
        bool specialist;
        int specialtyCode;
        const char* title;  // null: the caption stays
    };
    const Case cases[] = {
        {"GP", "0000000001", QStringLiteral("Обща медицина"), false, 0, "Д-р Иван Петров Георгиев - Обща медицина"},
        {"specialist", "1200000000", QStringLiteral("Кардиология"), true, 12, "Д-р Иван Петров Георгиев - Кардиология"},
        {"code not digits", "A1", QStringLiteral("Друга"), true, 0, "Д-р Иван Петров Георгиев - Друга"},
        {"no speciality name", "05", QVariant(), true, 5, nullptr},
        {"no speciality at all", QVariant(), QVariant(), false, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        useFreshDatabase();
        ResetCommonVar();
        CommonVar.DbPath = dbPath;
        main.setWindowTitle("Quorvel");
        main.setMenusEnabled(false);
        messages.records.clear();
        const int user = addUser("doctor", hashed2859());
        const int doctor = addDoctor(user, c.code, c.specialty, {"Иван", "Петров", "Георгиев"}, "1234567890", "22");
        const int period = addActivePeriod();
        int mailChecks = 0;
        seams::StartDocEmailCheck = [&] { ++mailChecks; };

        auto login = openLogin();
        press(*login, "doctor", "2859");

        EXPECT_TRUE(messages.records.empty()) << messages.texts().join('\n').toStdString();
        for (const char* m : {"File1", "Edit1", "N2", "N12", "Window1", "Help1", "N17", "N28"}) EXPECT_TRUE(menuOn(m)) << m;
        EXPECT_TRUE(main.ToolBar2->isEnabled());
        EXPECT_EQ(CommonVar.UserId, user);
        EXPECT_EQ(CommonVar.DoctorId, doctor);
        EXPECT_EQ(CommonVar.DoctorUin, "1234567890");
        EXPECT_EQ(CommonVar.DoctorRzok, "22");
        EXPECT_EQ(CommonVar.ActivePeriodId, period);
        EXPECT_EQ(CommonVar.WorkstationId, 7);
        EXPECT_EQ(CommonVar.IsSpecialist, c.specialist);
        EXPECT_EQ(CommonVar.SpecialtyCode, c.specialtyCode);
        EXPECT_EQ(main.windowTitle(), c.title ? QString::fromUtf8(c.title) : QStringLiteral("Quorvel"));
        EXPECT_EQ(mailChecks, 1);
        // Its work done, the window goes at once: nothing typed from now on reaches its password box. Its closing
        // steps still come after the delay.
        EXPECT_FALSE(login->isVisible());
        EXPECT_TRUE(login->CloseTimer->isActive());
        EXPECT_EQ(login->CloseTimer->interval(), 3000);
    }
}

TEST_F(LoginTest, AWrongNameOrPasswordIsToldWithoutTheInitialAccountAndTheWindowStays)
{
    const int user = addPractice();
    addUser("nopassword", QVariant());
    auto login = openLogin();
    struct Case {
        const char* name;
        QString user, password;
    };
    const Case cases[] = {
        {"wrong password", "doctor", "2858"},
        {"unknown user", "lekar", "2859"},
        {"user name in other case", "Doctor", "2859"},
        {"row without a password", "nopassword", ""},
        {"name longer than the column", QString(61, QLatin1Char('d')), "2859"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        messages.records.clear();
        press(*login, c.user, c.password);
        ASSERT_EQ(messages.records.size(), 1u) << messages.texts().join('\n').toStdString();
        EXPECT_EQ(messages.records[0].caption, "Внимание!");
        EXPECT_EQ(messages.records[0].text, kWrongUser);
        EXPECT_FALSE(menuOn("File1"));
        EXPECT_FALSE(main.ToolBar2->isEnabled());
        EXPECT_EQ(CommonVar.UserId, 0);
        EXPECT_TRUE(login->isVisible());
        EXPECT_FALSE(login->CloseTimer->isActive());
    }
    // The same window takes the next try.
    messages.records.clear();
    press(*login, "doctor", "2859");
    EXPECT_TRUE(messages.records.empty()) << messages.texts().join('\n').toStdString();
    EXPECT_EQ(CommonVar.UserId, user);
    EXPECT_TRUE(menuOn("File1"));
}

TEST_F(LoginTest, APlainTextPasswordOfAnOlderDatabaseLogsInAndIsStoredHashed)
{
    const int user = addUser("doctor", "2859");
    addDoctor(user, QStringLiteral("00"), QStringLiteral("Обща медицина"));
    addActivePeriod();
    auto login = openLogin();
    press(*login, "doctor", "2859");

    EXPECT_EQ(CommonVar.UserId, user);
    const QString stored = peek("SELECT U_PASSWORD FROM USERS WHERE USER_ID = ?", {user}).toString();
    EXPECT_TRUE(stored.startsWith(passwordhash::kPrefix)) << stored.toStdString();
    EXPECT_FALSE(needsRehash(stored));
    EXPECT_TRUE(verifyPassword("2859", stored));
}

TEST_F(LoginTest, WithoutADoctorRecordOnlyTheCreationMenuOpens)
{
    addUser("clerk", hashed2859());
    addActivePeriod();
    auto login = openLogin();
    press(*login, "clerk", "2859");

    ASSERT_EQ(messages.records.size(), 1u);
    EXPECT_EQ(messages.records[0].caption, "Внимание");
    EXPECT_EQ(messages.records[0].text, kNoDoctor);
    EXPECT_TRUE(menuOn("File1"));
    for (const char* m : {"Edit1", "N2", "N12", "Window1", "Help1", "N17", "N28"}) EXPECT_FALSE(menuOn(m)) << m;
    EXPECT_FALSE(itemOn("FileNewItem"));
    EXPECT_FALSE(itemOn("N5"));
    EXPECT_FALSE(main.ToolBar2->isEnabled());
    EXPECT_EQ(CommonVar.DoctorId, 0);
    EXPECT_EQ(main.windowTitle(), "Quorvel");
    EXPECT_TRUE(login->CloseTimer->isActive());
}

TEST_F(LoginTest, WithoutAnActivePeriodTheMenusStayClosedButTheExit)
{
    const int user = addUser("doctor", hashed2859());
    addDoctor(user, QStringLiteral("00"), QStringLiteral("Обща медицина"));
    execute("INSERT INTO PERIODS (PERIOD_ID, PERIOD_STATUS) VALUES (0, ?)", {QStringLiteral("неактивен")});
    auto login = openLogin();
    press(*login, "doctor", "2859");

    // No window for the periods here: the message says what to do without naming a menu item that opens nothing.
    ASSERT_EQ(messages.records.size(), 1u);
    EXPECT_EQ(messages.records[0].caption, "Внимание");
    EXPECT_EQ(messages.records[0].text, kNoPeriod + " Въведете договорния период с НЗОК, отбележете го като активен и "
                                                    "стартирайте програмата отново.");
    for (const char* m : {"Edit1", "N12", "Window1", "Help1", "N17", "N28"}) EXPECT_FALSE(menuOn(m)) << m;
    EXPECT_TRUE(menuOn("N2"));
    for (const char* a : {"N3", "N4", "N6", "N8", "N10", "N39", "N11"}) EXPECT_FALSE(itemOn(a)) << a;
    EXPECT_FALSE(main.ToolBar2->isEnabled());
    EXPECT_EQ(CommonVar.ActivePeriodId, 0);
    EXPECT_NE(CommonVar.DoctorId, 0);

    // The program is then started again: it is left by "Изход", the only item of its menu open, and closing the main
    // window (Alt+F4) asks as the exit always does, its copy of the databases following the answer.
    EXPECT_TRUE(menuOn("File1"));
    for (QAction* a : main.File1->actions())
        if (!a->isSeparator()) EXPECT_EQ(a->isEnabled(), a == main.FileExitItem) << a->objectName().toStdString();
    CommonVar.CloseArmed = true;  // as the main window's start sequence leaves the close gate
    messages.records.clear();
    messages.answers = {false};
    EXPECT_FALSE(main.close());
    ASSERT_EQ(messages.records.size(), 1u) << messages.texts().join('\n').toStdString();
    EXPECT_EQ(messages.records[0].text, QStringLiteral("Изход от програмата?"));
}

TEST_F(LoginTest, AWorkstationWithoutItsIdentifierEndsTheProgram)
{
    addPractice();
    setWorkstation(std::nullopt);
    CommonVar.CloseArmed = true;  // as the main window's start sequence leaves the close gate
    auto login = openLogin();
    press(*login, "doctor", "2859");
    EXPECT_FALSE(main.isVisible());
    EXPECT_TRUE(messages.records.empty()) << "nobody is logged in yet: no exit question";
    EXPECT_EQ(CommonVar.WorkstationId, 0);
}

TEST_F(LoginTest, AServerErrorInTheUserCheckIsShownAndTheWindowStays)
{
    addPractice();
    execute("ALTER TABLE USERS DROP U_PASSWORD");
    auto login = openLogin();
    press(*login, "doctor", "2859");

    ASSERT_EQ(messages.records.size(), 1u);
    EXPECT_EQ(messages.records[0].caption, "Внимание!");
    EXPECT_TRUE(messages.records[0].text.contains("U_PASSWORD")) << messages.records[0].text.toStdString();
    EXPECT_FALSE(dm.fatalPathRan());
    EXPECT_TRUE(main.isVisible());
    EXPECT_TRUE(login->isVisible());
    EXPECT_FALSE(menuOn("File1"));
}

TEST_F(LoginTest, TheFirstFortyLogInsCountAsNew)
{
    addPractice();
    execute("UPDATE COMMONDATA SET OLD_USER = 39");
    auto login = openLogin();
    press(*login, "doctor", "2859");
    EXPECT_FALSE(CommonVar.IsOldUser);
    EXPECT_EQ(peek("SELECT OLD_USER FROM COMMONDATA").toInt(), 40);
    EXPECT_TRUE(dm.SanvoroDB.isConnected());

    press(*login, "doctor", "2859");
    EXPECT_TRUE(CommonVar.IsOldUser);
    EXPECT_EQ(peek("SELECT OLD_USER FROM COMMONDATA").toInt(), 40);

    execute("UPDATE COMMONDATA SET OLD_USER = NULL");
    CommonVar.IsOldUser = false;
    press(*login, "doctor", "2859");
    EXPECT_TRUE(CommonVar.IsOldUser);
    EXPECT_TRUE(peek("SELECT OLD_USER FROM COMMONDATA").isNull());
}

TEST_F(LoginTest, ACounterRowAnotherWorkstationHoldsIsWaitedForAndNeverTakenForALostServer)
{
    addPractice();
    execute("UPDATE COMMONDATA SET OLD_USER = 7");
    struct Case {
        const char* name;
        bool saves;  // false: held on after the log-in has given up
    };
    for (const Case& c : {Case{"saved by the other workstation while the log-in waits", true},
                          Case{"held on", false}}) {
        SCOPED_TRACE(c.name);
        messages.records.clear();
        CommonVar.UserId = 0;
        // Another workstation saves the practice's settings: the row stays locked until its commit.
        db::Database other;
        other.connect(dbPath);
        db::Transaction holder(other);
        db::scalar(holder, "UPDATE COMMONDATA SET PRINT_PREV = PRINT_PREV");
        // The other workstation is a program of its own: it sees the log-in's change wait for its row (the engine's
        // monitoring shows the statement under way), and then commits or holds on; its commit does not wait for
        // this one's calls.
        std::atomic<bool> sawWaiting{false};
        std::chrono::steady_clock::time_point waitingSeen{}, told{};
        std::thread otherWorkstation([&] {
            sawWaiting = test::waitForStatementUnderWay(dbPath, QStringLiteral("UPDATE COMMONDATA SET OLD_USER"));
            waitingSeen = std::chrono::steady_clock::now();
            if (c.saves) holder.commit();
        });
        messages.onRecord = [&told](const ui::MessageRecord&) { told = std::chrono::steady_clock::now(); };
        auto login = openLogin();
        press(*login, "doctor", "2859");
        otherWorkstation.join();
        messages.onRecord = nullptr;
        ASSERT_TRUE(sawWaiting) << "the log-in's change never waited for the row";
        EXPECT_FALSE(dm.fatalPathRan());
        EXPECT_EQ(programEnds, 0);
        EXPECT_TRUE(dm.SanvoroDB.isConnected());
        if (c.saves) {
            EXPECT_TRUE(messages.records.empty()) << messages.texts().join(" / ").toStdString();
            EXPECT_EQ(peek("SELECT OLD_USER FROM COMMONDATA").toInt(), 8);
            EXPECT_GT(CommonVar.UserId, 0);
        } else {
            ASSERT_EQ(messages.records.size(), 1u) << messages.texts().join(" / ").toStdString();
            EXPECT_TRUE(messages.records[0].text.contains("друго работно място")) << messages.records[0].text.toStdString();
            // Told once the program's wait for the row is over (its last try may have begun just before the end),
            // not after a longer one, and never a hang.
            EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(told - waitingSeen).count(),
                      TDataModule1::kLockWaitMs + TDataModule1::kLockAttemptSeconds * 1000 + test::kSpanMarginMs);
            EXPECT_EQ(CommonVar.UserId, 0) << "the press ends; the user presses again";
            const QString log = text::fromCp1251(test::readFile(lanErrorPath()));
            EXPECT_TRUE(log.contains("lock", Qt::CaseInsensitive) || log.contains("conflict", Qt::CaseInsensitive))
                << log.toStdString();
            holder.rollback();
            // The next press goes in.
            messages.records.clear();
            press(*login, "doctor", "2859");
            EXPECT_TRUE(messages.records.empty()) << messages.texts().join(" / ").toStdString();
            EXPECT_EQ(peek("SELECT OLD_USER FROM COMMONDATA").toInt(), 9);
        }
    }
}

// Two workstations log in at the same moment: both have read the counter before either has written it, and each
// log-in counts all the same.
TEST_F(LoginTest, TwoLogInsAtOnceCountTwo)
{
    addPractice();
    execute("UPDATE COMMONDATA SET OLD_USER = 7");
    // The other workstation's log-in has taken its step of the counter and not yet committed it: this log-in reads
    // 7, and its own step then waits for the other one's row.
    db::Database other;
    other.connect(dbPath);
    db::Transaction otherLogin(other);
    db::scalar(otherLogin, "UPDATE COMMONDATA SET OLD_USER = OLD_USER + 1 WHERE OLD_USER < 40");
    // The other workstation is a program of its own: it commits once this log-in's change waits for its row, as
    // the engine's monitoring shows it (a statement of another attachment still running on the counter).
    std::atomic<bool> committed{false};
    std::thread otherWorkstation([&] {
        committed = test::waitForStatementUnderWay(dbPath, QStringLiteral("UPDATE COMMONDATA SET OLD_USER"));
        otherLogin.commit();
    });
    auto login = openLogin();
    press(*login, "doctor", "2859");
    otherWorkstation.join();

    ASSERT_TRUE(committed);
    EXPECT_TRUE(messages.records.empty()) << messages.texts().join(" / ").toStdString();
    EXPECT_GT(CommonVar.UserId, 0);
    EXPECT_FALSE(CommonVar.IsOldUser);
    // Both steps counted: the one this log-in read past and its own.
    EXPECT_EQ(peek("SELECT OLD_USER FROM COMMONDATA").toInt(), 9);
    EXPECT_EQ(programEnds, 0);
}

TEST_F(LoginTest, ClosingAfterALogInOffersTheFirstRunOrTheWelcomeWindow)
{
    addPractice();
    int persData = 0;
    QList<QWidget*> welcomeOwners;
    seams::ShowPersData = [&] { ++persData; };
    seams::ShowWelcome = [&](QWidget* owner) {
        welcomeOwners << owner;
        auto* w = new QWidget(owner, Qt::Window);
        w->setObjectName("NastrInfo");
    };

    // The start windows are on: the first-run window follows.
    {
        auto login = openLogin();
        press(*login, "doctor", "2859");
        ASSERT_TRUE(login->CloseTimer->isActive());
        login->CloseTimerTimer();
        EXPECT_FALSE(login->isVisible());
        EXPECT_FALSE(login->CloseTimer->isActive());
        EXPECT_EQ(persData, 1);
        EXPECT_TRUE(welcomeOwners.isEmpty());
    }
    // Switched off, for a new practice that has not turned the welcome off: the welcome window, made afresh.
    execute("UPDATE COMMONDATA SET StopShowWindow = 1, STOPSHOW_NASTR = 0, OLD_USER = 0");
    auto login = openLogin();
    press(*login, "doctor", "2859");
    EXPECT_TRUE(CommonVar.HideStartWindows);
    login->CloseTimerTimer();
    ASSERT_EQ(welcomeOwners.size(), 1);
    EXPECT_EQ(welcomeOwners[0], login.get());
    const QPointer<QObject> first = login->findChild<QObject*>("NastrInfo");
    ASSERT_FALSE(first.isNull());
    login->show();
    press(*login, "doctor", "2859");
    login->CloseTimerTimer();
    EXPECT_EQ(welcomeOwners.size(), 2);
    EXPECT_EQ(login->findChildren<QObject*>("NastrInfo").size(), 1);
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(persData, 1);
}

TEST_F(LoginTest, TheUpdateWindowAndTheStartPageFollowTheUpdateCheck)
{
    addPractice();
    std::vector<bool> updateShows;
    int startPages = 0;
    seams::CheckNewVer = [] {
        CommonVar.UpdateAvailable = true;
        CommonVar.SiteReachable = true;
    };
    seams::ShowUpdatesFirstPage = [&](bool show) { updateShows.push_back(show); };
    seams::CreateWebScreen = [&] {
        ++startPages;
        throw std::runtime_error("no start page");  // its failure does not stop the log-in
    };
    CommonVar.FlashAvailable = true;

    // A new practice with the start windows on: the first page only.
    execute("UPDATE COMMONDATA SET OLD_USER = 0, StopShowWindow = 0");
    auto login = openLogin();
    press(*login, "doctor", "2859");
    // Experienced, with the start windows off: the update window is shown.
    execute("UPDATE COMMONDATA SET OLD_USER = 40, StopShowWindow = 1");
    press(*login, "doctor", "2859");

    EXPECT_EQ(updateShows, (std::vector<bool>{false, true}));
    EXPECT_EQ(startPages, 2);
    EXPECT_TRUE(messages.records.empty()) << messages.texts().join('\n').toStdString();
    EXPECT_TRUE(login->CloseTimer->isActive());
}

// --- the practice settings the log-in copies ---

TEST_F(LoginTest, PracticeSettingsAreCopiedWithTheirRules)
{
    dm.connectDatabase(dbPath);
    struct Case {
        const char* name;
        QVariantList row;  // PRINT_PREV, SMALL_TREE, BDLANGUAGE, PROXY_SERVER, PROXY_PORT, PROXY_USER, PROXY_PASSWORD, MDD_ANS
        bool directPrint, expandTrees;
        int kbLayout;
        QString host;
        int port;
        QString user, password;
        bool mddAns;
    };
    const QString sealed = SecretBox::seal("тайна");
    const Case cases[] = {
        {"all set", {0, 1, 3, "proxy.local", "3128", "ivan", sealed, 1}, true, false, 3, "proxy.local", 3128, "ivan", "тайна", true},
        {"port not a number", {1, 0, QVariant(), "proxy.local", "80a", "ivan", sealed, 0}, false, true, 2, "", -1, "", "", false},
        {"nothing set", {QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant()},
         false, true, 2, "", -1, "", "", false},
        {"no host", {0, QVariant(), 1, QVariant(), "8080", "ivan", sealed, 1}, true, true, 1, "", 8080, "", "", true},
        {"no password", {0, 0, 1, "proxy.local", "8080", "ivan", QVariant(), 1}, true, true, 1, "proxy.local", 8080, "", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CommonVar.KbLayout = 2;
        execute("UPDATE COMMONDATA SET PRINT_PREV = ?, SMALL_TREE = ?, BDLANGUAGE = ?, PROXY_SERVER = ?, PROXY_PORT = ?, "
                "PROXY_USER = ?, PROXY_PASSWORD = ?, MDD_ANS = ?",
                c.row);
        ASSERT_TRUE(copyPracticeSettings(dm));
        EXPECT_EQ(CommonVar.DirectPrint, c.directPrint);
        EXPECT_EQ(CommonVar.ExpandTreesOn, c.expandTrees);
        EXPECT_EQ(CommonVar.KbLayout, c.kbLayout);
        EXPECT_EQ(CommonVar.ProxyHost, c.host);
        EXPECT_EQ(CommonVar.ProxyPort, c.port);
        EXPECT_EQ(CommonVar.ProxyUser, c.user);
        EXPECT_EQ(CommonVar.ProxyPassword, c.password);
        EXPECT_EQ(CommonVar.MddAnsOn, c.mddAns);
    }
}

// --- the doctor choice ---

TEST_F(LoginTest, TheDoctorChoiceFollowsTheControlFiles)
{
    auto numbered = [](const char* what, int n) {
        QStringList l;
        for (int i = 1; i <= n; ++i) l << QStringLiteral("%1 %2").arg(QString::fromUtf8(what)).arg(i);
        return l;
    };
    struct Case {
        const char* name;
        std::optional<QStringList> docNames, nastr;
        int offered;
    };
    const Case cases[] = {
        {"one doctor", numbered("Д-р", 1), numbered("/data/db", 1), 0},
        {"two doctors", numbered("Д-р", 2), numbered("/data/db", 2), 2},
        {"forty-five doctors", numbered("Д-р", 45), numbered("/data/db", 45), 40},
        {"no nastr.txt", numbered("Д-р", 2), std::nullopt, 0},
        {"no DocName.txt", std::nullopt, numbered("/data/db", 2), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* f : {"DocName.txt", "nastr.txt"}) QFile::remove(Folders::join(Folders::programDir(), f));
        if (c.docNames) writeControlFile("DocName.txt", *c.docNames);
        if (c.nastr) writeControlFile("nastr.txt", *c.nastr);

        auto login = openLogin();
        auto* group = login->findChild<QWidget*>("RadioGroup1");
        ASSERT_NE(group, nullptr);
        const auto items = group->findChildren<QRadioButton*>();
        EXPECT_EQ(items.size(), c.offered);
        EXPECT_EQ(group->isVisible(), c.offered > 0);
        if (c.offered > 0) {
            EXPECT_EQ(login->height(), 208);
            EXPECT_EQ(items.first()->text(), "Д-р 1");
            EXPECT_EQ(items.last()->text(), QStringLiteral("Д-р %1").arg(c.offered));
            items.last()->click();
            EXPECT_EQ(login->chosenPath(), QStringLiteral("/data/db %1").arg(c.offered));
        } else {
            EXPECT_NE(login->height(), 208);
        }
    }
}

// Blank lines and line ends of either file never move a doctor onto another doctor's database: the k-th name goes
// with the k-th database, each doctor lands in his own database with his password, and no unnamed entry is offered.
TEST_F(LoginTest, EachDoctorLandsInHisOwnDatabaseWhateverBlankLinesTheFilesHold)
{
    // Two practices whose doctors share the initial account, as two new databases do.
    const QString first = dbPath;
    addPractice();
    execute("UPDATE DOCTORS SET FIRST_NAME = ?, SECOND_NAME = ?, FAMILI_NAME = ?",
            {QStringLiteral("Лекар"), QStringLiteral("Първи"), QStringLiteral("Базаn1")});
    useFreshDatabase();
    const QString second = dbPath;
    addPractice();
    execute("UPDATE DOCTORS SET FIRST_NAME = ?, SECOND_NAME = ?, FAMILI_NAME = ?",
            {QStringLiteral("Лекар"), QStringLiteral("Втори"), QStringLiteral("Базаn2")});

    struct Case {
        const char* what;
        QByteArray docName, nastr;
    };
    const QByteArray n1 = first.toUtf8(), n2 = second.toUtf8();
    const QByteArray names = text::toCp1251(QStringLiteral("Д-р Първи\r\nД-р Втори\r\n"));
    const Case cases[] = {
        {"a blank line between the databases", names, n1 + "\r\n\r\n" + n2 + "\r\n"},
        {"blank lines in both files, in other places",
         text::toCp1251(QStringLiteral("\r\nД-р Първи\r\n\r\nД-р Втори\r\n\r\n")), n1 + "\r\n\r\n\r\n" + n2},
        {"line feeds alone", text::toCp1251(QStringLiteral("Д-р Първи\nД-р Втори\n")), n1 + "\n\n" + n2 + "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::writeFile(ControlFileReader::path("DocName.txt"), c.docName);
        test::writeFile(ControlFileReader::path("nastr.txt"), c.nastr);
        for (int chosen : {1, 0}) {
            SCOPED_TRACE(chosen);
            CommonVar.DbPath = first;  // line 1, as the start read it
            CommonVar.UserId = 0;
            main.setWindowTitle("Quorvel");
            auto login = openLogin();
            const auto items = login->findChild<QWidget*>("RadioGroup1")->findChildren<QRadioButton*>();
            ASSERT_EQ(items.size(), 2);
            EXPECT_EQ(items.at(0)->text(), "Д-р Първи");
            EXPECT_EQ(items.at(1)->text(), "Д-р Втори");
            items.at(chosen)->click();
            press(*login, "doctor", "2859");
            const QString expected = chosen == 1 ? second : first;
            EXPECT_EQ(dm.SanvoroDB.path().toStdString(), expected.toStdString());
            EXPECT_EQ(CommonVar.DbPath.toStdString(), expected.toStdString());
            EXPECT_NE(CommonVar.UserId, 0);
            EXPECT_TRUE(main.windowTitle().contains(chosen == 1 ? "Втори Базаn2" : "Първи Базаn1"))
                << main.windowTitle().toStdString();
        }
    }
    EXPECT_TRUE(messages.records.empty()) << messages.texts().join('\n').toStdString();
}

// When two or more doctors are named and the files name a different number of them, no pairing is safe: the window
// says why and offers nobody, and "Вход" goes to the database the program started with.
TEST_F(LoginTest, ControlFilesThatDisagreeOfferNoDoctorAndSayWhy)
{
    addPractice();
    writeControlFile("DocName.txt", {"Д-р Първи", "Д-р Трети", "Д-р Втори"});
    writeControlFile("nastr.txt", {dbPath, "", home.file("other.fdb")});
    auto login = openLogin();
    auto* group = login->findChild<QWidget*>("RadioGroup1");
    EXPECT_TRUE(group->isVisible());
    EXPECT_TRUE(group->findChildren<QRadioButton*>().isEmpty());
    auto* problem = login->findChild<QLabel*>("DoctorChoiceProblem");
    ASSERT_NE(problem, nullptr);
    EXPECT_TRUE(problem->isVisible());
    EXPECT_EQ(problem->text().toStdString(),
              QStringLiteral("Във файла DocName.txt са записани имената на 3 лекари, а във файла nastr.txt – 2 бази "
                             "данни. Не може да се определи коя база данни на кой лекар е, затова избор на лекар не се "
                             "предлага. Поправете двата файла в папката на програмата: името на всеки лекар на реда на "
                             "неговата база данни.")
                  .toStdString());
    EXPECT_FALSE(login->doctorChoiceShown());
    press(*login, "doctor", "2859");
    EXPECT_EQ(dm.SanvoroDB.path(), dbPath);
    EXPECT_NE(CommonVar.UserId, 0);
}

TEST_F(LoginTest, TheChosenDoctorsDatabaseIsTheOneLoggedInto)
{
    addPractice();
    const QString other = home.file("unreachable/none.fdb");
    writeControlFile("DocName.txt", {"Д-р Петрова", "Д-р Иванов"});
    writeControlFile("nastr.txt", {other, dbPath});

    // Without a choice the database stays the one the program started with.
    {
        auto login = openLogin();
        press(*login, "doctor", "2859");
        EXPECT_EQ(CommonVar.DbPath, dbPath);
        EXPECT_NE(CommonVar.UserId, 0);
    }
    CommonVar.DbPath = other;
    CommonVar.UserId = 0;
    auto login = openLogin();
    login->findChild<QWidget*>("RadioGroup1")->findChildren<QRadioButton*>().at(1)->click();
    press(*login, "doctor", "2859");
    EXPECT_EQ(CommonVar.DbPath, dbPath);
    EXPECT_EQ(dm.SanvoroDB.path(), dbPath);
    EXPECT_NE(CommonVar.UserId, 0);
    EXPECT_TRUE(messages.records.empty()) << messages.texts().join('\n').toStdString();
}

TEST_F(LoginTest, TheWindowLooksTidyWithAndWithoutTheChoice)
{
    writeControlFile("DocName.txt", {"Д-р Мария Петрова", "Д-р Георги Иванов"});
    writeControlFile("nastr.txt", {"/srv/a.fdb", "/srv/b.fdb"});
    auto withChoice = openLogin();
    writeControlFile("nastr.txt", {"/srv/a.fdb"});
    auto disagreeing = openLogin();
    QFile::remove(Folders::join(Folders::programDir(), "DocName.txt"));
    auto plain = openLogin();
    plain->findChild<QLineEdit*>("Edit1")->setText("doctor");
    plain->findChild<QLineEdit*>("MaskEdit1")->setText("2859");
    const QString dir = qEnvironmentVariable("QUORVEL_LOGIN_SHOTS");
    if (!dir.isEmpty()) {
        QApplication::processEvents();
        withChoice->grab().save(dir + "/login-choice.png");
        disagreeing->grab().save(dir + "/login-disagreeing.png");
        plain->grab().save(dir + "/login-plain.png");
    }
    // The reason why nobody is offered is read whole.
    auto* problem = disagreeing->findChild<QLabel*>("DoctorChoiceProblem");
    ASSERT_NE(problem, nullptr);
    EXPECT_GE(problem->height(), problem->heightForWidth(problem->width()));
    // Every control keeps its full size inside the fixed height.
    for (TPassword* w : {withChoice.get(), disagreeing.get(), plain.get()}) {
        for (const char* name : {"Edit1", "MaskEdit1", "BitBtn1"}) {
            auto* c = w->findChild<QWidget*>(name);
            EXPECT_GE(c->height(), c->sizeHint().height()) << name;
            EXPECT_LE(c->geometry().bottom(), w->height()) << name;
        }
    }
    EXPECT_EQ(plain->findChild<QLineEdit*>("MaskEdit1")->echoMode(), QLineEdit::Password);
    EXPECT_EQ(plain->findChild<QLineEdit*>("MaskEdit1")->displayText(), "####");
}

TEST_F(LoginTest, TheLogInBoxIsCentredOnTheMainWindow)
{
    auto centred = [this](const QWidget& login) {
        const QPoint d = login.frameGeometry().center() - main.frameGeometry().center();
        return d.manhattanLength() <= 2;
    };
    {
        SCOPED_TRACE("the main window shown away from the middle of the screen");
        main.setGeometry(40, 30, 600, 420);
        QApplication::processEvents();
        auto login = openLogin();
        QApplication::processEvents();
        EXPECT_TRUE(centred(*login)) << login->frameGeometry().center().x() << "," << login->frameGeometry().center().y();
    }
    {
        SCOPED_TRACE("the main window shown, then resized, after the log-in box appeared (start-up)");
        main.hide();
        auto login = openLogin();
        main.setGeometry(120, 90, 500, 380);
        main.show();
        QApplication::processEvents();
        EXPECT_TRUE(centred(*login));
        main.resize(660, 470);
        QApplication::processEvents();
        EXPECT_TRUE(centred(*login)) << login->frameGeometry().center().x() << "," << login->frameGeometry().center().y();
    }
}

// --- connecting the main database ---

TEST_F(LoginTest, AnUnreachableDatabaseIsTriedNineteenTimesAPressThenToldOnceAndTheProgramEnds)
{
    // A server of the network that does not answer (nothing listens on port 1): it may yet come up.
    CommonVar.DbPath = "127.0.0.1/1:" + home.file("main.fdb");
    dm.connectRetryPauseMs = 5;
    // What the user waits for: from the press to its message.
    QElapsedTimer press;
    qint64 toldAfterMs = -1;
    messages.onRecord = [&](const ui::MessageRecord&) {
        if (toldAfterMs < 0) toldAfterMs = press.elapsed();
    };
    press.start();
    dm.DataModuleInit();
    messages.onRecord = {};
    // How long the press tried, as the program logged it: its own pauses between the attempts, and no more than the
    // press may go on (each attempt refused at once); and the message came with its end, not later.
    const qint64 tried = test::loggedTryingMs(text::fromCp1251(test::readFile(lanErrorPath())));
    EXPECT_GE(tried, (CommonVar.ConnectTries - 1) * dm.connectRetryPauseMs);
    EXPECT_LE(tried, 15000 + test::kSpanMarginMs);
    EXPECT_LE(toldAfterMs, 15000 + test::kSpanMarginMs) << "the message came long after the press gave up";
    EXPECT_EQ(CommonVar.ConnectTries, 19);
    EXPECT_EQ(messages.texts(), QStringList(1, kNoServer));
    for (const auto& r : messages.records) EXPECT_EQ(r.caption, "Внимание!");
    EXPECT_EQ(programEnds, 1);
    EXPECT_FALSE(dm.SanvoroDB.isConnected());
    // Whoever looks after the computer finds the engine's reason.
    const QString log = text::fromCp1251(test::readFile(lanErrorPath()));
    EXPECT_TRUE(log.contains(CommonVar.DbPath + " не може да бъде отворена след 19 опита")) << log.toStdString();

    // A later press counts afresh; the run's total goes on.
    messages.records.clear();
    dm.DataModuleInit();
    EXPECT_EQ(messages.records.size(), 1u);
    EXPECT_EQ(CommonVar.ConnectTries, 38);
    EXPECT_EQ(programEnds, 2);
}

TEST_F(LoginTest, APressOnAnUnreachableDatabaseStopsAfterTheAttempts)
{
    addPractice();
    CommonVar.DbPath = "127.0.0.1/1:" + home.file("main.fdb");
    auto login = openLogin();
    press(*login, "doctor", "2859");
    EXPECT_EQ(programEnds, 1);
    EXPECT_EQ(messages.texts(), QStringList(1, kNoServer));  // nothing after the connection message
    EXPECT_EQ(CommonVar.UserId, 0);
}

TEST_F(LoginTest, APathThatNamesNoDatabaseIsToldOnceAtOnceWithTheLineToMend)
{
    const QString notThere = home.file("Data/SANVORO.GDB");
    const QString folder = home.file("Data");
    const QString textFile = home.file("notes.txt");
    QDir().mkpath(folder);
    test::writeFile(textFile, "Това не е база данни.\r\n");
    // A copy that the exit's backup writes, with the .gdb name of a database.
    const QString backupFile = home.file("arx/SANVORO7.gdb");
    QDir().mkpath(home.file("arx"));
    ASSERT_TRUE(backup::backupDatabase(dbPath, backupFile, db::ConnectOptions::fromSettings(), 0).ok());
    struct Case {
        const char* name;
        std::optional<QByteArray> nastr;  // nullopt: no nastr.txt
        QStringList said;                 // what the one message contains
    };
    const Case cases[] = {
        {"garbage", QByteArray("\x89PNG\x1a\x01\x02 bin\r\n\x00\xff\xfe binary", 22),
         {"Базата данни \"‰PNG??? bin\" не съществува", "ред 1 на файла", "nastr.txt"}},
        {"a database that is not there", text::toCp1251(notThere) + "\r\n",
         {"Базата данни \"" + notThere + "\" не съществува", "ред 1 на файла"}},
        {"the second doctor's line", text::toCp1251(dbPath + "\r\n" + notThere) + "\r\n",
         {"\"" + notThere + "\" не съществува", "ред 2 на файла"}},
        {"a folder", text::toCp1251(folder) + "\r\n", {"\"" + folder + "\" е папка", "ред 1 на файла"}},
        {"a file that is no database", text::toCp1251(textFile) + "\r\n",
         {"\"" + textFile + "\" не е база данни", "ред 1 на файла"}},
        {"a backup in place of the database", text::toCp1251(backupFile) + "\r\n",
         {"\"" + backupFile + "\" не е база данни", "ред 1 на файла"}},
        {"a line of blanks", QByteArray("   \r\n"), {"Не е посочена база данни", "nastr.txt"}},
        {"no nastr.txt", std::nullopt, {"Не е посочена база данни: липсва файлът", "nastr.txt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString nastr = ControlFileReader::path("nastr.txt");
        QFile::remove(nastr);
        if (c.nastr) test::writeFile(nastr, *c.nastr);
        const deskstart::DatabasePaths paths = deskstart::readDatabasePaths();
        CommonVar.DbPath = c.name == QLatin1String("the second doctor's line") ? paths.secondDbPath : paths.dbPath;
        CommonVar.ConnectTries = 0;
        messages.records.clear();
        programEnds = 0;
        dm.connectRetryPauseMs = 400;

        dm.DataModuleInit();

        EXPECT_EQ(CommonVar.ConnectTries, 1);  // no round of attempts on a path that stays wrong
        EXPECT_EQ(programEnds, 1);
        EXPECT_FALSE(dm.SanvoroDB.isConnected());
        ASSERT_EQ(messages.records.size(), 1u) << messages.texts().join('\n').toStdString();
        const QString text = messages.records[0].text;
        EXPECT_EQ(messages.records[0].caption, "Внимание!");
        EXPECT_FALSE(text.contains("Firebird / Interbase")) << text.toStdString();
        EXPECT_TRUE(text.contains("стартирайте програмата отново")) << text.toStdString();
        for (const QString& part : c.said) EXPECT_TRUE(text.contains(part)) << part.toStdString() << "\n" << text.toStdString();
        for (const QChar ch : text) EXPECT_TRUE(ch.isPrint() || ch == '\n') << text.toStdString();
    }

    // The same through the log-in window: one message, and nothing of the log-in after it.
    addPractice();
    test::writeFile(ControlFileReader::path("nastr.txt"), text::toCp1251(notThere) + "\r\n");
    CommonVar.DbPath = notThere;
    messages.records.clear();
    programEnds = 0;
    auto login = openLogin();
    press(*login, "doctor", "2859");
    EXPECT_EQ(programEnds, 1);
    ASSERT_EQ(messages.records.size(), 1u) << messages.texts().join('\n').toStdString();
    EXPECT_TRUE(messages.records[0].text.startsWith("Базата данни \"" + notThere + "\" не съществува"));
    EXPECT_EQ(CommonVar.UserId, 0);
}

TEST_F(LoginTest, TheConnectionIsAnnouncedWithTheFirstDoctor)
{
    // No doctor yet: nothing is sent.
    dm.DataModuleInit();
    EXPECT_TRUE(received(200).isEmpty());

    const int user = addUser("doctor", hashed2859());
    addDoctor(user, QStringLiteral("00"), QStringLiteral("Обща медицина"), {"Мария", "Иванова", "Петрова"});
    addDoctor(user, QVariant(), QVariant(), {"Второ", "Име", "Лекар"});
    dm.DataModuleInit();
    const auto got = received(test::kSlowMachineMs, 1);
    ASSERT_EQ(got.size(), 1);
    EXPECT_EQ(got[0], text::toCp1251("NR24" + QSysInfo::machineHostName() + ":" + dbPath + "+Мария Иванова Петрова"));

    // A first doctor with a name part missing: nothing.
    execute("UPDATE DOCTORS SET SECOND_NAME = NULL WHERE FIRST_NAME = ?", {"Мария"});
    dm.DataModuleInit();
    EXPECT_TRUE(received(200).isEmpty());
    EXPECT_TRUE(messages.records.empty()) << messages.texts().join('\n').toStdString();
}

TEST_F(LoginTest, IncompletePatientsAreRepairedFromTheirPersonalNumbers)
{
    struct Case {
        const char* egn;
        int foreigner;
        QVariant regDate;
        const char* sex;  // expected; "" for empty
        QDate born;       // expected; invalid for empty
    };
    const Case cases[] = {
        {"7504151234", 0, QVariant(), "Ж", QDate(1975, 4, 15)},
        {"0544101240", 0, QDate(2020, 3, 1), "М", QDate(2005, 4, 10)},
        {"0552101230", 0, QVariant(), "Ж", QDate(2005, 12, 10)},
        // Digits that form no date: no birth date is made up.
        {"0500101230", 0, QVariant(), "Ж", QDate()},
        {"0525101240", 0, QVariant(), "М", QDate()},
        {"0533101240", 0, QVariant(), "М", QDate()},
        {"7502301234", 0, QVariant(), "Ж", QDate()},  // 30 February
        {"0000000000", 0, QVariant(), "", QDate()},
        {"1234567890", 1, QVariant(), "", QDate()},  // a foreigner's number tells neither
        {"75041", 0, QVariant(), "", QDate()},
    };
    std::vector<int> ids;
    for (const Case& c : cases)
        ids.push_back(execute("INSERT INTO PATIENT (PATIENT_ID, EGN, EGN_ENCH, SEX, BORN_DATE, REG_DATE) "
                              "VALUES (0, ?, ?, NULL, NULL, ?) RETURNING PATIENT_ID",
                              {c.egn, c.foreigner, c.regDate})
                          .toInt());
    const int complete = execute("INSERT INTO PATIENT (PATIENT_ID, EGN, SEX, BORN_DATE, REG_DATE) VALUES (0, ?, ?, ?, ?) "
                                 "RETURNING PATIENT_ID",
                                 {"7504161234", "М", QDate(1975, 4, 16), QDate(2010, 5, 5)})
                             .toInt();

    dm.DataModuleInit();
    dm.DataModuleInit();  // the next log-in repairs again and still makes nothing up

    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.egn);
        const QVariant sex = peek("SELECT SEX FROM PATIENT WHERE PATIENT_ID = ?", {ids[i]});
        EXPECT_EQ(sex.toString(), QString::fromUtf8(c.sex));
        EXPECT_EQ(peek("SELECT BORN_DATE FROM PATIENT WHERE PATIENT_ID = ?", {ids[i]}).toDate(), c.born);
        EXPECT_EQ(peek("SELECT REG_DATE FROM PATIENT WHERE PATIENT_ID = ?", {ids[i]}).toDate(),
                  c.regDate.isValid() ? c.regDate.toDate() : QDate(2008, 1, 1));
    }
    EXPECT_EQ(peek("SELECT SEX FROM PATIENT WHERE PATIENT_ID = ?", {complete}).toString(), "М");
    EXPECT_EQ(peek("SELECT BORN_DATE FROM PATIENT WHERE PATIENT_ID = ?", {complete}).toDate(), QDate(1975, 4, 16));
    EXPECT_EQ(peek("SELECT REG_DATE FROM PATIENT WHERE PATIENT_ID = ?", {complete}).toDate(), QDate(2010, 5, 5));
}

TEST_F(LoginTest, TheDesktopProxyFillsAnEmptyPracticeProxyOnly)
{
    struct Case {
        const char* name;
        QString desktop;
        QVariant server, port;  // the practice's columns before
        QVariant serverAfter, portAfter;
        bool message;
        QString host;
        int hostPort;
    };
    const Case cases[] = {
        {"empty practice proxy", "http://10.0.0.5:3128", QVariant(), QVariant(), "10.0.0.5", "3128", false, "10.0.0.5", 3128},
        {"another practice proxy", "http://10.0.0.5:3128", "proxy.local", "8080", "proxy.local", "8080", true, "proxy.local", 8080},
        {"the same proxy", "http://proxy.local:8080", "proxy.local", "8080", "proxy.local", "8080", false, "proxy.local", 8080},
        {"host too long", "http://proxy.example.test:3128", QVariant(), QVariant(), QVariant(), QVariant(), false, "", -1},
        {"port too long", "http://10.0.0.5:31280", QVariant(), QVariant(), QVariant(), QVariant(), false, "", -1},
        {"no desktop proxy", "", "proxy.local", "80a", "proxy.local", "80a", false, "", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EnvVar env("http_proxy", c.desktop);
        messages.records.clear();
        execute("UPDATE COMMONDATA SET PROXY_SERVER = ?, PROXY_PORT = ?", {c.server, c.port});
        dm.DataModuleInit();
        EXPECT_EQ(peek("SELECT PROXY_SERVER FROM COMMONDATA"), c.serverAfter);
        EXPECT_EQ(peek("SELECT PROXY_PORT FROM COMMONDATA"), c.portAfter);
        EXPECT_EQ(messages.texts(), c.message ? QStringList{kProxyDiffers} : QStringList());
        if (c.message && !messages.records.empty()) {
            EXPECT_EQ(messages.records[0].caption, "Внимание");
        }
        EXPECT_EQ(CommonVar.ProxyHost, c.host);
        EXPECT_EQ(CommonVar.ProxyPort, c.hostPort);
    }
}

TEST_F(LoginTest, TheAppointmentDoctorKeyIsReadAtConnection)
{
    dm.DataModuleInit();
    EXPECT_EQ(CommonVar.ReservDoctorId, -1);
    execute("UPDATE COMMONDATA SET RESERVDOCID = 12");
    dm.DataModuleInit();
    EXPECT_EQ(CommonVar.ReservDoctorId, 12);
}
