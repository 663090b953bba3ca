// The sick-leave sheet's own row without its window, and its dialog and the examination window's sick-leave
// group: the day count and the diagnosis copy as tables, journal numbering (empty counter, a started one, a typed
// number, two workstations at once, a refused save), the reason code of an item and of typed text, the copy of
// the previous sheet with and without one, and the dialog's life (refused without the mark, new, saved and
// linked, reopened, brought forward).
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <algorithm>
#include <mutex>
#include <thread>

#include "ReferralFixture.h"
#include "examination/SickLeaveRules.h"
#include "platform/db/Database.h"
#include "referrals/SickLeaveSheet.h"
#include "referrals/TBolnichenF.h"

using namespace quorvel;
using namespace quorvel::test;

namespace {

// Exercises the sick-leave sheet on three levels: the pure rules, the SickLeaveSheet row object
// against a test database, and the dialog opened from the examination window. A row object is
// opened with a key or with none, changed through setValue and saved; a save without a number
// takes the next one from COUNTERS. The dialog tests drive the same path through widgets, then
// read the stored row with peek and the window's BOL_LIST_ID link. Messages are recorded by the
// fixture, so a test that expects silence needs an empty record at the point where it starts
// counting.
const QDate kExam(2024, 5, 20);

// Adds stored sheets and a view of the journal counter to the referral fixture. storedSheet writes
// two rows: the sick-leave row, whose key comes from RETURNING and not from the 0 passed in, and
// an examination of patient 40 that links to it. The link matters, since the sick-leave row as
// inserted here names no patient. Both calls in a test use the same examination date, so the date
// can't tell which sheet is the later one.
class SickLeaveSheetTest : public ReferralTest {
protected:
    // A sheet of the registered patient linking a stored sick-leave row with these values; its key.
    int storedSheet(const QString& workPlace, const QString& notes)
    {
        const int key = execute("INSERT INTO BOLNICH_LIST (BOLNICHEN_ID, B_LIST_N, WORK_PLACE, REASON, REJ_HOME, NOTES, "
                                "EGN_ENCH_GLED) VALUES (0, 5, ?, ?, 3, ?, 1) RETURNING BOLNICHEN_ID",
                                {workPlace, SickLeaveSheet::reasons()[0], notes})
                            .toInt();
        execute("INSERT INTO AMBULATLIST (AMBULLIST_ID, PATIENT_ID, DOC_ID, CURRENT_ZAM_DOC, AMBULATLIST_NUM, OBSERV_DATA, "
                "ILL_LIST, BOL_LIST_ID) VALUES (0, 40, 3, 0, ?, ?, 1, ?)",
                {key + 100, kExam, key});
        return key;
    }
    // A NULL counter and a counter of 0 both read as 0 here, so the tests can compare with 0
    // before the first number is taken.
    int counter() { return peek("SELECT BOLNICH_ALJURNAL FROM COUNTERS").toInt(); }
};

}  // namespace

TEST(SickLeaveRules, TheDayCountAndTheDiagnosisCopy)
{
    // Both end days count: the same day gives 1 and 13 days later gives 14. An end one day before
    // the start gives 0, and five days before gives -4; any result below 1 in this table carries
    // the warning, yet the number is still returned.
    const QDate from(2024, 5, 20);
    const struct {
        QDate to;
        int days;
        bool warn;
    } counts[] = {{from, 1, false}, {from.addDays(13), 14, false}, {from.addDays(-1), 0, true}, {from.addDays(-5), -4, true}};
    for (const auto& c : counts) {
        const sickleave::DayCount d = sickleave::dayCount(from, c.to);
        EXPECT_EQ(d.days, c.days) << c.to.toString().toStdString();
        EXPECT_EQ(d.warn, c.warn) << c.to.toString().toStdString();
    }
    // An empty optional means that the sheet's diagnosis is left as it is, which differs from
    // copying a null value. The copy happens only when the examination is no adult check-up, the
    // sheet has no diagnosis and a lead diagnosis exists; each of the other rows breaks one of
    // these conditions.
    const struct {
        const char* name;
        bool adult;
        QVariant sheet, lead;
        std::optional<QVariant> copy;
    } copies[] = {{"copied", false, QVariant(), 11, QVariant(11)},
                  {"the adult check-up", true, QVariant(), 11, std::nullopt},
                  {"a diagnosis already set", false, 12, 11, std::nullopt},
                  {"no lead diagnosis", false, QVariant(), QVariant(), std::nullopt}};
    for (const auto& c : copies) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sickleave::diagnosisCopy(c.adult, c.sheet, c.lead), c.copy);
    }
    // The code is the list position plus one, written with two digits: index 6 gives "07" and the
    // last index, 26, gives "27". An index of -1, which a combo box has when its text matches no
    // item, gives no code.
    EXPECT_EQ(SickLeaveSheet::reasonCode(6), "07");
    EXPECT_EQ(SickLeaveSheet::reasonCode(26), "27");
    EXPECT_EQ(SickLeaveSheet::reasonCode(-1), std::nullopt);
    EXPECT_EQ(SickLeaveSheet::reasons().size(), 27);
    EXPECT_EQ(SickLeaveSheet::regimes().size(), 7);
    EXPECT_EQ(SickLeaveSheet::copiedColumns().size(), 17);
}

