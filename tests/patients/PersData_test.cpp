// The first-run page "Лични данни": the required fields of each section, the three rows stored together or not
// at all, the way on to the code lists or the counters, and the box that stops the page from coming back.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <algorithm>

#include "fixtures/Timing.h"

#include "PracticeFixture.h"
#include "patients/PersData.h"
#include "patients/ReferenceLists.h"
#include "shell/MainMenu.h"

using namespace quorvel;

namespace {

// Runs the real page over a fresh database: a test fills widgets by object name, goes on with
// next() or the button, then checks the recorded messages, the stored rows, the menu openers
// called and CommonVar. The fixture loads the code lists, sets the user and prepares the page
// before each test, because the page is built from that state. A test that changes the database
// afterwards calls prepare() again when the page has to see the change. Opening another window is
// replaced by a note in the list opened, so the way on is checked without that window.
const QString kPersonal = QStringLiteral("Лични данни за лекаря");
const QString kReport = QStringLiteral("Данни за спецификацията");

// The message for an empty required field of section, named as the page names it.
QString missing(const QString& section, const char* field)
{
    // The two-string arg() fills both places in one pass, so a percent sign inside the section
    // name would not be taken for the second place.
    return QStringLiteral("Има непопълнено поле в частта „%1“: „%2“!").arg(section, QString::fromUtf8(field));
}

// Pairs of object name and UTF-8 text for the doctor's section. Only text fields belong here:
// fillAll() looks each name up as a QLineEdit, and the lists are chosen separately by their data.
const char* const kDoctorTexts[][2] = {
    {"FIRST_NAME", "Иван"},         {"SECOND_NAME", "Петров"},       {"FAMILI_NAME", "Иванов"},
    {"PROFF_EGN", "7501010010"},    {"REG_PROFF_NUM", "1622111001"}, {"UNIC_DOC_ID", "1234567890"},
    {"PRACTIC_NAME", "АИППМП Д-р Иванов"}, {"ADDRESS", "ул. Иван Вазов 5"}, {"PHONE", "032 123 456"},
};
// The same kind of pairs for the report section. SPECIALITY stays "00" even when fillAll() is
// given another code; what decides the way on is the SIMP_ID list, so a specialist's page in these
// tests still holds "00" here.
const char* const kReportTexts[][2] = {
    {"MEDZAV_NAME", "АИППМП Д-р Иванов"}, {"OBLAST", "Пловдив"},      {"MEDZAV_REGNUM", "1622111001"},
    {"UIN", "1234567890"},                 {"OBSHTINA", "Пловдив"},    {"TOWN", "Пловдив"},
    {"STREET", "Иван Вазов"},              {"STREET_NUM", "5"},        {"BANK_NAME", "Банка ДСК"},
    {"BANK_CODE", "STSABGSF"},             {"ACCOUNT_NUM", "BG80BNBG96611020345678"},
    {"BULSTAT", "115123456"},              {"MEDZAV_OWNER", "Иван Петров Иванов"},
    {"REP_EGN", "7501010010"},             {"SPECIALITY", "00"},
};

class PersDataTest : public test::PracticeTest {
protected:
    // The order matters: the code lists, the user and CommonVar have to be in place before
    // prepare() fills the page from them. If the ASSERT fails, the test's body is skipped but
    // TearDown() still runs.
    void SetUp() override
    {
        PracticeTest::SetUp();
        ReferenceLists::loadInto(dm.SanvoroDB);
        execute("INSERT INTO USERS (USER_ID, USER_NAME) VALUES (7, 'doc')");
        CommonVar.DbPath = dbPath;
        CommonVar.UserId = 7;
        // Starts from a clean set of openers, so that only the two recorders registered below can
        // add to opened.
        mainmenu::resetOpeners();
        for (const char* item : {"N8", "N31"})
            mainmenu::registerOpener(item, [this, item] { opened << QString::fromLatin1(item); });
        // The page becomes a child of mainWindow, which therefore owns it; no test deletes the
        // page itself.
        page = new TPersData(mainWindow);
        ASSERT_TRUE(page->prepare()) << messages.texts().join("|").toStdString();
        page->show();
    }
    void TearDown() override
    {
        // Takes the page with it. The openers are reset as well because their lambdas hold a
        // pointer to this fixture, which is destroyed after the test.
        delete mainWindow;
        mainmenu::resetOpeners();
        PracticeTest::TearDown();
    }

