// The window "Кодове" against a fresh main database: transfers from the catalogue, the editor's checks, deletes,
// a second workstation changing or holding a row, and the close that refills the workstation's cache.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>

#include "PracticeFixture.h"
#include "patients/CodesForm.h"
#include "patients/ProcedureList.h"
#include "platform/db/Query.h"
#include "platform/localdb/LocalTable.h"
#include "shell/LocalCache.h"
#include "shell/MainMenu.h"

using namespace quorvel;

namespace {

// Drives TCodesForm by clicking its buttons and setting its fields, then compares three things:
// the CODEPROCEDURE table read back with SQL, the state of the widgets, and the messages the
// fixture has recorded. A row goes from the editor or the catalogue into the table, and a close
// that goes through then writes the list to the workstation's cache file. Rows put in by SQL
// behind an open window are not in its grid, so tests seed before opening or reopen afterwards.
// The message record grows during a test and is cleared wherever the next step is judged by
// itself.
const QString kEmptyName = QStringLiteral("Въведете наименование на програмата!");
const QString kEmptyCode = QStringLiteral("Въведете код на програмата!");
// Expected both for text that is no number, "1.2.3", and for one with too many decimals, "0,285";
// "12,50" passes and is stored as 12.5.
const QString kBadPrice =
    QStringLiteral("Въведете цената с число с най-много два знака след десетичната запетая, например 12,50!");
const QString kRepeated = QStringLiteral("Въведеният код се повтаря!");
const QString kAlreadyListed = QStringLiteral("Избраният код вече е въведен!");
const QString kInUse = QStringLiteral("Въведеният код е вече използван в документ. Не може да го изтриете!");
// Comes last in the refusals tested here: alone when the list is empty, after kInUse when a sheet
// uses the code, and after another text when a second workstation holds the row.
const QString kCannotDelete =
    QStringLiteral("Кодът не може да бъде изтрит! Вероятно вече е използван в издаден документ!");
// Expected from a close that stored something; closes with nothing changed in the window must stay
// silent.
const QString kRestart = QStringLiteral("Всички направени промени се активират след рестартиране на програмата!");

class CodesFormTest : public test::PracticeTest {
protected:
    void TearDown() override
    {
        // The openers registered in these tests capture a local counter by reference, and that
        // variable is gone once the test body returns. Without the reset, a later test's window
        // could call a lambda whose reference dangles.
        mainmenu::resetOpeners();
        test::PracticeTest::TearDown();
    }

    // Calling this again destroys the window it returned before, so a raw pointer from an earlier
    // call must not be used afterwards.
    TCodesForm* opened() { return TCodesForm::open(&main, dm); }

    // Selects the nth catalogue row of a code (counted from 0), optionally only among rows with a marker.
    static void pick(TCodesForm* f, const QString& code, int nth = 0, const QString& marker = {})
    {
        for (int i = 0; i < f->ListBox1->count(); ++i) {
            const QString row = f->ListBox1->item(i)->text();
            // The eight blanks after the code are part of the match, so that a shorter code such
            // as "39.9" does not also pick the rows of "39.97".
            if (!row.startsWith(code + QString(8, QLatin1Char(' ')))) continue;
            if (!marker.isEmpty() && !row.endsWith(marker)) continue;
            // Only matching rows reach this line and count down. With nth = 1 the first match
            // compares 1 and leaves 0, and the second compares 0 and is selected.
            if (nth-- == 0) {
                f->ListBox1->setCurrentRow(i);
                return;
            }
        }
        // Records the failure without ending the test; the caller goes on with whatever row was
        // selected before.
        ADD_FAILURE() << "no catalogue row for " << code.toStdString();
    }
    static void transfer(TCodesForm* f, const QString& code, int nth = 0, const QString& marker = {})
    {
        pick(f, code, nth, marker);
        f->BitBtn23->click();
    }

