// The sheet-search windows offscreen: the menu command's reset, a search and the reopening of a found sheet, the
// list of another report shown in the window, and the word search.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDateEdit>
#include <QDir>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>

#include "examination/ExamFixture.h"
#include "examination/RecordSearchWindow.h"
#include "examination/WordSearchWindow.h"
#include "shell/MainMenu.h"

using namespace quorvel;
using namespace quorvel::test;

namespace {

// Drives the sheet-search windows through their child widgets, found by object name, and checks
// the results in the grid's model, the recorded messages, CommonVar and the editors that open.
// SetUp seeds a practice with one patient and sets the active period, sheet() adds rows for the
// searches to find, and window() hands every caller the same lazily built TSpravki. The tests end
// either in a reopened sheet, a printed form or a closed window. TearDown removes the windows
// before the base fixture goes, since they were built on its dm.
class RecordSearchWindowTest : public ExamWindowTestBase {
protected:
    void SetUp() override
    {
        ExamWindowTestBase::SetUp();
        seedPracticeWithPatient("8512151234");
        // sheet() stores this same value in each row it inserts, so the period has to be set
        // before a test adds sheets.
        CommonVar.ActivePeriodId = peek("SELECT MIN(PERIOD_ID) FROM PERIODS").toInt();
        registerRecordSearch();
    }
    void TearDown() override
    {
        mainmenu::resetOpeners();
        // A window handed to FormRegistry is left to it; deleting it here as well would free it
        // twice. The QPointer is null if no test asked for the window, and deleting null does
        // nothing.
        if (!registryOwns_) delete spravki_.data();
        // Catches a word-search window whose test stopped before its close button had removed it.
        // topLevelWidgets() returns a list of its own, so deleting inside the loop does not
        // disturb the iteration.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == "WordSpravFormWind") delete w;
        ExamWindowTestBase::TearDown();
    }
    // The row goes in with id 0 and RETURNING gives back the id it was really stored under, which
    // the tests need to look up the editor. Doctor 3 and patient 40 are fixed.
    int sheet(int number, const QDate& day, const char* therapy = "аспирин")
    {
        return execute("INSERT INTO AMBULATLIST (AMBULLIST_ID, DOC_ID, PATIENT_ID, AMBULATLIST_NUM, OBSERV_DATA, "
                       "OBSERV_TIME, PERIOD_ID, LEAD_MKB, TERAPY, LKK_NUM) VALUES (0, 3, 40, ?, ?, '10:30:00', ?, 11, ?, "
                       "5) RETURNING AMBULLIST_ID",
                       {number, day, CommonVar.ActivePeriodId, QString::fromUtf8(therapy)})
            .toInt();
    }
    // Builds the window on the first call and returns the same one afterwards, so the registry's
    // factory and the test body work on one object.
    TSpravki* window()
    {
        if (!spravki_) spravki_ = new TSpravki(&dm);
        return spravki_;
    }
    // ASSERT_NE cannot be used in a function that returns a value, so a child that is absent or of
    // another type is recorded with its name and null is returned.
    template <class T>
    T* in(QWidget* w, const char* name)
    {
        T* c = w->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(c, nullptr) << name;
        return c;
    }
    QPointer<TSpravki> spravki_;
    bool registryOwns_ = false;
};

}  // namespace

