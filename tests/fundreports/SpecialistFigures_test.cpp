// The month's figures of a specialist's statement over small practices: a paediatrician, a surgeon, a
// physiotherapist and a doctor without a speciality row, each case a few sheets and the cells they must change.

#include <QDate>
#include <QVariantMap>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "fixtures/EdgePatients.h"
#include "fixtures/FormerPatients.h"
#include "fixtures/RecordReads.h"
#include "fundreports/ReportFixture.h"
#include "fundreports/SpecialistFigures.h"
#include "fundreports/SpecialistStatement.h"
#include "platform/text/Age.h"

namespace quorvel::test {
namespace {

using fundreports::SpecialistCounts;
using fundreports::SpecialistFigures;
using fundreports::SpecialistPeriod;

// Runs the monthly count against a test database and checks the resulting figures cell by cell.
// The fixture seeds specialities, doctors and procedures before each test; a test then adds
// patients and sheets, calls run() for one doctor and period, and reads the counts directly or
// through flat(), which gathers them in one map. Tests that loop over cases call clear() between
// them, because sheets left from one case would count in the next. The enumerators are doctor ids
// and must match the rows SetUp inserts.
enum Doctor { Paediatrician = 4, Surgeon = 5, Physiotherapist = 6, NoSpeciality = 7 };

// Every figure under one name: "g1.2" row 2 of the payment kinds, "g3.1" the financial report, "sm.3" / "sq.3"
// the referral standards of the month and the quarter, "mm.12" / "mq.12" laboratory sums in stotinki, "fee".
std::map<std::string, qint64> flat(const SpecialistCounts& c)
{
    // The highly specialised rows and the list of procedures beyond them are left out of the map,
    // so a test that compares maps says nothing about them; they have a test of their own.
    std::map<std::string, qint64> out;
    for (const auto& [r, n] : c.grid1) out["g1." + std::to_string(r)] = n;
    for (const auto& [r, n] : c.grid3) out["g3." + std::to_string(r)] = n;
    for (const auto& [r, n] : c.standardsMonth) out["sm." + std::to_string(r)] = n;
    for (const auto& [r, n] : c.standardsQuarter) out["sq." + std::to_string(r)] = n;
    // The multiplication by 100 happens in Decimal, before truncation, so 24.68 becomes exactly
    // 2468. Through a double, a product just under the whole number would lose a stotinka.
    const auto stotinki = [](const fundreports::Decimal& d) { return d.times(fundreports::Decimal::fromInteger(100))->truncated(); };
    for (const auto& [r, n] : c.moneyMonth) out["mm." + std::to_string(r)] = stotinki(n);
    for (const auto& [r, n] : c.moneyQuarter) out["mq." + std::to_string(r)] = stotinki(n);
    out["fee"] = c.feeCount;
    return out;
}

const QString kFirst = QStringLiteral("първичен");
const QString kSecond = QStringLiteral("вторичен");

QVariantMap consultation(const QString& kind)
{
    // The flags are written as explicit zeros; cases about missing flags overwrite them with
    // nulls. The kind goes into the ambulatory column, so a home consultation must null that one
    // and fill DOM_OBS_SUB.
    return {{"AMB_OBS_SUB", kind}, {"KONSULT_OBS", 1}, {"DISP_OBS", 0}, {"PROFILAKT_OBS", 0}, {"PAY_OBSERV", 0}};
}

// Values in more win over those in m, and a null there replaces a value too. The map is taken by
// copy, so calls can be nested without changing the caller's map.
QVariantMap with(QVariantMap m, const QVariantMap& more)
{
    for (auto it = more.begin(); it != more.end(); ++it) m[it.key()] = it.value();
    return m;
}

class SpecialistFiguresTest : public ReportTest {
protected:
    void SetUp() override
    {
        // An override hides the base version, so it has to be called explicitly.
        ReportTest::SetUp();
        // The three speciality rows use the same number as id and as code, so the SIMP_ID given to
        // a doctor below can be read as the speciality code.
        execute("INSERT INTO CODEDOCTORS (DOCT_ID, DOCT_CODE) VALUES (17, '17')");
        execute("INSERT INTO CODEDOCTORS (DOCT_ID, DOCT_CODE) VALUES (25, '25')");
        execute("INSERT INTO CODEDOCTORS (DOCT_ID, DOCT_CODE) VALUES (23, '23')");
        seedDoctor();
        // Doctor 7 gets a null SIMP_ID and so has no speciality row to join to; any figure that
        // depends on the speciality must cope with that.
        for (auto [id, speciality] : {std::pair{4, QVariant(17)}, {5, QVariant(25)}, {6, QVariant(23)}, {7, QVariant()}})
            insert("DOCTORS", {{"PROFF_ID", id}}, {{"SIMP_ID", speciality}, {"FIRST_NAME", QStringLiteral("Д")}});
        // Surgical, surgical without the highly specialised flag, a consultation code, a plain procedure, and
        // physiotherapy of both groups and of neither.
        const struct {
            // The ids are what the sheets' C_SIMP slots refer to. Procedure 3 carries the surgical
            // flag like 1 and 2, yet the surgeon's case expects nothing from it, because of its
            // consultation code.
            int id;
            const char* code;
            QVariant surgical, vsd;
        } procs[] = {{1, "01.01", 1, 0}, {2, "01.02", 1, QVariant()}, {3, "89.03", 1, 0}, {4, "02.01", 0, 0},
                     {5, "93.39", 0, 0}, {6, "93.11", 0, 0},          {7, "93.35", 0, 0}};
        for (const auto& p : procs)
            insert("CODEPROCEDURE", {{"PROCEDURE_ID", p.id}},
                   {{"PROCEDURE_CODE", QString::fromLatin1(p.code)}, {"PROCEDURE_NAME", QStringLiteral("Процедура")},
                    {"SURGERPROCED", p.surgical}, {"VSD", p.vsd}});
    }