    int count() { return peek("SELECT COUNT(*) FROM CODEPROCEDURE").toInt(); }
    // The column name has to be put into the SQL text because a parameter can only stand for a
    // value; the code itself is bound. A NULL column comes back as an invalid QVariant, which is
    // how the tests tell "no price" from a price of 0.
    QVariant stored(const char* column, const QString& code)
    {
        return peek(QStringLiteral("SELECT %1 FROM CODEPROCEDURE WHERE PROCEDURE_CODE = ?").arg(QLatin1String(column)),
                    {code});
    }
    // Goes around the window. The insert passes 0 as the id and takes the real one from RETURNING;
    // PRICE is not named, so it stays NULL.
    int addRow(const QString& code, const QString& name)
    {
        return execute("INSERT INTO CODEPROCEDURE (PROCEDURE_ID, PROCEDURE_CODE, PROCEDURE_NAME, VSD, SURGERPROCED) "
                       "VALUES (0, ?, ?, 0, 0) RETURNING PROCEDURE_ID",
                       {code, name})
            .toInt();
    }
    QString vsdVersion() { return peek("SELECT VSD_VER FROM COMMONDATA").toString(); }

    // The codes of the workstation's cache of the procedure list.
    static QStringList cachedCodes()
    {
        const localcache::Mirror* m = localcache::mirror(QStringLiteral("ProcCode.db"));
        localdb::LocalTable t;
        QString why;
        // EXPECT and not ASSERT, because gtest's fatal assertions work only in functions returning
        // void. A failed open is therefore recorded and the reading goes on.
        EXPECT_TRUE(t.open(localcache::cachePath(m->fileName()), m->local, localdb::OpenMode::Shared, &why))
            << why.toStdString();
        QStringList codes;
        // Column 1 of the cache holds the code; trimming keeps any padding out of the comparison.
        for (const QVariantList& row : t.rows()) codes << row.value(1).toString().trimmed();
        return codes;
    }

    static void newRow(TCodesForm* f, const QString& name, const QString& code, const QString& price = {})
    {
        // The button has to come before the texts: it starts the empty row they go into. If a row
        // is already being typed, the same click tries to save that row first, so callers must
        // have saved or cancelled it.
        f->BitBtn14->click();
        f->DBEdit14->setText(name);
        f->DBEdit15->setText(code);
        f->DBEdit16->setText(price);
    }

