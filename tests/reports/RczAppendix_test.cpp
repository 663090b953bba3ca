/*
 * Checks the grids that RczCounter::appendix builds for adults, children and prophylactic
 * examinations. The first three tests write small sets of sheets whose figures can be worked out
 * by hand, for the birth dates, the new cases and the code ranges. The last one fills the database
 * with generated sheets and compares the grids with SQL statements composed here, cell by cell. In
 * each test the data are committed before the counter reads them, and gridRow turns a range label
 * into the row to look at.
 */
#include <QRandomGenerator>

#include "reports/RczFixture.h"

using namespace quorvel;
using namespace quorvel::reports;
using quorvel::test::RczTest;
using quorvel::test::Visit;
using quorvel::test::visitOn;

namespace {

// The period fixes the birth bounds: for 2024 a patient born on 31 December 2006 is an adult and
// one born a day later is a child.
const QDate kFrom(2024, 1, 1), kTo(2024, 12, 31);
const QString kPrimary = QStringLiteral("първичен");
const QString kSecondary = QStringLiteral("вторичен");

// Rows 0 and 1 come before the ranges, so the first range is row 2. An unknown label is recorded
// as a failure and gives row 0, which lets the test run on and report its other figures.
int gridRow(Appendix which, const QString& label)
{
    const auto& ranges = appendixRanges(which);
    for (size_t k = 0; k < ranges.size(); ++k)
        if (ranges[k].label() == label) return int(k) + 2;
    ADD_FAILURE() << "no row " << label.toStdString();
    return 0;
}

// A sheet that can count in all the grids: the primary kind makes its lead diagnosis a new case,
// and the prophylactic mark admits it to appendix 4. A plain visitOn sheet has neither.
Visit primaryProphylactic(const QDate& day, const QString& lead, const QStringList& attend = {})
{
    Visit v = visitOn(day, lead, attend);
    v.ambSub = QStringLiteral("първичен");
    v.prophylactic = true;
    return v;
}

}  // namespace

TEST_F(RczTest, BirthBoundsAtTheirEdgesForEachAppendixAndBand)
{
    struct Case {
        QDate born;
        QString adults, children, underOne;  // "1" counted, "0" not, in the row J45-J46
        int band;                            // column of appendix 4, or 0 for none
    } cases[] = {
        {QDate(2006, 12, 31), "1", "0", "0", 0}, {QDate(2007, 1, 1), "0", "1", "0", 6},
        {QDate(2017, 12, 31), "0", "1", "0", 6}, {QDate(2018, 1, 1), "0", "1", "0", 5},
        {QDate(2021, 12, 31), "0", "1", "0", 5}, {QDate(2022, 1, 1), "0", "1", "0", 4},
        {QDate(2023, 12, 31), "0", "1", "0", 4}, {QDate(2024, 1, 1), "0", "1", "1", 3},
    };
    for (const Case& c : cases) visit(patient(c.born), primaryProphylactic(QDate(2024, 6, 1), "J45"));
    commit();

    // Every case alone, so that each figure belongs to one birth date.
    RczCounter counter(dm.SanvoroDB);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.born.toString(Qt::ISODate).toStdString());
        // Moves all sheets out of the period first, then brings back those of the one birth date.
        // In the opposite order the second statement would push the wanted sheet out again.
        execute("UPDATE AMBULATLIST SET OBSERV_DATA = ?", {QDate(2030, 1, 1)});
        execute("UPDATE AMBULATLIST a SET OBSERV_DATA = ? WHERE EXISTS (SELECT 1 FROM PATIENT p WHERE p.PATIENT_ID = a.PATIENT_ID AND p.BORN_DATE = ?)",
                {QDate(2024, 6, 1), c.born});
        const AppendixGrid adults = counter.appendix(Appendix::Adults, kFrom, kTo);
        const AppendixGrid children = counter.appendix(Appendix::Children, kFrom, kTo);
        const AppendixGrid prof = counter.appendix(Appendix::Prophylactic, kFrom, kTo);
        EXPECT_EQ(adults.cell(gridRow(Appendix::Adults, "J45-J46"), 2), c.adults);
        EXPECT_EQ(children.cell(gridRow(Appendix::Children, "J45-J46"), 2), c.children);
        EXPECT_EQ(children.cell(gridRow(Appendix::Children, "J45-J46"), 3), c.underOne);
        const int row = gridRow(Appendix::Prophylactic, "J45-J46");
        // The totals row has to agree with the range row, as one sheet is left in the period. Born
        // on 1 January 2018, for example, gives 1 in column 5 and 0 in columns 3, 4 and 6.
        for (int col = 3; col <= 6; ++col) {
            EXPECT_EQ(prof.cell(row, col), col == c.band ? "1" : "0") << col;
            EXPECT_EQ(prof.cell(1, col), col == c.band ? "1" : "0") << col;
        }
        // Column 2 adds up the four age bands, so it is 0 for the adult, who belongs to none of
        // them.
        EXPECT_EQ(prof.cell(row, 2), c.band ? "1" : "0");
    }
}

