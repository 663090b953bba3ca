// The counters window against a fresh main database, with a second workstation changing or holding the counters
// row: only counters the user changed are written, and only while they still hold what the window showed.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

#include "fixtures/MainDatabaseTest.h"
#include "shell/AdjCount.h"
#include "shell/MainMenu.h"

using namespace quorvel;

namespace {

// Sets one window on dm against changes that reach the same row by another way: execute() plays
// the second workstation, stored() reads what the database holds. Each test opens its window with
// shown(), fills fields with type() and presses the buttons by their object names.
class AdjCountTest : public test::MainDatabaseTest {
protected:
    void TearDown() override
    {
        // An opener registered by a test may hold a reference to that test's local variables, as
        // the N20 one below does. Without this reset it would stay registered after those
        // variables are gone.
        mainmenu::resetOpeners();
        test::MainDatabaseTest::TearDown();
    }

    // The window as the menu shows it, waiting at most a second for a row another workstation holds.
    TAdjCount* shown()
    {
        // No smart pointer owns the form, because it frees itself after it is closed. A test that
        // looks at the window after a save which may close it keeps a QPointer.
        auto* form = new TAdjCount(dm, &main, 1);
        form->show();
        return form;
    }
    static void type(TAdjCount* form, const char* edit, const QString& text)
    {
        // A failed ASSERT returns from this helper only; the calling test runs on. setText() emits
        // textChanged but not textEdited, so the form's notice of a change must not depend on
        // textEdited.
        auto* e = form->findChild<QLineEdit*>(QLatin1String(edit));
        ASSERT_TRUE(e) << edit;
        e->setText(text);
    }
    static QString text(TAdjCount* form, const char* edit)
    {
        return form->findChild<QLineEdit*>(QLatin1String(edit))->text();
    }
    static void save(TAdjCount* form) { form->findChild<QPushButton*>(QStringLiteral("BitBtn1"))->click(); }
    // Whether "Запис" left the window open.
    static bool open(const QPointer<TAdjCount>& form) { return form && form->isVisible(); }
    // A column name cannot be a bound parameter, so it is put into the statement as text; pass
    // only literals here.
    QVariant stored(const char* column) { return peek(QStringLiteral("SELECT %1 FROM COUNTERS").arg(QLatin1String(column))); }

    QWidget main;
    const QString conflictText = QString::fromUtf8(TAdjCount::kConflictText);
};

}  // namespace

TEST_F(AdjCountTest, TheFieldsShowTheStoredCountersInTheirOrder)
{
    // The ten numbers all differ, so two fields with swapped columns would show up below. The NULL
    // in TELK_NUM must appear as an empty field, not as 0.
    execute("UPDATE COUNTERS SET AMBLIST_NUM = 120, MEDNAP1_NUM = 7, HIGH_SPEC_NUM = 3, NAPFORDIAG1_NUM = 44, "
            "LKK_TAL_NUM = 2, MEDPROT_COUNTER = 9, BOLNICH_NUM = 555, BOLNICH_ALJURNAL = 15, RECEPT_COUNT = 81, "
            "RECEPT_SER = 12, TELK_NUM = NULL");
    TAdjCount* form = shown();
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Настройка на броячите"));
    EXPECT_EQ(form->Label1->text(), QStringLiteral("Номера на последните създадени документи"));
    QStringList order, values;
    // Walks the table in its own order, which need not follow the edit numbers: DBEdit8 comes
    // third and shows the 3 of HIGH_SPEC_NUM.
    for (const CounterField& f : kCounterFields) {
        order << QLatin1String(f.edit);
        values << text(form, f.edit);
    }
    EXPECT_EQ(order, QStringList({"DBEdit1", "DBEdit2", "DBEdit8", "DBEdit3", "DBEdit4", "DBEdit7", "DBEdit9",
                                  "DBEdit11", "DBEdit5", "DBEdit6", "DBEdit10"}));
    EXPECT_EQ(values, QStringList({"120", "7", "3", "44", "2", "9", "555", "15", "81", "12", ""}));
    EXPECT_EQ(form->findChild<QPushButton*>("BitBtn2")->text(), QStringLiteral("Изход"));
    EXPECT_EQ(form->findChild<QPushButton*>("BitBtn3")->text(), QStringLiteral("Брой"));
}