    // Parent of the windows opened here. Being a member of the derived fixture, it is destroyed,
    // with any window still open, before the members of the base fixture.
    QWidget main;
};

TEST_F(CodesFormTest, ShowsTheListTheEditorAndTheCatalogue)
{
    addRow("89.03", QStringLiteral("Медицински преглед"));
    TCodesForm* f = opened();
    EXPECT_EQ(f->windowTitle(), QStringLiteral("Кодове"));
    EXPECT_EQ(f->size(), QSize(935, 501));
    EXPECT_TRUE(f->windowFlags() & Qt::WindowStaysOnTopHint);
    // The window type shares its flags with the hints, so it is masked out and compared whole. A
    // plain test against Qt::Tool would pass for other types too, since their bits overlap.
    EXPECT_EQ((f->windowFlags() & Qt::WindowType_Mask), Qt::Tool);
    for (const char* name : {"GroupBox6", "DBGrid1", "GroupBox8", "DBEdit14", "DBEdit15", "DBEdit16", "DBCheckBox1",
                             "DBCheckBox2", "BitBtn14", "BitBtn22", "BitBtn13", "BitBtn20", "BitBtn23", "Label17",
                             "ListBox1", "Memo1"})
        test::child(f, name);
    EXPECT_EQ(f->GroupBox6->title(), f->GroupBox8->title());
    EXPECT_EQ(f->GroupBox8->title(), QStringLiteral("Кодове на извършваните медицински процедури "));
    ASSERT_EQ(f->DBGrid1->columnCount(), 3);
    EXPECT_EQ(f->DBGrid1->horizontalHeaderItem(0)->text(), QStringLiteral("Наименование"));
    EXPECT_EQ(f->DBGrid1->horizontalHeaderItem(1)->text(), QStringLiteral("Код"));
    ASSERT_EQ(f->DBGrid1->rowCount(), 1);
    EXPECT_EQ(f->DBGrid1->item(0, 1)->text(), "89.03");
    EXPECT_EQ(f->DBEdit14->text(), QStringLiteral("Медицински преглед"));
    // Counts every row of the list, headings and blank rows included, so it is not the number of
    // codes; the last row has index 449.
    EXPECT_EQ(f->ListBox1->count(), 450);
    EXPECT_FALSE(f->hasPendingChange());
    EXPECT_TRUE(messages.texts().isEmpty());

    // A second opening replaces the first window.
    QPointer<TCodesForm> first = f;
    TCodesForm* second = opened();
    // The QPointer is already null when the second opening returns, without the test delivering
    // any posted events. From here on f must not be touched.
    EXPECT_FALSE(first);
    EXPECT_EQ(main.findChildren<TCodesForm*>().size(), 1);
    EXPECT_EQ(second->objectName(), "CodesForm");
}

TEST_F(CodesFormTest, TransfersCatalogueRowsOncePerCode)
{
    // A version different from the reset value, so that the checks below can tell "left alone"
    // from "reset".
    execute("UPDATE COMMONDATA SET VSD_VER = ?", {QStringLiteral("15.03.2024")});
    TCodesForm* f = opened();

    transfer(f, "39.97");
    ASSERT_EQ(count(), 1);
    EXPECT_EQ(stored("PROCEDURE_NAME", "39.97").toString(), QStringLiteral("Интравенозна инфузия"));
    EXPECT_EQ(stored("VSD", "39.97").toInt(), 0);
    EXPECT_EQ(stored("SURGERPROCED", "39.97").toInt(), 0);
    // A transfer leaves the price NULL and does not store 0.
    EXPECT_FALSE(stored("PRICE", "39.97").isValid());
    ASSERT_EQ(f->DBGrid1->rowCount(), 1);
    EXPECT_EQ(f->DBGrid1->item(0, 1)->text(), "39.97");

    // The catalogue's other two rows of 39.97 find the code already listed.
    transfer(f, "39.97", 1);
    transfer(f, "39.97", 2);
    EXPECT_EQ(messages.texts(), QStringList({kAlreadyListed, kAlreadyListed}));
    EXPECT_EQ(messages.records[0].caption, QStringLiteral("Внимание!"));
    EXPECT_EQ(count(), 1);

    // The surgery package sets its own flag only, and leaves the price list's version alone.
    transfer(f, "86.04", 0, QStringLiteral("ХИР_ОРТ"));
    EXPECT_EQ(stored("SURGERPROCED", "86.04").toInt(), 1);
    EXPECT_EQ(stored("VSD", "86.04").toInt(), 0);
    // The expected name ends in a blank: the catalogue's text reaches the table untrimmed.
    EXPECT_EQ(stored("PROCEDURE_NAME", "86.04").toString(), QStringLiteral("Инцизия на подкожен панарициум или паронихия "));
    EXPECT_TRUE(f->DBCheckBox2->isChecked());
    EXPECT_FALSE(f->DBCheckBox1->isChecked());
    EXPECT_EQ(vsdVersion(), "15.03.2024");

    // A highly specialised activity: flag, no price, and the price list's version back to its start.
    transfer(f, "67.32");
    EXPECT_EQ(stored("VSD", "67.32").toInt(), 1);
    EXPECT_EQ(stored("SURGERPROCED", "67.32").toInt(), 0);
    EXPECT_FALSE(stored("PRICE", "67.32").isValid());
    EXPECT_EQ(stored("PROCEDURE_NAME", "67.32").toString(),
              QStringLiteral("Деструктивно лечение на доброкачествено изменение на маточната шийка "));
    EXPECT_EQ(vsdVersion(), QString::fromLatin1(ProcedureList::kVsdVersionReset));
    EXPECT_EQ(f->DBEdit15->text(), "67.32");
    EXPECT_TRUE(f->DBCheckBox1->isChecked());
    EXPECT_TRUE(f->DBEdit16->text().isEmpty());

    // The doctor types the price into the editor.
    f->DBEdit16->setText(QStringLiteral("45,50"));
    f->BitBtn22->click();
    EXPECT_DOUBLE_EQ(stored("PRICE", "67.32").toDouble(), 45.5);
    EXPECT_EQ(count(), 3);
    // Still only the two refusals of 39.97: the later transfers and the save said nothing.
    EXPECT_EQ(messages.texts().size(), 2);
}

TEST_F(CodesFormTest, HeadingsBlankRowsAndNoSelectionTransferNothing)
{
    TCodesForm* f = opened();
    // The catalogue is loaded a second time only to find a heading's position, which relies on the
    // list box showing the rows in the same order.
    const QStringList rows = ProcedureCatalogue::load();
    for (int i : {0, int(rows.indexOf(QStringLiteral("        ХИРУРГИЯ"))), 447, 449}) {
        // indexOf gives -1 for a heading that is not there; without this check the loop would
        // deselect the list and pass without having tried a heading.
        ASSERT_GE(i, 0);
        f->ListBox1->setCurrentRow(i);
        f->BitBtn23->click();
    }
    f->ListBox1->clearSelection();
    // Clearing the selection leaves Qt's current row in place, so that is unset as well; otherwise
    // the button could still find a row to transfer.
    f->ListBox1->setCurrentRow(-1);
    f->BitBtn23->click();
    EXPECT_EQ(count(), 0);
    EXPECT_TRUE(messages.texts().isEmpty());
    EXPECT_EQ(f->DBGrid1->rowCount(), 0);
}

TEST_F(CodesFormTest, ATransferChecksTheRowBeingTypedFirst)
{
    TCodesForm* f = opened();
    // The pending row lacks a name, and the transfer has to save it before adding its own. The
    // failed check therefore stops both, and the user's text stays in the editor.
    newRow(f, QString(), QStringLiteral("99.99"));
    transfer(f, "89.03");
    EXPECT_EQ(messages.texts(), QStringList{kEmptyName});
    EXPECT_EQ(count(), 0) << "neither the unchecked row nor the transfer is stored";
    EXPECT_TRUE(f->hasPendingChange());
    EXPECT_EQ(f->DBEdit15->text(), "99.99");

    f->DBEdit14->setText(QStringLiteral("Други процедури"));
    transfer(f, "89.03");
    // Filling in the name lets the same click store two rows: the typed 99.99 and then the
    // transferred 89.03.
    EXPECT_EQ(count(), 2);
    EXPECT_EQ(stored("PROCEDURE_NAME", "99.99").toString(), QStringLiteral("Други процедури"));
}

TEST_F(CodesFormTest, ARefusedHighlySpecialisedRowLeavesThePriceListVersion)
{
    execute("UPDATE COMMONDATA SET VSD_VER = ?", {QStringLiteral("15.03.2024")});
    addRow("67.32", QStringLiteral("Деструктивно лечение"));
    // Calls the list without the window, whose own check for a listed code would answer first and
    // never let the save meet the duplicate.
    ProcedureList list(dm.SanvoroDB);
    ProcedureRow row;
    row.code = "67.32";
    row.name = QStringLiteral("Деструктивно лечение на доброкачествено изменение на маточната шийка ");
    row.highlySpecialised = true;
    const ProcedureOutcome outcome = list.save(row, std::nullopt, true);
    EXPECT_EQ(outcome.result, ProcedureOutcome::Result::Duplicate);
    // A refused save must not touch the caller's row either: its id stays 0, while the successful
    // save below fills it in.
    EXPECT_EQ(row.id, 0);
    EXPECT_EQ(vsdVersion(), "15.03.2024");

    // The same row object with a code not yet in the table. Now the save goes through, and only
    // then is the version set back to 01.01.2009.
    row.code = "68.16";
    ASSERT_TRUE(list.save(row, std::nullopt, true).done());
    EXPECT_GT(row.id, 0);
    EXPECT_EQ(vsdVersion(), "01.01.2009");
}

TEST_F(CodesFormTest, TheEditorChecksNameCodeAndPrice)
{
    struct Case {
        const char* name;
        const char* code;
        const char* price;
        QString message;  // empty: stored
    };
    // The order of the checks shows in the first cases: with name and code both empty only the
    // name is reported, and the code's message appears once a name is there. Each failing case
    // expects exactly one message.
    const Case cases[] = {
        {"", "", "", kEmptyName},
        {"", "89.03", "", kEmptyName},
        {"Медицински преглед", "", "", kEmptyCode},
        {"Медицински преглед", "89.03", "1.2.3", kBadPrice},
        {"Медицински преглед", "89.03", "0,285", kBadPrice},  // three decimals: the message says two
        {"Медицински преглед", "89.03", "12,50", {}},
        {"   ", " ", "", {}},  // blanks are text: only an empty field fails
    };
    TCodesForm* f = opened();
    // Number of rows that should be stored so far: 0 through the refused cases, 1 after "12,50"
    // and 2 after the row of blanks.
    int expected = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + std::string("/") + c.code + "/" + c.price);
        messages.records.clear();
        newRow(f, QString::fromUtf8(c.name), QString::fromUtf8(c.code), QString::fromUtf8(c.price));
        f->BitBtn14->click();  // "Нов" on a row being typed saves it
        if (c.message.isEmpty()) {
            EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join("|").toStdString();
            EXPECT_FALSE(f->hasPendingChange());
            ++expected;
        } else {
            EXPECT_EQ(messages.texts(), QStringList{c.message});
            EXPECT_EQ(messages.records.front().caption, QStringLiteral("Внимание"));
            EXPECT_TRUE(f->hasPendingChange());
            // Cancelling is needed for the next case too: newRow begins with the button that saves
            // a pending row, so a bad row left here would be checked again and add a second
            // message.
            f->BitBtn13->click();
            EXPECT_FALSE(f->hasPendingChange());
        }
        EXPECT_EQ(count(), expected);
    }
    EXPECT_DOUBLE_EQ(stored("PRICE", "89.03").toDouble(), 12.5);

    // "Запис" with nothing pending does nothing; a change of a stored row is saved by it.
    messages.records.clear();
    f->BitBtn22->click();
    EXPECT_TRUE(messages.texts().isEmpty());
    f->DBGrid1->setCurrentCell(0, 0);
    f->DBCheckBox1->setChecked(true);
    f->DBEdit14->setText(QStringLiteral("Преглед"));
    f->BitBtn22->click();
    EXPECT_EQ(stored("PROCEDURE_NAME", "89.03").toString(), QStringLiteral("Преглед"));
    EXPECT_EQ(stored("VSD", "89.03").toInt(), 1);
    // Only the name and the flag were changed; the price has gone through the editor's text field
    // and back without being altered or lost.
    EXPECT_DOUBLE_EQ(stored("PRICE", "89.03").toDouble(), 12.5);
    EXPECT_TRUE(messages.texts().isEmpty());
}