TEST_F(RczTest, NewCasesNeedAPrimarySheetWithTheLeadInRange)
{
    const QDate day(2024, 3, 3), adult(1980, 1, 1);
    Visit secondary = visitOn(day, "E11");
    secondary.ambSub = kSecondary;
    secondary.newlyFound = true;  // the flag plays no part
    visit(patient(adult), secondary);
    // The sheet is primary but its lead I10 lies outside E10-E14. The accompanying E10.9 brings
    // the patient into column 2, not into the new cases of column 3.
    Visit accompanying = visitOn(day, "I10", {"E10.9"});
    accompanying.ambSub = kPrimary;
    visit(patient(adult), accompanying);
    Visit home = visitOn(day, "E14");
    home.surgery = false;
    home.home = true;
    // For a home visit the kind stands in domSub. It makes a new case just as ambSub does for a
    // surgery visit.
    home.domSub = kPrimary;
    visit(patient(adult), home);
    // One patient with two sheets counts once in column 2. The secondary E11 sheet makes no new
    // case, but the primary E10 sheet does.
    const int twice = patient(adult);
    visit(twice, secondary);
    visit(twice, primaryProphylactic(QDate(2024, 9, 9), "E10"));
    visit(patient(adult), primaryProphylactic(day, "E14.9"));  // sorts after E14: outside the row
    commit();

    const AppendixGrid g = RczCounter(dm.SanvoroDB).appendix(Appendix::Adults, kFrom, kTo);
    const int row = gridRow(Appendix::Adults, "E10-E14");
    EXPECT_EQ(g.cell(row, 0), "E10-E14");
    EXPECT_EQ(g.cell(row, 1), "");
    // The four are the patients with the secondary E11, the accompanying E10.9, the home visit for
    // E14 and the two sheets. E14.9 compares as greater than E14 and stays out.
    EXPECT_EQ(g.cell(row, 2), "4");
    EXPECT_EQ(g.cell(row, 3), "2");  // the home visit and the patient's primary sheet
    EXPECT_EQ(g.cell(gridRow(Appendix::Adults, "E10-E10"), 2), "1");  // E10.9 sorts after E10
    EXPECT_EQ(g.cell(gridRow(Appendix::Adults, "E10-E10"), 3), "1");
}

