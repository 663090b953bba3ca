// A new practice from its first log-in to its first saved sheet, as the user meets it: the practice folder made
// by the built setup program, the program's long-lived windows made through the form registry as the main
// program makes them, and every step taken through the windows' own controls. A general practitioner's road
// goes from the missing doctor through the practice data, the counters and the print settings, the missing
// contract period and its window, to a saved ambulatory sheet; a specialist's road passes the code lists first.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QUdpSocket>

#include "examination/ExamWindow.h"
#include "examination/Registration.h"
#include "fixtures/TestEnv.h"
#include "patients/PracticeFixture.h"
#include "patients/Registration.h"
#include "platform/core/Settings.h"
#include "platform/os/NetworkProbe.h"
#include "platform/ui/Messages.h"
#include "setup/FirstUse.h"
#include "shell/AdjCount.h"
#include "shell/CommonVar.h"
#include "shell/DataModule1.h"
#include "shell/FormRegistry.h"
#include "shell/MainForm.h"
#include "shell/MainMenu.h"
#include "shell/Password.h"
#include "shell/Seams.h"
#include "shell/Startup.h"

using namespace quorvel;
using test::child;

namespace {

// The messages of the roads, as the user reads them.
const QString kNoDoctor = QStringLiteral("Нямате регистрация като лекар в програмата!");
// Without an active period the message names the menu item that opens the periods window and says what to do there.
const QString kNoPeriod = QStringLiteral(
    "Няма активен период! Отворете „Служебни данни“ / „Периоди“, въведете началото и края на договора с НЗОК, отметнете "
    "„Активен/Неактивен“ и натиснете „Нов“ (период, който вече е в списъка, изберете, отметнете и натиснете "
    "„Редактиране“). След това стартирайте програмата отново.");
const QString kPractitionerNext = QStringLiteral(
    "В прозореца, който ще се появи след малко, трябва да въведете номерата на последните издадени документи (амб. "
    "листи и др.). След това програмата сама ще отброява номерата, като започне от номера, който сте въвели.");
const QString kSpecialistNext = QStringLiteral(
    "В прозореца, който ще се появи след малко, трябва да попълните медицинските процедури, които ще извършвате.");
const QString kRestart = QStringLiteral("Всички направени промени се активират след рестартиране на програмата!");
const QString kCountersSaved = QString::fromUtf8(TAdjCount::kSavedText);
const QString kPrinters = QString::fromUtf8(TAdjCount::kPrintSetupText);
const QString kPatientList = QStringLiteral(
    "От прозореца, който ще се появи след малко, можете да поставите вашата пациентска листа в програмата.");
// The list window closed without placing a list: the doctor is told so, and where to place it.
const QString kListReminder = QStringLiteral(
    "Пациентската листа не е поставена. Когато я получите от РЗОК, поставете я от меню „Служебни данни“/"
    "„Поставяне на пациентска листа“ и рестартирайте програмата; след това можете да въведете в "
    "програмата диспансерния регистър и да прехвърлите данните за прегледите, ако досега сте ползвали друга "
    "програма. За поставяне на диспансерен регистър отидете в меню „Служебни данни“/„Поставяне на диспансерен "
    "регистър“. За да прехвърлите данните от прегледите, отидете в меню „Служебни данни“/„Прехвърляне на данни "
    "от други програми“. За повече информация ползвайте меню „Помощ“.");
const QString kSpecialistDone = QStringLiteral(
    "След като сте поставили номерата на документите, можете да поставите диспансерния регистър в програмата и да "
    "прехвърлите амбулаторни прегледи от други програми. За поставяне на диспансерен регистър отидете в меню "
    "„Служебни данни“/„Поставяне на диспансерен регистър“. За да прехвърлите данните от прегледите, отидете в "
    "меню „Служебни данни“/„Прехвърляне на данни от други програми“. За повече информация ползвайте меню "
    "„Помощ“.");

// The first-run windows, by their component names; a message is read with these open (or closing).
const char* const kFirstRunWindows[] = {"PersData", "CodesForm", "AdjCount", "PrintParam", "SetPatList", "PeriodsForm"};

// A message and the first-run windows on screen when it came.
struct Seen {
    QString text;
    QStringList windows;
    bool operator==(const Seen&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Seen& s)
{
    return os << '"' << s.text.left(60).toStdString() << "...\" with [" << s.windows.join(',').toStdString() << ']';
}

// The practice data page filled completely (the names of its fields are the DOCTORS and REPORTDATA columns).
const char* const kPageTexts[][2] = {
    {"FIRST_NAME", "Иван"},         {"SECOND_NAME", "Петров"},       {"FAMILI_NAME", "Иванов"},
    {"PROFF_EGN", "7501010010"},    {"REG_PROFF_NUM", "1622111001"}, {"UNIC_DOC_ID", "1234567890"},
    {"PRACTIC_NAME", "АИППМП Д-р Иванов"}, {"ADDRESS", "ул. Иван Вазов 5"}, {"PHONE", "032 123 456"},
    {"MEDZAV_NAME", "АИППМП Д-р Иванов"}, {"OBLAST", "Пловдив"},      {"MEDZAV_REGNUM", "1622111001"},
    {"UIN", "1234567890"},                 {"OBSHTINA", "Пловдив"},    {"TOWN", "Пловдив"},
    {"STREET", "Иван Вазов"},              {"STREET_NUM", "5"},        {"BANK_NAME", "Банка ДСК"},
    {"BANK_CODE", "STSABGSF"},             {"ACCOUNT_NUM", "BG80BNBG96611020345678"},
    {"BULSTAT", "115123456"},              {"MEDZAV_OWNER", "Иван Петров Иванов"},
    {"REP_EGN", "7501010010"},             {"SPECIALITY", "00"},
};

const QString kPatientEgn = QStringLiteral("8512151234");

class NewPracticeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetCommonVar();
        os::NetworkProbe::setOverride(false);
        // The background service counts as installed, so the log-in's schema check starts no program.
        test::installServiceUnit();
        // The log-in announces the database to this test's own socket, never to the network.
        ASSERT_TRUE(test::announceTo(announcements));