TEST_F(CodesFormTest, ARepeatedCodeStaysInTheEditor)
{
    addRow("89.03", QStringLiteral("Медицински преглед"));
    TCodesForm* f = opened();
    // Trailing blanks do not make another code.
    newRow(f, QStringLiteral("Друг преглед"), QStringLiteral("89.03 "));
    // The typed "89.03 " has a trailing blank and the stored code has none, yet the save counts
    // them as the same code.
    f->BitBtn22->click();
    EXPECT_EQ(messages.texts(), QStringList{kRepeated});
    EXPECT_TRUE(f->hasPendingChange());
    EXPECT_EQ(f->DBEdit14->text(), QStringLiteral("Друг преглед"));
    EXPECT_EQ(count(), 1);

    // Only the code is corrected; the name typed before the refusal is still in the editor and is
    // stored with it.
    f->DBEdit15->setText(QStringLiteral("89.09"));
    f->BitBtn22->click();
    EXPECT_EQ(count(), 2);
    EXPECT_FALSE(f->hasPendingChange());

    // The same for a stored row given another row's code.
    messages.records.clear();
    // After the save the editor shows the stored 89.09 row, so this is a change of an existing row
    // and not a new one. Finding the row under 89.09 afterwards proves that the refused change
    // never reached the table.
    f->DBEdit15->setText(QStringLiteral("89.03"));
    f->BitBtn22->click();
    EXPECT_EQ(messages.texts(), QStringList{kRepeated});
    EXPECT_TRUE(f->hasPendingChange());
    EXPECT_EQ(stored("PROCEDURE_NAME", "89.09").toString(), QStringLiteral("Друг преглед"));
}

