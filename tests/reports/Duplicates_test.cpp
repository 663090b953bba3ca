// The duplicate check: repeated sheet numbers and repeated referral numbers of the first two slots, in the date
// range only, and the window's grid.
#include "reports/CountsFixture.h"
#include "reports/Duplicates.h"

#include <QDateEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>

using namespace quorvel;
using namespace quorvel::reports;
using quorvel::test::CountsTest;

namespace {

const QDate kFrom(2026, 3, 1), kTo(2026, 3, 31);

class DuplicatesTest : public CountsTest {
protected:
    void SetUp() override
    {
        CountsTest::SetUp();
        for (int i = 1; i <= 12; ++i) {
            run(QStringLiteral("INSERT INTO MEDNAPRAVL (NAP_ID) VALUES (?)"), {i});
            run(QStringLiteral("INSERT INTO NAP_TO_SIMP (SIMP_NAP_ID) VALUES (?)"), {i});
        }
        ana = person(QStringLiteral("Ана"), QStringLiteral("Колева"));
        boris = person(QStringLiteral("Борис"), QStringLiteral("Попов"));
    }
    static QStringList sheetsOf(const std::vector<DuplicateRow>& rows)
    {
        QStringList out;
        for (const DuplicateRow& r : rows) out << r.sheetNumber.toString();
        return out;
    }
    int ana = 0, boris = 0;
};

TEST_F(DuplicatesTest, SheetNumbersRepeatedInTheRangeOnly)
{
    exam(ana, kFrom.addDays(-1), {{"AMBULATLIST_NUM", 100}});  // before the range: not compared
    exam(ana, kFrom, {{"AMBULATLIST_NUM", 100}});
    exam(ana, kFrom.addDays(1), {{"AMBULATLIST_NUM", 7}});
    exam(boris, kFrom.addDays(2), {{"AMBULATLIST_NUM", 7}});
    exam(boris, kTo, {{"AMBULATLIST_NUM", 7}});  // three times: the second and third
    exam(boris, kTo, {});                        // no number: passed over
    exam(ana, kTo, {{"AMBULATLIST_NUM", 8}});
    commit();
    const auto rows = findDuplicates(dm.SanvoroDB, DuplicateCheck::SheetNumbers, kFrom, kTo);
    EXPECT_EQ(sheetsOf(rows), (QStringList{"7", "7"}));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].name, "Борис");
    EXPECT_EQ(rows[0].date, kFrom.addDays(2));
    EXPECT_EQ(rows[1].date, kTo);
}

// Each referral check on one fixture: a number three times (pairs of second with first, third with second), one
// in slot 1 of a record and slot 2 of another, both slots of one record, and one in the third slot, which is
// not compared.
TEST_F(DuplicatesTest, ReferralNumbersGivePairsOfRecords)
{
    struct Case {
        DuplicateCheck check;
        const char *key1, *number1, *key2, *number2, *third;
    } cases[] = {
        {DuplicateCheck::LabReferrals, "OBS_MED_NAP1_ID", "NAP_OBSERV_1", "OBS_MED_NAP2_ID", "NAP_OBSERV_2",
         "NAP_OBSERV_3"},
        {DuplicateCheck::SpecialistReferrals, "SIMP_NAP1_ID", "MED_NAP_1", "SIMP_NAP2_ID", "MED_NAP_2", "MED_NAP_5"},
        {DuplicateCheck::HighlySpecialised, "VSD_NAP1_ID", "MED_NAP_3", "VSD_NAP2_ID", "MED_NAP_4", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number1);
        run(QStringLiteral("DELETE FROM AMBULATLIST"), {});
        const auto slot = [](const char* key, int keyValue, const char* number, int numberValue, int sheet) {
            return QVariantMap{{key, keyValue}, {number, numberValue}, {"AMBULATLIST_NUM", sheet}};
        };
        // 500 three times: slot 1 of sheets 1 and 2, slot 2 of sheet 3
        exam(ana, kFrom, slot(c.key1, 1, c.number1, 500, 1));
        exam(boris, kFrom.addDays(1), slot(c.key1, 2, c.number1, 500, 2));
        exam(ana, kFrom.addDays(2), slot(c.key2, 3, c.number2, 500, 3));
        // 600 in both slots of sheet 4
        QVariantMap both = slot(c.key1, 4, c.number1, 600, 4);
        both.insert(c.key2, 5);
        both.insert(c.number2, 600);
        exam(boris, kFrom.addDays(3), both);
        // 700 in slot 1 of sheet 5 and in a slot that is not compared of sheet 6
        exam(ana, kFrom.addDays(4), slot(c.key1, 6, c.number1, 700, 5));
        if (*c.third) exam(ana, kFrom.addDays(5), {{c.third, 700}, {"AMBULATLIST_NUM", 6}});
        // 800 just before the range and once in it
        exam(boris, kFrom.addDays(-1), slot(c.key1, 7, c.number1, 800, 7));
        exam(boris, kTo, slot(c.key1, 8, c.number1, 800, 8));
        exam(boris, kTo, {{"AMBULATLIST_NUM", 9}});  // empty slots give nothing
        commit();
        const auto rows = findDuplicates(dm.SanvoroDB, c.check, kFrom, kTo);
        EXPECT_EQ(sheetsOf(rows), (QStringList{"2", "1", "3", "2", "4", "4"}));
        ASSERT_EQ(rows.size(), 6u);
        EXPECT_EQ(rows[0].name, "Борис");
        EXPECT_EQ(rows[1].familyName, "Колева");
        EXPECT_EQ(rows[1].date, kFrom);
    }
}

TEST_F(DuplicatesTest, TheWindowListsTheChosenCheckAndAnEmptyRowWhenNothingRepeats)
{
    exam(ana, kFrom, {{"AMBULATLIST_NUM", 41}});
    exam(boris, kFrom.addDays(3), {{"AMBULATLIST_NUM", 41}});
    commit();
    TDublazeForm w(dm.SanvoroDB, nullptr, kTo);
    auto* grid = w.findChild<QTableWidget*>("StringGrid1");
    ASSERT_NE(grid, nullptr);
    w.findChild<QPushButton*>("BitBtn1")->click();  // no check chosen: nothing
    EXPECT_EQ(grid->rowCount(), 1);
    w.DateTimePicker1->setDate(kFrom);
    w.findChild<QRadioButton*>("RadioGroup1Item0")->click();
    w.findChild<QPushButton*>("BitBtn1")->click();
    ASSERT_EQ(grid->rowCount(), 1);
    const QStringList row{grid->item(0, 0)->text(), grid->item(0, 1)->text(), grid->item(0, 2)->text(),
                          grid->item(0, 3)->text()};
    EXPECT_EQ(row, (QStringList{"41", "04.03.2026", "Борис", "Попов"}));
    EXPECT_EQ(grid->horizontalHeaderItem(0)->text(), "Амб. лист");
    for (int c = 0; c < 4; ++c)  // the date whole, not "04.03.20…"
        EXPECT_LT(grid->fontMetrics().horizontalAdvance(row[c]), grid->columnWidth(c) - 4) << row[c].toStdString();

    w.findChild<QRadioButton*>("RadioGroup1Item1")->click();
    w.findChild<QPushButton*>("BitBtn1")->click();
    EXPECT_EQ(grid->rowCount(), 1);
    EXPECT_EQ(grid->item(0, 0), nullptr);  // the earlier result is gone
}

}  // namespace
