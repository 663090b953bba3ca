// The window "Спецификация" as the doctor uses it: its vocabulary and default period, the month's counts and
// "Изчисли" in the grids, the three papers as the fund reads them, and the menu command behind its guard.

#include <QCheckBox>
#include <optional>
#include <QCoreApplication>
#include <QEvent>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>

#include "fixtures/Timing.h"
#include "fundreports/Registration.h"
#include "fundreports/ReportFixture.h"
#include "fundreports/ReportsMainWindow.h"
#include "fundreports/StandReg.h"
#include "platform/report/ReportPainter.h"
#include "shell/FormRegistry.h"
#include "shell/MainForm.h"
#include "shell/MainMenu.h"

namespace quorvel::test {
namespace {

using fundreports::TStandReg;

// Takes column before row, the reverse of QTableWidget's own item(row, column), so the
// expectations below read as (column, row).
QString cell(const QTableWidget* g, int column, int row) { return TStandReg::cell(g, column, row); }

// Fixture for one window over the test database that ReportTest sets up. Tests seed the rows they
// need, build the window with make(), press its buttons and read the grid texts back.
class StandRegTest : public ReportTest {
protected:
    // The base fixture is set up first. The Bulgarian locale has a decimal comma, which the
    // expected cell texts such as "12,5" and "4,8" carry.
    void SetUp() override
    {
        ReportTest::SetUp();
        QLocale::setDefault(QLocale(QLocale::Bulgarian, QLocale::Bulgaria));
    }
    // The default locale belongs to the whole process, so it goes back to C before the base is
    // torn down; otherwise later tests in the same run would inherit the decimal comma.
    void TearDown() override
    {
        QLocale::setDefault(QLocale::c());
        ReportTest::TearDown();
    }
    // The day is passed in, so the default period does not depend on the clock: 10 June 2024 is
    // past the seventh and gives 1 to 30 June 2024, the period the papers test looks for in print.
    std::unique_ptr<TStandReg> make(const QDate& today = QDate(2024, 6, 10))
    {
        auto w = std::make_unique<TStandReg>(dm, nullptr, today);
        // The unique_ptr owns the window; if closing also deleted it, it would be freed twice.
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        return w;
    }
    // Looks a child up by object name and type, and gives null when either does not match, so
    // callers check the pointer before they use it.
    template <class T>
    static T* find(QWidget* w, const char* name)
    {
        return w->findChild<T*>(QString::fromLatin1(name));
    }
    // The page's text as pdftotext reads it from the PDF.
    QString pdfText(const report::ReportForm& form)
    {
        // The counter gives each paper of a test its own file (paper1.pdf, paper2.pdf), so text
        // from an earlier print cannot be read in place of a later one.
        const QString pdf = home.file(QStringLiteral("paper%1.pdf").arg(++papers));
        // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and cannot
        // stand in a function that returns a QString.
        EXPECT_TRUE(report::ReportPainter::writePdf(form, pdf));
        QProcess p;
        // The final "-" sends the text to standard output, and -layout keeps words printed side by
        // side on one line, so phrases such as "известие N:12" can be searched for whole.
        p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
        p.waitForFinished(test::kSlowMachineMs);
        return QString::fromUtf8(p.readAllStandardOutput());
    }
    int papers = 0;
};

TEST_F(StandRegTest, WindowShowsEveryTabCaptionAndPrice)
{
    // The prices are written before the window is made. They cover a fraction (12.5 reads "12,5"),
    // a null (an empty cell, not 0), a whole number (3 reads "3") and a value too long for the
    // cell format: 100000.01 has eight digits and loses its fraction.
    execute("UPDATE COMMONDATA SET OPL_CAPITAC_0_PRICE = 12.5, OPL_NIGHT_PRICE = NULL, OPL_OTHER_REGION_PRICE = 100000.01,"
            " OPL_COREC_65_PRICE = 3");
    auto w = make();
    w->show();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Спецификация"));
    // The designed size, wider by what the captions of the statement's grid need whole.
    EXPECT_EQ(w->height(), 615);
    // Only a lower limit, since the extra width depends on how wide the captions run in the font
    // of the machine; the height is exact.
    EXPECT_GE(w->width(), 632);
    // Starts at 1 because row 0 holds the column headings. Each caption is measured in the grid's
    // own font against the width of column 0.
    for (int r = 1; r < w->StringGrid1->rowCount(); ++r) {
        const QString caption = cell(w->StringGrid1, 0, r);
        EXPECT_LE(w->StringGrid1->fontMetrics().horizontalAdvance(caption), w->StringGrid1->columnWidth(0)) << r;
    }
    auto* tabs = find<QTabWidget>(w.get(), "PageControl1");
    ASSERT_NE(tabs, nullptr);
    const QStringList tabNames{QStringLiteral("Спецификация"), QStringLiteral("Корекция"), QStringLiteral("Финансов отчет"),
                               QStringLiteral("Имунизации")};
    ASSERT_EQ(tabs->count(), 4);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(tabs->tabText(i), tabNames[i]);
    EXPECT_EQ(tabs->currentIndex(), 0);

    // The sizes include the heading row: StringGrid1 has 34 rows, headings in row 0 and the grand
    // total in row 33; StringGrid7 has the headings and three fee rows.
    struct {
        const char* grid;
        int columns, rows;
    } shapes[] = {{"StringGrid1", 4, 34}, {"StringGrid2", 7, 14}, {"StringGrid3", 3, 28}, {"StringGrid4", 6, 12},
                  {"StringGrid5", 5, 8},  {"StringGrid6", 2, 11}, {"StringGrid7", 4, 4}};
    for (const auto& s : shapes) {
        auto* g = find<QTableWidget>(w.get(), s.grid);
        ASSERT_NE(g, nullptr) << s.grid;
        EXPECT_EQ(g->columnCount(), s.columns) << s.grid;
        EXPECT_EQ(g->rowCount(), s.rows) << s.grid;
    }
    auto* g1 = w->StringGrid1;
    EXPECT_EQ(cell(g1, 0, 0), QStringLiteral("Видове плащания"));
    EXPECT_EQ(cell(g1, 3, 0), QStringLiteral("Сума"));
    EXPECT_EQ(cell(g1, 0, 9), QStringLiteral("За постоянен денонощен достъп"));
    EXPECT_EQ(cell(g1, 0, 31), QString());
    EXPECT_EQ(cell(g1, 0, 32), QStringLiteral("Бр. прегледи извън вкл. поII,III,IV,V,VI и VII"));
    EXPECT_EQ(cell(g1, 0, 33), QStringLiteral("Обща сума"));
    EXPECT_EQ(cell(g1, 2, 2), QStringLiteral("12,5"));
    EXPECT_EQ(cell(g1, 2, 9), QString());       // null price: empty
    EXPECT_EQ(cell(w->StringGrid2, 5, 8), QString());
    EXPECT_EQ(cell(g1, 2, 28), QStringLiteral("100000"));  // the grids' 7-digit format
    EXPECT_EQ(cell(w->StringGrid2, 5, 7), QStringLiteral("3"));
    EXPECT_EQ(cell(w->StringGrid3, 0, 16), QStringLiteral("По програма \"Майчино здравеопазване\"(тип 9)"));
    EXPECT_EQ(cell(w->StringGrid3, 2, 19), QStringLiteral("С натрупване за тримесечие"));
    EXPECT_EQ(cell(w->StringGrid4, 1, 10), QStringLiteral("10"));
    EXPECT_EQ(cell(w->StringGrid4, 0, 11), QStringLiteral("                 Общо:  "));
    EXPECT_EQ(cell(w->StringGrid4, 1, 11), QStringLiteral("X"));
    EXPECT_EQ(cell(w->StringGrid5, 0, 5), QStringLiteral("общо от 0 до 18 г."));
    EXPECT_EQ(cell(w->StringGrid6, 0, 0), QStringLiteral("Категорий ЗЗОЛ"));
    EXPECT_EQ(cell(w->StringGrid6, 0, 10), QStringLiteral("освободени от потребителска такса"));
    EXPECT_EQ(cell(w->StringGrid7, 2, 1), QStringLiteral("2,40"));
    EXPECT_EQ(cell(w->StringGrid7, 2, 3), QStringLiteral("1,40"));

    const struct {
        const char* name;
        const char* caption;
        bool enabled;
    } buttons[] = {{"Button1", "Изход", true},
                   {"BitBtn3", "Спецификация", true},
                   {"BitBtn4", "Изчисли", true},
                   {"BitBtn2", "Печат Спецификация", true},
                   {"BitBtn1", "Печат Опис", true},
                   {"Button2", "Финансов отчет", true},
                   {"BitBtn10", "Печат финансов отчет", true},
                   {"BitBtn6", "Справка", true},
                   {"BitBtn5", "Печат корекция към спецификация", true},
                   {"BitBtn9", "Печат корекция към опис", true},
                   {"BitBtn7", "Справка", true},
                   {"BitBtn8", "Печат", true}};
    // Buttons are found by object name because captions repeat: BitBtn6 and BitBtn7 both read
    // "Справка".
    for (const auto& b : buttons) {
        auto* button = find<QPushButton>(w.get(), b.name);
        ASSERT_NE(button, nullptr) << b.name;
        EXPECT_EQ(button->text(), QString::fromUtf8(b.caption)) << b.name;
        EXPECT_EQ(button->isEnabled(), b.enabled) << b.name;
    }
    for (const char* name : {"CheckBox1", "CheckBox2", "CheckBox3"}) EXPECT_NE(find<QCheckBox>(w.get(), name), nullptr);
    for (const char* name : {"Edit1", "Edit2", "Edit3", "Edit4"}) EXPECT_NE(find<QLineEdit>(w.get(), name), nullptr);
    for (const char* name : {"Label1", "Label3", "Label9", "Label27", "Label28", "Label29"})
        EXPECT_NE(find<QLabel>(w.get(), name), nullptr) << name;
    EXPECT_EQ(w->Label9->text(), QStringLiteral("Период за който се генерира отчета"));

    w->PageControl1->setCurrentIndex(2);
    w->hide();
    w->show();
    EXPECT_EQ(w->PageControl1->currentIndex(), 0);  // every show opens on the statement
}

// Up to the sixth the window proposes the previous month, from the seventh the current one. The
// quarter is that of the proposed month, not of today: on 6 January 2024 the month is December
// 2023 and the quarter starts on 1 October 2023. The March case also checks the 29 days of a leap
// February.
TEST_F(StandRegTest, DefaultPeriodFollowsTheSeventh)
{
    struct Case {
        QDate today, from, to, quarter;
    } cases[] = {
        {QDate(2024, 1, 6), QDate(2023, 12, 1), QDate(2023, 12, 31), QDate(2023, 10, 1)},
        {QDate(2024, 1, 7), QDate(2024, 1, 1), QDate(2024, 1, 31), QDate(2024, 1, 1)},
        {QDate(2024, 3, 3), QDate(2024, 2, 1), QDate(2024, 2, 29), QDate(2024, 1, 1)},
        {QDate(2024, 12, 31), QDate(2024, 12, 1), QDate(2024, 12, 31), QDate(2024, 10, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.today.toString(Qt::ISODate).toStdString());
        auto w = make(c.today);
        EXPECT_EQ(w->DateTimePicker2->date(), c.from);
        EXPECT_EQ(w->DateTimePicker4->date(), c.from);
        EXPECT_EQ(w->DateTimePicker3->date(), c.to);
        EXPECT_EQ(w->DateTimePicker5->date(), c.to);
        EXPECT_EQ(w->DateTimePicker7->date(), c.to);
        EXPECT_EQ(w->DateTimePicker6->date(), c.quarter);
        // These two show the day given to make(), not a bound of the period.
        EXPECT_EQ(w->DateTimePicker8->date(), c.today);
        EXPECT_EQ(w->DateTimePicker9->date(), c.today);
    }
}

// Patient 1 is a child of four without a sheet, so he counts only among the persons. Patient 2 is
// a woman of 61 with two sheets in May, so she counts among the persons and, twice, among the
// visits.
TEST_F(StandRegTest, CountsFillTheGridsAndSumsFollow)
{
    seedDoctor({{"LOC_RZOK", QStringLiteral("22")}, {"HELT_REG", QStringLiteral("01")}});
    execute("UPDATE COMMONDATA SET OPL_CAPITAC_0_PRICE = 1.2");
    insert("PATIENT", {{"PATIENT_ID", 1}, {"BORN_DATE", QDate(2020, 1, 1)}, {"PAT_ACTIV", 1}, {"ZOSL", 1}}, {});
    insert("PATIENT", {{"PATIENT_ID", 2}, {"BORN_DATE", QDate(1962, 6, 15)}, {"PAT_ACTIV", 1}, {"ZOSL", 1},
                       {"SEX", QStringLiteral("Ж")}},
           {});
    addSheet(2, 1, QDate(2024, 5, 3));
    addSheet(2, 2, QDate(2024, 5, 20));
    auto w = make();
    w->show();
    // The period is set by hand: the default for 10 June would be June, and both May sheets would
    // fall outside it.
    w->DateTimePicker2->setDate(QDate(2024, 5, 1));
    w->DateTimePicker3->setDate(QDate(2024, 5, 31));
    // A leftover text in the other-region row. The doctor has both region codes, so the count must
    // replace it with "0" rather than skip the row or leave it blank.
    TStandReg::setCell(w->StringGrid1, 1, 28, QStringLiteral("старо"));
    QString redLineDuringMessage;
    // The red line is read while the message is being recorded, because by the time click()
    // returns the count is done and the line is empty again.
    messages.onRecord = [&](const ui::MessageRecord&) { redLineDuringMessage = w->Label27->text(); };
    w->BitBtn3->click();
    ASSERT_EQ(messages.records.size(), 1u);
    EXPECT_EQ(messages.records[0].caption, QStringLiteral("Внимание"));
    EXPECT_EQ(messages.records[0].text, QStringLiteral("Внимание! При голям брой прегледи обработката може да отнеме 6-7 "
                                                       "мин.! За да продължите натиснете Enter."));
    EXPECT_EQ(redLineDuringMessage, QStringLiteral("Внимание обработката не е завършила!"));
    EXPECT_TRUE(w->Label27->text().isEmpty());
    // Row 2 counts persons up to 18 (patient 1), row 7 those from 18 to 65 (patient 2) and row 9
    // both together.
    EXPECT_EQ(cell(w->StringGrid1, 1, 2), QStringLiteral("1"));
    EXPECT_EQ(cell(w->StringGrid1, 1, 7), QStringLiteral("1"));
    EXPECT_EQ(cell(w->StringGrid1, 1, 9), QStringLiteral("2"));
    EXPECT_EQ(cell(w->StringGrid1, 1, 28), QStringLiteral("0"));
    EXPECT_EQ(cell(w->StringGrid6, 1, 3), QStringLiteral("2"));
    EXPECT_EQ(cell(w->StringGrid6, 1, 2), QStringLiteral("2"));
    // One fee count goes into all three fee rows: two visits by a woman between 60 and 65, with no
    // exempt visits to take off.
    for (int r = 1; r <= 3; ++r) EXPECT_EQ(cell(w->StringGrid7, 1, r), QStringLiteral("2"));

    w->BitBtn4->click();
    // One person at 1,2 gives 1,2. Rows 10 and 33 are totals and show the same sum, so the counts
    // in rows 7 and 9 add nothing here.
    EXPECT_EQ(cell(w->StringGrid1, 3, 2), QStringLiteral("1,2"));
    EXPECT_EQ(cell(w->StringGrid1, 3, 10), QStringLiteral("1,2"));
    EXPECT_EQ(cell(w->StringGrid1, 3, 33), QStringLiteral("1,2"));
    // The same 2 visits at each row's price: 2 x 2,40 = 4,8 and 2 x 1,40 = 2,8, written without
    // the trailing zero.
    EXPECT_EQ(cell(w->StringGrid7, 3, 1), QStringLiteral("4,8"));
    EXPECT_EQ(cell(w->StringGrid7, 3, 3), QStringLiteral("2,8"));

    // "Финансов отчет" runs the same counts.
    TStandReg::setCell(w->StringGrid6, 1, 3, QStringLiteral("9"));
    // The 9 typed over the count must turn back into 2, which shows that the button counts from
    // the database and does not reuse the grid.
    w->Button2->click();
    EXPECT_EQ(cell(w->StringGrid6, 1, 3), QStringLiteral("2"));
}

// A count that fails must change nothing in the grids: the typed 77 survives, and the red line
// stays as a sign that the figures are not finished.
TEST_F(StandRegTest, DatabaseErrorLeavesTheGridsAndTheRedLine)
{
    seedDoctor();
    auto w = make();
    TStandReg::setCell(w->StringGrid1, 1, 2, QStringLiteral("77"));
    // Dropped only after the window is made, so that the failure comes from the count, which reads
    // the pregnancies.
    execute("DROP TABLE PREGAN");
    w->BitBtn3->click();
    // Record 0 is the warning shown before each count, record 1 the failure.
    ASSERT_EQ(messages.records.size(), 2u);
    EXPECT_EQ(messages.records[1].caption, QStringLiteral("Внимание"));
    EXPECT_TRUE(messages.records[1].text.startsWith(QStringLiteral("Спецификацията не е изчислена!")));
    EXPECT_EQ(w->Label27->text(), QStringLiteral("Внимание обработката не е завършила!"));
    EXPECT_EQ(cell(w->StringGrid1, 1, 2), QStringLiteral("77"));
    // The window reports the error itself; it must not reach the data module's fatal path.
    EXPECT_FALSE(dm.fatalPathRan());
}

// No count is run here: the cells are typed in and the papers must repeat their texts as they
// stand.
TEST_F(StandRegTest, PapersPrintTheGridsAsTheFundReadsThem)
{
    seedDoctor({{"RZOC_CONTRACT", QStringLiteral("22-1234")}});
    insert("REPORTDATA", {{"RPDAT_ID", 1}, {"MEDZAV_REGNUM", QStringLiteral("2201111111")},
                          {"MEDZAV_NAME", QStringLiteral("ИППМП Здраве")}, {"VID_PRACT", 2},
                          {"MEDZAV_OWNER", QStringLiteral("Мария Петрова")}, {"UIN", QStringLiteral("0123456789")},
                          {"TOWN", QStringLiteral("Пловдив")}},
           {});
    auto w = make();
    std::vector<report::ReportForm> shown;
    // Takes each finished form in place of showing it, and keeps a copy to examine after the
    // click.
    w->showPaper = [&](const report::ReportForm& f) { shown.push_back(f); };
    w->Edit1->setText(QStringLiteral("0000000042"));
    w->Edit3->setText(QStringLiteral("12"));
    w->CheckBox1->setChecked(true);
    TStandReg::setCell(w->StringGrid1, 1, 13, QStringLiteral("150"));
    // Nine digits, more than the seven-digit format of the sums would write, so finding it whole
    // on paper shows that the cell's text is printed and not reformatted.
    TStandReg::setCell(w->StringGrid1, 3, 33, QStringLiteral("1234567,89"));
    TStandReg::setCell(w->StringGrid6, 1, 3, QStringLiteral("7"));
    TStandReg::setCell(w->StringGrid7, 1, 1, QStringLiteral("5"));

    // The order of these clicks fixes the indexes below: shown[0] is the statement, shown[1] the
    // inventory, shown[2] the financial report.
    w->BitBtn2->click();
    w->BitBtn1->click();
    w->BitBtn10->click();
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0].paperSize(), report::PaperSize::Letter);
    EXPECT_EQ(shown[1].paperSize(), report::PaperSize::Letter);
    EXPECT_EQ(shown[2].paperSize(), report::PaperSize::A4);

