// The GP's lists behind the monthly figures: the prophylaxis, immunisation and dispensary lists of a month as
// workbooks read back from the file, the window that writes one list and closes, and the persons behind an
// age-band figure of the statement grid.

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTableWidget>

#include "fixtures/EdgePatients.h"
#include "fixtures/FormerPatients.h"
#include "fixtures/RecordReads.h"
#include "fundreports/CommonPatientForm.h"
#include "fundreports/StatementPeriod.h"
#include "platform/db/Query.h"
#include "fundreports/ProfilactVisit.h"
#include "fundreports/ReportFixture.h"
#include "fundreports/ReportsMainWindow.h"
#include "fundreports/StandReg.h"
#include "platform/core/Folders.h"
#include "platform/office/WorkbookReader.h"
#include "platform/office/WorkbookWriter.h"

namespace quorvel::test {
namespace {

using fundreports::MonthWindow;
using fundreports::VisitList;

// Visits are put in the database, a month's list is written to a workbook, and the saved workbook
// is read back cell by cell. The diagnoses and immunisations get fixed ids in SetUp, which the
// tests put straight into their visits.
class VisitListTest : public ReportTest {
protected:
    void SetUp() override
    {
        ReportTest::SetUp();
        // In the first test a visit led by 902 or 903 is expected among the children, one led by
        // 901 among the adults and one led by 904 in neither.
        execute("INSERT INTO MKB_CODE (MKB_ID, MKB_CODE, ACTIVE_MKB) VALUES (901, 'Z00.0', 'Д')");
        execute("INSERT INTO MKB_CODE (MKB_ID, MKB_CODE, ACTIVE_MKB) VALUES (902, 'Z00.1', 'Д')");
        execute("INSERT INTO MKB_CODE (MKB_ID, MKB_CODE, ACTIVE_MKB) VALUES (903, 'Z00.3', 'Д')");
        execute("INSERT INTO MKB_CODE (MKB_ID, MKB_CODE, ACTIVE_MKB) VALUES (904, 'I10', 'Д')");
        execute("INSERT INTO CODEIMMUNIZATIONS (IMMUNPROG_ID, IMMUNPROG_CODE, IMMUNPROG_NAME) VALUES (71, 'ДТК', 'x')");
        execute("INSERT INTO CODEIMMUNIZATIONS (IMMUNPROG_ID, IMMUNPROG_CODE, IMMUNPROG_NAME) VALUES (72, 'МПР', 'y')");
        // Records the path instead of starting a program on the workbook; returning true reports
        // it as opened.
        office::WorkbookWriter::setOpener([this](const QString& p) {
            opened << p;
            return true;
        });
    }
    void TearDown() override
    {
        // The opener is set on the class and holds this fixture's address, so it has to be taken
        // back before the fixture goes.
        office::WorkbookWriter::setOpener({});
        ReportTest::TearDown();
    }
    // Both values are variants so that a test can leave either of them null. The given names are
    // fixed, which makes the name cells predictable: family "Колева" gives "Ива Петрова Колева".
    int person(const QVariant& egn, const QVariant& family)
    {
        const int id = ++lastPatient;
        insert("PATIENT", {{"PATIENT_ID", id}},
               {{"EGN", egn}, {"NAME", QStringLiteral("Ива")}, {"SECOND_NAME", QStringLiteral("Петрова")}, {"FAMILI_NAME", family}});
        return id;
    }
    // number is what column D shows; the key comes from sheetKey and stays unique whatever numbers
    // a test picks.
    void visit(int patient, int number, const QDate& date, const QVariantMap& more)
    {
        insert("AMBULATLIST", {{"AMBULLIST_ID", ++sheetKey}}, [&] {
            QVariantMap m{{"PATIENT_ID", patient}, {"AMBULATLIST_NUM", number}, {"OBSERV_DATA", date}};
            // Entries of more are laid over the three basic columns, so a test may also replace
            // one of those.
            for (auto it = more.begin(); it != more.end(); ++it) m[it.key()] = it.value();
            return m;
        }());
    }
    // The written list, read back as the fund would.
    office::Workbook written(VisitList list, int year, int month, int* rows = nullptr)
    {
        office::WorkbookWriter book;
        const int n = fundreports::writeVisitList(dm.SanvoroDB, list, MonthWindow::of(year, month), 3, book.sheet(0));
        if (rows) *rows = n;
        QString path, error;
        // ASSERT macros need a function returning void, so a failed save or open is reported here
        // and the test runs on.
        EXPECT_TRUE(book.saveAsNewExport(QStringLiteral("list"), &path, &error)) << error.toStdString();
        office::Workbook read;
        EXPECT_TRUE(read.open(path, &error)) << error.toStdString();
        return read;
    }
    int sheetKey = 0;
    QStringList opened;
};

TEST_F(VisitListTest, EachListTakesItsSheetsOfTheMonth)
{
    seedDoctor();
    // Gives doctor 3, the one written() asks for, the practice data that the heading cells checked
    // below draw on.
    execute("INSERT INTO REPORTDATA (RPDAT_ID, DOCT_ID) VALUES (1, 3)");
    const int ana = person("0141010001", "Колева");
    const int boris = person("7001010002", "Борисов");
    visit(ana, 11, QDate(2026, 3, 1), {{"LEAD_MKB", 902}});               // the month's first day: in
    // This visit belongs to two lists: its diagnosis puts it among the children, its DISP_OBS in
    // the dispensary list.
    visit(ana, 12, QDate(2026, 3, 15), {{"LEAD_MKB", 903}, {"DISP_OBS", 1}});
    visit(ana, 13, QDate(2026, 4, 1), {{"LEAD_MKB", 902}});               // next month's first day: out
    visit(boris, 21, QDate(2026, 3, 9), {{"LEAD_MKB", 901}});
    visit(boris, 22, QDate(2026, 3, 10), {{"LEAD_MKB", 904}, {"DISP_OBS", 1}});
    // Same diagnosis as the visit before, but DISP_OBS is 0: the flag decides, not the diagnosis.
    visit(boris, 23, QDate(2026, 3, 11), {{"LEAD_MKB", 904}, {"DISP_OBS", 0}});

    struct Case {
        VisitList list;
        std::vector<const char*> numbers;  // column D from row 7
    };
    for (const Case& c : {Case{VisitList::Children, {"11", "12"}}, Case{VisitList::Adults, {"21"}},
                          Case{VisitList::Dispensary, {"22", "12"}}}) {
        int rows = 0;
        const office::Workbook book = written(c.list, 2026, 3, &rows);
        ASSERT_EQ(rows, int(c.numbers.size()));
        std::vector<std::string> got;
        // cell() takes the row as the sheet numbers it and the column from zero, so (7, 3) is D7.
        for (int r = 0; r < rows; ++r) got.push_back(book.cell(7 + r, 3).toStdString());
        std::vector<std::string> want(c.numbers.begin(), c.numbers.end());
        // The order of the dispensary list is left open, so both sides are sorted; the other lists
        // have to match in order.
        if (c.list == VisitList::Dispensary) std::sort(got.begin(), got.end()), std::sort(want.begin(), want.end());
        EXPECT_EQ(got, want);
        // The row after the last one must be blank: with two rows, in 7 and 8, that is row 9.
        EXPECT_EQ(book.cell(8 + rows - 1, 3), "");
    }

    // The heading, the doctor and the first row in full.
    const office::Workbook book = written(VisitList::Children, 2026, 3);
    // The heading texts are compared to the letter, double and trailing spaces included, so
    // tidying them in the writer fails here.
    EXPECT_EQ(book.cell("B1"), "");
    EXPECT_EQ(book.cell("B2"), "ОПИС КЪМ МЕСЕЧНИЯ ОТЧЕТ НА ПИМП ");
    EXPECT_EQ(book.cell("B3"), "Регистрационен N: на лечебно заведение2300000001");
    EXPECT_EQ(book.cell("B4"), "Име на лекаря   Мария  Иванова  Петрова");
    EXPECT_EQ(book.cell("B5"), "ЕГН на лекаря 7001011234 УИН на лекаря 0123456789 ");
    EXPECT_EQ(book.cell("A6"), "Пореден номер");
    EXPECT_EQ(book.cell("E6"), "дата на посещение");
    EXPECT_EQ(book.cell("A7"), "1");
    EXPECT_EQ(book.cell("B7"), "0141010001");  // text: the leading zero stays
    EXPECT_EQ(book.cell("C7"), "Ива Петрова Колева");
    EXPECT_EQ(book.cell("D7"), "11");
    EXPECT_FALSE(book.cell("E7").isEmpty());  // a date value
}

TEST_F(VisitListTest, ImmunisationsGiveARowForEachAndNumbersSkipRowsWithoutAPersonalNumber)
{
    const int noNumber = person(QVariant(), "Колева");
    const int noFamily = person("0141010001", QVariant());
    // Two immunisations on one visit give two rows, 7 and 8, with the same name and different
    // codes.
    visit(noNumber, 31, QDate(2026, 12, 2), {{"IMMUNTYPE_ID", 71}, {"IMMUNTYPE_ID1", 72}});
    // The first two immunisation columns are empty and the third alone still gives a row. The
    // visit is on the last day of December, which is inside the month.
    visit(noFamily, 32, QDate(2026, 12, 31), {{"IMMUNTYPE_ID2", 72}});
    visit(noFamily, 33, QDate(2027, 1, 1), {{"IMMUNTYPE_ID", 71}});  // December's window ends before this

    int rows = 0;
    const office::Workbook book = written(VisitList::Immunised, 2026, 12, &rows);
    ASSERT_EQ(rows, 3);
    EXPECT_EQ(book.cell("A7"), "");  // no personal number: no ordinal, but the row counts
    EXPECT_EQ(book.cell("B7"), "");
    EXPECT_EQ(book.cell("C7"), "Ива Петрова Колева - ДТК");
    EXPECT_EQ(book.cell("C8"), "Ива Петрова Колева - МПР");
    // The ordinal counts rows, not persons with a number: rows 7 and 8 used up 1 and 2, so this
    // one is 3.
    EXPECT_EQ(book.cell("A9"), "3");
    EXPECT_EQ(book.cell("C9"), "Ива ПетроваМПР");  // no family name: no " - ", as the fund's list has it
    EXPECT_EQ(book.cell("D9"), "32");

    // A doctor without practice data: the heading cells as far as they go.
    EXPECT_EQ(book.cell("B3"), "");
    EXPECT_EQ(book.cell("B4"), "Име на лекаря ");
    EXPECT_EQ(book.cell("B5"), "ЕГН на лекаря ");
}

TEST_F(VisitListTest, TheWindowWritesOneListAndCloses)
{
    seedDoctor();
    // The window asks for a month and no year; this year ends up in the workbook's name as
    // 03.2026.
    CommonVar.CurrentYear = 2026;
    visit(person("7001010002", "Борисов"), 21, QDate(2026, 3, 9), {{"LEAD_MKB", 901}});
    ReportsMainWindow app(&dm);
    ASSERT_TRUE(mainmenu::run("N44"));
    auto windows = app.windows<fundreports::TProfilactVisit>("ProfilactVisit");
    ASSERT_EQ(windows.size(), 1);
    // Turns null when the window is destroyed, which is how the test sees it go.
    QPointer<fundreports::TProfilactVisit> w = windows.front();
    EXPECT_FALSE(w->BitBtn2->isEnabled());  // "Бременни" is never offered
    ASSERT_TRUE(mainmenu::run("N44"));     // replaces the open one
    // A deferred deletion waits for an event loop, and none runs here, so the pending deletions
    // are delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(w.isNull());
    w = app.windows<fundreports::TProfilactVisit>("ProfilactVisit").front();

    w->ComboBox1->setEditText("март");  // typed, any case
    // This button writes the adults' list, as the workbook's name below shows.
    w->BitBtn4->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(w.isNull());
    ASSERT_EQ(opened.size(), 1);
    EXPECT_TRUE(opened.front().endsWith("Опис ПИМП възрастни 03.2026.xlsx")) << opened.front().toStdString();
    office::Workbook book;
    ASSERT_TRUE(book.open(opened.front()));
    EXPECT_EQ(book.cell("D7"), "21");

    // No month, or a text that names none: the window closes and nothing is written.
    for (const char* text : {"", "Мартенски"}) {
        ASSERT_TRUE(mainmenu::run("N44"));
        auto* v = app.windows<fundreports::TProfilactVisit>("ProfilactVisit").front();
        v->ComboBox1->setEditText(QString::fromUtf8(text));
        v->BitBtn5->click();
        // The window is closed but not yet destroyed, so v may still be asked; after the next line
        // it must not be used.
        EXPECT_FALSE(v->isVisible());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Still the one workbook from the run above, and the refusal comes without a message.
    EXPECT_EQ(opened.size(), 1);
    EXPECT_TRUE(messages.records.empty());
}

// Works on the statement window set to May 2026. born() adds patients, mouse() sends events to a
// caption found by rowOf(), and list() gives the persons' window that a press opened.
class PersonsBehindFigureTest : public ReportTest {
protected:
    void SetUp() override
    {
        ReportTest::SetUp();
        seedDoctor();
        window = std::make_unique<fundreports::TStandReg>(dm, nullptr, QDate(2026, 5, 20));
        window->DateTimePicker3->setDate(QDate(2026, 5, 31));
        window->show();
        // The grid belongs to the window, so this pointer is good only until TearDown releases the
        // window.
        grid = window->StringGrid1;
    }
    void TearDown() override
    {
        // The window was built on the base fixture's dm, so it goes before the base is torn down.
        window.reset();
        ReportTest::TearDown();
    }
    // The personal number is the patient's id padded to ten digits, 7 giving 0000000007, so no two
    // are alike. Unless told otherwise the person is active and insured, as the lists require.
    void born(const QDate& date, int active = 1, int insured = 1)
    {
        insert("PATIENT", {{"PATIENT_ID", ++lastPatient}},
               {{"EGN", QStringLiteral("%1").arg(lastPatient, 10, 10, QLatin1Char('0'))}, {"BORN_DATE", date},
                {"PAT_ACTIV", active}, {"ZOSL", insured}, {"NAME", QStringLiteral("Лице")}});
    }
    // Gives the first row whose caption matches exactly, or -1 when there is none.
    int rowOf(const char* caption) const
    {
        for (int r = 0; r < grid->rowCount(); ++r)
            if (TStandRegCell(r) == QString::fromUtf8(caption)) return r;
        return -1;
    }
    QString TStandRegCell(int row) const { return fundreports::TStandReg::cell(grid, 0, row); }
    // A point five pixels below the row's upper edge. The default x lies in the caption column;
    // the column's width plus 5 lies in the count column.
    QPoint at(int row, int x = 10) const { return QPoint(x, grid->rowViewportPosition(row) + 5); }
    // The event goes to the viewport, since that is where a table receives the mouse, and is
    // handled before the call returns. A move carries no held button, so it is a plain hover.
    void mouse(QEvent::Type type, const QPoint& pos, Qt::MouseButton button = Qt::NoButton)
    {
        QMouseEvent e(type, QPointF(pos), grid->viewport()->mapToGlobal(QPointF(pos)), button,
                      type == QEvent::MouseMove ? Qt::NoButton : button, Qt::NoModifier);
        QApplication::sendEvent(grid->viewport(), &e);
    }
    // Null when no list is open. The list is a direct child of the window, so it would also go
    // with it.
    fundreports::TCommonPatientForm* list() const
    {
        return window->findChild<fundreports::TCommonPatientForm*>("CommonPatientForm", Qt::FindDirectChildrenOnly);
    }

    std::unique_ptr<fundreports::TStandReg> window;
    QTableWidget* grid = nullptr;
};

TEST_F(PersonsBehindFigureTest, HoverOverTheCaptionsShowsWhichRowsReact)
{
    const int band = rowOf("Лица от 2 до 7г.");
    // Rules out both a missing caption, -1, and the heading row, 0.
    ASSERT_GT(band, 0);
    mouse(QEvent::MouseMove, at(band));
    EXPECT_EQ(window->Label3->text(), "Ако щракнете с ляв бутон ще видите списъка на лицата в тази група!");
    EXPECT_EQ(grid->viewport()->cursor().shape(), Qt::PointingHandCursor);
    const QColor hot = grid->item(band, 0)->background().color();
    mouse(QEvent::MouseMove, at(rowOf("Общо")));  // a caption without a list
    EXPECT_EQ(window->Label3->text(), "");
    EXPECT_EQ(grid->viewport()->cursor().shape(), Qt::ArrowCursor);
    // Hint and cursor follow the row under the mouse, but the colour stays until the mouse leaves
    // the caption column.
    EXPECT_EQ(grid->item(band, 0)->background().color(), hot);  // still in the caption column
    mouse(QEvent::MouseMove, at(band));
    mouse(QEvent::MouseMove, at(band, grid->columnWidth(0) + 5));  // into the count column
    EXPECT_EQ(window->Label3->text(), "");
    EXPECT_NE(grid->item(band, 0)->background().color(), hot);
}

TEST_F(PersonsBehindFigureTest, APressListsTheBandsActiveInsuredPersonsByTheCurrentPicker)
{
    // B(n) for May 2026 is 1 May 2026 - n years.
    born(QDate(2025, 5, 1));   // 0-1
    born(QDate(2025, 4, 30));  // 1-2
    born(QDate(2022, 1, 1));   // 2-7
    born(QDate(2021, 5, 1));   // 2-7, the band's first day
    // This person and the next were born within the band from 2 to 7 and would make its count 4
    // instead of 2 if either condition were dropped.
    born(QDate(2022, 2, 2), 0);  // inactive
    born(QDate(2022, 3, 3), 1, 0);  // uninsured
    born(QDate(1950, 1, 1));   // over 65

    // title is the heading of the opened list. It differs from the caption in the rows that begin
    // with "ЗЗОЛ", where the list says "Лица".
    struct Case {
        const char* caption;
        Qt::MouseButton button;
        const char* title;
        int count;
    };
    // The buttons vary because a press with any of them opens the list. The last band has nobody
    // in it, and its list opens all the same, empty.
    for (const Case& c : {Case{"Лица от 0 до 1г.", Qt::LeftButton, "Лица от 0 до 1г.", 1},
                          Case{"Лица от 2 до 7г.", Qt::RightButton, "Лица от 2 до 7г.", 2},
                          Case{"ЗЗОЛ над 65г.", Qt::LeftButton, "Лица над 65г.", 1},
                          Case{"ЗЗОЛ от 18 до 65г.", Qt::MiddleButton, "Лица от 18 до 65г.", 0}}) {
        mouse(QEvent::MouseButtonPress, at(rowOf(c.caption)), c.button);
        ASSERT_NE(list(), nullptr) << c.caption;
        // Counted right after the press with no deferred deletions delivered, so the older list
        // has to be destroyed at once.
        EXPECT_EQ(window->findChildren<fundreports::TCommonPatientForm*>().size(), 1);  // the older one went
        EXPECT_EQ(list()->TitleLabel->text(), QString::fromUtf8(c.title));
        EXPECT_EQ(list()->CurrentIBQuery->rowCount(), c.count) << c.caption;
        EXPECT_EQ(list()->PatCountLabel->text(), QString::number(c.count));
    }
    // With no button named, the event carries none, and the press still opens the list.
    mouse(QEvent::MouseButtonPress, at(rowOf("Лица от 2 до 7г.")));
    EXPECT_EQ(list()->CurrentIBQuery->item(0, 1)->text(), "01.05.2021");  // by date of birth
    EXPECT_EQ(list()->CurrentIBQuery->item(1, 1)->text(), "01.01.2022");

    // The picker moved a month on, not recomputed: the 0-1 list follows it.
    window->DateTimePicker3->setDate(QDate(2026, 6, 30));
    mouse(QEvent::MouseButtonPress, at(rowOf("Лица от 0 до 1г.")));
    EXPECT_EQ(list()->CurrentIBQuery->rowCount(), 0);

    // The heading row, a row without a list and the count column open nothing.
    delete list();
    mouse(QEvent::MouseButtonPress, at(0), Qt::LeftButton);
    mouse(QEvent::MouseButtonPress, at(rowOf("Общо")), Qt::LeftButton);
    mouse(QEvent::MouseButtonPress, at(rowOf("Лица от 0 до 1г."), grid->columnWidth(0) + 5), Qt::LeftButton);
    EXPECT_EQ(list(), nullptr);
}

// Each band's list shows the persons its earlier statement showed (which read every patient in storage order), for
// the edge patients and those born on and beside the bands' bounds, in the same order; none read in storage order.
TEST_F(PersonsBehindFigureTest, EachBandListsThePersonsOfTheEarlierStatementReadAlongAnIndex)
{
    const QDate end(2026, 5, 31);
    QList<QDate> ageBounds;
    // These are the ages at which one band ends and the next begins, so each bound gets its edge
    // patients.
    for (int years : {1, 2, 7, 18, 65}) ageBounds << fundreports::StatementPeriod::bound(end, years);
    addEdgePatients(dm.SanvoroDB, 100, {ageBounds, {}, {}});
    addFormerPatients(dm.SanvoroDB, 300, 5000, QDate(2025, 6, 1));
    addFormerPatients(dm.SanvoroDB, 300, 6000, QDate(1950, 1, 1));
    for (const char* caption : {"Лица от 0 до 1г.", "Лица от 1 до 2г.", "Лица от 2 до 7г.", "Лица от 7 до 18г.",
                                "ЗЗОЛ от 18 до 65г.", "ЗЗОЛ над 65г."}) {
        SCOPED_TRACE(caption);
        // Dereferenced unchecked, so each caption above has to be one that ageBandOf() knows.
        const fundreports::AgeBand band = *fundreports::ageBandOf(QString::fromUtf8(caption));
        QString born;
        QVariantList bounds;
        // The earliest birth date is included and the latest excluded, so neighbouring bands meet
        // without sharing anyone. A band open at one end gets a single condition. Each bound is
        // added together with its placeholder, which keeps the two in the same order.
        if (band.youngerThan) {
            born += QStringLiteral(" AND BORN_DATE >= ?");
            bounds << fundreports::StatementPeriod::bound(end, *band.youngerThan);
        }
        if (band.olderThan) {
            born += QStringLiteral(" AND BORN_DATE < ?");
            bounds << fundreports::StatementPeriod::bound(end, *band.olderThan);
        }
        QStringList expected;
        {
            db::Transaction tra(dm.SanvoroDB, db::TransactionParams::report());
            db::Query q(dm.SanvoroDB, tra);
            // The personal number settles the order among people born on the same day; without it
            // the comparison row by row could differ from run to run.
            q.setSql("SELECT EGN, BORN_DATE FROM PATIENT WHERE PAT_ACTIV = ? AND ZOSL = ?" + born + " ORDER BY BORN_DATE, EGN");
            q.setParams(QVariantList{1, 1} + bounds);
            for (q.open(); !q.eof(); q.next())
                expected << q.field(0).toString() + QLatin1Char(' ') + q.field(1).toDate().toString("dd.MM.yyyy");
            tra.commit();
        }
        // Without this, a list that shows nothing would pass for a band with nobody in it.
        EXPECT_FALSE(expected.isEmpty());
        // Read: the registered patients born in the band, insured or not.
        const int registeredInBand = peek("SELECT COUNT(*) FROM PATIENT WHERE PAT_ACTIV = ?" + born, QVariantList{1} + bounds).toInt();
        fundreports::TCommonPatientForm list(nullptr);
        // The two readings enclose fill() alone, so their difference is what the list itself read.
        const TableReads before = tableReads(dm.SanvoroDB, "PATIENT");
        list.fill(dm.SanvoroDB, band, end);
        const TableReads read = tableReads(dm.SanvoroDB, "PATIENT") - before;
        QStringList shown;
        for (int r = 0; r < list.CurrentIBQuery->rowCount(); ++r)
            shown << list.CurrentIBQuery->item(r, 0)->text() + QLatin1Char(' ') + list.CurrentIBQuery->item(r, 1)->text();
        EXPECT_EQ(shown, expected);
        EXPECT_EQ(read.sequential, 0);
        // Insurance is left out of the count: uninsured patients of the band may be read and then
        // dropped, but nobody outside the band or not registered may be read.
        EXPECT_EQ(read.indexed, registeredInBand);
    }
}

}  // namespace
}  // namespace quorvel::test
