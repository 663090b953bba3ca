// The lists of prophylactic and dispensary examinations as workbooks: the header and the doctor's cells, the
// rows as read back from the file, the dispensary blocks, and a list broken off that leaves no file.
#include "reports/ListsFixture.h"
#include "reports/RczListSheets.h"
#include "reports/RczListWindows.h"

#include <QDateEdit>
#include <QPushButton>
#include <stdexcept>

using namespace quorvel;
using namespace quorvel::reports;
using quorvel::test::ListsTest;

namespace {

// The period lies late in 2007, so the ages expected below are reckoned to the day of the
// examination: from 20 January 2003 to 1 September 2007 is 4 years, 7 months and 12 days.
const QDate kFrom(2007, 8, 1), kTo(2007, 12, 31);

class RczListSheetsTest : public ListsTest {};

// Two patients go through the whole export: the first with all the values a row can show, the
// second with name and birth date incomplete. The file is then read back, so the writer and the
// saved format are tested together.
TEST_F(RczListSheetsTest, ProphylacticListReadsBackWithHeaderAndRows)
{
    doctor();
    // The two referral numbers, 12 and 7, come from different columns of the sheet and are joined
    // in one cell, each with its own prefix.
    const int a = person({{"BORN_DATE", QDate(2003, 1, 20)}, {"SEX", QStringLiteral("M")}});
    sheet(a, QDate(2007, 9, 1), {{"PROFILAKT_OBS", 1}, {"AMB_OBS_SUB", QStringLiteral("първичен")},
                                 {"MED_NAP_1", 12}, {"NAP_OBSERV_2", 7}, {"ATTEND_MKB_1", codeId("J06.9")}});
    const int b = person({{"SECOND_NAME", nullText()}, {"BORN_DATE", QVariant(QMetaType(QMetaType::QDate))}});
    sheet(b, QDate(2007, 10, 2), {{"PROFILAKT_OBS", 1}});
    commit();

    QString path, error;
    ASSERT_TRUE(exportProphylacticList(dm.SanvoroDB, ProphylacticVariant::All, kFrom, kTo, 7, &path, &error))
        << error.toStdString();
    const office::Workbook book = readBack(path);
    EXPECT_EQ(book.cell("B2"), "");
    EXPECT_EQ(book.cell("B5"), "ОТЧЕТ ЗА ОСЪЩЕСТВЕНИТЕ ПРОФИЛАКТИЧНИ ПРЕГЛЕДИ");
    EXPECT_EQ(book.cell("B6"), "УИН по БЛС 1234567890");
    EXPECT_EQ(book.cell("C6"), "Рег. №  на ЛЗ от РЦЗ 2201123456");
    EXPECT_EQ(book.cell("D6"), "ЕГН на лекаря 7001011234");
    EXPECT_EQ(book.cell("E6"), "Име Иван Петров Иванов");
    EXPECT_EQ(book.cell("F6"), "Специалност 0105");
    EXPECT_EQ(book.cell("A10"), "№");
    EXPECT_EQ(book.cell("L10"), "Отклон. в здр. състояние");
    // The third entry is a placeholder for the date, which the loop skips because a date cell does
    // not read back as plain text. Rows are counted from 1 here and columns from 0, so cell(11, 0)
    // is A11.
    const QStringList first{"1", "1", "", "8501011201", "Мария Петрова Иванова", "М", "4г.7м.12д.", "първичен", "101",
                            " МН 12 МН 7", "", "J06.9"};
    for (int c = 0; c < first.size(); ++c)
        if (c != 2) {
            EXPECT_EQ(book.cell(11, c), first.at(c)) << "column " << c;
        }
    EXPECT_FALSE(book.cell("C11").isEmpty());  // the date, written as a date
    EXPECT_EQ(book.cell("E12"), "");           // no second name: no name
    EXPECT_EQ(book.cell("G12"), "");           // no birth date: no age
    EXPECT_EQ(book.cell("D12"), "8501011202");
    // The headings stand in row 10 and the two patients in rows 11 and 12, so nothing may be
    // written after them.
    EXPECT_EQ(book.lastRow(), 12);
    EXPECT_EQ(QFileInfo(path).dir().absolutePath(), QDir(Folders::userDataDir()).absolutePath());

    // In the sheet itself: every column is text, the date keeps its own format.
    office::WorkbookWriter writer;
    // The same rows are now put into a sheet in memory with an empty doctor, which shows the
    // formats and the date text before saving.
    ListDoctor d;
    fillProphylacticSheet(writer.sheet(0), d, ProphylacticListReader(dm.SanvoroDB).read(ProphylacticVariant::All, kFrom, kTo));
    // Z40 lies far outside the filled cells, so finding the text format there shows that it
    // belongs to the columns and not just to the written cells.
    EXPECT_EQ(writer.sheet(0).effectiveStyle("Z40").numberFormat, "@");
    EXPECT_EQ(writer.sheet(0).text("C11"), "01.09.2007");
    EXPECT_EQ(writer.sheet(0).text("B6"), "");  // no doctor: no doctor cells, the rest all the same
    EXPECT_EQ(writer.sheet(0).text("E10"), "Име");
}

TEST_F(RczListSheetsTest, DoctorCellsNeedEveryValueTheyJoin)
{
    // Two of the doctor's values are null. The cells built from them must stay empty, while the
    // others keep both their caption and value.
    doctor({{"SECOND_NAME", nullText()}, {"PROFF_EGN", nullText()}});
    commit();
    QString path, error;
    // No examination was written, yet the export succeeds: an empty period still gives a workbook
    // with the doctor's cells and the headings.
    ASSERT_TRUE(exportDispensaryList(dm.SanvoroDB, DispensaryListKind::Specialist, kFrom, kTo, 7, &path, &error));
    const office::Workbook book = readBack(path);
    EXPECT_EQ(book.cell("B5"), "ОТЧЕТ ЗА ОСЪЩЕСТВЕНИТЕ ДИСПАНСЕРНИ ПРЕГЛЕДИ");
    EXPECT_EQ(book.cell("C6"), "Рег. №  на ЛЗ от РЦЗ 2201123456");
    EXPECT_EQ(book.cell("F6"), "");  // a name missing: the whole cell stays empty
    EXPECT_EQ(book.cell("C7"), "Специалност 0105");
    EXPECT_EQ(book.cell("C8"), "");
    EXPECT_EQ(book.cell("C9"), "УИН по БЛС 1234567890");
    EXPECT_EQ(book.cell("M10"), "Забележка");
}

// The bordered block of both dispensary lists, empty and with rows, and the columns each list fills.
TEST_F(RczListSheetsTest, DispensaryBlocksAndColumns)
{
    doctor();
    const int p = person({{"BORN_DATE", QDate(2003, 1, 20)}});
    // codeId inserts J45 while the arguments are being built, so the row is already there when the
    // UPDATE runs.
    run(QStringLiteral("UPDATE MKB_CODE SET DESEAS_NAME = ? WHERE MKB_ID = ?"), {QStringLiteral("Астма"), codeId("J45")});
    // The two referrals differ in VSD, 0 for I10 and 1 for Z50.2. The specialist's list must show
    // the second, though the sheets name both.
    run(QStringLiteral("INSERT INTO NAP_TO_SIMP (SIMP_NAP_ID, VSD, MKB_ID) VALUES (1, 0, ?)"), {codeId("I10")});
    run(QStringLiteral("INSERT INTO NAP_TO_SIMP (SIMP_NAP_ID, VSD, MKB_ID) VALUES (2, 1, ?)"), {codeId("Z50.2")});
    for (int i = 0; i < 3; ++i)
        sheet(p, QDate(2007, 9, 1 + i), {{"DISP_OBS", 1}, {"LEAD_MKB", codeId("J45")}, {"SIMP_NUM_1", QStringLiteral("05")},
                                         {"SIMP_NAP1_ID", 1}, {"SIMP_NAP2_ID", 2}});
    commit();
    ListDoctor d;
    // The reader also fills in the doctor, which the sheets below reuse.
    const auto rows = DispensaryListReader(dm.SanvoroDB).read(kFrom, kTo, &d, 7);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(d.uin, "1234567890");

    struct Case {
        DispensaryListKind kind;
        size_t count;
        const char* corner;       // top-left of the block
        const char* above;        // just above it: no border
        const char* lastInside;   // bottom-right
        const char* below;        // below it: no border
        const char* right;        // right of it: no border
    } cases[] = {
        {DispensaryListKind::Practitioner, 0, "A9", "A8", "L11", "L12", "M10"},
        {DispensaryListKind::Specialist, 0, "A10", "A9", "M11", "M12", "N10"},
        {DispensaryListKind::Practitioner, 3, "A9", "A8", "L14", "L15", "M12"},
        {DispensaryListKind::Specialist, 3, "A10", "A9", "M14", "M15", "N12"},
    };
    // For both lists the bottom edge is row 11 plus the number of examinations: 11 when empty and
    // 14 with three. The data end in row 13, so one bordered row is left below them. The
    // specialist's block starts a row lower and is one column wider.
    for (const Case& c : cases) {
        office::WorkbookWriter writer;
        office::Worksheet& s = writer.sheet(0);
        fillDispensarySheet(s, c.kind, d, std::vector<DispensaryRow>(rows.begin(), rows.begin() + long(c.count)));
        SCOPED_TRACE(std::string(c.corner) + " " + c.lastInside);
        EXPECT_EQ(s.effectiveStyle(c.corner).border, true);
        EXPECT_EQ(s.effectiveStyle(c.lastInside).border, true);
        EXPECT_NE(s.effectiveStyle(c.above).border, true);
        EXPECT_NE(s.effectiveStyle(c.below).border, true);
        EXPECT_NE(s.effectiveStyle(c.right).border, true);
        EXPECT_EQ(s.text("B2"), "");
        EXPECT_TRUE(s.columnWidth(0).has_value());  // fitted
    }

    QString path, error;
    ASSERT_TRUE(exportDispensaryList(dm.SanvoroDB, DispensaryListKind::Practitioner, kFrom, kTo, 7, &path, &error));
    office::Workbook gp = readBack(path);
    EXPECT_EQ(gp.cell("E11"), "101");        // sheet number
    EXPECT_EQ(gp.cell("J11"), "J45");
    EXPECT_EQ(gp.cell("K10"), "МКБ/код процедура за ВСМД");
    EXPECT_EQ(gp.cell("K11"), "");           // headed, never filled by the practitioner's list
    // Three examinations begin in row 11, so the third stands in row 13.
    EXPECT_EQ(gp.cell("B13"), "3");
    ASSERT_TRUE(exportDispensaryList(dm.SanvoroDB, DispensaryListKind::Specialist, kFrom, kTo, 7, &path, &error));
    office::Workbook simp = readBack(path);
    // The same sheet number that stood in column E of the practitioner's list is in column G here,
    // so the two layouts are checked apart.
    EXPECT_EQ(simp.cell("G11"), "101");
    EXPECT_EQ(simp.cell("K11"), "Астма");
    EXPECT_EQ(simp.cell("L11"), "Z50.2");    // the highly specialised referral, not the ordinary one
    EXPECT_EQ(simp.cell("F11"), "4г.7м.12д.");
}

// Covers two ways to fail, while rows are being written and while they are read. In both the
// export must return false with a message and leave nothing in the folder.
TEST_F(RczListSheetsTest, ListBrokenOffLeavesNoFile)
{
    doctor();
    const int p = person();
    // The sheets carry both marks, so either list has four rows and reaches the second one, where
    // the callback throws.
    for (int i = 0; i < 4; ++i) sheet(p, QDate(2007, 9, 1 + i), {{"PROFILAKT_OBS", 1}, {"DISP_OBS", 1}});
    commit();
    // The first row goes through before the exception, so the break comes when the workbook is
    // partly filled. The export has to turn the exception into its error text.
    const ListProgress failAtSecond = [](int n, int) {
        if (n == 2) throw std::runtime_error("прекъснато");
    };
    QString path, error;
    EXPECT_FALSE(exportProphylacticList(dm.SanvoroDB, ProphylacticVariant::All, kFrom, kTo, 7, &path, &error,
                                        failAtSecond));
    EXPECT_TRUE(error.contains("прекъснато"));
    EXPECT_FALSE(exportDispensaryList(dm.SanvoroDB, DispensaryListKind::Specialist, kFrom, kTo, 7, &path, &error,
                                      failAtSecond));
    EXPECT_TRUE(path.isEmpty());
    EXPECT_TRUE(exportedFiles().isEmpty()) << exportedFiles().join(", ").toStdString();

    // With the connection closed the list fails before it has any rows, and the message says that
    // reading failed.
    dm.SanvoroDB.disconnect();
    EXPECT_FALSE(exportDispensaryList(dm.SanvoroDB, DispensaryListKind::Practitioner, kFrom, kTo, 7, &path, &error));
    EXPECT_TRUE(error.startsWith("Прегледите не можаха да бъдат прочетени"));
    EXPECT_TRUE(exportedFiles().isEmpty());
}

// The windows are driven through their buttons, and the opened files are collected in a list in
// place of being shown.
TEST_F(RczListSheetsTest, WindowsRunTheirListsAndOpenTheFile)
{
    doctor();
    const int pregnant = person();
    // The sheet has a programme number but no prophylactic mark, so it belongs in the list for
    // pregnant women and must be absent from the general one.
    sheet(pregnant, QDate(2007, 9, 3), {{"PROFILAKT_OBS", 0}, {"COMMPROG_NUM", QStringLiteral("01")}});
    commit();
    bool exportRunning = false;
    // The window asks through the callbacks at the time of the click. The second captures the flag
    // by reference, so changing it later takes effect without building a new window.
    TOpisProfPreg window(dm.SanvoroDB, [] { return 7; }, [&] { return exportRunning; }, nullptr, QDate(2007, 9, 30));
    window.DateTimePicker1->setDate(kFrom);
    EXPECT_EQ(window.DateTimePicker2->date(), QDate(2007, 9, 30));
    ASSERT_NE(window.findChild<QPushButton*>("BitBtn4"), nullptr);
    window.findChild<QPushButton*>("BitBtn4")->click();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(readBack(opened.at(0)).cell("D11"), "8501011201");
    window.findChild<QPushButton*>("BitBtn2")->click();  // not marked prophylactic: not in the general list
    ASSERT_EQ(opened.size(), 2);
    // A list without rows is still written and opened, which is why the count rises to 2 although
    // the first data row is empty.
    EXPECT_EQ(readBack(opened.at(1)).cell("D11"), "");
    exportRunning = true;  // another export being written: refused
    window.findChild<QPushButton*>("BitBtn3")->click();
    // The count stays at 2 because the refused click opens no file.
    EXPECT_EQ(opened.size(), 2);

    // The specialists' window is built here without a callback for a running export, and only its
    // title and button text are checked.
    TDispRczSIMP simp(dm.SanvoroDB, [] { return 7; }, {}, nullptr, kTo);
    EXPECT_EQ(simp.windowTitle(), "Опис диспансерни за РЦЗ / Специалисти");
    EXPECT_EQ(simp.findChild<QPushButton*>("BitBtn2")->text(), "Справка");
}

}  // namespace
