// Moving the workstation to another doctor's database: two fresh practices in one folder, the checks made on the
// chosen database before the old one is left, the way back when the change fails half way, and the window that
// lists the doctors and closes itself after a switch.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include "fixtures/TestEnv.h"
#include "platform/core/Folders.h"
#include "platform/core/PasswordHash.h"
#include "platform/os/NetworkProbe.h"
#include "platform/text/Cp1251.h"
#include "platform/ui/Messages.h"
#include "shell/CommonVar.h"
#include "shell/DataModule1.h"
#include "shell/DoctorSwitch.h"
#include "shell/LocalCache.h"
#include "shell/MainForm.h"
#include "shell/MainMenu.h"
#include "shell/Password.h"
#include "shell/Seams.h"
#include "shell/SwitchDBSec.h"

using namespace quorvel;

namespace {

// Every practice's user row gets this one hash, so the password 2859 opens each database the tests
// make and 2858 opens none.
const QString& hashed2859()
{
    // A function-local static is computed on the first call and lives to the end of the run, which
    // keeps the returned reference valid.
    static const QString h = hashPassword(QStringLiteral("2859"));
    return h;
}

// One test database and the ids of its rows as the inserts returned them. An id stays 0 when
// makePractice was told to leave its row out. Each database numbers its own rows, so ids of two
// practices may coincide; the path is what tells them apart.
struct Practice {
    QString path;
    int user = 0, doctor = 0, period = 0;
};

// Each test begins as if the doctor of practice a were logged in, with b ready as the target. The
// globals, the mark in a's SECURITY table and the data module's connection must agree, because a
// switch changes all three and expectStillOnA compares all three.
class DoctorSwitchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetCommonVar();
        // The probe's answer is fixed to false for the whole test; the nullopt in TearDown lifts
        // the override again.
        os::NetworkProbe::setOverride(false);
        test::installServiceUnit();
        ASSERT_TRUE(localcache::prepareWorkstationTables());
        a = makePractice("a.fdb", {"Анна", "Иванова", "Петрова"}, "00", "Обща медицина");
        b = makePractice("b.fdb", {"Борис", "", "Стоянов"}, "01", "Хирургия");
        // This row is the workstation's log-in mark: U_ID 7 must equal the WorkstationId set
        // below, and ID_VAR goes from 1 to -1 when a switch logs out of a.
        test::executeAt(a.path, "INSERT INTO SECURITY (U_ID, ID_VAR) VALUES (7, 1)");
        // Counts requests to end the program instead of closing anything, so a test can check that
        // a switch made none.
        dm.closeMainWindow = [this] { ++programEnds; };
        dm.connectDatabase(a.path);
        // These values are what a finished log-in to a leaves behind. SpecialtyCode 0 matches a's
        // code "00", so the 1 expected after a switch to b, whose code is "01", is a real change.
        auto& cv = CommonVar;
        cv.WorkstationId = 7;
        cv.DbPath = a.path;
        cv.UserId = a.user;
        cv.DoctorId = a.doctor;
        cv.ActivePeriodId = a.period;
        cv.SpecialtyCode = 0;
        // The tests pass DoctorSwitch no window, so the main window, whose workspace holds the
        // open documents, has to be registered here.
        mainmenu::setMainWindow(&main);
    }
    void TearDown() override
    {
        // The main window is a fixture member and is destroyed after TearDown, so its registered
        // pointer is withdrawn first.
        mainmenu::setMainWindow(nullptr);
        // A test may have put a lambda here that refers to its own local variables, which are gone
        // by now.
        seams::resetAll();
        os::NetworkProbe::setOverride(std::nullopt);
        ResetCommonVar();
    }

    // Makes a fresh database with one user, lekar, and optionally a doctor with his specialty and
    // an active period. The names come in the order first, second, family. Without the doctor the
    // names, code and specialty are not used.
    Practice makePractice(const char* file, const QStringList& names, const char* code, const char* specialty,
                          bool withDoctor = true, bool withPeriod = true)
    {
        Practice p;
        p.path = home.file(QString::fromLatin1(file));
        test::createTestDatabase(p.path);
        p.user = test::executeAt(p.path, "INSERT INTO USERS (USER_ID, USER_NAME, U_PASSWORD) VALUES (0, 'lekar', ?) "
                                         "RETURNING USER_ID", {hashed2859()})
                     .toInt();
        if (withDoctor) {
            // The specialty row comes first because the doctor's SIMP_ID needs its returned id.
            const QVariant simp = test::executeAt(
                p.path, "INSERT INTO CODEDOCTORS (DOCT_ID, DOCT_CODE, DOCTSPEC_NAME) VALUES (0, ?, ?) RETURNING DOCT_ID",
                {QString::fromLatin1(code), QString::fromUtf8(specialty)});
            // value() gives an empty string for a name the list lacks. The UIN ends in the first
            // letter of the file name, so b.fdb gives UINb, which the switch test looks for.
            p.doctor = test::executeAt(p.path, "INSERT INTO DOCTORS (PROFF_ID, USER_ID, FIRST_NAME, SECOND_NAME, "
                                               "FAMILI_NAME, UNIC_DOC_ID, SIMP_ID) VALUES (0, ?, ?, ?, ?, ?, ?) RETURNING PROFF_ID",
                                       {p.user, names.value(0), names.value(1), names.value(2),
                                        QStringLiteral("UIN%1").arg(file[0]), simp})
                           .toInt();
        }
        // A practice without this row is the one a switch must refuse with NoPeriod.
        if (withPeriod)
            p.period = test::executeAt(p.path, "INSERT INTO PERIODS (PERIOD_ID, PERIOD_STATUS) VALUES (0, ?) RETURNING PERIOD_ID",
                                       {QStringLiteral("активен")})
                           .toInt();
        return p;
    }

    // Reads on a connection apart from the data module's, so it works after the module has moved
    // to b and sees the mark only once it is committed.
    QVariant markInA() { return test::peekAt(a.path, "SELECT ID_VAR FROM SECURITY WHERE U_ID = 7"); }

    // Still on the first practice, as it was before the press.
    void expectStillOnA()
    {
        EXPECT_TRUE(dm.SanvoroDB.isConnected());
        EXPECT_EQ(dm.SanvoroDB.path(), a.path);
        EXPECT_EQ(CommonVar.DbPath, a.path);
        EXPECT_EQ(CommonVar.DoctorId, a.doctor);
        EXPECT_EQ(CommonVar.ActivePeriodId, a.period);
        EXPECT_EQ(CommonVar.UserId, a.user);
        // The mark is compared as well as the globals: a switch that wrote -1 and then failed must
        // have set it back to 1.
        EXPECT_EQ(markInA().toInt(), 1);
        // The old connection still works.
        EXPECT_TRUE(dm.CommonQuery(QStringLiteral("SELECT COUNT(*) FROM DOCTORS")));
    }

    // Puts a control file in the program folder, one entry per line. An empty string in the list
    // becomes a blank line.
    static void writeControlFile(const char* name, const QStringList& lines)
    {
        test::writeFile(Folders::join(Folders::programDir(), QString::fromLatin1(name)), test::crlf(lines));
    }

    // Members are built in this order and destroyed in reverse: the home folder comes first
    // because the next member takes a path from it, and it outlasts the connection held by dm.
    test::TempHome home;
    test::EnvVar units{"QUORVEL_SYSTEMD_USER_DIR", home.file("systemd-user")};
    ui::RecordingSink messages;
    TDataModule1 dm;
    TMainForm main;
    Practice a, b;
    int programEnds = 0;
};

