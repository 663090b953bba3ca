// The dispensary register's editor on a fresh main database: the grid of every entry with the edit group following
// it, the search by personal number, "Добави", "Запис" with its two warnings, "x", "Премахни" with its question,
// bad input and another workstation's change; and an examination window that keeps its unsaved sheet while the
// editor is shown and refreshed.
#include <gtest/gtest.h>

#include <QDateEdit>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTableView>

#include "RegisterFixture.h"
#include "shell/MainForm.h"

using namespace quorvel;
using namespace quorvel::test;

namespace {

class RegDispansTest : public RegisterTest {
protected:
    void SetUp() override
    {
        RegisterTest::SetUp();
        execute("INSERT INTO MKB_CODE (MKB_ID, MKB_CODE, ACTIVE_MKB) VALUES (21, 'I10', 'Д')");
        execute("INSERT INTO MKB_CODE (MKB_ID, MKB_CODE, ACTIVE_MKB) VALUES (22, 'E11.9', 'Д')");
        execute("INSERT INTO MKB_CODE (MKB_ID, MKB_CODE, ACTIVE_MKB) VALUES (23, 'J45.0', 'Н')");
        patient(50, "8512151234", "ИВАН");
        patient(51, "7003031111", "МАРИЯ");
        patient(52, "8501019999", "ПЕТЪР");
    }
    // Three patients' entries: two of the first (one with the deactivated code), one ended.
    void seedEntries()
    {
        first = entry(50, 21, 1, QDate(2024, 2, 1), {}, {}, 22);
        entry(51, 22, 2, QDate(2024, 3, 1), QDate(2025, 1, 5), QStringLiteral("Други"));
        entry(52, 23, 3, QDate(2024, 4, 1));
        entry(99, 21, 4, QDate(2024, 5, 1));  // a patient row that is gone: not shown
    }
    void show() { editor->open(); }
    QVariant stored(const char* column, int id)
    {
        return peek(QStringLiteral("SELECT %1 FROM DISP_PATIENTS WHERE DISP_ID = ?").arg(QLatin1String(column)), {id});
    }
    int first = 0;
};

TEST_F(RegDispansTest, TheGridListsEveryEntryAndTheEditGroupFollowsIt)
{
    seedEntries();
    editor->DateTimePicker1->setDate(QDate(2020, 1, 1));
    show();
    EXPECT_TRUE(editor->isEnabled());
    EXPECT_EQ(editor->DateTimePicker1->date(), QDate::currentDate());
    EXPECT_EQ(editor->DateTimePicker2->date(), QDate::currentDate());
    ASSERT_EQ(editor->DispQu->rowCount(), 3);
    QStringList titles;
    for (int c = 0; c < editor->DispQu->columnCount(); ++c)
        titles << editor->DispQu->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
    EXPECT_EQ(titles, (QStringList{"№ на дисп. досие", "ЕГН / ЛНЧ", "Име", "Презиме", "Фамилия", "МКБ", "N на амб. лист",
                                   "Дата на включване", "Дата на прекратяване", "Основание за прекратяване"}));
    EXPECT_EQ(cell(1, 8), "05.01.2025");
    EXPECT_EQ(cell(1, 9), "Други");
    EXPECT_EQ(cell(2, 5), "J45.0");  // a deactivated code still shows in the grid

    // The first row is current; the edit group shows it.
    EXPECT_EQ(editor->currentRow(), 0);
    EXPECT_EQ(editor->DBEdit1->text(), "1");
    EXPECT_EQ(editor->DBLookupComboBox1->currentText(), "I10");
    EXPECT_EQ(editor->DBLookupComboBox2->currentText(), "E11.9");
    EXPECT_EQ(editor->DBEdit2->text(), "01.02.2024");
    EXPECT_EQ(editor->DBEdit4->text(), "100");
    // The lookups offer active codes only; the reasons are the register's own, then the empty one.
    EXPECT_EQ(editor->DBLookupComboBox1->findText("J45.0"), -1);
    QStringList reasons;
    for (int i = 0; i < editor->DBComboBox1->count(); ++i) reasons << editor->DBComboBox1->itemText(i);
    EXPECT_EQ(reasons, (QStringList{"Оздравяване ", "Навършване на 18г.", "Летален изход",
                                    "Изтичане срока на диспансеризация",
                                    "Преминаване на диспансерно наблюдение от друг ИМП ", "Служебно изключване",
                                    "Други", ""}));
    EXPECT_TRUE(editor->BitBtn6->isEnabled() && editor->BitBtn8->isEnabled());
    EXPECT_FALSE(editor->findChild<QLabel*>("ExportLabel")->isVisible());

    // The entry with the deactivated code: an empty box, and a change elsewhere in the row keeps the code.
    editor->DBGrid1->setCurrentIndex(editor->DispQu->index(2, 0));
    EXPECT_EQ(editor->DBLookupComboBox1->currentText(), "");
    const int third = editor->DispQu->entries()[2].value("DISP_ID").toInt();
    editor->DBEdit4->setText("777");
    editor->BitBtn3->click();
    EXPECT_EQ(stored("DISP_AMB_LIST", third).toInt(), 777);
    EXPECT_EQ(stored("MKB_ID", third).toInt(), 23);
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(" / ").toStdString();

    // Closing only hides and disables it; the menu command shows it again.
    editor->close();
    EXPECT_FALSE(editor->isEnabled());
    ASSERT_TRUE(mainmenu::hasOpener("N69") && mainmenu::hasOpener("N70"));
}

TEST_F(RegDispansTest, SearchByTheBeginningOfThePersonalNumber)
{
    seedEntries();
    show();
    struct Step {
        const char* button;
        const char* typed;
        const char* shown;    // ЕГН of the current row afterwards
        const char* message;  // "" for none
    };
    const Step steps[] = {
        {"BitBtn9", "85", "8512151234", ""},
        {"BitBtn13", "85", "8501019999", ""},
        {"BitBtn13", "85", "8501019999", "Избраното ЕГН не се среща повече!"},
        {"BitBtn9", "7003", "7003031111", ""},
        {"BitBtn9", "99", "7003031111", "Избраното ЕГН не се среща!"},
        {"BitBtn9", "85", "8512151234", ""},
        {"BitBtn13", "7003", "7003031111", ""},
        {"BitBtn13", "7003", "8501019999", "Избраното ЕГН не се среща повече!"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(std::string(s.button) + " " + s.typed);
        messages.records.clear();
        editor->Edit1->setText(QString::fromUtf8(s.typed));
        child<QPushButton>(editor, s.button)->click();
        EXPECT_EQ(shownEgn(), QString::fromUtf8(s.shown));
        EXPECT_EQ(editor->DBEdit2->text(), cell(editor->currentRow(), 7));  // the edit group follows
        if (*s.message) {
            ASSERT_EQ(messages.records.size(), 1u);
            EXPECT_EQ(messages.records[0].text, QString::fromUtf8(s.message));
            EXPECT_EQ(messages.records[0].caption, "Внимание");
        } else {
            EXPECT_TRUE(messages.records.empty());
        }
    }
}

// "Добави" copies the chosen entry, shows the copy and says what to do with it. On an empty grid, or with another
// patient's number typed in "ЕГН" (a registered patient not in the register, say), it adds nothing and says why.
TEST_F(RegDispansTest, AddCopiesTheEntryAndOtherwiseSaysWhyItAddsNothing)
{
    const QString explained = QStringLiteral(
        "„Добави“ добавя нов запис за пациента на избрания ред, за още едно негово заболяване. Пациент, който още не е в "
        "регистъра, се включва в него от прегледа си, отбелязан като диспансерен, или от списъка на РЗОК („Служебни "
        "данни“ / „Поставяне на диспансерен регистър“).");
    show();
    editor->BitBtn7->click();
    EXPECT_EQ(peek("SELECT COUNT(*) FROM DISP_PATIENTS").toInt(), 0);
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Няма избран запис в регистъра. ") + explained});
    messages.records.clear();
    editor->BitBtn2->click();  // "Премахни" without a row
    ASSERT_EQ(messages.records.size(), 1u);
    EXPECT_EQ(messages.records[0].text, "Няма избран пациент!");
    EXPECT_EQ(messages.records[0].caption, "Внимание");

    seedEntries();
    patient(53, "9001011234", "ГЕОРГИ");  // registered with the practice, not in the register
    editor->BitBtn1->click();  // "Обнови"
    ASSERT_EQ(editor->DispQu->rowCount(), 3);
    messages.records.clear();
    editor->Edit1->setText("9001011234");
    editor->BitBtn7->click();
    EXPECT_EQ(peek("SELECT COUNT(*) FROM DISP_PATIENTS").toInt(), 4) << "an entry added for another patient";
    ASSERT_EQ(messages.records.size(), 1u);
    EXPECT_TRUE(messages.records[0].text.startsWith(
        QStringLiteral("В полето „ЕГН“ е въведено 9001011234, а избраният запис е на пациент с ЕГН %1.")
            .arg(cell(editor->currentRow(), 1))))
        << messages.records[0].text.toStdString();
    EXPECT_TRUE(messages.records[0].text.endsWith(explained));

    // The row of the typed number (or none typed): the copy, shown in the edit group.
    editor->Edit1->setText("8512151234");
    editor->BitBtn9->click();  // "^"
    messages.records.clear();
    editor->BitBtn7->click();
    ASSERT_EQ(editor->DispQu->rowCount(), 4);
    const int copy = peek("SELECT MAX(DISP_ID) FROM DISP_PATIENTS").toInt();
    EXPECT_NE(copy, first);
    EXPECT_EQ(editor->DispQu->entries()[size_t(editor->currentRow())].value("DISP_ID").toInt(), copy);
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Добавен е нов запис за пациента с ЕГН 8512151234 със същото "
                                                           "досие и дата на включване. Изберете заболяването му в „МКБ“ "
                                                           "и натиснете „Запис“.")});
    EXPECT_EQ(stored("DISP_FAIL_NUM", copy).toInt(), 1);
    EXPECT_EQ(stored("MKB_ID", copy).toInt(), 21);
    EXPECT_EQ(stored("PATH_ID", copy).toInt(), 50);
    EXPECT_EQ(stored("BEGDATE", copy).toDate(), QDate(2024, 2, 1));
    for (const char* empty : {"MKB_ID2", "DISP_AMB_LIST", "ENDDATE", "REASON"}) EXPECT_TRUE(stored(empty, copy).isNull()) << empty;
}

