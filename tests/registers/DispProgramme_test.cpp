// The dispensary programme: programme lines and their items, the dispensary year and the day from which a required
// activity counts, the limit of DispControl.txt, and the control window's filling on a small practice (the open
// entry, the file of the age group, the doctor's speciality, tests, consultations and highly specialised
// activities done or missing).
#include <gtest/gtest.h>

#include "RegisterFixture.h"
#include "registers/DispProgramme.h"

using namespace quorvel;
using namespace quorvel::test;
using namespace quorvel::dispprogramme;

namespace {

TEST(DispProgrammeLine, FieldsAndItems)
{
    const ProgrammeLine p = parseLine(QStringLiteral(
        "I10;E11\t05\t-1\t4\tЕКГ, очни дъна\t01.01/1;01.1.9/0.5\t08/1/\t04.01/0.5;05.02/2;\tдевето поле"));
    EXPECT_EQ(p.diagnosis, QStringLiteral("I10;E11"));
    EXPECT_EQ(p.speciality, QStringLiteral("05"));
    EXPECT_EQ(p.length, QStringLiteral("-1"));
    EXPECT_EQ(p.perYear, QStringLiteral("4"));
    EXPECT_EQ(p.activities, QStringLiteral("ЕКГ, очни дъна"));
    ASSERT_EQ(p.tests.size(), 2u);  // the last item without ";"
    EXPECT_EQ(p.tests[1].code, QStringLiteral("01.1.9"));
    EXPECT_EQ(p.tests[1].frequency, QStringLiteral("0.5"));
    EXPECT_EQ(splitTestCode(p.tests[1].code), std::make_pair(QStringLiteral("01"), QStringLiteral("19")));
    ASSERT_EQ(p.consultations.size(), 1u);
    EXPECT_EQ(p.consultations[0].frequency, QStringLiteral("1"));  // a further "/" is dropped
    ASSERT_EQ(p.highSpecialised.size(), 2u);  // a closing ";" makes no empty item; the ninth field is not read
    EXPECT_EQ(p.highSpecialised[1].code, QStringLiteral("05.02"));

    const ProgrammeLine shortLine = parseLine(QStringLiteral("J45\t01"));
    EXPECT_TRUE(shortLine.tests.empty());
    EXPECT_TRUE(shortLine.activities.isEmpty());
    EXPECT_EQ(splitTestCode(QStringLiteral("0119")), std::make_pair(QStringLiteral("0119"), QString()));
    EXPECT_EQ(diagnosisText(QStringLiteral("I10"), QStringLiteral("E11")), QStringLiteral("I10;E11"));
    EXPECT_EQ(diagnosisText(QStringLiteral("I10"), QString()), QStringLiteral("I10"));
    EXPECT_EQ(specialityText(5), QStringLiteral("05"));
    EXPECT_EQ(specialityText(25), QStringLiteral("25"));
}

TEST(DispProgrammePeriods, DispensaryYearAndPeriodStarts)
{
    const QDate march(2005, 3, 15);
    struct YearCase {
        QDate today;
        int year;
    };
    for (const YearCase& c : {YearCase{{2007, 3, 1}, 2006}, YearCase{{2007, 3, 31}, 2006}, YearCase{{2007, 4, 1}, 2007},
                              YearCase{{2007, 1, 10}, 2006}, YearCase{{2007, 12, 31}, 2007}}) {
        SCOPED_TRACE(c.today.toString(Qt::ISODate).toStdString());
        EXPECT_EQ(dispensaryYear(march, c.today), c.year);
    }
    struct StartCase {
        const char* frequency;
        QDate yearly, high;
    };
    const StartCase starts[] = {
        {"0.5", {2006, 1, 1}, {2006, 3, 15}}, {"0.33", {2005, 1, 1}, {2006, 3, 15}}, {"2", {2007, 1, 1}, {2007, 3, 15}},
        {"1", {2007, 1, 1}, {2007, 3, 15}},   {"0,5", {2006, 1, 1}, {2006, 3, 15}},
        // No positive number: the dispensary year from its first day, for both kinds.
        {"0", {2007, 1, 1}, {2007, 1, 1}},    {"", {2007, 1, 1}, {2007, 1, 1}},     {"веднъж", {2007, 1, 1}, {2007, 1, 1}},
        {"-1", {2007, 1, 1}, {2007, 1, 1}},
    };
    for (const StartCase& c : starts) {
        SCOPED_TRACE(c.frequency);
        EXPECT_EQ(yearlyStart(QString::fromUtf8(c.frequency), 2007), c.yearly);
        EXPECT_EQ(highSpecialisedStart(QString::fromUtf8(c.frequency), 2007, march), c.high);
    }
    // A begin day of 29 February in a common year stands for 1 March.
    EXPECT_EQ(highSpecialisedStart(QStringLiteral("1"), 2007, QDate(2004, 2, 29)), QDate(2007, 3, 1));
    EXPECT_EQ(highSpecialisedStart(QStringLiteral("1"), 2008, QDate(2004, 2, 29)), QDate(2008, 2, 29));

    // Whole blocks of 365 days: the adults' file a few days before the 18th birthday, one per leap day lived.
    const QDate born(2000, 1, 1);
    EXPECT_EQ(ageByDays(born, born.addDays(18 * 365)), 18);
    EXPECT_EQ(ageByDays(born, born.addDays(18 * 365 - 1)), 17);
    EXPECT_LT(born.addDays(18 * 365), QDate(2018, 1, 1));
}

TEST(DispProgrammeLimit, WarningAroundTheMaximum)
{
    const QStringList lines{QStringLiteral("I10\tхипертония\t4"), QStringLiteral("E11\t\tмного"),
                            QStringLiteral("J45\tx\t2\tпо-нататък"), QStringLiteral("I10\tx\t10")};
    struct Case {
        const char* code;
        int rows;
        bool warn;
    };
    const Case cases[] = {
        {"I10", 4, true},  {"I10", 3, false}, {"I10", 9, true},  // the first line of a code decides
        {"J45", 2, true},  {"J45", 1, false}, {"E11", 50, false},  // not a whole number: no warning
        {"K29", 50, false}, {"", 50, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.code) + " " + std::to_string(c.rows));
        EXPECT_EQ(overLimit(lines, QString::fromUtf8(c.code), c.rows), c.warn);
    }
    EXPECT_FALSE(overLimit(std::nullopt, QStringLiteral("I10"), 50));
}

