// The rules of the referrals without windows: slot columns and captions, the record's diagnoses offered to an
// editor, the lab-test checks, the price rule and the texts of tests, and the store of one referral row.
#include <gtest/gtest.h>

#include <QDate>

#include "ReferralFixture.h"
#include "patients/ReferenceLists.h"
#include "platform/db/Database.h"
#include "referrals/ReferralRules.h"

using namespace quorvel;
using namespace quorvel::referrals;
using namespace quorvel::test;

namespace {

// Cases that need stored rows run on this fixture, while the slot and lab-check cases are plain
// TEST because the functions they call work on their arguments alone. Most cases are tables: each
// entry holds an input and its expected results, and the loop prints the entry's name or caption
// on a failure. Keys such as 11, 12 and 13 stand for diagnosis rows of the test database, so the
// expected codes depend on that data.
class ReferralRulesTest : public ReferralTest {};

// Builds one row of a referral from UTF-8 literals. With the two defaults the row has a group and
// no test, which is the half-filled state that the checks below warn about; a default TestRow has
// neither.
TestRow row(QVariant group, const char* groupCode, const char* test = "", const char* name = "")
{
    return {std::move(group), QString::fromUtf8(groupCode), QString::fromUtf8(test), QString::fromUtf8(name)};
}

TEST(ReferralSlotRules, TheCaptionsLastDigitNamesTheLinkColumnOfItsGroup)
{
    // The last two entries must give an empty column name: digit 3 lies beyond the slots of the
    // ВСД group, and the other caption has no digit at all. A fallback to some neighbouring slot
    // would link a referral to the wrong column.
    const struct {
        Group group;
        const char* caption;
        const char* link;
    } cases[] = {
        {Group::Tests, "Направление за мед. диаг. дейност - 6", "OBS_MED_NAP6_ID"},
        {Group::Specialist, "Направление към СИМП - 3", "SIMP_NAP3_ID"},
        {Group::HighSpec, "Направление за ВСД - 2", "VSD_NAP2_ID"},
        {Group::HighSpec, "Направление за ВСД - 3", ""},
        {Group::Specialist, "Направление към СИМП", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(linkColumnOfCaption(c.group, QString::fromUtf8(c.caption)), QString::fromUtf8(c.link)) << c.caption;
    // Specialist slots 3 and 4 keep the stored pairing with speciality 5 and 6.
    EXPECT_EQ(slotInfo(Group::Specialist, 3)->speciality, "SIMP_NUM_5");
    EXPECT_EQ(slotInfo(Group::Specialist, 4)->number, "MED_NAP_6");
    // Suffix 3 of the speciality columns belongs to the first highly specialised slot, which is
    // why specialist slot 3 goes on with 5. The link columns count by slot instead, so that same
    // slot pairs SIMP_NUM_5 with SIMP_NAP3_ID.
    EXPECT_EQ(slotInfo(Group::HighSpec, 1)->speciality, "SIMP_NUM_3");
    EXPECT_EQ(slotInfo(Group::Tests, 2)->component, "Napravl2");
    // Slots are numbered from 1. A number outside the group gives an empty result, so it has to be
    // tested before it is dereferenced with an arrow as above.
    EXPECT_FALSE(slotInfo(Group::Tests, 7));
    EXPECT_FALSE(slotInfo(Group::HighSpec, 0));
}

TEST_F(ReferralRulesTest, TheDiagnosisListsOfferExactlyTheFilledColumnsOfEachSet)
{
    // The expected lists are in order of code, not of column: in "both", keys 11 and 13 stand for
    // J06.9 and E11, and E11 comes first. "unknown key" separates two questions: key 999 finds no
    // diagnosis to list, yet the filled column still counts as a first-set diagnosis.
    const struct {
        const char* name;
        QVariantMap record;
        QStringList first, second;
        bool opensTests;
    } cases[] = {
        {"nothing", {}, {}, {}, false},
        {"lead only", {{"LEAD_MKB", 11}}, {"J06.9"}, {}, true},
        {"third attendant only", {{"ATTEND_MKB_3", 12}}, {"I10"}, {}, true},
        {"second set only", {{"SEC_LEAD_MKB", 12}, {"ATTEND_SECMKB_4", 13}}, {}, {"E11", "I10"}, false},
        {"both", {{"LEAD_MKB", 11}, {"ATTEND_MKB_4", 13}, {"ATTEND_SECMKB_1", 12}}, {"E11", "J06.9"}, {"I10"}, true},
        {"unknown key", {{"LEAD_MKB", 999}}, {}, {}, true},
    };
    for (const auto& c : cases) {
        const DiagnosisParams p = diagnosisParams(c.record);
        // Each set has five parameters however few columns are filled, even for the empty record
        // of the first case.
        ASSERT_EQ(p.first.size(), 5);
        ASSERT_EQ(p.second.size(), 5);
        QStringList first, second;
        for (const DiagnosisItem& d : diagnosisList(p.first)) first << d.code;
        for (const DiagnosisItem& d : diagnosisList(p.second)) second << d.code;
        EXPECT_EQ(first, c.first) << c.name;
        EXPECT_EQ(second, c.second) << c.name;
        EXPECT_EQ(hasFirstSetDiagnosis(c.record), c.opensTests) << c.name;
    }
}

// The first missing thing decides the refusal. With diagnosis, type and tests all missing, only
// the diagnosis is named; the type is named once the diagnosis is there, and the tests come last.
TEST(LabReferralChecks, RefuseInOrderAndWarnOfEveryRowWithoutATest)
{
    TestRows none;
    EXPECT_EQ(checkLabReferral(false, false, none).refusal, "Липсва заболяване!");
    EXPECT_EQ(checkLabReferral(true, false, none).refusal, "Липсва тип!");
    EXPECT_EQ(checkLabReferral(true, true, none).refusal, "Не е маркирано изследване!");

    TestRows onlySixth;
    // Index 5 is the sixth row. One complete row is enough wherever it stands, and the five
    // untouched rows before it cause no warning.
    onlySixth[5] = row(3, "10", "01");
    const LabCheck sixth = checkLabReferral(true, true, onlySixth);
    EXPECT_TRUE(sixth.refusal.isEmpty());
    EXPECT_TRUE(sixth.warnings.isEmpty());

    TestRows gaps;
    // Indexes 1 and 4 have a group without a test and are reported as rows 2 and 5, counted from
    // 1. Index 3 is complete, so the referral is not refused and both warnings are still given.
    gaps[1] = row(1, "01");
    gaps[3] = row(2, "02", "06");
    gaps[4] = row(2, "02");
    const LabCheck c = checkLabReferral(true, true, gaps);
    EXPECT_TRUE(c.refusal.isEmpty());
    EXPECT_EQ(c.warnings,
              QStringList({"При изследване N: 2 е избран пакет изследвания, но не е избрано конкретното изследване от "
                           "този пакет!",
                           "При изследване N: 5 е избран пакет изследвания, но не е избрано конкретното изследване от "
                           "този пакет!"}));
}

TEST_F(ReferralRulesTest, PriceAndTextsOfTests)
{
    // The prices follow from the entries: "same test twice" costs 5, so 01.01 is 2.5, and the
    // typical pair's 4.3 leaves 1.8 for 02.06. A repeated test is charged twice but written once.
    // Code 01 under group 10 costs 120, so a price is looked up by group and code together.
    const struct {
        const char* name;
        TestRows rows;
        const char* price;
        const char* byName;
        const char* byCode;
        const char* observed;
    } cases[] = {
        {"typical pair", {row(1, "01", "01", "ПКК"), row(2, "02", "06", "Глюкоза")}, "4.3", "Глюкоза; ПКК", "02.06; 01.01",
         "01.01, 02.06,"},
        {"group without test", {row(1, "01"), TestRow{}, row(1, "01", "02", "СУЕ")}, "1.2", "СУЕ", "01.02", "01.02,"},
        {"disabled test is not priced", {row(1, "01", "03", "Стар")}, "0", "Стар", "01.03", "01.03,"},
        {"test without a price", {row(2, "02", "07", "Без цена")}, "0", "Без цена", "02.07", "02.07,"},
        {"same test twice", {row(1, "01", "01", "ПКК"), row(1, "01", "01", "ПКК")}, "5", "ПКК", "01.01", "01.01,"},
        {"same code in another group", {row(3, "10", "01", "ЯМР")}, "120", "ЯМР", "10.01", "10.01,"},
    };
    db::Transaction tra(dm.SanvoroDB, db::TransactionParams::report());
    for (const auto& c : cases) {
        EXPECT_EQ(LabTestPrice::total(tra, c.rows).plain(), QString::fromLatin1(c.price)) << c.name;
        // Each new test is put in front of the text, so the last row is read first: ПКК and then
        // Глюкоза gives "Глюкоза; ПКК". For the same reason the older text ОАК ends up last in the
        // re-save check.
        EXPECT_EQ(testsText(QString(), c.rows, false), QString::fromUtf8(c.byName)) << c.name;
        EXPECT_EQ(testsText(QString(), c.rows, true), QString::fromUtf8(c.byCode)) << c.name;
        // This text grows the other way: codes are appended in row order, each with its own comma,
        // including the last one.
        EXPECT_EQ(observedNames(QString(), c.rows), QString::fromUtf8(c.observed)) << c.name;
        // A re-save adds nothing that is there already.
        EXPECT_EQ(testsText(testsText(QStringLiteral("ОАК"), c.rows, false), c.rows, false),
                  QString::fromUtf8(c.byName) + QStringLiteral("; ОАК"))
            << c.name;
        EXPECT_EQ(observedNames(observedNames(QString(), c.rows), c.rows), QString::fromUtf8(c.observed)) << c.name;
    }
    // The single lookup tells "no price" apart from a price of zero by an empty result, here for a
    // disabled test and for a null group. The total counts such a row as 0.
    EXPECT_FALSE(LabTestPrice::of(tra, 1, QStringLiteral("03")));
    EXPECT_FALSE(LabTestPrice::of(tra, QVariant(), QStringLiteral("01")));
    EXPECT_EQ(priceText(text::Decimal()), "0,00 лв.");
    // Parsing takes the decimal separator as an argument, here a point, while the shown price has
    // a comma and is filled up to two decimals.
    EXPECT_EQ(priceText(*text::Decimal::parse(QStringLiteral("4.3"), QStringLiteral("."))), "4,30 лв.");
}

TEST_F(ReferralRulesTest, TheGeneralPractitionersBarCoversEveryRow)
{
    TestRows rows;
    EXPECT_FALSE(barredForGeneralPractitioner(rows));
    // The third row has a group and no test, with the rows before it empty. The bar therefore
    // cannot wait for a chosen test or stop at the first empty row.
    rows[2] = row(3, "10");
    EXPECT_TRUE(barredForGeneralPractitioner(rows));
    EXPECT_TRUE(isGeneralPractitioner(dm.SanvoroDB, 3));
    // The answer comes from the doctor's stored SIMP_ID, so the same doctor gives a different
    // answer after the update. A doctor who does not exist is simply not a general practitioner.
    execute("UPDATE DOCTORS SET SIMP_ID = 2 WHERE PROFF_ID = 3");
    EXPECT_FALSE(isGeneralPractitioner(dm.SanvoroDB, 3));
    EXPECT_FALSE(isGeneralPractitioner(dm.SanvoroDB, 99));
}

TEST_F(ReferralRulesTest, ARowIsInsertedWithItsOwnKeyAndNeverOverwritesAnotherWorkstationsChange)
{
    const QStringList columns = {QStringLiteral("NAP_DATE"), QStringLiteral("SEND_FOR"), QStringLiteral("CONSULT_NO_DISP")};
    // Two workstations insert at once: each reads back its own key.
    ReferralRow a(dm.SanvoroDB, QStringLiteral("NAP_TO_SIMP"), QStringLiteral("SIMP_NAP_ID"), columns);
    ReferralRow b(dm.SanvoroDB, QStringLiteral("NAP_TO_SIMP"), QStringLiteral("SIMP_NAP_ID"), columns);
    // Both rows are started before either is saved, and they are saved in the opposite order, so a
    // key cannot follow from the order of starting. Reading the texts back by key shows that each
    // object holds the key of its own row.
    a.startNew({{QStringLiteral("SEND_FOR"), QStringLiteral("А")}, {QStringLiteral("CONSULT_NO_DISP"), 1}});
    b.startNew({{QStringLiteral("SEND_FOR"), QStringLiteral("Б")}, {QStringLiteral("CONSULT_NO_DISP"), 2}});
    EXPECT_EQ(b.save(), ReferralRow::Result::Saved);
    EXPECT_EQ(a.save(), ReferralRow::Result::Saved);
    EXPECT_NE(a.key(), b.key());
    EXPECT_EQ(peek("SELECT SEND_FOR FROM NAP_TO_SIMP WHERE SIMP_NAP_ID = ?", {a.key()}).toString(), "А");
    EXPECT_EQ(peek("SELECT SEND_FOR FROM NAP_TO_SIMP WHERE SIMP_NAP_ID = ?", {b.key()}).toString(), "Б");

    // A read row is written while it is as read; another workstation's change since stops the save.
    ReferralRow mine(dm.SanvoroDB, QStringLiteral("NAP_TO_SIMP"), QStringLiteral("SIMP_NAP_ID"), columns);
    ASSERT_TRUE(mine.read(a.key()));
    mine.setValue(QStringLiteral("NAP_DATE"), QDate(2024, 5, 6));
    EXPECT_EQ(mine.save(), ReferralRow::Result::Saved);
    EXPECT_EQ(peek("SELECT NAP_DATE FROM NAP_TO_SIMP WHERE SIMP_NAP_ID = ?", {a.key()}).toDate(), QDate(2024, 5, 6));
    // The change is made behind the object's back after its own successful save. The next save
    // must compare with the stored row and refuse, leaving the other text in place.
    execute("UPDATE NAP_TO_SIMP SET SEND_FOR = ? WHERE SIMP_NAP_ID = ?", {QStringLiteral("друга станция"), a.key()});
    mine.setValue(QStringLiteral("SEND_FOR"), QStringLiteral("моето"));
    EXPECT_EQ(mine.save(), ReferralRow::Result::ChangedElsewhere);
    EXPECT_EQ(peek("SELECT SEND_FOR FROM NAP_TO_SIMP WHERE SIMP_NAP_ID = ?", {a.key()}).toString(), "друга станция");

    // A key whose row is gone gives a new row, never another one.
    EXPECT_FALSE(mine.read(12345));
    // The object held an existing row until now. After the failed read it must not keep that
    // identity, or a later save would write into the earlier row.
    EXPECT_TRUE(mine.isNew());
}

// These cases count what creating, loading and upgrading put into the tables, so they do not use
// the referral fixture.
class ReferralSampleTest : public MainDatabaseTest {};

TEST_F(ReferralSampleTest, ANewDatabaseGetsTheReferralTypesAndTheSampleOfTestsAndActivities)
{
    EXPECT_EQ(peek("SELECT COUNT(*) FROM VISIT_TYPE WHERE ACTIVE_CODE = 1").toInt(), 10);
    EXPECT_EQ(peek("SELECT VISIT_NAME FROM VISIT_TYPE WHERE VISIT_CODE = '12'").toString(),
              "Избор на друг специалист Детско здравеоп.");
    const ReferenceListsResult loaded = ReferenceLists::loadInto(dm.SanvoroDB);
    EXPECT_GT(loaded.labGroups, 0);
    EXPECT_GT(loaded.labTests, loaded.labGroups);
    EXPECT_GT(loaded.activities, 0);
    // The table count equals the reported count, so the load filled a table that was empty before.
    EXPECT_EQ(peek("SELECT COUNT(*) FROM SUB_OBS_CODE").toInt(), loaded.labTests);
    EXPECT_EQ(peek("SELECT COUNT(*) FROM VSD_CODE").toInt(), loaded.activities);
    // Every sample test is enabled and priced by the one rule.
    const QVariant blood = peek("SELECT OBSERV_ID FROM CODEOBSERVPACKET WHERE OBSERV_CODE = '01'");
    db::Transaction tra(dm.SanvoroDB, db::TransactionParams::report());
    // A missing price becomes zero here and fails the comparison with a readable value.
    EXPECT_EQ(LabTestPrice::of(tra, blood, QStringLiteral("01")).value_or(text::Decimal()).plain(), "2.92");
    tra.commit();
    // A second load leaves the filled tables alone.
    const ReferenceListsResult again = ReferenceLists::loadInto(dm.SanvoroDB);
    EXPECT_EQ(again.labGroups + again.labTests + again.activities, 0);
}

TEST_F(ReferralSampleTest, TheUpgradeGivesAnOlderDatabaseTheReferralTypesOnce)
{
    // Removing the active types imitates an older database. The first upgrade must bring back ten;
    // the second must find them and add nothing, since inserting blindly would give twenty.
    execute("DELETE FROM VISIT_TYPE WHERE ACTIVE_CODE = 1");
    dm.UpdateSanvoro();
    EXPECT_EQ(peek("SELECT COUNT(*) FROM VISIT_TYPE WHERE ACTIVE_CODE = 1").toInt(), 10);
    EXPECT_EQ(peek("SELECT VISIT_CODE FROM VISIT_TYPE WHERE VISIT_NAME = ?", {QStringLiteral("Майчино здравеопазване")})
                  .toString(),
              "9");
    dm.UpdateSanvoro();
    EXPECT_EQ(peek("SELECT COUNT(*) FROM VISIT_TYPE WHERE ACTIVE_CODE = 1").toInt(), 10);
}

}  // namespace
