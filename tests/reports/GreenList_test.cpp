// The hand-over protocol of green prescriptions: the fixed frame, the padded numbers, paid examinations
// included and the closing lines and borders that move with the number of prescriptions.
#include "platform/office/WorkbookReader.h"
#include "platform/office/WorkbookWriter.h"
#include "reports/GreenList.h"
#include "reports/RczFixture.h"

#include <QDateEdit>
#include <QPushButton>

using namespace quorvel;
using namespace quorvel::reports;
using quorvel::test::RczTest;

namespace {

const QDate kFrom(2026, 5, 1), kTo(2026, 5, 31);

TEST(GreenNumber, PaddedToTenDigits)
{
    // Ten digits is a least width, not a limit: 123 gets seven zeros in front, while the eleven
    // digits of 12345678901 stay whole. That value does not fit in 32 bits, hence the qlonglong.
    const QList<std::pair<qlonglong, QString>> cases{
        {123, "0000000123"}, {1234567890, "1234567890"}, {12345678901LL, "12345678901"}, {0, "0000000000"}};
    for (const auto& [number, text] : cases) EXPECT_EQ(paddedGreenNumber(number), text) << number;
}

class GreenListTest : public RczTest {
protected:
    void SetUp() override
    {
        RczTest::SetUp();
        office::WorkbookWriter::setOpener([this](const QString& p) {
            opened = p;
            return true;
        });
        // The second name is NULL on purpose: the full name must come out as "Мария Колева" with a
        // single space.
        run(QStringLiteral("INSERT INTO PATIENT (PATIENT_ID, EGN, NAME, SECOND_NAME, FAMILI_NAME)"
                           " VALUES (1, '0041011234', 'Мария', NULL, 'Колева')"),
            {});
        // The doctor is tied to user 7, the same number the tests hand to the window and to
        // readGreenList. The heading's name and EGN are found through that link.
        run(QStringLiteral("INSERT INTO USERS (USER_ID, USER_NAME) VALUES (7, 'doc')"), {});
        run(QStringLiteral("INSERT INTO DOCTORS (PROFF_ID, USER_ID, PROFF_EGN, FIRST_NAME, SECOND_NAME, FAMILI_NAME)"
                           " VALUES (1, 7, '7001011234', ?, ?, ?)"),
            {QStringLiteral("Иван"), QStringLiteral("Петров"), QStringLiteral("Иванов")});
    }
    void TearDown() override
    {
        // The opener captures this fixture, so it must be removed before the fixture is destroyed.
        office::WorkbookWriter::setOpener({});
        RczTest::TearDown();
    }
    void exam(int id, const QDate& day, const QVariant& series, const QVariant& number, int paid)
    {
        run(QStringLiteral("INSERT INTO AMBULATLIST (AMBULLIST_ID, PATIENT_ID, OBSERV_DATA, GREENREP_SER,"
                           " GREENREP_NUM, PAY_OBSERV) VALUES (?, 1, ?, ?, ?, ?)"),
            {id, day, series, number, paid});
    }
    QString opened;
};

TEST_F(GreenListTest, GreenPrescriptionsOfPaidAndFundExaminationsInDateOrder)
{
    exam(1, kTo, QStringLiteral("З"), 123, 1);  // paid, on the last day
    // No series, but a number: the prescription is listed with an empty series cell. Examination 3
    // is the reverse case, and without a number it is left out.
    exam(2, kFrom, QVariant(QMetaType(QMetaType::QString)), 4567, 0);
    exam(3, kFrom, QStringLiteral("З"), QVariant(QMetaType(QMetaType::Int)), 0);  // no green prescription
    exam(4, kTo.addDays(1), QStringLiteral("З"), 99, 0);
    commit();

    // The two callbacks give the window the current user's key and tell it whether an export is
    // already running. The start date comes from the last argument; the end date has to be set
    // separately.
    TGreenRp window(dm.SanvoroDB, [] { return 7; }, [] { return false; }, nullptr, kFrom);
    window.DateTimePicker2->setDate(kTo);
    window.findChild<QPushButton*>("BitBtn2")->click();
    ASSERT_FALSE(opened.isEmpty());
    office::Workbook book;
    ASSERT_TRUE(book.open(opened));
    EXPECT_EQ(book.cell("A1"), " Д-Р  Иван Петров Иванов");
    // The line stays empty as a whole, although the doctor's EGN is known. With a REG_PROFF_NUM
    // both are printed, as the next test shows.
    EXPECT_EQ(book.cell("A5"), "");  // no practice number
    EXPECT_EQ(book.cell("A2"), "");  // no practice data
    EXPECT_EQ(book.cell("A19"), "ЗЕЛЕНИ   РЕЦЕПТИ");
    EXPECT_EQ(book.cell("C20"), "N: на рецепта");
    // The examination of kFrom comes before that of kTo although its key is higher, so the order
    // follows the date and not the key.
    EXPECT_EQ((QStringList{book.cell("A21"), book.cell("B21"), book.cell("C21"), book.cell("D21"), book.cell("E21")}),
              (QStringList{"1", "", "0000004567", "Мария Колева", "0041011234"}));
    EXPECT_EQ((QStringList{book.cell("A22"), book.cell("B22"), book.cell("C22")}),
              (QStringList{"2", "З", "0000000123"}));
    EXPECT_EQ(book.cell("A23"), "");
    // The closing block starts after one blank row. With n prescriptions from row 21 on, it begins
    // in row 22 + n and ends in row 27 + n: here rows 24 and 29, in an empty range rows 22 and 27.
    EXPECT_EQ(book.cell("A24"), "ЗЕЛЕНИ:");
    EXPECT_EQ(book.cell("A29"), "ОСТАТЪК от с. .......... до с. .........- броя");
    EXPECT_EQ(book.lastRow(), 29);
}

TEST_F(GreenListTest, EmptyRangeKeepsTheFrameAndItsBorders)
{
    run(QStringLiteral("UPDATE DOCTORS SET REG_PROFF_NUM = '2201'"), {});
    run(QStringLiteral("INSERT INTO REPORTDATA (RPDAT_ID, MEDZAV_NAME) VALUES (1, ?)"), {QStringLiteral("АИППМП Здраве")});
    commit();
    office::WorkbookWriter writer;
    auto& sheet = writer.sheet(0);
    // Fills the sheet directly, without window or file, because the borders are checked on the
    // writer's own cell styles.
    fillGreenListSheet(sheet, readGreenList(dm.SanvoroDB, kFrom, kTo, 7));
    EXPECT_EQ(sheet.text("A2"), "АИППМП Здраве");
    EXPECT_EQ(sheet.text("A5"), "        РЦЗ 2201  ЕГН : 7001011234");
    // 25 characters are compared, so the indent must be exactly 24 spaces before the first letter.
    EXPECT_EQ(sheet.text("A3").left(25), QString(24, ' ') + "П");
    EXPECT_EQ(sheet.text("E7"), "години");
    EXPECT_EQ(sheet.text("A14"), "ОБЩО:0 броя");
    EXPECT_EQ(sheet.text("A20"), "№");
    EXPECT_EQ(sheet.text("A21"), "");
    EXPECT_EQ(sheet.text("A22"), "ЗЕЛЕНИ:");
    EXPECT_EQ(sheet.text("A27"), "ОСТАТЪК от с. .......... до с. .........- броя");
    // The bordered area runs from row 6 to the last closing line, row 27 when the list is empty.
    // Rows 5 and 28 are checked as its neighbours just outside.
    EXPECT_EQ(sheet.effectiveStyle("A6").border, true);
    EXPECT_EQ(sheet.effectiveStyle("E27").border, true);
    EXPECT_NE(sheet.effectiveStyle("A28").border, true);
    EXPECT_NE(sheet.effectiveStyle("A5").border, true);
}

TEST_F(GreenListTest, RunningExportStopsTheList)
{
    commit();
    TGreenRp window(dm.SanvoroDB, [] { return 7; }, [] { return true; }, nullptr, kFrom);
    window.findChild<QPushButton*>("BitBtn2")->click();
    // No path was recorded, so the click stopped before a workbook was handed to the opener.
    EXPECT_TRUE(opened.isEmpty());
}

}  // namespace
