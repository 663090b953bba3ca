// The correction of the capitation with its referral quotas: persons by age band, the month's and quarter's
// referrals by type as the fund's form counts them, the tab that shows them and the paper that prints them.

#include <QDateEdit>
#include <QLabel>
#include <QLocale>
#include <QProcess>
#include <QPushButton>
#include <QTableWidget>
#include <functional>

#include "fixtures/FormerPatients.h"
#include "fixtures/RecordReads.h"
#include "fixtures/Timing.h"
#include "fundreports/ReferralFigures.h"
#include "fundreports/ReportFixture.h"
#include "fundreports/StandReg.h"
#include "platform/report/ReportPainter.h"

namespace quorvel::test {
namespace {

using fundreports::CorrectionFigures;
using fundreports::ReferralFigures;
using fundreports::TStandReg;
using text::Decimal;

// The quarter's figures run from 1 April to the end of May unless a test passes other dates, so
// April rows count in the quarter only.
const QDate kMonthFrom(2024, 5, 1), kMonthTo(2024, 5, 31), kQuarterFrom(2024, 4, 1);
const QDate kChild(2006, 5, 1);  // 18 years before the reported month's first day

// Each test builds its patients, referrals and sheets with the helpers below, which insert a row
// and return its id. Sheets then link to those ids, and figures() computes the correction for May
// 2024.
class CorrectionTest : public ReportTest {
protected:
    void SetUp() override
    {
        ReportTest::SetUp();
        seedDoctor();
        // The tests expect a decimal comma and Bulgarian month names. The default locale belongs
        // to the whole process, so TearDown puts the C locale back for the tests that follow.
        QLocale::setDefault(QLocale(QLocale::Bulgarian, QLocale::Bulgaria));
    }
    void TearDown() override
    {
        QLocale::setDefault(QLocale::c());
        ReportTest::TearDown();
    }
    void clear()
    {
        // Sheets go first, because they hold the links to the referrals and patients deleted after
        // them.
        for (const char* t : {"AMBULATLIST", "NAP_TO_SIMP", "MEDNAPRAVL", "NAP_TO_VSD", "PATIENT"})
            execute(QStringLiteral("DELETE FROM %1").arg(QLatin1String(t)));
    }
    // Adds a person who is on the list and insured unless told otherwise; a null born leaves the
    // birth date unknown.
    int listed(const QVariant& born, int active = 1, int insured = 1)
    {
        const int id = ++lastPatient;
        insert("PATIENT", {{"PATIENT_ID", id}}, {{"BORN_DATE", born}, {"PAT_ACTIV", active}, {"ZOSL", insured}});
        return id;
    }
    // The type decides the row of the form. The date is the referral's own, which these counts
    // ignore in favour of the sheet's day.
    int specialist(int type, const QDate& date = kMonthFrom)
    {
        // One counter serves all three referral tables, so no two referrals share an id and a link
        // looked up in the wrong table finds nothing.
        insert("NAP_TO_SIMP", {{"SIMP_NAP_ID", ++lastReferral}}, {{"CONSULT_NO_DISP", type}, {"NAP_DATE", date}});
        return lastReferral;
    }
    // Unlike specialist(), the date matters here: the money is counted by the referral's day.
    int tests(const QString& type, const QString& price, const QDate& date)
    {
        insert("MEDNAPRAVL", {{"NAP_ID", ++lastReferral}}, {{"DOC_TYPE", type}, {"PRICE", price}, {"NAP_DATE", date}});
        return lastReferral;
    }
    int specialised(const QVariant& type, const QString& code, const QDate& date = kMonthFrom)
    {
        insert("NAP_TO_VSD", {{"VSD_NAP_ID", ++lastReferral}}, {{"CONSULT_NO_DISP", type}, {"OBS_VSDCODE", code}, {"NAP_DATE", date}});
        return lastReferral;
    }
    // A sheet of an adult on that day with its referral links as given.
    void sheet(const QDate& day, const QVariantMap& links, int patient = 0)
    {
        // Without a patient the sheet goes to one shared adult, added when first needed. Born in
        // 1970, this person is 54 in May 2024 and so never a child.
        if (!patient) patient = adult ? adult : (adult = listed(QDate(1970, 1, 1)));
        addSheet(patient, lastSheet + 1, day, links);
    }
    // The month is fixed and only the quarter can be moved, which lets a test set the two far
    // apart.
    CorrectionFigures figures(const QDate& quarterFrom = kQuarterFrom, const QDate& quarterTo = kMonthTo)
    {
        return ReferralFigures(dm.SanvoroDB).correction(kMonthFrom, kMonthTo, quarterFrom, quarterTo);
    }
    int lastReferral = 500;
    // Zero means not yet added. It has to be set back to zero after clear(), which deletes the
    // patient's row.
    int adult = 0;
};

// Every row of both columns is nought except those the case names.
struct Expect {
    int row;
    qint64 month, quarter;
};
// The amounts are given as printed, with a decimal comma and no closing zeros: 25.10 is "25,1".
struct MoneyExpect {
    int row;
    const char* month;
    const char* quarter;
};

// Runs each case on emptied tables and compares every count and money row, so a referral that also
// lands in a row the case does not name makes it fail.
TEST_F(CorrectionTest, ReferralsCountPerSlotAsTheFormDoes)
{
    struct Case {
        const char* name;
        std::function<void()> setup;
        std::vector<Expect> counts;
        std::vector<MoneyExpect> money;
    };
    // One day in the month, one in the quarter only and one in neither.
    const QDate may10(2024, 5, 10), april(2024, 4, 20), march(2024, 3, 5);
    const Case cases[] = {
        {"two referrals of one type on a sheet count twice",
         [&] {
             // MED_NAP_1 is the number that goes with SIMP_NAP1_ID, and MED_NAP_5 the one for
             // SIMP_NAP3_ID. Both links have theirs, so both count in row 3 and again in row 1.
             sheet(may10, {{"MED_NAP_1", 11}, {"SIMP_NAP1_ID", specialist(2)}, {"MED_NAP_5", 12}, {"SIMP_NAP3_ID", specialist(2)}});
         },
         {{3, 2, 2}, {1, 2, 2}}, {}},
        {"a link without its number counts nothing",
         [&] { sheet(may10, {{"SIMP_NAP1_ID", specialist(2)}, {"MED_NAP_6", 3}, {"SIMP_NAP4_ID", specialist(4)}}); },
         {{4, 1, 1}, {1, 1, 1}}, {}},
        {"types outside row 1",
         [&] {
             // Four types in May, one each for rows 5 to 8, but only one of the four enters row 1.
             sheet(may10, {{"MED_NAP_1", 1}, {"SIMP_NAP1_ID", specialist(3)}, {"MED_NAP_2", 2}, {"SIMP_NAP2_ID", specialist(11)},
                           {"MED_NAP_5", 3}, {"SIMP_NAP3_ID", specialist(12)}, {"MED_NAP_6", 4}, {"SIMP_NAP4_ID", specialist(7)}});
             // Types 9 and 10 in April reach rows 22 and 23 for the quarter only and leave row 1
             // as it was.
             sheet(april, {{"MED_NAP_1", 5}, {"SIMP_NAP1_ID", specialist(9)}, {"MED_NAP_2", 6}, {"SIMP_NAP2_ID", specialist(10)}});
         },
         {{6, 1, 1}, {7, 1, 1}, {8, 1, 1}, {5, 1, 1}, {1, 1, 1}, {22, 0, 1}, {23, 0, 1}}, {}},
        {"a specialist referral goes by the sheet's day, not its own",
         [&] { sheet(may10, {{"MED_NAP_1", 1}, {"SIMP_NAP1_ID", specialist(4, QDate(2023, 1, 1))}}); },
         {{4, 1, 1}, {1, 1, 1}}, {}},
        {"laboratory money goes by the referral's day, a type without a row in row 9 only",
         [&] {
             // Dated in May, so it counts for the month although the sheet linking to it is from
             // March: 12.50 twice makes the 25 in row 11.
             const int inMay = tests(QStringLiteral("2"), QStringLiteral("12.50"), may10);
             sheet(march, {{"OBS_MED_NAP1_ID", inMay}, {"OBS_MED_NAP4_ID", inMay}});  // two links: twice
             // An April referral on a May sheet counts in the quarter only. Row 9 is then 25 +
             // 3.05 + 0.10 = 28.15 for the quarter, against 25.10 for the month.
             sheet(may10, {{"OBS_MED_NAP6_ID", tests(QStringLiteral("5"), QStringLiteral("3.05"), april)}});
             // Dated the day after the period, so its 281.03 appears nowhere, although the sheet
             // is from May.
             sheet(may10, {{"OBS_MED_NAP2_ID", tests(QStringLiteral("13"), QStringLiteral("281.03"), QDate(2024, 6, 1))}});
             // The last day of the month still belongs to it.
             sheet(may10, {{"OBS_MED_NAP3_ID", tests(QStringLiteral("10"), QStringLiteral("0.10"), kMonthTo)}});
         },
         {},
         {{9, "25,1", "28,15"}, {11, "25", "25"}, {17, "0,1", "0,1"}}},
        {"highly specialised: anaesthesiology codes and type 4",
         [&] {
             sheet(may10, {{"VSD_NAP1_ID", specialised(1, QStringLiteral("89.07"))}, {"VSD_NAP2_ID", specialised(1, QStringLiteral("Z01.5"))}});
             sheet(may10, {{"VSD_NAP1_ID", specialised(1, QStringLiteral("88.01"))}, {"VSD_NAP2_ID", specialised(4, QStringLiteral("88.01"))}});
             // Type 7 counts in none of the three rows, so the quarter's figures stay equal to the
             // month's.
             sheet(april, {{"VSD_NAP2_ID", specialised(7, QStringLiteral("39.96"))}});
         },
         {{26, 2, 2}, {27, 1, 1}, {25, 3, 3}}, {}},
        {"talons in two columns count twice",
         [&] {
             // Two filled columns on one sheet give 2 for the month; the April sheet brings the
             // quarter to 3.
             sheet(may10, {{"LKK_SIMP_1", QStringLiteral("1")}, {"LKK_SIMP_5", QStringLiteral("2")}});
             sheet(april, {{"LKK_SIMP_3", QStringLiteral("1")}});
         },
         {{24, 2, 3}}, {}},
        {"the paediatric split on and beside the child bound",
         [&] {
             // Born on 1 May 2006 is 18 on the month's first day and an adult; born a day later is
             // still a child.
             const int onBound = listed(kChild), afterBound = listed(kChild.addDays(1)), unknown = listed(QVariant());
             // Adds a sheet with one referral of type 1. Type 1 goes to row 21 for a child sent to
             // a paediatric speciality and otherwise to row 2. Of the nine referrals in this case
             // four land in row 2, two in row 21 and three in neither, and row 1 takes only the
             // four.
             auto one = [&](int patient, const QVariant& speciality) {
                 sheet(may10, {{"MED_NAP_1", 1}, {"SIMP_NUM_1", speciality}, {"SIMP_NAP1_ID", specialist(1)}}, patient);
             };
             one(onBound, QStringLiteral("33"));   // 18 on the first day: no child any more
             one(afterBound, QStringLiteral("54"));  // a child to a paediatric speciality
             one(afterBound, QStringLiteral("05"));  // a child to another speciality
             // The same check in another slot, where the speciality stands in SIMP_NUM_5: code 17
             // is paediatric as well.
             sheet(may10, {{"MED_NAP_5", 1}, {"SIMP_NUM_5", QStringLiteral("17")}, {"SIMP_NAP3_ID", specialist(1)}}, afterBound);
             // The fund counts in neither row what the database cannot tell.
             one(afterBound, QVariant());            // a child, no speciality code
             one(unknown, QStringLiteral("33"));     // a paediatric speciality, no birth date
             one(onBound, QStringLiteral("05"));     // no patient row:
             // lastSheet is the sheet just added, whose patient is now taken away.
             execute("UPDATE AMBULATLIST SET PATIENT_ID = NULL WHERE AMBULLIST_ID = ?", {lastSheet});
             // An adult without a speciality code is no paediatric referral.
             one(onBound, QVariant());
             one(unknown, QStringLiteral("05"));     // no birth date, but no paediatric speciality either
         },
         {{2, 4, 4}, {21, 2, 2}, {1, 4, 4}}, {}},
    };
    const int countRows[] = {1, 2, 3, 4, 5, 6, 7, 8, 21, 22, 23, 24, 25, 26, 27};
    fundreports::StatementNumber numbers(QStringLiteral(","));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clear();
        // The shared adult was deleted by clear(), so the next sheet must add a new one instead of
        // linking to the old id.
        adult = 0;
        c.setup();
        const CorrectionFigures f = figures();
        for (int row : countRows) {
            // Nought unless the case names the row, so a row missing from the list is checked too.
            qint64 month = 0, quarter = 0;
            for (const Expect& e : c.counts)
                if (e.row == row) month = e.month, quarter = e.quarter;
            EXPECT_EQ(f.month.counts.at(row), month) << "row " << row;
            EXPECT_EQ(f.quarter.counts.at(row), quarter) << "row " << row;
        }
        // Rows 9 to 18 hold money and are compared as the text the form shows, where nought is
        // "0".
        for (int row = 9; row <= 18; ++row) {
            QString month = QStringLiteral("0"), quarter = QStringLiteral("0");
            for (const MoneyExpect& e : c.money)
                if (e.row == row) month = QString::fromUtf8(e.month), quarter = QString::fromUtf8(e.quarter);
            EXPECT_EQ(numbers.money(f.month.money.at(row)), month) << "row " << row;
            EXPECT_EQ(numbers.money(f.quarter.money.at(row)), quarter) << "row " << row;
        }
    }
}

// Moves the quarter to early 2023 and leaves the month in May 2024, so a bound taken from the
// quarter would give other figures.
TEST_F(CorrectionTest, QuarterTakesTheChildBoundFromTheMonth)
{
    // A quarter moved a year back still uses the month's bound: born a year after the bound's day is a child.
    const int child = listed(QDate(2006, 6, 1)), grown = listed(QDate(2005, 6, 1));
    for (int patient : {child, grown})
        sheet(QDate(2023, 2, 10), {{"MED_NAP_1", 1}, {"SIMP_NUM_1", QStringLiteral("33")}, {"SIMP_NAP1_ID", specialist(1)}},
              patient);
    // With the bound at 1 May 2006 the patient born in June 2005 is an adult, though only 17 on
    // the sheet's day. A bound drawn from January 2023 would make both patients children and row
    // 21 would be 2.
    const CorrectionFigures f = figures(QDate(2023, 1, 1), QDate(2023, 3, 31));
    EXPECT_EQ(f.quarter.counts.at(21), 1);
    EXPECT_EQ(f.quarter.counts.at(2), 1);
    // The sheets are from 2023, so the month itself has none of them.
    EXPECT_EQ(f.month.counts.at(2), 0);
}

// Places a person on each side of every bound. A birth date equal to the bound belongs to the
// younger band: 1 May 2023 is in row 2 and 30 April 2023 in row 3.
TEST_F(CorrectionTest, PersonsFallIntoOneBandOnTheirBounds)
{
    // The bounds of May 2024: D(1) 2023-05-01, D(2) 2022-05-01, D(7) 2017-05-01, D(18) 2006-05-01, D(65) 1959-05-01.
    struct Case {
        QDate born;
        int band;  // capitation row 2 to 7
    } cases[] = {{QDate(2024, 5, 20), 2}, {QDate(2023, 5, 1), 2}, {QDate(2023, 4, 30), 3}, {QDate(2022, 5, 1), 3},
                 {QDate(2022, 4, 30), 4}, {QDate(2017, 5, 1), 4}, {QDate(2017, 4, 30), 5}, {QDate(2006, 5, 1), 5},
                 {QDate(2006, 4, 30), 6}, {QDate(1959, 5, 1), 6}, {QDate(1959, 4, 30), 7}, {QDate(1920, 1, 1), 7}};
    for (const Case& c : cases) listed(c.born);
    listed(QDate(2000, 1, 1), 0, 1);  // off the list
    listed(QDate(2000, 1, 1), 1, 0);  // not insured
    listed(QVariant());               // no birth date
    addFormerPatients(dm.SanvoroDB, 150, 1000, QDate(1990, 1, 1));  // not read at all
    // The counters are taken before and after, so the difference holds only the reads of this one
    // computation.
    const TableReads before = tableReads(dm.SanvoroDB, "PATIENT");
    const CorrectionFigures f = figures();
    const TableReads read = tableReads(dm.SanvoroDB, "PATIENT") - before;
    // No read may go through the whole table, which would grow slower with every former patient
    // kept in it.
    EXPECT_EQ(read.sequential, 0);
    // The 12 persons of the table, the uninsured one and the one without a birth date; the person
    // off the list is not read.
    EXPECT_EQ(read.indexed, 14);  // the persons on the list, along its index
    std::map<int, qint64> want{{2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}, {7, 0}};
    for (const Case& c : cases) ++want[c.band];
    for (const auto& [row, n] : want) EXPECT_EQ(f.persons.at(row), n) << "row " << row;
    // Row 1 sums the four bands under 18, here 2 in each, so 8.
    EXPECT_EQ(f.persons.at(1), want[2] + want[3] + want[4] + want[5]);
    EXPECT_EQ(f.persons.at(8), f.persons.at(1) + f.persons.at(6) + f.persons.at(7));
    // 8 + 2 + 2: the uninsured person and the one without a birth date are read but not counted.
    EXPECT_EQ(f.persons.at(8), 12);
}

// Adds the window to the figures. Each paper it would show is written as a PDF and turned back
// into text, which is kept in papers in the order of the clicks.
class CorrectionTab : public CorrectionTest {
protected:
    std::unique_ptr<TStandReg> window()
    {
        // The day is passed in as 10 June 2024, so the window does not depend on the date of the
        // test run.
        auto w = std::make_unique<TStandReg>(dm, nullptr, QDate(2024, 6, 10));
        // The unique_ptr owns the window; if closing deleted it as well, it would be freed twice.
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        w->showPaper = [this](const report::ReportForm& form) { papers.push_back(pdfText(form)); };
        // Pickers 4 and 5 bound the month, 6 and 7 the quarter.
        w->DateTimePicker4->setDate(kMonthFrom);
        w->DateTimePicker5->setDate(kMonthTo);
        w->DateTimePicker6->setDate(kQuarterFrom);
        w->DateTimePicker7->setDate(kMonthTo);
        return w;
    }
    QString pdfText(const report::ReportForm& form)
    {
        // papers grows only after this returns, so its size is the number of the paper being made
        // and each PDF gets its own file.
        const QString pdf = home.file(QStringLiteral("correction%1.pdf").arg(papers.size()));
        EXPECT_TRUE(report::ReportPainter::writePdf(form, pdf));
        EXPECT_EQ(form.pageCount(), 1);
        QProcess p;
        // Needs the pdftotext program on the path. -layout keeps the columns in place and the last
        // "-" sends the text to standard output.
        p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
        p.waitForFinished(test::kSlowMachineMs);
        return QString::fromUtf8(p.readAllStandardOutput());
    }
    std::vector<QString> papers;
};

TEST_F(CorrectionTab, ReportFillsTheGridsAndKeepsTypedCells)
{
    // Aged 4, this person counts in row 1; the shared adult that the sheet adds counts in row 6,
    // and the two make the 2 in row 8.
    listed(QDate(2020, 1, 1));
    sheet(QDate(2024, 5, 3), {{"OBS_MED_NAP1_ID", tests(QStringLiteral("1"), QStringLiteral("306.08"), QDate(2024, 5, 3))},
                              {"MED_NAP_1", 1}, {"SIMP_NAP1_ID", specialist(1)}});
    auto w = window();
    EXPECT_TRUE(w->BitBtn6->isEnabled());
    EXPECT_TRUE(w->CorrectionMonth.isEmpty());
    // setCell and cell take the column first and then the row. The computation does not write this
    // cell, so the typed text must survive.
    TStandReg::setCell(w->StringGrid2, 3, 1, QStringLiteral("typed"));
    QString redLine;
    // Reads the red line at the moment of the message, because it is empty again when click()
    // returns.
    messages.onRecord = [&](const ui::MessageRecord&) { redLine = w->Label28->text(); };
    w->BitBtn6->click();
    ASSERT_EQ(messages.records.size(), 1u);
    EXPECT_EQ(messages.records[0].caption, QStringLiteral("Внимание"));
    EXPECT_EQ(redLine, QStringLiteral("Внимание обработката не е завършила!"));
    EXPECT_TRUE(w->Label28->text().isEmpty());
    EXPECT_EQ(w->CorrectionMonth, QStringLiteral("Май"));
    EXPECT_EQ(TStandReg::cell(w->StringGrid2, 1, 1), QStringLiteral("1"));
    EXPECT_EQ(TStandReg::cell(w->StringGrid2, 1, 6), QStringLiteral("1"));
    EXPECT_EQ(TStandReg::cell(w->StringGrid2, 1, 8), QStringLiteral("2"));
    EXPECT_EQ(TStandReg::cell(w->StringGrid2, 3, 1), QStringLiteral("typed"));
    EXPECT_EQ(TStandReg::cell(w->StringGrid3, 1, 9), QStringLiteral("306,08"));
    // Column 1 is the month and column 2 the quarter. The one laboratory referral of type 1 gives
    // row 10 the same amount as the total in row 9.
    EXPECT_EQ(TStandReg::cell(w->StringGrid3, 2, 10), QStringLiteral("306,08"));
    EXPECT_EQ(TStandReg::cell(w->StringGrid3, 1, 2), QStringLiteral("1"));
    // A computed row with nothing in it shows "0", while row 20 is not computed and stays blank.
    EXPECT_EQ(TStandReg::cell(w->StringGrid3, 1, 18), QStringLiteral("0"));
    EXPECT_EQ(TStandReg::cell(w->StringGrid3, 1, 20), QString());  // not computed
}

TEST_F(CorrectionTab, DatabaseErrorLeavesCellsAndTheRedLine)
{
    auto w = window();
    // An old value in the cell shows whether the failed run wrote anything over it.
    TStandReg::setCell(w->StringGrid3, 1, 2, QStringLiteral("77"));
    // Without this table the computation fails when it comes to the highly specialised referrals.
    execute("DROP TABLE NAP_TO_VSD");
    w->BitBtn6->click();
    // The second record is the error; the successful run above gives only one record.
    ASSERT_EQ(messages.records.size(), 2u);
    EXPECT_TRUE(messages.records[1].text.startsWith(QStringLiteral("Корекцията не е изчислена!")));
    // The red line stays up after a failure, as a sign that the cells are not the result of this
    // run.
    EXPECT_EQ(w->Label28->text(), QStringLiteral("Внимание обработката не е завършила!"));
    EXPECT_EQ(TStandReg::cell(w->StringGrid3, 1, 2), QStringLiteral("77"));
    EXPECT_EQ(TStandReg::cell(w->StringGrid2, 1, 1), QString());
}

TEST_F(CorrectionTab, PapersPrintBothVariantsAsTheCellsStand)
{
    auto w = window();
    // Before any computation: the month's name is empty and the computed cells print as they stand.
    w->BitBtn9->click();
    ASSERT_EQ(papers.size(), 1u);
    EXPECT_TRUE(papers[0].contains(QStringLiteral("КОРЕКЦИИ КЪМ ОТЧЕТ ЗА МЕСЕЦ")));
    // Neither May from the pickers nor June from the window's day is printed: the name is set only
    // by a computation.
    EXPECT_FALSE(papers[0].contains(QStringLiteral("МЕСЕЦ Май")));
    EXPECT_FALSE(papers[0].contains(QStringLiteral("МЕСЕЦ Юни")));

    // The month's name follows this first date, so the papers now say April although the period
    // ends on 31 May.
    w->DateTimePicker4->setDate(QDate(2024, 4, 1));
    w->BitBtn6->click();
    // Typed after the computation, so the papers must take their values from the cells and not
    // compute them again.
    TStandReg::setCell(w->StringGrid2, 6, 13, QStringLiteral("4321,5"));   // the overall total, typed
    TStandReg::setCell(w->StringGrid3, 2, 20, QStringLiteral("ръчно"));     // a row the tab never computes
    TStandReg::setCell(w->StringGrid3, 1, 18, QStringLiteral("9876"));      // type 13: never printed
    // An odd number in a row that is not printed, so finding it on a paper would mean the row had
    // got in.
    TStandReg::setCell(w->StringGrid2, 1, 11, QStringLiteral("5555"));      // an unprinted capitation row
    TStandReg::setCell(w->StringGrid3, 1, 24, QStringLiteral("17"));
    w->BitBtn9->click();
    w->BitBtn5->click();
    ASSERT_EQ(papers.size(), 3u);
    // BitBtn9 printed this one and BitBtn5 the next; the papers share their figures and differ in
    // heading and closing text.
    const QString& inventory = papers[1];
    const QString& statement = papers[2];
    EXPECT_TRUE(inventory.contains(QStringLiteral("КОРЕКЦИИ КЪМ ОТЧЕТ ЗА МЕСЕЦ Април")));
    EXPECT_TRUE(inventory.contains(QStringLiteral("Отчетът съдържа като неразделна част:")));
    EXPECT_TRUE(statement.contains(QStringLiteral("КОРЕКЦИИ КЪМ СПЕЦИФИКАЦИЯ ЗА МЕСЕЦ Април")));
    EXPECT_TRUE(statement.contains(QStringLiteral("Спецификацията съдържа като неразделна част:")));
    EXPECT_FALSE(statement.contains(QStringLiteral("Отчетът съдържа")));
    for (const QString& paper : {inventory, statement}) {
        EXPECT_TRUE(paper.contains(QStringLiteral("ОТ: ") + QStringLiteral("01.04.2024")));
        EXPECT_TRUE(paper.contains(kMonthTo.toString("dd.MM.yyyy")));
        EXPECT_TRUE(paper.contains(QStringLiteral("4321,5")));
        EXPECT_TRUE(paper.contains(QStringLiteral("ръчно")));
        EXPECT_TRUE(paper.contains(QStringLiteral("17")));
        EXPECT_TRUE(paper.contains(QStringLiteral("Лица от 2 до 7 години")));
        EXPECT_FALSE(paper.contains(QStringLiteral("9876")));
        EXPECT_FALSE(paper.contains(QStringLiteral("5555")));
        EXPECT_FALSE(paper.contains(QStringLiteral("КОРЕКЦИЙ")));
        EXPECT_FALSE(paper.contains(QStringLiteral("Подготовка за ТЕЛК")));
    }
}

}  // namespace
}  // namespace quorvel::test