TEST_F(CodesFormTest, DeleteAsksFirstAndExplainsARefusal)
{
    TCodesForm* f = opened();
    // Nothing to delete.
    f->BitBtn20->click();
    ASSERT_EQ(messages.records.size(), 1u);
    EXPECT_EQ(messages.records[0].kind, ui::MessageRecord::Kind::Message);
    EXPECT_EQ(messages.records[0].text, kCannotDelete);
    EXPECT_EQ(messages.records[0].caption, QStringLiteral("Внимание!"));

    const int used = addRow("89.03", QStringLiteral("Медицински преглед"));
    addRow("89.09", QStringLiteral("Консултация"));
    execute("INSERT INTO AMBULATLIST (AMBULLIST_ID, C_SIMP_1_ID) VALUES (0, ?)", {used});
    // The rows above were inserted behind the open window. Nothing may be pending when it closes,
    // and reopening makes the grid read them.
    f->BitBtn13->click();
    ASSERT_EQ(f->close(), true);
    f = opened();
    messages.records.clear();

    // A row being typed is only discarded.
    newRow(f, QStringLiteral("Нещо"), QStringLiteral("1.1"));
    f->BitBtn20->click();
    EXPECT_TRUE(messages.records.empty());
    EXPECT_FALSE(f->hasPendingChange());
    EXPECT_EQ(count(), 2);

    // The user cancels the question.
    f->DBGrid1->setCurrentCell(1, 0);
    // Stops the test if the grid is on the wrong row, since the steps below would then delete
    // 89.03, the code in use, and mean nothing.
    ASSERT_EQ(f->DBEdit15->text(), "89.09");
    // One prepared answer for one question. The next click finds none left and is answered with
    // OK.
    messages.answers = {false};
    f->BitBtn20->click();
    ASSERT_EQ(messages.records.size(), 1u);
    EXPECT_EQ(messages.records[0].kind, ui::MessageRecord::Kind::Question);
    EXPECT_EQ(count(), 2);

    messages.records.clear();
    f->BitBtn20->click();  // OK
    EXPECT_EQ(messages.records.size(), 1u);
    EXPECT_EQ(count(), 1);
    EXPECT_EQ(f->DBGrid1->rowCount(), 1);
    // The grid moves to the remaining row after a delete, and the next click relies on it: 89.03
    // is the code the inserted sheet refers to.
    EXPECT_EQ(f->DBEdit15->text(), "89.03");

    // A code that a sheet uses stays, with the two explanations.
    messages.records.clear();
    f->BitBtn20->click();
    // The first text is compared with itself: the question's wording is left open, while the
    // number and the order of the three texts are fixed.
    EXPECT_EQ(messages.texts(), QStringList({messages.records.front().text, kInUse, kCannotDelete}));
    EXPECT_EQ(messages.records.front().kind, ui::MessageRecord::Kind::Question);
    EXPECT_EQ(count(), 1);
}