    // A wrong name is reported by child(), which then returns null; a call chained on the result
    // would dereference it, so a new name must match the widget's object name exactly.
    QLineEdit* edit(const char* name) { return test::child<QLineEdit>(page, name); }
    QComboBox* combo(const char* name) { return test::child<QComboBox>(page, name); }
    QCheckBox* box(const char* name) { return test::child<QCheckBox>(page, name); }
    // Goes through the button as a user would, which loses the result of next(); tests that need
    // the result call next() directly.
    void pressNext() { test::child<QPushButton>(page, "NextButton")->click(); }

    // Chooses by the item's data, not by its visible text. A failed ASSERT returns only from this
    // helper, so the calling test carries on with the list unchanged.
    static void choose(QComboBox* c, const QVariant& value)
    {
        const int i = c->findData(value);
        ASSERT_GE(i, 0) << value.toString().toStdString();
        c->setCurrentIndex(i);
    }
    // Every required field filled; the speciality of the given code.
    void fillAll(const QString& specialityCode = QStringLiteral("00"))
    {
        for (const auto& f : kDoctorTexts) edit(f[0])->setText(QString::fromUtf8(f[1]));
        for (const auto& f : kReportTexts) edit(f[0])->setText(QString::fromUtf8(f[1]));
        // The items carry the row's DOCT_ID as their data, so the code is first turned into that
        // id: "00" is looked up in CODEDOCTORS and the id found is what choose() searches for.
        choose(combo("SIMP_ID"), peek("SELECT DOCT_ID FROM CODEDOCTORS WHERE DOCT_CODE = ?", {specialityCode}));
        // These two lists carry the code as text, so the value has to be the string and not the
        // number 16.
        choose(combo("LOC_RZOK"), QStringLiteral("16"));
        choose(combo("HELT_REG"), QStringLiteral("16"));
    }
    // The table name is put into the text because SQL takes parameters for values only, not for
    // names.
    int rows(const char* table) { return peek(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)).toInt(); }

    QWidget* mainWindow = new QWidget;
    TPersData* page = nullptr;
    QStringList opened;
};

}  // namespace

TEST_F(PersDataTest, ThePageHasEveryFieldUnderItsName)
{
    EXPECT_EQ(page->objectName(), "PersData");
    EXPECT_EQ(page->windowTitle(), "Лични данни");
    EXPECT_TRUE(page->windowFlags() & Qt::WindowStaysOnTopHint);
    // The lookups are the check: child() fails the test for a missing name, so the results are not
    // used.
    for (const auto& f : kDoctorTexts) edit(f[0]);
    for (const auto& f : kReportTexts) edit(f[0]);
    for (const char* name : {"EMAIL", "HOUSE_COMPLEX", "BLOK", "ENTRANCE", "ET", "DAN_NUM", "OBSERV_TIME_DEL",
                             "SEC_TIME_DEL", "DISP_TIME_DEL", "WOMAN_TIME_DEL"})
        edit(name);
    for (const char* name : {"VID_PRACT", "GR_PRACTIC", "MED_CENTER", "DIAG_CONSULT_CENTER", "StopShowWindow"}) box(name);
    EXPECT_EQ(combo("LOC_RZOK")->count(), 28);
    EXPECT_EQ(combo("HELT_REG")->count(), 28);
    // findText() gives -1 when no item has the text, so any index from 0 up will do.
    EXPECT_GE(combo("SIMP_ID")->findText("ОПЛ"), 0);
    QStringList layouts;
    // buttons() lists the buttons in the order they were added, so this fixes the order of the
    // layouts as well as their captions.
    for (QAbstractButton* b : page->LanguageGroup->buttons()) layouts << b->text();
    EXPECT_EQ(layouts, (QStringList{"Фонетична", "БДС", "Фонетична традиционна (Windows 7)",
                                    "Фонетична (Windows 7)", "Българска (Windows 7)"}));
    EXPECT_EQ(test::child<QPushButton>(page, "NextButton")->text(), "Следващ >>");
}

