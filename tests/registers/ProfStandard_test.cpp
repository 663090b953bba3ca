// The prophylaxis standard: bands by code and age, activities, test requirements with the day from which a referral
// counts, immunisations and the mismatch lines; and the check on a small practice (examinations listed, the
// current-year label, tests assigned or not, immunisations found or not, the missing-data stops).
#include <gtest/gtest.h>

#include "RegisterFixture.h"
#include "registers/ProfStandard.h"

using namespace quorvel;
using namespace quorvel::test;
using namespace quorvel::profstandard;

namespace {

// Flattens each requirement to one string such as "01.19@1990-01-01": group, code and the first
// day from which a referral counts. Comparing these lists also checks the order of the
// requirements.
QStringList requirementKeys(const std::vector<TestRequirement>& list)
{
    QStringList out;
    for (const TestRequirement& r : list)
        out << r.group + QLatin1Char('.') + r.code + QLatin1Char('@') + r.from.toString(Qt::ISODate);
    return out;
}

TEST(ProfStandardTable, BandsAndMismatchLines)
{
    struct Case {
        const char* code;
        int age;
        std::optional<Band> band;
        const char* mismatch;
    };
    // Many ages sit on the edge of a band: Z00.3 takes 17 but not 18, Z00.0 begins at 18. A known
    // code with an unsuitable age gives a line and no band. "Z00" and the lower-case "z00.0" give
    // neither, so an empty line does not prove that a band was found.
    const Case cases[] = {
        {"Z00.1", 0, Band::Infants, ""},
        {"Z00.1", 1, Band::OneYear, ""},
        {"Z00.1", 2, std::nullopt, "Z00.1 е код който се ползва за деца до 1 годишна възраст. Детето е на : 2"},
        {"Z00.2", 1, std::nullopt, "Z00.2 е код който се ползва за деца от 2 до 7 годишна възраст. Детето е на : 1"},
        {"Z00.2", 2, Band::Preschool, ""},
        {"Z00.2", 6, Band::Preschool, ""},
        {"Z00.2", 9, std::nullopt, "Z00.2 е код който се ползва за деца от 2 до 7 годишна възраст. Детето е на : 9"},
        {"Z00.3", 6, std::nullopt, "Z00.3 е код който се ползва за деца от 7 до 18 годишна възраст. Детето е на : 6"},
        {"Z00.3", 7, Band::School, ""},
        {"Z00.3", 17, Band::School, ""},
        {"Z00.3", 18, std::nullopt, "Z00.3 е код който се ползва за деца от 7 до 18 годишна възраст. Детето е на : 18"},
        {"Z00.0", 17, std::nullopt, "Z00.0 е код който се ползва за лица над 18 годишна възраст. Лицето е на : 17"},
        {"Z00.0", 18, Band::Adults, ""},
        {"Z00.0", 90, Band::Adults, ""},
        {"Z00", 30, std::nullopt, ""},
        {"z00.0", 30, std::nullopt, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.code) + " " + std::to_string(c.age));
        EXPECT_EQ(bandOf(QString::fromUtf8(c.code), c.age), c.band);
        EXPECT_EQ(mismatchLine(QString::fromUtf8(c.code), c.age), QString::fromUtf8(c.mismatch));
    }
    EXPECT_EQ(examinationsPerYear(Band::Infants), QStringLiteral("12"));
    EXPECT_EQ(examinationsPerYear(Band::OneYear), QStringLiteral("4"));
    EXPECT_EQ(examinationsPerYear(Band::Preschool), QStringLiteral("2"));
    EXPECT_EQ(examinationsPerYear(Band::School), QStringLiteral("1"));
    EXPECT_EQ(examinationsPerYear(Band::Adults), QStringLiteral("1"));
}

