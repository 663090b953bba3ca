// "Запис" pressed in the examination window on a fresh main database: a new sheet typed into the window's
// controls is stored with the next number of the counters and the window then shows the stored row; a second
// press after a change updates that same row; a save the database refuses (a trigger, or another workstation
// holding the counters) keeps everything the doctor typed, keeps the window open and takes no number.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>

#include "examination/ExamFixture.h"
#include "examination/ExamWindow.h"
#include "shell/FormRegistry.h"

using namespace quorvel;
using namespace quorvel::test;

namespace {

const QString kKnownEgn = QStringLiteral("8512151234");

// What the window shows the doctor: number, name, anamnesis, condition, lead diagnosis, sheet number.
struct Shown {
    QString egn, name, anamnesis, condition, lead, number;
    bool operator==(const Shown&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Shown& s);

class ExamWindowSaveTest : public ExamWindowTestBase {
protected:
    void SetUp() override
    {
        ExamWindowTestBase::SetUp();
        execute("INSERT INTO USERS (USER_ID, USER_NAME) VALUES (7, 'doc')");
        execute("INSERT INTO DOCTORS (PROFF_ID, USER_ID, REG_PROFF_NUM, LOC_RZOK, HELT_REG) "
                "VALUES (3, 7, '2300000001', '22', '07')");
        execute("INSERT INTO PERIODS (PERIOD_ID, PERIOD_STATUS) VALUES (0, ?)", {QStringLiteral("активен")});
        execute("INSERT INTO MKB_CODE (MKB_ID, MKB_CODE, ACTIVE_MKB) VALUES (11, 'J06.9', 'Д')");
        execute("INSERT INTO PATIENT (PATIENT_ID, EGN, NAME, SECOND_NAME, FAMILI_NAME, PAT_ACTIV, ZOSL, DISPANS) "
                "VALUES (40, ?, 'ИВАН', 'ПЕТРОВ', 'ИВАНОВ', 1, 1, 0)",
                {kKnownEgn});
        execute("UPDATE COUNTERS SET AMBLIST_NUM = 41");
        CommonVar.UserId = 7;
        CommonVar.DoctorId = 3;
        refillLocalCache();
    }
    // A general practitioner's complete sheet typed into the window: nothing to warn about.
    TMDIChild* typedSheet(const QString& anamnesis = QStringLiteral("Кашлица от три дни"))
    {
        TMDIChild* w = TMDIChild::CreateExamWindow(nullptr, &dm);
        typeInto(child<QLineEdit>(w, "Edit1"), kKnownEgn);
        child<QPlainTextEdit>(w, "DBMemo1")->setPlainText(anamnesis);
        child<QPlainTextEdit>(w, "DBMemo2")->setPlainText(QStringLiteral("Добро общо състояние"));
        auto* lead = child<QComboBox>(w, "DBLookupComboBox14");
        lead->setCurrentIndex(lead->findText(QStringLiteral("J06.9")));
        return w;
    }
    int sheets() { return peek("SELECT COUNT(*) FROM AMBULATLIST").toInt(); }
    int sheetCounter() { return peek("SELECT AMBLIST_NUM FROM COUNTERS").toInt(); }
    // What the window shows the doctor.
    Shown shown(TMDIChild* w)
    {
        return {child<QLineEdit>(w, "Edit1")->text(),
                child<QLineEdit>(w, "Edit2")->text(),
                child<QPlainTextEdit>(w, "DBMemo1")->toPlainText(),
                child<QPlainTextEdit>(w, "DBMemo2")->toPlainText(),
                child<QComboBox>(w, "DBLookupComboBox14")->currentText(),
                child<QLineEdit>(w, "DBEdit16")->text()};
    }
};

std::ostream& operator<<(std::ostream& os, const Shown& s)
{
    return os << s.egn.toStdString() << " | " << s.name.toStdString() << " | " << s.anamnesis.toStdString() << " | "
              << s.condition.toStdString() << " | " << s.lead.toStdString() << " | " << s.number.toStdString();
}

TEST_F(ExamWindowSaveTest, ANewSheetIsStoredWithTheNextNumberAndASecondPressUpdatesTheSameRow)
{
    TMDIChild* w = typedSheet();
    child<QPushButton>(w, "BitBtn1")->click();

    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(" / ").toStdString();
    ASSERT_EQ(sheets(), 1);
    const int id = peek("SELECT AMBULLIST_ID FROM AMBULATLIST").toInt();
    EXPECT_EQ(sheetCounter(), 42);
    EXPECT_EQ(peek("SELECT AMBULATLIST_NUM FROM AMBULATLIST WHERE AMBULLIST_ID = ?", {id}).toInt(), 42);
    EXPECT_EQ(peek("SELECT PATIENT_ID FROM AMBULATLIST WHERE AMBULLIST_ID = ?", {id}).toInt(), 40);
    EXPECT_EQ(peek("SELECT LEAD_MKB FROM AMBULATLIST WHERE AMBULLIST_ID = ?", {id}).toInt(), 11);
    EXPECT_EQ(peek("SELECT ANAMNEZA FROM AMBULATLIST WHERE AMBULLIST_ID = ?", {id}).toString(), "Кашлица от три дни");
    EXPECT_EQ(peek("SELECT DOC_ID FROM AMBULATLIST WHERE AMBULLIST_ID = ?", {id}).toInt(), 3);

    // The window now shows the stored row, nothing left unsaved.
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->sheetId(), id);
    EXPECT_EQ(w->AmbList.state(), db::Table::State::Browse);
    EXPECT_EQ(shown(w), (Shown{kKnownEgn, "ИВАН", "Кашлица от три дни", "Добро общо състояние", "J06.9", "42"}));
    EXPECT_TRUE(child<QWidget>(w, "DBMemo1")->isEnabled());