TEST_F(RegDispansTest, SaveWarnsOfAMissingDateOrReasonAndStoresTheRowAnyway)
{
    seedEntries();
    show();
    struct Case {
        const char* end;
        const char* reason;
        const char* message;
    };
    const Case cases[] = {
        {"10.03.2026", "", "Липсва причина за прекратяване на диспансеризацията!"},
        {"", "Летален изход", "Липсва дата на прекратяване на диспансеризацията!"},
        {"11.03.2026", "Оздравяване ", ""},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.end) + "/" + c.reason);
        messages.records.clear();
        editor->DBEdit3->setText(QString::fromUtf8(c.end));
        editor->DBComboBox1->setEditText(QString::fromUtf8(c.reason));
        editor->BitBtn3->click();
        EXPECT_EQ(messages.texts(), *c.message ? QStringList{QString::fromUtf8(c.message)} : QStringList{});
        for (const auto& r : messages.records) EXPECT_EQ(r.caption, "Внимание!");
        EXPECT_EQ(stored("ENDDATE", first).toDate(), QDate::fromString(QString::fromUtf8(c.end), "dd.MM.yyyy"));
        EXPECT_EQ(stored("REASON", first).toString(), QString::fromUtf8(c.reason));
        EXPECT_EQ(editor->currentRow(), 0);  // the refresh reopens at the first row
    }

    // "x" empties the second diagnosis; "Запис" stores it.
    editor->BitBtn12->click();
    editor->BitBtn3->click();
    EXPECT_TRUE(stored("MKB_ID2", first).isNull());
    EXPECT_EQ(stored("MKB_ID", first).toInt(), 21);

    // A text that is no date, or a dossier number that is no number: a message, nothing stored, the text stays.
    messages.records.clear();
    editor->DBEdit2->setText("31.02.2024");
    editor->BitBtn3->click();
    ASSERT_EQ(messages.records.size(), 1u);
    EXPECT_TRUE(messages.records[0].text.contains("31.02.2024"));
    EXPECT_EQ(stored("BEGDATE", first).toDate(), QDate(2024, 2, 1));
    EXPECT_EQ(editor->DBEdit2->text(), "31.02.2024");
    {
        // The short way of typing a date is a date.
        const test::ProgramLocale bulgarian;
        messages.records.clear();
        editor->DBEdit2->setText("5.2.2024");
        editor->BitBtn3->click();
        EXPECT_TRUE(messages.records.empty()) << messages.texts().join('|').toStdString();
        EXPECT_EQ(stored("BEGDATE", first).toDate(), QDate(2024, 2, 5));
    }
    editor->DBEdit2->setText("01.02.2024");
    editor->DBEdit1->setText("1a");
    messages.records.clear();
    editor->BitBtn3->click();
    ASSERT_EQ(messages.records.size(), 1u);
    EXPECT_EQ(stored("DISP_FAIL_NUM", first).toInt(), 1);
}