        // The practice as the setup program leaves it (as `make run` runs it on first use).
        ASSERT_EQ(test::prepareFirstUse(), QString());
        mainPath = setup::firstMainDatabasePath();
        accountKey = peek("SELECT USER_ID FROM USERS WHERE USER_NAME = ?", {"doctor"}).toInt();
        ASSERT_GT(accountKey, 0);

        // Every part of the program registers its objects, menu commands and seams as the main program does.
        FormRegistry::instance().reset();
        mainmenu::resetOpeners();
        registerShellObjects();
        registerPatientsObjects();
        registerExaminationObjects();

        messages.onRecord = [this](const ui::MessageRecord& r) { seen.push_back({r.text, firstRunWindowsShown()}); };
    }
    void TearDown() override
    {
        messages.onRecord = nullptr;
        quitProgram();
        FormRegistry::instance().reset();
        mainmenu::resetOpeners();
        mainmenu::setMainWindow(nullptr);
        seams::resetAll();
        os::NetworkProbe::setOverride(std::nullopt);
        ResetCommonVar();
    }

    // The program starts: the main window, its data module and the log-in window, made in the program's order.
    void startProgram()
    {
        ResetCommonVar();
        auto& registry = FormRegistry::instance();
        main = registry.get<TMainForm>(QStringLiteral("MainForm"));
        if (!main) main = qobject_cast<TMainForm*>(registry.createRow(1));
        ASSERT_NE(main, nullptr);
        dm = qobject_cast<TDataModule1*>(registry.createRow(4));
        ASSERT_NE(dm, nullptr);
        main->show();
        login = qobject_cast<TPassword*>(registry.createRow(7));
        ASSERT_NE(login, nullptr);
        ASSERT_EQ(CommonVar.DbPath, mainPath);
    }
    // The program ends (its windows and data module go), as a restart asks.
    void quitProgram()
    {
        test::deleteTopLevelWindows<TMDIChild>();
        FormRegistry::instance().destroyAll();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        main = nullptr;
        dm = nullptr;
        login = nullptr;
    }
    void restartProgram()
    {
        quitProgram();
        startProgram();
    }