    const QString paper = pdfText(shown[0]);
    for (const char* s : {"СПЕЦИФИКАЦИЯ", "ПО ДОГОВОР N: 22-1234", "известие N:12", "Представляващ лечебното заведение",
                          "Индивидуална практика", "друга държава-членка", "2201111111", "Мария Петрова", "0000000042",
                          "1234567,89", "150", "(от 1 до 2 години)", "Пловдив"})
        EXPECT_TRUE(paper.contains(QString::fromUtf8(s))) << s;
    EXPECT_TRUE(paper.contains(QStringLiteral("30.06.2024")));  // the period with its full year
    // The line break limits the match to a line ending in this word, the heading that belongs to
    // the inventory.
    EXPECT_FALSE(paper.contains(QStringLiteral("ОТЧЕТ\n")));
    // VID_PRACT 2 puts the cross at the group practice and leaves the individual one empty.
    EXPECT_EQ(shown[0].element(QStringLiteral("MarkGroup"))->text, QStringLiteral("X"));
    EXPECT_TRUE(shown[0].element(QStringLiteral("MarkIndividual"))->text.isEmpty());
    EXPECT_EQ(shown[0].element(QStringLiteral("MarkDebit"))->text, QStringLiteral("X"));
    EXPECT_EQ(shown[0].element(QStringLiteral("MarkCurrent"))->text, QStringLiteral(" "));
    EXPECT_EQ(shown[0].element(QStringLiteral("L11C1"))->text, QStringLiteral("X"));  // section II prints crossed