TEST_F(RecordSearchWindowTest, TheMenuCommandResetsTheConditionsAndASearchListsAndReopensASheet)
{
    const int older = sheet(41, QDate(2025, 3, 2));
    const int newer = sheet(42, QDate(2025, 3, 9));
    // Set before the factory is registered, so that TearDown leaves the window alone even if a
    // later ASSERT ends the test early.
    registryOwns_ = true;
    FormRegistry::instance().registerFactory("Spravki", [this] { return window(); });
    FormRegistry::instance().createRow(6);
    TSpravki* w = window();
    EXPECT_TRUE(in<QCheckBox>(w, "CheckBox10")->isChecked());  // "Лист N:"
    EXPECT_TRUE(in<QCheckBox>(w, "CheckBox11")->isChecked());  // "Дата"

    // The conditions are dirtied first; otherwise the checks after the command would pass without
    // any reset having happened.
    in<QLineEdit>(w, "Edit1")->setText("ИВАН");
    in<QRadioButton>(w, "RadioButton2")->click();
    in<QCheckBox>(w, "CheckBox1")->setChecked(true);
    ASSERT_TRUE(mainmenu::run("N13"));
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(in<QLineEdit>(w, "Edit1")->text().isEmpty());
    EXPECT_FALSE(in<QRadioButton>(w, "RadioButton2")->isChecked());
    EXPECT_FALSE(in<QDateEdit>(w, "DateTimePicker2")->isEnabled());
    EXPECT_FALSE(in<QCheckBox>(w, "CheckBox1")->isChecked());
    EXPECT_TRUE(in<QCheckBox>(w, "CheckBox10")->isChecked());  // the output columns stay as they were

    // One wrong character empties the whole field instead of leaving "4", so the number adds no
    // condition to the search below.
    in<QLineEdit>(w, "Edit5")->setText("4x");
    EXPECT_TRUE(in<QLineEdit>(w, "Edit5")->text().isEmpty());
    in<QLineEdit>(w, "Edit4")->setText("8512151234");
    in<QCheckBox>(w, "CheckBox16")->setChecked(true);  // "Пациент - Фамилия"
    in<QPushButton>(w, "BitBtn1")->click();
    QTableView* grid = in<QTableView>(w, "DBGrid1");
    ASSERT_EQ(grid->model()->rowCount(), 2);
    // Two columns were ticked from the start and CheckBox16 adds the third, which therefore has
    // index 2.
    ASSERT_EQ(grid->model()->columnCount(), 3);
    EXPECT_EQ(grid->model()->headerData(2, Qt::Horizontal).toString(), "Пациент-Фамилия");
    EXPECT_EQ(grid->model()->index(0, 0).data().toString(), "42");
    EXPECT_EQ(grid->model()->index(0, 1).data().toString(), "09.03.2025");
    EXPECT_EQ(CommonVar.GenReportCount, 2);
    // Each condition's words bring their own separator, hence the two spaces before the comma.
    EXPECT_EQ(w->ConditionsText, "Условия:  ,ЕГН на пациента = 8512151234");
    // A picture of the window is saved only when the environment variable names a directory.
    const QString shots = qEnvironmentVariable("QUORVEL_SHOT_DIR");
    if (!shots.isEmpty()) w->grab().save(QDir(shots).filePath("Spravki.png"));

    // The second run of the command starts from fresh conditions again.
    ASSERT_TRUE(mainmenu::run("N13"));
    EXPECT_TRUE(in<QLineEdit>(w, "Edit4")->text().isEmpty());
    EXPECT_TRUE(w->isVisible());

    // The next editor takes its name from this counter, so 7 gives "AmbEdit7" and the counter then
    // moves to 8.
    CommonVar.ExamCounter = 7;
    // Row 1 is sheet 41, the older one. The rows found earlier are still in the grid although the
    // command has cleared the conditions.
    emit grid->doubleClicked(grid->model()->index(1, 0));
    EXPECT_FALSE(w->isVisible());
    TMDIChild* exam = TMDIChild::windowForSheet(older);
    ASSERT_NE(exam, nullptr);
    EXPECT_EQ(exam->objectName(), "AmbEdit7");
    EXPECT_EQ(exam->windowTitle(), "Амбулаторен лист - редакция");
    EXPECT_EQ(in<QLineEdit>(exam, "Edit1")->text(), "8512151234");
    EXPECT_EQ(in<QLineEdit>(exam, "Edit4")->text(), "ИВАНОВ");
    EXPECT_EQ(in<QDateEdit>(exam, "DateTimePicker1")->date(), QDate(2025, 3, 2));
    EXPECT_TRUE(in<QCheckBox>(exam, "CheckBox6")->isChecked());
    EXPECT_TRUE(exam->UserInputReady);

    // The same row again brings the open editor forward; no second one.
    w->show();
    emit grid->doubleClicked(grid->model()->index(1, 0));
    EXPECT_EQ(TMDIChild::windowForSheet(older), exam);
    // Still 8 after the second double click, which shows that no further editor was numbered.
    EXPECT_EQ(CommonVar.ExamCounter, 8);
    EXPECT_EQ(TMDIChild::windowForSheet(newer), nullptr);
}

