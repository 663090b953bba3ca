// The patient-list window, the uninsured-list window and the patient list, offscreen: the workbook read into the
// grid, pasted cells, a run of "Постави" on its worker to its final count (the window refusing to close and its
// buttons off meanwhile), and the general practitioner's first-run chain from the print settings' close through
// "Постави" to the closing reminder that ends the set-up; the exit stopping a run under way, and the log-in putting
// right what a killed run left.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTableWidget>
#include <functional>

#include "BuildInfo.h"
#include "PracticeFixture.h"
#include "fixtures/MainDatabaseTest.h"
#include "fixtures/RecordReads.h"
#include "fixtures/Timing.h"
#include "patients/Neosig.h"
#include "patients/PatListAdd.h"
#include "patients/PatientCard.h"
#include "patients/PatientForm.h"
#include "patients/PatientSelect.h"
#include "patients/Registration.h"
#include "platform/core/Folders.h"
#include "platform/db/StatementPlans.h"
#include "shell/FormRegistry.h"
#include "shell/LocUser.h"
#include "shell/MainForm.h"
#include "shell/MainMenu.h"
#include "shell/PrintParam.h"
#include "shell/Seams.h"

using namespace quorvel;

namespace {

class PatListWindowTest : public test::MainDatabaseTest {
protected:
    void SetUp() override
    {
        MainDatabaseTest::SetUp();
        main.setDataModules(&dm, nullptr);
        mainmenu::setMainWindow(&main);
        mainmenu::resetOpeners();
        registerPatientsObjects();
        savedChoose = TPathListAdd::chooseFile();
        execute("INSERT INTO DOCTORS (PROFF_ID, LOC_RZOK, HELT_REG) VALUES (0, '16', '5')");
    }
    void TearDown() override
    {
        TPathListAdd::chooseFile() = savedChoose;
        delete main.PatListForm.data();
        mainmenu::resetOpeners();
        mainmenu::setMainWindow(nullptr);
        seams::StopPatientListImport = nullptr;
        seams::RepairPatientListMarks = nullptr;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        MainDatabaseTest::TearDown();
    }
    TPathListAdd* openList()
    {
        EXPECT_TRUE(mainmenu::run("N71"));
        return qobject_cast<TPathListAdd*>(main.PatListForm.data());
    }
    // Lets the worker run, answering its questions on this thread, until the window says the run ended.
    static void waitForRun(TPathListAdd* w)
    {
        QElapsedTimer t;
        t.start();
        while (w->running() && t.elapsed() < 60000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        ASSERT_FALSE(w->running());
    }
    static QString cell(TPathListAdd* w, int r, int c)
    {
        const QTableWidgetItem* i = w->Grid->item(r, c);
        return i ? i->text() : QString();
    }

    TMainForm main;
    std::function<QString(QWidget*)> savedChoose;
};

TEST_F(PatListWindowTest, TheWorkbookRunsToItsFinalCountOnTheWorker)
{
    execute("INSERT INTO PATIENT (PATIENT_ID, EGN, NAME, PAT_ACTIV) VALUES (0, '6001011236', 'ИЗВЪН ЛИСТАТА', 1)");
    TPathListAdd* w = openList();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->objectName(), "SetPatList");
    EXPECT_TRUE(w->isEnabled());
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->StatusLabel->text(), "Неактивен");
    EXPECT_FALSE(w->ProgressLabel->isVisible());
    EXPECT_EQ(w->Grid->columnCount(), 9);
    EXPECT_EQ(w->Grid->horizontalHeaderItem(8)->text(), "Здравен район N:");

    // A cancelled dialog changes nothing; the fund's workbook fills the grid with the doctor's codes.
    TPathListAdd::chooseFile() = [](QWidget*) { return QString(); };
    w->ListButton->click();
    EXPECT_TRUE(messages.records.empty());
    TPathListAdd::chooseFile() = [](QWidget*) {
        return QStringLiteral(QUORVEL_SOURCE_DIR "/tests/patients/data/patient_list.xlsx");
    };
    w->ListButton->click();
    // The rows whose cell A holds no ten digits are in the grid too, as they are, so that "Постави" names them.
    ASSERT_EQ(w->Grid->rowCount(), 10);
    EXPECT_EQ(cell(w, 1, 0), "7502022345");
    EXPECT_EQ(cell(w, 2, 0), "75O3033457");
    EXPECT_EQ(cell(w, 3, 7), "16");
    EXPECT_EQ(cell(w, 3, 8), "5");
    // The filled row after the wholly empty row that ends the list is named, not passed over.
    ASSERT_EQ(messages.records.size(), 1u);
    EXPECT_TRUE(messages.records[0].text.startsWith("Листата свършва на празния ред 15 на листа, но след него има още "
                                                    "попълнени редове (от 16 до 16), които не са прочетени: "
                                                    "пациентите в тях няма да бъдат поставени, но и няма да бъдат "
                                                    "отписани."))
        << messages.records[0].text.toStdString();
    EXPECT_TRUE(messages.records[0].text.endsWith(
        "\n\nЗа да поставите пациентската листа в програмата, натиснете бутона „Постави“."));

