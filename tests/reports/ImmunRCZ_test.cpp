// The immunisation count: distinct patients under the three conditions, the fourth immunisation slot, the code
// choice of the window's own list, and the shared code table left as it was.
#include "reports/CountsFixture.h"
#include "reports/ImmunRCZ.h"

#include <QDateEdit>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

using namespace quorvel;
using namespace quorvel::reports;
using quorvel::test::CountsTest;

namespace {

const QDate kFrom(2026, 3, 1), kTo(2026, 3, 31);

// Five patients and three codes, chosen so that each condition, alone or combined, gives a count
// that can be traced to particular people. The codes cover the three states of ENABLED_YN: "Д",
// "Н" and not set.
class ImmunRCZTest : public CountsTest {
protected:
    void SetUp() override
    {
        CountsTest::SetUp();
        const QString active = QStringLiteral("Д");
        run(QStringLiteral("INSERT INTO CODEIMMUNIZATIONS (IMMUNPROG_ID, IMMUNPROG_CODE, IMMUNPROG_NAME, ENABLED_YN)"
                           " VALUES (1, '01', 'Морбили', ?)"),
            {active});
        run(QStringLiteral("INSERT INTO CODEIMMUNIZATIONS (IMMUNPROG_ID, IMMUNPROG_CODE, IMMUNPROG_NAME, ENABLED_YN)"
                           " VALUES (2, '02', 'Полио', 'Н')"),
            {});
        run(QStringLiteral("INSERT INTO CODEIMMUNIZATIONS (IMMUNPROG_ID, IMMUNPROG_CODE, IMMUNPROG_NAME)"
                           " VALUES (3, '03', 'Тетанус')"),
            {});
        // 1: three immunisations in the period; 2: born in 2020, immunised before the period with code 2;
        // 3: only the fourth slot, in the period; 4: an examination in the period without immunisation, born 2020;
        // 5: no examination at all.
        const int p1 = person("Ана", "А", QDate(1990, 5, 5));
        exam(p1, kFrom, {{"IMMUNTYPE_ID", 1}});
        // One examination with two different codes in two slots. It makes patient 1 count for code
        // 2 as well, though the other two examinations carry only code 1.
        exam(p1, kFrom.addDays(3), {{"IMMUNTYPE_ID1", 1}, {"IMMUNTYPE_ID2", 2}});
        exam(p1, kTo, {{"IMMUNTYPE_ID2", 1}});
        const int p2 = person("Бор", "Б", QDate(2020, 6, 1));
        exam(p2, kFrom.addDays(-1), {{"IMMUNTYPE_ID1", 2}});
        // Patients 3 and 4 are born on the first and the last day of 2020, and patient 5 one day
        // later, so both ends of the birth range are tested.
        const int p3 = person("Вел", "В", QDate(2020, 1, 1));
        exam(p3, kTo, {{"IMMUNTYPE_ID3", 2}});
        const int p4 = person("Гео", "Г", QDate(2020, 12, 31));
        exam(p4, kFrom.addDays(5));
        person("Дан", "Д", QDate(2021, 1, 1));
        commit();
    }
};

TEST_F(ImmunRCZTest, CountsDistinctPatientsUnderTheTickedConditions)
{
    const auto period = std::make_pair(kFrom, kTo);
    const auto born2020 = std::make_pair(QDate(2020, 1, 1), QDate(2020, 12, 31));
    // The conditions are, in order, the period, the birth range, whether the kind is ticked, and
    // the chosen code. An empty optional means that the condition is not set. For code 2 at any
    // date the count is 3: patients 1, 2 and 3. Adding the period drops patient 2, whose
    // examination is the day before it. With the kind ticked but no code, patient 4 counts for
    // having an examination, and only patient 5 is left out.
    struct Case {
        const char* what;
        ImmunConditions c;
        int expected;
    } cases[] = {
        {"no box: every patient", {}, 5},
        {"birth only, immunised or not", {std::nullopt, born2020, false, {}}, 3},
        {"period: three immunisations count once, the fourth slot counts", {period, std::nullopt, false, {}}, 2},
        {"period and birth", {period, born2020, false, {}}, 1},
        {"kind chosen, any date", {std::nullopt, std::nullopt, true, 2}, 3},
        {"kind chosen in the period: one examination carries both", {period, std::nullopt, true, 2}, 2},
        {"kind chosen, in no examination of the period", {period, std::nullopt, true, 3}, 0},
        {"kind ticked, nothing chosen: any examination", {std::nullopt, std::nullopt, true, {}}, 4},
        {"kind ticked, nothing chosen, with the period", {period, std::nullopt, true, {}}, 2},
        {"a one-day period on its last day", {std::make_pair(kTo, kTo), std::nullopt, false, {}}, 2},
    };
    for (const Case& c : cases) EXPECT_EQ(countImmunised(dm.SanvoroDB, c.c), c.expected) << c.what;
}

TEST_F(ImmunRCZTest, TheCodeChoiceFiltersTheWindowsOwnListAndLeavesTheSharedTableAlone)
{
    // The shared table is opened first and its row count kept, to be compared once the window has
    // filtered its own list and closed.
    dm.ImmunCodes.open();
    const int shared = dm.ImmunCodes.rowCount();
    ASSERT_EQ(shared, 3);
    {
        TRCZImmun w(dm.SanvoroDB);
        w.show();
        auto* box = w.findChild<QComboBox*>("DBLookupComboBox1");
        EXPECT_FALSE(box->isEnabled());
        w.findChild<QCheckBox*>("CheckBox3")->click();
        EXPECT_TRUE(box->isEnabled());
        const auto items = [box] {
            QStringList out;
            for (int i = 0; i < box->count(); ++i) out << box->itemText(i);
            return out;
        };
        // The list starts with the active codes alone, before any radio button is pressed.
        EXPECT_EQ(items(), QStringList{"Морбили"});
        w.findChild<QRadioButton*>("RadioGroup1Item1")->click();
        EXPECT_EQ(items(), (QStringList{"Полио", "Тетанус"}));  // a code without the flag is not active
        w.findChild<QRadioButton*>("RadioGroup1Item2")->click();
        EXPECT_EQ(items(), (QStringList{"Морбили", "Полио", "Тетанус"}));

        // This has to follow the switch to all codes. In the list of active ones "Полио" is
        // missing, findText would give -1 and no code would be chosen.
        box->setCurrentIndex(box->findText("Полио"));
        w.findChild<QCheckBox*>("CheckBox1")->click();
        w.DateTimePicker1->setDate(kFrom);
        w.DateTimePicker2->setDate(kTo);
        w.findChild<QPushButton*>("BitBtn2")->click();
        // Patients 1 and 3 have code 2 in March.
        EXPECT_EQ(w.findChild<QLineEdit*>("Edit1")->text(), "2");
        // Clearing a box drops its condition; its pickers stay enabled.
        w.findChild<QCheckBox*>("CheckBox1")->click();
        EXPECT_TRUE(w.DateTimePicker1->isEnabled());
        w.findChild<QPushButton*>("BitBtn2")->click();
        // Without the period patient 2 is counted again; the code condition still holds, otherwise
        // the figure would be 5.
        EXPECT_EQ(w.findChild<QLineEdit*>("Edit1")->text(), "3");

    }
    // Reads the table again after the window is destroyed, so that a filter left on it would show
    // as fewer than three rows.
    dm.ImmunCodes.refresh();
    EXPECT_EQ(dm.ImmunCodes.rowCount(), shared);

    // A failing count is told and the window goes on with its last figure.
    TRCZImmun w(dm.SanvoroDB);
    w.show();
    w.findChild<QPushButton*>("BitBtn2")->click();
    // No box is ticked, so all five patients count. This figure is the one that must survive the
    // failure below.
    EXPECT_EQ(w.findChild<QLineEdit*>("Edit1")->text(), "5");
    dm.ImmunCodes.close();
    // Cutting the connection makes the next count fail while the window is still open.
    dm.SanvoroDB.disconnect();
    w.findChild<QPushButton*>("BitBtn2")->click();
    ASSERT_FALSE(messages.records.empty());
    EXPECT_EQ(w.findChild<QLineEdit*>("Edit1")->text(), "5");
    // The label must be hidden after a failed count too. isHidden looks at the label's own state,
    // not at whether its window is on screen.
    EXPECT_TRUE(w.Label6->isHidden());
}

}  // namespace
