// The adult prophylaxis register in the fund's workbook: the register rows up to the period's end with ordinals
// that skip nobody's number, the period's prophylactic examinations with their referral numbers and tests, and the
// examined patients outside the register on the board; the view of every adult lists the unregistered too.

#include "RegisterWorkbookFixture.h"

namespace quorvel::test {
namespace {

using Status = registerexports::ExportResult::Status;

class ProphylaxisWorkbookTest : public RegisterWorkbookTest {
protected:
    void SetUp() override
    {
        RegisterWorkbookTest::SetUp();
        const int registered = person("7001010001", QDate(1970, 1, 1),
                                      cols({{"NAME", "Асен"}, {"SECOND_NAME", "Бонев"}, {"FAMILI_NAME", "Вълков"},
                                            {"PROFILAK_REG_MKB", "Z00.0"}, {"PROFILAK_REG_DATE", QDate(2025, 5, 1)}}));
        person("3000000002", QDate(1980, 2, 2),
               cols({{"NAME", "Бела"}, {"EGN_ENCH", 1}, {"PROFILAK_REG_MKB", "Z00.0"}, {"PROFILAK_REG_DATE", kTo}}));
        const int later = person("6501010003", QDate(1965, 1, 1),
                                 cols({{"NAME", "Васил"}, {"PROFILAK_REG_DATE", QDate(2026, 4, 1)}}));
        person("5501010004", QDate(1955, 1, 1),
               cols({{"NAME", "Гена"}, {"PROFILAK_REG_DATE", QDate(2020, 1, 1)}, {"PROFILAK_UNREG_DATE", QDate(2025, 6, 1)},
                     {"PROFILAK_UNREG_REASON", "починал"}}));
        const int outside = person("8801010005", QDate(1988, 1, 1), cols({{"NAME", "Дида"}}));
        const int lab = labReferral({{"Б100", "11"}, {"Б200", ""}, {"Б300", "33"}});

        const QVariantMap prophylactic = cols({{"PROFILAKT_OBS", 1}, {"NOT_DISPANS_18", 1}});
        // The only lab referral in slot 3; slot 1 has a number without a referral.
        QVariantMap first = prophylactic;
        first.insert(cols({{"NAP_OBSERV_1", 111}, {"OBS_MED_NAP3_ID", lab}, {"NAP_OBSERV_3", 333}}));
        sheet(registered, QDate(2026, 3, 2), 301, "Z00.0", first);
        sheet(outside, QDate(2026, 3, 3), 302, "Z00.0", prophylactic);
        sheet(registered, QDate(2026, 3, 4), 303, "Z00.0", cols({{"PROFILAKT_OBS", 1}, {"NOT_DISPANS_18", 0}}));
        sheet(later, QDate(2026, 3, 5), 304, "Z00.0", prophylactic);
        sheet(registered, QDate(2026, 3, 6), 305, "", prophylactic);  // no lead diagnosis
    }
};

TEST_F(ProphylaxisWorkbookTest, RegisterUpToThePeriodsEndAndItsExaminations)
{
    const auto r = registerexports::exportProphylaxis(setup(), false, kFrom, kTo);
    ASSERT_EQ(r.status, Status::Written) << r.message.toStdString();
    EXPECT_EQ(QFileInfo(r.path).fileName(), "PROF_2201111111_1234567890.xlsx");
    EXPECT_EQ(opened, QStringList{r.path});
    EXPECT_EQ(board.lines(),
              QStringList({kBoardStartLine,
                           "Пациент с ЕГН: 8801010005 има профилактичен преглед, но не е включен в регистъра!",
                           kBoardEndLine}));

    const office::Workbook reg = read(r, 0);
    EXPECT_EQ(reg.text("F3"), "");  // no substitute: the template's cell
    EXPECT_EQ(column(reg, "A", 7), QStringList({"1", "2", "3"}));
    EXPECT_EQ(column(reg, "B", 7), QStringList({"3000000002", "5501010004", "7001010001"}));
    EXPECT_EQ(column(reg, "C", 7), QStringList({"02.02.1980", "", ""}));
    EXPECT_EQ(column(reg, "D", 7), QStringList({"Бела", "Гена", "Асен Бонев Вълков"}));
    EXPECT_EQ(column(reg, "E", 7), QStringList({"Z00.0", "", "Z00.0"}));
    EXPECT_EQ(column(reg, "F", 7), QStringList({"31.03.2026", "01.01.2020", "01.05.2025"}));
    EXPECT_EQ(column(reg, "G", 7), QStringList({"", "01.06.2025", ""}));
    EXPECT_EQ(column(reg, "H", 7), QStringList({"", "починал", ""}));

    const office::Workbook act = read(r, 1);
    EXPECT_EQ(column(act, "A", 4), QStringList({"7001010001", "8801010005", "6501010003"}));
    EXPECT_EQ(column(act, "B", 4), QStringList({"301", "302", "304"}));
    EXPECT_EQ(column(act, "C", 4), QStringList({"02.03.2026", "03.03.2026", "05.03.2026"}));
    EXPECT_EQ(column(act, "E", 4), QStringList({"333", "", ""}));
    EXPECT_EQ(column(act, "F", 4), QStringList({"Б1.11;Б3.33", "", ""}));
}

// After a declined mass registration the window lists every active adult; so does the workbook, the unregistered
// with empty code and date.
TEST_F(ProphylaxisWorkbookTest, TheViewOfEveryAdultListsTheUnregisteredToo)
{
    const auto r = registerexports::exportProphylaxis(setup(), true, kFrom, kTo);
    ASSERT_EQ(r.status, Status::Written);
    const office::Workbook reg = read(r, 0);
    EXPECT_EQ(column(reg, "B", 7), QStringList({"3000000002", "5501010004", "7001010001", "8801010005"}));
    EXPECT_EQ(column(reg, "A", 7), QStringList({"1", "2", "3", "4"}));
    EXPECT_EQ(reg.text("E10"), "");
    EXPECT_EQ(reg.text("F10"), "");
}

}  // namespace
}  // namespace quorvel::test