// A patient with an open entry for hypertension, test and consultation codes and a few sheets and referrals.
class DispControlTest : public RegisterTest {
protected:
    void SetUp() override
    {
        RegisterTest::SetUp();
        execute("INSERT INTO PATIENT (PATIENT_ID, EGN, NAME, FAMILI_NAME, BORN_DATE, SEX) VALUES (50, '6001011234', "
                "'ИВАН', 'ИВАНОВ', ?, 'М')",
                {QDate(1960, 1, 1)});
        execute("INSERT INTO MKB_CODE (MKB_ID, MKB_CODE, ACTIVE_MKB) VALUES (21, 'I10', 'Д')");
        execute("INSERT INTO MKB_CODE (MKB_ID, MKB_CODE, ACTIVE_MKB) VALUES (22, 'E11', 'Д')");
        execute("INSERT INTO CODEOBSERVPACKET (OBSERV_ID, OBSERV_CODE, OBSERV_NAME, ENABLED_YN) VALUES (1, '01', "
                "'Хематология', 'Д')");
        execute("INSERT INTO SUB_OBS_CODE (SUB_ID, OBS_ID, OBS_SUB_CODE, OBS_NAME, ENABLED_YN) VALUES (1, 1, '01', "
                "'ПКК', 'Д')");
        execute("INSERT INTO SUB_OBS_CODE (SUB_ID, OBS_ID, OBS_SUB_CODE, OBS_NAME, ENABLED_YN) VALUES (2, 1, '19', "
                "'Холестерол', 'Д')");
        execute("INSERT INTO SUB_OBS_CODE (SUB_ID, OBS_ID, OBS_SUB_CODE, OBS_NAME, ENABLED_YN) VALUES (3, 1, '21', "
                "'Триглицериди', 'Н')");
        execute("INSERT INTO CODEDOCTORS (DOCT_ID, DOCT_CODE, DOCTSPEC_NAME) VALUES (1, '08', 'Кардиология')");
        execute("INSERT INTO CODEDOCTORS (DOCT_ID, DOCT_CODE, DOCTSPEC_NAME) VALUES (2, '15', 'Очни болести')");
        execute("INSERT INTO VSD_CODE (VSD_ID, VSD_OBS_CODE, VSD_NAME) VALUES (1, '04.01', 'Ехокардиография')");
        entry(50, 21, 1, QDate(2005, 3, 15));
    }
    int sheet(const QDate& date, int number, const QVariantMap& extra = {})
    {
        QString columns = QStringLiteral("AMBULLIST_ID, PATIENT_ID, LEAD_MKB, OBSERV_DATA, AMBULATLIST_NUM");
        QString marks = QStringLiteral("0, 50, 21, ?, ?");
        QVariantList values{date, number};
        for (auto it = extra.cbegin(); it != extra.cend(); ++it) {
            columns += QStringLiteral(", ") + it.key();
            marks += QStringLiteral(", ?");
            values << it.value();
        }
        return execute(QStringLiteral("INSERT INTO AMBULATLIST (%1) VALUES (%2) RETURNING AMBULLIST_ID").arg(columns, marks),
                       values)
            .toInt();
    }
    void testReferral(int sheetId, int slot, const char* code)
    {
        execute(QStringLiteral("INSERT INTO MEDNAPRAVL (NAP_ID, PATIENT_ID, AMBLIST_ID, OBSERV_ID%1, OBS_SUB_CODE%1) "
                               "VALUES (?, 50, ?, 1, ?)")
                    .arg(slot),
                {++napId, sheetId, QString::fromUtf8(code)});
    }
    ControlView read(const QStringList& adults, int lead = 21, int second = -1, int speciality = 5)
    {
        return readControl(dm.SanvoroDB, Programmes{QStringList{}, adults}, 50, lead, second, today, speciality);
    }
    static QStringList titles(const std::vector<DoneNode>& nodes)
    {
        QStringList out;
        for (const DoneNode& n : nodes) out << n.text;
        return out;
    }