TEST_F(SickLeaveSheetTest, TheJournalNumberIsTakenInTheSavingTransaction)
{
    // An empty counter gives 1.
    SickLeaveSheet first(dm.SanvoroDB);
    // Without a key open returns false and leaves a new sheet that already carries the examination
    // date.
    EXPECT_FALSE(first.open(QVariant(), kExam));
    EXPECT_EQ(first.value("BOLNICH_DATA").toDate(), kExam);
    // The number is filled in by the save, so it is read from the same object afterwards.
    ASSERT_EQ(first.save().outcome, SickLeaveSheet::Outcome::Inserted);
    EXPECT_EQ(first.value("B_LIST_N").toInt(), 1);
    EXPECT_EQ(counter(), 1);
    // Saving it again keeps its number and the counter.
    first.setValue("WORK_PLACE", QStringLiteral("Завод"));
    ASSERT_EQ(first.save().outcome, SickLeaveSheet::Outcome::Updated);
    EXPECT_EQ(counter(), 1);
    EXPECT_EQ(peek("SELECT WORK_PLACE FROM BOLNICH_LIST WHERE BOLNICHEN_ID = ?", {first.key()}).toString(), "Завод");

    // A started counter gives the next; a typed number leaves it alone.
    execute("UPDATE COUNTERS SET BOLNICH_ALJURNAL = 41");
    SickLeaveSheet next(dm.SanvoroDB);
    next.open(QVariant(), kExam);
    ASSERT_TRUE(next.save().saved());
    EXPECT_EQ(next.value("B_LIST_N").toInt(), 42);
    SickLeaveSheet typed(dm.SanvoroDB);
    typed.open(QVariant(), kExam);
    // A number already present is kept, so the counter stays at 42 although 300 is stored. Only a
    // sheet with an empty number draws from the counter.
    typed.setValue("B_LIST_N", 300);
    ASSERT_TRUE(typed.save().saved());
    EXPECT_EQ(counter(), 42);
    EXPECT_EQ(peek("SELECT B_LIST_N FROM BOLNICH_LIST WHERE BOLNICHEN_ID = ?", {typed.key()}).toInt(), 300);

    // A refused save burns no number: another workstation changed the sheet meanwhile.
    SickLeaveSheet stale(dm.SanvoroDB);
    // The order matters here. The sheet is opened first, so it holds the old values; its number is
    // cleared, so the save would need a new one; then the row is changed behind its back. The save
    // has to notice the change and leave both the counter at 42 and the other workstation's note
    // in place.
    ASSERT_TRUE(stale.open(next.key(), kExam));
    stale.setValue("B_LIST_N", QVariant());
    execute("UPDATE BOLNICH_LIST SET NOTES = 'друг' WHERE BOLNICHEN_ID = ?", {next.key()});
    const SickLeaveSheet::SaveOutcome out = stale.save();
    EXPECT_EQ(out.outcome, SickLeaveSheet::Outcome::ChangedElsewhere);
    EXPECT_FALSE(out.message.isEmpty());
    EXPECT_EQ(counter(), 42);
    EXPECT_EQ(peek("SELECT NOTES FROM BOLNICH_LIST WHERE BOLNICHEN_ID = ?", {next.key()}).toString(), "друг");
    // A failed insert burns none either.
    SickLeaveSheet tooLong(dm.SanvoroDB);
    tooLong.open(QVariant(), kExam);
    // Fourteen characters are meant to overflow the column, so the insert itself fails. The number
    // must vanish from the object as well as from the counter; otherwise a later attempt would
    // store 43 as if it had been typed, without moving the counter.
    tooLong.setValue("GLEDAN_EGN", QStringLiteral("12345678901234"));
    EXPECT_EQ(tooLong.save().outcome, SickLeaveSheet::Outcome::Failed);
    EXPECT_TRUE(tooLong.value("B_LIST_N").isNull());
    EXPECT_EQ(counter(), 42);

    // A link naming no row opens a new sheet.
    SickLeaveSheet gone(dm.SanvoroDB);
    // A dangling link is treated like no link at all: open reports that nothing was found and the
    // object is ready to insert.
    EXPECT_FALSE(gone.open(9999, kExam));
    EXPECT_TRUE(gone.isNew());
}