// Every text field of the page is as wide as its column in the practice's database: a longer text, typed or pasted,
// is refused whole with the field and the width named, and what fits is stored whole, never cut.
TEST_F(PersDataTest, ATextLongerThanItsColumnIsRefusedWithTheFieldAndItsWidthNamed)
{
    // All the cases get the same 100 characters: columns of 60 and 80 must refuse them, while
    // ADDRESS, exactly 100 wide, is the boundary that must still accept them.
    const struct {
        const char* field;
        const char* caption;
        int width;
    } cases[] = {{"FIRST_NAME", "Име", 60}, {"FAMILI_NAME", "Фамилия", 60}, {"ADDRESS", "Адрес", 100},
                 {"EMAIL", "Имейл", 80}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        QLineEdit* e = edit(c.field);
        // Emptied before the insert, so that the length checked afterwards is that of the inserted
        // text alone.
        e->clear();
        messages.records.clear();
        // insert() brings the whole text in at once, as pasting does, rather than character by
        // character.
        e->insert(QString(100, QChar(u'Я')));
        // Lets work queued for the event loop run first, so a message shown late is not missed
        // below.
        QCoreApplication::processEvents();
        if (c.width >= 100) {
            EXPECT_EQ(e->text().size(), 100);
            EXPECT_TRUE(messages.records.empty()) << messages.texts().join('|').toStdString();
            continue;
        }
        // An empty field shows that the text was refused as a whole: a field that cut it would
        // hold 60 or 80 characters here.
        EXPECT_TRUE(e->text().isEmpty()) << "nothing cut";
        EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Полето „%1“ побира най-много %2 знака. Текст от 100 "
                                                               "знака не е приет: проверете го (например за излишни "
                                                               "интервали) и го въведете отново.")
                                                    .arg(QString::fromUtf8(c.caption))
                                                    .arg(c.width)});
    }
    // The widths are the database's: a wider column takes the longer name whole.
    test::executeImmediate(dm.SanvoroDB, "ALTER TABLE DOCTORS ALTER FIRST_NAME TYPE VARCHAR(120)");
    // The page was prepared while the column was 60 wide; preparing it again makes it take up the
    // new width of 120.
    ASSERT_TRUE(page->prepare());
    fillAll();
    messages.records.clear();
    // fillAll() has just put a name here. Left in place, its 4 letters and the 100 inserted ones
    // would make 104, which fits into 120 but is not the text expected from the database.
    edit("FIRST_NAME")->clear();
    edit("FIRST_NAME")->insert(QString(100, QChar(u'Я')));
    EXPECT_TRUE(messages.records.empty()) << messages.texts().join('|').toStdString();
    ASSERT_TRUE(page->next()) << messages.texts().join('|').toStdString();
    EXPECT_EQ(peek("SELECT FIRST_NAME FROM DOCTORS WHERE USER_ID = 7").toString(), QString(100, QChar(u'Я')));
}

