// The sheet-inventory window, its frame and the specialist's monthly check run against a fresh main database: the
// workbook read back, the findings board, the menu commands.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <optional>

#include "fixtures/MainDatabaseTest.h"
#include "fundreports/ReportsMainWindow.h"
#include "fundreports/SheetInventory.h"
#include "fundreports/SimpAmbDesc.h"
#include "fundreports/SpecialistCheck.h"
#include "platform/core/Folders.h"
#include "platform/db/DbError.h"
#include "platform/office/WorkbookReader.h"
#include "platform/office/WorkbookWriter.h"
#include "shell/BordMessage.h"

namespace quorvel::test {
namespace {

using fundreports::InventoryMonth;
using fundreports::SheetInventoryFrame;
using fundreports::TSimpAmbDesc;
using office::Worksheet;

// Runs the inventory frame, the specialist's monthly check and their window against a fresh
// database, then reads the result from the sheet before saving, the saved workbook and the
// findings board. The frame writes the heading, lets a list fill its rows and draws borders up to
// the cell the list returns; SampleList exercises the frame alone, SpecialistCheckList the real
// check. The window tests start from menu commands, as a user does. The workbook opener, the form
// registry and the board are shared state, so SetUp and TearDown must install and clear them in
// pairs.
QStringList exports()
{
    // No filter on the name, so a partly written file under another visible name would be counted
    // as well.
    return QDir(Folders::userDataDir()).entryList({QStringLiteral("*")}, QDir::Files);
}

// A list of its own for the frame: a title, the B6 rule, and `rows` rows of ten cells; it can fail after them.
class SampleList : public fundreports::SheetInventoryList {
public:
    // Chooses between the two rules for B6: the label with the doctor's registration number, or
    // the label alone.
    bool withRegistration = true;
    int rows = 2;
    bool failAfterRows = false;
    // The month as the frame handed it over, kept so that a test can check its bounds.
    InventoryMonth seen;
    // Stays empty until the frame calls finished(), which shows that a failed run never got that
    // far.
    QString finishedPath;

    QString title() const override { return QStringLiteral("ОПИС ЗА ПРОБА"); }
    bool registrationInHeading() const override { return withRegistration; }
    QString fileStem(const InventoryMonth& m) const override { return QStringLiteral("Опис за проба ") + m.tag(); }
    QString write(Worksheet& sheet, db::Database&, db::Transaction&, const InventoryMonth& m) override
    {
        seen = m;
        // Rows count from 1 but columns from 0: column 1 is B and column 10 is K, so "колона 10"
        // ends up in K9 and column A stays free.
        for (int c = 1; c <= 10; ++c) sheet.setText(9, c, QStringLiteral("колона %1").arg(c));
        for (int r = 0; r < rows; ++r) sheet.setText(10 + r, 1, QString::number(r + 1));
        // Thrown when the rows are already in the sheet, so the frame has a half-filled workbook
        // to discard.
        if (failAfterRows) throw db::DbError(db::DbError::Origin::Server, QStringLiteral("connection lost"));
        // The bottom right corner of the list, down to which the frame draws borders: two rows
        // under the titles in row 9 give K11.
        return QStringLiteral("K%1").arg(9 + rows);
    }
    void finished(const QString& path) override { finishedPath = path; }
};

class SheetInventory : public MainDatabaseTest {
protected:
    void SetUp() override
    {
        MainDatabaseTest::SetUp();
        // The window offers months without a year; the year comes from here. A test that needs
        // another one sets it before it starts the report.
        CommonVar.CurrentYear = 2026;
        // Must match the USER_ID that seedDoctor() stores, since the heading's doctor is found
        // through the logged-in user.
        CommonVar.UserId = 5;
        registerBordMessage();
        FormRegistry::instance().createRow(32);
        menu.emplace(&dm);
        // Stands in for the program that would show a finished workbook. The paths are kept in the
        // order of the runs, and true reports the opening as done.
        office::WorkbookWriter::setOpener([this](const QString& p) {
            opened << p;
            return true;
        });
    }
    void TearDown() override
    {
        // The installed opener captures this fixture, so it must be gone before the fixture is
        // destroyed.
        office::WorkbookWriter::setOpener({});
        // The main window was given the data modules, so it goes before the base class takes the
        // database down.
        menu.reset();
        FormRegistry::instance().reset();
        MainDatabaseTest::TearDown();
    }