    messages.records.clear();
    w->PutButton->click();
    // While the run is under way nothing may change the grid or start a second run, and the window stays.
    EXPECT_TRUE(w->running());
    for (QPushButton* b : {w->PutButton, w->ListButton, w->PasteButton, w->ClearButton}) EXPECT_FALSE(b->isEnabled());
    w->close();
    EXPECT_TRUE(w->isVisible());
    ASSERT_EQ(messages.records.size(), 1u);
    EXPECT_EQ(messages.records[0].text, "Въвеждането на пациентската листа не е приключило! Моля, изчакайте!");
    w->PasteButton->click();
    EXPECT_EQ(w->Grid->rowCount(), 10);

    waitForRun(w);
    const QStringList texts = messages.texts();
    ASSERT_EQ(texts.size(), 6) << texts.join("\n").toStdString();
    EXPECT_TRUE(texts[2].contains("ред 3: Грешно ЕГН „75O3033457“!")) << texts[2].toStdString();
    EXPECT_EQ(texts[3], "Има коректно въведени данни за 6 пациента! Желаете ли да продължи въвеждането?");
    // The person outside the list is named before the doctor lets the run unregister him.
    EXPECT_TRUE(texts[4].contains("\n6001011236 ИЗВЪН ЛИСТАТА\n")) << texts[4].toStdString();
    EXPECT_TRUE(texts[5].startsWith("Бяха поставени 6 пациента!"));
    EXPECT_TRUE(texts[5].endsWith("Отписан е 1 пациент, който го няма в листата.")) << texts[5].toStdString();
    EXPECT_EQ(w->StatusLabel->text(), "Обработката приключи!");
    QCoreApplication::processEvents();
    EXPECT_FALSE(w->ProgressLabel->isVisible());
    EXPECT_EQ(w->ProgressLabel->text(), "Роден Две Хилядна - 9");
    EXPECT_TRUE(w->PutButton->isEnabled());
    EXPECT_FALSE(w->ClearButton->isEnabled());  // off for the rest of the window's life
    EXPECT_EQ(peek("SELECT COUNT(*) FROM PATIENT WHERE PAT_ACTIV = 1").toInt(), 6);
    EXPECT_EQ(peek("SELECT PAT_ACTIV FROM PATIENT WHERE EGN = '6001011236'").toInt(), 0);
    EXPECT_EQ(peek("SELECT LOC_RZOK || HELT_REGION FROM PATIENT WHERE EGN = '8001011234'").toString(), "1605");

    // Closed outside the set-up: only hidden, and the menu brings the same window back.
    messages.records.clear();
    w->ExitButton->click();
    EXPECT_FALSE(w->isVisible());
    EXPECT_TRUE(messages.records.empty());
    EXPECT_EQ(openList(), w);
}