TEST_F(PersDataTest, AnEmptyRequiredFieldIsRefusedWithTheMessageOfItsSection)
{
    struct Case {
        const char* field;  // a text field emptied, or a list left without a choice
        // A reference is enough because both section names are constants of this file and outlive
        // the array.
        const QString& section;
        const char* named;  // as the message names it: the caption beside it, on one line, without a colon
    } cases[] = {
        {"SECOND_NAME", kPersonal, "Презиме"},
        {"FIRST_NAME", kPersonal, "Име"},
        {"PROFF_EGN", kPersonal, "ЕГН"},
        {"ADDRESS", kPersonal, "Адрес"},
        {"REG_PROFF_NUM", kPersonal, "Регистрационен номер на лечебно заведение"},
        {"UNIC_DOC_ID", kPersonal, "УИН"},
        {"PRACTIC_NAME", kPersonal, "Име на лечебно заведение"},
        {"SIMP_ID", kPersonal, "Специалност"},
        {"LOC_RZOK", kPersonal, "РЗОК N"},
        {"HELT_REG", kPersonal, "Район"},
        {"MEDZAV_NAME", kReport, "Име на лечебно заведение"},
        {"OBLAST", kReport, "Област"},
        {"OBSHTINA", kReport, "Община"},
        {"BANK_CODE", kReport, "Банков код"},
        {"ACCOUNT_NUM", kReport, "Сметка N"},
        {"REP_EGN", kReport, "ЕГН"},
        {"SPECIALITY", kReport, "код на специалност"},
        {"MEDZAV_REGNUM", kReport, "Регистрационен номер на лечебно заведение"},
        {"UIN", kReport, "УИН"},
        {"MEDZAV_OWNER", kReport, "Представляващ завед."},
    };
    for (const Case& c : cases) {
        messages.records.clear();
        // Fills in again the field emptied in the previous pass, so that each pass has exactly one
        // field missing and the message can name only that one.
        fillAll();
        // Two blanks instead of an empty text show that a field of blanks counts as not filled. A
        // name that is no QLineEdit is taken for a list, where index -1 means nothing is chosen.
        if (auto* e = page->findChild<QLineEdit*>(c.field)) e->setText("  ");
        else combo(c.field)->setCurrentIndex(-1);
        pressNext();
        // ASSERT rather than EXPECT, because the lines below read the first record.
        ASSERT_EQ(messages.records.size(), 1u) << c.field;
        EXPECT_EQ(messages.records[0].caption, "Внимание!");
        EXPECT_EQ(messages.records[0].text, missing(c.section, c.named)) << c.field;
        EXPECT_TRUE(page->isVisible()) << c.field;
        // The field the message names takes the keyboard, so what is typed next goes into it.
        EXPECT_EQ(page->focusWidget(), page->findChild<QWidget*>(c.field)) << c.field;
    }
    // Both sections incomplete: the doctor's section is named first.
    messages.records.clear();
    // The last pass left MEDZAV_OWNER blank, so the report section already has a gap. With BULSTAT
    // emptied too it has two, and the doctor's field must still be the only one named.
    edit("SECOND_NAME")->clear();
    edit("BULSTAT")->clear();
    pressNext();
    EXPECT_EQ(messages.texts(), QStringList{missing(kPersonal, "Презиме")});
    // Counts cannot be negative, so a sum of 0 means that both tables are empty after all the
    // refusals above.
    EXPECT_EQ(rows("DOCTORS") + rows("REPORTDATA"), 0);
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_FALSE(CommonVar.FirstSetup);
}

TEST_F(PersDataTest, AGeneralPractitionerGoesToTheCountersASpecialistToTheCodeLists)
{
    // One case for each way on: the code chosen in SIMP_ID, the flag expected in CommonVar, the
    // menu item to be opened and the message before it.
    struct Case {
        const char* code;
        bool specialist;
        const char* item;
        QString message;
    } cases[] = {
        {"00", false, "N31",
         "В прозореца, който ще се появи след малко, трябва да въведете номерата на последните издадени документи (амб. "
         "листи и др.). След това програмата сама ще отброява номерата, като започне от номера, който сте въвели."},
        {"09", true, "N8",
         "В прозореца, който ще се появи след малко, трябва да попълните медицинските процедури, които ще извършвате."},
    };
    for (const Case& c : cases) {
        // The first pass sets FirstSetup and SetupSpecialist; they are cleared so that the second
        // pass cannot succeed on old values. The path and the user go with them and are set again
        // as in SetUp().
        ResetCommonVar();
        CommonVar.DbPath = dbPath;
        CommonVar.UserId = 7;
        messages.records.clear();
        opened.clear();
        // The message is read before the next window opens.
        QStringList openedAtMessage;
        // Runs at the moment the message is recorded and copies what was opened by then. An empty
        // copy, followed by one item in opened after next(), proves the order: message first,
        // window second.
        messages.onRecord = [&](const ui::MessageRecord&) { openedAtMessage = opened; };
        // The second pass loads the doctor stored by the first and changes it into a specialist,
        // which is what the row counts after the loop rely on.
        ASSERT_TRUE(page->prepare());
        page->show();
        fillAll(c.code);
        EXPECT_TRUE(page->next()) << c.code;
        ASSERT_EQ(messages.records.size(), 1u) << c.code;
        EXPECT_EQ(messages.records[0].caption, "Внимание!");
        EXPECT_EQ(messages.records[0].text, c.message);
        EXPECT_TRUE(openedAtMessage.isEmpty());
        EXPECT_EQ(opened, QStringList{c.item});
        EXPECT_TRUE(CommonVar.FirstSetup);
        EXPECT_EQ(CommonVar.SetupSpecialist, c.specialist) << c.code;
        EXPECT_FALSE(page->isVisible());
        // The handler refers to a variable local to this pass, so it is removed before that
        // variable goes out of scope.
        messages.onRecord = nullptr;
    }
    // The second run changed the same doctor row.
    EXPECT_EQ(rows("DOCTORS"), 1);
    EXPECT_EQ(rows("REPORTDATA"), 1);
}