    // "Вход" with the first account; the window closes by itself a little later, as its timer closes it.
    void logIn(bool thenClose = true)
    {
        login->Edit1->setText(QStringLiteral("doctor"));
        login->MaskEdit1->setText(QStringLiteral("2859"));
        login->BitBtn1->click();
        ASSERT_TRUE(login->CloseTimer->isActive()) << texts().join('\n').toStdString();
        if (thenClose) login->CloseTimerTimer();
    }

    // A window of the main window by its component name, when it is on screen.
    QWidget* shown(const char* name) const
    {
        if (!main) return nullptr;
        QWidget* w = main->findChild<QWidget*>(QString::fromLatin1(name), Qt::FindDirectChildrenOnly);
        return w && w->isVisible() ? w : nullptr;
    }
    QStringList firstRunWindowsShown() const
    {
        QStringList names;
        for (const char* n : kFirstRunWindows)
            if (shown(n)) names << QString::fromLatin1(n);
        return names;
    }
    bool menuOn(const char* name) const
    {
        auto* m = main->findChild<QMenu*>(QString::fromLatin1(name));
        return m && m->menuAction()->isEnabled();
    }
    bool itemOn(const char* name) const
    {
        auto* a = main->findChild<QAction*>(QString::fromLatin1(name));
        return a && a->isEnabled();
    }
    void choose(const char* item)
    {
        auto* a = main->findChild<QAction*>(QString::fromLatin1(item));
        ASSERT_NE(a, nullptr) << item;
        ASSERT_TRUE(a->isEnabled()) << item;
        a->trigger();
    }

    // The practice data page filled as a doctor fills it, with the speciality of that name.
    void fillPracticeData(QWidget* page, const QString& speciality)
    {
        for (const auto& f : kPageTexts) child<QLineEdit>(page, f[0])->setText(QString::fromUtf8(f[1]));
        auto* specialities = child<QComboBox>(page, "SIMP_ID");
        const int i = specialities->findText(speciality);
        ASSERT_GE(i, 0) << speciality.toStdString();
        specialities->setCurrentIndex(i);
        // The regional fund and the health region of Plovdiv.
        for (const char* list : {"LOC_RZOK", "HELT_REG"}) {
            auto* c = child<QComboBox>(page, list);
            const int plovdiv = c->findData(QStringLiteral("16"));
            ASSERT_GE(plovdiv, 0) << list;
            c->setCurrentIndex(plovdiv);
        }
    }

