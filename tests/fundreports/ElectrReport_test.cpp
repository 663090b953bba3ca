// The window "Електронен отчет" as the doctor uses it: the month, "Отчет", the file dialog, the board, and the
// menu commands that show the window.

#include <optional>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QPushButton>

#include "fundreports/ReportsMainWindow.h"
#include "fundreports/ElectrReport.h"
#include "fundreports/Registration.h"
#include "fundreports/ReportFixture.h"
#include "shell/FormRegistry.h"
#include "shell/MainForm.h"
#include "shell/MainMenu.h"

namespace quorvel::test {
namespace {

using fundreports::TElectrReport;
using fundreports::TMsgBoard;

// The name the tests expect the window to propose for March 2026: its last six digits are
// CurrentYear 2026 and month 03. Tests that report on another month or year need another name.
const QString kName = QStringLiteral("AL_2300000001_0123456789_00_202603.xml");

// Runs the real window against the test database with only the file dialog replaced. A test seeds
// rows, picks a month and clicks the button, then compares the board's lists, the files left in
// the folder and the recorded messages.
class ElectrReportWindow : public ReportTest {
protected:
    void SetUp() override
    {
        ReportTest::SetUp();
        CommonVar.CurrentYear = 2026;
        window.setDatabase(&dm.SanvoroDB);
        window.setBoard(&board);
        // Takes the place of the file dialog. Each proposed name is kept, so an empty proposals
        // list proves that a run stopped before asking for a file.
        window.chooseReportFile = [this](const QString& proposed) {
            proposals << proposed;
            // The red notice is up while the run works.
            labelShownDuringRun = window.Label6->isVisibleTo(&window);
            // The test is for null, not for empty: isEmpty() would also replace the cancelled
            // answer with the proposed name, and no test could cancel.
            return answer.isNull() ? QDir(folder).filePath(proposed) : answer;
        };
        // The window has to be on screen, because isVisible() on a child such as Label6 is false
        // while its parent is hidden, and the checks that the notice stays up would fail.
        window.show();
    }
    // Sets the text as if typed, so a test can enter a month that is not in the list;
    // setCurrentIndex could only pick an existing one.
    void chooseMonth(const QString& text) { window.ComboBox1->setEditText(text); }
    void run() { window.BitBtn4->click(); }
    QStringList list(const QPlainTextEdit* memo) const { return TMsgBoard::lines(memo); }
    QString closing(int n) const { return QStringLiteral("Обработката е приключила! Брой листи: %1").arg(n); }