TEST_F(CodesFormTest, AChangeFromAnotherWorkstationIsNotOverwritten)
{
    const int id = addRow("89.03", QStringLiteral("Медицински преглед"));
    TCodesForm* f = opened();
    // Changes the row after the window has read it, so the window still holds the old name when it
    // saves the price.
    execute("UPDATE CODEPROCEDURE SET PROCEDURE_NAME = ? WHERE PROCEDURE_ID = ?", {QStringLiteral("Преглед"), id});

    f->DBEdit16->setText("20");
    f->BitBtn22->click();
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_TRUE(messages.texts().front().contains(QStringLiteral("променен от друг потребител")));
    EXPECT_EQ(stored("PROCEDURE_NAME", "89.03").toString(), QStringLiteral("Преглед"));
    EXPECT_FALSE(stored("PRICE", "89.03").isValid());
    EXPECT_EQ(f->DBEdit14->text(), QStringLiteral("Преглед")) << "the window shows the row as it is now";
    // Unlike a failed check, a conflict drops the user's own edit and loads the row again. That is
    // why the price is typed a second time below.
    EXPECT_FALSE(f->hasPendingChange());

    // Now the window has seen the other change, and its own goes through.
    f->DBEdit16->setText("20");
    f->BitBtn22->click();
    EXPECT_DOUBLE_EQ(stored("PRICE", "89.03").toDouble(), 20.0);
    EXPECT_EQ(stored("PROCEDURE_NAME", "89.03").toString(), QStringLiteral("Преглед"));

    // Deleted meanwhile.
    messages.records.clear();
    execute("DELETE FROM CODEPROCEDURE WHERE PROCEDURE_ID = ?", {id});
    f->DBEdit16->setText("30");
    f->BitBtn22->click();
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_TRUE(messages.texts().front().contains(QStringLiteral("изтрит от друг потребител")));
    EXPECT_EQ(count(), 0);
    EXPECT_EQ(f->DBGrid1->rowCount(), 0);
}