    void insert(const char* table, QVariantMap row)
    {
        // One mark for each column. QVariantMap keeps its keys sorted, so keys() and values() come
        // in the same order and each value meets its own column.
        QStringList marks(row.size(), QStringLiteral("?"));
        execute(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                    .arg(QLatin1String(table), row.keys().join(QLatin1Char(',')), marks.join(QLatin1Char(','))),
                row.values());
    }
    // Stores the user, the specialty code and the doctor that points to both by USER_ID and
    // SIMP_ID. The heading's specialty "05" comes from that code row. An empty QVariant in `over`
    // stores NULL.
    void seedDoctor(const QVariantMap& over = {})
    {
        insert("USERS", {{"USER_ID", 5}, {"USER_NAME", QStringLiteral("doctor")}});
        insert("CODEDOCTORS", {{"DOCT_ID", 1}, {"DOCT_CODE", QStringLiteral("05")}});
        QVariantMap d{{"PROFF_ID", 3},
                      {"USER_ID", 5},
                      {"SIMP_ID", 1},
                      {"REG_PROFF_NUM", QStringLiteral("2300000001")},
                      {"UNIC_DOC_ID", QStringLiteral("0123456789")},
                      {"PROFF_EGN", QStringLiteral("7001011234")},
                      {"FIRST_NAME", QStringLiteral("Мария")},
                      {"SECOND_NAME", QStringLiteral("Иванова")},
                      {"FAMILI_NAME", QStringLiteral("Петрова")}};
        for (auto it = over.begin(); it != over.end(); ++it) d[it.key()] = it.value();
        insert("DOCTORS", d);
    }
    // The doctor, one referring doctor under the key 7 that addSheet() uses, and three patients
    // whose EGN ends in their own key. Patient 3 is inactive, so a sheet of theirs brings a
    // discharged-patient line to the board.
    void seedPractice()
    {
        seedDoctor();
        insert("OPL", {{"PROFF_ID", 7}, {"REG_PROFF_NUM", QStringLiteral("2200000001")}, {"FIRST_NAME", QStringLiteral("Георги")},
                       {"FAMILI_NAME", QStringLiteral("Колев")}});
        for (int p = 1; p <= 3; ++p)
            insert("PATIENT", {{"PATIENT_ID", p}, {"EGN", QStringLiteral("800101123%1").arg(p)}, {"NAME", QStringLiteral("Иван")},
                               {"SECOND_NAME", QStringLiteral("Петров")}, {"FAMILI_NAME", QStringLiteral("Иванов")},
                               {"PAT_ACTIV", p == 3 ? 0 : 1}});
    }
    // An unpaid, signed non-dispensary primary of patient 1 with a referral; `over` changes it.
    void addSheet(int number, const QDate& date, const QVariantMap& over = {})
    {
        // The number serves both as key and as printed sheet number, so a test may use each number
        // once.
        QVariantMap s{{"AMBULLIST_ID", number},  {"AMBULATLIST_NUM", number},
                      {"PATIENT_ID", 1},         {"OBSERV_DATA", date},
                      {"OBSERV_TIME", QTime(9, 0)}, {"OPL_DOC_ID", 7},
                      {"OPL_NUM", QStringLiteral("55")}, {"PAY_OBSERV", 0},
                      {"PAT_SIGN", 1},           {"AMB_OBS_SUB", QStringLiteral("първичен")},
                      {"DISP_OBS", 0},           {"VSD", 0},
                      {"LEAD_MKB", QVariant()}};
        for (auto it = over.begin(); it != over.end(); ++it) s[it.key()] = it.value();
        insert("AMBULATLIST", s);
    }

