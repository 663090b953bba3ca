// "Запис" pressed in the examination window on a fresh main database: a new sheet typed into the window's
// controls is stored with the next number of the counters and the window then shows the stored row; a second
// press after a change updates that same row; a save the database refuses (a trigger, or another workstation
// holding the counters) keeps everything the doctor typed, keeps the window open and takes no number; another
// workstation's edit of the same sheet is shown, never overwritten unseen; numbers typed by hand and the close.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>

#include "examination/ExamControls.h"
#include "examination/ExamFixture.h"
#include "examination/ExamWindow.h"
#include "platform/core/Settings.h"
#include "shell/FormRegistry.h"
#include "shell/MainMenu.h"
#include "shell/Seams.h"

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
        seedPracticeWithPatient(kKnownEgn);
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

// A later code list made the sheet's diagnosis inactive: the reopened sheet shows its code marked as no longer in
// force, offers it for no new choice, and keeps it through a save of another change; active again, it shows plainly.
TEST_F(ExamWindowSaveTest, AReopenedSheetShowsAndKeepsACodeALaterListMadeInactive)
{
    TMDIChild* w = typedSheet();
    child<QPushButton>(w, "BitBtn1")->click();
    ASSERT_EQ(sheets(), 1);
    const int id = peek("SELECT AMBULLIST_ID FROM AMBULATLIST").toInt();
    execute("UPDATE AMBULATLIST SET ATTEND_MKB_1 = 11 WHERE AMBULLIST_ID = ?", {id});
    child<QPushButton>(w, "BitBtn5")->click();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    execute("UPDATE MKB_CODE SET ACTIVE_MKB = ? WHERE MKB_ID = 11", {QStringLiteral("Н")});
    refillLocalCache();

    w = TMDIChild::OpenSavedSheet(id, nullptr, &dm);
    ASSERT_NE(w, nullptr);
    for (const char* name : {"DBLookupComboBox14", "DBLookupComboBox10"}) {
        SCOPED_TRACE(name);
        auto* box = child<TDBLookupComboBox>(w, name);
        EXPECT_EQ(box->currentText(), "J06.9 (неактивен)");
        EXPECT_EQ(box->keyValue().toInt(), 11);
        EXPECT_TRUE(box->toolTip().contains("Неактивен код")) << box->toolTip().toStdString();
        EXPECT_GT(box->width(), box->fontMetrics().horizontalAdvance(box->currentText()));  // the mark read whole
        // Shown, but not offered: no row of the list that can be chosen.
        EXPECT_FALSE(box->model()->flags(box->model()->index(box->currentIndex(), 0)) & Qt::ItemIsEnabled);
        EXPECT_EQ(box->findText("J06.9"), -1);
    }

    // Read and closed: nothing to ask about, the stored codes as they were.
    QPointer<TMDIChild> guard(w);
    messages.records.clear();
    child<QPushButton>(w, "BitBtn5")->click();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull());
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(" / ").toStdString();

    // Another change saved: the codes stay.
    w = TMDIChild::OpenSavedSheet(id, nullptr, &dm);
    child<QPlainTextEdit>(w, "DBMemo4")->setPlainText(QStringLiteral("Парацетамол 500 мг"));
    child<QPushButton>(w, "BitBtn1")->click();
    EXPECT_EQ(peek("SELECT TERAPY FROM AMBULATLIST WHERE AMBULLIST_ID = ?", {id}).toString(), "Парацетамол 500 мг");
    EXPECT_EQ(peek("SELECT LEAD_MKB FROM AMBULATLIST WHERE AMBULLIST_ID = ?", {id}).toInt(), 11);
    EXPECT_EQ(peek("SELECT ATTEND_MKB_1 FROM AMBULATLIST WHERE AMBULLIST_ID = ?", {id}).toInt(), 11);
    EXPECT_EQ(child<QComboBox>(w, "DBLookupComboBox14")->currentText(), "J06.9 (неактивен)");
    child<QPushButton>(w, "BitBtn5")->click();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // Active again: the plain code, no mark left behind.
    execute("UPDATE MKB_CODE SET ACTIVE_MKB = ? WHERE MKB_ID = 11", {QStringLiteral("Д")});
    refillLocalCache();
    w = TMDIChild::OpenSavedSheet(id, nullptr, &dm);
    auto* lead = child<TDBLookupComboBox>(w, "DBLookupComboBox14");
    EXPECT_EQ(lead->currentText(), "J06.9");
    EXPECT_FALSE(lead->toolTip().contains("Неактивен код"));
    EXPECT_EQ(lead->width(), child<QWidget>(w, "DBLookupComboBox35")->width());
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
    Settings::setValue(QString::fromLatin1(Settings::DbLockTimeout), 1);  // the window waits as long as the setting says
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