// "Запис" says what it did and closes the window: the numbers stored, or none changed.
TEST_F(AdjCountTest, OnlyTheChangedCountersAreWrittenAndASaveWithoutAnEditWritesNothing)
{
    execute("UPDATE COUNTERS SET AMBLIST_NUM = 10, MEDNAP1_NUM = 5, RECEPT_COUNT = 30");
    // A successful save closes the window, which may then be freed; the QPointer turns null in
    // that case and open() answers false instead of reading a dead object.
    QPointer<TAdjCount> form = shown();
    // Another workstation issues a referral while this window is open; the window never touched that field.
    execute("UPDATE COUNTERS SET MEDNAP1_NUM = 6");
    // Three kinds of change in one save: 10 becomes 200, " 17 " is stored as 17 without its
    // blanks, and an emptied field turns 30 into NULL.
    type(form, "DBEdit1", "200");
    type(form, "DBEdit10", " 17 ");
    type(form, "DBEdit5", "");  // none issued
    save(form);
    EXPECT_EQ(messages.texts(), QStringList{QString::fromUtf8(TAdjCount::kSavedText)});
    EXPECT_FALSE(open(form));
    EXPECT_EQ(stored("AMBLIST_NUM").toInt(), 200);
    EXPECT_EQ(stored("TELK_NUM").toInt(), 17);
    EXPECT_TRUE(stored("RECEPT_COUNT").isNull());
    EXPECT_EQ(stored("MEDNAP1_NUM").toInt(), 6) << "a counter the user did not change is not overwritten";

    // The other workstation goes on numbering; a Запис without an edit must not put the old number back.
    messages.records.clear();
    form = shown();
    EXPECT_EQ(text(form, "DBEdit2"), "6") << "the window shows the row as stored";
    // The window still shows the 200 it read. A save that wrote all fields would set 201 back to
    // 200, and a number already issued would be issued again.
    execute("UPDATE COUNTERS SET AMBLIST_NUM = 201");
    save(form);
    EXPECT_EQ(messages.texts(), QStringList{QString::fromUtf8(TAdjCount::kNothingChangedText)});
    EXPECT_FALSE(open(form));
    EXPECT_EQ(stored("AMBLIST_NUM").toInt(), 201);
}

TEST_F(AdjCountTest, ACounterMovedOrHeldByAnotherWorkstationRefusesTheWholeSave)
{
    execute("UPDATE COUNTERS SET AMBLIST_NUM = 10, MEDNAP1_NUM = 5");

    {
        SCOPED_TRACE("moved since shown");
        TAdjCount* form = shown();
        // The window read 10 and the row now holds 11, so storing 300 has to fail. DBEdit2 on its
        // own would pass, since the row still holds the 5 shown; the refusal must take that change
        // back as well.
        execute("UPDATE COUNTERS SET AMBLIST_NUM = 11");
        type(form, "DBEdit2", "50");  // would be stored first, then undone
        type(form, "DBEdit1", "300");
        save(form);
        EXPECT_EQ(messages.texts(), QStringList{conflictText});
        EXPECT_EQ(messages.records.front().caption, QStringLiteral("Внимание!"));
        EXPECT_EQ(stored("AMBLIST_NUM").toInt(), 11);
        EXPECT_EQ(stored("MEDNAP1_NUM").toInt(), 5);
        EXPECT_EQ(text(form, "DBEdit1"), "11") << "the window reads the row again and drops the change";
        EXPECT_EQ(text(form, "DBEdit2"), "5");
        form->close();
    }
    messages.records.clear();
    {
        SCOPED_TRACE("held by an open transaction");
        TAdjCount* form = shown();
        // The pending change is to TELK_NUM, a counter this window does not touch. Firebird
        // detects update conflicts by record, not by column, so it blocks the save of AMBLIST_NUM
        // all the same, and the save gives up after its wait of one second.
        test::PendingChange other(dbPath, "UPDATE COUNTERS SET TELK_NUM = 4");
        type(form, "DBEdit1", "300");
        save(form);
        EXPECT_EQ(messages.texts(), QStringList{conflictText});
        other.rollback();
        EXPECT_EQ(stored("AMBLIST_NUM").toInt(), 11);
        // The refused 300 has been replaced by the stored 11, which is why it is typed again
        // before the second save.
        EXPECT_EQ(text(form, "DBEdit1"), "11");

        // Once the other workstation has let go, the same change goes through.
        EXPECT_TRUE(form->isVisible()) << "a refused save leaves the window open";
        type(form, "DBEdit1", "300");
        save(form);
        // The messages were not cleared after the refusal, so the list holds the conflict first
        // and then the success.
        EXPECT_EQ(messages.texts(), (QStringList{conflictText, QString::fromUtf8(TAdjCount::kSavedText)}));
        EXPECT_EQ(stored("AMBLIST_NUM").toInt(), 300);
    }
}

