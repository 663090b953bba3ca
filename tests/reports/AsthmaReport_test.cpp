// The asthma programme report: the six counts on examinations with the lead diagnosis 493, the total of clinical
// examinations, and the printed form.
#include "fixtures/Timing.h"
#include "platform/report/ReportPainter.h"
#include "reports/AsthmaReport.h"
#include "reports/CountsFixture.h"

#include <QDateEdit>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTableWidget>

using namespace quorvel;
using namespace quorvel::reports;
using quorvel::test::CountsTest;

namespace {

const QDate kFrom(2026, 3, 1), kTo(2026, 3, 31);

// Six patients cover the conditions, so each expected figure can be traced to named examinations.
// The two tests share the rows and go through the count function, the window's grid and the
// printed form.
class AsthmaReportTest : public CountsTest {
protected:
    void SetUp() override
    {
        CountsTest::SetUp();
        // Two procedure codes exist so that the test counts can tell 8937 from another procedure.
        // Examinations refer to them by key, 1 or 2, in C_SIMP_1_ID.
        run("INSERT INTO CODEPROCEDURE (PROCEDURE_ID, PROCEDURE_CODE) VALUES (1, '8937')", {});
        run("INSERT INTO CODEPROCEDURE (PROCEDURE_ID, PROCEDURE_CODE) VALUES (2, '8938')", {});
        asthma = codeId("493");
        other = codeId("J45");
        const QString first = QStringLiteral("първичен");
        // Adds the asthma diagnosis to an examination's own columns. The caller's values are
        // written last, so a LEAD_MKB passed in would win over the default. The asthma key must
        // already be set when this is called.
        const auto on = [&](const QVariantMap& m) {
            QVariantMap out{{"LEAD_MKB", asthma}};
            for (auto it = m.begin(); it != m.end(); ++it) out[it.key()] = it.value();
            return out;
        };
        const int p1 = person("А", "А"), p2 = person("Б", "Б"), p3 = person("В", "В"), p4 = person("Г", "Г"),
                  p5 = person("Д", "Д"), p6 = person("Е", "Е");
        // p1 has two first examinations in the period, both with procedure 1. This separates
        // counting patients from counting tests: p1 adds one to firstPatients but two to
        // firstTests.
        exam(p1, kFrom, on({{"AMB_OBS_SUB", first}, {"LUNG_ILLNES", "Д"}, {"C_SIMP_1_ID", 1}}));
        exam(p1, kTo, on({{"AMB_OBS_SUB", first}, {"LUNG_ILLNES", "Д"}, {"C_SIMP_1_ID", 1}}));  // the end day counts
        exam(p6, kTo, on({{"DOM_OBS_SUB", first}, {"LUNG_ILLNES", "Д"}, {"C_SIMP_1_ID", 2}}));  // another test
        exam(p2, kFrom, on({{"AMB_OBS_SUB", "вторичен"}, {"LUNG_ILLNES", "Д"}}));
        // p3 has a follow-up test but no LUNG_ILLNES mark, so it raises followUpTests to 1 and
        // leaves followUpPatients to p2 alone.
        exam(p3, kFrom, on({{"DOM_OBS_SUB", "вторичен пасивен"}, {"C_SIMP_1_ID", 1}}));
        exam(p4, kFrom, on({{"HOSPITALIZ", 1}}));
        exam(p5, kFrom, {{"LEAD_MKB", other}, {"AMB_OBS_SUB", first}, {"LUNG_ILLNES", "Д"}});  // not asthma
        exam(p5, kTo.addDays(1), on({{"AMB_OBS_SUB", first}, {"LUNG_ILLNES", "Д"}}));           // after the period
        run("INSERT INTO REPORTDATA (RPDAT_ID, MEDZAV_REGNUM, MEDZAV_NAME, TOWN, STREET, STREET_NUM, MEDZAV_OWNER)"
            " VALUES (1, '1600000001', 'Здраве', 'Пловдив', 'Марица', 5, 'Мария Петрова')",
            {});
        commit();
    }
    // A cell without an item reads as an empty string, so an expected "" matches both a missing
    // item and an empty one.
    static QString cell(QTableWidget* g, int r, int c) { return g->item(r, c) ? g->item(r, c)->text() : QString(); }
    QVariant asthma, other;
};

TEST_F(AsthmaReportTest, CountsAndTheTotalOfClinicalExaminations)
{
    const AsthmaCounts c = readAsthmaCounts(dm.SanvoroDB, kFrom, kTo);
    // The two patients are p1 and p6: a first examination counts from either AMB_OBS_SUB or
    // DOM_OBS_SUB.
    EXPECT_EQ(c.firstPatients, 2);
    EXPECT_EQ(c.firstTests, 2);
    EXPECT_EQ(c.hospitalised, 1);
    EXPECT_EQ(c.followUpPatients, 1);
    EXPECT_EQ(c.followUpTests, 1);
    // p1, p2 and p6 carry the mark "Д" on an asthma examination in the period. p5 has it too, but
    // only with the other diagnosis or a day too late.
    EXPECT_EQ(c.programmePatients, 3);

    TMontOtch w(&dm.SanvoroDB, nullptr, kFrom);
    w.DateTimePicker2->setDate(kTo);
    auto* grid = w.findChild<QTableWidget*>("StringGrid1");
    ASSERT_EQ(grid->rowCount(), kAsthmaRows);
    EXPECT_EQ(cell(grid, 23, 0), "Общ брой клинични прегледи");
    w.BitBtn1->click();
    // Row, column and text. The total in row 23 is 3, the 2 of row 2 plus the 1 of row 14; rows 1
    // and 5 must stay empty after the count.
    const QList<std::tuple<int, int, QString>> expected{{2, 1, "2"},  {3, 1, "2"},  {4, 2, "2"},  {12, 1, "1"},
                                                        {14, 1, "1"}, {15, 1, "1"}, {16, 2, "1"}, {22, 1, "3"},
                                                        {23, 2, "3"}, {1, 1, ""},   {5, 1, ""}};
    for (const auto& [r, col, v] : expected) EXPECT_EQ(cell(grid, r, col), v) << r << "," << col;

    // "Изчисли" on the grid as the user left it: a cell that is no number counts 0, an empty one gives no total.
    grid->item(14, 1)->setText("x");
    // Row 14 now gives 0, so the total falls from 3 to 2.
    w.BitBtn2->click();
    EXPECT_EQ(cell(grid, 23, 2), "2");
    grid->item(2, 1)->setText("");
    grid->item(14, 1)->setText("7");
    w.BitBtn2->click();
    // The earlier 2 stays in the cell. Reading the empty row 2 as 0 would have given 7 here.
    EXPECT_EQ(cell(grid, 23, 2), "2");
}

TEST_F(AsthmaReportTest, ThePrintedFormCarriesThePracticeThePeriodAndTheFigures)
{
    TMontOtch w(&dm.SanvoroDB, nullptr, kFrom);
    w.DateTimePicker2->setDate(kTo);
    w.BitBtn1->click();
    auto* grid = w.findChild<QTableWidget*>("StringGrid1");
    // The count leaves row 5 empty, so a 4 in the form proves that printForm takes the grid's
    // present content and not a new count. The grid owns the new item.
    grid->setItem(5, 1, new QTableWidgetItem("4"));  // a row filled in by hand
    const report::ReportForm form = w.printForm();
    EXPECT_EQ(form.element("Cell2_1")->text, "2");
    EXPECT_EQ(form.element("Cell5_1")->text, "4");
    EXPECT_EQ(form.element("Cell23_2")->text, "3");
    EXPECT_EQ(form.element("Practice0")->text, "1600000001");
    EXPECT_EQ(form.element("Practice2")->text, "Пловдив, Марица 5");

    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    // A missing tool fails the test instead of skipping it, so the checks on the PDF's text cannot
    // drop out unnoticed.
    if (pdftotext.isEmpty()) FAIL() << "pdftotext is not installed (scripts/install-deps.sh installs poppler-utils)";
    const QString pdf = home.file(QStringLiteral("asthma.pdf"));
    ASSERT_TRUE(report::ReportPainter::writePdf(form, pdf));
    QProcess p;
    // The last argument "-" sends the text to standard output, where it is read back without a
    // second file.
    p.start(pdftotext, {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    ASSERT_TRUE(p.waitForFinished(test::kSlowMachineMs));
    const QString text = QString::fromUtf8(p.readAllStandardOutput());
    EXPECT_TRUE(text.contains("за периода от 01.03.2026 до 31.03.2026"));
    EXPECT_TRUE(text.contains("Здраве"));
    EXPECT_TRUE(text.contains("Общ брой клинични прегледи"));
    EXPECT_TRUE(text.contains("Хоспитализирани болни с бронхиална астма"));
}

}  // namespace