TEST_F(ExamWindowSaveTest, AnotherWorkstationsEditOfTheSameSheetIsShownAndKeptNotOverwritten)
{
    TMDIChild* w = typedSheet();
    child<QPushButton>(w, "BitBtn1")->click();
    ASSERT_EQ(sheets(), 1);
    const int id = w->sheetId();
    const auto stored = [&](const char* column) {
        return peek(QStringLiteral("SELECT %1 FROM AMBULATLIST WHERE AMBULLIST_ID = ?").arg(QLatin1String(column)), {id})
            .toString();
    };

    // The other workstation stores a new anamnesis; this doctor writes the therapy and presses "Запис".
    execute("UPDATE AMBULATLIST SET ANAMNEZA = ? WHERE AMBULLIST_ID = ?", {QStringLiteral("Кашлица и хрема от пет дни"), id});
    child<QPlainTextEdit>(w, "DBMemo4")->setPlainText(QStringLiteral("Парацетамол 500 мг"));
    messages.answers = {false};
    child<QPushButton>(w, "BitBtn1")->click();
    ASSERT_EQ(messages.records.size(), 1u);
    EXPECT_EQ(messages.records[0].kind, ui::MessageRecord::Kind::Question);
    EXPECT_TRUE(messages.records[0].text.startsWith("Амбулаторният лист е променен от друг потребител"));
    EXPECT_EQ(stored("ANAMNEZA"), "Кашлица и хрема от пет дни");
    EXPECT_NE(stored("TERAPY"), "Парацетамол 500 мг");
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->AmbList.state(), db::Table::State::Edit);
    EXPECT_EQ(child<QPlainTextEdit>(w, "DBMemo4")->toPlainText(), "Парацетамол 500 мг");
    EXPECT_EQ(child<QPlainTextEdit>(w, "DBMemo1")->toPlainText(), "Кашлица от три дни");

    // Not seen, never written: a second press asks again.
    messages.records.clear();
    messages.answers = {true};
    child<QPushButton>(w, "BitBtn1")->click();
    ASSERT_EQ(messages.records.size(), 2u);
    EXPECT_TRUE(messages.records[1].text.contains("Анамнеза: Кашлица и хрема от пет дни"))
        << messages.records[1].text.toStdString();
    EXPECT_NE(stored("TERAPY"), "Парацетамол 500 мг");
    // Seen: the window shows the other one's anamnesis beside this doctor's therapy.
    EXPECT_EQ(child<QPlainTextEdit>(w, "DBMemo1")->toPlainText(), "Кашлица и хрема от пет дни");
    EXPECT_EQ(child<QPlainTextEdit>(w, "DBMemo4")->toPlainText(), "Парацетамол 500 мг");

    // The next press stores both changes.
    messages.records.clear();
    child<QPushButton>(w, "BitBtn1")->click();
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(" / ").toStdString();
    EXPECT_EQ(stored("ANAMNEZA"), "Кашлица и хрема от пет дни");
    EXPECT_EQ(stored("TERAPY"), "Парацетамол 500 мг");
    EXPECT_EQ(w->AmbList.state(), db::Table::State::Browse);

    // And the window goes on comparing with what it stored last: a further change elsewhere is noticed again.
    execute("UPDATE AMBULATLIST SET TERAPY = ? WHERE AMBULLIST_ID = ?", {QStringLiteral("Ибупрофен 400 мг"), id});
    child<QPlainTextEdit>(w, "DBMemo4")->setPlainText(QStringLiteral("Аспирин 500 мг"));
    messages.answers = {true};
    child<QPushButton>(w, "BitBtn1")->click();
    ASSERT_EQ(messages.records.size(), 2u);
    EXPECT_TRUE(messages.records[1].text.contains("* Терапия: Ибупрофен 400 мг")) << messages.records[1].text.toStdString();
    EXPECT_EQ(stored("TERAPY"), "Ибупрофен 400 мг");
    EXPECT_EQ(child<QPlainTextEdit>(w, "DBMemo4")->toPlainText(), "Аспирин 500 мг");  // his own text stays
}

TEST_F(ExamWindowSaveTest, ANumberTypedAheadOfTheCounterIsPassedOverAndTheWindowCloses)
{
    // Another workstation stored a sheet this year under the typed number 42, the counter's next one.
    execute("INSERT INTO AMBULATLIST (AMBULLIST_ID, PATIENT_ID, AMBULATLIST_NUM, OBSERV_DATA) VALUES (0, ?, ?, ?)",
            {40, 42, QDate::currentDate()});
    TMDIChild* w = typedSheet();
    child<QPushButton>(w, "BitBtn1")->click();
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(" / ").toStdString();
    EXPECT_EQ(child<QLineEdit>(w, "DBEdit16")->text(), "43");
    EXPECT_EQ(sheetCounter(), 43);

    QPointer<TMDIChild> guard(w);
    child<QPushButton>(w, "BitBtn5")->click();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull());
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(" / ").toStdString();
}