    // Opens the window by its menu command and looks it up by object name among the main window's
    // children. The result is null when the command made no window, so callers assert on it first.
    TSimpAmbDesc* openWindow()
    {
        mainmenu::run(QStringLiteral("N61"));
        const auto ws = menu->windows<fundreports::TSimpAmbDesc>(QStringLiteral("SimpAmbDesc"));
        return ws.isEmpty() ? nullptr : ws.constFirst();
    }
    // A window released with deleteLater() stays among the children until its deferred deletion is
    // delivered. Without this call a replaced window could still be counted.
    static void settle() { QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
    TBordMessage* board() const { return TBordMessage::shared(); }

    // Optional because it can be built only in SetUp, once the base class has the data modules
    // ready.
    std::optional<ReportsMainWindow> menu;
    QStringList opened;
};

TEST_F(SheetInventory, TheFrameWritesHeadingFormatsAndBordersAndAnOwnerOnlyFile)
{
    seedDoctor();
    SampleList list;
    SheetInventoryFrame frame(dm.SanvoroDB, CommonVar.UserId);
    // Proves that the hook ran; otherwise the checks inside it could be skipped without notice.
    bool looked = false;
    frame.beforeSave = [&](const Worksheet& sheet) {
        looked = true;
        const auto style = [&](const char* cell) { return sheet.effectiveStyle(QString::fromLatin1(cell)); };
        // Z50 lies far outside the list, so the text format "@" and the font size must apply to
        // the sheet as a whole and not just to the cells filled.
        for (const char* cell : {"A1", "F8", "C7", "Z50", "K11"}) {
            SCOPED_TRACE(cell);
            EXPECT_EQ(style(cell).numberFormat.value_or(QString()), QStringLiteral("@"));
            EXPECT_EQ(style(cell).fontSize.value_or(0), 8.0);
        }
        // The heading block A1 to F8 does not wrap. G8 and F9, its neighbours to the right and
        // below, do.
        for (const auto& [cell, wrap] : {std::pair{"A1", false}, {"F8", false}, {"G8", true}, {"F9", true}, {"Z50", true}})
            EXPECT_EQ(style(cell).wrap.value_or(false), wrap) << cell;
        // The bordered block runs from A9 to the K11 that the list returned. A8, L9 and A12 lie
        // just outside three of its sides.
        for (const auto& [cell, border] : {std::pair{"A9", true}, {"K11", true}, {"F10", true}, {"A8", false}, {"L9", false}, {"A12", false}})
            EXPECT_EQ(style(cell).border.value_or(false), border) << cell;
        EXPECT_TRUE(sheet.text(QStringLiteral("B2")).isEmpty());
    };
    ASSERT_EQ(frame.run(list, InventoryMonth{2026, 12}), SheetInventoryFrame::Outcome::Written) << frame.error().toStdString();
    EXPECT_TRUE(looked);
    EXPECT_EQ(list.seen.start(), QDate(2026, 12, 1));
    // The end is the first day after the month, so December must roll over into the next year.
    EXPECT_EQ(list.seen.end(), QDate(2027, 1, 1));
    EXPECT_EQ(list.finishedPath, frame.path());
    EXPECT_EQ(QFileInfo(frame.path()).fileName(), QStringLiteral("Опис за проба 2026-12.xlsx"));
    // Group and others must have neither read nor write permission. The owner's bits are masked
    // out of the comparison.
    EXPECT_EQ(QFileInfo(frame.path()).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup |
                                                        QFileDevice::WriteOther),
              QFileDevice::Permissions{});

    office::Workbook book;
    ASSERT_TRUE(book.open(frame.path()));
    EXPECT_EQ(book.cell("B2"), QString());
    EXPECT_EQ(book.cell("B5"), QStringLiteral("ОПИС ЗА ПРОБА"));
    EXPECT_EQ(book.cell("B6"), QStringLiteral("РЦЗ N: 2300000001"));
    EXPECT_EQ(book.cell("B7"), QStringLiteral("Име на лекаря Мария Иванова Петрова"));
    EXPECT_EQ(book.cell("E7"), QStringLiteral("код специалност 05"));
    EXPECT_EQ(book.cell("B8"), QStringLiteral("ЕГН на лекаря 7001011234"));
    EXPECT_EQ(book.cell("E8"), QStringLiteral("УИН на лекаря 0123456789"));
    EXPECT_EQ(book.cell("K9"), QStringLiteral("колона 10"));

