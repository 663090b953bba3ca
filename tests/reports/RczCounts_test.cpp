#include <QRandomGenerator>

#include "reports/RczFixture.h"

using namespace quorvel;
using namespace quorvel::reports;
using quorvel::test::RczTest;
using quorvel::test::Visit;
using quorvel::test::visitOn;

namespace {

const QDate kFrom(2008, 1, 1), kTo(2008, 12, 31);

}  // namespace

class RczGeneralTest : public RczTest {
protected:
    void SetUp() override
    {
        RczTest::SetUp();
        const int repeat = patient(QDate(1970, 5, 5));
        for (int m : {2, 3, 4}) visit(repeat, visitOn(QDate(2008, m, 1), "A00.1"));
        visit(repeat, visitOn(QDate(2007, 12, 31), "A00.1"));  // before the period
        Visit accompanying = visitOn(QDate(2008, 6, 1), "J20", {"I10", "K29", "B99"});
        accompanying.surgery = false;
        accompanying.home = true;
        accompanying.dispensary = true;
        child = patient(QDate(1991, 1, 1));
        visit(child, accompanying);
        visit(patient(QDate(1990, 12, 31)), visitOn(QDate(2008, 7, 1), "B99.1"));
        visit(patient(QDate(1960, 1, 1)), visitOn(QDate(2008, 8, 1), "J06.9"));
        Visit j06 = visitOn(QDate(2008, 12, 31), "J06");
        j06.newlyFound = true;
        j06.prophylactic = true;
        visit(patient(QDate(1950, 1, 1)), j06);
        visit(patient(QDate(1940, 1, 1)), visitOn(QDate(2008, 9, 1), "I10", {"798"}));
        visit(patient(QDate(1930, 1, 1), false), visitOn(QDate(2008, 10, 1), "798"));
        // Both kinds of visit on one sheet only where the test below asks for it.
        commit();
    }
    int child = 0;
};

TEST_F(RczGeneralTest, VisitsCountSheetsWithTheTickedConditions)
{
    RczCounter counter(dm.SanvoroDB);
    struct Case {
        bool surgery, home, children;
        int workingYear;
        int expected;
    } cases[] = {
        {false, false, false, 2008, 9},  // three sheets of one patient count three times
        {true, false, false, 2008, 8},
        {false, true, false, 2008, 1},
        {true, true, false, 2008, 0},   // both boxes: only sheets marked as both kinds
        {false, false, true, 2008, 1},  // born on 1 January 1991
        {false, false, true, 2009, 0},  // the working year sets the bound, not the period
        {false, false, true, 2007, 2},
    };
    for (const Case& c : cases) {
        VisitsFilter f{kFrom, kTo, c.surgery, c.home, c.children, c.workingYear};
        EXPECT_EQ(counter.countVisits(f), c.expected) << c.surgery << c.home << c.children << c.workingYear;
    }
}

TEST_F(RczGeneralTest, PatientsCountDistinctPatientsInTheTextRange)
{
    RczCounter counter(dm.SanvoroDB);
    struct Case {
        const char *from, *to;
        bool died, removed, newly, disp, prof;
        int expected;
    } cases[] = {
        {"", "", false, false, false, false, false, 7},
        {"A00", "B99", false, false, false, false, false, 2},  // A00.1 in, B99 as a third accompanying in, B99.1 out
        {"J06", "J06", false, false, false, false, false, 1},  // J06.9 sorts after J06
        {"A00", "", false, false, false, false, false, 7},     // no upper bound: no range condition
        {"", "Z99", false, false, false, false, false, 7},
        {"", "", true, false, false, false, false, 1},         // "798" as the lead only
        {"", "", false, true, false, false, false, 1},
        {"", "", false, false, true, false, false, 1},
        {"", "", false, false, false, true, false, 1},
        {"", "", false, false, false, false, true, 1},
        {"J00", "J99", false, false, true, false, true, 1},
        {"J00", "J99", false, false, false, true, true, 0},  // every condition on one and the same sheet
    };
    for (const Case& c : cases) {
        PatientsFilter f;
        f.from = kFrom;
        f.to = kTo;
        f.codeFrom = QString::fromLatin1(c.from);
        f.codeTo = QString::fromLatin1(c.to);
        f.died = c.died;
        f.removed = c.removed;
        f.newlyFound = c.newly;
        f.dispensary = c.disp;
        f.prophylactic = c.prof;
        EXPECT_EQ(counter.countPatients(f), c.expected) << c.from << "-" << c.to << c.died << c.removed << c.newly;
    }
    PatientsFilter born;
    born.from = kFrom;
    born.to = kTo;
    born.bornInPeriod = true;
    born.bornFrom = QDate(1990, 12, 31);
    born.bornTo = QDate(1991, 1, 1);
    EXPECT_EQ(counter.countPatients(born), 2);
    born.from = kTo;
    born.to = kFrom;
    EXPECT_EQ(counter.countPatients(born), 0);
}

TEST_F(RczGeneralTest, TypedCodesTravelAsValues)
{
    PatientsFilter f;
    f.from = kFrom;
    f.to = kTo;
    f.codeFrom = QStringLiteral("A' OR '1'='1");
    f.codeTo = QStringLiteral("Z99'); DELETE FROM PATIENT; --");
    EXPECT_EQ(RczCounter(dm.SanvoroDB).countPatients(f), 6);  // compared as text: only "798" sorts before them
    EXPECT_EQ(peek(QStringLiteral("SELECT COUNT(*) FROM PATIENT")).toInt(), 7);
}