TEST_F(ExamWindowSaveTest, ADuplicateTypedNumberKeepsTheWindowOpenAndSaysWhereToMendIt)
{
    execute("INSERT INTO AMBULATLIST (AMBULLIST_ID, PATIENT_ID, AMBULATLIST_NUM, OBSERV_DATA) VALUES (0, ?, ?, ?)",
            {40, 42, QDate::currentDate()});
    TMDIChild* w = typedSheet();
    typeInto(child<QLineEdit>(w, "DBEdit16"), "42");
    messages.records.clear();  // the field's own note on typing a number by hand
    child<QPushButton>(w, "BitBtn1")->click();
    EXPECT_EQ(messages.texts(), QStringList{"Дублиран номер на амбулаторен лист!"});
    ASSERT_EQ(peek("SELECT COUNT(*) FROM AMBULATLIST WHERE AMBULATLIST_NUM = 42").toInt(), 2);

    messages.records.clear();
    QPointer<TMDIChild> guard(w);
    child<QPushButton>(w, "BitBtn5")->click();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(guard.isNull());
    ASSERT_EQ(messages.records.size(), 1u);
    const QString refusal = messages.records[0].text;
    EXPECT_TRUE(refusal.contains("„№“")) << refusal.toStdString();
    // The menu item it names is one the main menu has, under "Служебни данни".
    const mainmenu::MenuRow* counters = mainmenu::row(QStringLiteral("N31"));
    ASSERT_NE(counters, nullptr);
    EXPECT_STREQ(counters->menu, "N2");
    EXPECT_TRUE(refusal.contains(QStringLiteral("меню „Служебни данни“ / „%1“").arg(QString::fromUtf8(counters->caption))))
        << refusal.toStdString();

    // Renumbered in the window and saved, it closes.
    messages.records.clear();
    auto* number = child<QLineEdit>(w, "DBEdit16");
    number->selectAll();
    typeInto(number, "44");
    messages.records.clear();
    child<QPushButton>(w, "BitBtn1")->click();
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(" / ").toStdString();
    child<QPushButton>(w, "BitBtn5")->click();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull());
    EXPECT_EQ(peek("SELECT COUNT(*) FROM AMBULATLIST WHERE AMBULATLIST_NUM = 44").toInt(), 1);
}

}  // namespace

// A specialist's sheet stores the dates its received referral's pickers show at the save, set with or without the
// focus, on every kind of visit: the referral's date on each, the primary visit's on a secondary one, in the surgery
// or at home. The reopened sheet shows them again.
TEST_F(ExamWindowSaveTest, TheReferralPickersDatesAreStoredAsShownOnEveryKindOfVisit)
{
    CommonVar.IsSpecialist = true;
    seams::RequestSimpNap = [](const seams::SimpNapRequest&) {};
    const QDate referral(2026, 11, 20), firstVisit(2026, 12, 1);
    const struct {
        const char* what;
        const char* office;
        const char* home;
        bool secondary;
    } cases[] = {
        {"secondary in the surgery", "вторичен", "", true},
        {"secondary at home", "", "вторичен", true},
        {"primary", "първичен", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        messages.records.clear();
        TMDIChild* w = typedSheet();
        child<QComboBox>(w, "DBComboBox2")->setCurrentText(QString::fromUtf8(c.office));
        child<QComboBox>(w, "DBComboBox3")->setCurrentText(QString::fromUtf8(c.home));
        auto* firstPicker = child<QDateEdit>(w, "DateTimePicker3");
        auto* referralPicker = child<QDateEdit>(w, "DateTimePicker4");
        ASSERT_FALSE(firstPicker->hasFocus() || referralPicker->hasFocus());
        firstPicker->setDate(firstVisit);
        referralPicker->setDate(referral);
        child<QPushButton>(w, "BitBtn1")->click();
        const int id = w->sheetId();
        ASSERT_GT(id, 0);
        EXPECT_FALSE(messages.texts().contains(QStringLiteral("Не е попълнена датата на първичното посещение!")));
        EXPECT_EQ(peek("SELECT NAPOPLDATA FROM AMBULATLIST WHERE AMBULLIST_ID = ?", {id}).toDate(), referral);
        EXPECT_EQ(peek("SELECT DATE_FIRST_VIS FROM AMBULATLIST WHERE AMBULLIST_ID = ?", {id}).toDate(),
                  c.secondary ? firstVisit : QDate());

        QPointer<TMDIChild> guard(w);
        child<QPushButton>(w, "BitBtn5")->click();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_TRUE(guard.isNull());
        TMDIChild* again = TMDIChild::OpenSavedSheet(id, nullptr, &dm);
        EXPECT_EQ(child<QDateEdit>(again, "DateTimePicker4")->date(), referral);
        if (c.secondary) {
            EXPECT_EQ(child<QDateEdit>(again, "DateTimePicker3")->date(), firstVisit);
        }
    }
}
