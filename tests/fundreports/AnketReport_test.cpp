// The window `Отчет "Анкетна карта"`: a run resets the error board's first two lists, fills them, writes UTF-8,
// hands the path over and shows the board; no month or a cancel shows nothing; the mark asks first and says what
// it did or why it did nothing; the menu's question comes before the window.

#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <optional>

#include "fundreports/InquiryFixture.h"
#include "fundreports/ReportsMainWindow.h"
#include "fundreports/AnketReport.h"
#include "fundreports/MsgBoard.h"
#include "shell/FormRegistry.h"
#include "shell/MainMenu.h"

namespace quorvel::test {
namespace {

using fundreports::TAnketReport;
using fundreports::TMsgBoard;
using namespace inquiry;

// Opens the window on the fixture's two databases with a board of its own and replaces the file
// dialog with a callback. The callback records each proposed name and returns answer: a null
// answer accepts the proposal inside folder, an empty one that is not null means a cancelled
// dialog, and other text is taken as the path itself.
class AnketReportWindow : public InquiryReportTest {
protected:
    void SetUp() override
    {
        InquiryReportTest::SetUp();
        // The tests choose only a month in the window; this year and the third month together give
        // 202603 in the file name.
        CommonVar.CurrentYear = 2026;
        CommonVar.DoctorId = 3;
        CommonVar.AppDataDir = home.file(QStringLiteral("appdata"));
        window = std::make_unique<TAnketReport>();
        window->setDatabases(&dm.SanvoroDB, &docs);
        window->setBoard(&board);
        // The lock test has to sit out this wait, so it is kept to one second.
        window->lockTimeoutSeconds = 1;
        window->chooseReportFile = [this](const QString& proposed) {
            proposals << proposed;
            // Read inside the callback, because the label is up only during the run and is hidden
            // again by the time click() returns.
            labelShownWhileAsked = window->Label6->isVisible();
            return answer.isNull() ? QDir(folder).filePath(proposed) : answer;
        };
        // A child widget counts as visible only while its window is shown, so without this Label6
        // would read as hidden even during a run.
        window->show();
    }