    const QString inventory = pdfText(shown[1]);
    EXPECT_TRUE(inventory.contains(QStringLiteral("ОТЧЕТ")));
    EXPECT_TRUE(inventory.contains(QStringLiteral("Име на изпълнителя")));
    for (const char* hidden : {"СПЕЦИФИКАЦИЯ", "Индивидуална практика", "Групова практика", "друга държава-членка",
                               "Представляващ"})
        EXPECT_FALSE(inventory.contains(QString::fromUtf8(hidden))) << hidden;

    const QString fin = pdfText(shown[2]);
    for (const char* s : {"ФИНАНСОВ ОТЧЕТ", "(по чл. 37 от ЗЗО)", "Категории ЗЗОЛ", "спецификация за извършена",
                          "(спрямо т.1)", "1% от МРЗ", "1% от МРЗ-1,00лв.", "Декларирам", "Проверили", "печат", "1,00"})
        EXPECT_TRUE(fin.contains(QString::fromUtf8(s))) << s;
    // Misspellings that must not reach the paper. The grid's own heading does read "Категорий
    // ЗЗОЛ", while the paper prints "Категории ЗЗОЛ".
    for (const char* s : {"специфкация", "спямо", "Категорий"}) EXPECT_FALSE(fin.contains(QString::fromUtf8(s))) << s;
    EXPECT_EQ(shown[2].element(QStringLiteral("Cat3"))->text, QStringLiteral("7"));
    EXPECT_EQ(shown[2].element(QStringLiteral("Fee1Count"))->text, QStringLiteral("5"));