    const QDate today{2007, 6, 20};  // dispensary year 2007 for an entry begun in March
    int napId = 0;
};

TEST_F(DispControlTest, FillsTheProgrammeLineOfTheDiagnosisAndSpeciality)
{
    const int jan = sheet({2007, 1, 10}, 101, {{"DISP_OBS", 1}, {"SIMP_NUM_2", "08"}});
    const int older = sheet({2006, 5, 2}, 90, {{"PROFILAKT_OBS", 1}, {"KONSULT_OBS", 1}});
    const int tooOld = sheet({2005, 12, 30}, 80);
    sheet({2007, 2, 11}, 102, {{"DISP_OBS", 1}, {"SIMP_NUM_3", "15"}});  // a highly specialised slot: no consultation
    testReferral(jan, 3, "01");
    testReferral(older, 6, "19");
    testReferral(tooOld, 1, "19");
    const int vsd = execute("INSERT INTO NAP_TO_VSD (VSD_NAP_ID, OBS_VSDCODE) VALUES (0, '04.01') RETURNING VSD_NAP_ID").toInt();
    sheet({2006, 4, 1}, 95, {{"VSD_NAP2_ID", vsd}});
    sheet({2006, 3, 14}, 94, {{"VSD_NAP1_ID", vsd}});  // a day before the period

    const ControlView v = read({
        QStringLiteral("I10\t5\t12\t9\tдруга специалност"),
        QStringLiteral("I10\t05\t-1\t4\tЕКГ\t01.01/1;01.19/0.5;01.21/1;02.01/1\t08/1;15/2;99/1\t04.01/0.5"),
    });
    EXPECT_EQ(v.beginDate, QStringLiteral("15.03.2005"));
    EXPECT_EQ(v.perYear, QStringLiteral("4"));
    EXPECT_EQ(v.length, QStringLiteral(" до живот/оздравяване/"));
    EXPECT_EQ(v.memo, QStringList{QStringLiteral("ЕКГ")});
    EXPECT_EQ(v.examinationsFrom, QStringLiteral("01.01.2007"));
    EXPECT_EQ(v.examinations, (QStringList{QStringLiteral("Дата на прегледа: 10.01.2007  Номер на амб. лист 101"),
                                           QStringLiteral("Дата на прегледа: 11.02.2007  Номер на амб. лист 102")}));
    // A disabled test and a code the lists lack stand nowhere.
    EXPECT_EQ(v.testsStandard, (QStringList{QStringLiteral("ПКК  -   1"), QStringLiteral("Холестерол  -   0.5")}));
    EXPECT_EQ(titles(v.testsDone),
              (QStringList{QStringLiteral("ПКК - извършено ..."), QStringLiteral("Холестерол - извършено ...")}));
    EXPECT_EQ(v.testsDone[1].children, (QStringList{QStringLiteral("на дата 02.05.2006"),
                                                    QStringLiteral("с амб. лист N: 90"),
                                                    QStringLiteral("вид на прегледа - консултативен"),
                                                    QStringLiteral("вид на прегледа - профилактичен")}));
    EXPECT_EQ(v.testsDone[0].children.last(), QStringLiteral("вид на прегледа - диспансерен"));
    EXPECT_TRUE(v.testsMissing.isEmpty());
    EXPECT_EQ(v.testsFrom, QStringLiteral("01.01.2006"));
    EXPECT_EQ(v.consultStandard, (QStringList{QStringLiteral("Кардиология  -   1"), QStringLiteral("Очни болести  -   2")}));
    EXPECT_EQ(titles(v.consultDone), QStringList{QStringLiteral("консулт с Кардиология - назначен ...")});
    EXPECT_EQ(v.consultMissing, QStringList{QStringLiteral("консулт с Очни болести - не е извършен!")});
    EXPECT_EQ(v.consultFrom, QStringLiteral("01.01.2007"));
    EXPECT_EQ(v.highStandard, QStringList{QStringLiteral("Ехокардиография  -   0.5")});
    EXPECT_EQ(v.highFrom, QStringLiteral("15.03.2006"));
    ASSERT_EQ(v.highDone.size(), 1u);
    EXPECT_EQ(v.highDone[0].children.mid(0, 2),
              (QStringList{QStringLiteral("на дата 01.04.2006"), QStringLiteral("с амб. лист N: 95")}));
    EXPECT_TRUE(v.highMissing.isEmpty());
}