    // A change and a second press: the same row, the same number, no number taken.
    child<QPlainTextEdit>(w, "DBMemo4")->setPlainText(QStringLiteral("Парацетамол 500 мг"));
    EXPECT_EQ(w->AmbList.state(), db::Table::State::Edit);
    child<QPushButton>(w, "BitBtn1")->click();
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(" / ").toStdString();
    EXPECT_EQ(sheets(), 1);
    EXPECT_EQ(sheetCounter(), 42);
    EXPECT_EQ(peek("SELECT TERAPY FROM AMBULATLIST WHERE AMBULLIST_ID = ?", {id}).toString(), "Парацетамол 500 мг");
    EXPECT_EQ(peek("SELECT AMBULATLIST_NUM FROM AMBULATLIST WHERE AMBULLIST_ID = ?", {id}).toInt(), 42);
    EXPECT_EQ(w->sheetId(), id);
    EXPECT_EQ(w->AmbList.state(), db::Table::State::Browse);
    EXPECT_EQ(child<QPlainTextEdit>(w, "DBMemo4")->toPlainText(), "Парацетамол 500 мг");
    EXPECT_EQ(child<QLineEdit>(w, "DBEdit16")->text(), "42");

    // Saved: closing asks nothing and leaves the row.
    QPointer<TMDIChild> guard(w);
    child<QPushButton>(w, "BitBtn5")->click();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull());
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(" / ").toStdString();
    EXPECT_EQ(sheets(), 1);
}

TEST_F(ExamWindowSaveTest, ASaveTheDatabaseRefusesKeepsWhatWasTypedAndTakesNoNumber)
{
    executeImmediate(dm.SanvoroDB, "CREATE EXCEPTION SHEET_REFUSED 'refused'");
    executeImmediate(dm.SanvoroDB, "CREATE TRIGGER AMBULATLIST_REFUSE FOR AMBULATLIST ACTIVE BEFORE INSERT POSITION 5 "
                                   "AS BEGIN IF (NEW.ANAMNEZA = 'x') THEN EXCEPTION SHEET_REFUSED; END");
    TMDIChild* w = typedSheet(QStringLiteral("x"));
    const Shown typed = shown(w);
    child<QPushButton>(w, "BitBtn1")->click();

    ASSERT_EQ(messages.records.size(), 1u);
    EXPECT_TRUE(messages.records[0].text.startsWith("Амбулаторният лист не е записан"))
        << messages.records[0].text.toStdString();
    EXPECT_EQ(sheets(), 0);
    EXPECT_EQ(sheetCounter(), 41);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->AmbList.state(), db::Table::State::Insert);
    EXPECT_EQ(shown(w), typed);
    EXPECT_EQ(w->fieldValue("PATIENT_ID").toInt(), 40);
    EXPECT_EQ(w->fieldValue("LEAD_MKB").toInt(), 11);
    EXPECT_EQ(w->fieldValue("AMBULLIST_ID").toInt(), 0);
    EXPECT_TRUE(w->fieldValue("AMBULATLIST_NUM").isNull());

    // The doctor corrects the cause and presses again: the sheet goes in with the number the failure did not take.
    messages.records.clear();
    child<QPlainTextEdit>(w, "DBMemo1")->setPlainText(QStringLiteral("Кашлица"));
    child<QPushButton>(w, "BitBtn1")->click();
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(" / ").toStdString();
    EXPECT_EQ(sheets(), 1);
    EXPECT_EQ(sheetCounter(), 42);
    EXPECT_EQ(child<QLineEdit>(w, "DBEdit16")->text(), "42");
}

TEST_F(ExamWindowSaveTest, AnotherWorkstationHoldingTheCountersFailsTheSaveAndKeepsTheWindow)
{
    TMDIChild* w = typedSheet();
    const Shown typed = shown(w);
    PendingChange holder(dbPath, "UPDATE COUNTERS SET AMBLIST_NUM = AMBLIST_NUM");
    child<QPushButton>(w, "BitBtn1")->click();  // waits the lock time-out, then gives up
    holder.rollback();

    ASSERT_EQ(messages.records.size(), 1u);
    EXPECT_TRUE(messages.records[0].text.contains("друг потребител")) << messages.records[0].text.toStdString();
    EXPECT_EQ(sheets(), 0);
    EXPECT_EQ(sheetCounter(), 41);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->AmbList.state(), db::Table::State::Insert);
    EXPECT_EQ(shown(w), typed);

    // Once the other workstation is done, the same window saves.
    messages.records.clear();
    child<QPushButton>(w, "BitBtn1")->click();
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(" / ").toStdString();
    EXPECT_EQ(sheets(), 1);
    EXPECT_EQ(sheetCounter(), 42);
}

}  // namespace