TEST_F(RczTest, SubCodesOnBothBoundsAndChapterSums)
{
    // Both patients' ages are far from the bounds, so the adult and children grids must show the
    // same range counts for the same eight sheets.
    const QDate day(2024, 4, 4), adult(1970, 2, 2), child(2015, 2, 2);
    for (const QDate& born : {adult, child}) {
        visit(patient(born), primaryProphylactic(day, "S06.0"));
        visit(patient(born), primaryProphylactic(day, "S06.1"));
        visit(patient(born), primaryProphylactic(day, "D50"));
        visit(patient(born), primaryProphylactic(day, "D50.1"));
        visit(patient(born), primaryProphylactic(day, "A09", {"J20"}));  // two chapters
        visit(patient(born), primaryProphylactic(day, "Z00"));           // outside the sums
        visit(patient(born), primaryProphylactic(day, "F98.4"));
        visit(patient(born), primaryProphylactic(day, "F98.41"));
    }
    commit();
    RczCounter counter(dm.SanvoroDB);
    for (Appendix which : {Appendix::Adults, Appendix::Children}) {
        SCOPED_TRACE(int(which));
        const AppendixGrid g = counter.appendix(which, kFrom, kTo);
        EXPECT_EQ(g.cell(gridRow(which, "S06.0-S06.0"), 2), "1");
        EXPECT_EQ(g.cell(gridRow(which, "S00-T98"), 2), "2");
        // Codes compare as text: D50.1 is greater than D50 and falls out of D50-D50, yet it is
        // less than D53 and counts in D50-D53.
        EXPECT_EQ(g.cell(gridRow(which, "D50-D50"), 2), "1");
        EXPECT_EQ(g.cell(gridRow(which, "D50-D53"), 2), "2");
        EXPECT_EQ(g.cell(gridRow(which, "A00-B99"), 2), "1");
        EXPECT_EQ(g.cell(gridRow(which, "J00-J99"), 2), "1");
        // Column 3 differs between the grids: new cases for adults, children under one for
        // children. The child born in 2015 is too old for it, and the children's new cases stand
        // in column 4.
        EXPECT_EQ(g.cell(gridRow(which, "A00-B99"), 3), which == Appendix::Adults ? "1" : "0");
        EXPECT_EQ(g.cell(gridRow(which, "Z00-Z99"), 2), "1");
        // S00-T98 2, D50-D89 2, A00-B99 1, J00-J99 1, F00-F99 2 (F98.4 and F98.41); Z00 is outside.
        EXPECT_EQ(g.cell(1, 2), "8");
    }
    const AppendixGrid children = counter.appendix(Appendix::Children, kFrom, kTo);
    EXPECT_EQ(children.cell(1, 0), "Общо");
    EXPECT_EQ(children.cell(1, 1), "1");
    EXPECT_EQ(children.cell(1, 4), "7");  // the new cases: every primary lead in a chapter, J20 only accompanying
    const AppendixGrid adults = counter.appendix(Appendix::Adults, kFrom, kTo);
    EXPECT_EQ(adults.cell(1, 0), "");
    EXPECT_EQ(adults.cell(1, 1), "");
    EXPECT_EQ(adults.cell(1, 3), "7");

    const AppendixGrid prof = counter.appendix(Appendix::Prophylactic, kFrom, kTo);
    EXPECT_EQ(prof.cell(gridRow(Appendix::Prophylactic, "F98.4-F98.4"), 2), "1");
    EXPECT_EQ(prof.cell(gridRow(Appendix::Prophylactic, "F98.4-F98.4"), 6), "1");
    EXPECT_EQ(prof.cell(1, 5), "0");
    // This 8 is reached differently from the 8 above: it counts eight children once each, Z00
    // included, whereas the chapter sums leave Z00 out and count the A09 and J20 child in two
    // chapters.
    EXPECT_EQ(prof.cell(1, 6), "8");  // every prophylactic child, with or without a listed range (Z00)
    EXPECT_EQ(prof.cell(1, 1), "1");
    EXPECT_EQ(prof.cell(1, 2), "");
    EXPECT_EQ(prof.cell(53, 1), "Всичко");
    EXPECT_EQ(prof.cell(53, 2), "53");
    EXPECT_EQ(prof.cell(53, 3), "");
    EXPECT_TRUE(prof.rows[51].isEmpty());  // row 52 is not written
}