    // The road from the first log-in to the end of the first-run chain, for either kind of doctor: the
    // practice data page, for a specialist the code lists, the counters with the last sheet number and the print
    // settings.
    void firstRunRoad(const QString& speciality, bool specialist)
    {
        startProgram();
        logIn();
        EXPECT_TRUE(menuOn("File1"));
        EXPECT_FALSE(menuOn("N2"));
        QWidget* page = shown("PersData");
        ASSERT_NE(page, nullptr) << texts().join('\n').toStdString();
        EXPECT_EQ(page->windowTitle(), QStringLiteral("Лични данни"));

        fillPracticeData(page, speciality);
        child<QPushButton>(page, "NextButton")->click();
        EXPECT_EQ(shown("PersData"), nullptr);

        if (specialist) {
            QWidget* codes = shown("CodesForm");
            ASSERT_NE(codes, nullptr) << texts().join('\n').toStdString();
            auto* catalogue = child<QListWidget>(codes, "ListBox1");
            const QList<QListWidgetItem*> rows = catalogue->findItems(QStringLiteral("89.03 "), Qt::MatchStartsWith);
            ASSERT_FALSE(rows.isEmpty());
            catalogue->setCurrentItem(rows.first());
            child<QPushButton>(codes, "BitBtn23")->click();
            EXPECT_EQ(peek("SELECT COUNT(*) FROM CODEPROCEDURE WHERE PROCEDURE_CODE = ?", {"89.03"}).toInt(), 1);
            codes->close();
        }

        QWidget* counters = shown("AdjCount");
        ASSERT_NE(counters, nullptr) << texts().join('\n').toStdString();
        child<QLineEdit>(counters, "DBEdit1")->setText(QStringLiteral("100"));
        child<QPushButton>(counters, "BitBtn1")->click();  // "Запис", which says so and closes the window
        EXPECT_EQ(shown("AdjCount"), nullptr);

        QWidget* printing = shown("PrintParam");
        ASSERT_NE(printing, nullptr) << texts().join('\n').toStdString();
        printing->close();
        if (!specialist) {
            // The general practitioner's last step: the patient list, whose close ends the chain.
            QWidget* list = shown("SetPatList");
            ASSERT_NE(list, nullptr) << texts().join('\n').toStdString();
            EXPECT_TRUE(CommonVar.FirstSetup);
            list->close();
        }
        EXPECT_FALSE(CommonVar.FirstSetup);  // the chain has ended
        EXPECT_TRUE(firstRunWindowsShown().isEmpty()) << firstRunWindowsShown().join(',').toStdString();

        // What the chain stored, as another workstation reads it.
        const int doctor = peek("SELECT PROFF_ID FROM DOCTORS WHERE USER_ID = ?", {accountKey}).toInt();
        EXPECT_GT(doctor, 0);
        EXPECT_EQ(peek("SELECT COUNT(*) FROM DOCTORS").toInt(), 1);
        const QString code = peek("SELECT C.DOCT_CODE FROM DOCTORS D JOIN CODEDOCTORS C ON C.DOCT_ID = D.SIMP_ID")
                                 .toString()
                                 .trimmed();
        EXPECT_EQ(code.startsWith("00"), !specialist) << code.toStdString();
        EXPECT_EQ(peek("SELECT DOCT_ID FROM REPORTDATA").toInt(), doctor);
        EXPECT_EQ(peek("SELECT COUNT(*) FROM REPORTDATA").toInt(), 1);
        EXPECT_EQ(peek("SELECT AMBLIST_NUM FROM COUNTERS").toInt(), 100);
    }

    QStringList texts() const
    {
        QStringList t;
        for (const Seen& s : seen) t << s.text;
        return t;
    }

    QVariant peek(const QString& sql, const QVariantList& params = {}) const
    {
        return test::peekAt(mainPath, sql, params);
    }
    QVariant execute(const QString& sql, const QVariantList& params = {}) const
    {
        return test::executeAt(mainPath, sql, params);
    }

    test::TempHome home;
    test::EnvVar units{"QUORVEL_SYSTEMD_USER_DIR", home.file("systemd-user")};
    test::EnvVar proxy1{"http_proxy"}, proxy2{"HTTP_PROXY"}, proxy3{"https_proxy"}, proxy4{"HTTPS_PROXY"};
    QUdpSocket announcements;
    ui::RecordingSink messages;
    std::vector<Seen> seen;
    QString mainPath;
    int accountKey = 0;
    TMainForm* main = nullptr;
    TDataModule1* dm = nullptr;
    TPassword* login = nullptr;
};

}  // namespace