TEST_F(CodesFormTest, ARowAnotherWorkstationHoldsIsToldAndKept)
{
    const int id = addRow("89.03", QStringLiteral("Медицински преглед"));
    auto* f = new TCodesForm(dm, &main, 1);
    f->show();

    db::Database other;
    other.connect(dbPath);
    // The update runs in a transaction of its own on a second connection and is not committed, so
    // the row stays locked against other writers until the rollback.
    db::Transaction holding(other);
    db::Query q(other, holding);
    q.setSql("UPDATE CODEPROCEDURE SET PRICE = 5 WHERE PROCEDURE_ID = ?");
    q.setParams({id});
    q.open();

    f->DBEdit16->setText("20");
    f->BitBtn22->click();
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_TRUE(messages.texts().front().contains(QStringLiteral("редактира в момента")));
    // A held row has not changed, so the edit is kept for another try, whereas a row changed
    // elsewhere loses it.
    EXPECT_TRUE(f->hasPendingChange());

    messages.records.clear();
    f->BitBtn20->click();  // OK to the question
    // Comparing the second text with itself leaves its wording open but demands exactly two
    // messages after the question, the last of them kCannotDelete.
    EXPECT_EQ(messages.texts().mid(1), QStringList({messages.texts().value(1), kCannotDelete}));
    // Rolling back also takes away the price of 5, so the row is again as the window read it. The
    // edit still waiting, 20, can then be saved without a conflict.
    holding.rollback();
    other.disconnect();

    messages.records.clear();
    f->BitBtn22->click();
    EXPECT_TRUE(messages.texts().isEmpty());
    EXPECT_DOUBLE_EQ(stored("PRICE", "89.03").toDouble(), 20.0);
}

TEST_F(CodesFormTest, LeavingTheEditorDropsTheRowBeingTyped)
{
    addRow("89.03", QStringLiteral("Медицински преглед"));
    addRow("89.09", QStringLiteral("Консултация"));
    TCodesForm* f = opened();
    f->activateWindow();
    // Qt gives the keyboard focus only within the active window. Without this step the focus
    // changes below might never reach the form, and the pending row would not be dropped.
    QApplication::setActiveWindow(f);
    QApplication::processEvents();

    newRow(f, QStringLiteral("Нов ред"), QStringLiteral("1.1"));
    f->DBEdit14->setFocus();
    QApplication::processEvents();
    // Moving the focus within the editor must not drop the row; only leaving for the grid may.
    ASSERT_TRUE(f->hasPendingChange());
    f->DBGrid1->setFocus();
    QApplication::processEvents();
    EXPECT_FALSE(f->hasPendingChange());
    EXPECT_EQ(f->DBEdit14->text(), QStringLiteral("Медицински преглед"));

    // Choosing another row in the list drops a change of the shown one.
    f->DBEdit14->setText(QStringLiteral("Променено"));
    f->DBGrid1->setCurrentCell(1, 0);
    EXPECT_FALSE(f->hasPendingChange());
    EXPECT_EQ(f->DBEdit14->text(), QStringLiteral("Консултация"));
    EXPECT_EQ(count(), 2);
    EXPECT_EQ(stored("PROCEDURE_NAME", "89.03").toString(), QStringLiteral("Медицински преглед"));
    EXPECT_TRUE(messages.texts().isEmpty());
}

// A name wider than the catalogue's list goes on over further lines of its row, never cut at the list's edge, and
// the list never scrolls sideways.
TEST_F(CodesFormTest, TheCataloguesLongNamesWrapInsteadOfBeingCut)
{
    TCodesForm* f = opened();
    f->show();
    // Lets the pending layout run first, because the widths and row heights measured below are
    // final only after it.
    QApplication::processEvents();
    QListWidget* list = f->ListBox1;
    EXPECT_FALSE(list->horizontalScrollBar()->isVisible());
    const QFontMetrics fm(list->font());
    const int room = list->viewport()->width();
    for (int r = 0; r < list->count(); ++r) {
        const auto entry = ProcedureCatalogue::parse(list->item(r)->text());
        if (!entry) continue;
        // At the least as many lines as the name's width needs in the whole width of the list.
        const int lines = (fm.horizontalAdvance(entry->name) + room - 1) / room;
        EXPECT_GE(list->visualItemRect(list->item(r)).height(), lines * fm.lineSpacing()) << entry->name.toStdString();
    }
}

