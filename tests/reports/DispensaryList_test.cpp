/*
 * Checks the dispensary list from database rows to display cells. One patient gets three
 * examinations and two referrals, the reader turns a date range into rows, and dispensaryCells
 * lays a row out in a 13-column or a 12-column form. The rows must show which examinations are
 * taken, where the highly specialised code comes from and what a missing diagnosis leaves behind.
 */
#include "reports/DispensaryList.h"
#include "reports/RczFixture.h"

using namespace quorvel;
using namespace quorvel::reports;
using quorvel::test::RczTest;

TEST_F(RczTest, DispensaryRowsWithLeadAndHighlySpecialisedCodes)
{
    // A null that still has the type int, for binding an empty key column.
    const QVariant noInt(QMetaType(QMetaType::Int));
    const int p = run(QStringLiteral("INSERT INTO PATIENT (PATIENT_ID, EGN, SEX, BORN_DATE) VALUES (1, '0341205555', 'M', ?)"
                                     " RETURNING PATIENT_ID"),
                      {QDate(2003, 1, 20)})
                      .toInt();
    run(QStringLiteral("UPDATE MKB_CODE SET DESEAS_NAME = ? WHERE MKB_ID = ?"), {QStringLiteral("Астма"), codeId("J45")});
    const QVariant vsdCode = codeId("Z50.2"), ordinaryCode = codeId("I10");
    const auto referral = [&](int id, int vsd, const QVariant& mkb) {
        run(QStringLiteral("INSERT INTO NAP_TO_SIMP (SIMP_NAP_ID, VSD, MKB_ID) VALUES (?, ?, ?)"), {id, vsd, mkb});
    };
    // Only the second referral has VSD set. Examination 1 holds both, the ordinary one in the
    // first slot, so Z50.2 in its row shows that the reader passes over I10 and looks in the
    // second slot.
    referral(1, 0, ordinaryCode);
    referral(2, 1, vsdCode);
    const auto exam = [&](int id, const QDate& day, int disp, const QVariant& lead, const QVariant& nap1,
                          const QVariant& nap2) {
        run(QStringLiteral("INSERT INTO AMBULATLIST (AMBULLIST_ID, PATIENT_ID, OBSERV_DATA, DISP_OBS, LEAD_MKB,"
                           " AMBULATLIST_NUM, AMB_OBS_SUB, SIMP_NUM_1, SIMP_NAP1_ID, SIMP_NAP2_ID)"
                           " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            {id, p, day, disp, lead, 500 + id, QStringLiteral("вторичен"), QStringLiteral("05"), nap1, nap2});
    };
    exam(1, QDate(2007, 1, 1), 1, codeId("J45"), 1, 2);
    exam(2, QDate(2007, 9, 1), 1, noInt, noInt, 2);
    exam(3, QDate(2007, 9, 2), 0, codeId("J45"), noInt, noInt);  // not a dispensary examination
    commit();

    const auto rows = DispensaryListReader(dm.SanvoroDB).read(QDate(2007, 1, 1), QDate(2007, 12, 31));
    ASSERT_EQ(rows.size(), 2u);
    // The age runs from birth to the examination: 20.01.2003 to 01.01.2007 is 3 years, 11 months
    // (to 20.12.2006) and 12 days. The sheet number 501 is 500 plus the examination's key.
    EXPECT_EQ(dispensaryCells(rows[0], true),
              (QStringList{"1", "1", "", "0341205555", "М", "3г.11м.12д.", "501", "вторичен", "05", "J45", "Астма",
                           "Z50.2", ""}));
    // The short form puts the sheet number before sex and age, and shows neither the diagnosis
    // name nor the referral's code.
    EXPECT_EQ(dispensaryCells(rows[0], false),
              (QStringList{"1", "1", "", "0341205555", "501", "М", "3г.11м.12д.", "вторичен", "05", "J45", "", ""}));
    // No lead diagnosis: code and name empty, the referral's code still found.
    EXPECT_EQ(rows[1].ordinal, "2");
    EXPECT_EQ(rows[1].leadCode, "");
    EXPECT_EQ(rows[1].leadName, "");
    EXPECT_EQ(rows[1].highlySpecialisedCode, "Z50.2");
    EXPECT_EQ(dispensaryHeadings(false).size(), 12);
    EXPECT_EQ(dispensaryHeadings(true).size(), 13);
    EXPECT_TRUE(DispensaryListReader(dm.SanvoroDB).read(QDate(2008, 1, 1), QDate(2008, 12, 31)).empty());
}