    // Declared before window, so it is destroyed after the window that was given its address.
    TMsgBoard board;
    std::unique_ptr<TAnketReport> window;
    QString answer;
    bool labelShownWhileAsked = false;
};

TEST_F(AnketReportWindow, ARunResetsTheBoardFillsItWritesUtf8HandsThePathOverAndShowsTheBoard)
{
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Отчет „Анкетна карта“"));
    EXPECT_EQ(window->ComboBox1->count(), 12);
    EXPECT_EQ(window->BitBtn2->text(), QStringLiteral("Отчет"));
    EXPECT_EQ(window->BitBtn3->text(), QStringLiteral("Напълно попълнени"));
    EXPECT_FALSE(window->Label6->isVisible());

    seedDoctor();
    // A patient with both an EGN and a foreign identity number gives the single line expected in
    // the second list.
    const int p = addPatient({{"EGN", QStringLiteral("8001011234")}, {"IDENT_NUM", "X1"}, {"COUNTRY_NUM", "DE"},
                              {"UDOST_DOCUMENT", "01"}});
    // Age 17 on the card is below 18 and gives the line for sheet 345; the card is still counted.
    addSheet(p, addCard({{"YEARS_OLD", 17}}));
    // The null card link makes this the sheet without a card: it gives the line for 346 and leaves
    // the card count at 1.
    addSheet(p, QVariant(), {{"AMBULATLIST_NUM", 346}});
    // Old text in the first and third lists tells them apart: the run must clear Memo1 and leave
    // Memo3 alone.
    board.Memo1->setPlainText(QStringLiteral("от предишен отчет"));
    board.Memo3->setPlainText(QStringLiteral("Платен преглед"));

    window->ComboBox1->setCurrentIndex(2);
    window->BitBtn2->click();

    EXPECT_TRUE(labelShownWhileAsked);
    EXPECT_FALSE(window->Label6->isVisible());
    EXPECT_EQ(proposals, QStringList({"AK_2300000001_0123456789_202603.xml"}));
    EXPECT_EQ(TMsgBoard::lines(board.Memo1),
              QStringList({"Текущ статус", "", "Възраст на пациент под 18г. при амбулаторен лист N: 345!",
                           "Извършен е профилактичен преглед, но не е попълнена анкетна карта! Амб. лист N: 346!",
                           "Брой анкетни карти: 1"}));
    EXPECT_EQ(TMsgBoard::lines(board.Memo2), QStringList({"Текущ статус", "", "Пациента е с ЕНЧ! ЕГН: 8001011234!"}));
    EXPECT_EQ(board.Memo3->toPlainText(), QStringLiteral("Платен преглед"));
    EXPECT_TRUE(board.isVisible());
    EXPECT_TRUE(messages.records.empty()) << messages.texts().join('|').toStdString();

    const QString path = QDir(folder).filePath(proposals[0]);
    const QByteArray bytes = fileBytes(path);
    EXPECT_TRUE(text::isValidUtf8(bytes));
    // The Cyrillic name is compared as UTF-8 bytes, so a file written in a one-byte code page
    // would fail here.
    EXPECT_TRUE(bytes.contains(QStringLiteral("<PracticeName>ИППМП Здраве</PracticeName>").toUtf8()));
    const QByteArray handOff = fileBytes(home.file(QStringLiteral("appdata/Quorvel/BName.txt")));
    // The hand-off holds the absolute path with native separators; trimmed() allows for a line end
    // after it.
    EXPECT_EQ(QString::fromUtf8(handOff).trimmed(), QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()));
}

// The board is reset before the month is looked at, so even a run that stops at once leaves the
// two heading lines in Memo1.
TEST_F(AnketReportWindow, NoMonthOrACancelWritesNothingAndLeavesTheBoardHiddenButReset)
{
    seedDoctor();
    addSheet(addPatient(), addCard());
    struct Case {
        const char* month;
        QString answer;
        int proposals;
    } cases[] = {{"", QString(), 0}, {"Мартенски", QString(), 0}, {"март", QStringLiteral(""), 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.month);
        proposals.clear();
        // Hidden and filled with old text again in each round, so the result of one case cannot
        // pass for that of the next.
        board.hide();
        board.Memo1->setPlainText(QStringLiteral("от предишен отчет"));
        answer = c.answer;
        window->ComboBox1->setEditText(QString::fromUtf8(c.month));
        window->BitBtn2->click();
        EXPECT_EQ(proposals.size(), c.proposals);
        EXPECT_EQ(TMsgBoard::lines(board.Memo1), QStringList({"Текущ статус", ""}));
        EXPECT_FALSE(board.isVisible());
        EXPECT_FALSE(window->Label6->isVisible());
    }
    // Hidden files are listed too, so a temporary file left by a cancelled run would show up.
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files | QDir::Hidden).isEmpty());
    EXPECT_FALSE(QFile::exists(home.file(QStringLiteral("appdata/Quorvel/BName.txt"))));
    EXPECT_TRUE(messages.records.empty());
}

TEST_F(AnketReportWindow, AnUnwritableFolderIsToldAndNothingIsHandedOver)
{
    seedDoctor();
    // The folder "missing" is never created, so the path chosen in the dialog cannot be opened for
    // writing.
    answer = home.file(QStringLiteral("missing/AK.xml"));
    window->ComboBox1->setCurrentIndex(2);
    window->BitBtn2->click();
    ASSERT_EQ(messages.records.size(), 1u);
    EXPECT_TRUE(messages.records[0].text.startsWith(QStringLiteral("Отчетът не е записан!")));
    EXPECT_FALSE(QFile::exists(answer));
    EXPECT_FALSE(QFile::exists(home.file(QStringLiteral("appdata/Quorvel/BName.txt"))));
    EXPECT_FALSE(board.isVisible());
}