    // A second run never replaces the first file.
    ASSERT_EQ(frame.run(list, InventoryMonth{2026, 12}), SheetInventoryFrame::Outcome::Written);
    EXPECT_EQ(exports().size(), 2);
}

TEST_F(SheetInventory, HeadingCellsStayEmptyWhereAValueIsMissing)
{
    struct Case {
        const char* what;
        QVariantMap doctor;  // empty map with seed=false: no doctor at all
        bool seed;
        bool withRegistration;
        // In the order in which the hook below reads the cells: B6, B7, E7, B8, E8.
        QStringList b6b7e7b8e8;
    };
    // One missing part of the name empties all of B7 instead of printing a partial name. When the
    // number belongs in B6 and is missing, the label goes too; when it does not belong there, the
    // label stays even without a doctor row.
    const Case cases[] = {
        {"no second name", {{"SECOND_NAME", QVariant()}}, true, true,
         {"РЦЗ N: 2300000001", "", "код специалност 05", "ЕГН на лекаря 7001011234", "УИН на лекаря 0123456789"}},
        {"no registration number", {{"REG_PROFF_NUM", QVariant()}}, true, true,
         {"", "Име на лекаря Мария Иванова Петрова", "код специалност 05", "ЕГН на лекаря 7001011234", "УИН на лекаря 0123456789"}},
        {"B6 without the number", {}, true, false,
         {"РЦЗ N: ", "Име на лекаря Мария Иванова Петрова", "код специалност 05", "ЕГН на лекаря 7001011234", "УИН на лекаря 0123456789"}},
        {"no doctor row for the user", {}, false, true, {"", "", "", "", ""}},
        {"no doctor row, B6 alone", {}, false, false, {"РЦЗ N: ", "", "", "", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The doctor refers to the other two tables, so it is deleted first. The rows must go
        // between cases because seedDoctor() inserts the same keys again.
        execute("DELETE FROM DOCTORS");
        execute("DELETE FROM USERS");
        execute("DELETE FROM CODEDOCTORS");
        if (c.seed) seedDoctor(c.doctor);
        SampleList list;
        list.withRegistration = c.withRegistration;
        SheetInventoryFrame frame(dm.SanvoroDB, CommonVar.UserId);
        QStringList cells;
        frame.beforeSave = [&](const Worksheet& sheet) {
            for (const char* a : {"B6", "B7", "E7", "B8", "E8"}) cells << sheet.text(QString::fromLatin1(a));
        };
        ASSERT_EQ(frame.run(list, InventoryMonth{2026, 3}), SheetInventoryFrame::Outcome::Written);
        EXPECT_EQ(cells, c.b6b7e7b8e8);
    }
}

TEST_F(SheetInventory, AFailureMidListLeavesNoFileAndNoClosingLine)
{
    seedDoctor();
    SampleList list;
    list.failAfterRows = true;
    SheetInventoryFrame frame(dm.SanvoroDB, CommonVar.UserId);
    EXPECT_EQ(frame.run(list, InventoryMonth{2026, 3}), SheetInventoryFrame::Outcome::Failed);
    EXPECT_TRUE(frame.error().contains(QStringLiteral("connection lost"))) << frame.error().toStdString();
    EXPECT_TRUE(frame.path().isEmpty());
    EXPECT_TRUE(list.finishedPath.isEmpty());
    EXPECT_TRUE(exports().isEmpty());
    // The mark of a running export must be released on failure too, or the next export would be
    // refused.
    EXPECT_FALSE(office::exportRunning(office::ExportKind::Workbook));

    // The monthly check that fails while it writes its list: the board keeps its findings but not "Край".
    struct Failing : fundreports::SpecialistCheckList {
        using SpecialistCheckList::SpecialistCheckList;
        // Lets the real check write its whole list and then fails in place of returning the corner
        // cell. The board has no "Край" afterwards, so that line belongs to the step after
        // write().
        QString write(Worksheet& s, db::Database& d, db::Transaction& t, const InventoryMonth& m) override
        {
            SpecialistCheckList::write(s, d, t, m);
            throw db::DbError(db::DbError::Origin::Server, QStringLiteral("lost"));
        }
    } check(board());
    EXPECT_EQ(frame.run(check, InventoryMonth{2026, 3}), SheetInventoryFrame::Outcome::Failed);
    EXPECT_EQ(board()->lines(), QStringList{kBoardStartLine});
    EXPECT_TRUE(exports().isEmpty());
}

TEST_F(SheetInventory, AnEmptyMonthHasTheHeadingRowsTheTwoBoardLinesAndBordersOverA9ToK10)
{
    seedPractice();
    fundreports::SpecialistCheckList check(board());
    SheetInventoryFrame frame(dm.SanvoroDB, CommonVar.UserId);
    // Both start with the value that fails the checks below, so a hook that never ran would be
    // noticed.
    bool k10 = false, k11 = true;
    frame.beforeSave = [&](const Worksheet& sheet) {
        k10 = sheet.effectiveStyle(QStringLiteral("K10")).border.value_or(false);
        k11 = sheet.effectiveStyle(QStringLiteral("K11")).border.value_or(false);
    };
    ASSERT_EQ(frame.run(check, InventoryMonth{2026, 3}), SheetInventoryFrame::Outcome::Written);
    EXPECT_TRUE(k10);
    EXPECT_FALSE(k11);
    EXPECT_EQ(board()->lines(), (QStringList{kBoardStartLine, QStringLiteral("Край")}));
    office::Workbook book;
    ASSERT_TRUE(book.open(frame.path()));
    EXPECT_EQ(book.cell("B5"), QStringLiteral("ОПИС КЪМ МЕСЕЧНИЯ ОТЧЕТ НА СИМП"));
    EXPECT_EQ(book.cell("B9"), QStringLiteral("No. по ред"));
    EXPECT_EQ(book.cell("K9"), QStringLiteral("рег. № на лекаря, посочен в колона 9"));
    EXPECT_EQ(book.cell("B10"), QStringLiteral("1"));
    EXPECT_EQ(book.cell("K10"), QStringLiteral("10"));
    // Row 9 holds the titles and row 10 the column numbers. With no sheets the list ends there,
    // and so do the borders.
    EXPECT_EQ(book.lastRow(), 10);
}

TEST_F(SheetInventory, TheMonthlyCheckReadsTheWorkingYearsMonthAndListsItsSheets)
{
    // Replaces the fixture's 2026, so a report that took its year from anywhere else would find
    // none of these sheets.
    CommonVar.CurrentYear = 2010;
    seedPractice();
    const QDate d1(2010, 12, 1);
    addSheet(100, d1, {{"OBSERV_TIME", QTime(9, 0)}});                                   // primary, 14 minutes to 101
    addSheet(101, d1, {{"OBSERV_TIME", QTime(9, 14, 59)}, {"PATIENT_ID", 2}, {"PAY_OBSERV", QVariant()}});  // unpaid when empty
    addSheet(102, d1, {{"OBSERV_TIME", QTime(9, 40)}, {"PAY_OBSERV", 1}, {"PATIENT_ID", 2}});  // paid: a line, no row
    addSheet(103, QDate(2010, 12, 17), {{"AMB_OBS_SUB", QStringLiteral("вторичен")}, {"DATE_FIRST_VIS", d1},
                                         {"AMBLIST_FIRSTVISIT_NUM", 100}, {"OBSERV_TIME", QVariant()}});  // follow-up of 100
    addSheet(104, QDate(2010, 12, 5), {{"OPL_DOC_ID", QVariant()}, {"PATIENT_ID", 3}});  // no referrer: line, no row
    addSheet(105, QDate(2010, 12, 31), {{"OPL_NUM", QVariant()}, {"AMB_OBS_SUB", QStringLiteral("вторичен")},
                                         {"DATE_FIRST_VIS", QDate(2010, 11, 20)}, {"AMBLIST_FIRSTVISIT_NUM", 90}});  // section 2
    addSheet(90, QDate(2010, 11, 30));  // outside the month
    addSheet(106, QDate(2011, 1, 1));   // outside the month
    auto* w = openWindow();
    ASSERT_NE(w, nullptr);
    // Items count from 0, so 11 is December.
    w->ComboBox1->setCurrentIndex(11);
    w->BitBtn1->click();
    ASSERT_EQ(opened.size(), 1) << (messages.texts().join('\n')).toStdString();
    EXPECT_TRUE(messages.records.empty());
    EXPECT_EQ(QFileInfo(opened[0]).fileName(), QStringLiteral("Опис към месечния отчет на СИМП 2010-12.xlsx"));
    // The lines are grouped by check and not by sheet: 102 is the earliest of the three sheets
    // named but comes after 104 and 105. Sheet 105 has a line and still gets a row, with its
    // referral number left empty.
    const QStringList expectedLines{kBoardStartLine,
                                    "Липсва от кой лекар е изпратен пациента в АЛ N: 104",
                                    "Липсва номер на направление от ОПЛ в АЛ N: 105",
                                    "Платен преглед с  АЛ N: 102",
                                    "Отписан пациент с ЕГН : 8001011233",
                                    "Край"};
    EXPECT_EQ(board()->lines(), expectedLines);
    EXPECT_TRUE(board()->isVisible());

    office::Workbook book;
    ASSERT_TRUE(book.open(opened[0]));
    const auto row = [&](int r) {
        QStringList cells;
        for (int c = 1; c <= 10; ++c) cells << book.cell(r, c);
        cells[4].clear();  // dates and times come back as serial numbers; checked apart
        cells[5].clear();
        return cells;
    };
    // Column 7 holds whole minutes to the next sheet of the day: 9:00 to 9:14:59 gives 14, and
    // 9:14:59 to 9:40 gives 25, the paid sheet 102 counting as the next one. Sheets 103 and 105
    // are alone on their days, so their values are not such gaps.
    EXPECT_EQ(row(11), (QStringList{"1", "8001011231", "Иван Петров Иванов", "100", "", "", "14", "55", "Георги Колев", "2200000001"}));
    // A follow-up comes right under its primary, ahead of sheet 101, and leaves the patient's
    // cells empty. Sheet 105 shows them, since its primary of November is not in this list.
    EXPECT_EQ(row(12), (QStringList{"2", "", "", "103", "", "", "20", "55", "Георги Колев", "2200000001"}));
    EXPECT_EQ(row(13), (QStringList{"3", "8001011232", "Иван Петров Иванов", "101", "", "", "25", "55", "Георги Колев", "2200000001"}));
    EXPECT_EQ(row(14), (QStringList{"4", "8001011231", "Иван Петров Иванов", "105", "", "", "28", "", "Георги Колев", "2200000001"}));
    // No rows for 102, which was paid, for 104, which has no referrer, or for 90 and 106, which
    // lie a day outside the month.
    EXPECT_EQ(book.lastRow(), 14);
    // A workbook stores a date as the number of days since 30 December 1899, so 1 December 2010
    // reads back as 40513.
    EXPECT_EQ(book.cell("F11"), QString::number(QDate(1899, 12, 30).daysTo(d1)));
    EXPECT_TRUE(book.cell("G12").isEmpty());

    // "Изход" only hides the board; the next report shows it with its own lines alone.
    board()->BitBtn1->click();
    EXPECT_FALSE(board()->isVisible());
    EXPECT_EQ(board()->lines(), expectedLines);
    w->BitBtn1->click();
    EXPECT_TRUE(board()->isVisible());
    // The same lines once and not twice: each run starts the board afresh.
    EXPECT_EQ(board()->lines(), expectedLines);
    EXPECT_EQ(opened.size(), 2);
}

TEST_F(SheetInventory, NothingIsBegunWithoutAMonthOrWhileAnotherWorkbookIsWritten)
{
    seedPractice();
    addSheet(100, QDate(2026, 3, 2));
    auto* w = openWindow();
    ASSERT_NE(w, nullptr);
    // Puts lines of another report on the board. A run that began would replace them, so finding
    // them unchanged later shows that none did.
    board()->beginRun();
    board()->addLine(QStringLiteral("от друг отчет"));
    const QStringList before = board()->lines();

    w->BitBtn1->click();  // no month chosen
    w->ComboBox1->setEditText(QStringLiteral("Мартт"));
    w->BitBtn1->click();  // a typed text that names no month
    EXPECT_TRUE(messages.records.empty());
    {
        // A living writer marks a workbook export as running. It is destroyed at the end of this
        // block, which lets the later click through.
        office::WorkbookWriter other;  // another export being written
        // Lower case is accepted for the list's "Март". The text stays in the box, so the click
        // after this block uses it again.
        w->ComboBox1->setEditText(QStringLiteral("март"));
        w->BitBtn1->click();
        ASSERT_EQ(messages.records.size(), 1u);
        EXPECT_TRUE(messages.records[0].text.contains(QStringLiteral("MS Excel")));
    }
    EXPECT_TRUE(exports().isEmpty());
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(board()->lines(), before);

    // A typed month name counts.
    w->BitBtn1->click();
    EXPECT_EQ(opened.size(), 1);
    // value(0) gives an empty string on an empty list, so a failed count above does not turn into
    // an out-of-range access here.
    EXPECT_EQ(QFileInfo(opened.value(0)).fileName(), QStringLiteral("Опис към месечния отчет на СИМП 2026-03.xlsx"));
    // The run replaced the other report's lines with its own.
    EXPECT_EQ(board()->lines(), (QStringList{kBoardStartLine, QStringLiteral("Край")}));
    // Every inventory of the window has its list.
    for (QPushButton* b : {w->BitBtn1, w->BitBtn2, w->BitBtn3, w->BitBtn4}) EXPECT_TRUE(b->isEnabled()) << b->objectName().toStdString();
}

TEST_F(SheetInventory, TheSpecialistsCommandAsksAndReplacesTheGPsKeeps)
{
    const auto windows = [&] { return menu->windows<TSimpAmbDesc>(QStringLiteral("SimpAmbDesc")); };
    // The prepared reply to the command's question: false declines, and no window may appear.
    messages.answers = {false};
    mainmenu::run(QStringLiteral("N33"));
    settle();
    EXPECT_TRUE(windows().isEmpty());
    ASSERT_EQ(messages.records.size(), 1u);
    EXPECT_EQ(messages.records[0].kind, ui::MessageRecord::Kind::Question);

    messages.answers = {true};
    mainmenu::run(QStringLiteral("N33"));
    settle();
    ASSERT_EQ(windows().size(), 1);
    TSimpAmbDesc* first = windows().constFirst();
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->windowTitle(), QStringLiteral("Опис амб. листи"));
    EXPECT_EQ(first->BitBtn1->text(), QStringLiteral("Отчет "));
    EXPECT_TRUE(first->ComboBox1->currentText().isEmpty());
    // A chosen month marks this window, so that later steps can tell whether it was kept or
    // replaced.
    first->ComboBox1->setCurrentIndex(2);

    const size_t asked = messages.records.size();
    mainmenu::run(QStringLiteral("N61"));  // asks nothing, keeps the window and its month
    settle();
    EXPECT_EQ(messages.records.size(), asked);
    ASSERT_EQ(windows().size(), 1);
    // The same object and not just one window again: N61 must bring back the existing one.
    EXPECT_EQ(windows().constFirst(), first);
    EXPECT_EQ(first->ComboBox1->currentText(), QStringLiteral("Март"));

    messages.answers = {true};
    mainmenu::run(QStringLiteral("N33"));  // a new window with no month
    settle();
    ASSERT_EQ(windows().size(), 1);
    // The empty month shows that the window is new. The pointer `first` is of no use here, as its
    // window has been deleted.
    EXPECT_TRUE(windows().constFirst()->ComboBox1->currentText().isEmpty());
}

TEST_F(SheetInventory, RenderedForALook)
{
    const QString out = qEnvironmentVariable("QUORVEL_RENDER_DIR");
    // Runs only on request: it saves pictures for a person to look at and compares nothing.
    if (out.isEmpty()) GTEST_SKIP() << "QUORVEL_RENDER_DIR not set";
    auto* w = openWindow();
    ASSERT_NE(w, nullptr);
    w->ComboBox1->setCurrentIndex(2);
    w->grab().save(out + "/SimpAmbDesc.png");
    board()->beginRun();
    // Enough long lines to show how the board looks when it is well filled.
    for (int i = 0; i < 14; ++i)
        board()->addLine(QStringLiteral("Датата на първичния преглед е по-голяма от датата на вторичния преглед в АЛ N: %1").arg(100 + i));
    board()->grab().save(out + "/BordMessage.png");
}

}  // namespace
}  // namespace quorvel::test
