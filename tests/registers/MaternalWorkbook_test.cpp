// The maternal register in the fund's workbook: the practitioner's and the specialist's layouts read back from
// the written file (which women, which columns, the referral and test lists, the procedure mark), the register and
// examination checks on the board, and the code lists the two layouts accept.

#include "RegisterWorkbookFixture.h"
#include "registers/RegisterSheets.h"

namespace quorvel::test {
namespace {

using registerexports::MaternalVariant;
using Status = registerexports::ExportResult::Status;

class MaternalWorkbookTest : public RegisterWorkbookTest {
protected:
    void SetUp() override
    {
        RegisterWorkbookTest::SetUp();
        // In key order: an ordinary ЕГН, an ЕНЧ without a first name who was struck off, one registered after the
        // period, one with an empty code; an inactive woman is in no list.
        person("8501011234", QDate(1985, 1, 1),
               cols({{"NAME", "Анна"}, {"SECOND_NAME", "Борисова"}, {"FAMILI_NAME", "Вълчева"}, {"EGN_ENCH", 0},
                     {"WOMREG_MKB", "Z34.0"}, {"WOMREG_DATE", QDate(2026, 1, 10)}, {"WOMREG_GESTAC", "12"},
                     {"WOMREG_NAP_NUM", "55"}, {"WOMREG_NAP_DATE", QDate(2026, 1, 5)}}));
        person("1000000002", QDate(1990, 2, 3),
               cols({{"SECOND_NAME", "Мария"}, {"FAMILI_NAME", "Петрова"}, {"EGN_ENCH", 1}, {"WOMREG_MKB", "Z39.2 "},
                     {"WOMREG_DATE", QDate(2026, 2, 1)}, {"WOM_UNREG_DATE", QDate(2026, 3, 1)},
                     {"WOM_UNREG_REASON", "преместена"}}));
        person("9206063333", QDate(1992, 6, 6),
               cols({{"NAME", "Гергана"}, {"WOMREG_MKB", "z34.0"}, {"WOMREG_DATE", QDate(2026, 4, 1)},
                     {"WOMREG_GESTAC", "20"}}));
        person("9505054444", QDate(1995, 5, 5),
               cols({{"NAME", "Дора"}, {"WOMREG_MKB", ""}, {"WOMREG_DATE", QDate(2026, 1, 1)}, {"WOMREG_GESTAC", "8"}}));
        person("8808085555", QDate(1988, 8, 8),
               cols({{"NAME", "Ева"}, {"WOMREG_MKB", "Z34.0"}, {"WOMREG_DATE", QDate(2026, 1, 1)}, {"PAT_ACTIV", 0}}));
        const int outsider = person("9001016666", QDate(1990, 1, 1), cols({{"NAME", "Жана"}}));

        const int marked1 = insert("CODEPROCEDURE", "PROCEDURE_ID", cols({{"PROCEDURE_ID", 1}, {"PROCEDURE_CODE", "88170"}})).toInt();
        const int marked2 = insert("CODEPROCEDURE", "PROCEDURE_ID", cols({{"PROCEDURE_ID", 2}, {"PROCEDURE_CODE", "88271"}})).toInt();
        const int plain = insert("CODEPROCEDURE", "PROCEDURE_ID", cols({{"PROCEDURE_ID", 3}, {"PROCEDURE_CODE", "8817"}})).toInt();
        // Slot 2 only, with tests 1 and 3 (test 2 has no sub-code).
        const int lab = labReferral({{"Б100", "11"}, {"Б200", ""}, {"Б300", "33"}});

        // Two referrals to "01" (the later counts for the practitioner), one to "05", one in slot 5; two marked
        // procedures.
        sheet(1, QDate(2026, 3, 5), 101, "Z34.0",
              cols({{"COMMPROG_NUM", "01"}, {"GESTAC_WEEK", 14}, {"SIMP_NUM_1", "01"}, {"MED_NAP_1", 501},
                    {"SIMP_NUM_2", "01"}, {"MED_NAP_2", 502}, {"SIMP_NUM_3", "05"}, {"MED_NAP_3", 503},
                    {"SIMP_NUM_4", "07"}, {"MED_NAP_4", 504}, {"SIMP_NUM_5", "08"}, {"MED_NAP_5", 505},
                    {"OBS_MED_NAP2_ID", lab}, {"C_SIMP_1_ID", marked1}, {"C_SIMP_2_ID", marked2}, {"C_SIMP_3_ID", plain}}));
        // A woman outside the register, slot 1 empty and slot 2 filled, no week, a code without the mark.
        sheet(outsider, QDate(2026, 3, 10), 102, "Z34.8",
              cols({{"COMMPROG_NUM", "01"}, {"SIMP_NUM_2", "02"}, {"MED_NAP_2", 600}, {"C_SIMP_1_ID", plain}}));
        sheet(1, QDate(2026, 4, 2), 103, "Z34.0", cols({{"COMMPROG_NUM", "01"}}));  // after the period
        sheet(1, QDate(2026, 3, 6), 104, "Z34.0", cols({{"COMMPROG_NUM", "02"}}));  // another programme
        sheet(1, QDate(2026, 3, 7), 105, "", cols({{"COMMPROG_NUM", "01"}}));       // no lead diagnosis
    }
};

TEST_F(MaternalWorkbookTest, EachVariantWritesItsColumnsRowsAndChecks)
{
    const QString start = kBoardStartLine, end = kBoardEndLine;
    struct Variant {
        MaternalVariant variant;
        const char* file;
        QStringList egns;        // sheet 1, column B from row 7
        QStringList birthDates;  // column C
        QStringList columnI, columnJ, columnK;
        std::vector<QStringList> examColumns;  // sheet 2, columns E to I from row 4
        QStringList board;
    };
    const QString wrong = QStringLiteral("Грешно МКБ в регистъра за пациентка с ЕГН:%1!");
    const QString noCode = QStringLiteral("Липсва МКБ в регистъра за пациентка с ЕГН:%1!");
    const QString noWeek = QStringLiteral("Липсва гестационна седмица в регистъра за пациентка с ЕГН:%1!");
    const QString outside = QStringLiteral("Пациентка с ЕГН:9001016666 и МКБ: Z34.8 не присъства с това МКБ в регистъра, а "
                                           "има извършена дейност по програма майчино здравеопазване!");
    const QString noExamWeek =
        QStringLiteral("Липсва гестационна седмица в списъка на дейностите за пациентка с ЕГН:9001016666!");
    const QString tests = QStringLiteral("Б1.11;Б3.33");
    // Referral numbers, their specialities, tests, the procedure mark, the week.
    const std::vector<QStringList> specialistExams = {
        {"501;502;505", ";600"}, {"01;01;08", ";02"}, {tests, ""}, {"Да", ""}, {"14", ""}};
    const Variant variants[] = {
        // The referral to "01", tests, week.
        {MaternalVariant::Practitioner, "Mother_GP_2201111111_1234567890.xlsx",
         {"8501011234", "1000000002", "9505054444"}, {"", "03.02.1990", ""},
         {"55", "", ""}, {"05.01.2026", "", ""}, {"12", "", "8"},
         {{"502", ""}, {tests, ""}, {"14", ""}, {"", ""}, {"", ""}},
         {start, wrong.arg("9505054444"), end}},
        {MaternalVariant::Specialist, "Mother_Spec_2201111111_1234567890.xlsx",
         {"8501011234", "1000000002", "9505054444"}, {"", "03.02.1990", ""},
         {"12", "", "8"}, {"", "", ""}, {"", "", ""},
         specialistExams,
         {start, wrong.arg("1000000002"), noWeek.arg("1000000002"), noCode.arg("9505054444"), wrong.arg("9505054444"),
          outside, noExamWeek, end}},
        {MaternalVariant::SpecialistBirthDates, "Mother_Spec_2201111111_1234567890.xlsx",
         {"8501011234", "1000000002", "9206063333", "9505054444"}, {"01.01.1985", "03.02.1990", "06.06.1992", "05.05.1995"},
         {"12", "", "20", "8"}, {"", "", "", ""}, {"", "", "", ""},
         specialistExams,
         {start, wrong.arg("1000000002"), noWeek.arg("1000000002"), wrong.arg("9206063333"), noCode.arg("9505054444"),
          wrong.arg("9505054444"), outside, noExamWeek, end}},
    };
    for (const Variant& v : variants) {
        SCOPED_TRACE(v.file);
        const auto r = registerexports::exportMaternal(setup(), v.variant, kFrom, kTo);
        ASSERT_EQ(r.status, Status::Written) << r.message.toStdString();
        EXPECT_EQ(QFileInfo(r.path).fileName(), QString::fromLatin1(v.file));
        EXPECT_EQ(opened.last(), r.path);
        EXPECT_TRUE(label.isHidden());
        EXPECT_EQ(board.lines(), v.board) << board.lines().join(u'\n').toStdString();

        const office::Workbook reg = read(r, 0);
        EXPECT_EQ(reg.text("A3"), "2201111111");
        EXPECT_EQ(reg.text("C3"), "Иван Петров Иванов");
        EXPECT_EQ(reg.text("D3"), "00");
        EXPECT_EQ(reg.text("E3"), "Обща медицина");
        EXPECT_EQ(column(reg, "A", 7), QStringList({"1", "2", "3", "4"}).mid(0, v.egns.size()));  // no gaps
        EXPECT_EQ(column(reg, "B", 7), v.egns);
        EXPECT_EQ(column(reg, "C", 7), v.birthDates);
        EXPECT_EQ(reg.text("D7"), "Анна Борисова Вълчева");
        EXPECT_EQ(reg.text("D8"), "Мария Петрова");
        EXPECT_EQ(reg.text("E8"), "Z39.2 ");
        EXPECT_EQ(reg.text("F7"), "10.01.2026");
        EXPECT_EQ(reg.text("G8"), "01.03.2026");
        EXPECT_EQ(reg.text("H8"), "преместена");
        EXPECT_EQ(column(reg, "I", 7), v.columnI);
        EXPECT_EQ(column(reg, "J", 7), v.columnJ);
        EXPECT_EQ(column(reg, "K", 7), v.columnK);

        const office::Workbook act = read(r, 1);
        EXPECT_EQ(column(act, "A", 4), QStringList({"8501011234", "9001016666"}));
        EXPECT_EQ(column(act, "B", 4), QStringList({"101", "102"}));
        EXPECT_EQ(column(act, "C", 4), QStringList({"05.03.2026", "10.03.2026"}));
        EXPECT_EQ(column(act, "D", 4), QStringList({"Z34.0", "Z34.8"}));
        for (size_t c = 0; c < v.examColumns.size(); ++c) {
            const char letter[] = {char('E' + c), 0};
            EXPECT_EQ(column(act, letter, 4), v.examColumns[c]) << letter;
        }
    }
}

// The practitioner's register accepts the fifteen codes of its list, the specialist's the fourteen of its own: the
// whole code compared, blanks and case included.
TEST_F(MaternalWorkbookTest, TheTwoLayoutsCheckTheRegisterCodeAgainstTheirOwnLists)
{
    execute("DELETE FROM AMBULATLIST");
    execute("DELETE FROM PATIENT");
    const struct {
        const char* code;
        bool practitionerWrong, specialistWrong;
    } cases[] = {
        {"Z34.0", false, false}, {"Z35.9", false, false}, {"Z39.2", false, false}, {"Z39.2 ", false, true},
        {"z34.0", true, true},   {"Z34", true, true},     {"O26.8", true, true},   {" Z34.0", true, true},
    };
    int n = 0;
    for (const auto& c : cases)
        person(QStringLiteral("70000000%1").arg(n++, 2, 10, QLatin1Char('0')), QDate(1980, 1, 1),
               cols({{"WOMREG_MKB", QString::fromLatin1(c.code)}, {"WOMREG_DATE", QDate(2026, 1, 1)}, {"WOMREG_GESTAC", "9"}}));
    for (MaternalVariant variant : {MaternalVariant::Practitioner, MaternalVariant::Specialist}) {
        const auto r = registerexports::exportMaternal(setup(), variant, kFrom, kTo);
        ASSERT_EQ(r.status, Status::Written);
        n = 0;
        for (const auto& c : cases) {
            const QString line = QStringLiteral("Грешно МКБ в регистъра за пациентка с ЕГН:70000000%1!")
                                     .arg(n++, 2, 10, QLatin1Char('0'));
            const bool wrong = variant == MaternalVariant::Practitioner ? c.practitionerWrong : c.specialistWrong;
            EXPECT_EQ(board.lines().contains(line), wrong) << c.code << (variant == MaternalVariant::Practitioner ? " GP" : " СИМП");
        }
    }
}

TEST(ProcedureMark, EightEightInFrontAndSevenFourth)
{
    const struct {
        const char* code;
        bool marked;
    } cases[] = {
        {"88170", true}, {"88070", true},  {"88971X", true}, {"8817", false}, {"88170 ", true},
        {"87170", false}, {"78170", false}, {"88160", false}, {"", false},     {"8", false},
    };
    for (const auto& c : cases) EXPECT_EQ(registersheets::procedureMarked(QString::fromLatin1(c.code)), c.marked) << c.code;
}

// A start after the end lists no examination; the register is written as usual.
TEST_F(MaternalWorkbookTest, APeriodTheWrongWayRoundListsNoExaminations)
{
    const auto r = registerexports::exportMaternal(setup(), MaternalVariant::Specialist, kTo, kFrom);
    ASSERT_EQ(r.status, Status::Written);
    EXPECT_EQ(read(r, 1).lastRow(), 3);  // the captions only
    EXPECT_EQ(column(read(r, 0), "B", 7).size(), 3);
}

}  // namespace
}  // namespace quorvel::test