    int patient(const QDate& born, const QVariantMap& more = {})
    {
        // The id, padded with zeros to ten digits, doubles as a unique EGN: patient 42 gets
        // 0000000042. The counter is not reset when a test empties PATIENT, so ids do not repeat
        // within a test. Without overrides the patient is an active, insured woman, which the fee
        // cases rely on.
        const int id = ++lastPatient;
        insert("PATIENT", {{"PATIENT_ID", id}, {"EGN", QStringLiteral("%1").arg(id, 10, 10, QLatin1Char('0'))}},
               with({{"BORN_DATE", born}, {"PAT_ACTIV", 1}, {"ZOSL", 1}, {"SEX", QStringLiteral("Ж")}}, more));
        return id;
    }

    // Empties the sheets and what they refer to, but keeps the seeded doctors and procedures.
    // PATIENT is kept as well, so a test that counts registrations must empty it itself.
    void clear()
    {
        for (const char* t : {"AMBULATLIST", "MEDNAPRAVL", "NAP_TO_SIMP", "NAP_TO_VSD", "DISP_PATIENTS", "CUT_TALON_LKK"})
            execute(QStringLiteral("DELETE FROM %1").arg(QLatin1String(t)));
    }

    SpecialistCounts run(Doctor doctor, const SpecialistPeriod& p = kFebruary)
    {
        // The doctor without a speciality row is passed 17, just like the paediatrician. Still,
        // the same two young patients fall on rows 2 and 3 for one and both on row 2 for the
        // other, so the child split cannot rest on this argument alone.
        return SpecialistFigures(dm.SanvoroDB).count(p, doctor, doctor == Physiotherapist ? 23 : doctor == Surgeon ? 25 : 17);
    }