TEST_F(DoctorSwitchTest, RightPasswordTakesTheChosenDatabaseAndItsDoctor)
{
    DoctorSwitch change(dm, nullptr);
    const auto out = change.run(b.path, "lekar", "2859");
    ASSERT_EQ(out.result, DoctorSwitch::Result::Switched) << out.text.toStdString();
    EXPECT_EQ(dm.SanvoroDB.path(), b.path);
    EXPECT_EQ(CommonVar.DbPath, b.path);
    EXPECT_EQ(CommonVar.UserId, b.user);
    EXPECT_EQ(CommonVar.DoctorId, b.doctor);
    EXPECT_EQ(CommonVar.ActivePeriodId, b.period);
    EXPECT_EQ(CommonVar.DoctorUin, QStringLiteral("UINb"));
    EXPECT_EQ(CommonVar.SpecialtyCode, 1);
    EXPECT_TRUE(CommonVar.IsSpecialist);
    // An empty second name leaves no double blank.
    EXPECT_EQ(out.windowCaption, QStringLiteral("Борис Стоянов - Хирургия"));
    // Logged out in the old database; the data module's queries read the new one.
    EXPECT_EQ(markInA().toInt(), -1);
    ASSERT_TRUE(dm.CommonQuery(QStringLiteral("SELECT FIRST_NAME FROM DOCTORS")));
    EXPECT_EQ(dm.CommQu.field(0).toString(), QStringLiteral("Борис"));
    EXPECT_EQ(programEnds, 0);
}