TEST_F(PersDataTest, TheThreeRowsAreStoredTogetherAndTheNextLogInFindsTheDoctor)
{
    // A settings column the page does not show, changed meanwhile by another workstation, stays as it is.
    execute("UPDATE COMMONDATA SET PRINT_PREV = 0, OLD_USER = 12");
    // Code "09" is a specialist's, so the join below has a value to find that differs from the
    // default of fillAll().
    fillAll("09");
    edit("OBSERV_TIME_DEL")->setText("15");
    edit("WOMAN_TIME_DEL")->setText("30");
    // The button's id is what gets stored: 2 here is read back as BDLANGUAGE 2 below.
    page->LanguageGroup->button(2)->setChecked(true);
    ASSERT_TRUE(page->next());

    // What the log-in asks for the user's doctor.
    const QVariantMap doctor = test::firstRow(
        dm.SanvoroDB,
        "SELECT D.PROFF_ID, D.FIRST_NAME, D.SECOND_NAME, D.LOC_RZOK, D.HELT_REG, C.DOCT_CODE FROM DOCTORS D "
        "LEFT JOIN CODEDOCTORS C ON D.SIMP_ID = C.DOCT_ID WHERE D.USER_ID = ? ORDER BY D.PROFF_ID",
        {7});
    // Stops here when no row was found, since an empty map would make each check below fail with a
    // misleading empty value.
    ASSERT_FALSE(doctor.isEmpty());
    EXPECT_EQ(doctor["SECOND_NAME"].toString(), "Петров");
    EXPECT_EQ(doctor["LOC_RZOK"].toString(), "16");
    EXPECT_EQ(doctor["HELT_REG"].toString(), "16");
    EXPECT_EQ(doctor["DOCT_CODE"].toString().trimmed(), "09");
    // DOCT_ID in REPORTDATA holds the PROFF_ID of the DOCTORS row. It is not the DOCT_ID of
    // CODEDOCTORS, which the doctor's row keeps in SIMP_ID.
    EXPECT_EQ(peek("SELECT DOCT_ID FROM REPORTDATA").toInt(), doctor["PROFF_ID"].toInt());
    EXPECT_EQ(peek("SELECT BANK_CODE FROM REPORTDATA").toString(), "STSABGSF");
    // The street number is typed as the text "5" and compared as a number.
    EXPECT_EQ(peek("SELECT STREET_NUM FROM REPORTDATA").toInt(), 5);

    EXPECT_EQ(peek("SELECT OBSERV_TIME_DEL FROM COMMONDATA").toInt(), 15);
    // This field was never filled in and must be stored as NULL, not as 0; toInt() would give 0
    // for both, so isNull() is asked.
    EXPECT_TRUE(peek("SELECT SEC_TIME_DEL FROM COMMONDATA").isNull());
    EXPECT_EQ(peek("SELECT WOMAN_TIME_DEL FROM COMMONDATA").toInt(), 30);
    EXPECT_EQ(peek("SELECT BDLANGUAGE FROM COMMONDATA").toInt(), 2);
    EXPECT_EQ(peek("SELECT StopShowWindow FROM COMMONDATA").toInt(), 0);
    EXPECT_EQ(peek("SELECT PRINT_PREV FROM COMMONDATA").toInt(), 0);
    EXPECT_EQ(peek("SELECT OLD_USER FROM COMMONDATA").toInt(), 12);
    // The settings row that was already there is updated and no second one is added beside it.
    EXPECT_EQ(rows("COMMONDATA"), 1);
}