TEST_F(SickLeaveSheetTest, TwoWorkstationsNumberingAtOnceGetDistinctNumbers)
{
    // Each thread gets its own connection, as two workstations would, and builds its sheets on
    // that connection only.
    db::Database a, b;
    a.connect(dbPath);
    b.connect(dbPath);
    std::vector<int> numbers;
    std::mutex m;
    // The mutex guards just the vector; the saves themselves run unguarded, because their
    // competition for the counter is what is being tested. A save that fails adds no number, so it
    // shows up in the size check after the threads have joined.
    const auto run = [&](db::Database& d) {
        for (int i = 0; i < 15; ++i) {
            SickLeaveSheet s(d);
            s.open(QVariant(), kExam);
            if (s.save().saved()) {
                std::lock_guard lock(m);
                numbers.push_back(s.value("B_LIST_N").toInt());
            }
        }
    };
    std::thread ta([&] { run(a); });
    std::thread tb([&] { run(b); });
    ta.join();
    tb.join();
    // The threads add their numbers in no fixed order, so they are sorted first. Two times 15
    // saves from an empty counter must then read 1 to 30, which rules out gaps as well as
    // duplicates.
    std::sort(numbers.begin(), numbers.end());
    ASSERT_EQ(numbers.size(), 30u);
    for (int i = 0; i < 30; ++i) EXPECT_EQ(numbers[i], i + 1);
}

TEST_F(SickLeaveSheetTest, TheCopyTakesThePatientsLatestOtherSheet)
{
    SickLeaveSheet none(dm.SanvoroDB);
    none.open(QVariant(), kExam);
    // No earlier sheet gives an empty optional, not an empty map, so a caller can tell it apart
    // from a sheet with blank fields. The same object is asked again below and sees the rows
    // stored in between.
    EXPECT_EQ(none.previous(40), std::nullopt);

    storedSheet(QStringLiteral("Завод"), QStringLiteral("Мария"));
    const int latest = storedSheet(QStringLiteral("Болница"), QStringLiteral("Петър"));
    const auto copy = none.previous(40);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->value("WORK_PLACE").toString(), "Болница");
    EXPECT_EQ(copy->value("NOTES").toString(), "Петър");
    EXPECT_EQ(copy->value("REJ_HOME").toInt(), 3);
    // The journal number belongs to one sheet. Were it copied, the new sheet would be saved with 5
    // as a typed number and the counter would be passed over.
    EXPECT_FALSE(copy->contains("B_LIST_N"));
    // Editing the latest sheet itself: the one before it.
    SickLeaveSheet own(dm.SanvoroDB);
    // With the latest sheet open, its own row has to be left out of the search, otherwise the copy
    // would return the sheet being edited. Patient 41 has no linked sheet, so the search must also
    // respect the patient.
    ASSERT_TRUE(own.open(latest, kExam));
    EXPECT_EQ(own.previous(40)->value("WORK_PLACE").toString(), "Завод");
    EXPECT_EQ(own.previous(41), std::nullopt);
}

