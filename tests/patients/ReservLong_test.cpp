// The appointment book window: first use makes the book from the program's script and names its doctor in the
// main database; the grid, the chart and the calendar after "Покажи"; the question on closing with unsaved rows;
// "Премахване" asks first.
#include <gtest/gtest.h>

#include <QCalendarWidget>
#include <QFile>
#include <functional>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTextCharFormat>

#include "PracticeFixture.h"
#include "patients/ReservLong.h"
#include "platform/core/Folders.h"
#include "shell/ControlFileReader.h"

using namespace quorvel;

namespace {

class ReservLongTest : public test::PracticeTest {
protected:
    void SetUp() override
    {
        PracticeTest::SetUp();
        CommonVar.ReservDbPath = home.file("reserv.fdb");
        CommonVar.ReservDoctorId = -1;
    }
    std::unique_ptr<TReservLong> openWindow()
    {
        auto w = std::make_unique<TReservLong>(&dm);
        w->show();
        return w;
    }
};

TEST_F(ReservLongTest, FirstUseMakesTheBookAndNamesItsDoctor)
{
    ASSERT_FALSE(QFile::exists(CommonVar.ReservDbPath));
    auto w = openWindow();
    EXPECT_TRUE(w->isConnected());
    EXPECT_TRUE(messages.records.empty());
    EXPECT_GT(CommonVar.ReservDoctorId, 0);
    EXPECT_EQ(peek("SELECT RESERVDOCID FROM COMMONDATA").toInt(), CommonVar.ReservDoctorId);
    EXPECT_EQ(test::peekAt(CommonVar.ReservDbPath, "SELECT COUNT(*) FROM DOCTORS WHERE PROFF_ID = ?", {CommonVar.ReservDoctorId})
                  .toInt(),
              1);
    EXPECT_EQ(w->DBEdit1->text(), QStringLiteral("20"));

    // A second window on the same book takes the same doctor.
    const int doctor = CommonVar.ReservDoctorId;
    auto again = openWindow();
    EXPECT_EQ(CommonVar.ReservDoctorId, doctor);
}

// A book without a database says what is missing and how to name one; a database that cannot be opened is named
// with the reason in the program's words (the engine's go to the log).
TEST_F(ReservLongTest, NoBookSaysWhatIsMissingAndWhatToDo)
{
    const QString reserv = ControlFileReader::path(QStringLiteral("reserv.txt"));
    const QString example = Folders::join(Folders::dataDir(), QStringLiteral("Reserv.gdb"));
    const QString notADatabase = home.file("notes.txt");
    test::writeFile(notADatabase, "not a database");
    struct Case {
        const char* what;
        std::function<void()> prepare;
        QString path;
        QStringList said;
    } cases[] = {
        {"no reserv.txt", [&] { QFile::remove(reserv); }, {},
         {QStringLiteral("Няма връзка с резервационната база данни!"), QStringLiteral("липсва файлът ") + reserv, example,
          QStringLiteral("стартирайте програмата отново")}},
        {"an empty first line", [&] { test::writeFile(reserv, "\r\n"); }, {},
         {QStringLiteral("първият ред на файла %1 е празен").arg(reserv), example}},
        {"a file that is no database", [] {}, notADatabase,
         {QStringLiteral("Базата данни на графика %1 (записана на първия ред на файла %2) не може да бъде отворена: "
                         "файлът не е база данни на програмата или е повреден.")
              .arg(notADatabase, reserv)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.prepare();
        CommonVar.ReservDbPath = c.path;
        messages.records.clear();
        auto w = openWindow();
        EXPECT_FALSE(w->isConnected());
        ASSERT_EQ(messages.records.size(), 1u);
        const QString text = messages.records[0].text;
        for (const QString& part : c.said) EXPECT_TRUE(text.contains(part)) << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("I/O"))) << text.toStdString();
        messages.records.clear();
        w->BitBtn1Click();
        EXPECT_EQ(w->StringGrid1->rowCount(), 0);
    }
}

TEST_F(ReservLongTest, ShowBookClosingQuestionAndRemoval)
{
    auto w = openWindow();
    const QDate day = QDate::currentDate();
    w->selectDays(day, day);
    // Even days bold, odd ones not.
    const QDate even(day.year(), day.month(), 2), odd(day.year(), day.month(), 3);
    EXPECT_EQ(w->MonthCalendar1->dateTextFormat(even).fontWeight(), QFont::Bold);
    EXPECT_NE(w->MonthCalendar1->dateTextFormat(odd).fontWeight(), QFont::Bold);

    w->BitBtn1->click();
    ASSERT_EQ(w->StringGrid1->rowCount(), 35);
    EXPECT_EQ(w->StringGrid1->horizontalHeaderItem(2)->text(), QStringLiteral("Пациент"));
    EXPECT_EQ(w->StringGrid1->item(0, 0)->text(), day.toString("dd.MM.yyyy"));
    EXPECT_EQ(w->StringGrid1->item(34, 1)->text(), QStringLiteral("19:20"));

    w->StringGrid1->item(1, 2)->setText(QStringLiteral("Иван Петров"));
    EXPECT_TRUE(w->hasUnsavedRows());
    messages.answers = {true};  // OK: stay to save
    w->close();
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(messages.records.back().text, TReservLong::kUnsavedQuestion);
    w->BitBtn2->click();
    EXPECT_FALSE(w->hasUnsavedRows());
    w->BitBtn1->click();
    EXPECT_EQ(w->StringGrid1->item(1, 2)->text(), QStringLiteral("Иван Петров"));
    std::vector<int> heights = w->chartHeights();
    ASSERT_EQ(heights.size(), 35u);
    EXPECT_EQ(std::count(heights.begin(), heights.end(), 1), 1);
    EXPECT_EQ(heights[1], 1);

    // "Премахване" asks; No keeps the booking, OK removes it.
    messages.answers = {false};
    w->BitBtn3->click();
    EXPECT_EQ(test::peekAt(CommonVar.ReservDbPath, "SELECT COUNT(*) FROM RESERVATION").toInt(), 1);
    messages.answers = {true};
    w->BitBtn3->click();
    EXPECT_EQ(test::peekAt(CommonVar.ReservDbPath, "SELECT COUNT(*) FROM RESERVATION").toInt(), 0);
    EXPECT_TRUE(w->StringGrid1->item(1, 2)->text().isEmpty());

    // Cancel on the closing question closes without saving.
    w->StringGrid1->item(2, 2)->setText(QStringLiteral("Незаписан"));
    messages.answers = {false};
    w->close();
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(test::peekAt(CommonVar.ReservDbPath, "SELECT COUNT(*) FROM RESERVATION").toInt(), 0);
}

}  // namespace