    // Declared before the window, which is given its address in SetUp. Members are destroyed in
    // reverse order, so the board outlives the window that points to it.
    TMsgBoard board;
    TElectrReport window;
    QStringList proposals;
    QString answer;  // null: the proposed name in the folder; empty: cancelled
    // Set only inside chooseReportFile, so it stays false when a run never gets as far as the
    // dialog.
    bool labelShownDuringRun = false;
};

TEST_F(ElectrReportWindow, StartsWithoutAMonthAndRunsNothingWithoutOne)
{
    seedDoctor();
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Електронен отчет"));
    EXPECT_EQ(window.ComboBox1->count(), 12);
    EXPECT_TRUE(window.ComboBox1->currentText().isEmpty());
    EXPECT_FALSE(window.Label6->isVisible());
    // Tries no text at all and "Март" with one letter too many: a near miss must be refused like
    // an empty month, not matched to the closest name.
    for (const QString& typed : {QString(), QStringLiteral("Мартт")}) {
        chooseMonth(typed);
        run();
        EXPECT_TRUE(proposals.isEmpty());
        EXPECT_FALSE(board.isVisible());
        EXPECT_FALSE(window.Label6->isVisible());
        // The heading and the blank line are what the list holds before any run, so a refused
        // month has added nothing to it.
        EXPECT_EQ(list(board.Memo1), (QStringList{QStringLiteral("Текущ статус"), QString()}));
    }
    EXPECT_TRUE(folderFiles().isEmpty());
}

TEST_F(ElectrReportWindow, CleanMonthWritesTheFileAndShowsTheBoard)
{
    seedDoctor();
    const int p = addCleanPatient(QStringLiteral("8001011234"));
    addCleanSheet(p, 1, QDate(2026, 3, 2), {{"FASTIZVEST", 1}, {"LEAD_MKB", kCleanDiagnosis}});
    addCleanSheet(p, 2, QDate(2026, 3, 3), {{"LEAD_MKB", kCleanDiagnosis}});
    // A leftover line planted before the run. Memo3 is expected to be empty afterwards, which
    // shows that a run clears the old lists first.
    board.Memo3->appendPlainText(QStringLiteral("стар ред"));
    // The index counts from zero, so 2 is March, the month of both sheets and of the 202603 in
    // kName.
    window.ComboBox1->setCurrentIndex(2);
    run();
    EXPECT_EQ(proposals, QStringList{kName});
    EXPECT_TRUE(labelShownDuringRun);
    EXPECT_FALSE(window.Label6->isVisible());
    EXPECT_TRUE(board.isVisible());
    EXPECT_EQ(list(board.Memo1), (QStringList{QStringLiteral("Текущ статус"), QString(), closing(2)}));
    EXPECT_EQ(list(board.Memo2), (QStringList{QStringLiteral("Текущ статус"), QString()}));
    EXPECT_TRUE(list(board.Memo3).isEmpty());
    EXPECT_EQ(folderFiles(), QStringList{kName});
    EXPECT_TRUE(messages.records.empty());
    board.grab().save(home.file(QStringLiteral("board.png")));
    window.grab().save(home.file(QStringLiteral("window.png")));
    // Copies of the pictures go to a directory of the caller's choice only when the variable is
    // set; no check depends on them.
    if (qEnvironmentVariableIsSet("QUORVEL_SHOT_DIR")) {
        board.grab().save(qEnvironmentVariable("QUORVEL_SHOT_DIR") + QStringLiteral("/MsgBoard.png"));
        window.grab().save(qEnvironmentVariable("QUORVEL_SHOT_DIR") + QStringLiteral("/ElectrReport.png"));
    }

    // Closed with "Изход" and run again: shown again with fresh lists.
    board.BitBtn1->click();
    EXPECT_FALSE(board.isVisible());
    // The second run must again end with a single closing line for 2 sheets. If the lists were not
    // renewed, the first run's closing line would still stand above it.
    run();
    EXPECT_TRUE(board.isVisible());
    EXPECT_EQ(list(board.Memo1), (QStringList{QStringLiteral("Текущ статус"), QString(), closing(2)}));
}

TEST_F(ElectrReportWindow, CancelledDialogEndsQuietly)
{
    seedDoctor();
    answer = QString(QLatin1String(""));
    window.ComboBox1->setCurrentIndex(2);
    run();
    // One proposal shows that the run did reach the dialog, so the quiet end comes from the
    // cancelled answer and not from an earlier stop.
    EXPECT_EQ(proposals.size(), 1);
    EXPECT_FALSE(board.isVisible());
    EXPECT_FALSE(window.Label6->isVisible());
    EXPECT_TRUE(folderFiles().isEmpty());
    EXPECT_TRUE(messages.records.empty());
}

// Lines that do not mark the run critical (the doctor's second and family names) keep the chosen name.
TEST_F(ElectrReportWindow, LinesWithoutTheFlagKeepTheChosenName)
{
    seedDoctor({{"SECOND_NAME", QVariant()}, {"FAMILI_NAME", QVariant()}});
    answer = QDir(folder).filePath(QStringLiteral("mine.xml"));
    window.ComboBox1->setCurrentIndex(2);
    run();
    // The whole folder listing is compared, so a second copy under the proposed name or with the
    // "Error" prefix would fail here too.
    EXPECT_EQ(folderFiles(), QStringList{QStringLiteral("mine.xml")});
    // The findings come first and the closing line last. No sheet was seeded, hence the count of
    // 0.
    EXPECT_EQ(list(board.Memo1), (QStringList{QStringLiteral("Текущ статус"), QString(),
                                              QStringLiteral("Липсва второто име на лекаря!"),
                                              QStringLiteral("Липсва фамилията на лекаря!"), closing(0)}));
}

TEST_F(ElectrReportWindow, CriticalFindingNamesTheFileErrorWithOrWithoutAnOlderOne)
{
    seedDoctor({{"PROFF_EGN", QVariant()}});
    answer = QDir(folder).filePath(QStringLiteral("mine.xml"));
    window.ComboBox1->setCurrentIndex(2);
    // The board names the file the report went to, in place of the one chosen.
    const QString where = QStringLiteral("Отчетът съдържа критични грешки: записан е като „Error%1“ в папката „%2“, а не "
                                         "като избрания „mine.xml“. Поправете грешките и съставете отчета отново.")
                              .arg(kName, QDir::toNativeSeparators(QDir(folder).absolutePath()));
    for (int round = 0; round < 2; ++round) {  // the second run finds the first run's "Error" file
        SCOPED_TRACE(round);
        run();
        // Exactly one file after each round: nothing is left under the chosen "mine.xml", and the
        // second run replaces the earlier "Error" file instead of adding another beside it.
        EXPECT_EQ(folderFiles(), QStringList{QStringLiteral("Error") + kName});
        EXPECT_EQ(list(board.Memo1), (QStringList{QStringLiteral("Текущ статус"), QString(),
                                                  QStringLiteral("Липсва ЕГН на лекаря!"), closing(0), where}));
        EXPECT_TRUE(board.isVisible());
        // Its lines are wider than the list: it opens at their beginning, not scrolled to the end of the last.
        EXPECT_GT(board.Memo1->horizontalScrollBar()->maximum(), 0);
        EXPECT_EQ(board.Memo1->horizontalScrollBar()->value(), 0);
    }
}

TEST_F(ElectrReportWindow, UnwritableFolderIsReportedAndLeavesNothing)
{
    seedDoctor();
    // An ordinary file named "plain" stands where the chosen path needs a directory, so
    // "plain/report.xml" cannot be created whatever rights the test runs with.
    writeFile(QDir(folder).filePath(QStringLiteral("plain")), "x");
    answer = QDir(folder).filePath(QStringLiteral("plain/report.xml"));
    window.ComboBox1->setCurrentIndex(2);
    run();
    // An ASSERT, because the next lines index records[0] and would read past the end if no message
    // had been recorded.
    ASSERT_EQ(messages.records.size(), 1u);
    EXPECT_EQ(messages.records[0].caption, QStringLiteral("Грешка"));
    EXPECT_TRUE(messages.records[0].text.startsWith(QStringLiteral("Отчетът не е съставен!")));
    EXPECT_FALSE(board.isVisible());
    EXPECT_FALSE(window.Label6->isVisible());
    EXPECT_EQ(folderFiles(), QStringList{QStringLiteral("plain")});
}

// A sheet without a number stops the run before the dialog; the red notice stays until a run finishes.
TEST_F(ElectrReportWindow, SheetWithoutNumberStopsTheRunAndLeavesTheNoticeShown)
{
    seedDoctor();
    const int p = addCleanPatient(QStringLiteral("8001011234"));
    // The paid examination gives this sheet a line in Memo3 once a run completes. The stopped run
    // must leave that list empty, although this sheet itself is in order.
    addCleanSheet(p, 1, QDate(2026, 3, 2), {{"PAY_OBSERV", 1}});
    addCleanSheet(p, 2, QDate(2026, 3, 3), {{"AMBULATLIST_NUM", QVariant()}});
    window.ComboBox1->setCurrentIndex(2);
    run();
    ASSERT_EQ(messages.records.size(), 1u);
    EXPECT_EQ(messages.records[0].caption, QStringLiteral("Внимание!"));
    EXPECT_EQ(messages.records[0].text,
              QStringLiteral("Има амбулаторен лист без номер! Отстранете проблема, преди да пуснете отново електронния отчет!"));
    EXPECT_TRUE(proposals.isEmpty());
    EXPECT_TRUE(folderFiles().isEmpty());
    EXPECT_FALSE(board.isVisible());
    EXPECT_TRUE(window.Label6->isVisible());
    EXPECT_EQ(list(board.Memo1), (QStringList{QStringLiteral("Текущ статус"), QString()}));
    EXPECT_TRUE(list(board.Memo3).isEmpty());

    // Gives the unnumbered sheet the free number 2, so the same window can run again on repaired
    // data without being rebuilt.
    execute("UPDATE AMBULATLIST SET AMBULATLIST_NUM = 2 WHERE AMBULATLIST_NUM IS NULL");
    run();
    // The count includes the message of the stopped run, so a size still at 1 means the second run
    // added none.
    EXPECT_EQ(messages.records.size(), 1u);
    EXPECT_FALSE(window.Label6->isVisible());
    EXPECT_TRUE(board.isVisible());
    EXPECT_EQ(list(board.Memo3), QStringList{QStringLiteral("Платен преглед амб. лист N: 1!")});
    EXPECT_EQ(folderFiles(), QStringList{kName});
}

// The check box decides the duplicate-test check; its lines leave the file under its name.
TEST_F(ElectrReportWindow, DuplicateTestCheckFollowsTheCheckBox)
{
    seedDoctor();
    const int p = addCleanPatient(QStringLiteral("8001011234"));
    execute("INSERT INTO CODEOBSERVPACKET (OBSERV_ID, OBSERV_CODE, OBSERV_NAME) VALUES (1, '01', 'x')");
    // The referral is inserted before its sheet and therefore refers to lastSheet + 1, the id
    // expected for the sheet added next. Both of its slots hold test 1 with sub-code '01', and
    // that repeated pair is the duplicate to be found.
    execute("INSERT INTO MEDNAPRAVL (NAP_ID, AMBLIST_ID, DOC_TYPE, MKB_ID, OBSERV_ID1, OBS_SUB_CODE1, OBSERV_ID2, OBS_SUB_CODE2) "
            "VALUES (1, ?, '1', ?, 1, '01', 1, '01')",
            {lastSheet + 1, kCleanDiagnosis});
    addCleanSheet(p, 1, QDate(2026, 3, 2), {{"OBSERV_YN", 1}, {"OBS_MED_NAP1_ID", 1}, {"NAP_OBSERV_1", 7}});
    const QString duplicate = QStringLiteral("Дублирани изследвания /кодове в нап. за МДД/ в амб. лист N: 1!");
    window.ComboBox1->setCurrentIndex(2);
    for (bool ticked : {false, true}) {
        SCOPED_TRACE(ticked);
        window.CheckBox1->setChecked(ticked);
        run();
        // Comparing with ticked checks both directions: the line must be absent with the box clear
        // and present with it set, on the same data.
        EXPECT_EQ(list(board.Memo1).contains(duplicate), ticked);
        EXPECT_EQ(folderFiles(), QStringList{kName});
    }
}

TEST_F(ElectrReportWindow, ExitHidesTheWindowAndKeepsTheMonth)
{
    // Index 4 is the fifth month, "Май". No run is started: the test only hides and shows the same
    // window object, which must keep what was entered.
    window.ComboBox1->setCurrentIndex(4);
    window.CheckBox1->setChecked(true);
    window.BitBtn2->click();
    EXPECT_FALSE(window.isVisible());
    window.show();
    EXPECT_EQ(window.ComboBox1->currentText(), QStringLiteral("Май"));
    EXPECT_TRUE(window.CheckBox1->isChecked());
}

// Both menu commands show the one window made at start, and only while no document is open.
class ElectrReportMenu : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The registry and the common variables are cleared before the menu is built, so nothing
        // left by an earlier test is found by name. The rows are created last, once the menu
        // exists.
        FormRegistry::instance().reset();
        ResetCommonVar();
        menu.emplace();
        FormRegistry::instance().createRows(16, 18);
    }
    void TearDown() override
    {
        menu.reset();
        ResetCommonVar();
    }
    TElectrReport* report() { return FormRegistry::instance().get<TElectrReport>(QStringLiteral("ElectrReport")); }