TEST_F(RegDispansTest, AnotherWorkstationsChangeIsNeverOverwrittenUnseen)
{
    seedEntries();
    show();
    execute("UPDATE DISP_PATIENTS SET DISP_AMB_LIST = 555 WHERE DISP_ID = ?", {first});
    editor->DBEdit1->setText("9");
    editor->BitBtn3->click();
    ASSERT_EQ(messages.records.size(), 1u);
    EXPECT_TRUE(messages.records[0].text.contains("друга работна станция"));
    EXPECT_EQ(stored("DISP_FAIL_NUM", first).toInt(), 1);
    EXPECT_EQ(stored("DISP_AMB_LIST", first).toInt(), 555);
    EXPECT_EQ(editor->DBEdit1->text(), "9");  // the doctor's change stays in front of him

    // Pressed again, knowingly: his change goes over the row as now stored.
    editor->BitBtn3->click();
    EXPECT_EQ(stored("DISP_FAIL_NUM", first).toInt(), 9);
}

TEST_F(RegDispansTest, RemoveAsksFirstAndLeavesThePatientFlag)
{
    first = entry(50, 21, 1, QDate(2024, 2, 1));
    show();
    messages.answers = {false};
    editor->BitBtn2->click();
    ASSERT_EQ(messages.records.size(), 1u);
    EXPECT_EQ(messages.records[0].kind, ui::MessageRecord::Kind::Question);
    EXPECT_EQ(peek("SELECT COUNT(*) FROM DISP_PATIENTS").toInt(), 1);

    messages.answers = {true};
    editor->BitBtn2->click();
    EXPECT_EQ(peek("SELECT COUNT(*) FROM DISP_PATIENTS").toInt(), 0);
    EXPECT_EQ(editor->DispQu->rowCount(), 0);
    EXPECT_EQ(peek("SELECT DISPANS FROM PATIENT WHERE PATIENT_ID = 50").toInt(), 1);
}