TEST_F(DoctorSwitchTest, RefusalsBeforeTheOldDatabaseIsLeftChangeNothing)
{
    // With the doctor left out, the empty names and specialty given here never reach the database.
    const Practice noDoctor = makePractice("c.fdb", {}, "", "", false, true);
    const Practice noPeriod = makePractice("d.fdb", {"Веса", "", ""}, "00", "Обща медицина", true, false);
    struct Case {
        const char* name;
        QString path;
        const char* password;
        DoctorSwitch::Result expected;
        QString text;
    };
    // Each case passes the checks before its own: a right password for the missing doctor, and a
    // doctor for the missing period. That way the result names the one thing that is wrong.
    const Case cases[] = {
        {"wrong password", b.path, "2858", DoctorSwitch::Result::WrongPassword,
         QStringLiteral("Грешна парола или потребителско име!")},
        {"database that does not answer", home.file("missing.fdb"), "2859", DoctorSwitch::Result::NoConnection,
         DoctorSwitch::kNoConnectionText},
        {"no doctor there", noDoctor.path, "2859", DoctorSwitch::Result::NoDoctor,
         QStringLiteral("Нямате регистрация като лекар в програмата!")},
        {"no active period there", noPeriod.path, "2859", DoctorSwitch::Result::NoPeriod,
         QStringLiteral("Няма активен период в базата данни на избрания лекар!")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto out = DoctorSwitch(dm, nullptr).run(c.path, "lekar", QString::fromLatin1(c.password));
        EXPECT_EQ(out.result, c.expected);
        EXPECT_EQ(out.text, c.text);
        EXPECT_TRUE(out.windowCaption.isEmpty());
        // Checked after each case, which also guarantees that the next one starts from practice a.
        expectStillOnA();
    }
}

TEST_F(DoctorSwitchTest, AnOpenExaminationHoldsTheOldConnection)
{
    // A bare widget in the workspace is enough to count as an open document; addSubWindow hands
    // its ownership to the workspace.
    main.workspace()->addSubWindow(new QWidget)->show();
    const auto out = DoctorSwitch(dm, nullptr).run(b.path, "lekar", "2859");
    EXPECT_EQ(out.result, DoctorSwitch::Result::DocumentsOpen);
    // This refusal is shown as a message by the switch itself, so the text is looked for in the
    // recorded messages and not in the outcome.
    ASSERT_FALSE(messages.records.empty());
    EXPECT_EQ(messages.records.back().text, QStringLiteral("Затворете всички документи!"));
    expectStillOnA();
}

TEST_F(DoctorSwitchTest, TheSameDatabaseAgainReconnectsIt)
{
    const auto out = DoctorSwitch(dm, nullptr).run(a.path, "lekar", "2859");
    ASSERT_EQ(out.result, DoctorSwitch::Result::Switched);
    EXPECT_EQ(dm.SanvoroDB.path(), a.path);
    EXPECT_EQ(CommonVar.DoctorId, a.doctor);
    EXPECT_EQ(out.windowCaption, QStringLiteral("Анна Иванова Петрова - Обща медицина"));
}

TEST_F(DoctorSwitchTest, AChangeThatFailsHalfWayGoesBackToTheOldDatabaseWithItsMark)
{
    DoctorSwitch change(dm, nullptr);
    // Replaces the step that connects the data module. It fails for b alone, after the checks on b
    // have passed, and still connects a for real, so the way back can succeed.
    change.connectMain = [this](TDataModule1& m, const QString& p) {
        if (p == b.path) throw db::DbError::client(QStringLiteral("gone"));
        m.connectDatabase(p);
    };
    const auto out = change.run(b.path, "lekar", "2859");
    // The same result as for a database that does not answer during the checks: for the caller
    // both mean that the old database is still in use.
    EXPECT_EQ(out.result, DoctorSwitch::Result::NoConnection);
    EXPECT_TRUE(out.windowCaption.isEmpty());
    expectStillOnA();  // the log-out mark written before the failure is put back

    // Neither answers: no database, and the caption says no doctor is chosen.
    change.connectMain = [](TDataModule1&, const QString&) { throw db::DbError::client(QStringLiteral("gone")); };
    const auto none = change.run(b.path, "lekar", "2859");
    EXPECT_EQ(none.result, DoctorSwitch::Result::NoDatabase);
    EXPECT_EQ(none.windowCaption, QStringLiteral("Няма избран лекар!"));
    EXPECT_FALSE(dm.SanvoroDB.isConnected());
    // The globals keep the old doctor although no database is open, so a set DoctorId does not
    // prove that there is a connection.
    EXPECT_EQ(CommonVar.DoctorId, a.doctor);
}


TEST_F(DoctorSwitchTest, EmptyLinesOfTheTwoFilesAreLeftOut)
{
    writeControlFile("DocName.txt", {"Д-р Анна Петрова", "", "Д-р Борис Стоянов"});
    writeControlFile("nastr.txt", {a.path, "", b.path, ""});
    const DoctorDatabases d = DoctorDatabases::read();
    // Blank lines are dropped before counting, so b's name and path, each on the third line of its
    // file, both get index 1. Index 2 is past the end and gives an empty path.
    EXPECT_EQ(d.names, (QStringList{"Д-р Анна Петрова", "Д-р Борис Стоянов"}));
    EXPECT_EQ(d.pathOf(1), b.path);
    EXPECT_TRUE(d.pathOf(2).isEmpty());
}

// The log-in and the window pair the same names with the same databases, whatever blank lines and line ends the two
// files hold, and the window takes the chosen doctor to his own database.
TEST_F(DoctorSwitchTest, TheWindowAndTheLogInOfferTheSameDoctorsForTheSameDatabases)
{
    test::writeFile(Folders::join(Folders::programDir(), "DocName.txt"),
                    text::toCp1251(QStringLiteral("Д-р Първи\r\n\r\nД-р Втори\r\n")));
    // The blank lines differ between the files: one in the names, two here. Two entries remain in
    // each, which is why the files still agree.
    test::writeFile(Folders::join(Folders::programDir(), "nastr.txt"),
                    a.path.toUtf8() + "\r\n\r\n" + b.path.toUtf8() + "\r\n\r\n");
    TSwitchDBSec w(&main, &dm);
    w.open();
    const auto items = w.findChildren<QRadioButton*>();
    // The buttons are matched to the doctors by position, so the button at index i must belong to
    // path i.
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items.at(0)->text(), "Д-р Първи");
    EXPECT_EQ(items.at(1)->text(), "Д-р Втори");
    EXPECT_FALSE(w.Problem->isVisible());
    EXPECT_EQ(w.doctors().paths, (QStringList{a.path, b.path}));
    {
        TPassword login(&main, &dm);
        // The search is limited to the group of doctors, so other radio buttons of the log-in
        // window would not be counted.
        const auto offered = login.findChild<QWidget*>("RadioGroup1")->findChildren<QRadioButton*>();
        ASSERT_EQ(offered.size(), 2);
        for (int i = 0; i < 2; ++i) EXPECT_EQ(offered.at(i)->text(), items.at(i)->text());
        EXPECT_EQ(login.paths(), w.doctors().paths);
    }

    w.choose(1);
    w.findChild<QLineEdit*>("MaskEdit1")->setText("2859");
    // click() runs the handler before it returns, so the result can be read on the next line.
    w.findChild<QPushButton*>("BitBtn1")->click();
    EXPECT_EQ(w.lastResult(), DoctorSwitch::Result::Switched);
    EXPECT_EQ(dm.SanvoroDB.path(), b.path);
    EXPECT_EQ(CommonVar.DoctorId, b.doctor);
}