TEST_F(PatListWindowTest, TheExitStopsARunUnderWayAndWaitsForIt)
{
    execute("INSERT INTO PATIENT (PATIENT_ID, EGN, NAME, PAT_ACTIV) VALUES (0, '6001011236', 'ИЗВЪН ЛИСТАТА', 1)");
    TPathListAdd* w = openList();
    ASSERT_NE(w, nullptr);
    patients::PatientList rows;
    for (int i = 0; i < 400; ++i) {
        patients::PatientListRow r;
        r[patients::ListEgn] = QString::number(7001010000LL + i);
        r[patients::ListFullName] = QStringLiteral("Пациент%1 Петров").arg(i);
        r[patients::ListRzok] = "16";
        r[patients::ListRegion] = "5";
        rows.push_back(r);
    }
    w->setGridRows(rows);
    w->PutButton->click();
    // Once the run is storing rows, the program is closed.
    QElapsedTimer t;
    t.start();
    while (w->ProgressLabel->text() == "0" && t.elapsed() < test::kSlowMachineMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    ASSERT_NE(w->ProgressLabel->text(), "0");
    ASSERT_TRUE(seams::StopPatientListImport);
    seams::StopPatientListImport();

    EXPECT_FALSE(w->running());
    EXPECT_TRUE(w->PutButton->isEnabled());
    ASSERT_FALSE(messages.records.empty());
    EXPECT_TRUE(messages.texts().last().startsWith("Поставянето на пациентската листа беше прекъснато при изхода от "
                                                   "програмата! Бяха поставени "))
        << messages.texts().last().toStdString();
    const int stored = peek("SELECT COUNT(*) FROM PATIENT").toInt() - 1;
    EXPECT_GT(stored, 0);
    EXPECT_LT(stored, 400);
    EXPECT_FALSE(peek("SELECT FIRST 1 1 FROM PATIENT WHERE PAT_ACTIV = 3").isValid());
    EXPECT_EQ(peek("SELECT PAT_ACTIV FROM PATIENT WHERE EGN = '6001011236'").toInt(), 1);
    // With no run under way the exit waits for nothing and says nothing.
    messages.records.clear();
    seams::StopPatientListImport();
    EXPECT_TRUE(messages.records.empty());
}

TEST_F(PatListWindowTest, TheLogInRegistersAgainThePersonsAKilledRunLeftMarked)
{
    execute("INSERT INTO PATIENT (PATIENT_ID, EGN, NAME, PAT_ACTIV, REG_DATE, SEX, BORN_DATE) "
            "VALUES (0, '7501011234', 'МАРКИРАН', 3, '2020-01-01', 'М', '1975-01-01')");
    execute("INSERT INTO PATIENT (PATIENT_ID, EGN, NAME, PAT_ACTIV, REG_DATE, SEX, BORN_DATE) "
            "VALUES (0, '6001011236', 'ОТПИСАН', 0, '2020-01-01', 'М', '1960-01-01')");
    CommonVar.DbPath = dbPath;
    dm.DataModuleInit();
    EXPECT_EQ(peek("SELECT PAT_ACTIV FROM PATIENT WHERE EGN = '7501011234'").toInt(), 1);
    EXPECT_EQ(peek("SELECT PAT_ACTIV FROM PATIENT WHERE EGN = '6001011236'").toInt(), 0);
    ASSERT_EQ(messages.records.size(), 1u);
    EXPECT_TRUE(messages.records[0].text.startsWith("Предишното поставяне на пациентската листа не е завършило"));
    messages.records.clear();
    dm.DataModuleInit();
    EXPECT_TRUE(messages.records.empty());
}

TEST_F(PatListWindowTest, PastedCells)
{
    TPathListAdd* w = openList();
    QApplication::clipboard()->clear();
    w->PasteButton->click();
    ASSERT_EQ(messages.texts(), QStringList({"Няма копирани данни! Копирайте редовете на листата от електронната "
                                             "таблица и натиснете бутона отново."}));
    EXPECT_EQ(w->Grid->rowCount(), 1);

    QApplication::clipboard()->setText("7501011234\tИван Иванов\t\t\t\t\t\t22\t7\r\n75O2022345\tМария\t\t\t\t\t\t22\t7");
    w->PasteButton->click();
    ASSERT_EQ(w->Grid->rowCount(), 2);
    EXPECT_EQ(cell(w, 1, 0), "75O2022345");
    EXPECT_EQ(cell(w, 1, 8), "7");
    w->ClearButton->click();
    EXPECT_EQ(w->Grid->rowCount(), 1);
    EXPECT_EQ(cell(w, 0, 0), "");
}

TEST_F(PatListWindowTest, TheFirstRunChainEndsWithTheReminder)
{
    ASSERT_TRUE(Folders::ensure(Folders::localDir()));
    LocUser table;
    ASSERT_TRUE(table.create(1));
    CommonVar.FirstSetup = true;
    CommonVar.SetupSpecialist = false;

    QPointer<TPrintParam> print = TPrintParam::open(&main);
    ASSERT_TRUE(print);
    print->BitBtn2->click();
    ASSERT_EQ(messages.records.size(), 1u);
    EXPECT_TRUE(messages.records[0].text.startsWith("От прозореца, който ще се появи след малко,"));
    auto* w = qobject_cast<TPathListAdd*>(main.PatListForm.data());
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(CommonVar.FirstSetup);

    QApplication::clipboard()->setText("7501011234\tИван Петров Иванов\t\t\t\t\t\t22\t7\r\n");
    w->PasteButton->click();
    w->PutButton->click();
    waitForRun(w);
    EXPECT_TRUE(messages.texts().last().startsWith("Беше поставен 1 пациент!"));
    EXPECT_EQ(messages.records.back().caption, "Внимание");  // the worker's messages under a readable caption
    EXPECT_TRUE(CommonVar.FirstSetup);

    messages.records.clear();
    w->ExitButton->click();
    ASSERT_EQ(messages.records.size(), 1u);
    EXPECT_EQ(messages.records[0].caption, "Внимание!");
    EXPECT_TRUE(messages.records[0].text.startsWith(
        "След като сте поставили пациентската листа, трябва да рестартирате програмата; след това можете да въведете "
        "в програмата диспансерния регистър"));
    EXPECT_TRUE(messages.records[0].text.contains("„Служебни данни“/„Поставяне на диспансерен регистър“"));
    EXPECT_TRUE(messages.records[0].text.contains("„Служебни данни“/„Прехвърляне на данни от други програми“"));
    EXPECT_FALSE(w->isVisible());
    EXPECT_FALSE(CommonVar.FirstSetup);
    delete print.data();
}

// Tab goes as the window reads: the instructions, the table, the buttons from left to right ("Изход" last).
TEST_F(PatListWindowTest, TabFollowsTheWindowAsItReads)
{
    TPathListAdd w(dm, &main);
    w.setEnabled(true);
    w.show();
    std::vector<QWidget*> stops;
    for (QWidget* x = w.Memo; x && (stops.empty() || x != w.Memo); x = x->nextInFocusChain())
        if (x->window() == &w && x->isVisible() && x->isEnabled() && (x->focusPolicy() & Qt::TabFocus) && !x->focusProxy())
            stops.push_back(x);
    const std::vector<QWidget*> expected{w.Memo, w.Grid, w.ListButton, w.PasteButton, w.ClearButton, w.PutButton, w.ExitButton};
    EXPECT_EQ(stops, expected);
}

// The window opened in the first-run steps after the list was placed in an earlier run of the program (a window of
// its own, which placed nothing) says the list is placed; with nobody on the register it says it is not.
TEST_F(PatListWindowTest, TheFirstRunReminderTellsWhetherTheListIsPlacedByTheRegister)
{
    const struct {
        const char* register_;
        const char* reminder;
    } cases[] = {
        {"INSERT INTO PATIENT (PATIENT_ID, EGN, PAT_ACTIV) VALUES (0, '7501011234', 1)", "След като сте поставили пациентската листа"},
        {"DELETE FROM PATIENT", "Пациентската листа не е поставена."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reminder);
        execute(c.register_);
        CommonVar.FirstSetup = true;
        TPathListAdd w(dm, &main);
        w.setEnabled(true);  // as the menu command does
        w.show();
        messages.records.clear();
        w.ExitButton->click();
        ASSERT_EQ(messages.records.size(), 1u);
        EXPECT_TRUE(messages.records[0].text.startsWith(QString::fromUtf8(c.reminder))) << messages.records[0].text.toStdString();
    }
}

TEST_F(PatListWindowTest, TheUninsuredWindowAsksBeforeTheWholeRegister)
{
    execute("INSERT INTO PATIENT (PATIENT_ID, EGN, ZOSL) VALUES (0, '7501011234', 1)");
    TNeosig neosig(&dm);
    neosig.setEnabled(true);  // as the menu command does
    messages.answers = {false};
    neosig.UninsuredButton->click();
    EXPECT_EQ(peek("SELECT ZOSL FROM PATIENT").toInt(), 1);
    EXPECT_TRUE(neosig.Memo->toPlainText().isEmpty());
    neosig.UninsuredButton->click();
    EXPECT_EQ(peek("SELECT ZOSL FROM PATIENT").toInt(), 0);
    EXPECT_EQ(neosig.Memo->toPlainText(), "За всеки пациент е маркирано, че е неосигурен!");

    const auto saved = TNeosig::chooseFile();
    TNeosig::chooseFile() = [this](QWidget*) { return home.file("missing.txt"); };
    messages.records.clear();
    neosig.ListButton->click();
    ASSERT_EQ(messages.records.size(), 1u);
    EXPECT_TRUE(messages.records[0].text.contains("missing.txt"));
    TNeosig::chooseFile() = saved;
}

TEST_F(PatListWindowTest, ThePatientListFindsAndOpensTheCard)
{
    for (const char* p : {"8001011234 ПЕТЪР ИВАНОВ", "7501011234 ИВАН ПЕТРОВ", "7601011234 ИВАН ГЕОРГИЕВ"}) {
        const QStringList s = QString::fromUtf8(p).split(' ');
        execute("INSERT INTO PATIENT (PATIENT_ID, EGN, NAME, FAMILI_NAME, PAT_ACTIV) VALUES (0, ?, ?, ?, 1)",
                {s[0], s[1], s[2]});
    }
    ASSERT_TRUE(mainmenu::run("N16"));
    auto* list = main.findChild<TPatientSelect*>("PatientSelect");
    ASSERT_NE(list, nullptr);
    TPatientForm card(&dm);
    list->setCard(&card);
    const auto egnAt = [&](int row) { return list->Grid->model()->index(row, 3).data().toString(); };
    ASSERT_EQ(list->Grid->model()->rowCount(), 3);
    EXPECT_EQ(egnAt(0), "7501011234");  // in the order of the numbers
    EXPECT_EQ(egnAt(2), "8001011234");
    const auto current = [&] { return egnAt(list->Grid->currentIndex().row()); };

    list->EgnEdit->setText("800101123");  // nine characters: nothing
    list->EgnButton->click();
    EXPECT_FALSE(list->Grid->currentIndex().isValid());
    list->EgnEdit->setText("8001011234");
    list->EgnButton->click();
    EXPECT_EQ(current(), "8001011234");
    list->FamilyEdit->setText("гео");  // family name only, typed in small letters
    list->NameButton->click();
    EXPECT_EQ(current(), "7601011234");
    list->NameEdit->setText("ИВАН");
    list->FamilyEdit->clear();
    list->NameButton->click();
    EXPECT_EQ(current(), "7501011234");
    EXPECT_TRUE(messages.records.empty()) << messages.texts().join('\n').toStdString();

    // Nobody found: the list stays on its patient and says so.
    struct Miss {
        const char *egn, *name, *family;
        QString told;
    };
    const Miss misses[] = {
        {"9001011234", nullptr, nullptr, "Няма пациент с ЕГН 9001011234."},
        {nullptr, "мария", "", "Няма пациент с име, което започва с „МАРИЯ“."},
        {nullptr, "", "Колев", "Няма пациент с фамилия, която започва с „КОЛЕВ“."},
        {nullptr, "ИВАН", "КОЛЕВ", "Няма пациент с име, което започва с „ИВАН“ и фамилия, която започва с „КОЛЕВ“."},
    };
    for (const Miss& m : misses) {
        messages.records.clear();
        if (m.egn) {
            list->EgnEdit->setText(m.egn);
            list->EgnButton->click();
        } else {
            list->NameEdit->setText(QString::fromUtf8(m.name));
            list->FamilyEdit->setText(QString::fromUtf8(m.family));
            list->NameButton->click();
        }
        EXPECT_EQ(messages.texts().join('\n').toStdString(), m.told.toStdString());
        EXPECT_EQ(current(), "7501011234");
    }
    list->NameEdit->setText("ИВАН");
    list->FamilyEdit->clear();

    // A patient stored elsewhere appears once the card says it stored one.
    execute("INSERT INTO PATIENT (PATIENT_ID, EGN, NAME, PAT_ACTIV) VALUES (0, '7001011234', 'НОВ', 1)");
    list->openCurrent();
    EXPECT_TRUE(card.isVisible());
    EXPECT_EQ(card.windowTitle(), "Пациент - редактиране");
    EXPECT_EQ(card.DBEdit1->text(), "7501011234");
    emit card.patientStored();
    EXPECT_EQ(list->Grid->model()->rowCount(), 4);
    EXPECT_EQ(current(), "7501011234");  // still on the same patient
    card.close();
    list->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A foreigner kept under a substitute number, opened from the list: the list shows his identifier (or nothing) where
// a personal number stands, the card shows no number and no word about one, and his card saves without a warning.
TEST_F(PatListWindowTest, AForeignerFromTheListShowsHisIdentifierOrNothingAndSavesWithoutAWarning)
{
    execute("INSERT INTO PATIENT (PATIENT_ID, EGN, NAME, FAMILI_NAME, IDENT_NUM, COUNTRY_NUM, PAT_ACTIV) "
            "VALUES (0, '0000000011', 'ДЖОН', 'СМИТ', 'DE123456', 'DE', 1)");
    execute(
        "INSERT INTO PATIENT (PATIENT_ID, EGN, NAME, FAMILI_NAME, PAT_ACTIV) VALUES (0, '0000000012', 'ДЖЕЙН', 'ДОУ', "
        "1)");
    execute(
        "INSERT INTO PATIENT (PATIENT_ID, EGN, NAME, FAMILI_NAME, PAT_ACTIV) VALUES (0, '7501011234', 'ИВАН', "
        "'ПЕТРОВ', 1)");
    ASSERT_TRUE(mainmenu::run("N16"));
    auto* list = main.findChild<TPatientSelect*>("PatientSelect");
    ASSERT_NE(list, nullptr);
    TPatientForm card(&dm);
    list->setCard(&card);
    QStringList shown;
    for (int r = 0; r < list->Grid->model()->rowCount(); ++r)
        shown << list->Grid->model()->index(r, 3).data().toString();
    EXPECT_EQ(shown, QStringList({"DE123456", "", "7501011234"}));

    list->Grid->setCurrentIndex(list->Grid->model()->index(0, 0));
    list->openCurrent();
    ASSERT_TRUE(card.isVisible());
    EXPECT_TRUE(card.DBEdit1->isHidden());
    EXPECT_FALSE(test::child<QLabel>(&card, "BornDateHint")->isVisibleTo(&card));
    test::typeInto(test::child<QLineEdit>(&card, "PhoneEdit"), QStringLiteral("0888123456"));
    messages.records.clear();
    test::child<QPushButton>(&card, "SaveButton1")->click();
    EXPECT_TRUE(messages.records.empty()) << messages.texts().join('\n').toStdString();
    EXPECT_FALSE(card.isVisible());
    EXPECT_EQ(peek("SELECT PHONE FROM PATIENT WHERE EGN = '0000000011'").toString(), "0888123456");
    EXPECT_TRUE(peek("SELECT BORN_DATE FROM PATIENT WHERE EGN = '0000000011'").isNull());
    list->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// The patient list over a register of some size

namespace {

// Patient i (1 ... n) has the key i and the personal number 7000000000 + 7i, so the list's order is the keys'.
QString egnOf(int i) { return QString::number(7000000000LL + 7LL * i); }

class PatientListPagesTest : public PatListWindowTest {
protected:
    void fill(int patients)
    {
        test::executeImmediate(dm.SanvoroDB, QStringLiteral(
            "EXECUTE BLOCK AS DECLARE i INTEGER = 1; BEGIN WHILE (i <= %1) DO BEGIN "
            "INSERT INTO PATIENT (PATIENT_ID, EGN, NAME, FAMILI_NAME, PHONE) VALUES (:i, 7000000000 + 7 * :i, "
            "'ИМЕ' || MOD(:i, 10), 'ФАМИЛИЯ' || :i, '0'); i = i + 1; END END").arg(patients));
    }
    TPatientSelect* openList()
    {
        EXPECT_TRUE(mainmenu::run("N16"));
        auto* list = main.findChild<TPatientSelect*>("PatientSelect");
        if (list) settle();
        return list;
    }
    // Lets the window read the pages its scrolling asked for.
    static void settle()
    {
        for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
    }
    static QStringList egns(TPatientSelect* list)
    {
        QStringList out;
        for (int r = 0; r < list->Grid->model()->rowCount(); ++r) out << list->Grid->model()->index(r, 3).data().toString();
        return out;
    }
    // The rows read run on without a gap: each the patient after the one before.
    static bool unbroken(const QStringList& egns)
    {
        for (int r = 1; r < egns.size(); ++r)
            if (egns[r].toLongLong() != egns[r - 1].toLongLong() + 7) return false;
        return true;
    }
    static QString currentEgn(TPatientSelect* list)
    {
        const QModelIndex i = list->Grid->currentIndex();
        return i.isValid() ? list->Grid->model()->index(i.row(), 3).data().toString() : QString();
    }
    static QString topEgn(TPatientSelect* list)
    {
        const int row = list->Grid->rowAt(0);
        return row < 0 ? QString() : list->Grid->model()->index(row, 3).data().toString();
    }
    static void press(QWidget* w, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QKeyEvent e(QEvent::KeyPress, key, modifiers);
        QApplication::sendEvent(w, &e);
    }
    static void scrollToEnd(TPatientSelect* list)
    {
        list->Grid->verticalScrollBar()->setValue(list->Grid->verticalScrollBar()->maximum());
        settle();
    }
    void TearDown() override
    {
        test::deleteTopLevelWindows<TPatientSelect>();
        PatListWindowTest::TearDown();
    }
};

}  // namespace

TEST_F(PatientListPagesTest, TheListReadsThePagesItShowsNeverTheRegister)
{
    constexpr int kPatients = 3000;
    fill(kPatients);
    execute("UPDATE PATIENT SET NAME = 'РЯДКО', FAMILI_NAME = 'ИМЕНИТ' WHERE PATIENT_ID = 2500");
    constexpr int kPage = TPatientSelect::kPageRows;

    TPatientSelect* list = nullptr;
    struct Step {
        const char* what;
        std::function<void()> act;
        QString current;  // the current patient after it; empty: none asked for
        std::function<void()> check;
    };
    const Step steps[] = {
        {"opened: the first page", [&] { list = openList(); }, {},
         [&] {
             EXPECT_EQ(list->Grid->model()->rowCount(), kPage);
             EXPECT_EQ(egns(list).first(), egnOf(1));
         }},
        {"scrolled to the bottom of what was read: the next page", [&] { scrollToEnd(list); }, {},
         [&] {
             EXPECT_EQ(list->Grid->model()->rowCount(), 2 * kPage);
             EXPECT_EQ(egns(list).first(), egnOf(1));
         }},
        {"Ctrl+End: the register's last page", [&] { press(list->Grid, Qt::Key_End, Qt::ControlModifier); },
         egnOf(kPatients), [&] { EXPECT_EQ(egns(list).last(), egnOf(kPatients)); }},
        {"Ctrl+Home: the register's first page", [&] { press(list->Grid, Qt::Key_Home, Qt::ControlModifier); }, egnOf(1),
         [&] { EXPECT_EQ(egns(list).first(), egnOf(1)); }},
        {"\"Да\" on a personal number in the middle",
         [&] {
             list->EgnEdit->setText(egnOf(1777));
             list->EgnButton->click();
             settle();
         },
         egnOf(1777), [] {}},
        {"scrolled up from there: the page before, the grid still on the rows it showed",
         [&] {
             list->Grid->verticalScrollBar()->setValue(0);
             const QString top = topEgn(list);
             settle();
             EXPECT_EQ(topEgn(list), top);
         },
         egnOf(1777), [&] { EXPECT_LT(egns(list).first().toLongLong(), egnOf(1777 - kPage).toLongLong()); }},
        {"\"Да\" on a rare name late in the register",
         [&] {
             list->NameEdit->setText(QStringLiteral("рядко"));
             list->NameButton->click();
             settle();
         },
         egnOf(2500), [] {}},
        {"read again", [&] { list->reload(); settle(); }, egnOf(2500), [] {}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        QStringList plans;
        db::setPlanObserver(dm.SanvoroDB, [&plans](const QString&, const QString& plan) { plans << plan; });
        const test::TableReads before = test::tableReads(dm.SanvoroDB, "PATIENT");
        step.act();
        const test::TableReads read = test::tableReads(dm.SanvoroDB, "PATIENT") - before;
        db::setPlanObserver(dm.SanvoroDB, {});
        ASSERT_NE(list, nullptr);
        for (const QString& plan : plans) EXPECT_FALSE(plan.contains(QLatin1String("PATIENT NATURAL"))) << plan.toStdString();
        EXPECT_EQ(read.sequential, 0);
        // A page, or a page and a half around a patient, and the row that ends a walk along an index.
        EXPECT_LE(read.indexed, 3 * kPage / 2 + 2);
        if (!step.current.isEmpty()) {
            EXPECT_EQ(currentEgn(list), step.current);
        }
        step.check();
        EXPECT_TRUE(unbroken(egns(list))) << egns(list).join(' ').toStdString();
    }

    // However far it is scrolled, the window keeps a bounded run of rows, unbroken, the grid on the rows it showed.
    press(list->Grid, Qt::Key_Home, Qt::ControlModifier);
    for (int i = 0; i < 3 * kPatients / kPage; ++i) {
        const QString last = egns(list).last();
        scrollToEnd(list);
        if (egns(list).last() == last) break;
    }
    EXPECT_EQ(egns(list).last(), egnOf(kPatients));
    EXPECT_LE(list->Grid->model()->rowCount(), TPatientSelect::kKeptRows);
    EXPECT_TRUE(unbroken(egns(list)));
    EXPECT_EQ(list->Grid->rowAt(list->Grid->viewport()->height() - 1), list->Grid->model()->rowCount() - 1);
    EXPECT_TRUE(messages.records.empty()) << messages.texts().join('\n').toStdString();
}

TEST_F(PatientListPagesTest, TheCardShowsAndSavesTheRightPatientAfterTheListMoved)
{
    fill(1000);
    TPatientSelect* list = openList();
    ASSERT_NE(list, nullptr);
    TPatientForm card(&dm);
    list->setCard(&card);
    struct Step {
        const char* what;
        std::function<void()> move;
    };
    const Step steps[] = {
        {"scrolled, a row near the end of what was read chosen",
         [&] {
             scrollToEnd(list);
             const int row = list->Grid->model()->rowCount() - 3;
             list->Grid->setCurrentIndex(list->Grid->model()->index(row, 0));
         }},
        {"searched by personal number", [&] {
             list->EgnEdit->setText(egnOf(640));
             list->EgnButton->click();
         }},
        {"searched by name", [&] {
             list->NameEdit->setText(QStringLiteral("ИМЕ7"));
             list->FamilyEdit->setText(QStringLiteral("ФАМИЛИЯ9"));
             list->NameButton->click();
         }},
        {"read again after patients were added before the chosen one", [&] {
             execute("INSERT INTO PATIENT (PATIENT_ID, EGN, NAME) VALUES (5001, '1000000001', 'ПЪРВИ')");
             execute("INSERT INTO PATIENT (PATIENT_ID, EGN, NAME) VALUES (5002, '1000000002', 'ВТОРИ')");
             list->reload();
         }},
        {"the last patient", [&] { press(list->Grid, Qt::Key_End, Qt::ControlModifier); }},
    };
    int saved = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.move();
        settle();
        const QString egn = currentEgn(list);
        ASSERT_FALSE(egn.isEmpty());
        const test::TableReads before = test::tableReads(dm.SanvoroDB, "PATIENT");
        list->openCurrent();
        const test::TableReads read = test::tableReads(dm.SanvoroDB, "PATIENT") - before;
        EXPECT_EQ(read.total(), 1) << "the card reads its own row";
        ASSERT_TRUE(card.isVisible());
        EXPECT_EQ(card.DBEdit1->text(), egn);
        EXPECT_EQ(card.findChild<QLineEdit*>("NameEdit")->text(),
                  peek("SELECT NAME FROM PATIENT WHERE EGN = ?", {egn}).toString());
        auto* phone = card.findChild<QLineEdit*>("PhoneEdit");
        phone->clear();
        test::typeInto(phone, QString::number(++saved));
        card.findChild<QPushButton*>("SaveButton1")->click();
        EXPECT_FALSE(card.isVisible());
        EXPECT_EQ(peek("SELECT PHONE FROM PATIENT WHERE EGN = ?", {egn}).toString(), QString::number(saved));
        EXPECT_EQ(peek("SELECT COUNT(*) FROM PATIENT WHERE PHONE = ?", {QString::number(saved)}).toInt(), 1);
        // After the card stored him, the list stays on him.
        settle();
        EXPECT_EQ(currentEgn(list), egn);
    }
    // (The card warns of the made-up numbers' check digits; the list had nothing to say.)
    for (const QString& m : messages.texts()) EXPECT_FALSE(m.startsWith(QStringLiteral("Списъкът"))) << m.toStdString();
}

TEST_F(PatientListPagesTest, ACardEditedOnOneWorkstationShowsOnAnotherAfterItsRefresh)
{
    fill(500);
    TPatientSelect* list = openList();
    ASSERT_NE(list, nullptr);
    TPatientForm card(&dm);
    list->setCard(&card);
    list->EgnEdit->setText(egnOf(321));
    list->EgnButton->click();
    const auto shownName = [&] { return list->Grid->model()->index(list->Grid->currentIndex().row(), 0).data().toString(); };
    EXPECT_EQ(shownName(), "ИМЕ1");

    // Another workstation's card stores a new name for him.
    {
        TDataModule1 other;
        other.connectDatabase(dbPath);
        PatientCard otherCard(other);
        ASSERT_TRUE(otherCard.startEdit(321));
        otherCard.setValue("NAME", QStringLiteral("ДРУГО"));
        EXPECT_EQ(otherCard.save({QDate(2020, 1, 1), QDate(1990, 1, 1), {}, {}, true, false}).result,
                  PatientCard::SaveResult::Saved);
    }
    EXPECT_EQ(shownName(), "ИМЕ1");  // what was read stays until the list reads again

    // The refresh and the card read the rows they show, not the register.
    const test::TableReads before = test::tableReads(dm.SanvoroDB, "PATIENT");
    list->reload();
    settle();
    EXPECT_EQ(currentEgn(list), egnOf(321));
    EXPECT_EQ(shownName(), QStringLiteral("ДРУГО"));
    const test::TableReads listRead = test::tableReads(dm.SanvoroDB, "PATIENT") - before;
    list->openCurrent();
    EXPECT_EQ(card.findChild<QLineEdit*>("NameEdit")->text(), QStringLiteral("ДРУГО"));
    const test::TableReads cardRead = test::tableReads(dm.SanvoroDB, "PATIENT") - before - listRead;
    EXPECT_EQ(listRead.sequential + cardRead.sequential, 0);
    EXPECT_LE(listRead.indexed, 3 * TPatientSelect::kPageRows / 2 + 2);
    EXPECT_LE(cardRead.indexed, 1);
    card.close();
}

// Keys that arrive together (a held PageDown, fifty presses typed ahead of the window) are handled before any
// queued read could run: each reads the rows it moves into first, so the list lands where the keys lead, down and
// up, reading the pages along the indexes and never the register.
TEST_F(PatientListPagesTest, KeysThatComeTogetherLandWhereTheyLead)
{
    constexpr int kPatients = 3000, kKeys = 50;
    fill(kPatients);
    TPatientSelect* list = openList();
    ASSERT_NE(list, nullptr);
    const auto rowOf = [](const QString& egn) { return int((egn.toLongLong() - 7000000000LL) / 7) - 1; };
    struct Case {
        const char* what;
        std::function<void()> start;
        int key;
    };
    const Case cases[] = {
        {"PageDown from the first patient",
         [&] { list->Grid->setCurrentIndex(list->Grid->model()->index(0, 0)); }, Qt::Key_PageDown},
        {"PageUp from the last patient", [&] { press(list->Grid, Qt::Key_End, Qt::ControlModifier); }, Qt::Key_PageUp},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.start();
        settle();
        const int from = rowOf(currentEgn(list));
        // One key alone, to learn how far a page moves on this screen.
        press(list->Grid, c.key);
        settle();
        const int step = rowOf(currentEgn(list)) - from;
        ASSERT_NE(step, 0);
        const int expected = from + kKeys * step;
        ASSERT_TRUE(expected >= 0 && expected < kPatients) << step;

        const test::TableReads before = test::tableReads(dm.SanvoroDB, "PATIENT");
        for (int i = 1; i < kKeys; ++i) QCoreApplication::postEvent(list->Grid, new QKeyEvent(QEvent::KeyPress, c.key, Qt::NoModifier));
        settle();
        const test::TableReads read = test::tableReads(dm.SanvoroDB, "PATIENT") - before;
        EXPECT_EQ(currentEgn(list), egnOf(expected + 1));
        EXPECT_TRUE(unbroken(egns(list)));
        EXPECT_EQ(read.sequential, 0);
        // The pages the keys moved through, each once, and the row that ends each walk along an index.
        EXPECT_LE(read.indexed, (kKeys * std::abs(step) / TPatientSelect::kPageRows + 2) * (TPatientSelect::kPageRows + 1));
    }
    EXPECT_TRUE(messages.records.empty()) << messages.texts().join('\n').toStdString();
}
