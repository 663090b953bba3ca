/*
 * Checks the list of prophylactic examinations by storing patients and sheets, reading them back
 * through ProphylacticListReader and comparing the cells. The fixture's helpers insert the rows,
 * and each test commits before it reads. One test covers the cells and the ordinal, which counts a
 * patient's examinations from the start of the year even when the list's period begins later. The
 * other covers how the variants choose patients and examinations.
 */
#include "reports/ProphylacticList.h"
#include "reports/RczFixture.h"

using namespace quorvel;
using namespace quorvel::reports;
using quorvel::test::RczTest;

namespace {

class ProphylacticListTest : public RczTest {
protected:
    // Adds a patient and returns the id. The running counter is both the key and the last two
    // digits of EGN, so the first patient gets 8501011201 and the fourth 8501011204. EGN does not
    // follow the birth date passed in, which lets the tests recognise patients by it.
    int person(const QVariant& born, const QVariant& second = QStringLiteral("Петров"),
               const QString& sex = QStringLiteral("Ж"))
    {
        ++patients;
        return run(QStringLiteral("INSERT INTO PATIENT (PATIENT_ID, EGN, NAME, SECOND_NAME, FAMILI_NAME, SEX, BORN_DATE)"
                                  " VALUES (?, ?, ?, ?, ?, ?, ?) RETURNING PATIENT_ID"),
                   {patients, QStringLiteral("85010112%1").arg(patients, 2, 10, QLatin1Char('0')), QStringLiteral("Мария"),
                    second, QStringLiteral("Иванова"), sex, born})
            .toInt();
    }
    // Adds one sheet. The referrals fill nine columns by position: 0 to 2 are MED_NAP_1 to 3, and
    // 3 to 8 are NAP_OBSERV_1 to 6.
    void exam(int patientId, const QDate& day, int prophylactic, const QVariant& programme = {},
              const QVariantList& referrals = {}, const QString& attend = {})
    {
        ++sheets;
        // These eight values and the nine referrals below must keep the order of the columns in
        // the INSERT. A programme that was not given becomes a null of the string type.
        QVariantList p{sheets, patientId, day, prophylactic, programme.isValid() ? programme : QVariant(QMetaType(QMetaType::QString)),
                       QStringLiteral("първичен"), 100 + sheets, codeId(attend)};
        // A short list is filled up with nulls, so all seventeen placeholders get a value.
        for (int i = 0; i < 9; ++i) p << (i < referrals.size() ? referrals[i] : QVariant(QMetaType(QMetaType::Int)));
        run(QStringLiteral("INSERT INTO AMBULATLIST (AMBULLIST_ID, PATIENT_ID, OBSERV_DATA, PROFILAKT_OBS, COMMPROG_NUM,"
                           " AMB_OBS_SUB, AMBULATLIST_NUM, ATTEND_MKB_1, MED_NAP_1, MED_NAP_2, MED_NAP_3, NAP_OBSERV_1,"
                           " NAP_OBSERV_2, NAP_OBSERV_3, NAP_OBSERV_4, NAP_OBSERV_5, NAP_OBSERV_6)"
                           " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            p);
    }
    QStringList column(const std::vector<ProphylacticRow>& rows, int c)
    {
        QStringList out;
        for (const ProphylacticRow& r : rows) out << r.cells.at(c);
        return out;
    }
};

}  // namespace

TEST_F(ProphylacticListTest, OrdinalsCountTheYearUpToTheDay)
{
    const QVariant none;
    const int a = person(QDate(2003, 1, 20));
    exam(a, QDate(2006, 12, 31), 1);  // the year before: not counted
    exam(a, QDate(2007, 1, 1), 1);
    exam(a, QDate(2007, 3, 3), 0);  // not prophylactic: not counted
    // The 12 goes to MED_NAP_1 and the 7, at position 4, to NAP_OBSERV_2.
    exam(a, QDate(2007, 9, 1), 1, none, {12, none, none, none, 7}, QStringLiteral("J06.9"));
    exam(a, QDate(2007, 9, 1), 1);
    const int b = person(QDate(1970, 5, 5), QVariant(QMetaType(QMetaType::QString)), QStringLiteral("M"));
    exam(b, QDate(2007, 2, 1), 1);  // before the period, counted in the ordinal
    exam(b, QDate(2007, 8, 8), 1);
    commit();

    const auto rows = ProphylacticListReader(dm.SanvoroDB).read(ProphylacticVariant::All, QDate(2007, 8, 1),
                                                                QDate(2007, 12, 31));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(column(rows, 0), (QStringList{"1", "2", "3"}));
    // Patient b has 1 February and 8 August, so 2. Patient a has 1 January and two on 1 September,
    // so both of those rows show 3.
    EXPECT_EQ(column(rows, 1), (QStringList{"2", "3", "3"}));  // two on one day both take the day's count
    EXPECT_EQ(rows[0].date, QDate(2007, 8, 8));
    EXPECT_EQ(rows[0].cells[4], "");   // no second name: no name
    EXPECT_EQ(rows[0].cells[5], "М");  // the Latin look-alike in Cyrillic
    EXPECT_EQ(rows[1].cells[4], "Мария Петров Иванова");
    // From 20 January 2003, four years lead to 20 January 2007, seven months to 20 August and
    // twelve days to 1 September.
    EXPECT_EQ(rows[1].cells[6], "4г.7м.12д.");
    // Each filled referral adds its own prefix and number, and the empty positions between them
    // leave no trace.
    EXPECT_EQ(rows[1].cells[9], " МН 12 МН 7");
    EXPECT_EQ(rows[1].cells[11], "J06.9");
    EXPECT_EQ(rows[2].cells[9], "");
    EXPECT_EQ(rows[2].cells[7], "първичен");

    // A period of one day, 1 January: the ordinal is 1 because the examination of the day before
    // belongs to another year.
    const auto year = ProphylacticListReader(dm.SanvoroDB).read(ProphylacticVariant::All, QDate(2007, 1, 1),
                                                                QDate(2007, 1, 1));
    ASSERT_EQ(year.size(), 1u);
    EXPECT_EQ(year[0].cells[1], "1");
    // A period that ends before it begins gives an empty list.
    EXPECT_TRUE(ProphylacticListReader(dm.SanvoroDB).read(ProphylacticVariant::All, QDate(2008, 1, 1), QDate(2007, 1, 1)).empty());
}

TEST_F(ProphylacticListTest, VariantsSelectChildrenAndTheProgramme)
{
    // The two births lie one day apart, on either side of the limit for children. Both patients
    // are already 18 on the examination day, so the limit is not being under 18 on that day.
    const int in = person(QDate(1989, 1, 1)), out = person(QDate(1988, 12, 31)), noBirth = person(QVariant(QMetaType(QMetaType::QDate)));
    for (int p : {in, out, noBirth}) exam(p, QDate(2007, 2, 2), 1);
    const int pregnant = person(QDate(1985, 1, 1));
    // Not marked prophylactic, so it is absent from All and is found only through its programme
    // number.
    exam(pregnant, QDate(2007, 2, 3), 0, QStringLiteral("01"));
    commit();
    ProphylacticListReader reader(dm.SanvoroDB);
    const QDate from(2007, 1, 31), to(2007, 12, 31);
    const auto children = reader.read(ProphylacticVariant::Children, from, to);
    ASSERT_EQ(children.size(), 1u);
    EXPECT_EQ(children[0].cells[3], "8501011201");
    const auto all = reader.read(ProphylacticVariant::All, from, to);
    EXPECT_EQ(all.size(), 3u);
    EXPECT_EQ(all[2].cells[6], "");  // no birth date: no age
    const auto programme = reader.read(ProphylacticVariant::Programme01, from, to);
    ASSERT_EQ(programme.size(), 1u);
    EXPECT_EQ(programme[0].cells[3], "8501011204");
    // The examination has no prophylactic mark and still gets ordinal 1, so this variant counts
    // the programme's examinations.
    EXPECT_EQ(programme[0].cells[1], "1");
}