TEST_F(AnketReportWindow, TheMarkAsksFirstAndSaysHowManyCardsItMarkedOrWhyNone)
{
    // One card has no mark at all and the next has 0; both count as unmarked, which gives the 2 at
    // the end.
    const int held = addCard({{"FULLFILLED", QVariant()}});
    addCard({{"FULLFILLED", 0}});
    const auto marked = [this] {
        return db::scalar(docs, QStringLiteral("SELECT COUNT(*) FROM ANKETA WHERE FULLFILLED = 1")).toInt();
    };

    // Only the first question is answered with no; the later clicks in this test go on past it.
    messages.answers = {false};
    window->BitBtn3->click();
    ASSERT_EQ(messages.records.size(), 1u);
    EXPECT_EQ(messages.records[0].kind, ui::MessageRecord::Kind::Question);
    EXPECT_EQ(messages.records[0].text, QStringLiteral("Всички анкетни карти без отметка ще бъдат маркирани като напълно "
                                                       "попълнени. Продължавате ли?"));
    EXPECT_EQ(marked(), 0);

    // Another workstation holds a card in an unfinished change: nothing is marked and the user is told.
    db::Database other;
    other.connect(docsPath);
    {
        // The update stays uncommitted while the window tries its own, so the card remains locked
        // until the rollback.
        db::Transaction t(other, db::TransactionParams::writer());
        db::Query q(other, t);
        q.setSql(QStringLiteral("UPDATE ANKETA SET YEARS_OLD = ? WHERE ANKETA_ID = ?"));
        q.setParams({50, held});
        q.open();
        messages.records.clear();
        window->BitBtn3->click();
        // The question is the first record and the lock message the second.
        ASSERT_EQ(messages.records.size(), 2u);
        EXPECT_TRUE(messages.records[1].text.contains(QStringLiteral("друго работно място")));
        t.rollback();
    }
    other.disconnect();
    // The other card was free, yet it is not marked either: the marking is done for all cards or
    // for none.
    EXPECT_EQ(marked(), 0);

    messages.records.clear();
    window->BitBtn3->click();
    ASSERT_EQ(messages.records.size(), 2u);
    EXPECT_EQ(messages.records[1].text, QStringLiteral("Маркирани като напълно попълнени анкетни карти: 2"));
    EXPECT_EQ(marked(), 2);
}

// Builds the menu without opening a database, so the window has to appear with no connection
// behind it.
class AnketReportMenu : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The registry is shared by the whole process, so rows left by an earlier test are dropped
        // before the menu is built.
        FormRegistry::instance().reset();
        ResetCommonVar();
        menu.emplace();
        FormRegistry::instance().createRows(55, 55);
    }
    void TearDown() override
    {
        // The menu is held in an optional so that it can be destroyed here, before the common
        // variables are reset.
        menu.reset();
        ResetCommonVar();
    }

    TempHome home;
    ui::RecordingSink sink;
    std::optional<ReportsMainWindow> menu;
};

TEST_F(AnketReportMenu, TheQuestionComesFirstAndOkShowsTheWindowWithoutTouchingAnyConnection)
{
    auto* window = FormRegistry::instance().get<TAnketReport>(QStringLiteral("AnketReport"));
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Отчет „Анкетна карта“"));
    sink.answers = {false, true};
    EXPECT_FALSE(mainmenu::run(QStringLiteral("N100")));
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(mainmenu::run(QStringLiteral("N100")));
    EXPECT_TRUE(window->isVisible());
    // Two runs give exactly two records, the questions; opening the window adds no message of its
    // own.
    ASSERT_EQ(sink.records.size(), 2u);
    EXPECT_EQ(sink.records[0].kind, ui::MessageRecord::Kind::Question);
    EXPECT_TRUE(sink.records[0].text.startsWith(QStringLiteral("Внимание! Ако има отворени документи")));
}

}  // namespace
}  // namespace quorvel::test