TEST(ProfStandardTable, ActivitiesTestsAndImmunisationsByAgeAndSex)
{
    // One birth date serves every case: the age passed separately chooses the requirements, the
    // birth date gives their days. Adult limits start on 1 January of the year in which an age is
    // reached: 1980 for 30, 1990 for 40, 1996 for 46, 2000 for 50, 2015 for 65. Children's limits
    // are exact days: 10 June 1952 is the second birthday, and for infants it is the day of birth.
    const QDate born(1950, 6, 10);
    struct Case {
        const char* name;
        Band band;
        int age;
        bool male;
        int activities;
        QStringList tests;
    };
    // Sex shifts the limits: 01.19 counts from 1990 for the man of 45 but from 2000 for the woman
    // of 60. A code can also return with another start: 01.01 counts from 1980 at 35, is absent at
    // 45 and counts from 1996 at 52.
    const Case cases[] = {
        {"woman 35", Band::Adults, 35, false, 7, {"01.01@1980-01-01"}},
        {"man 35", Band::Adults, 35, true, 6, {"01.01@1980-01-01"}},
        {"woman 29", Band::Adults, 29, false, 6, {}},
        {"man 45", Band::Adults, 45, true, 6, {"01.19@1990-01-01", "01.21@1990-01-01"}},
        {"man 52", Band::Adults, 52, true, 6,
         {"01.19@1990-01-01", "01.21@1990-01-01", "01.01@1996-01-01", "10.10@2000-01-01"}},
        {"woman 60", Band::Adults, 60, false, 7, {"01.01@1996-01-01", "01.19@2000-01-01", "01.21@2000-01-01", "10.03@2000-01-01"}},
        {"woman 70", Band::Adults, 70, false, 7, {"01.19@2000-01-01", "01.21@2000-01-01", "01.01@2015-01-01"}},
        {"child 4", Band::Preschool, 4, true, 5, {"01.01@1952-06-10", "01.03@1952-06-10"}},
        {"infant", Band::Infants, 0, false, 7, {"01.01@1950-06-10", "01.09@1950-06-10"}},
        {"one year", Band::OneYear, 1, false, 3, {}},
        {"school", Band::School, 12, false, 5, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(activities(c.band, c.age, c.male).size(), c.activities);
        EXPECT_EQ(requirementKeys(tests(c.band, c.age, c.male, born)), c.tests);
    }
    EXPECT_TRUE(activities(Band::OneYear, 1, false).first().isEmpty());
    EXPECT_EQ(activities(Band::Adults, 35, false).last().at(3), QLatin1Char('M'));  // Latin, as the standard has it

    const std::vector<Immunisation> preschool = immunisations(Band::Preschool);
    ASSERT_EQ(preschool.size(), 3u);
    EXPECT_EQ(preschool[2].code, immunisations(Band::OneYear)[2].code);
    EXPECT_EQ(preschool[2].text, immunisations(Band::OneYear)[2].text);
    EXPECT_EQ(immunisations(Band::Infants).size(), 9u);
    EXPECT_EQ(immunisations(Band::School).size(), 5u);
    EXPECT_TRUE(immunisations(Band::Adults).empty());
    // The dose numbers in Cyrillic І, the rest in Latin, trailing blanks kept.
    EXPECT_EQ(immunisations(Band::Infants)[0].text,
              QStringLiteral("Имунизация против хепатит тип В (\u0406\u0406 прием - на 1-месечна възраст на детето) "));
    EXPECT_TRUE(preschool[2].text.contains(QStringLiteral("(\u0406V прием - на 16-месечна")));
    EXPECT_TRUE(preschool[2].text.contains(QStringLiteral("след III прием)")));
}

TEST(ProfStandardTable, SexAndLeapBirthdays)
{
    // Both Cyrillic cases and the look-alike Latin letter count as male. The other texts tried
    // give false, the empty one included, so false alone does not mean a known female.
    for (const char* male : {"М", "м", "M"}) EXPECT_TRUE(isMale(QString::fromUtf8(male))) << male;
    for (const char* female : {"Ж", "ж", "", "X"}) EXPECT_FALSE(isMale(QString::fromUtf8(female))) << female;
    const QDate leap(2004, 2, 29);
    // 2005 has no 29 February and the birthday moves forward to 1 March, whereas QDate::addYears
    // would go back to 28 February. The limits below rest on the same rule: the second birthday
    // falls in 2006 and the seventh in 2011.
    EXPECT_EQ(birthday(leap, 1), QDate(2005, 3, 1));
    EXPECT_EQ(birthday(leap, 4), QDate(2008, 2, 29));
    EXPECT_EQ(tests(Band::Preschool, 3, true, leap).front().from, QDate(2006, 3, 1));
    EXPECT_EQ(examinationsFrom(Band::School, leap, QDate(2015, 5, 1))->day, QDate(2011, 3, 1));
}

class ProfCheckTest : public RegisterTest {
protected:
    void SetUp() override
    {
        RegisterTest::SetUp();
        // The tests pass these ids, not the codes, as the main diagnosis: 31 is Z00.0, 32 Z00.2,
        // 33 the bare Z00, 34 Z00.1 and 35 Z00.3.
        for (auto [id, code] : {std::pair{31, "Z00.0"}, {32, "Z00.2"}, {33, "Z00"}, {34, "Z00.1"}, {35, "Z00.3"}})
            execute("INSERT INTO MKB_CODE (MKB_ID, MKB_CODE, ACTIVE_MKB) VALUES (?, ?, 'Д')", {id, QString::fromUtf8(code)});
        execute("INSERT INTO CODEOBSERVPACKET (OBSERV_ID, OBSERV_CODE, OBSERV_NAME, ENABLED_YN) VALUES (1, '01', 'Кръв', 'Д')");
        execute("INSERT INTO CODEOBSERVPACKET (OBSERV_ID, OBSERV_CODE, OBSERV_NAME, ENABLED_YN) VALUES (2, '10', 'Образни', 'Д')");
        int sub = 0;
        // The first number is the row id of the group, not its code: requirement 10.03 is reached
        // through group row 2. Triglycerides alone are disabled with 'Н', to check a required test
        // that the practice has switched off.
        for (auto [group, code, name, on] :
             {std::tuple{1, "01", "ПКК", "Д"}, {1, "03", "СУЕ", "Д"}, {1, "19", "Холестерол", "Д"},
              {1, "21", "Триглицериди", "Н"}, {2, "03", "Мамография", "Д"}, {2, "10", "ПСА", "Д"}})
            execute("INSERT INTO SUB_OBS_CODE (SUB_ID, OBS_ID, OBS_SUB_CODE, OBS_NAME, ENABLED_YN) VALUES (?, ?, ?, ?, ?)",
                    {++sub, group, QString::fromUtf8(code), QString::fromUtf8(name), QString::fromUtf8(on)});
        for (auto [id, code, name] : {std::tuple{1, "25", "Ре-ДТК"}, {2, "09", "БЦЖ 7"}, {3, "30", "Ре-ХИБ"}})
            execute("INSERT INTO CODEIMMUNIZATIONS (IMMUNPROG_ID, IMMUNPROG_CODE, IMMUNPROG_NAME, ENABLED_YN) VALUES "
                    "(?, ?, ?, 'Д')",
                    {id, QString::fromUtf8(code), QString::fromUtf8(name)});
    }
    // Updates the patient when it exists, so one test can go through several birth dates while the
    // sheets stay. An invalid date becomes an empty variant, to be stored as NULL.
    void person(const QDate& born, const QVariant& sex)
    {
        const QVariant bornValue = born.isValid() ? QVariant(born) : QVariant();
        if (peek("SELECT COUNT(*) FROM PATIENT WHERE PATIENT_ID = 60").toInt() > 0)
            execute("UPDATE PATIENT SET BORN_DATE = ?, SEX = ? WHERE PATIENT_ID = 60", {bornValue, sex});
        else
            execute("INSERT INTO PATIENT (PATIENT_ID, EGN, NAME, BORN_DATE, SEX) VALUES (60, '0000000060', 'ЕЛЕНА', ?, ?)",
                    {bornValue, sex});
    }
    // Adds one examination and returns its key, read back through RETURNING because referral()
    // needs it. Names from extra go into the SQL text and their values are bound, so columns,
    // marks and values must grow in step.
    int sheet(int lead, const QDate& date, const QVariant& number, const QVariantMap& extra = {})
    {
        QString columns = QStringLiteral("AMBULLIST_ID, PATIENT_ID, LEAD_MKB, OBSERV_DATA, AMBULATLIST_NUM");
        QString marks = QStringLiteral("0, 60, ?, ?, ?");
        QVariantList values{lead, date, number};
        for (auto it = extra.cbegin(); it != extra.cend(); ++it) {
            columns += QStringLiteral(", ") + it.key();
            marks += QStringLiteral(", ?");
            values << it.value();
        }
        return execute(QStringLiteral("INSERT INTO AMBULATLIST (%1) VALUES (%2) RETURNING AMBULLIST_ID").arg(columns, marks),
                       values)
            .toInt();
    }
    // The slot picks a numbered pair of columns: slot 4 writes OBSERV_ID4 and OBS_SUB_CODE4, since
    // arg() replaces both %1 marks. The group is the row id from CODEOBSERVPACKET, not the
    // two-digit code.
    void referral(int sheetId, int slot, int group, const char* code)
    {
        execute(QStringLiteral("INSERT INTO MEDNAPRAVL (NAP_ID, PATIENT_ID, AMBLIST_ID, OBSERV_ID%1, OBS_SUB_CODE%1) "
                               "VALUES (?, 60, ?, ?, ?)")
                    .arg(slot),
                {++napId, sheetId, group, QString::fromUtf8(code)});
    }
    CheckView check(int lead) { return readCheck(dm.SanvoroDB, 60, lead, today); }

    // A fixed day keeps the ages and the current-year label independent of the clock.
    const QDate today{2024, 6, 20};
    int napId = 0;
};

TEST_F(ProfCheckTest, AdultWomanTestsAssignedOrNotAndTheCurrentYearLabel)
{
    person(QDate(1964, 3, 5), QStringLiteral("Ж"));  // 60
    // Her limit for mammography is 1 January 2014, in the year she turns 50, so this referral of
    // 2015 counts while the cholesterol of 2009 does not.
    const int at51 = sheet(31, {2015, 4, 1}, 501, {{"DISP_OBS", 1}});
    referral(at51, 4, 2, "03");                         // mammography at 51
    const int before = sheet(31, {2009, 5, 5}, 400);  // cholesterol before 50: does not count
    referral(before, 1, 1, "19");
    // Both sheets have Z00.2 as main diagnosis although the check runs for Z00.0, so referrals
    // count from other examinations too. The limit is 1 January 2010, the year of 46, so 2011 and
    // 2020 both qualify, and slots 2 and 6 are both searched.
    const int blood1 = sheet(32, {2011, 1, 3}, 450, {{"PROFILAKT_OBS", 1}});
    const int blood2 = sheet(32, {2020, 1, 3}, 460);
    referral(blood1, 2, 1, "01");
    referral(blood2, 6, 1, "01");
    // The last day of the previous year: too early to be listed or to hide the label on 20 June
    // 2024.
    sheet(31, {2023, 12, 31}, 600);

    CheckView v = check(31);
    EXPECT_EQ(v.stop, CheckView::Stop::None);
    EXPECT_EQ(v.birthDate, QStringLiteral("05.03.1964"));
    EXPECT_EQ(v.age, QStringLiteral("60 г."));
    EXPECT_EQ(v.perYear, QStringLiteral("1"));
    EXPECT_EQ(v.memo.size(), 7);
    EXPECT_TRUE(v.examinations.isEmpty());
    EXPECT_TRUE(v.noExaminationThisYear);
    // In order: blood count (46 to 64), cholesterol, triglycerides (disabled: nowhere), mammography.
    EXPECT_EQ(v.testsStandard, (QStringList{QStringLiteral("ПКК  -   Веднъж на 5 години"),
                                            QStringLiteral("Холестерол  -   Веднъж на 5 години"),
                                            QStringLiteral("Мамография  -   Веднъж на 2 години")}));
    ASSERT_EQ(v.testsDone.size(), 3u);  // the blood count from two examinations, the mammography at 51
    EXPECT_EQ(v.testsDone[0].text, QStringLiteral("ПКК - извършено ..."));
    EXPECT_EQ(v.testsDone[0].children, (QStringList{QStringLiteral("на дата 03.01.2011"), QStringLiteral("с амб. лист N: 450"),
                                                    QStringLiteral("вид на прегледа - профилактичен")}));
    EXPECT_EQ(v.testsDone[1].children.first(), QStringLiteral("на дата 03.01.2020"));
    EXPECT_EQ(v.testsDone[2].text, QStringLiteral("Мамография - извършено ..."));
    // The cholesterol referral of 2009 exists but lies before the limit, so the test is reported
    // as not done. Triglycerides have no referral either, yet being disabled they get no line
    // here.
    EXPECT_EQ(v.testsMissing, QStringList{QStringLiteral("Холестерол - не е извършено!")});
    EXPECT_TRUE(v.immunStandard.isEmpty());

    // One examination this year lists it and hides the label; even without a number it hides it.
    sheet(31, {2024, 2, 1}, QVariant());
    v = check(31);
    EXPECT_TRUE(v.examinations.isEmpty());
    EXPECT_FALSE(v.noExaminationThisYear);
    sheet(31, {2024, 3, 1}, 700);
    // The sheet of 1 February without a number still does not appear: a number is needed to be
    // listed, but not to hide the label.
    EXPECT_EQ(check(31).examinations, QStringList{QStringLiteral("Дата на прегледа: 01.03.2024  Номер на амб. лист 700")});
}

TEST_F(ProfCheckTest, ChildrenImmunisationsAndExaminationsAfterTheBirthday)
{
    person(QDate(2020, 2, 29), QStringLiteral("М"));  // 4, born on a leap day
    sheet(32, {2022, 3, 1}, 10);                       // the second birthday stands for 1 March: not later
    sheet(32, {2022, 3, 2}, 11);
    // Immunisation 3 is put into IMMUNTYPE_ID1, IMMUNTYPE_ID3 and IMMUNTYPE_ID on three sheets and
    // is found. Immunisation 1 is only in IMMUNTYPE_ID2, the slot that is not searched, so Ре-ДТК
    // ends up in the missing list.
    sheet(32, {2023, 9, 9}, 12, {{"IMMUNTYPE_ID1", 3}});
    sheet(32, {2024, 1, 9}, 13, {{"IMMUNTYPE_ID3", 3}, {"IMMUNTYPE_ID2", 1}});
    sheet(32, {2024, 2, 9}, 14, {{"IMMUNTYPE_ID", 3}});

    const CheckView v = check(32);
    EXPECT_EQ(v.age, QStringLiteral("4 г."));
    EXPECT_EQ(v.perYear, QStringLiteral("2"));
    EXPECT_EQ(v.memo.size(), 5);
    EXPECT_EQ(v.examinations.size(), 4);
    EXPECT_TRUE(v.examinations.first().endsWith(QStringLiteral("лист 11")));
    EXPECT_FALSE(v.noExaminationThisYear);  // not used by this band
    EXPECT_EQ(v.testsMissing, (QStringList{QStringLiteral("ПКК - не е извършено!"), QStringLiteral("СУЕ - не е извършено!")}));
    EXPECT_EQ(v.immunStandard.size(), 3);
    // Found at three examinations: one node from the first row; the Mantoux slot is not searched.
    ASSERT_EQ(v.immunDone.size(), 1u);
    EXPECT_EQ(v.immunDone[0].text, QStringLiteral("Ре-ХИБ - извършен") + QLatin1String("a ..."));
    EXPECT_EQ(v.immunDone[0].children,
              (QStringList{QStringLiteral("на дата 09.09.2023"), QStringLiteral("с амб. лист N: 12")}));
    EXPECT_EQ(v.immunMissing, (QStringList{QStringLiteral("Ре-ДТК - не е извършена"), QStringLiteral("БЦЖ 7 - не е извършена")}));
}

TEST_F(ProfCheckTest, MismatchNoBandAndMissingPersonalData)
{
    person(QDate(2015, 1, 1), QStringLiteral("M"));  // 9
    sheet(32, {2024, 1, 5}, 20);
    CheckView v = check(32);
    EXPECT_EQ(v.memo, QStringList{QStringLiteral("Z00.2 е код който се ползва за деца от 2 до 7 годишна възраст. "
                                                 "Детето е на : 9")});
    // A mismatch leaves the rest empty: the examination of this January has the same main
    // diagnosis and still is not listed.
    EXPECT_TRUE(v.perYear.isEmpty() && v.examinations.isEmpty() && v.testsStandard.isEmpty());
    v = check(33);  // "Z00" alone: the header only
    EXPECT_EQ(v.age, QStringLiteral("9 г."));
    EXPECT_TRUE(v.memo.isEmpty() && v.perYear.isEmpty());
    // The Z00.3 band keeps the label unless a listed examination lies in this year.
    sheet(35, {2023, 5, 5}, 21);
    v = check(35);
    EXPECT_EQ(v.examinations.size(), 1);
    EXPECT_TRUE(v.noExaminationThisYear);
    // Without a number the sheet is not listed, and this band looks at listed ones, so the label
    // stays; for adults the same kind of sheet hides it.
    sheet(35, {2024, 5, 5}, QVariant());
    EXPECT_TRUE(check(35).noExaminationThisYear);

    // 365 days make a year: with 29 February lived, one year old a day before the first birthday.
    person(QDate(2023, 6, 22), QStringLiteral("Ж"));
    // From 22 June 2023 to 20 June 2024 there are 364 days, which gives age 0 and twelve
    // examinations a year. Born one day earlier, the child has 365 days and moves to the one-year
    // band with four, though the birthday is tomorrow.
    EXPECT_EQ(check(34).perYear, QStringLiteral("12"));
    person(QDate(2023, 6, 21), QStringLiteral("Ж"));
    const CheckView oneYear = check(34);
    EXPECT_EQ(oneYear.perYear, QStringLiteral("4"));
    EXPECT_EQ(oneYear.memo.first(), QString());  // the one-year-olds' list begins with an empty line

    person(QDate(), QStringLiteral("Ж"));
    EXPECT_EQ(check(31).stop, CheckView::Stop::NoBirthDate);
    person(QDate(), QVariant());
    EXPECT_EQ(check(31).stop, CheckView::Stop::NoBirthDate);  // the birth date is tested first
    person(QDate(1980, 1, 1), QVariant());
    EXPECT_EQ(check(31).stop, CheckView::Stop::NoSex);
    // The person still has no sex at this point, yet the answer is NoCode: the diagnosis is tested
    // before the sex.
    EXPECT_EQ(check(999).stop, CheckView::Stop::NoCode);
}

}  // namespace