    TempHome home;
    ui::RecordingSink sink;
    // Optional so that SetUp can build it after the resets and TearDown can destroy it before the
    // last one; a plain member would be constructed before SetUp runs.
    std::optional<ReportsMainWindow> menu;
};

TEST_F(ElectrReportMenu, CommandsShowTheWindowUnlessADocumentIsOpen)
{
    ASSERT_NE(report(), nullptr);
    ASSERT_NE(FormRegistry::instance().get<TMsgBoard>(QStringLiteral("MsgBoard")), nullptr);
    for (const char* item : {"N62", "N43"}) {
        SCOPED_TRACE(item);
        // Hidden before each command, otherwise the second command would pass merely because the
        // first had left the window visible.
        report()->hide();
        EXPECT_TRUE(mainmenu::run(QString::fromLatin1(item)));
        EXPECT_TRUE(report()->isVisible());
    }
    report()->hide();
    auto* doc = menu->main->workspace()->addSubWindow(new QWidget);
    doc->show();
    EXPECT_FALSE(mainmenu::run(QStringLiteral("N62")));
    EXPECT_FALSE(report()->isVisible());
    // A single message in all: the refusal recorded one, and the two successful commands before it
    // recorded none.
    ASSERT_EQ(sink.records.size(), 1u);
    EXPECT_EQ(sink.records[0].text, QStringLiteral("Затворете всички документи!"));
}

}  // namespace
}  // namespace quorvel::test
