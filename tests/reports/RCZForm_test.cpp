/*
 * Drives the yearly report window TRCZ the way a user would: patients and sheets are written
 * through the fixture and committed, the window is built on the same database, and buttons found
 * by object name are clicked. The results are read from edits, grids and the captured messages.
 * The commit has to come before the click, because the counts read in a transaction of their own.
 * One test cuts the connection between two clicks, and another opens the window through the main
 * menu, whose global state has to be put back at the end.
 */
#include <QCheckBox>
#include <QCoreApplication>
#include <QEvent>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>

#include "reports/RCZForm.h"
#include "reports/Registration.h"
#include "reports/RczFixture.h"
#include "shell/FormRegistry.h"
#include "shell/MainForm.h"
#include "shell/MainMenu.h"

using namespace quorvel;
using namespace quorvel::reports;
using quorvel::test::RczTest;
using quorvel::test::visitOn;

namespace {

// Finds a child by type and object name. EXPECT is used because ASSERT cannot stand in a function
// that returns a value, so a missing control is logged under its name and the null goes back to
// the caller.
template <class W>
W* named(QWidget* w, const char* name)
{
    W* found = w->findChild<W*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

QString cellText(QTableWidget* grid, int row, int column)
{
    // A cell that was never set has no item and reads as empty text.
    const QTableWidgetItem* item = grid->item(row, column);
    return item ? item->text() : QString();
}

}  // namespace

TEST_F(RczTest, WindowShowsTheTabsControlsAndCounts)
{
    const int p = patient(QDate(1960, 1, 1));
    visit(p, visitOn(QDate(2008, 2, 2), "I10"));
    visit(p, visitOn(QDate(2008, 3, 3), "I10"));
    commit();

    TRCZ w(dm.SanvoroDB, 2008, nullptr, QDate(2008, 11, 20));
    EXPECT_EQ(w.windowTitle(), "Годишен отчет за РЦЗ");
    auto* pages = named<QTabWidget>(&w, "PageControl1");
    ASSERT_EQ(pages->count(), 4);
    EXPECT_EQ(pages->currentIndex(), 0);
    const char* tabNames[] = {"TabSheet4", "TabSheet3", "TabSheet1", "TabSheet2"};
    const QStringList captions = {"Приложение № 4", "Приложение № 5", "Отчет - приложение № 6", "Общи"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(pages->widget(i)->objectName(), tabNames[i]);
        EXPECT_EQ(pages->tabText(i), captions[i]);
    }
    for (const char* n : {"DateTimePicker7", "DateTimePicker8", "DateTimePicker9", "DateTimePicker10",
                          "DateTimePicker11", "DateTimePicker12"})
        EXPECT_EQ(named<QDateEdit>(&w, n)->date(), QDate(2008, 11, 20)) << n;
    EXPECT_EQ(named<QDateEdit>(&w, "DateTimePicker3")->date(), QDate(2008, 1, 1));
    EXPECT_EQ(named<QDateEdit>(&w, "DateTimePicker4")->date(), QDate(2008, 12, 31));
    EXPECT_EQ(cellText(named<QTableWidget>(&w, "StringGrid3"), 0, 6), "7-17 г.");
    EXPECT_EQ(named<QTableWidget>(&w, "StringGrid2")->rowCount(), 282);
    EXPECT_EQ(named<QTableWidget>(&w, "StringGrid1")->columnCount(), 4);

    auto* born = named<QCheckBox>(&w, "CheckBox4");
    EXPECT_FALSE(named<QDateEdit>(&w, "DateTimePicker5")->isEnabled());
    born->click();
    EXPECT_TRUE(named<QDateEdit>(&w, "DateTimePicker5")->isEnabled());
    EXPECT_TRUE(named<QDateEdit>(&w, "DateTimePicker6")->isEnabled());
    born->click();
    EXPECT_FALSE(named<QDateEdit>(&w, "DateTimePicker6")->isEnabled());

    // Edit1 shows both kinds of count: this button counts sheets and gives 2, while BitBtn3 below
    // counts distinct patients and gives 1.
    named<QPushButton>(&w, "BitBtn1")->click();
    EXPECT_EQ(named<QLineEdit>(&w, "Edit1")->text(), "2");
    EXPECT_TRUE(named<QLabel>(&w, "Label9")->isHidden());

    // Only "От МКБ": the message once, then the count over every diagnosis.
    named<QLineEdit>(&w, "Edit2")->setText("A00");
    named<QPushButton>(&w, "BitBtn3")->click();
    EXPECT_EQ(messages.texts(), QStringList{"Въведете обхвата от МКБ-та!"});
    EXPECT_EQ(named<QLineEdit>(&w, "Edit1")->text(), "1");

    auto* grid = named<QTableWidget>(&w, "StringGrid1");
    // The picker starts at 20 November 2008, later than both visits, so it is moved back to take
    // them in.
    named<QDateEdit>(&w, "DateTimePicker7")->setDate(QDate(2008, 1, 1));
    named<QPushButton>(&w, "BitBtn4")->click();
    ASSERT_EQ(messages.records.size(), 2u);
    EXPECT_EQ(messages.records.back().caption, "Внимание!");
    EXPECT_EQ(cellText(grid, 2, 0), "A00-B99");
    int row = 0;
    while (appendixRanges(Appendix::Adults)[row].label() != "I10-I10") ++row;
    // Row 0 holds the headings and row 1 the totals, so range k stands in row k + 2.
    EXPECT_EQ(cellText(grid, row + 2, 0), "I10-I10");
    EXPECT_EQ(cellText(grid, row + 2, 2), "1");
    // Neither sheet carries a visit kind, so the patient is no new case.
    EXPECT_EQ(cellText(grid, row + 2, 3), "0");
    EXPECT_EQ(cellText(grid, 1, 2), "1");
    EXPECT_TRUE(named<QLabel>(&w, "Label14")->isHidden());
}

TEST_F(RczTest, ADatabaseErrorLeavesTheGridAsItWas)
{
    visit(patient(QDate(2010, 1, 1)), visitOn(QDate(2024, 2, 2), "J45"));
    commit();
    TRCZ w(dm.SanvoroDB, 2024, nullptr, QDate(2024, 6, 1));
    named<QDateEdit>(&w, "DateTimePicker10")->setDate(QDate(2024, 1, 1));
    named<QPushButton>(&w, "BitBtn5")->click();
    auto* grid = named<QTableWidget>(&w, "StringGrid2");
    EXPECT_EQ(cellText(grid, 1, 0), "Общо");
    EXPECT_EQ(cellText(grid, 1, 2), "1");

    // With the sheets gone a successful second read would give 0, so the 1 checked below can only
    // be the figure left from the first click.
    execute("DELETE FROM AMBULATLIST");
    dm.SanvoroDB.disconnect();  // the next read fails
    messages.records.clear();
    named<QPushButton>(&w, "BitBtn5")->click();
    ASSERT_EQ(messages.records.size(), 2u);
    EXPECT_FALSE(messages.records.back().text.isEmpty());
    EXPECT_EQ(cellText(grid, 1, 2), "1");
    EXPECT_TRUE(named<QLabel>(&w, "Label16")->isHidden());
}

TEST_F(RczTest, EitherMenuCommandReplacesTheWindow)
{
    TMainForm main;
    main.setDataModules(&dm, nullptr);
    mainmenu::setMainWindow(&main);
    registerReportsObjects();
    ASSERT_TRUE(mainmenu::run(QStringLiteral("N94")));
    QPointer<QWidget> first = main.findChild<TRCZ*>(QStringLiteral("RCZ"));
    ASSERT_TRUE(first);
    ASSERT_TRUE(mainmenu::run(QStringLiteral("N95")));
    // No event loop runs here, so a window closed through deleteLater is destroyed only when the
    // deferred deletes are sent by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(main.findChildren<TRCZ*>(QStringLiteral("RCZ"), Qt::FindDirectChildrenOnly).size(), 1);
    // The main form lives on the stack while the menu and the registry outlast the test, so both
    // are cleared before it is destroyed.
    mainmenu::setMainWindow(nullptr);
    mainmenu::resetOpeners();
    FormRegistry::instance().reset();
}