TEST_F(RegDispansTest, MovingToAnotherRowAsksAboutAnUnsavedChange)
{
    seedEntries();
    show();
    editor->DBEdit4->setText("321");
    messages.answers = {false};
    editor->DBGrid1->setCurrentIndex(editor->DispQu->index(1, 0));
    EXPECT_EQ(messages.records.size(), 1u);
    EXPECT_EQ(editor->currentRow(), 1);
    EXPECT_EQ(stored("DISP_AMB_LIST", first).toInt(), 100);

    editor->DBEdit4->setText("322");
    messages.answers = {true};
    editor->DBGrid1->setCurrentIndex(editor->DispQu->index(2, 0));
    EXPECT_EQ(shownEgn(), "8501019999");
    EXPECT_EQ(peek("SELECT COUNT(*) FROM DISP_PATIENTS WHERE DISP_AMB_LIST = 322").toInt(), 1);
}

TEST_F(RegDispansTest, AnExaminationWindowKeepsItsUnsavedSheetWhileTheEditorIsShownAndRefreshed)
{
    seedPracticeWithPatient(QStringLiteral("8909091234"));
    seedEntries();
    TMDIChild* w = TMDIChild::CreateExamWindow(nullptr, &dm);
    typeInto(child<QLineEdit>(w, "Edit1"), QStringLiteral("8909091234"));
    child<QPlainTextEdit>(w, "DBMemo1")->setPlainText(QStringLiteral("Недовършена анамнеза"));
    const bool patientTranActive = dm.PatientTran.isActive();
    const db::Table::State state = w->AmbList.state();

    show();
    editor->BitBtn1->click();
    editor->DBEdit4->setText("1000");
    editor->BitBtn3->click();

    EXPECT_TRUE(dm.SanvoroDB.isConnected());
    EXPECT_EQ(dm.PatientTran.isActive(), patientTranActive);
    EXPECT_EQ(w->AmbList.state(), state);
    EXPECT_EQ(child<QPlainTextEdit>(w, "DBMemo1")->toPlainText(), "Недовършена анамнеза");
    EXPECT_EQ(w->fieldValue("PATIENT_ID").toInt(), 40);
    EXPECT_EQ(stored("DISP_AMB_LIST", first).toInt(), 1000);
    // The sheet is still there to be saved.
    child<QPlainTextEdit>(w, "DBMemo2")->setPlainText(QStringLiteral("Добро"));
    auto* lead = child<QComboBox>(w, "DBLookupComboBox14");
    lead->setCurrentIndex(lead->findText(QStringLiteral("J06.9")));
    child<QPushButton>(w, "BitBtn1")->click();
    EXPECT_GT(w->sheetId(), 0);
}

}  // namespace

namespace {

// Both menu commands show the one editor made at start, only while no examination is open.
TEST_F(RegDispansTest, TheMenuCommandsShowTheEditorOnlyWhileNoDocumentIsOpen)
{
    seedEntries();
    auto main = std::make_unique<TMainForm>();
    mainmenu::setMainWindow(main.get());
    for (const char* item : {"N69", "N70"}) {
        SCOPED_TRACE(item);
        EXPECT_TRUE(mainmenu::run(QString::fromLatin1(item)));
        EXPECT_TRUE(editor->isVisible());
        EXPECT_TRUE(editor->isEnabled());
        EXPECT_EQ(editor->DispQu->rowCount(), 3);
        editor->close();
        EXPECT_FALSE(editor->isEnabled());
    }
    TMDIChild::CreateExamWindow(main->workspace(), &dm);
    EXPECT_FALSE(mainmenu::run(QStringLiteral("N69")));
    EXPECT_EQ(messages.texts(), QStringList{"Затворете всички документи!"});
    EXPECT_FALSE(editor->isVisible());
    mainmenu::setMainWindow(nullptr);
}

}  // namespace