    // Another doctor without a contract and a practice without a kind: nothing of the last print remains.
    execute("UPDATE DOCTORS SET RZOC_CONTRACT = NULL");
    execute("UPDATE REPORTDATA SET VID_PRACT = NULL");
    // Printed from the same window, so a value kept from the first print would show up. Without a
    // contract the line reads "ПО ДОГОВОР №" with no number, and without a practice kind neither
    // mark is crossed.
    w->BitBtn2->click();
    ASSERT_EQ(shown.size(), 4u);
    const QString again = pdfText(shown[3]);
    EXPECT_TRUE(again.contains(QStringLiteral("ПО ДОГОВОР №")));
    EXPECT_FALSE(again.contains(QStringLiteral("22-1234")));
    EXPECT_TRUE(shown[3].element(QStringLiteral("MarkGroup"))->text.isEmpty());
    EXPECT_TRUE(shown[3].element(QStringLiteral("MarkIndividual"))->text.isEmpty());
}

// The menu command makes a new window behind the documents guard.
class StandRegMenu : public StandRegTest {
protected:
    // The menu is built on dm, so it comes after the base SetUp; TearDown frees it before the base
    // for the same reason.
    void SetUp() override
    {
        StandRegTest::SetUp();
        menu.emplace(&dm);
    }
    void TearDown() override
    {
        menu.reset();
        StandRegTest::TearDown();
    }
    QList<TStandReg*> windows() const { return menu->windows<TStandReg>(QStringLiteral("StandReg")); }
    // Optional, so that the main window can be made and destroyed inside SetUp and TearDown rather
    // than with the fixture object.
    std::optional<ReportsMainWindow> menu;
};

// run() gives true when the command opened its window and false when the guard refused it.
TEST_F(StandRegMenu, OpensANewWindowOnlyWithoutDocuments)
{
    EXPECT_TRUE(mainmenu::run(QStringLiteral("N42")));
    ASSERT_EQ(windows().size(), 1);
    EXPECT_TRUE(windows()[0]->isVisible());
    EXPECT_TRUE(mainmenu::run(QStringLiteral("N42")));
    // Nothing here returns to the event loop, so deferred deletes are delivered by hand; until
    // then a window due to be freed could still be listed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(windows().size(), 1);  // the older one is freed
    windows()[0]->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(windows().isEmpty());

    // A bare widget in the workspace is enough to count as an open document.
    auto* doc = menu->main->workspace()->addSubWindow(new QWidget);
    doc->show();
    EXPECT_FALSE(mainmenu::run(QStringLiteral("N42")));
    EXPECT_TRUE(windows().isEmpty());
    // Stops the test before back() is called on an empty list.
    ASSERT_FALSE(messages.records.empty());
    EXPECT_EQ(messages.records.back().text, QStringLiteral("Затворете всички документи!"));
}

}  // namespace
}  // namespace quorvel::test