TEST_F(DispControlTest, WhatMakesTheWindowStayEmptyOrShowTheMemoLine)
{
    const QStringList line{QStringLiteral("I10\t05\t12\t4\tЕКГ\t01.01/1")};
    const QStringList both{QStringLiteral("I10;E11\t05\t12\t2\tдвете\t01.01/1")};
    // A missing programme file: nothing at all.
    const ControlView none = readControl(dm.SanvoroDB, Programmes{std::nullopt, line}, 50, 21, -1, today, 5);
    EXPECT_TRUE(none.memo.isEmpty() && none.beginDate.isEmpty() && none.testsStandard.isEmpty());
    // Another speciality: the tabs stay empty.
    EXPECT_TRUE(read(line, 21, -1, 8).testsStandard.isEmpty());
    // A second lead diagnosis: the entry holding both codes and the line naming both.
    EXPECT_EQ(read(line, 21, 22).memo, QStringList{kNotRegistered});
    entry(50, 21, 2, QDate(2006, 9, 1), {}, {}, 22);
    const ControlView second = read(both + line, 21, 22);
    EXPECT_EQ(second.beginDate, QStringLiteral("01.09.2006"));
    EXPECT_EQ(second.memo, QStringList{QStringLiteral("двете")});
    EXPECT_EQ(second.testsFrom, QStringLiteral("01.01.2006"));  // entry of September: dispensary year 2006
    // An ended entry is no open entry.
    execute("UPDATE DISP_PATIENTS SET ENDDATE = ? WHERE MKB_ID2 IS NULL", {QDate(2006, 1, 1)});
    EXPECT_EQ(read(line).memo, QStringList{kNotRegistered});
    // Under 18 the children's file is read.
    execute("UPDATE DISP_PATIENTS SET ENDDATE = NULL");
    execute("UPDATE PATIENT SET BORN_DATE = ? WHERE PATIENT_ID = 50", {today.addDays(-18 * 365 + 1)});
    EXPECT_TRUE(read(line).memo.isEmpty());
    const ControlView child = readControl(dm.SanvoroDB, Programmes{line, QStringList{}}, 50, 21, -1, today, 5);
    EXPECT_EQ(child.memo, QStringList{QStringLiteral("ЕКГ")});
    // Without a birth date: the begin date only.
    execute("UPDATE PATIENT SET BORN_DATE = NULL WHERE PATIENT_ID = 50");
    const ControlView noBirth = read(line);
    EXPECT_EQ(noBirth.beginDate, QStringLiteral("15.03.2005"));
    EXPECT_TRUE(noBirth.memo.isEmpty() && noBirth.testsStandard.isEmpty());
}

TEST_F(DispControlTest, CodesLongerThanTheirColumnsMatchNothing)
{
    // Hand-written files may hold anything; a code no column can hold is passed over without an error.
    const ControlView v = read({QStringLiteral("I10\t05\t12\t4\tx\t01.0123456789012/1\t123/1\t04.0123456789/1")});
    EXPECT_TRUE(v.testsStandard.isEmpty());
    EXPECT_TRUE(v.consultStandard.isEmpty());
    EXPECT_TRUE(v.highStandard.isEmpty());
}

}  // namespace