    // The first pair of dates is the month, the second the quarter so far. A January sheet
    // therefore counts in the quarter's figures only, and the leap year makes 29 February the last
    // day counted.
    static inline const SpecialistPeriod kFebruary{QDate(2024, 2, 1), QDate(2024, 2, 29), QDate(2024, 1, 1),
                                                   QDate(2024, 2, 29)};
};

TEST(SpecialistBounds, ChildAndAdultBoundsAndPrefixes)
{
    // The bound is the period's end moved back by whole years, on the same day of the month where
    // that exists. From 29 February 2012, 14 years back is 28 February 1998, since 1998 has no
    // 29th; from 29 February 2024, 16 years back stays on the 29th, as 2008 is a leap year.
    struct {
        QDate end;
        int years;
        QDate bound;
    } cases[] = {{QDate(2012, 2, 29), 14, QDate(1998, 2, 28)}, {QDate(2012, 2, 29), 18, QDate(1994, 2, 28)},
                 {QDate(2012, 3, 31), 14, QDate(1998, 3, 31)}, {QDate(2024, 2, 29), 16, QDate(2008, 2, 29)},
                 {QDate(2024, 4, 30), 14, QDate(2010, 4, 30)}};
    for (const auto& c : cases) EXPECT_EQ(SpecialistFigures::birthBound(c.end, c.years), c.bound) << c.end.toString().toStdString();
    for (const char* p : {"17", "33", "39", "50", "54"}) EXPECT_TRUE(SpecialistFigures::paediatric(QString::fromLatin1(p)));
    for (const char* p : {"37", "55", "25", ""}) EXPECT_FALSE(SpecialistFigures::paediatric(QString::fromLatin1(p)));
    EXPECT_TRUE(SpecialistFigures::surgical(QStringLiteral("13")));
    EXPECT_FALSE(SpecialistFigures::surgical(QStringLiteral("23")));
}

TEST_F(SpecialistFiguresTest, EachCaseChangesItsCells)
{
    using Cells = std::map<std::string, qint64>;
    struct Sheet {
        QDate born;
        QDate date;
        QVariantMap columns;
        QVariantMap patient = {};
    };
    // For the period ending 29 February 2024 the bound of 14 years is 28 February 2010. Someone
    // born on it is already counted as an adult, on row 2, and someone born a day later as a
    // child, on row 3.
    const QDate child(2010, 3, 1), atBound(2010, 2, 28), adult(1980, 5, 5);
    // The last day of February is inside the period and 1 March is just outside; the January date
    // falls in the quarter but not in the month.
    const QDate day(2024, 2, 15), lastDay(2024, 2, 29), january(2024, 1, 20), march(2024, 3, 1);
    struct Case {
        const char* name;
        Doctor doctor;
        std::vector<Sheet> sheets;
        // Only the cells that differ from zero are listed; the loop below demands zero everywhere
        // else.
        Cells cells;
        std::function<void()> setup = {};
    };
    // Procedures are counted apart from the consultation they belong to. Two primary consultations
    // with two surgical procedures give 2 on row 4, 2 + 2 = 4 on financial row 1 and 2 - 2 = 0 on
    // row 2. The same procedure in two slots of one sheet counts once, so one consultation with it
    // gives 1 + 1 = 2. Paid sheets reach rows 48 to 50 and leave the financial rows alone. In
    // these cases financial row 8 is the sum of rows 1 to 5, for example 1 + 2 + 3 = 6.
    const std::vector<Case> cases = {
        {"nothing in the period", NoSpeciality, {{adult, march, consultation(kFirst)}}, {}},
        {"child one day after the bound on the leap day, and one born on it", Paediatrician,
         {{child, lastDay, consultation(kFirst)}, {atBound, lastDay, consultation(kFirst)}},
         {{"g1.2", 1}, {"g1.3", 1}, {"g3.1", 2}, {"g3.8", 2}}},
        {"the same without a speciality row", NoSpeciality,
         {{child, lastDay, consultation(kFirst)}, {atBound, lastDay, consultation(kFirst)}},
         {{"g1.2", 2}, {"g3.1", 2}, {"g3.8", 2}}},
        {"secondary child consultation", Paediatrician,
         {{child, day, consultation(kSecond)}, {adult, day, with(consultation(kSecond), {{"AMB_OBS_SUB", QVariant()}, {"DOM_OBS_SUB", kSecond}})}},
         {{"g1.9", 1}, {"g1.10", 1}, {"g3.2", 2}, {"g3.8", 2}}},
        {"paid sheets count only as paid", Paediatrician,
         {{child, day, with(consultation(kFirst), {{"PAY_OBSERV", 1}})}, {adult, day, with(consultation(kSecond), {{"PAY_OBSERV", 1}})}},
         {{"g1.48", 2}, {"g1.49", 1}, {"g1.50", 1}}},
        {"a sheet without the payment flag is unpaid", NoSpeciality,
         {{adult, day, with(consultation(kFirst), {{"PAY_OBSERV", QVariant()}})}},
         {{"g1.2", 1}, {"g3.1", 1}, {"g3.8", 1}}},
        {"two surgical procedures on one primary sheet", Surgeon,
         {{adult, day, with(consultation(kFirst), {{"C_SIMP_1_ID", 1}, {"C_SIMP_2_ID", 2}})},
          {adult, day, with(consultation(kFirst), {{"C_SIMP_1_ID", 3}})}},
         // two consultations, two surgical procedures: 2 - 2 leaves none on row 2
         {{"g1.4", 2}, {"g3.1", 4}, {"g3.8", 4}}},
        {"one procedure in two slots counts once", Surgeon,
         {{adult, day, with(consultation(kFirst), {{"C_SIMP_1_ID", 1}, {"C_SIMP_3_ID", 1}})}},
         {{"g1.4", 1}, {"g3.1", 2}, {"g3.8", 2}}},
        {"secondary surgical sheet with two procedures", Surgeon,
         {{adult, day, with(consultation(kSecond), {{"C_SIMP_1_ID", 4}, {"C_SIMP_2_ID", 2}})}},
         {{"g1.11", 1}, {"g3.2", 2}, {"g3.8", 2}}},
        {"physiotherapy", Physiotherapist,
         {{adult, day, with(consultation(kFirst), {{"C_SIMP_1_ID", 5}})},
          {adult, day, with(consultation(kSecond), {{"C_SIMP_1_ID", 5}, {"SPROC_NUM1", 3}, {"C_SIMP_2_ID", 6}, {"SPROC_NUM2", 2},
                                                     {"C_SIMP_4_ID", 7}, {"SPROC_NUM4", 5}})},
          {adult, day, {{"DOM_OBS_SUB", kSecond}, {"C_SIMP_3_ID", 5}, {"PAY_OBSERV", 1}}}},
         {{"g1.39", 1}, {"g1.41", 3}, {"g1.42", 2}, {"g1.44", 5}, {"g1.45", 2}, {"g1.50", 1}, {"g1.48", 1},
          {"g3.1", 1}, {"g3.2", 1}, {"g3.8", 2}}},
        {"programmes, dispensary, risk groups and commissions", Paediatrician,
         {{adult, day, {{"AMB_OBS_SUB", kFirst}, {"DISP_OBS", 1}}},
          {adult, day, {{"AMB_OBS_SUB", kSecond}, {"DISP_OBS", 1}, {"PAY_OBSERV", 0}}},
          {adult, day, {{"AMB_OBS_SUB", kFirst}, {"COMMPROG_NUM", QStringLiteral("01")}, {"PROFILAKT_OBS", 1}}},
          {adult, day, {{"AMB_OBS_SUB", kSecond}, {"COMMPROG_NUM", QStringLiteral("01")}, {"PROFILAKT_OBS", 1}}},
          {QDate(2006, 3, 1), day, {{"COMMPROG_NUM", QStringLiteral("02")}, {"PROFILAKT_OBS", 1}}},
          {QDate(2006, 2, 28), day, {{"COMMPROG_NUM", QStringLiteral("02")}, {"PROFILAKT_OBS", 1}}},
          {adult, day, {{"NOT_DISPANS_18", 1}, {"RISKGROUP", 1}, {"PROFILAKT_OBS", 1}}},
          {adult, day, {{"WORK_EKSPERT", 1}}},
          {adult, day, {{"DOC_TYPE", QStringLiteral("6")}, {"VISIT_TYPE", QStringLiteral("61")}}},
          {adult, day, {{"VISIT_TYPE", QStringLiteral("9")}, {"OPL_NUM", QStringLiteral("100")}}},
          {adult, day, {{"VISIT_TYPE", QStringLiteral("11")}, {"OPL_NUM", QStringLiteral("100")}}},
          {child, day, {{"VISIT_TYPE", QStringLiteral("10")}, {"OPL_NUM", QStringLiteral("7")}}, {{"CH_REG_DATE", day}}},
          {child, day, {{"VISIT_TYPE", QStringLiteral("12")}, {"OPL_NUM", QStringLiteral("8")}}, {{"CH_REG_DATE", january}}}},
         {{"g1.6", 1}, {"g1.13", 1}, {"g1.5", 1}, {"g1.12", 1}, {"g1.15", 1}, {"g1.16", 1}, {"g1.25", 1}, {"g1.27", 1},
          {"g1.21", 1}, {"g1.23", 1}, {"g1.22", 2}, {"g1.18", 1}, {"g1.19", 1}, {"g1.20", 1}, {"g1.26", 1},
          {"g3.3", 1}, {"g3.4", 2}, {"g3.5", 3}, {"g3.8", 6}},
         [&] {
             // These patients have no sheets, so they can only be counted from the registers. One
             // dispensary entry is open in February, one ended within it and one starts after it.
             // No row but 22 is expected to reach 2, so no single row may take in two of them.
             const int p = patient(adult);
             insert("DISP_PATIENTS", {{"DISP_ID", 1}}, {{"PATH_ID", p}, {"BEGDATE", day}});
             insert("DISP_PATIENTS", {{"DISP_ID", 2}}, {{"PATH_ID", p}, {"BEGDATE", QDate(2024, 2, 2)}, {"ENDDATE", day}});
             insert("DISP_PATIENTS", {{"DISP_ID", 3}}, {{"PATH_ID", p}, {"BEGDATE", march}});
             // One slip is dated on the last day of the month and one in January, to show that the
             // end date is included and the quarter's earlier month is not.
             insert("CUT_TALON_LKK", {{"TALON_ID", 1}}, {{"TALON_DATE", lastDay}});
             insert("CUT_TALON_LKK", {{"TALON_ID", 2}}, {{"TALON_DATE", january}});
             // Only the January registration is in force by the end of February, hence 1 on row
             // 20; the one of 1 March comes too late. Row 22 gets 2 from the two children
             // registered in January and February.
             patient(adult, {{"WOMREG_DATE", january}});
             patient(adult, {{"WOMREG_DATE", march}});
         }},
        {"one referral in two slots, and one of the quarter only", NoSpeciality,
         {{adult, day, {{"SIMP_NAP1_ID", 1}, {"SIMP_NAP3_ID", 1}, {"LKK_NUM", 5}}},
          {adult, january, {{"VSD_NAP2_ID", 2}, {"SIMP_NAP4_ID", 3}}}},
         {{"sm.1", 2}, {"sm.3", 2}, {"sm.22", 1}, {"sq.1", 2}, {"sq.3", 2}, {"sq.22", 1}, {"sq.5", 1}, {"sq.10", 1}},
         [&] {
             // This referral sits in slots 1 and 3 of one sheet and is expected as 2 on rows 1 and
             // 3: referrals count per slot, unlike procedures. The other two are of January and
             // show up only as the quarter's rows 5 and 10.
             insert("NAP_TO_SIMP", {{"SIMP_NAP_ID", 1}}, {{"CONSULT_NO_DISP", 2}, {"NAP_DATE", day}});
             insert("NAP_TO_VSD", {{"VSD_NAP_ID", 2}}, {{"CONSULT_NO_DISP", 7}, {"NAP_DATE", january}});
             insert("NAP_TO_SIMP", {{"SIMP_NAP_ID", 3}}, {{"CONSULT_NO_DISP", 3}, {"NAP_DATE", january}});
         }},
        {"laboratory sums once per sheet", NoSpeciality,
         {{adult, day, {{"OBS_MED_NAP1_ID", 1}, {"OBS_MED_NAP2_ID", 1}, {"OBS_MED_NAP3_ID", 2}}},
          {adult, day, {{"OBS_MED_NAP6_ID", 1}}},
          {adult, january, {{"OBS_MED_NAP1_ID", 3}}}},
         {{"mm.12", 2468}, {"mm.13", 2468}, {"mq.12", 2478}, {"mq.13", 2468}, {"mq.19", 10}},
         [&] {
             // Slots 1 and 2 of one sheet and slot 6 of another hold this referral. It is added
             // once per sheet, so the month has 2 x 12.34 = 24.68, or 2468 stotinki.
             insert("MEDNAPRAVL", {{"NAP_ID", 1}}, {{"DOC_TYPE", QStringLiteral("1")}, {"NAP_DATE", QDate(2024, 2, 10)}, {"PRICE", 12.34}});
             // The 5.00 of this document type must not appear in any laboratory sum, although the
             // sheet and the date are in the month.
             insert("MEDNAPRAVL", {{"NAP_ID", 2}}, {{"DOC_TYPE", QStringLiteral("8")}, {"NAP_DATE", QDate(2024, 2, 10)}, {"PRICE", 5}});
             // The January amount of 0.10 raises only the quarter: row 12 goes from 2468 to 2478
             // and row 19 gets 10, while row 13 stays at 2468.
             insert("MEDNAPRAVL", {{"NAP_ID", 3}}, {{"DOC_TYPE", QStringLiteral("10")}, {"NAP_DATE", QDate(2024, 1, 10)}, {"PRICE", 0.1}});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clear();
        // The register figures are read from PATIENT without any sheet, so patients left by an
        // earlier case would raise rows 20 and 22 here.
        execute("DELETE FROM PATIENT");
        // Setup runs after the tables are emptied, or its rows would be lost, and before the
        // sheets are added.
        if (c.setup) c.setup();
        for (const Sheet& s : c.sheets) addSheet(patient(s.born, s.patient), 1, s.date, s.columns);
        const Cells& expected = c.cells;
        const auto got = flat(run(c.doctor));
        // A figure the case does not name must be zero, so a sheet that also lands in a wrong cell
        // fails the test.
        for (const auto& [key, value] : got) {
            const auto it = expected.find(key);
            EXPECT_EQ(value, it == expected.end() ? 0 : it->second) << key;
        }
        // The loop above sees only keys the count produced; this one catches an expected cell that
        // is absent altogether.
        for (const auto& [key, value] : expected) EXPECT_TRUE(got.count(key)) << "no figure " << key;
    }
}

// Women pay from 60 and men from 63, counted in birthdays reached on the day of the examination,
// not at the end of the period. Someone born on 29 February turns a year older on 1 March of a
// common year: born in 1960, he is 62 on 28 February 2023 and 63 the next day. The sex may be
// written with a Latin M, and an empty exemption means not exempt.
TEST_F(SpecialistFiguresTest, FeeAgesAreCompletedYearsOnTheExaminationDay)
{
    struct Case {
        const char* name;
        QDate born;
        const char* sex;
        QDate date;
        QVariant exempt;
        // The exempt go to row 12 at any age, as the man of 24 shows, and are not among the women
        // and men of rows 10 and 11.
        int women, men, exemptRow;
    } cases[] = {
        {"woman on her 60th birthday", QDate(1964, 2, 15), "Ж", QDate(2024, 2, 15), 0, 1, 0, 0},
        {"woman a day before", QDate(1964, 2, 16), "ж", QDate(2024, 2, 15), QVariant(), 0, 0, 0},
        {"man on his 63rd birthday", QDate(1961, 2, 15), "М", QDate(2024, 2, 15), 0, 0, 1, 0},
        {"man a day before", QDate(1961, 2, 16), "м", QDate(2024, 2, 15), 0, 0, 0, 0},
        {"Latin M", QDate(1950, 1, 1), "M", QDate(2024, 2, 15), 0, 0, 1, 0},
        {"born 29 February, seen on the 28th of a leap year", QDate(1964, 2, 29), "Ж", QDate(2024, 2, 28), 0, 0, 0, 0},
        {"born 29 February, seen on the 29th", QDate(1964, 2, 29), "Ж", QDate(2024, 2, 29), 0, 1, 0, 0},
        {"born 29 February, 28th of a common year", QDate(1960, 2, 29), "М", QDate(2023, 2, 28), 0, 0, 0, 0},
        {"born 29 February, 1 March of a common year", QDate(1960, 2, 29), "М", QDate(2023, 3, 1), 0, 0, 1, 0},
        {"exempt woman", QDate(1940, 1, 1), "Ж", QDate(2024, 2, 15), 1, 0, 0, 1},
        {"exempt young man", QDate(2000, 1, 1), "М", QDate(2024, 2, 15), 1, 0, 0, 1},
    };
    // The period has to reach back to February 2023, because two of the leap-day cases are
    // examined in that year.
    const SpecialistPeriod wide{QDate(2023, 2, 1), QDate(2024, 2, 29), QDate(2023, 2, 1), QDate(2024, 2, 29)};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clear();
        addSheet(patient(c.born, {{"SEX", QString::fromUtf8(c.sex)}, {"FREE_OFCHARGE", c.exempt}}), 1, c.date);
        // The same verdict as the printed forms' age routine.
        const int years = *text::completedYears(c.born, c.date);
        if (c.women) {
            EXPECT_GE(years, 60);
        }
        if (c.men) {
            EXPECT_GE(years, 63);
        }
        const SpecialistCounts got = run(NoSpeciality, wide);
        EXPECT_EQ(got.grid3.at(10), c.women);
        EXPECT_EQ(got.grid3.at(11), c.men);
        EXPECT_EQ(got.grid3.at(12), c.exemptRow);
        EXPECT_EQ(got.grid3.at(9), c.women + c.men);
        // The exempt are subtracted although rows 10 and 11 do not hold them, so the result may go
        // below zero: an exempt woman alone gives 0 + 0 - 1 = -1.
        EXPECT_EQ(got.feeCount, c.women + c.men - c.exemptRow);  // the exempt are taken off
    }
    // Struck off or uninsured patients pay nothing here.
    clear();
    // Both are women of 84 who would pay if only their age counted; one fails on PAT_ACTIV, the
    // other on ZOSL.
    addSheet(patient(QDate(1940, 1, 1), {{"PAT_ACTIV", 0}}), 1, QDate(2024, 2, 15));
    addSheet(patient(QDate(1940, 1, 1), {{"ZOSL", 0}}), 2, QDate(2024, 2, 15));
    EXPECT_EQ(run(NoSpeciality, wide).feeCount, 0);
}

// A surgeon's month of five sheets in which each counting rule moves a figure, worked out by hand from the figures
// (February 2024; procedures 1 and 2 are surgical, not highly specialised, and not consultation codes):
//   S1 a woman of 44: a primary consultation with procedures 1 and 2; DISP_OBS, PROFILAKT_OBS, PAY_OBSERV null
//   S2 a woman of 44: a primary consultation, flags 0
//   S3 a fee-exempt woman of 40: a secondary consultation, flags 0
//   S4 a woman of 61: a primary consultation, flags 0
//   S5 a man of 70 written with a Latin "M": a paid primary examination
TEST_F(SpecialistFiguresTest, OneMonthWhereEveryRuleCounts)
{
    // Merged over consultation(), these nulls replace its zeros. The sheet must still count as an
    // unpaid primary consultation.
    const QVariantMap nulls{{"DISP_OBS", QVariant()}, {"PROFILAKT_OBS", QVariant()}, {"PAY_OBSERV", QVariant()}};
    addSheet(patient(QDate(1980, 1, 1)), 1, QDate(2024, 2, 5),
             with(with(consultation(kFirst), nulls), {{"C_SIMP_1_ID", 1}, {"C_SIMP_2_ID", 2}}));
    addSheet(patient(QDate(1980, 1, 1)), 2, QDate(2024, 2, 6), consultation(kFirst));
    addSheet(patient(QDate(1984, 1, 1), {{"FREE_OFCHARGE", 1}}), 3, QDate(2024, 2, 7), consultation(kSecond));
    addSheet(patient(QDate(1963, 1, 1)), 4, QDate(2024, 2, 8), consultation(kFirst));
    // Built without consultation() because it is paid. Payment keeps it off the unpaid rows, yet
    // it still counts among the men who owe the fee.
    addSheet(patient(QDate(1954, 1, 1), {{"SEX", QStringLiteral("M")}}), 5, QDate(2024, 2, 9),
             {{"AMB_OBS_SUB", kFirst}, {"KONSULT_OBS", 1}, {"PAY_OBSERV", 1}});
    const SpecialistCounts c = run(Surgeon);

    // Figure 1, primary unpaid consultations: S1 (null flags "no", null payment "not paid"), S2, S4.   A = FA = 3
    // Figure 4, surgical procedures of primary consultations: S1's two.                                 2
    EXPECT_EQ(c.grid1.at(4), 2);
    // Row 2 = A - figure 4 = 3 - 2.                                                                       1
    EXPECT_EQ(c.grid1.at(2), 1);
    // FA = 3 + 2 (financial row 1); figure 6, secondary consultations: S3 (financial row 2).             5, 1
    EXPECT_EQ(c.grid3.at(1), 5);
    // The secondary side has no surgical procedure this month, so nothing is taken off and S3
    // stays on row 9.
    EXPECT_EQ(c.grid1.at(9), 1);
    EXPECT_EQ(c.grid3.at(2), 1);
    // Figure 28, paid primary examinations: S5.                                                           1
    EXPECT_EQ(c.grid1.at(49), 1);
    // Figures 30 and 32: S4, a woman of 60 or more; S5, a man of 63 or more with a Latin "M".            1, 1
    EXPECT_EQ(c.grid3.at(10), 1);
    EXPECT_EQ(c.grid3.at(11), 1);
    EXPECT_EQ(c.grid3.at(9), 2);
    // Figure 34, fee-exempt examinations: S3; L = 1 + 1 - 1.                                              1, 1
    EXPECT_EQ(c.grid3.at(12), 1);
    EXPECT_EQ(c.feeCount, 1);

    // "Изчисли" with prices of three decimals: row 2, 1 x 0,285 = 0,285; row 4, 2 x 12,345 = 24,69; the subtotal of
    // row 7 is 3 visits and 24,975; the fee, 1 x 0,005 = 0,005. Nothing is rounded to the stotinka on the way.
    const fundreports::StatementNumber n(QStringLiteral(","));
    fundreports::TextGrid g, g4;
    // Rows are addressed by their printed number, so 51 are needed for indexes 0 to 50. Blank
    // cells stand for rows without a count or price.
    for (int r = 0; r < 51; ++r) g << QStringList(4, QString());
    for (int r = 0; r < 4; ++r) g4 << QStringList(4, QString());
    // Column 1 holds the count and column 2 the price with a decimal comma, the separator given to
    // n; column 3 is left for calculate() to fill with the product.
    g[2][1] = n.count(c.grid1.at(2)), g[2][2] = QStringLiteral("0,285");
    g[4][1] = n.count(c.grid1.at(4)), g[4][2] = QStringLiteral("12,345");
    g4[1][1] = n.count(c.feeCount), g4[1][2] = QStringLiteral("0,005");
    fundreports::TSpecZaMed::calculate(n, g, g4);
    EXPECT_EQ(g[2][3], QStringLiteral("0,285"));
    EXPECT_EQ(g[4][3], QStringLiteral("24,69"));
    EXPECT_EQ(g[7][1], QStringLiteral("3"));
    EXPECT_EQ(g[7][3], QStringLiteral("24,975"));
    EXPECT_EQ(g4[1][3], QStringLiteral("0,005"));
}

TEST_F(SpecialistFiguresTest, HighlySpecialisedInCodeOrderAndTheEighthNamed)
{
    // Eight procedures entered in reverse code order; the last is done in the period but has no row left.
    for (int i = 8; i >= 1; --i)
        insert("CODEPROCEDURE", {{"PROCEDURE_ID", 100 + i}},
               {{"PROCEDURE_CODE", QStringLiteral("10.0%1").arg(i)}, {"PROCEDURE_NAME", QStringLiteral("Дейност %1").arg(i)},
                {"VSD", 1}, {"PRICE", i == 2 ? QVariant() : QVariant(i * 10 + 0.5)}});
    // This code sorts before 10.01, so it would take the first row and shift the others if a
    // missing name did not bar it.
    insert("CODEPROCEDURE", {{"PROCEDURE_ID", 120}}, {{"PROCEDURE_CODE", QStringLiteral("10.00")}, {"VSD", 1}});
    const int p = patient(QDate(1980, 1, 1));
    // The sheet is paid and still counts here, unlike on the rows for unpaid consultations.
    addSheet(p, 1, QDate(2024, 2, 3), {{"C_SIMP_1_ID", 101}, {"C_SIMP_3_ID", 101}, {"PAY_OBSERV", 1}});
    addSheet(p, 2, QDate(2024, 2, 4), {{"C_SIMP_2_ID", 101}, {"C_SIMP_4_ID", 103}});
    // Dated after the period, so it must not help procedure 103 onto its row; the other mention of
    // 103 is in slot 4.
    addSheet(p, 3, QDate(2024, 3, 4), {{"C_SIMP_1_ID", 103}});
    addSheet(p, 4, QDate(2024, 2, 5), {{"C_SIMP_1_ID", 108}, {"C_SIMP_2_ID", 120}});

    const SpecialistCounts c = run(NoSpeciality);
    // Stops the test if the size is wrong, since the loop and the checks below index the rows
    // directly.
    ASSERT_EQ(c.highlySpecialised.size(), 7);
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(c.highlySpecialised[i].code, QStringLiteral("10.0%1").arg(i + 1));
        EXPECT_EQ(c.highlySpecialised[i].name, QStringLiteral("Дейност %1").arg(i + 1));
    }
    EXPECT_EQ(c.highlySpecialised[0].sheets, 2);  // slots 1 and 3 of one sheet are one sheet; slot 4 is not read
    EXPECT_EQ(c.highlySpecialised[2].sheets, 0);
    EXPECT_EQ(c.highlySpecialised[0].price->plain(), QStringLiteral("10.5"));
    // Procedure 102 was stored with a null price, which must stay absent and not turn into zero.
    EXPECT_FALSE(c.highlySpecialised[1].price.has_value());
    EXPECT_EQ(c.grid3.at(6), 2);
    // The code-less name and the eighth in code order: "10.00" has no name to stand on a row.
    EXPECT_EQ(c.beyondRows, QStringList({QStringLiteral("10.00"), QStringLiteral("10.08 Дейност 8")}));
}

// The women and children still on the maternal and child registers are those the earlier statements counted (which
// read every patient in storage order), on and beside the period's end, registered with the practice or not; found
// along the registers' indexes, none of the practice's history read.
TEST_F(SpecialistFiguresTest, TheRegistersOpenEntriesAreThoseOfTheEarlierStatementsReadAlongAnIndex)
{
    const QDate end = kFebruary.to;
    addEdgePatients(dm.SanvoroDB, 100);
    addFormerPatients(dm.SanvoroDB, 300, 5000, QDate(1990, 1, 1));
    // Each register gets every mix of three registration dates, three leaving dates and both
    // activity states, 18 patients in all. Of these, four are open: no leaving date, registered by
    // the end of the month, active or not. A leaving date ten days after the period still closes
    // the entry.
    for (int day : {-1, 0, 1})
        for (const QVariant& left : {QVariant(), QVariant(end.addDays(-10)), QVariant(end.addDays(10))})
            for (int active : {0, 1}) {
                patient(QDate(1990, 1, 1), {{"WOMREG_DATE", end.addDays(day)}, {"WOM_UNREG_DATE", left}, {"PAT_ACTIV", active}});
                patient(QDate(2020, 1, 1), {{"CH_REG_DATE", end.addDays(day)}, {"CH_UNREG_DATE", left}, {"PAT_ACTIV", active}});
            }
    // The plain query states the rule the count must reproduce: no leaving date, registered on or
    // before the last day, and no look at PAT_ACTIV.
    const qint64 women = peek("SELECT COUNT(*) FROM PATIENT WHERE WOM_UNREG_DATE IS NULL AND WOMREG_DATE <= ?", {end}).toLongLong();
    const qint64 children = peek("SELECT COUNT(*) FROM PATIENT WHERE CH_UNREG_DATE IS NULL AND CH_REG_DATE <= ?", {end}).toLongLong();
    // With no open entries, two zeros would agree and the comparison would prove nothing.
    ASSERT_GT(women, 0);
    ASSERT_GT(children, 0);
    // The snapshot is taken after the two comparison queries, so their own reading of PATIENT is
    // not charged to the count.
    const TableReads before = tableReads(dm.SanvoroDB, "PATIENT");
    const SpecialistCounts c = run(Paediatrician);
    const TableReads read = tableReads(dm.SanvoroDB, "PATIENT") - before;
    EXPECT_EQ(c.grid1.at(20), women);
    EXPECT_EQ(c.grid1.at(22), children);
    // Equal totals alone would also come from a full scan; this makes the test fail if any part of
    // the count reads PATIENT in storage order.
    EXPECT_EQ(read.sequential, 0);
}

}  // namespace
}  // namespace quorvel::test
