// The immunisation plan: the dose windows and age bands as dates, the plan's figures on a small practice of
// children and adults, the tab's totals and its paper.

#include <QLabel>
#include <QLineEdit>
#include <QDateEdit>
#include <QLocale>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>

#include "fixtures/EdgePatients.h"
#include "fixtures/FormerPatients.h"
#include "fixtures/RecordReads.h"
#include "fixtures/Timing.h"
#include "fundreports/ImmunisationPlan.h"
#include "fundreports/ReportFixture.h"
#include "fundreports/StandReg.h"
#include "platform/report/ReportPainter.h"
#include "platform/report/TextFit.h"

namespace quorvel::test {
namespace {

using namespace fundreports::immunisation;
using fundreports::DateWindow;
using fundreports::ImmunisationFigures;
using fundreports::ImmunisationPlan;
using fundreports::TStandReg;

QDate d(int day, int month, int year) { return QDate(year, month, day); }

TEST(ImmunisationWindows, FollowMonthEndsYearsAndLeapDays)
{
    struct Case {
        const char* name;
        DateWindow got, want;
    } cases[] = {
        {"3 months, May 31", monthPeriod(3, d(31, 5, 2010), d(31, 5, 2010)), {d(31, 1, 2010), d(28, 2, 2010)}},
        {"13 months across a year", monthPeriod(13, d(15, 1, 2010), d(31, 1, 2010)), {d(15, 11, 2008), d(31, 12, 2008)}},
        {"1 month into a leap February", monthPeriod(1, d(31, 3, 2012), d(31, 3, 2012)), {d(31, 1, 2012), d(29, 2, 2012)}},
        {"22 to 24 months", month2224Period(d(1, 3, 2010), d(31, 3, 2010)), {d(1, 2, 2008), d(30, 4, 2008)}},
        {"7 to 10 months", month710Period(d(1, 3, 2010), d(31, 3, 2010)), {d(1, 4, 2009), d(31, 8, 2009)}},
        {"24 months", month24Period(d(1, 3, 2010), d(31, 3, 2010)), {d(1, 2, 2008), d(29, 2, 2008)}},
        {"24 months to a common February", month24Period(d(1, 3, 2011), d(31, 3, 2011)), {d(1, 2, 2009), d(28, 2, 2009)}},
        {"24 months to a leap day", month24Period(d(29, 3, 2014), d(31, 3, 2014)), {d(29, 2, 2012), d(29, 2, 2012)}},
        {"7 years", yearPeriod(7, d(20, 11, 2010)), {d(1, 1, 2002), d(31, 12, 2002)}},
        {"band 0-1", band(1, d(29, 2, 2012)), {d(28, 2, 2011), d(29, 2, 2012)}},
        {"band 1-2", band(2, d(29, 2, 2012)), {d(28, 2, 2010), d(27, 2, 2011)}},
        {"band 2-7", band(3, d(1, 1, 2024)), {d(1, 1, 2017), d(31, 12, 2021)}},
        {"band 7-18", band(4, d(1, 1, 2024)), {d(1, 1, 2006), d(31, 12, 2016)}},
        {"over 18", band(6, d(1, 1, 2024)), {QDate(), d(31, 12, 2005)}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.got.first, c.want.first) << c.name;
        EXPECT_EQ(c.got.second, c.want.second) << c.name;
    }
    EXPECT_EQ(ageFloor(d(29, 2, 2012)), d(1, 2, 1994));
}

class ImmunisationTest : public ReportTest {
protected:
    void SetUp() override
    {
        ReportTest::SetUp();
        seedDoctor();
        execute("INSERT INTO CODEIMMUNIZATIONS (IMMUNPROG_ID, IMMUNPROG_CODE) VALUES (1, '01')");
        execute("INSERT INTO CODEIMMUNIZATIONS (IMMUNPROG_ID, IMMUNPROG_CODE) VALUES (2, '07')");
        execute("INSERT INTO MKB_CODE (MKB_ID, MKB_CODE) VALUES (1, 'V20.2')");
        execute("INSERT INTO MKB_CODE (MKB_ID, MKB_CODE) VALUES (2, 'J06.9')");
    }
    int person(const QDate& born, const QVariantMap& flags = {}, int active = 1)
    {
        const int id = ++lastPatient;
        QVariantMap row{{"BORN_DATE", born}, {"PAT_ACTIV", active}};
        for (auto it = flags.begin(); it != flags.end(); ++it) row[it.key()] = it.value();
        insert("PATIENT", {{"PATIENT_ID", id}}, row);
        return id;
    }
    ImmunisationFigures plan() { return ImmunisationPlan(dm.SanvoroDB).count(kStart, kEnd); }
    const QDate kStart = d(1, 5, 2010), kEnd = d(31, 5, 2010);
};

TEST_F(ImmunisationTest, DueImmunisedAndReleasedFollowTheTableOfKinds)
{
    // Hepatitis B, first month: born 01.03.2010 .. 30.04.2010.
    const int due = person(d(20, 3, 2010));
    person(d(21, 3, 2010), {{"HEPAT_B_FIRSTM", 1}});                    // given: no longer due
    person(d(22, 3, 2010), {{"HEPAT_B_SIXTM_VP", 1}}, 0);              // struck off, released, dose still 0
    person(d(10, 4, 2010), {{"HEPAT_B_FIRSTM", 0}, {"HEPAT_B_SIXTM_TP", 1}});
    // Tuberculosis: the 11-year dose's window with the 7-month dose's release column (not paired).
    person(d(5, 6, 1998), {{"TUBERK_11YEAR", 1}, {"TUBERK_7M_10M_VP", 1}});
    // Tetanus and diphtheria at 17: born in 1992, but before May 1992 is under the age floor.
    person(d(30, 4, 1992));
    person(d(1, 5, 1992));
    // Immunised in the period: one in the third slot read here, one immunised on two sheets (one person).
    addSheet(due, 1, d(3, 5, 2010), {{"IMMUNTYPE_ID2", 1}});
    const int twice = person(d(1, 1, 2009), {{"HEPAT_B_FIRSTM", 1}, {"HEPAT_B_SIXTM", 1}});
    addSheet(twice, 2, d(4, 5, 2010), {{"IMMUNTYPE_ID", 1}});
    addSheet(twice, 3, d(5, 5, 2010), {{"IMMUNTYPE_ID1", 1}, {"IMMUNTYPE_ID3", 2}});  // the fourth slot is not read
    addSheet(person(d(1, 1, 1980)), 4, d(6, 5, 2010), {{"IMMUNTYPE_ID", 2}});     // an adult: under the floor

    const ImmunisationFigures f = plan();
    EXPECT_EQ(f.kinds[0], (std::array<qint64, 4>{3, 2, 1, 1}));
    // The 17-year doses take only the one born on the floor's day.
    EXPECT_EQ(f.kinds[1], (std::array<qint64, 4>{1, 0, 1, 0}));
    EXPECT_EQ(f.kinds[6], (std::array<qint64, 4>{1, 0, 0, 0}));
    // Second month of polio and DTK: born 01.02.2010 .. 31.03.2010, the struck-off child included.
    EXPECT_EQ(f.kinds[3], (std::array<qint64, 4>{3, 0, 0, 0}));
    EXPECT_EQ(f.kinds[4], (std::array<qint64, 4>{3, 0, 0, 0}));
    for (int k : {2, 5, 7, 8, 9}) EXPECT_EQ(f.kinds[k], (std::array<qint64, 4>{0, 0, 0, 0})) << k;
}

TEST_F(ImmunisationTest, ProphylaxisPutsEachPersonInOneBand)
{
    // A(1) 01.05.2009, A(2) 01.05.2008, A(7) 01.05.2003, A(18) 01.05.1992.
    const int onA1 = person(d(1, 5, 2009)), onA2 = person(d(1, 5, 2008)), onA7 = person(d(1, 5, 2003));
    const int onA18 = person(d(1, 5, 1992)), adult = person(d(30, 4, 1992)), newborn = person(d(1, 5, 2010));
    person(d(1, 5, 2003), {}, 0);  // struck off: not on the list
    auto exam = [&](int patient, const QVariantMap& extra) {
        QVariantMap row{{"PROFILAKT_OBS", 1}};
        for (auto it = extra.begin(); it != extra.end(); ++it) row[it.key()] = it.value();
        addSheet(patient, lastSheet + 1, d(10, 5, 2010), row);
    };
    exam(onA7, {{"LEAD_MKB", 2}});
    exam(onA7, {{"LEAD_MKB", 2}, {"NOVOOTKRITO", 1}, {"DISP_OBS", 0}});  // two sheets, one person with findings
    exam(onA1, {{"LEAD_MKB", 1}});                                       // healthy child
    exam(onA2, {});                                                      // no diagnosis: not counted as findings
    exam(adult, {{"LEAD_MKB", 2}, {"NOVOOTKRITO", 1}, {"DISP_OBS", 1}});  // new disease on a dispensary sheet
    Q_UNUSED(onA18);
    Q_UNUSED(newborn);

    const ImmunisationFigures f = plan();
    EXPECT_EQ(f.bands[0], (std::array<qint64, 4>{2, 1, 0, 0}));  // the newborn on the start and A(1)
    EXPECT_EQ(f.bands[1], (std::array<qint64, 4>{1, 1, 0, 0}));
    EXPECT_EQ(f.bands[2], (std::array<qint64, 4>{1, 2, 1, 1}));
    EXPECT_EQ(f.bands[3], (std::array<qint64, 4>{1, 0, 0, 0}));
    EXPECT_EQ(f.bands[5], (std::array<qint64, 4>{1, 1, 1, 0}));
}

// The persons of each band are counted over the registered patients alone, as the earlier statement counted them (it
// read every patient in storage order): the same figures once everyone else is gone, for the edge patients and those
// born on and beside each band's bounds; no patient read in storage order.
TEST_F(ImmunisationTest, TheBandsPersonsAreThoseOfTheEarlierStatementReadAlongAnIndex)
{
    QList<QDate> bounds;
    for (int row : {1, 2, 3, 4, 6}) {
        const DateWindow w = fundreports::immunisation::band(row, kStart);
        for (const QDate& end : {w.first, w.second})
            if (end.isValid()) bounds << end;
    }
    addEdgePatients(dm.SanvoroDB, 100, {bounds, {}, {}});
    addFormerPatients(dm.SanvoroDB, 300, 5000, QDate(2009, 6, 1));
    const auto persons = [](const ImmunisationFigures& f) {
        std::vector<qint64> out;
        for (int row : {1, 2, 3, 4, 6}) out.push_back(f.bands[row - 1][0]);
        return out;
    };
    const TableReads before = tableReads(dm.SanvoroDB, "PATIENT");
    const ImmunisationFigures all = plan();
    const TableReads read = tableReads(dm.SanvoroDB, "PATIENT") - before;
    for (qint64 n : persons(all)) EXPECT_GT(n, 0);
    // The plan's doses are counted over every child born since the age floor, registered or not: only the bands here.
    execute("DELETE FROM PATIENT WHERE PAT_ACTIV IS DISTINCT FROM 1");
    EXPECT_EQ(persons(plan()), persons(all));
    EXPECT_EQ(read.sequential, 0);
}

class ImmunisationTab : public ImmunisationTest {
protected:
    std::unique_ptr<TStandReg> window()
    {
        QLocale::setDefault(QLocale(QLocale::Bulgarian, QLocale::Bulgaria));
        auto w = std::make_unique<TStandReg>(dm, nullptr, QDate(2010, 6, 10));
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        w->DateTimePicker8->setDate(kStart);
        w->DateTimePicker9->setDate(kEnd);
        w->showPaper = [this](const report::ReportForm& form) {
            const QString pdf = home.file(QStringLiteral("plan%1.pdf").arg(papers.size()));
            EXPECT_TRUE(report::ReportPainter::writePdf(form, pdf));
            EXPECT_EQ(form.pageCount(), 1);
            QProcess p;
            p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
            p.waitForFinished(test::kSlowMachineMs);
            papers.push_back(QString::fromUtf8(p.readAllStandardOutput()));
            forms.push_back(form);
        };
        return w;
    }
    void TearDown() override
    {
        QLocale::setDefault(QLocale::c());
        ImmunisationTest::TearDown();
    }
    std::vector<QString> papers;
    std::vector<report::ReportForm> forms;
};

TEST_F(ImmunisationTab, ReportFillsBothGridsWithTotalsOverTheCells)
{
    person(d(20, 3, 2010));
    person(d(1, 1, 1980));
    auto w = window();
    EXPECT_EQ(w->PageControl1->tabText(3), QStringLiteral("Имунизации"));
    EXPECT_TRUE(w->BitBtn7->isEnabled());
    EXPECT_TRUE(w->BitBtn8->isEnabled());
    QString redLine;
    messages.onRecord = [&](const ui::MessageRecord&) { redLine = w->Label29->text(); };
    w->BitBtn7->click();
    EXPECT_EQ(redLine, QStringLiteral("Внимание обработката не е завършила!"));
    EXPECT_TRUE(w->Label29->text().isEmpty());
    EXPECT_EQ(TStandReg::cell(w->StringGrid4, 2, 1), QStringLiteral("1"));
    EXPECT_EQ(TStandReg::cell(w->StringGrid4, 2, 11), QStringLiteral("3"));  // hepatitis B, polio, DTK
    EXPECT_EQ(TStandReg::cell(w->StringGrid4, 1, 11), QStringLiteral("X"));
    EXPECT_EQ(TStandReg::cell(w->StringGrid5, 1, 5), QStringLiteral("1"));
    EXPECT_EQ(TStandReg::cell(w->StringGrid5, 1, 7), QStringLiteral("2"));

    // Typing changes no total; the next report overwrites every computed cell and total, typed text adding nothing.
    TStandReg::setCell(w->StringGrid4, 2, 1, QStringLiteral("много"));
    EXPECT_EQ(TStandReg::cell(w->StringGrid4, 2, 11), QStringLiteral("3"));
    w->BitBtn7->click();
    EXPECT_EQ(TStandReg::cell(w->StringGrid4, 2, 1), QStringLiteral("1"));
    EXPECT_EQ(TStandReg::cell(w->StringGrid4, 2, 11), QStringLiteral("3"));

}

TEST_F(ImmunisationTab, DatabaseErrorLeavesBothGridsAndTheRedLine)
{
    auto w = window();
    execute("ALTER TABLE PATIENT DROP MP_12YEAR_TP");
    TStandReg::setCell(w->StringGrid5, 1, 6, QStringLiteral("42"));
    TStandReg::setCell(w->StringGrid4, 2, 3, QStringLiteral("7"));
    w->BitBtn7->click();
    ASSERT_EQ(messages.records.size(), 2u);
    EXPECT_TRUE(messages.records.back().text.startsWith(QStringLiteral("Имунизационният план не е изчислен!")));
    EXPECT_EQ(w->Label29->text(), QStringLiteral("Внимание обработката не е завършила!"));
    EXPECT_EQ(TStandReg::cell(w->StringGrid5, 1, 6), QStringLiteral("42"));
    EXPECT_EQ(TStandReg::cell(w->StringGrid4, 2, 3), QStringLiteral("7"));
    EXPECT_TRUE(TStandReg::cell(w->StringGrid4, 2, 11).isEmpty());
}

TEST_F(ImmunisationTab, PaperCopiesEveryCellAndThePracticeData)
{
    auto w = window();
    w->BitBtn8->click();  // before any report, with no practice data: codes and captions, empty figures
    ASSERT_EQ(papers.size(), 1u);
    EXPECT_TRUE(papers[0].contains(QStringLiteral("НАПРАВЕНИ ИМУНИЗАЦИЙ И РЕИМУНИЗАЦИИ ПРИ ДЕЦА")));
    EXPECT_EQ(forms[0].element(QStringLiteral("QRLabel79"))->text, QStringLiteral("01"));
    EXPECT_EQ(forms[0].element(QStringLiteral("QRLabel89"))->text, QStringLiteral("X"));
    EXPECT_TRUE(forms[0].element(QStringLiteral("QRLabel90"))->text.isEmpty());
    EXPECT_TRUE(forms[0].element(QStringLiteral("QRLabel2"))->text.isEmpty());

    insert("REPORTDATA", {{"RPDAT_ID", 1}},
           {{"MEDZAV_REGNUM", QStringLiteral("2201211001")}, {"DAN_NUM", QStringLiteral("BG1234567890")},
            {"REP_EGN", QStringLiteral("7001011234")}, {"UIN", QStringLiteral("0123456789")}});
    for (int c = 1; c <= 5; ++c)
        for (int r = 1; r <= 11; ++r) TStandReg::setCell(w->StringGrid4, c, r, QStringLiteral("g4c%1r%2").arg(c).arg(r));
    for (int c = 1; c <= 4; ++c)
        for (int r = 1; r <= 7; ++r) TStandReg::setCell(w->StringGrid5, c, r, QStringLiteral("g5c%1r%2").arg(c).arg(r));
    w->Edit2->setText(QStringLiteral("0000012345"));
    w->BitBtn8->click();
    ASSERT_EQ(forms.size(), 2u);
    const report::ReportForm& f = forms[1];
    EXPECT_EQ(f.paperSize(), report::PaperSize::Letter);
    for (int c = 1; c <= 5; ++c)
        for (int r = 1; r <= 11; ++r)
            EXPECT_EQ(f.element(QStringLiteral("QRLabel%1").arg(79 + 11 * (c - 1) + (r - 1)))->text,
                      QStringLiteral("g4c%1r%2").arg(c).arg(r));
    for (int c = 1; c <= 4; ++c)
        for (int r = 1; r <= 7; ++r)
            EXPECT_EQ(f.element(QStringLiteral("QRLabel%1").arg(134 + 7 * (c - 1) + (r - 1)))->text,
                      QStringLiteral("g5c%1r%2").arg(c).arg(r));
    for (const char* s : {"2201211001", "BG1234567890", "7001011234", "0123456789", "0000012345", "g4c3r11", "g5c4r7"})
        EXPECT_TRUE(papers[1].contains(QString::fromLatin1(s))) << s;
    // The VAT number prints whole.
    const report::Element* vat = f.element(QStringLiteral("QRLabel45"));
    EXPECT_EQ(vat->text, QStringLiteral("BG1234567890"));
    EXPECT_TRUE(report::printsWhole(*vat));
    EXPECT_TRUE(papers[1].contains(kStart.toString("dd.MM.yyyy")));
    EXPECT_TRUE(papers[1].contains(kEnd.toString("dd.MM.yyyy")));
}

}  // namespace
}  // namespace quorvel::test
