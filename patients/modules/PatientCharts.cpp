// The chart code of the patient windows (see patients/PatientCharts.h): built into the module the main program
// loads on first use, and linked directly into the other programs and the tests. It uses Qt alone, nothing else
// of this program, so that the module needs nothing from the program that loads it.
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QLineSeries>
#include <QValueAxis>

#include "patients/PatientCharts.h"

namespace {

using namespace quorvel::charts;

// Returns plain pointers into one ownership tree: the view owns the chart, and the chart owns the
// series and axes once they are added. The view has no parent, so the caller must place or delete
// it; deleting it ends every other pointer in the struct.
ValueChart makeValueChart(const QLocale& locale)
{
    ValueChart c;
    auto* chart = new QChart;
    chart->setBackgroundBrush(Qt::black);
    chart->setBackgroundRoundness(0);
    chart->setPlotAreaBackgroundVisible(false);
    chart->setTitleBrush(Qt::white);
    QFont titleFont = chart->titleFont();
    titleFont.setBold(true);
    chart->setTitleFont(titleFont);
    chart->legend()->hide();  // the point list beside the chart is the legend
    chart->setLocalizeNumbers(true);
    chart->setLocale(locale);
    chart->setMargins(QMargins(2, 2, 6, 2));
    c.first = new QLineSeries;
    c.first->setObjectName(QStringLiteral("Series1"));
    c.first->setPen(QPen(QColor(235, 40, 40), 2));
    c.second = new QLineSeries;
    c.second->setObjectName(QStringLiteral("Series2"));
    c.second->setPen(QPen(QColor(40, 200, 60), 2));
    chart->addSeries(c.first);
    chart->addSeries(c.second);
    c.axisX = new QCategoryAxis;
    // Puts each label at its own value. By default the text would be centred between two category
    // limits, away from the point it names.
    c.axisX->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    c.axisY = new QValueAxis;
    c.axisY->setLabelFormat(QStringLiteral("%.1f"));
    for (QAbstractAxis* a : {static_cast<QAbstractAxis*>(c.axisX), static_cast<QAbstractAxis*>(c.axisY)}) {
        a->setLabelsBrush(Qt::white);
        a->setLinePenColor(QColor(150, 150, 150));
        a->setGridLineColor(QColor(60, 60, 60));
        QFont f = a->labelsFont();
        f.setPointSizeF(f.pointSizeF() * 0.85);
        a->setLabelsFont(f);
    }
    c.axisX->setLabelsAngle(-90);
    chart->addAxis(c.axisX, Qt::AlignBottom);
    chart->addAxis(c.axisY, Qt::AlignLeft);
    // A series can only attach to an axis that its chart already holds, so this runs after
    // addSeries and addAxis. Without it the points would ignore the ranges set in showValues.
    for (QLineSeries* s : {c.first, c.second}) {
        s->attachAxis(c.axisX);
        s->attachAxis(c.axisY);
    }
    c.view = new QChartView(chart);
    c.view->setObjectName(QStringLiteral("Chart1"));
    c.view->setRenderHint(QPainter::Antialiasing);
    c.view->setStyleSheet(QStringLiteral("background: black; border: none;"));
    c.widget = c.view;
    return c;
}

// Drops the points and changes the title; the axis labels and ranges stay as they were until the
// next showValues.
void resetValueChart(const ValueChart& c, const QString& title)
{
    c.first->clear();
    c.second->clear();
    c.view->chart()->setTitle(title);
}

void showValues(const ValueChart& c, const QList<QPointF>& first, const QList<QPointF>& second,
                const QList<AxisLabel>& labels, double xLow, double xHigh, double yLow, double yHigh)
{
    c.first->replace(first);
    c.second->replace(second);
    // categoriesLabels returns a copy, so removing entries during the walk does not disturb it.
    for (const QString& l : c.axisX->categoriesLabels()) c.axisX->remove(l);
    c.axisX->setStartValue(-1);
    // The axis skips a repeated text and a value not above the previous one, so labels must be
    // unique and rising. Of labels at 0, 1 and 1, the third is not added.
    for (const AxisLabel& l : labels) c.axisX->append(l.text, l.at);
    c.axisX->setRange(xLow, xHigh);
    c.axisY->setRange(yLow, yHigh);
}

// The returned view and *widget are the same parentless object; widget must not be null.
QChartView* makeBarChart(QWidget** widget)
{
    auto* view = new QChartView;
    view->setObjectName(QStringLiteral("Chart1"));
    view->chart()->legend()->hide();
    *widget = view;
    return view;
}

void showBars(QChartView* view, const QList<int>& heights, const QStringList& labels)
{
    QChart* chart = view->chart();
    // removeAllSeries deletes the series, but removeAxis below hands the axis back to the caller,
    // hence the explicit delete. Without this clearing, each call would stack another set of axes.
    chart->removeAllSeries();
    for (QAbstractAxis* a : chart->axes()) {
        chart->removeAxis(a);
        delete a;
    }
    // No heights leaves an empty chart, with the old bars already gone.
    if (heights.isEmpty()) return;
    auto* set = new QBarSet(QString());
    set->setColor(Qt::red);
    // Bars and labels pair by position: heights 1, 0, 1 draw a full bar, a gap and a full bar on
    // the fixed 0 to 1 scale.
    for (int h : heights) *set << h;
    auto* series = new QBarSeries;
    series->append(set);
    chart->addSeries(series);
    auto* x = new QBarCategoryAxis;
    x->append(labels);
    x->setLabelsAngle(-90);
    QFont small = x->labelsFont();
    small.setPointSize(7);
    x->setLabelsFont(small);
    x->setTruncateLabels(false);
    auto* y = new QValueAxis;
    y->setRange(0, 1);
    y->setTickCount(2);
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    series->attachAxis(x);
    series->attachAxis(y);
}

// The entries are matched by position, so their order must follow the fields of Api.
const Api kApi{kApiVersion, &makeValueChart, &resetValueChart, &showValues, &makeBarChart, &showBars};

}  // namespace

// C linkage keeps the symbol name unmangled, so it can be looked up by this plain text. The table
// is static and lasts as long as the module stays loaded.
extern "C" Q_DECL_EXPORT const quorvel::charts::Api* quorvelChartsApi() { return &kApi; }
