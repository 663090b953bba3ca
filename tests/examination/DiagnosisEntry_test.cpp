// The rules of choosing a diagnosis without the window: what a lead code sets, primary or secondary visit, the
// risk-group and maternal-programme checks, the pattern of the search by name, and the patient's last
// examination as the database's SECOND_AMB_LIST finds it.
#include <gtest/gtest.h>

#include <QDate>
#include <QTime>

#include "examination/DiagnosisEntry.h"
#include "examination/LocalCodes.h"
#include "fixtures/TestEnv.h"
#include "platform/db/Query.h"

using namespace quorvel;

namespace {

// Each row gives a lead code and the purpose marks already on the sheet, and expects the complete
// set of fields to fill in. For J06.9 with nothing marked, only KONSULT_OBS = 1 comes back; with
// DISP_OBS marked the set is empty, so a purpose already chosen is not overwritten. A mark that is
// present but null, such as VSD, counts as not marked.
TEST(DiagnosisRules, WhatALeadCodeSets)
{
    const QVariantMap none;
    // NOT_DISPANS_18 depends on this mark: Z00.0 with nothing marked expects 1, while Z00 with
    // PROFILAKT_OBS already set expects 0.
    const QVariantMap prophylactic{{"PROFILAKT_OBS", 1}};
    // The explicit PROFILAKT_OBS = 0 checks that a key being present is not taken for a mark. For
    // Z00.2 the result still turns PROFILAKT_OBS to 1.
    const QVariantMap dispensary{{"DISP_OBS", 1}, {"PROFILAKT_OBS", 0}};
    struct Case {
        const char* code;
        QVariantMap purpose;
        QVariantMap fields;
        bool checkProphylaxis;
    } cases[] = {
        // An ordinary code: a consultation unless another purpose is marked.
        {"J06.9", none, {{"KONSULT_OBS", 1}}, false},
        {"J06.9", dispensary, {}, false},
        {"I10", {{"WORK_EKSPERT", 1}}, {}, false},
        {"I10", {{"VSD", QVariant()}}, {{"KONSULT_OBS", 1}}, false},
        // An adult's prophylactic examination leaves the programme alone.
        {"Z00.0", none,
         {{"KONSULT_OBS", 0}, {"AMBULAT_OBS", 1}, {"PROFILAKT_OBS", 1}, {"AMB_OBS_SUB", "първичен"}, {"NOT_DISPANS_18", 1}},
         true},
        {"Z00", prophylactic,
         {{"KONSULT_OBS", 0}, {"AMBULAT_OBS", 1}, {"PROFILAKT_OBS", 1}, {"AMB_OBS_SUB", "първичен"}, {"NOT_DISPANS_18", 0}},
         true},
        // A child's takes the child-health programme.
        {"Z00.1", none,
         {{"KONSULT_OBS", 0}, {"COMMPROG_NUM", "02"}, {"AMBULAT_OBS", 1}, {"PROFILAKT_OBS", 1}, {"AMB_OBS_SUB", "първичен"},
          {"NOT_DISPANS_18", 0}},
         true},
        {"Z00.2", dispensary,
         {{"KONSULT_OBS", 0}, {"COMMPROG_NUM", "02"}, {"AMBULAT_OBS", 1}, {"PROFILAKT_OBS", 1}, {"AMB_OBS_SUB", "първичен"},
          {"NOT_DISPANS_18", 0}},
         true},
        {"Z00.3", none,
         {{"KONSULT_OBS", 0}, {"COMMPROG_NUM", "02"}, {"AMBULAT_OBS", 1}, {"PROFILAKT_OBS", 1}, {"AMB_OBS_SUB", "първичен"},
          {"NOT_DISPANS_18", 0}},
         true},
        // Codes are compared exactly.
        {"Z00.8", none, {{"KONSULT_OBS", 1}}, false},
        {"z00.0", none, {{"KONSULT_OBS", 1}}, false},
    };
    for (const Case& c : cases) {
        const DiagnosisRules::LeadDefaults d = DiagnosisRules::leadDefaults(QString::fromUtf8(c.code), c.purpose);
        // The whole maps are compared, so a field set without need fails just as a missing one
        // does. This is what proves that the adult codes leave COMMPROG_NUM out instead of setting
        // it to an empty value.
        EXPECT_EQ(d.fields, c.fields) << c.code;
        EXPECT_EQ(d.checkProphylaxis, c.checkProphylaxis) << c.code;
    }
}

// A visit is secondary only when there was an earlier one and the code is not one of Z00.0 to
// Z00.3, which stay primary however often they recur. Plain Z00 is not among these exceptions,
// although the lead defaults above treat it as prophylactic.
TEST(DiagnosisRules, PrimaryOrSecondaryVisit)
{
    struct Case {
        bool earlier;
        const char* code;
        const char* kind;
    } cases[] = {
        {false, "I10", "първичен"}, {true, "I10", "вторичен"},   {true, "Z00.0", "първичен"}, {true, "Z00.1", "първичен"},
        {true, "Z00.2", "първичен"}, {true, "Z00.3", "първичен"}, {true, "Z00", "вторичен"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DiagnosisRules::officeVisitKind(c.earlier, QString::fromUtf8(c.code)), QString::fromUtf8(c.kind))
            << c.code << " " << c.earlier;
}

// The second argument of maternalProgrammeAllowed picks the rule: false for the GP, true for the
// specialist. The two differ on "Z39.2 " with a trailing space, which the GP rule accepts and the
// specialist rule rejects, so trimming the code beforehand would change the outcome.
TEST(DiagnosisRules, RegisterChecksOfTheLeadCode)
{
    struct Case {
        const char* code;
        bool riskGroup, maternalGp, maternalSpecialist;
    } cases[] = {
        {"Z13.6", true, false, false},  {"Z12.3", true, false, false},  {"Z13.8", false, false, false},
        {"", false, false, false},      {"Z34.0", false, true, true},   {"Z35.9", false, true, true},
        {"Z39.2", false, true, true},   {"Z39.2 ", false, true, false}, {"I10", false, false, false},
    };
    for (const Case& c : cases) {
        const QString code = QString::fromUtf8(c.code);
        EXPECT_EQ(DiagnosisRules::riskGroupAllowed(code), c.riskGroup) << c.code;
        EXPECT_EQ(DiagnosisRules::maternalProgrammeAllowed(code, false), c.maternalGp) << c.code;
        EXPECT_EQ(DiagnosisRules::maternalProgrammeAllowed(code, true), c.maternalSpecialist) << c.code;
    }
}

// The first typed character is dropped, each space becomes "%", and the rest is put between two
// "%". So "хипер тония" loses its "х" and gives "%ипер%тония%". Nothing is left of a single
// letter, hence no search. A leading space is dropped like any other first character, and a double
// space gives two "%" in a row.
TEST(DiagnosisRules, ThePatternOfTheSearchByName)
{
    struct Case {
        const char* typed;
        const char* pattern;  // null: no search
    } cases[] = {
        {"хипер тония", "%ипер%тония%"},
        {"Хипертония", "%ипертония%"},
        {"ас", "%с%"},
        {"х", nullptr},
        {"", nullptr},
        {"захарен  диабет", "%ахарен%%диабет%"},
        {" диабет", "%диабет%"},
        // typed wildcards and the escape character are text
        {"х50%", "%50\\%%"},
        {"а_б в", "%\\_б%в%"},
        {"%%", "%\\%%"},
        {"а\\б", "%\\\\б%"},
    };
    for (const Case& c : cases) {
        const std::optional<QString> p = DiagnosisRules::nameSearchPattern(QString::fromUtf8(c.typed));
        // A null pattern cannot be turned into text to compare, so these rows only check that no
        // pattern is returned and then move on.
        if (!c.pattern) {
            EXPECT_FALSE(p.has_value()) << c.typed;
            continue;
        }
        // This has to be an ASSERT, because the next line dereferences the optional, which is
        // undefined when it is empty.
        ASSERT_TRUE(p.has_value()) << c.typed;
        EXPECT_EQ(*p, QString::fromUtf8(c.pattern)) << c.typed;
    }
}

// Two steps are joined here: nameSearchPattern builds the pattern and localcodes::NamePattern
// applies it to a name. Since the first typed character is dropped, many rows begin with one to
// spare: "х50%" becomes "%50\%%", which finds "50% от" but not "50 от", because the escaped "%"
// must occur in the name.
TEST(DiagnosisRules, ANameSearchIgnoresCaseAndTakesTypedWildcardsAsText)
{
    // The pattern as the search builds it from what was typed, against one disease name.
    struct Case {
        const char* typed;
        const char* name;
        bool found;
    } cases[] = {
        // Cyrillic in every mix of case, on either side
        {"ХИПЕРТОНИЯ", "Есенциална (първична) хипертония", true},
        {"Хипертония", "ЕСЕНЦИАЛНА ХИПЕРТОНИЯ", true},
        {"хИпЕрТоНиЯ", "Вторична хипертония, неуточнена", true},
        {"ххипер ТОНИЯ", "Хипертонична болест", false},  // "ипер" and then "тония": "тонична" is not it
        {"ххипер ТОН", "Хипертонична болест", true},
        {"щЪЬЮЯ", "ЩЪЬЮЯ", true},
        {"жѝ", "Ѝ", true},
        {"XCHOLERA", "Cholera", true},
        // the letters of one alphabet never stand for the look-alikes of the other
        {"aTOH", "Хипертония", false},  // Latin capitals T, O, H
        // a typed "%" or "_" is looked for as written
        {"х50%", "Изгаряне на 50% от тялото", true},
        {"х50%", "Изгаряне на 50 от тялото", false},
        {"х%", "Хипертония", false},
        {"а_б", "код а_б", true},
        {"а_б", "код аXб", false},
        {"х\\", "път \\ път", true},
        {"х\\", "път", false},
        // a space still stands for any text
        {"ззахарен  ДИАБЕТ", "Захарен диабет тип 2", true},
    };
    for (const Case& c : cases) {
        const std::optional<QString> p = DiagnosisRules::nameSearchPattern(QString::fromUtf8(c.typed));
        ASSERT_TRUE(p.has_value()) << c.typed;
        // The typed text and the name are both printed on failure, since the same typed text
        // occurs in several rows with opposite results.
        EXPECT_EQ(localcodes::NamePattern(*p).matches(QString::fromUtf8(c.name)), c.found) << c.typed << " / " << c.name;
    }
}

class DiagnosisEntryTest : public ::testing::Test {
protected:
    // Each insert passes 0 as the id and keeps the id the database returns, so the tests never
    // rely on fixed numbers for patients or diagnoses.
    void SetUp() override
    {
        patient = exec("INSERT INTO PATIENT (PATIENT_ID, EGN) VALUES (0, '8001011234') RETURNING PATIENT_ID").toInt();
        other = exec("INSERT INTO PATIENT (PATIENT_ID, EGN) VALUES (0, '8101011234') RETURNING PATIENT_ID").toInt();
        hypertension = exec("INSERT INTO MKB_CODE (MKB_ID, MKB_CODE) VALUES (0, 'I10') RETURNING MKB_ID").toInt();
        diabetes = exec("INSERT INTO MKB_CODE (MKB_ID, MKB_CODE) VALUES (0, 'E11.9') RETURNING MKB_ID").toInt();
    }
    QVariant exec(const QString& sql, const QVariantList& params = {}) { return base.exec(sql, params); }
    // Stores one sheet and returns its id. Condition, therapy, tests and the accompanying
    // diagnosis are the same on every sheet, so only the anamnesis text tells which one was found.
    // The parameters are bound by position: dispensary and then diabetes fill the last two
    // placeholders, after the literal texts.
    int sheet(int patientId, int mkb, const QDate& date, const QTime& time, const QString& anamnesis, int dispensary = 0)
    {
        return exec("INSERT INTO AMBULATLIST (AMBULLIST_ID, PATIENT_ID, LEAD_MKB, OBSERV_DATA, OBSERV_TIME, ANAMNEZA, "
                    "REAL_CONDIT, TERAPY, OBSERV_DESCR, DISP_OBS, ATTEND_ILL_1, ATTEND_MKB_1) "
                    "VALUES (0, ?, ?, ?, ?, ?, 'състояние', 'терапия', 'изследвания', ?, 'диабет', ?) "
                    "RETURNING AMBULLIST_ID",
                    {patientId, mkb, date, time, anamnesis, dispensary, diabetes})
            .toInt();
    }

    test::TestDatabase base;
    int patient = 0, other = 0, hypertension = 0, diabetes = 0;
};

// A sheet counts as earlier only if its date and time lie strictly before those asked about, with
// the date deciding first: on 2 March at 8:00 the sheet of 1 March at 10:00 is found. Asking for 1
// March at 10:00 finds nothing.
TEST_F(DiagnosisEntryTest, TheLastExaminationIsTheLatestEarlierSheetOfThatDiagnosis)
{
    const int march1 = sheet(patient, hypertension, QDate(2024, 3, 1), QTime(10, 0), "първи");
    const int march5 = sheet(patient, hypertension, QDate(2024, 3, 5), QTime(9, 0), "втори", 1);
    // This sheet lies between the two hypertension ones. If the diagnosis were ignored, the
    // question for 5 March at 9:00 would return it instead of march1.
    sheet(patient, diabetes, QDate(2024, 3, 4), QTime(9, 0), "друга диагноза");
    // At 9:30 this is later than march5 but still before 10:00, so a search that forgot the
    // patient would pick it in the first case below.
    sheet(other, hypertension, QDate(2024, 3, 5), QTime(9, 30), "друг пациент");
    const DiagnosisEntry entry(base.db());

    struct Case {
        QDate date;
        QTime time;
        int mkb;
        int expected;  // 0: none
    } cases[] = {
        {QDate(2024, 3, 5), QTime(10, 0), hypertension, march5},
        {QDate(2024, 3, 5), QTime(9, 0), hypertension, march1},  // the sheet itself, reopened, is not its own last one
        {QDate(2024, 3, 2), QTime(8, 0), hypertension, march1},
        {QDate(2024, 3, 1), QTime(10, 0), hypertension, 0},
        {QDate(2024, 3, 6), QTime(8, 0), 999, 0},
    };
    for (const Case& c : cases) {
        const auto last = entry.lastExamination(patient, c.date, c.time, 3, 1, c.mkb);
        // An empty result is turned into 0, so one comparison covers both the found and the not
        // found cases.
        EXPECT_EQ(last ? last->sheetId : 0, c.expected) << c.date.toString().toStdString() << " " << c.mkb;
    }
    const auto last = entry.lastExamination(patient, QDate(2024, 3, 6), QTime(8, 0), 0, 0, hypertension);
    ASSERT_TRUE(last.has_value());
    EXPECT_EQ(last->anamnesis.toString(), "втори");
    EXPECT_EQ(last->condition.toString(), "състояние");
    EXPECT_EQ(last->therapy.toString(), "терапия");
    // With no diagnosis given there is no last examination, even though this patient has earlier
    // sheets.
    EXPECT_FALSE(entry.lastExamination(patient, QDate(2024, 3, 6), QTime(8, 0), 0, 0, QVariant()).has_value());

    EXPECT_EQ(entry.testsOf(march5).toString(), "изследвания");
    EXPECT_TRUE(entry.wasDispensary(march5));
    // march1 was stored with the default dispensary = 0, march5 with 1.
    EXPECT_FALSE(entry.wasDispensary(march1));
    const QVariantMap accompanying = entry.accompanyingOf(march5);
    // All places for accompanying diagnoses are returned, filled or not. The sheet stored only
    // ATTEND_ILL_1 and ATTEND_MKB_1, yet ATTEND_MKB_4 is present with a null value, so callers
    // must test the value and not the key.
    EXPECT_EQ(accompanying.size(), 8);
    EXPECT_EQ(accompanying.value("ATTEND_ILL_1").toString(), "диабет");
    EXPECT_EQ(accompanying.value("ATTEND_MKB_1").toInt(), diabetes);
    EXPECT_TRUE(accompanying.contains("ATTEND_MKB_4"));
    EXPECT_TRUE(accompanying.value("ATTEND_MKB_4").isNull());

    EXPECT_TRUE(entry.savedSheetWithLead(patient, hypertension));
    // The other patient's sheet does carry diabetes, but as an accompanying diagnosis; only the
    // lead one counts.
    EXPECT_FALSE(entry.savedSheetWithLead(other, diabetes));
    // A null patient matches no sheet.
    EXPECT_FALSE(entry.savedSheetWithLead(QVariant(), hypertension));
}

}  // namespace
