// The specialist's monthly data sheet: the month of the working year, paid sheets out, the three sections with
// column D, borders only where a section has rows, the copy's name, and a copy that cannot be made.
#include "platform/office/WorkbookTemplate.h"
#include "reports/ImpSheets.h"
#include "reports/ListsFixture.h"

#include <QComboBox>
#include <QPushButton>
#include <stdexcept>

using namespace quorvel;
using namespace quorvel::reports;
using quorvel::test::ListsTest;

namespace {

// Adds one December 2026 scenario to ListsTest, which supplies the doctor of user 7, the recorder
// of opened files and readBack. The tests reach the same rows by different routes: readImp,
// exportImp, fillImp and the window. A sheet added to or moved within fixture() therefore shifts
// the numbers expected in several of them.
class ImpSheetsTest : public ListsTest {
protected:
    void fixture()
    {
        // The speciality code 0501 comes back cut to its first two digits, as "05" in cell C3 and
        // at the end of the copy's name.
        doctor({}, QStringLiteral("0501"));
        // The two procedures differ in VSD alone, and that decides the third section: sheet 106
        // has procedure 2 in its third slot and is taken, while the last sheet has just procedure
        // 1 and is left out.
        run(QStringLiteral("INSERT INTO CODEPROCEDURE (PROCEDURE_ID, VSD) VALUES (1, 0)"), {});
        run(QStringLiteral("INSERT INTO CODEPROCEDURE (PROCEDURE_ID, VSD) VALUES (2, 1)"), {});
        const int p = person();
        const QString primary = QStringLiteral("първичен");
        // Sheet numbers 101.. by key; the rows come by number.
        sheet(p, QDate(2026, 12, 31), {{"KONSULT_OBS", 1}, {"DISP_OBS", 1}, {"AMB_OBS_SUB", primary}});   // 101
        // Sheet 101 has the latest day of the month, so an order by date would give 102, 103, 101
        // and fail the test. A PAY_OBSERV of 0 keeps a sheet in, just as a missing value does.
        sheet(p, QDate(2026, 12, 1), {{"KONSULT_OBS", 1}, {"AMB_OBS_SUB", QStringLiteral("вторичен")},
                                      {"PAY_OBSERV", 0}});                                                 // 102
        sheet(p, QDate(2026, 12, 2), {{"KONSULT_OBS", 1}});                                                // 103: no kind
        sheet(p, QDate(2026, 12, 3), {{"KONSULT_OBS", 1}, {"PAY_OBSERV", 1}});                             // paid
        sheet(p, QDate(2027, 1, 1), {{"KONSULT_OBS", 1}});                                                 // next year
        sheet(p, QDate(2026, 12, 4), {{"C_SIMP_1_ID", 1}, {"C_SIMP_3_ID", 2}});                             // 106
        sheet(p, QDate(2026, 12, 5), {{"C_SIMP_2_ID", 1}});                                                // ordinary
        commit();
    }
    // Comparing whole lists of numbers checks a section's membership and its order in one step.
    QStringList numbers(const std::vector<ImpRow>& rows)
    {
        QStringList out;
        for (const ImpRow& r : rows) out << r.sheetNumber;
        return out;
    }
};

TEST_F(ImpSheetsTest, SectionsOfTheMonth)
{
    fixture();
    // The 7 is the doctor's USER_ID; the key of the doctor's own row, PROFF_ID, is 1.
    const ImpData d = readImp(dm.SanvoroDB, 2026, 12, 7);
    EXPECT_EQ(numbers(d.sections[0]), (QStringList{"101", "102", "103"}));
    EXPECT_EQ(numbers(d.sections[1]), (QStringList{"101"}));
    EXPECT_EQ(numbers(d.sections[2]), (QStringList{"106"}));
    EXPECT_EQ(d.sections[0][0].kind, 1);
    EXPECT_EQ(d.sections[0][1].kind, 2);
    // A sheet without AMB_OBS_SUB has no kind at all, which is not the same as a kind of 0; in the
    // workbook it becomes an empty D8.
    EXPECT_FALSE(d.sections[0][2].kind.has_value());
    EXPECT_EQ(d.sections[0][1].date, "01.12.2026");
    EXPECT_EQ(impCopyName(d), "2201123456-1234567890-05.xlsx");
    EXPECT_TRUE(readImp(dm.SanvoroDB, 2025, 12, 7).sections[0].empty());  // the working year decides
}

TEST_F(ImpSheetsTest, CopyReadsBackAndBordersOnlySectionsWithRows)
{
    fixture();
    QString path, error;
    ASSERT_TRUE(exportImp(dm.SanvoroDB, 2026, 12, 7, &path, &error)) << error.toStdString();
    EXPECT_EQ(QFileInfo(path).fileName(), "2201123456-1234567890-05.xlsx");
    const office::Workbook book = readBack(path);
    EXPECT_EQ(book.cell("A3"), "2201123456");
    EXPECT_EQ(book.cell("B3"), "7001011234");
    EXPECT_EQ(book.cell("C3"), "05");
    EXPECT_EQ(book.cell("A6"), "8501011201");
    EXPECT_EQ(book.cell("B6"), "101");
    EXPECT_EQ(book.cell("C6"), "31.12.2026");
    EXPECT_EQ(book.cell("D6"), "1");
    EXPECT_EQ(book.cell("D7"), "2");
    EXPECT_EQ(book.cell("D8"), "");
    EXPECT_EQ(book.cell("D1"), "");
    EXPECT_EQ(book.lastRow(), 8);

    // Laid out from the template: a month of consultations only leaves the other sections unbordered.
    ImpData d = readImp(dm.SanvoroDB, 2026, 12, 7);
    // Emptying the section in memory spares a second database scenario and leaves the first and
    // third sections as they were read.
    d.sections[1].clear();
    office::WorkbookWriter writer;
    ASSERT_TRUE(office::applyWorkbookTemplate(writer, office::workbookTemplatePath(impTemplateName())));
    fillImp(writer, d);
    EXPECT_EQ(writer.sheetCount(), 3);
    EXPECT_EQ(writer.sheet(0).effectiveStyle("A1").border, true);
    EXPECT_EQ(writer.sheet(0).effectiveStyle("D8").border, true);
    EXPECT_NE(writer.sheet(0).effectiveStyle("D9").border, true);
    EXPECT_NE(writer.sheet(1).effectiveStyle("A1").border, true);
    EXPECT_NE(writer.sheet(1).effectiveStyle("A6").border, true);
    EXPECT_EQ(writer.sheet(1).text("C3"), "05");  // the header all the same
    EXPECT_EQ(writer.sheet(2).text("B6"), "106");
    EXPECT_EQ(writer.sheet(2).text("D6"), "");     // no kind on the third sheet
    EXPECT_EQ(writer.sheet(2).effectiveStyle("C6").border, true);
    EXPECT_NE(writer.sheet(2).effectiveStyle("D6").border, true);
}

TEST_F(ImpSheetsTest, CopyThatCannotBeMadeStopsWithAMessage)
{
    fixture();
    // Something that is no file stands where the copy goes.
    ASSERT_TRUE(QDir().mkpath(Folders::join(Folders::userDataDir(), "2201123456-1234567890-05.xlsx")));
    QString path, error;
    EXPECT_FALSE(exportImp(dm.SanvoroDB, 2026, 12, 7, &path, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(path.isEmpty());

    // The folder still blocks the name here, yet the error carries the text of the exception. So
    // the callback runs before the copy is put in its place, and exportImp turns the exception
    // into a false result.
    EXPECT_FALSE(exportImp(dm.SanvoroDB, 2026, 12, 7, &path, &error, [](int n, int) {
        if (n == 2) throw std::runtime_error("прекъснато");
    }));
    EXPECT_TRUE(error.contains("прекъснато"));
    // exportedFiles() lists plain and hidden files but no folders, so the blocking folder does not
    // count and a half-written copy would.
    EXPECT_TRUE(exportedFiles().isEmpty());
}

TEST_F(ImpSheetsTest, WindowNeedsAMonthNamedInTheBox)
{
    fixture();
    TSprIMP window(dm.SanvoroDB, [] { return 7; }, [] { return 2026; }, {});
    EXPECT_EQ(window.windowTitle(), "Опис ИМП");
    auto* box = window.findChild<QComboBox*>("ComboBox1");
    auto* button = window.findChild<QPushButton*>("BitBtn1");
    ASSERT_TRUE(box && button);
    // The first click comes before any month is entered, the second with a word that is no month.
    // Both must pass silently, with neither a file nor a message.
    button->click();
    box->setEditText("Коледа");
    button->click();
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(messages.texts().isEmpty());
    box->setEditText("декември");
    button->click();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(readBack(opened.at(0)).cell("B6"), "101");

    // "Изход" closes the window.
    window.show();
    auto* exit = window.findChild<QPushButton*>("BitBtn2");
    ASSERT_NE(exit, nullptr);
    EXPECT_EQ(exit->text(), "Изход");
    // The window lives on the stack, so deletion on close would free an object the test still
    // reads and that is destroyed again at the end of the scope. The attribute has to be off
    // before the click.
    window.setAttribute(Qt::WA_DeleteOnClose, false);  // a window of this test's own
    exit->click();
    EXPECT_FALSE(window.isVisible());
}

}  // namespace