TEST_F(PersDataTest, ADatabaseErrorLeavesNothingOfTheThreeRows)
{
    // The settings row is the last of the three; the database refuses it.
    test::executeImmediate(dm.SanvoroDB,
                           "ALTER TABLE COMMONDATA ADD CONSTRAINT CK_TEST_SPACING CHECK (OBSERV_TIME_DEL < 1000)");
    // Prepared again after the table was altered. The row already stored does not break the new
    // constraint, because a CHECK lets NULL pass.
    ASSERT_TRUE(page->prepare());
    fillAll();
    edit("OBSERV_TIME_DEL")->setText("5000");
    // 5000 breaks the limit of 1000 only when the settings row is written, after the other two
    // rows. Finding both tables empty below therefore shows that the earlier writes were undone
    // with it.
    EXPECT_FALSE(page->next());
    ASSERT_EQ(messages.records.size(), 1u);
    // Only the beginning is compared, which leaves the rest of the message free to vary.
    EXPECT_TRUE(messages.records[0].text.startsWith("Данните не са записани")) << messages.records[0].text.toStdString();
    EXPECT_EQ(rows("DOCTORS"), 0);
    EXPECT_EQ(rows("REPORTDATA"), 0);
    EXPECT_TRUE(peek("SELECT OBSERV_TIME_DEL FROM COMMONDATA").isNull());
    EXPECT_TRUE(page->isVisible());
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_FALSE(CommonVar.FirstSetup);

    // Put right, the same page stores everything once.
    edit("OBSERV_TIME_DEL")->setText("20");
    // There is no prepare() in between: the failed save must leave the page able to store the same
    // input again, giving one row in each table and not two.
    EXPECT_TRUE(page->next());
    EXPECT_EQ(rows("DOCTORS"), 1);
    EXPECT_EQ(rows("REPORTDATA"), 1);
}