TEST_F(AdjCountTest, AFieldThatIsNoCounterIsRefusedAndNothingIsStored)
{
    execute("UPDATE COUNTERS SET AMBLIST_NUM = 10, BOLNICH_NUM = 7");
    // Signs are refused even where the number would fit, blanks inside a number are not dropped as
    // outer ones are, and 2147483648 is one more than a 32-bit int holds.
    const char* bad[] = {"-1", "abc", "1.5", "12a", "2147483648", "+3", "1 2"};
    TAdjCount* form = shown();
    for (const char* value : bad) {
        messages.records.clear();
        type(form, "DBEdit1", "99");  // a valid change beside the bad one
        type(form, "DBEdit9", QString::fromLatin1(value));
        save(form);
        // ASSERT rather than EXPECT, because front() on an empty list would be undefined. The
        // message must name the field at fault by its label.
        ASSERT_EQ(messages.texts().size(), 1) << value;
        EXPECT_TRUE(messages.texts().front().contains(QStringLiteral("Болничен лист - сер.номер"))) << value;
        EXPECT_EQ(stored("AMBLIST_NUM").toInt(), 10) << value;
        EXPECT_EQ(stored("BOLNICH_NUM").toInt(), 7) << value;
    }

    // DBEdit1 is not typed again, yet 99 is stored below: a refused field leaves the typed texts
    // in place, unlike a conflict, which reloads the row. 0 is the lowest number accepted.
    type(form, "DBEdit9", "0");
    save(form);
    EXPECT_EQ(stored("BOLNICH_NUM").toInt(), 0);
    EXPECT_EQ(stored("AMBLIST_NUM").toInt(), 99);
}

TEST_F(AdjCountTest, BroySetsThePrescriptionBlockWithTheNextSave)
{
    TAdjCount* form = shown();
    form->findChild<QPushButton*>("BitBtn3")->click();
    EXPECT_TRUE(stored("RECEPT_BLOCK").isNull()) << "nothing before Запис";
    save(form);
    EXPECT_EQ(stored("RECEPT_BLOCK").toInt(), 1);
    // The save has closed the window, but its deferred delete has not run yet, so the plain
    // pointer can still be used here.
    EXPECT_FALSE(form->receptBlockPending());
    EXPECT_EQ(messages.texts(), QStringList{QString::fromUtf8(TAdjCount::kSavedText)}) << "Брой alone is a change";

    // Without Брой a save leaves the block alone, even when another workstation cleared it.
    form = shown();
    // The block was 1 when this window opened. Saving DBEdit1 must leave the 0 alone, so the
    // request for the block may not outlast the save that stored it.
    execute("UPDATE COUNTERS SET RECEPT_BLOCK = 0");
    type(form, "DBEdit1", "5");
    save(form);
    EXPECT_EQ(stored("RECEPT_BLOCK").toInt(), 0);
}

TEST_F(AdjCountTest, ClosingDuringTheFirstSetupGoesOnWithThePrintSettings)
{
    int printSetup = 0;
    mainmenu::registerOpener(QStringLiteral("N20"), [&] { ++printSetup; });
    // The ordinary close comes first, so the count is checked at 0 before the first-setup round
    // raises it to 1.
    for (const bool firstSetup : {false, true}) {
        messages.records.clear();
        CommonVar.FirstSetup = firstSetup;
        QPointer<TAdjCount> form = shown();
        form->findChild<QPushButton*>("BitBtn2")->click();
        // A deferred delete waits for an event loop, and none runs in this test. Sending those
        // events by hand frees the window, which the QPointer then shows.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(form) << "a closed window frees itself";
        if (firstSetup) {
            EXPECT_EQ(messages.texts(), QStringList{QString::fromUtf8(TAdjCount::kPrintSetupText)});
            EXPECT_EQ(printSetup, 1);
        } else {
            EXPECT_TRUE(messages.texts().isEmpty());
            EXPECT_EQ(printSetup, 0);
        }
    }
}

TEST(CountersEdit, ParsesAFieldAsNoneOrAWholeNumberFromZero)
{
    struct Case {
        const char* text;
        bool ok;
        std::optional<int> value;
    };
    // Only the digits 0 to 9 count, so Arabic-Indic digits are refused although Unicode classes
    // them as digits. Leading zeros are allowed: "007" gives 7.
    const Case cases[] = {{"", true, std::nullopt},  {"   ", true, std::nullopt}, {"0", true, 0},
                          {"007", true, 7},          {" 42 ", true, 42},          {"2147483647", true, 2147483647},
                          {"2147483648", false, {}}, {"-1", false, {}},           {"+1", false, {}},
                          {"1e3", false, {}},        {"١٢", false, {}}};
    for (const Case& c : cases) {
        // No case expects 123, so a parse that returns true without setting the value is caught,
        // also for blank input, which has to reset it to none. After a refusal the value is not
        // checked.
        std::optional<int> value = 123;
        EXPECT_EQ(CountersEdit::parse(QString::fromUtf8(c.text), value), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
}