TEST_F(RecordSearchWindowTest, WithoutOutputColumnsTheSearchWarnsAndShowsNothing)
{
    sheet(41, QDate(2025, 3, 2));
    TSpravki* w = window();
    in<QPushButton>(w, "BitBtn1")->click();
    ASSERT_EQ(w->result().rows.size(), 1u);
    // This button clears the output columns, so the same search that has just found one row now
    // warns instead, and the grid is emptied rather than left with the old row.
    in<QPushButton>(w, "BitBtn5")->click();
    in<QPushButton>(w, "BitBtn1")->click();
    EXPECT_EQ(messages.texts(), QStringList{"Не са избрани извежданите колони!"});
    EXPECT_EQ(messages.records.back().caption, "Внимание");
    EXPECT_EQ(in<QTableView>(w, "DBGrid1")->model()->rowCount(), 0);
}

TEST_F(RecordSearchWindowTest, AnotherReportsListIsShownPrintedAndReopenedThroughTheWindow)
{
    const int id = sheet(41, QDate(2025, 3, 2));
    sheet(42, QDate(2025, 3, 3));
    TSpravki* w = window();
    recordsearch::Statement list;
    // AMBULLIST_ID is selected but not listed in the columns: the grid does not show it, yet the
    // row must still lead back to its sheet.
    list.sql = "SELECT AMBULLIST_ID, AMBULATLIST_NUM, TERAPY FROM AMBULATLIST WHERE AMBULATLIST_NUM = ?";
    list.params = {41};
    list.columns = {{"AMBULATLIST_NUM", "Номер"}, {"TERAPY", "Терапия"}};
    list.conditionsText = "Условия: месец март";
    list.title = "Медицински направления";
    w->showList(list);
    EXPECT_FALSE(in<QGroupBox>(w, "GroupBox1")->isEnabled());
    EXPECT_FALSE(in<QGroupBox>(w, "GroupBox2")->isEnabled());
    EXPECT_FALSE(in<QPushButton>(w, "BitBtn1")->isEnabled());
    EXPECT_EQ(CommonVar.GenReportCount, 1);
    EXPECT_EQ(CommonVar.GenReportTitle, "Медицински направления");

    // The total stands at the end of the list, so the last page is the one read.
    const report::ReportForm form = w->printForm();
    QStringList texts;
    for (const auto& e : form.elements(form.pageCount() - 1)) texts << e.text;
    EXPECT_TRUE(texts.contains("Медицински направления"));
    EXPECT_TRUE(texts.contains("Условия: месец март"));
    EXPECT_TRUE(texts.contains("Терапия"));
    EXPECT_TRUE(texts.contains("аспирин"));
    EXPECT_TRUE(texts.contains("Общ брой : 1"));

    w->reopenRow(0);
    EXPECT_NE(TMDIChild::windowForSheet(id), nullptr);
    // Going back to searching has to undo what showList() switched off, or the window would stay
    // locked to the other report.
    w->openForSearch();
    EXPECT_TRUE(in<QPushButton>(w, "BitBtn1")->isEnabled());
    EXPECT_TRUE(in<QGroupBox>(w, "GroupBox1")->isEnabled());
}

TEST_F(RecordSearchWindowTest, TheWordSearchWindowCountsListsAndCloses)
{
    // Both sheets are dated today because the test leaves the window's own date range as it is.
    sheet(41, QDate::currentDate(), "Аспирин 500");
    sheet(42, QDate::currentDate(), "витамин");
    auto* w = new TWordSpravForm(&dm);
    w->setObjectName("WordSpravFormWind");
    w->show();
    in<QPushButton>(w, "BitBtn1")->click();
    EXPECT_EQ(messages.texts(),
              QStringList{"Не сте въвели дума която да бъде търсена в амбулаторния лист!"});
    EXPECT_EQ(messages.records.back().caption, "Внимание!");
    EXPECT_EQ(in<QLineEdit>(w, "Edit2")->text(), "0");
    in<QLineEdit>(w, "Edit1")->setText("аспирин");
    in<QPushButton>(w, "BitBtn1")->click();
    EXPECT_EQ(in<QLineEdit>(w, "Edit2")->text(), "1");
    EXPECT_EQ(in<QTableView>(w, "DBGrid1")->model()->index(0, 0).data().toString(), "41");
    EXPECT_EQ(w->printForm().elements(0).front().text, "41 - Аспирин 500");
    // The close button only schedules the deletion. No event loop runs here, so the deferred
    // delete is delivered by hand before the pointer is checked.
    QPointer<TWordSpravForm> alive(w);
    in<QPushButton>(w, "BitBtn3")->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alive.isNull());
}