TEST_F(NewPracticeTest, AGeneralPractitionerGoesFromTheFirstLogInToASavedSheet)
{
    // Every message of the road, with the first-run windows on screen when it came.
    const std::vector<Seen> road = {
        // 1. the first log-in, the practice data, the counters and the print settings
        {kNoDoctor, {}},
        {kPractitionerNext, {}},
        {kCountersSaved, {"AdjCount"}},
        {kPrinters, {"AdjCount"}},       // read while the counters window closes
        {kPatientList, {"PrintParam"}},
        {kListReminder, {"SetPatList"}},  // read while the patient-list window closes: the chain ends here
        // 2. the second log-in
        {kNoPeriod, {}},
        // 3. the third log-in and the first sheet: nothing to tell
    };
    auto soFar = [&road](size_t n) { return std::vector<Seen>(road.begin(), road.begin() + n); };

    // 1. No doctor yet.
    firstRunRoad(QStringLiteral("ОПЛ"), false);
    EXPECT_EQ(seen, soFar(6));
    const int doctor = peek("SELECT PROFF_ID FROM DOCTORS WHERE USER_ID = ?", {accountKey}).toInt();

    // 2. The doctor is found; no contract period yet: only "Периоди" and its menu are at hand, and "Изход" to start
    // the program again.
    restartProgram();
    logIn(false);
    EXPECT_EQ(seen, soFar(7));
    EXPECT_EQ(CommonVar.DoctorId, doctor);
    EXPECT_TRUE(menuOn("File1"));
    EXPECT_TRUE(itemOn("FileExitItem"));
    EXPECT_FALSE(itemOn("FileNewItem"));
    EXPECT_TRUE(menuOn("N2"));
    EXPECT_TRUE(itemOn("N9"));
    EXPECT_FALSE(itemOn("N8"));
    // The log-in window closes by itself; without the practice's menus it greets the new practice instead of
    // bringing the practice data back.
    login->CloseTimerTimer();
    EXPECT_EQ(shown("PersData"), nullptr);
    // The welcome belongs to the main window, not to the log-in that has closed.
    auto* welcome = main->findChild<QWidget*>(QStringLiteral("NastrInfo"), Qt::FindDirectChildrenOnly);
    EXPECT_TRUE(welcome && welcome->isVisible());

    choose("N9");
    QWidget* periods = shown("PeriodsForm");
    ASSERT_NE(periods, nullptr);
    const QDate today = QDate::currentDate();
    child<QDateEdit>(periods, "BeginDatePicker")->setDate(QDate(today.year(), today.month(), 1));
    child<QDateEdit>(periods, "EndDatePicker")->setDate(QDate(today.year(), today.month(), today.daysInMonth()));
    child<QCheckBox>(periods, "ActiveCheckBox")->setChecked(true);
    child<QPushButton>(periods, "NewButton")->click();
    EXPECT_EQ(child<QTableWidget>(periods, "PeriodsGrid")->rowCount(), 1);
    EXPECT_EQ(seen, soFar(7));
    const int period =
        peek("SELECT PERIOD_ID FROM PERIODS WHERE PERIOD_STATUS = ?", {QStringLiteral("активен")}).toInt();
    ASSERT_GT(period, 0);
    // The first period keeps the sheet number the practice typed into the counters in its first run.
    EXPECT_EQ(peek("SELECT AMBLIST_NUM FROM COUNTERS").toInt(), 100)
        << "the practice's first contract period cleared the counters entered in its first run";

    // 3. Everything in place: the menus open and the first sheet is saved with the number after the last one.
    restartProgram();
    logIn();
    EXPECT_EQ(seen, road);
    EXPECT_EQ(CommonVar.ActivePeriodId, period);
    for (const char* m : {"File1", "Edit1", "N2", "N12", "Window1"}) EXPECT_TRUE(menuOn(m)) << m;
    for (const char* item : {"FileNewItem", "N8", "N31", "N20", "N18", "N39", "N9"}) EXPECT_TRUE(itemOn(item)) << item;
    EXPECT_EQ(main->windowTitle(), QStringLiteral("Д-р Иван Петров Иванов - ОПЛ"));
    // The practice data page comes back, as stored, after every log-in until the practice ticks it off; closing
    // it by its frame changes nothing.
    QWidget* page = shown("PersData");
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(child<QLineEdit>(page, "SECOND_NAME")->text(), QStringLiteral("Петров"));
    EXPECT_EQ(child<QComboBox>(page, "SIMP_ID")->currentText(), QStringLiteral("ОПЛ"));
    page->close();

    // The patient is registered (from another workstation) before the sheet is written.
    execute("INSERT INTO PATIENT (PATIENT_ID, EGN, NAME, SECOND_NAME, FAMILI_NAME, PAT_ACTIV, ZOSL, DISPANS) "
            "VALUES (0, ?, ?, ?, ?, 1, 1, 0)",
            {kPatientEgn, QStringLiteral("ИВАН"), QStringLiteral("ПЕТРОВ"), QStringLiteral("ИВАНОВ")});
    choose("FileNewItem");
    const QList<TMDIChild*> exams = main->findChildren<TMDIChild*>();
    ASSERT_EQ(exams.size(), 1);
    TMDIChild* exam = exams.first();
    test::typeInto(child<QLineEdit>(exam, "Edit1"), kPatientEgn);
    EXPECT_EQ(child<QLineEdit>(exam, "Edit2")->text(), QStringLiteral("ИВАН"));
    child<QPlainTextEdit>(exam, "DBMemo1")->setPlainText(QStringLiteral("Кашлица от три дни"));
    child<QPlainTextEdit>(exam, "DBMemo2")->setPlainText(QStringLiteral("Добро общо състояние"));
    auto* lead = child<QComboBox>(exam, "DBLookupComboBox14");
    const int j00 = lead->findText(QStringLiteral("J00"));  // the shipped sample of the code list
    ASSERT_GE(j00, 0);
    lead->setCurrentIndex(j00);
    child<QPushButton>(exam, "BitBtn1")->click();  // "Запис"
    EXPECT_EQ(seen, road);

    ASSERT_EQ(peek("SELECT COUNT(*) FROM AMBULATLIST").toInt(), 1);
    EXPECT_EQ(peek("SELECT DOC_ID FROM AMBULATLIST").toInt(), doctor);
    EXPECT_EQ(peek("SELECT PERIOD_ID FROM AMBULATLIST").toInt(), period);
    EXPECT_EQ(peek("SELECT P.EGN FROM AMBULATLIST A JOIN PATIENT P ON P.PATIENT_ID = A.PATIENT_ID").toString(),
              kPatientEgn);
    // Numbering goes on after the last sheet the practice issued before it used the program.
    EXPECT_EQ(peek("SELECT AMBULATLIST_NUM FROM AMBULATLIST").toInt(), 101);
    EXPECT_EQ(peek("SELECT AMBLIST_NUM FROM COUNTERS").toInt(), 101);
    EXPECT_EQ(child<QLineEdit>(exam, "DBEdit16")->text(), "101");
}

TEST_F(NewPracticeTest, ASpecialistPassesTheCodeListsOnTheWayToTheCounters)
{
    firstRunRoad(QStringLiteral("Кардиология"), true);
    const std::vector<Seen> road = {
        {kNoDoctor, {}},
        {kSpecialistNext, {}},
        {kRestart, {"CodesForm"}},  // read while the code lists close
        {kCountersSaved, {"AdjCount"}},
        {kPrinters, {"AdjCount"}},
        {kSpecialistDone, {"PrintParam"}},  // the specialist's first run ends with the print settings
    };
    EXPECT_EQ(seen, road);
    EXPECT_EQ(peek("SELECT C.DOCT_CODE FROM DOCTORS D JOIN CODEDOCTORS C ON C.DOCT_ID = D.SIMP_ID").toString().trimmed(),
              "09");  // Кардиология
}
