// The chart code as the main program gets it: the module beside the program, loaded at run time, works like the
// code linked into the other programs; a module that cannot be loaded gives the user's message, never a crash.
#include <gtest/gtest.h>

#include <QBarSeries>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QFile>
#include <QLineSeries>
#include <QTemporaryDir>
#include <QValueAxis>

#include "ChartModulePath.h"
#include "patients/PatientCharts.h"

using namespace quorvel;

// Puts two function tables through the same chart calls, one from the module loaded at run time
// and one linked into this program, and expects the same results from both. A second test gives
// the loader paths it cannot load and expects a null table with an error text that names the path.
TEST(PatientCharts, TheModuleBesideTheProgramDrawsLikeTheLinkedCode)
{
    QString error;
    const charts::Api* module = charts::loadModule(QStringLiteral(QUORVEL_CHART_MODULE_FILE), &error);
    ASSERT_NE(module, nullptr) << error.toStdString();
    const charts::Api* linked = charts::api(&error);
    ASSERT_NE(linked, nullptr) << error.toStdString();
    EXPECT_NE(module, linked);  // the module's own code, not this program's

    for (const charts::Api* a : {module, linked}) {
        const charts::ValueChart c = a->makeValueChart(QLocale(QLocale::Bulgarian, QLocale::Bulgaria));
        // Takes ownership before the first assertion, since a failed ASSERT returns from the test
        // and would leak the view. The other pointers in c are used only while it lives.
        std::unique_ptr<QChartView> owner(c.view);
        ASSERT_NE(c.view, nullptr);
        EXPECT_EQ(c.widget, static_cast<QWidget*>(c.view));
        EXPECT_EQ(c.view->objectName(), "Chart1");
        a->showValues(c, {QPointF(0, 82), QPointF(1, 81.5)}, {QPointF(0, 120), QPointF(1, 135)},
                      {{QStringLiteral("01.02.26"), 0}, {QStringLiteral("01.03.26"), 1}}, -0.5, 1.5, 70, 140);
        EXPECT_EQ(c.first->count(), 2);
        EXPECT_EQ(c.second->at(1), QPointF(1, 135));
        EXPECT_EQ(c.axisX->categoriesLabels(), QStringList({"01.02.26", "01.03.26"}));
        EXPECT_EQ(c.axisY->max(), 140);
        a->resetValueChart(c, QStringLiteral("Тегло"));
        EXPECT_EQ(c.first->count(), 0);
        EXPECT_EQ(c.second->count(), 0);
        EXPECT_EQ(c.view->chart()->title(), "Тегло");

        QWidget* page = nullptr;
        // The view comes back twice, as the result and through page; only the result is owned, so
        // it is deleted once.
        std::unique_ptr<QChartView> bars(a->makeBarChart(&page));
        EXPECT_EQ(page, static_cast<QWidget*>(bars.get()));
        a->showBars(bars.get(), {1, 0, 1}, {QStringLiteral("08:00"), QStringLiteral("08:20"), QStringLiteral("08:40")});
        ASSERT_EQ(bars->chart()->series().size(), 1);
        // The unchecked cast and the index rely on the ASSERT above having found exactly one
        // series.
        EXPECT_EQ(static_cast<QBarSeries*>(bars->chart()->series()[0])->barSets().size(), 1);
        // Runs on the chart just filled, so the old series and axes must be removed, not merely
        // left unadded.
        a->showBars(bars.get(), {}, {});  // an empty book: an empty chart
        EXPECT_TRUE(bars->chart()->series().isEmpty());
        EXPECT_TRUE(bars->chart()->axes().isEmpty());
    }
}

TEST(PatientCharts, AModuleThatCannotBeLoadedIsToldNotCrashedOn)
{
    QTemporaryDir dir;
    const QString notAModule = dir.filePath(QStringLiteral("libquorvel_charts.so"));
    QFile f(notAModule);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a library");
    // Closing flushes the buffered text, so the loader meets a file with content and not an empty
    // one.
    f.close();
    for (const QString& path : {dir.filePath(QStringLiteral("missing/libquorvel_charts.so")), notAModule}) {
        SCOPED_TRACE(path.toStdString());
        // Declared inside the loop so that the first path's message cannot satisfy the checks for
        // the second.
        QString error;
        EXPECT_EQ(charts::loadModule(path, &error), nullptr);
        EXPECT_TRUE(error.startsWith(QStringLiteral("Графиките не могат да бъдат показани: модулът "))) << error.toStdString();
        EXPECT_TRUE(error.contains(path)) << error.toStdString();
    }
}