TEST_F(CodesFormTest, ClosingSavesRefillsTheCacheAndGoesOnDuringTheFirstSetup)
{
    refillLocalCache();
    int counters = 0;
    // Stands in for the counters window and only counts how often the close asks for it.
    mainmenu::registerOpener(QStringLiteral("N31"), [&] { ++counters; });

    // An ordinary close with a new row being typed.
    QPointer<TCodesForm> f = opened();
    newRow(f, QStringLiteral("Медицински преглед"), QStringLiteral("89.03"));
    EXPECT_TRUE(f->close());
    // No event loop runs in a test, so the delete that the closing window has posted for itself is
    // delivered by hand; without it the QPointer would stay set.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(f) << "a closed window frees itself";
    EXPECT_EQ(count(), 1);
    EXPECT_EQ(cachedCodes(), QStringList{"89.03"});
    EXPECT_EQ(messages.texts(), QStringList{kRestart});
    EXPECT_EQ(messages.records.front().caption, QStringLiteral("Внимание"));
    EXPECT_EQ(counters, 0);

    // "Нов" pressed and nothing typed: nothing to store, and nothing changed to be put into effect.
    messages.records.clear();
    f = opened();
    // An untouched new row is not checked on closing, although pressing the same button again on
    // it would bring kEmptyName.
    f->BitBtn14->click();
    EXPECT_TRUE(f->close());
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(f);
    EXPECT_EQ(count(), 1);
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('\n').toStdString();

    // During the first set-up, with nothing changed here: the cache still takes what others stored, nothing is said,
    // and the counters window follows.
    messages.records.clear();
    // Stored by SQL and not through the window, so the window has no change of its own, and the
    // code can reach the cache only if the close refills it regardless.
    addRow("89.09", QStringLiteral("Консултация"));
    CommonVar.FirstSetup = true;
    f = opened();
    EXPECT_TRUE(f->close());
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(f);
    EXPECT_EQ(cachedCodes(), QStringList({"89.03", "89.09"}));
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('\n').toStdString();
    EXPECT_EQ(counters, 1);
}

TEST_F(CodesFormTest, ARowThatFailsItsChecksKeepsTheWindowOpen)
{
    // The order matters: the cache is filled while the table is still empty and 89.03 is added
    // afterwards. If a refused close refilled the cache, 89.03 would turn up in it.
    refillLocalCache();
    addRow("89.03", QStringLiteral("Медицински преглед"));
    int counters = 0;
    mainmenu::registerOpener(QStringLiteral("N31"), [&] { ++counters; });
    CommonVar.FirstSetup = true;

    struct Case {
        const char* name;
        const char* code;
        QString message;
    };
    // One row fails the editor's own check and the other the check for a repeated code; either has
    // to stop the close, even during the first set-up.
    for (const Case& c : {Case{"", "89.09", kEmptyName}, Case{"Друг преглед", "89.03", kRepeated}}) {
        SCOPED_TRACE(c.code);
        messages.records.clear();
        // In the second round this replaces the window still open from the first, whose pending
        // row is discarded: nothing is stored and no message appears.
        QPointer<TCodesForm> f = opened();
        newRow(f, QString::fromUtf8(c.name), QString::fromUtf8(c.code));
        EXPECT_FALSE(f->close());
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Posted deletes have just been delivered, so a window still there has not scheduled its
        // own deletion.
        ASSERT_TRUE(f);
        EXPECT_TRUE(f->isVisible());
        EXPECT_TRUE(f->hasPendingChange());
        EXPECT_EQ(messages.texts(), QStringList{c.message});
        EXPECT_EQ(count(), 1);
        EXPECT_EQ(cachedCodes(), QStringList{}) << "the cache is refilled only by a close that goes through";
        EXPECT_EQ(counters, 0);
    }
}

TEST_F(CodesFormTest, TheDiagnosisColumnIsHiddenAndTheCodeLooksInactiveUntilTheEditorIsEntered)
{
    TCodesForm* f = opened();
    ASSERT_EQ(f->DBGrid1->columnCount(), 3);
    EXPECT_EQ(f->DBGrid1->horizontalHeaderItem(2)->text(), QStringLiteral("МКБ"));
    EXPECT_TRUE(f->DBGrid1->isColumnHidden(2));
    EXPECT_FALSE(f->DBGrid1->isColumnHidden(1));
    EXPECT_TRUE(f->hasActiveLook(f->DBEdit14));
    EXPECT_TRUE(f->hasActiveLook(f->DBEdit16));
    EXPECT_FALSE(f->hasActiveLook(f->DBEdit15));

    // Going to the grid and back into the editor.
    QApplication::setActiveWindow(f);
    // The focus goes to the grid first so that the next step really enters the editor from
    // outside, which is what turns the code field's look active.
    f->DBGrid1->setFocus();
    QApplication::processEvents();
    f->DBEdit15->setFocus();
    QApplication::processEvents();
    EXPECT_TRUE(f->hasActiveLook(f->DBEdit15));
    EXPECT_TRUE(f->hasActiveLook(f->DBEdit14));
}

}  // namespace