TEST_F(DoctorSwitchTest, ControlFilesThatDisagreeOfferNobodyAndTheWindowSaysWhy)
{
    // Two names against one path: no pairing can be relied on, so not even the first doctor is
    // offered.
    writeControlFile("DocName.txt", {"Д-р Анна Петрова", "Д-р Борис Стоянов"});
    writeControlFile("nastr.txt", {a.path});
    TSwitchDBSec w(&main, &dm);
    w.open();
    EXPECT_TRUE(w.findChildren<QRadioButton*>().isEmpty());
    ASSERT_TRUE(w.Problem->isVisible());
    EXPECT_TRUE(w.Problem->text().startsWith(QStringLiteral("Във файла DocName.txt са записани имената на 2 лекари, "
                                                            "а във файла nastr.txt – една база данни.")))
        << w.Problem->text().toStdString();

    // Put right: the reason goes when the window is shown again.
    writeControlFile("nastr.txt", {a.path, b.path});
    // open() reads both files again, so a correction takes effect without making a new window.
    w.open();
    EXPECT_EQ(w.findChildren<QRadioButton*>().size(), 2);
    EXPECT_FALSE(w.Problem->isVisible());
}

TEST_F(DoctorSwitchTest, TheWindowSwitchesCaptionsTheMainWindowAndClosesLater)
{
    writeControlFile("DocName.txt", {"Д-р Анна Петрова", "", "Д-р Борис Стоянов"});
    writeControlFile("nastr.txt", {a.path, b.path});
    // Counts calls of the RegStand seam. The later check for 1 covers both presses of the button,
    // so the press with nothing chosen must not have called it.
    int regStand = 0;
    seams::RegStand = [&] { ++regStand; };
    main.setWindowTitle(QStringLiteral("Д-р. Анна"));

    TSwitchDBSec w(&main, &dm);
    w.open();
    ASSERT_TRUE(w.isVisible());
    EXPECT_EQ(w.findChildren<QRadioButton*>().size(), 2);
    EXPECT_EQ(w.findChild<QLineEdit*>("Edit1")->text(), QStringLiteral("lekar"));

    // Nothing chosen: nothing happens.
    w.findChild<QPushButton*>("BitBtn1")->click();
    EXPECT_EQ(dm.SanvoroDB.path(), a.path);

    w.choose(1);
    w.findChild<QLineEdit*>("MaskEdit1")->setText("2859");
    w.findChild<QPushButton*>("BitBtn1")->click();
    EXPECT_EQ(w.lastResult(), DoctorSwitch::Result::Switched);
    EXPECT_EQ(main.windowTitle(), QStringLiteral("Борис Стоянов - Хирургия"));
    EXPECT_EQ(regStand, 1);
    EXPECT_TRUE(w.findChild<QLineEdit*>("MaskEdit1")->text().isEmpty());  // the password is not kept
    auto* timer = w.findChild<QTimer*>("Timer1");
    ASSERT_TRUE(timer->isActive());
    // The window stays for three seconds (3000 ms) after the switch before it closes.
    EXPECT_EQ(timer->interval(), 3000);
    // The timer's handler is called directly, which spares the test the wait.
    w.Timer1Timer();
    EXPECT_FALSE(w.isVisible());
}

}  // namespace
