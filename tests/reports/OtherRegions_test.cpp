// The fund's workbook of examinations of persons from other regions: which sheets go on which sheet under the
// two buttons, column J, the header on both sheets, the copy's name, and the runs that must stop or leave the
// earlier copy alone.
#include "platform/office/WorkbookTemplate.h"
#include "reports/ListsFixture.h"
#include "reports/OtherRegions.h"

#include <QDateEdit>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <stdexcept>

using namespace quorvel;
using namespace quorvel::reports;
using quorvel::test::ListsTest;

namespace {

// Used as both the first and the last day of the range, so the tests rely on both ends being
// included.
const QDate kDay(2026, 3, 10);
const QString kPrimary = QStringLiteral("първичен");
const QString kSecondary = QStringLiteral("вторичен");

// The tests build one set of patients and sheets through fixture(), then look at it at three
// levels: the rows read from the database, the exported copy in the user's data folder, and the
// window. Sheet numbers identify the rows throughout, so the order in which fixture() adds sheets
// matters.
class OtherRegionsTest : public ListsTest {
protected:
    void SetUp() override
    {
        ListsTest::SetUp();
        // The referring GP, linked by OPL_DOC_ID 1. His three numbers are expected in columns B, C
        // and D of the exported row.
        run(QStringLiteral("INSERT INTO OPL (PROFF_ID, UNIC_PROFF_NUM, REG_PROFF_NUM, PROFF_EGN)"
                           " VALUES (1, '0900000001', '1201000001', '6001011111')"),
            {});
    }
    // The practice's fund "22"; patients of "05" are from another region.
    void fixture(const QString& speciality = QStringLiteral("0105"))
    {
        // The doctor's LOC_RZOK is the region that patients are compared with. The speciality
        // decides what column J may hold.
        doctor({{"LOC_RZOK", QStringLiteral("22")}, {"RZOC_CONTRACT", QStringLiteral("22-123")}}, speciality);
        // The four patients cover another region, the own region, a blank code and no code. Only
        // the first may reach the first sheet, because an unknown region is not treated as another
        // one.
        const int other = person({{"LOC_RZOK", QStringLiteral("05")}});
        const int own = person({{"LOC_RZOK", QStringLiteral("22")}});
        const int blank = person({{"LOC_RZOK", QStringLiteral(" ")}});
        const int none = person();
        const QVariantMap referred{{"OPL_DOC_ID", 1}, {"OPL_NUM", QStringLiteral("77")}, {"OPLAMBLIST", 555},
                                   {"NAPOPLDATA", kDay.addDays(-3)}, {"DOC_TYPE", QStringLiteral("3")}};
        // Takes its first argument by value, so the shared referral data stay unchanged between
        // calls. insert replaces an existing key, which is how the later rows turn DOC_TYPE "3"
        // into "3A".
        const auto with = [&](QVariantMap m, const QVariantMap& more) {
            for (auto it = more.begin(); it != more.end(); ++it) m.insert(it.key(), it.value());
            return m;
        };
        // Sheets are numbered from 101 in the order of these calls, so the last two get 110 and
        // 111. A call added in the middle would shift the numbers the tests expect.
        sheet(other, kDay, with(referred, {{"AMB_OBS_SUB", kPrimary}, {"DISP_OBS", 1}}));              // 101: J 3
        sheet(other, kDay, with(referred, {{"DOM_OBS_SUB", kPrimary}, {"DISP_OBS", 0}, {"PAY_OBSERV", 0}}));  // 102: J 1
        sheet(other, kDay, with(referred, {{"AMB_OBS_SUB", kSecondary}}));                             // secondary
        sheet(own, kDay, with(referred, {{"AMB_OBS_SUB", kPrimary}}));                                 // own fund
        sheet(blank, kDay, with(referred, {{"AMB_OBS_SUB", kPrimary}}));                               // no fund
        sheet(none, kDay, with(referred, {{"AMB_OBS_SUB", kPrimary}}));
        sheet(other, kDay, with(referred, {{"AMB_OBS_SUB", kPrimary}, {"PAY_OBSERV", 1}}));            // paid
        // Built without the referred map, so it lacks the GP and the referral number but is
        // otherwise a valid first examination.
        sheet(other, kDay, {{"AMB_OBS_SUB", kPrimary}, {"DOC_TYPE", QStringLiteral("3")}});            // no referrer
        sheet(other, kDay.addDays(1), with(referred, {{"AMB_OBS_SUB", kPrimary}}));                    // after range
        // Highly specialised: 110 of the own fund, 111 of another region (its VSD mark keeps it off sheet 1).
        sheet(own, kDay, with(referred, {{"DOC_TYPE", QStringLiteral("3A")}, {"VSD_DEY", QStringLiteral("03.01")},
                                         {"AMB_OBS_SUB", kPrimary}, {"VSD_YN", 1}}));
        sheet(other, kDay, with(referred, {{"DOC_TYPE", QStringLiteral("3A")}, {"VSD_DEY", QStringLiteral("05.02")},
                                           {"AMB_OBS_SUB", kPrimary}, {"VSD_YN", 1}}));
        commit();
    }
    // Reduces rows to one value each, in the order they were read: the sheet number, or with kinds
    // set the value meant for column J.
    QStringList column(const std::vector<OtherRegionsRow>& rows, bool kinds = false)
    {
        QStringList out;
        for (const OtherRegionsRow& r : rows) out << (kinds ? r.kind : r.sheetNumber.toString());
        return out;
    }
    QString copyPath(const QString& name) { return Folders::join(Folders::userDataDir(), name); }
};

TEST_F(OtherRegionsTest, SheetsAndColumnJUnderBothButtons)
{
    fixture();
    // The two scopes differ only in the second sheet: All keeps 110 of the own region,
    // OtherRegions drops it. The first sheet is the same under both.
    const OtherRegions all = readOtherRegions(dm.SanvoroDB, 1, kDay, kDay, HighlySpecialisedScope::All);
    EXPECT_EQ(column(all.primary), (QStringList{"101", "102"}));
    EXPECT_EQ(column(all.primary, true), (QStringList{"3", "1"}));  // "3" only for a sheet marked dispensary
    EXPECT_EQ(column(all.highlySpecialised), (QStringList{"111", "110"}));  // by the patient's ЕГН
    EXPECT_EQ(column(all.highlySpecialised, true), (QStringList{"05.02", "03.01"}));
    const OtherRegions others = readOtherRegions(dm.SanvoroDB, 1, kDay, kDay, HighlySpecialisedScope::OtherRegions);
    EXPECT_EQ(column(others.primary), (QStringList{"101", "102"}));
    EXPECT_EQ(column(others.highlySpecialised), (QStringList{"111"}));
    // 12 March lies after every sheet of the fixture, including the one added for 11 March, so an
    // empty range gives no rows and no failure.
    EXPECT_TRUE(readOtherRegions(dm.SanvoroDB, 1, kDay.addDays(2), kDay.addDays(2), HighlySpecialisedScope::All)
                    .primary.empty());
}

TEST_F(OtherRegionsTest, OtherSpecialityAlwaysWritesOne)
{
    fixture(QStringLiteral("0501"));
    const OtherRegions all = readOtherRegions(dm.SanvoroDB, 1, kDay, kDay, HighlySpecialisedScope::All);
    // Sheet 101 is marked dispensary and gets "3" under speciality 0105. Under 0501 the mark has
    // no effect.
    EXPECT_EQ(column(all.primary, true), (QStringList{"1", "1"}));
}

TEST_F(OtherRegionsTest, CopyHoldsHeaderOnBothSheetsAndTheRows)
{
    fixture();
    QString path, error;
    ASSERT_TRUE(exportOtherRegions(dm.SanvoroDB, 1, kDay, kDay, HighlySpecialisedScope::All, &path, &error))
        << error.toStdString();
    // The copy is named after the doctor's ЕГН and registration number, joined by a hyphen.
    EXPECT_EQ(path, copyPath("7001011234-2201123456.xlsx"));
    const office::Workbook book = readBack(path);
    EXPECT_EQ(book.cell("I2"), "10.03.2026");
    EXPECT_EQ(book.cell("B4"), "7001011234");
    EXPECT_EQ(book.cell("B5"), "Иван  Иванов");
    EXPECT_EQ(book.cell("J4"), "0105");
    EXPECT_EQ(book.cell("G4"), "2201123456");
    EXPECT_EQ(book.cell("G5"), "1234567890");
    EXPECT_EQ(book.cell("J5"), "22-123");
    // The expected row 9 from column A to J. An empty string means that the column is skipped by
    // the loop: E is only checked for being filled, and H is not checked.
    const QStringList first{"8501011201", "1201000001", "0900000001", "6001011111", "", "77", "555", "", "101", "3"};
    for (int c = 0; c < first.size(); ++c)
        if (!first.at(c).isEmpty()) {
            EXPECT_EQ(book.cell(9, c), first.at(c)) << "column " << c;
        }
    EXPECT_FALSE(book.cell("E9").isEmpty());
    EXPECT_EQ(book.cell("I10"), "102");
    // Rows 9 and 10 hold sheets 101 and 102, and nothing may follow them.
    EXPECT_EQ(book.lastRow(), 10);

    // The second sheet, as laid out: its own rows under the same header, the speciality cut to two characters.
    office::WorkbookWriter writer;
    // The template has to be laid out before filling, since the rows go into its two sheets.
    // Working on the writer directly gives access to the second sheet without saving a file.
    ASSERT_TRUE(office::applyWorkbookTemplate(writer, office::workbookTemplatePath(otherRegionsTemplateName())));
    fillOtherRegions(writer, readOtherRegions(dm.SanvoroDB, 1, kDay, kDay, HighlySpecialisedScope::OtherRegions), kDay);
    const office::Worksheet& second = writer.sheet(1);
    // The same speciality stands in full as 0105 on the first sheet.
    EXPECT_EQ(second.text("J4"), "01");
    EXPECT_EQ(second.text("B5"), "Иван  Иванов");
    EXPECT_EQ(second.text("I9"), "111");
    EXPECT_EQ(second.text("J9"), "05.02");
    // With the scope OtherRegions only sheet 111 remains, so the second row stays empty.
    EXPECT_EQ(second.text("A10"), "");
    EXPECT_EQ(writer.sheetCount(), 2);
}

TEST_F(OtherRegionsTest, DoctorWithoutNumbersGetsTheZeroName)
{
    // One number is null and the other an empty text; both count as missing. In the file name each
    // becomes ten zeros, while the header cells stay empty.
    doctor({{"PROFF_EGN", nullText()}, {"REG_PROFF_NUM", QStringLiteral("")}, {"LOC_RZOK", QStringLiteral("22")}});
    commit();
    QString path, error;
    ASSERT_TRUE(exportOtherRegions(dm.SanvoroDB, 1, kDay, kDay, HighlySpecialisedScope::All, &path, &error));
    EXPECT_EQ(QFileInfo(path).fileName(), "0000000000-0000000000.xlsx");
    const office::Workbook book = readBack(path);
    EXPECT_EQ(book.cell("B4"), "");
    EXPECT_EQ(book.cell("G4"), "");
    // The doctor has no sheets at all, yet the copy is still written: an empty list does not stop
    // the export.
    EXPECT_EQ(book.cell("A9"), "");
}

TEST_F(OtherRegionsTest, NumbersThatAreNoPlainNameStayInTheFolder)
{
    doctor({{"PROFF_EGN", QStringLiteral("../x")}, {"LOC_RZOK", QStringLiteral("22")}});
    commit();
    QString path, error;
    ASSERT_TRUE(exportOtherRegions(dm.SanvoroDB, 1, kDay, kDay, HighlySpecialisedScope::All, &path, &error));
    EXPECT_EQ(QFileInfo(path).absolutePath(), QDir(Folders::userDataDir()).absolutePath());
    // The two dots and the slash each become an underscore, so "../x" turns into "___x" and cannot
    // lead out of the folder.
    EXPECT_EQ(QFileInfo(path).fileName(), "___x-2201123456.xlsx");
}

// Each run that must stop: its message, and the earlier copy left as it was.
TEST_F(OtherRegionsTest, StoppedRunsLeaveTheEarlierCopy)
{
    fixture();
    Folders::ensure(Folders::userDataDir());
    const QString earlier = copyPath("7001011234-2201123456.xlsx");
    {
        // The inner block closes the file, so its content is on disk before the first export looks
        // at it.
        QFile f(earlier);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("earlier");
    }
    const auto earlierIntact = [&] {
        QFile f(earlier);
        return f.open(QIODevice::ReadOnly) && f.readAll() == "earlier";
    };
    QString path, error;
    // The progress callback throws at its second call, when work has already begun. The export
    // must turn the exception into a false result with its text in error, and must not touch the
    // earlier copy.
    EXPECT_FALSE(exportOtherRegions(dm.SanvoroDB, 1, kDay, kDay, HighlySpecialisedScope::All, &path, &error,
                                    [](int n, int) {
                                        if (n == 2) throw std::runtime_error("прекъснато");
                                    }));
    EXPECT_TRUE(error.contains("прекъснато"));
    EXPECT_TRUE(earlierIntact());

    // A doctor without the regional fund's code.
    execute(QStringLiteral("UPDATE DOCTORS SET LOC_RZOK = NULL"));
    EXPECT_FALSE(exportOtherRegions(dm.SanvoroDB, 1, kDay, kDay, HighlySpecialisedScope::All, &path, &error));
    EXPECT_EQ(error, "Липсва регистрационния номер на практиката Ви! Справката не може да бъде извършена!");
    EXPECT_TRUE(earlierIntact());

    // No template.
    QTemporaryDir emptyData;
    const QByteArray previous = qgetenv("QUORVEL_DATA_DIR");
    // Pointing the data folder at an empty directory makes the template impossible to find.
    qputenv("QUORVEL_DATA_DIR", emptyData.path().toLocal8Bit());
    // The result is kept and checked only after the environment has been restored, so that the
    // checks run with the usual folder again.
    const bool done = exportOtherRegions(dm.SanvoroDB, 1, kDay, kDay, HighlySpecialisedScope::All, &path, &error);
    // An empty previous value is taken to mean that the variable was not set, so it is removed
    // instead of being set to an empty text.
    if (previous.isEmpty())
        qunsetenv("QUORVEL_DATA_DIR");
    else
        qputenv("QUORVEL_DATA_DIR", previous);
    EXPECT_FALSE(done);
    EXPECT_EQ(error, "Файла 0000000000-0000000000.xls липсва! Справката не може да бъде извършена!");
    EXPECT_TRUE(earlierIntact());
    // None of the three stopped runs may leave a file of its own beside the earlier copy.
    EXPECT_EQ(exportedFiles(), QStringList{"7001011234-2201123456.xlsx"});
}

TEST_F(OtherRegionsTest, WindowFillsAndRefusesWhileAnExportRuns)
{
    fixture();
    bool running = false;
    // The functions passed in stand for the doctor's id, the check for a running export and the
    // current day. With the day fixed at kDay the window's default range already covers the
    // fixture, so no date has to be set.
    TSprDiffOblPath window(dm.SanvoroDB, [] { return 1; }, [&] { return running; }, nullptr, [] { return kDay; });
    window.show();
    EXPECT_EQ(window.DateTimePicker1->date(), kDay);
    window.findChild<QPushButton*>("Button1")->click();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(readBack(opened.at(0)).cell("I9"), "101");
    // The window asks again at each click, so changing the captured flag is enough to make the
    // next one refuse.
    running = true;
    window.findChild<QPushButton*>("BitBtn2")->click();
    EXPECT_EQ(opened.size(), 1);
    EXPECT_EQ(window.findChild<QPushButton*>("BitBtn1")->text(), "Изход");
}

}  // namespace