TEST_F(SickLeaveSheetTest, TheDialogIsRefusedWithoutTheMarkSavesLinksAndReopens)
{
    TMDIChild* w = sheet();
    child<QPushButton>(w, "BitBtn62")->click();
    EXPECT_EQ(messages.texts(), QStringList{"Не е поставен маркер 'болничен лист'!"});
    EXPECT_EQ(w->findChild<TBolnichenF*>("BolnichL"), nullptr);
    // The refusal has been checked; clearing it lets the final check prove that nothing else was
    // said during the rest of the dialog's life.
    messages.records.clear();

    // Ticking the mark takes the lead diagnosis over.
    child<QCheckBox>(w, "DBCheckBox18")->click();
    EXPECT_EQ(w->fieldValue("HOSPIT_MKB").toInt(), 11);
    child<QPushButton>(w, "BitBtn62")->click();
    auto* d = w->findChild<TBolnichenF*>("BolnichL");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->windowTitle(), "Болничен лист");
    EXPECT_EQ(d->DBEdit10->text(), w->DateTimePicker1->date().toString("dd.MM.yyyy"));
    d->DBEdit2->setText(QStringLiteral("Завод"));
    // Index 6 is the item whose code is "07", which the stored row is checked for after the save.
    d->DBComboBox1->setCurrentIndex(6);
    // A second click brings the same dialog forward with what was typed.
    child<QPushButton>(w, "BitBtn62")->click();
    ASSERT_EQ(w->findChild<TBolnichenF*>("BolnichL"), d);
    EXPECT_EQ(d->DBEdit2->text(), "Завод");
    EXPECT_TRUE(d->BitBtn1Click());
    // Deletion of the closed dialog is deferred, so the posted delete events are delivered by hand
    // before looking for it. Without this findChild could still return the old dialog.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(w->findChild<TBolnichenF*>("BolnichL"), nullptr);
    const QVariant key = w->fieldValue("BOL_LIST_ID");
    ASSERT_FALSE(key.isNull());
    EXPECT_EQ(peek("SELECT REASON_CODE FROM BOLNICH_LIST WHERE BOLNICHEN_ID = ?", {key}).toString(), "07");
    EXPECT_EQ(peek("SELECT B_LIST_N FROM BOLNICH_LIST WHERE BOLNICHEN_ID = ?", {key}).toInt(), 1);
    // The check-up date was not touched in the dialog, so it is stored with today's date as text,
    // while the untouched birth date stays NULL.
    EXPECT_EQ(peek("SELECT SEC_VISIT FROM BOLNICH_LIST WHERE BOLNICHEN_ID = ?", {key}).toString(),
              QDate::currentDate().toString("dd.MM.yyyy"));
    EXPECT_TRUE(peek("SELECT BORN FROM BOLNICH_LIST WHERE BOLNICHEN_ID = ?", {key}).isNull());

    // Reopened on the stored sheet; a typed reason keeps the stored code.
    child<QPushButton>(w, "BitBtn62")->click();
    d = w->findChild<TBolnichenF*>("BolnichL");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->DBEdit1->text(), "1");
    EXPECT_EQ(d->DBEdit2->text(), "Завод");
    EXPECT_EQ(d->DBComboBox1->currentIndex(), 6);
    // Text outside the list has no code of its own. The reason is replaced, but the "07" from the
    // first save has to survive.
    d->DBComboBox1->setEditText(QStringLiteral("Друга причина"));
    // This is the dialog's own date picker, not the window's picker of the same name used above.
    // Closing its calendar is imitated by calling the handler directly, after which the date is
    // stored in BORN.
    d->DateTimePicker1->setDate(QDate(2024, 1, 2));
    d->DateTimePicker1CloseUp();
    EXPECT_TRUE(d->BitBtn1Click());
    EXPECT_EQ(peek("SELECT REASON FROM BOLNICH_LIST WHERE BOLNICHEN_ID = ?", {key}).toString(), "Друга причина");
    EXPECT_EQ(peek("SELECT REASON_CODE FROM BOLNICH_LIST WHERE BOLNICHEN_ID = ?", {key}).toString(), "07");
    EXPECT_EQ(peek("SELECT BORN FROM BOLNICH_LIST WHERE BOLNICHEN_ID = ?", {key}).toDate(), QDate(2024, 1, 2));
    // The second save went to the linked row; a second insert would make this 2.
    EXPECT_EQ(peek("SELECT COUNT(*) FROM BOLNICH_LIST").toInt(), 1);
    EXPECT_TRUE(messages.texts().isEmpty());
}

TEST_F(SickLeaveSheetTest, TheCopyInTheDialogKeepsTypedInputWithoutAnEarlierSheet)
{
    TMDIChild* w = sheet();
    child<QCheckBox>(w, "DBCheckBox18")->click();
    child<QPushButton>(w, "BitBtn62")->click();
    auto* d = w->findChild<TBolnichenF*>("BolnichL");
    ASSERT_NE(d, nullptr);
    d->DBEdit2->setText(QStringLiteral("Моето"));
    // With nothing to copy from, the button must leave the typed workplace alone. Once a sheet is
    // stored, the same button overwrites it.
    d->BitBtn2->click();
    EXPECT_EQ(d->DBEdit2->text(), "Моето");

    storedSheet(QStringLiteral("Болница"), QStringLiteral("Петър"));
    d->BitBtn2->click();
    EXPECT_EQ(d->DBEdit2->text(), "Болница");
    EXPECT_EQ(d->DBEdit11->text(), "Петър");
    EXPECT_EQ(d->DBEdit14->text(), "3");
    EXPECT_TRUE(d->EnchItem->isChecked());
    // The copied reason is the first of the list, so the combo box has to find it by its text. The
    // number field stays empty, as the number is not among the copied values.
    EXPECT_EQ(d->DBComboBox1->currentIndex(), 0);
    EXPECT_TRUE(d->DBEdit1->text().isEmpty());
}