// The counts of every cell on generated data equal the cell's statement run directly in the database.
TEST_F(RczTest, EveryCellEqualsItsStatementOnGeneratedData)
{
    // The fixed seed gives the same data on each run, so a mismatch can be reproduced.
    QRandomGenerator rng(20240601);
    // Many codes stand in pairs on both sides of a bound, such as B99 and B99.1 or E14 and E14.9,
    // to catch a comparison that treats a subcode as part of its parent.
    const QStringList pool = {"A00", "A00.1", "A09", "B99", "B99.1", "C50", "D50", "D50.1", "D89", "E10", "E10.9",
                              "E14", "E14.9", "F98.0", "F98.4", "F98.5", "G40", "H50", "I10", "J06", "J06.9", "J45",
                              "K29", "M21.4", "N10", "O15", "P05", "Q53", "R10", "S06.0", "S06.1", "T67.0", "T98",
                              "Z00", "Z50.2", "W20", "Y36", "798"};
    const QList<QDate> edges = {QDate(2006, 12, 31), QDate(2007, 1, 1), QDate(2017, 12, 31), QDate(2018, 1, 1),
                                QDate(2021, 12, 31), QDate(2022, 1, 1), QDate(2023, 12, 31), QDate(2024, 1, 1)};
    const QStringList kinds = {QString(), kPrimary, kSecondary};
    for (int i = 0; i < 90; ++i) {
        // The first 24 patients take each of the eight edge dates three times; the rest are spread
        // over 32000 days from 1935.
        const QDate born = i < edges.size() * 3 ? edges[i % edges.size()]
                                                : QDate(1935, 1, 1).addDays(rng.bounded(32000));
        // The last patient has no birth date. In SQL a comparison with null is not true, so that
        // patient must appear in none of the grids.
        const int p = patient(i == 89 ? QDate() : born);
        for (int n = rng.bounded(1, 6); n > 0; --n) {
            // The days run from 25 December 2023 to 7 January 2025, so some sheets can fall just
            // outside the period at either end.
            Visit v = visitOn(QDate(2023, 12, 25).addDays(rng.bounded(380)), pool[rng.bounded(pool.size())]);
            // Up to four accompanying codes are drawn with repetition, so one sheet can match a
            // range several times. The patient must still count once.
            for (int a = rng.bounded(5); a > 0; --a) v.attend << pool[rng.bounded(pool.size())];
            v.ambSub = kinds[rng.bounded(3)];
            v.domSub = kinds[rng.bounded(3)];
            v.prophylactic = rng.bounded(2);
            visit(p, v);
        }
    }
    commit();

    const BirthBounds b = BirthBounds::forPeriodStart(kFrom);
    const QString base = QStringLiteral(
        "SELECT COUNT(DISTINCT p.PATIENT_ID) FROM AMBULATLIST a JOIN PATIENT p ON p.PATIENT_ID = a.PATIENT_ID"
        " WHERE a.OBSERV_DATA >= ? AND a.OBSERV_DATA <= ?");
    const QString in = QStringLiteral(" IN (SELECT MKB_ID FROM MKB_CODE WHERE MKB_CODE >= ? AND MKB_CODE <= ?)");
    const QString five = " AND (a.LEAD_MKB" + in + " OR a.ATTEND_MKB_1" + in + " OR a.ATTEND_MKB_2" + in +
                         " OR a.ATTEND_MKB_3" + in + " OR a.ATTEND_MKB_4" + in + ")";
    const QString fresh = " AND (a.AMB_OBS_SUB = ? OR a.DOM_OBS_SUB = ?) AND a.LEAD_MKB" + in;
    // Builds one cell's statement and runs it. The values must follow the order of the
    // placeholders: period, birth bounds, then codes. The new-case condition takes the visit kind
    // twice and one pair of bounds, the other takes five pairs, one for each diagnosis column. A
    // null range drops the diagnosis condition altogether.
    const auto cell = [&](const QString& age, const QVariantList& ageParams, const QString& diag,
                          const CodeRange* r) {
        QVariantList params{kFrom, kTo};
        params << ageParams;
        if (diag == fresh) params << kPrimary << kPrimary << r->lower << r->upper;
        else if (r)
            for (int i = 0; i < 5; ++i) params << r->lower << r->upper;
        return QString::number(db::scalar(dm.SanvoroDB, base + age + (r ? diag : QString()), params).toInt());
    };

    RczCounter counter(dm.SanvoroDB);
    const AppendixGrid adults = counter.appendix(Appendix::Adults, kFrom, kTo);
    const AppendixGrid children = counter.appendix(Appendix::Children, kFrom, kTo);
    const AppendixGrid prof = counter.appendix(Appendix::Prophylactic, kFrom, kTo);
    const QString old = QStringLiteral(" AND p.BORN_DATE <= ?"), young = QStringLiteral(" AND p.BORN_DATE > ?");
    // Sums are kept for the chapter rows alone. The narrower ranges lie inside chapters, so adding
    // them too would count the same patient again, as with D50-D50 inside D50-D89.
    int sumA[2] = {0, 0}, sumC[3] = {0, 0, 0};
    int nonZero = 0;
    const auto& ar = appendixRanges(Appendix::Adults);
    for (size_t k = 0; k < ar.size(); ++k) {
        const QString all = cell(old, {b.b18}, five, &ar[k]), fr = cell(old, {b.b18}, fresh, &ar[k]);
        ASSERT_EQ(adults.cell(int(k) + 2, 2), all) << ar[k].label().toStdString();
        ASSERT_EQ(adults.cell(int(k) + 2, 3), fr) << ar[k].label().toStdString();
        if (ar[k].chapter) sumA[0] += all.toInt(), sumA[1] += fr.toInt();
        nonZero += all != "0";
    }
    EXPECT_EQ(adults.cell(1, 2), QString::number(sumA[0]));
    EXPECT_EQ(adults.cell(1, 3), QString::number(sumA[1]));
    const auto& cr = appendixRanges(Appendix::Children);
    for (size_t k = 0; k < cr.size(); ++k) {
        // Children under one use the same condition as all children, with the later bound b1 in
        // place of b18.
        const QString all = cell(young, {b.b18}, five, &cr[k]), one = cell(young, {b.b1}, five, &cr[k]),
                      fr = cell(young, {b.b18}, fresh, &cr[k]);
        ASSERT_EQ(children.cell(int(k) + 2, 2), all) << cr[k].label().toStdString();
        ASSERT_EQ(children.cell(int(k) + 2, 3), one) << cr[k].label().toStdString();
        ASSERT_EQ(children.cell(int(k) + 2, 4), fr) << cr[k].label().toStdString();
        if (cr[k].chapter) sumC[0] += all.toInt(), sumC[1] += one.toInt(), sumC[2] += fr.toInt();
    }
    for (int c = 0; c < 3; ++c) EXPECT_EQ(children.cell(1, 2 + c), QString::number(sumC[c]));
    const QString band = QStringLiteral(" AND a.PROFILAKT_OBS = 1 AND p.BORN_DATE > ? AND p.BORN_DATE <= ?");
    // The bands run from youngest to oldest in the order of columns 3 to 6. Each excludes its
    // lower bound and includes its upper one, so no birth date falls into two. The far date closes
    // the youngest band without needing a statement of its own.
    const QVariantList bands[4] = {{b.b1, QDate(9999, 12, 31)}, {b.b3, b.b1}, {b.b7, b.b3}, {b.b18, b.b7}};
    // The totals row of this appendix is no sum of chapters: with no range given, the statement
    // counts all prophylactic patients of the band.
    for (int n = 0; n < 4; ++n) EXPECT_EQ(prof.cell(1, 3 + n), cell(band, bands[n], five, nullptr));
    const auto& pr = appendixRanges(Appendix::Prophylactic);
    for (size_t k = 0; k < pr.size(); ++k) {
        int total = 0;
        for (int n = 0; n < 4; ++n) {
            const QString v = cell(band, bands[n], five, &pr[k]);
            ASSERT_EQ(prof.cell(int(k) + 2, 3 + n), v) << pr[k].label().toStdString() << " band " << n;
            total += v.toInt();
        }
        // The bands do not overlap, so adding them counts no child twice.
        EXPECT_EQ(prof.cell(int(k) + 2, 2), QString::number(total));
    }
    EXPECT_GT(nonZero, 40);  // the data reach most rows, so the comparison means something
}
