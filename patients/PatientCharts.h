#pragma once
// The charts of the patient windows (a patient's measured values over time, the appointment book's slots) are
// drawn with Qt Charts, which with the OpenGL modules it brings costs every start of the main program several
// milliseconds before main(). The drawing code therefore lives in a module of its own beside the program
// (libquorvel_charts.so, built from patients/modules/PatientCharts.cpp), loaded the first time a chart is shown.
// Programs that link that code directly (the tests, the other programs) use it without loading anything.
//
// The windows keep their own pointers to the chart objects (as forward-declared Qt Charts types) and hand them
// back to these functions; they never call Qt Charts themselves.

#include <QList>
#include <QLocale>
#include <QPointF>
#include <QString>
#include <QStringList>

class QCategoryAxis;
class QChartView;
class QLineSeries;
class QValueAxis;
class QWidget;

namespace quorvel::charts {

// A chart of one or two lines over points at equal distances, with a category axis of dates.
struct ValueChart {
    QChartView* view = nullptr;
    QWidget* widget = nullptr;  // the view, for layouts (the Qt Charts types are not complete here)
    QLineSeries* first = nullptr;
    QLineSeries* second = nullptr;
    QCategoryAxis* axisX = nullptr;
    QValueAxis* axisY = nullptr;
};

struct AxisLabel {
    QString text;
    double at = 0;
};

// What the chart module offers; every entry is set.
struct Api {
    int version;
    // A black chart with two empty series (red, green), axes attached, no legend; numbers in locale's form.
    ValueChart (*makeValueChart)(const QLocale& locale);
    // Empties both series and sets the title.
    void (*resetValueChart)(const ValueChart& chart, const QString& title);
    // Both series' points (second may be empty), the category axis's labels and the ranges of both axes.
    void (*showValues)(const ValueChart& chart, const QList<QPointF>& first, const QList<QPointF>& second,
                       const QList<AxisLabel>& labels, double xLow, double xHigh, double yLow, double yHigh);
    // An empty bar chart without legend; the view also as a widget, for layouts.
    QChartView* (*makeBarChart)(QWidget** widget);
    // One red bar a label (heights 0 or 1), on an axis of 0..1; no labels: an empty chart.
    void (*showBars)(QChartView* view, const QList<int>& heights, const QStringList& labels);
};

constexpr int kApiVersion = 1;

// The chart code: linked in, or the module beside the program, loaded on first use. Null when the module
// cannot be loaded, with the user's message in error (the window then shows it instead of the chart).
const Api* api(QString* error = nullptr);

// Loads the module at path and returns its entries (for api() and for tests); null with the user's message.
const Api* loadModule(const QString& path, QString* error);

// The module's file name beside the program.
inline constexpr const char* kModuleFileName = "libquorvel_charts.so";

}  // namespace quorvel::charts