TEST_F(SickLeaveSheetTest, ClosingTheToDatesCalendarCountsTheDays)
{
    TMDIChild* w = sheet();
    w->DateTimePicker5->setDate(QDate(2024, 5, 20));
    w->DateTimePicker6->setDate(QDate(2024, 5, 20));
    w->DateTimePicker6CloseUp();
    EXPECT_EQ(w->fieldValue("NUMHOSP_DAY").toInt(), 1);
    EXPECT_TRUE(messages.texts().isEmpty());
    w->DateTimePicker6->setDate(QDate(2024, 5, 18));
    // Two days back gives -2 + 1 = -1. The message warns but does not block: the negative count
    // still reaches the field and the edit box.
    w->DateTimePicker6CloseUp();
    EXPECT_EQ(w->fieldValue("NUMHOSP_DAY").toInt(), -1);
    EXPECT_EQ(messages.texts(), QStringList{"Некоректен брой дни в болнични!"});
    EXPECT_EQ(child<QLineEdit>(w, "DBEdit15")->text(), "-1");
}

TEST_F(SickLeaveSheetTest, TheDayCountFollowsEveryChangeOfEitherDate)
{
    const ProgramLocale bulgarian;
    TMDIChild* w = sheet();
    child<QCheckBox>(w, "DBCheckBox18")->click();
    w->DateTimePicker5->setDate(QDate(2024, 5, 20));
    w->DateTimePicker6->setDate(QDate(2024, 5, 20));
    // Selects the day section first, so that an arrow key moves the day and not the month or year.
    // sendEvent delivers the key at once, so the count can be checked straight after, without
    // running an event loop.
    const auto arrow = [](QDateEdit* d, int key) {
        d->setFocus();
        d->setCurrentSection(QDateTimeEdit::DaySection);
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(d, &press);
    };
    // "до" moved on with the arrow keys, then "от" moved back: the count follows, and nothing is said.
    for (int i = 0; i < 4; ++i) arrow(w->DateTimePicker6, Qt::Key_Up);
    EXPECT_EQ(w->DateTimePicker6->date(), QDate(2024, 5, 24));
    EXPECT_EQ(w->fieldValue("NUMHOSP_DAY").toInt(), 5);
    EXPECT_EQ(child<QLineEdit>(w, "DBEdit15")->text(), "5");
    arrow(w->DateTimePicker5, Qt::Key_Down);
    EXPECT_EQ(w->fieldValue("NUMHOSP_DAY").toInt(), 6);
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();
}

TEST_F(SickLeaveSheetTest, TheSheetsDateIsTypedEitherWayAndAnythingElseStopsTheSave)
{
    const ProgramLocale bulgarian;
    TMDIChild* w = sheet();
    child<QCheckBox>(w, "DBCheckBox18")->click();
    child<QPushButton>(w, "BitBtn62")->click();
    auto* d = w->findChild<TBolnichenF*>("BolnichL");
    ASSERT_NE(d, nullptr);
    // A two-digit year is refused, while a day and month without leading zeros are accepted below.
    // After the refusal the dialog stays open and the same pointer is used for the second attempt.
    d->DBEdit10->setText("5.3.24");
    EXPECT_FALSE(d->BitBtn1Click());
    EXPECT_EQ(messages.texts(), QStringList{"Некоректна дата на болничния лист „5.3.24“! Въведете я като дд.мм.гггг. "
                                            "Болничният лист не е записан."});
    EXPECT_EQ(peek("SELECT COUNT(*) FROM BOLNICH_LIST").toInt(), 0);
    EXPECT_EQ(counter(), 0);  // no journal number taken
    EXPECT_TRUE(d->DBEdit1->text().isEmpty());

    d->DBEdit10->setText("5.3.2024");
    EXPECT_TRUE(d->BitBtn1Click());
    const QVariant key = w->fieldValue("BOL_LIST_ID");
    ASSERT_FALSE(key.isNull());
    EXPECT_EQ(peek("SELECT BOLNICH_DATA FROM BOLNICH_LIST WHERE BOLNICHEN_ID = ?", {key}).toDate(), QDate(2024, 3, 5));
    EXPECT_EQ(counter(), 1);
}