TEST_F(PersDataTest, ARowChangedOnAnotherWorkstationIsNotOverwritten)
{
    // SetUp() prepared the page while no doctor was stored, so the row is added here and then
    // loaded by the prepare() below.
    execute("INSERT INTO DOCTORS (PROFF_ID, USER_ID, PROFF_EGN, FIRST_NAME) VALUES (0, 7, '6001010010', 'Мария')");
    ASSERT_TRUE(page->prepare());
    EXPECT_EQ(edit("FIRST_NAME")->text(), "Мария");
    // Comes after the page has loaded the row, so what the page remembers and what is stored now
    // differ.
    execute("UPDATE DOCTORS SET PHONE = '0888 000 000'");
    fillAll();
    // The save must refuse as a whole: the stored name stays although another was typed, no report
    // row appears, and the typed phone "032 123 456" gives way to the stored one.
    EXPECT_FALSE(page->next());
    EXPECT_EQ(messages.texts(), QStringList{FirstRunData::changedElsewhereText()});
    EXPECT_EQ(peek("SELECT FIRST_NAME FROM DOCTORS").toString(), "Мария");
    EXPECT_EQ(rows("REPORTDATA"), 0);
    // The page shows what is stored now.
    EXPECT_EQ(edit("PHONE")->text(), "0888 000 000");
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(PersDataTest, TickingTheBoxStopsThePageFromComingBack)
{
    fillAll();
    box("StopShowWindow")->setChecked(true);
    ASSERT_TRUE(page->next());
    EXPECT_EQ(peek("SELECT StopShowWindow FROM COMMONDATA").toInt(), 1);

    TPersData::showAfterLogin(mainWindow);
    EXPECT_FALSE(page->isVisible());
    // next() had already hidden this page, so its being hidden is not enough; the count of 1 shows
    // that no second page was made either.
    EXPECT_EQ(mainWindow->findChildren<TPersData*>().size(), 1);
}

TEST_F(PersDataTest, ThePageComesBackScrolledToTheTopWhileTheBoxIsNotTicked)
{
    fillAll();
    ASSERT_TRUE(page->next());
    EXPECT_EQ(peek("SELECT StopShowWindow FROM COMMONDATA").toInt(), 0);

    QScrollBar* bar = page->ScrollBox->verticalScrollBar();
    // Without room to scroll the bar would stand at 0 anyway and the check of its value below
    // would prove nothing.
    ASSERT_GT(bar->maximum(), 0);  // the sections are taller than the page
    bar->setValue(bar->maximum());
    // Shows the same window again, now filled from the stored rows: the list reads "ОПЛ", the text
    // that belongs to code "00".
    TPersData::showAfterLogin(mainWindow);
    EXPECT_TRUE(page->isVisible());
    EXPECT_EQ(bar->value(), 0);
    EXPECT_EQ(edit("SECOND_NAME")->text(), "Петров");
    EXPECT_EQ(combo("SIMP_ID")->currentText(), "ОПЛ");
}

TEST_F(PersDataTest, ClosingByTheFrameStoresNothingButTheTickedBox)
{
    fillAll();
    // click() acts like the user and emits clicked(), which setChecked() does not. It matters here
    // because the box has to be stored without next() being called.
    box("StopShowWindow")->click();
    page->close();
    EXPECT_EQ(rows("DOCTORS") + rows("REPORTDATA"), 0);
    EXPECT_TRUE(messages.records.empty());
    EXPECT_TRUE(opened.isEmpty());
    // The doctor's wish holds though the rest of the page was never stored: the page does not come back.
    EXPECT_EQ(peek("SELECT StopShowWindow FROM COMMONDATA").toInt(), 1);
    TPersData::showAfterLogin(mainWindow);
    EXPECT_FALSE(page->isVisible());
}

TEST_F(PersDataTest, TheBoxTakenBackShowsThePageAgainAndTheSaveStillStores)
{
    // The first click stores 1 and the second stores 0, each at once, so the column can be read
    // without a save.
    box("StopShowWindow")->click();
    box("StopShowWindow")->click();
    EXPECT_EQ(peek("SELECT StopShowWindow FROM COMMONDATA").toInt(), 0);
    // The box stored on its own is no stranger's change to the page's own save.
    fillAll();
    // Writes to the settings row after the page has loaded it, which is the situation that makes
    // next() refuse when the change comes from another workstation.
    box("StopShowWindow")->click();
    ASSERT_TRUE(page->next());
    EXPECT_EQ(rows("DOCTORS"), 1);
    EXPECT_EQ(peek("SELECT StopShowWindow FROM COMMONDATA").toInt(), 1);
    TPersData::showAfterLogin(mainWindow);
    EXPECT_FALSE(page->isVisible());
}

TEST_F(PersDataTest, TheCentreBoxesSetTheirOwnColumns)
{
    // All four combinations in turn. The last one follows a pass with both boxes ticked, so it
    // also shows that an unticked box clears a stored 1.
    struct Case {
        bool medical, diagnostic;
    } cases[] = {{true, false}, {false, true}, {true, true}, {false, false}};
    for (const Case& c : cases) {
        // The previous pass stored rows and hid the page, so each pass loads and shows it again.
        ASSERT_TRUE(page->prepare());
        page->show();
        fillAll();
        box("MED_CENTER")->setChecked(c.medical);
        box("DIAG_CONSULT_CENTER")->setChecked(c.diagnostic);
        ASSERT_TRUE(page->next());
        EXPECT_EQ(peek("SELECT MED_CENTER FROM REPORTDATA").toInt(), c.medical ? 1 : 0);
        EXPECT_EQ(peek("SELECT DIAG_CONSULT_CENTER FROM REPORTDATA").toInt(), c.diagnostic ? 1 : 0);
        // This box is never ticked here; a value of 1 would mean that one of the centre boxes
        // writes into the wrong column.
        EXPECT_EQ(peek("SELECT VID_PRACT FROM REPORTDATA").toInt(), 0);
    }
}

TEST_F(PersDataTest, RenderedForALook)
{
    fillAll();
    const QString out = qEnvironmentVariable("QUORVEL_RENDER_DIR");
    // Pictures are made only on request. GTEST_SKIP() returns from the test, so nothing below runs
    // without a folder to write to.
    if (out.isEmpty()) GTEST_SKIP() << "QUORVEL_RENDER_DIR not set";
    page->grab().save(out + "/PersData-top.png");
    // Half of the maximum shows the middle of the sections; the full maximum further down shows
    // their end.
    page->ScrollBox->verticalScrollBar()->setValue(page->ScrollBox->verticalScrollBar()->maximum() / 2);
    page->grab().save(out + "/PersData-middle.png");
    page->ScrollBox->verticalScrollBar()->setValue(page->ScrollBox->verticalScrollBar()->maximum());
    page->grab().save(out + "/PersData-bottom.png");
}

// The page takes the keyboard in the first name, and Tab goes down each column of a section and then to the next
// column, as the page reads: a typed name never lands in a choice box.
TEST_F(PersDataTest, TheKeyboardStartsInTheFirstNameAndTabFollowsThePage)
{
    // Closed first, so that the page is really shown anew and has to place the keyboard itself.
    page->close();
    TPersData::showAfterLogin(mainWindow);
    // The window system gives the focus some time after show(), so it is waited for rather than
    // read at once.
    ASSERT_TRUE(test::waitUntil([&] { return QApplication::focusWidget() == edit("FIRST_NAME"); }, test::kSlowMachineMs))
        << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "nothing");

    QWidget* section = page->findChild<QWidget*>(QStringLiteral("DoctorSection"));
    ASSERT_NE(section, nullptr);
    std::vector<QWidget*> path;
    // Follows the focus from field to field until Tab leaves the section. The limit of 40 ends the
    // loop if Tab only goes round inside it.
    for (QWidget* w = QApplication::focusWidget(); w && section->isAncestorOf(w) && path.size() < 40;
         w = QApplication::focusWidget()) {
        path.push_back(w);
        QTest::keyClick(w, Qt::Key_Tab);
    }
    // The section's fields as the page shows them: by column, then from the top.
    std::vector<QWidget*> shown;
    // Keeps text fields and lists only. A widget with a focus proxy hands the keyboard to another
    // one, as the text field inside an editable list does, so Tab never stops on it.
    for (QWidget* w : section->findChildren<QWidget*>())
        if ((qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w)) && !w->focusProxy()) shown.push_back(w);
    // Positions are taken relative to the section, so that fields lying in different inner widgets
    // can be compared.
    const auto at = [section](const QWidget* w) { return w->mapTo(section, QPoint(0, 0)); };
    // Fields with the same left edge form a column, so those in one column must start at exactly
    // the same x. Fields at (10, 50), (200, 20) and (10, 80) are ordered as (10, 50), (10, 80),
    // (200, 20).
    std::sort(shown.begin(), shown.end(), [&](const QWidget* a, const QWidget* b) {
        return at(a).x() != at(b).x() ? at(a).x() < at(b).x() : at(a).y() < at(b).y();
    });
    // Comparing names instead of pointers makes a failure print the two paths in readable form.
    const auto names = [](const std::vector<QWidget*>& ws) {
        QStringList out;
        for (const QWidget* w : ws) out << w->objectName();
        return out;
    };
    EXPECT_EQ(names(path), names(shown));
    // From the section's last field Tab goes on to the next section's first.
    EXPECT_TRUE(page->findChild<QWidget*>(QStringLiteral("ReportSection"))->isAncestorOf(QApplication::focusWidget()));
}
