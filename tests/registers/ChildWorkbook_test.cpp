// The child register in the fund's workbook, three ways: which children and examinations each variant lists, its
// columns (birth dates, referral, immunisations, tests), the lead-diagnosis check, and the children of the fund
// missing from the register for the practitioner.

#include "RegisterWorkbookFixture.h"

namespace quorvel::test {
namespace {

using registerexports::ChildVariant;
using Status = registerexports::ExportResult::Status;

// Each person and each sheet stands for one rule of inclusion, so the expected columns below can
// be traced to single rows here. A change to one row usually touches the expectations of all three
// variants.
class ChildWorkbookTest : public RegisterWorkbookTest {
protected:
    void SetUp() override
    {
        RegisterWorkbookTest::SetUp();
        // This child and the next must stay the first two persons inserted: the sheets below refer
        // to them as patients 1 and 2, not by a returned number.
        person("1548010001", QDate(2015, 8, 1),
               cols({{"NAME", "Ани"}, {"SECOND_NAME", "Бойкова"}, {"FAMILI_NAME", "Вадева"}, {"EGN_ENCH", 0},
                     {"CHREG_MKB", "Z00.1"}, {"CH_REG_DATE", QDate(2025, 1, 1)}, {"CHREG_NAP_NUM", "77"},
                     {"CHREG_NAP_DATE", QDate(2024, 12, 20)}}));
        // A foreigner's number, no second name, struck off before the period.
        person("2000000002", QDate(2016, 2, 2),
               cols({{"NAME", "Боби"}, {"FAMILI_NAME", "Гочев"}, {"EGN_ENCH", 1}, {"CHREG_MKB", "Z00.2"},
                     {"CH_REG_DATE", QDate(2025, 2, 2)}, {"CH_UNREG_DATE", QDate(2025, 12, 1)},
                     {"CH_UNREG_REASON", "заминал"}}));
        person("1750030003", QDate(2017, 10, 3), cols({{"NAME", "Вики"}, {"CH_REG_DATE", QDate(2026, 4, 1)}}));  // later
        person("1851040004", QDate(2018, 11, 4), cols({{"NAME", "Гошо"}}));                          // missing
        person("1952050005", QDate(2019, 12, 5), cols({{"NAME", "Дани"}, {"LOC_RZOK", "11"}}));      // another fund
        person("0001010006", QDate(2000, 1, 1), cols({{"NAME", "Елена"}}));                          // an adult
        // Two births on either side of the age bound. Both are already eighteen on the day of
        // their examination, yet sheet 205 is listed and 204 is not, so the age is not measured on
        // the examination date. Their other fund keeps them out of the missing children but does
        // not keep sheet 205 out of the second sheet.
        const int before = person("0842280007", QDate(2008, 2, 28), cols({{"LOC_RZOK", "99"}}));
        const int onBound = person("0843010008", QDate(2008, 3, 1), cols({{"LOC_RZOK", "99"}}));

        // The letter of "12A" is not carried into the workbook: sheet 201, with both programmes,
        // is expected to show "12;3".
        insert("CODEIMMUNIZATIONS", "IMMUNPROG_ID", cols({{"IMMUNPROG_ID", 1}, {"IMMUNPROG_CODE", "12A"}}));
        insert("CODEIMMUNIZATIONS", "IMMUNPROG_ID", cols({{"IMMUNPROG_ID", 2}, {"IMMUNPROG_CODE", "3"}}));
        // Expected in the workbook as "Б1.11;Б3.33": the test with an empty second part is left
        // out, and no empty place is kept for it.
        const int lab = labReferral({{"Б100", "11"}, {"Б200", ""}, {"Б300", "33"}});

        // The first and third immunisation fields are filled and the one between is not, so the
        // joined codes must not show a gap.
        sheet(1, QDate(2026, 3, 2), 201, "Z00.1",
              cols({{"PROFILAKT_OBS", 1}, {"IMMUNTYPE_ID", 1}, {"IMMUNTYPE_ID2", 2}, {"OBS_MED_NAP2_ID", lab}}));
        sheet(2, QDate(2026, 3, 3), 202, "Z00.0", cols({{"PROFILAKT_OBS", 0}, {"IMMUNTYPE_ID1", 1}}));  // immunisation only
        // Z00.0 as the lead diagnosis gets a line on the board, but the sheet is still exported.
        sheet(1, QDate(2026, 3, 4), 203, "Z00.0", cols({{"PROFILAKT_OBS", 1}}));
        sheet(before, QDate(2026, 3, 5), 204, "Z00.1", cols({{"PROFILAKT_OBS", 1}}));
        sheet(onBound, QDate(2026, 3, 6), 205, "Z10.8", cols({{"PROFILAKT_OBS", 1}}));
        sheet(1, QDate(2026, 3, 7), 206, "", cols({{"PROFILAKT_OBS", 1}}));        // no lead diagnosis
        sheet(1, QDate(2026, 4, 1), 207, "Z00.1", cols({{"PROFILAKT_OBS", 1}}));   // after the period
    }
};

TEST_F(ChildWorkbookTest, EachVariantWritesItsColumnsRowsAndChecks)
{
    const QString lead = QStringLiteral("Използван е непозволен МКБ код в амб. лист N: %1");
    // The only child reported. The one registered later has a register date, the others belong to
    // another fund or are of age.
    const QString missing = QStringLiteral("Пациент с ЕГН: 1851040004 не е включен в регистър детско здравеопазване!");
    const QString advice = QStringLiteral(
        "Можете да включите пациент в регистър детско здравеопазване като извикате личните му данни от Справки/Пациенти "
        "или от Амб. лист и след това в частта регистри попълните датата на включване в регистър детско "
        "здравеопазване.");
    const QString tests = QStringLiteral("Б1.11;Б3.33");
    // What differs between the variants; the columns that are the same for all three are checked
    // with constants inside the loop.
    struct Variant {
        ChildVariant variant;
        const char* file;
        QStringList birthDates, referralNumbers, referralDates;  // sheet 1, columns C, I, J
        QStringList sheets;                                      // sheet 2, column B
        std::vector<QStringList> examColumns;                    // sheet 2, columns E to G
        QStringList board;
    };
    // The specialist leaves out sheet 202, which has no preventive examination, and so gets no
    // diagnosis line for it. He has the tests in column E, while the practitioner has
    // immunisations in F and tests in G. The third variant differs from the second only in the
    // birth date of the child with an ЕГН; the foreigner's date is written in all three.
    const Variant variants[] = {
        {ChildVariant::Specialist, "Child_Spec_2201111111_1234567890.xlsx", {"", "02.02.2016"}, {"", ""}, {"", ""},
         {"201", "203", "205"}, {{tests, "", ""}, {"", "", ""}, {"", "", ""}},
         {kBoardStartLine, lead.arg(203), kBoardEndLine}},
        {ChildVariant::Practitioner, "Child_GP_2201111111_1234567890.xlsx", {"", "02.02.2016"}, {"77", ""},
         {"20.12.2024", ""}, {"201", "202", "203", "205"},
         {{"", "", "", ""}, {"12;3", "12", "", ""}, {tests, "", "", ""}},
         {kBoardStartLine, lead.arg(202), lead.arg(203), missing, advice, kBoardEndLine}},
        {ChildVariant::PractitionerBirthDates, "Child_GP_2201111111_1234567890.xlsx", {"01.08.2015", "02.02.2016"},
         {"77", ""}, {"20.12.2024", ""}, {"201", "202", "203", "205"},
         {{"", "", "", ""}, {"12;3", "12", "", ""}, {tests, "", "", ""}},
         {kBoardStartLine, lead.arg(202), lead.arg(203), missing, advice, kBoardEndLine}},
    };
    for (const Variant& v : variants) {
        SCOPED_TRACE(v.file);
        const auto r = registerexports::exportChild(setup(), v.variant, kFrom, kTo);
        ASSERT_EQ(r.status, Status::Written) << r.message.toStdString();
        EXPECT_EQ(QFileInfo(r.path).fileName(), QString::fromLatin1(v.file));
        // The whole board is compared, order included, so lines left over from the pass before
        // would also fail here.
        EXPECT_EQ(board.lines(), v.board) << board.lines().join(u'\n').toStdString();

        const office::Workbook reg = read(r, 0);
        EXPECT_EQ(reg.text("B3"), "1234567890");
        // Data rows start at 7 on the register sheet and at 4 on the examinations sheet, below the
        // headings.
        EXPECT_EQ(column(reg, "A", 7), QStringList({"1", "2"}));  // the child registered after the period is left out
        EXPECT_EQ(column(reg, "B", 7), QStringList({"1548010001", "2000000002"}));
        EXPECT_EQ(column(reg, "C", 7), v.birthDates);
        // A missing second name leaves a single blank between the other two.
        EXPECT_EQ(column(reg, "D", 7), QStringList({"Ани Бойкова Вадева", "Боби Гочев"}));
        EXPECT_EQ(column(reg, "E", 7), QStringList({"Z00.1", "Z00.2"}));
        EXPECT_EQ(column(reg, "F", 7), QStringList({"01.01.2025", "02.02.2025"}));
        EXPECT_EQ(column(reg, "G", 7), QStringList({"", "01.12.2025"}));
        EXPECT_EQ(column(reg, "H", 7), QStringList({"", "заминал"}));
        EXPECT_EQ(column(reg, "I", 7), v.referralNumbers);
        EXPECT_EQ(column(reg, "J", 7), v.referralDates);

        const office::Workbook act = read(r, 1);
        EXPECT_EQ(column(act, "B", 4), v.sheets);
        EXPECT_EQ(act.text("A4"), "1548010001");
        EXPECT_EQ(act.text("C4"), "02.03.2026");
        EXPECT_EQ(act.text("D4"), "Z00.1");
        for (size_t c = 0; c < v.examColumns.size(); ++c) {
            // Makes the column names "E", "F" and "G" from the index, with the closing zero that a
            // C string needs.
            const char letter[] = {char('E' + c), 0};
            EXPECT_EQ(column(act, letter, 4), v.examColumns[c]) << letter;
        }
    }
}

// With every child of the fund in the register, the practitioner's board holds only its first and last lines.
TEST_F(ChildWorkbookTest, NoMissingChildrenNoAdvice)
{
    // Both changes are needed: the date takes away the missing child and the advice that follows
    // it, and deleting the sheets takes away the lines about lead diagnoses.
    execute("UPDATE PATIENT SET CH_REG_DATE = ? WHERE EGN = '1851040004'", {QDate(2025, 5, 5)});
    execute("DELETE FROM AMBULATLIST");
    const auto r = registerexports::exportChild(setup(), ChildVariant::Practitioner, kFrom, kTo);
    ASSERT_EQ(r.status, Status::Written);
    EXPECT_EQ(board.lines(), QStringList({kBoardStartLine, kBoardEndLine}));
    // Only the three heading rows remain; an export without examinations is still written.
    EXPECT_EQ(read(r, 1).lastRow(), 3);
}

}  // namespace
}  // namespace quorvel::test
