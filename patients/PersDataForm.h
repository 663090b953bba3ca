#pragma once
// "Данни от изследвания": a patient's measurements, blood pressure and laboratory values for one examination date,
// with the latest stored value of each beside a button that charts its history. The examination window opens it
// for the patient and date of its sheet; the rules, the SQL and the numbers live in PathValues.
//
// The window keeps its owner as a guarded pointer and reaches the owner's findings text only through the callback
// the owner gives it: an owner closed meanwhile gets nothing.

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

#include "patients/PathValues.h"
#include "patients/PatientCharts.h"

class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QScrollArea;
class QTimer;

QT_BEGIN_NAMESPACE
class QCategoryAxis;
class QChartView;
class QLineSeries;
class QValueAxis;
QT_END_NAMESPACE

namespace quorvel {

namespace db {
class Database;
}  // namespace db

class TPersDataForm : public QWidget {
    Q_OBJECT
public:
    static constexpr int NormalWidth = 560;
    static constexpr int ChartWidth = 720;

    // owner: the examination window that opens it (it frees the window at the latest when it goes itself).
    TPersDataForm(db::Database& db, QWidget* owner);
    ~TPersDataForm() override;

    // Set by the opener before it shows the window.
    QString PatientId;   // the patient's key as decimal text
    QString ObservDate;  // the examination date, "dd.mm.yyyy"
    QPointer<QWidget> Owner;
    // Appends text to the findings of the owner's sheet.
    std::function<void(const QString& text)> appendFindings;
    // Ticks of the frame flash, one count for all windows.
    static int FlashCount;

    QLabel *Label1, *Label2, *Label149;
    QFrame* Bevel1;
    QPushButton *BitBtn1, *BitBtn2, *BitBtn3;
    QScrollArea *ScrollBox1, *ScrollBox2, *ScrollBox3, *ScrollBox4;
    QTimer* BevelFlashTimer;
    // The chart area, made at the first chart.
    QChartView* Chart1 = nullptr;
    QLineSeries *Series1 = nullptr, *Series2 = nullptr;
    QListWidget* ChartLegend = nullptr;  // the points with their values
    QPushButton* BitBtn42 = nullptr;     // "<< Затвори"

    QLineEdit* input(int value) const { return inputs_[size_t(value)]; }
    QLabel* latestLabel(int value) const { return latest_[size_t(value)]; }

    void BitBtn1Click();  // "Антропометрични и RR"
    void BitBtn2Click();  // "Лабораторни изсл."
    void BitBtn3Click();  // "Запис"
    void Label2MouseMove();
    void BevelFlashTimerTimer();
    // The latest stored values into their labels (each time the window is shown).
    void FormShow();
    // The chart of one of the 43 single values (its index in PathValues::values()).
    void showValueChart(int value);
    void BitBtn43Click();  // the blood-pressure chart
    void BitBtn42Click();  // "<< Затвори"

protected:
    void showEvent(QShowEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void buildChartArea();
    void placeOverlays();
    // False (the message shown) when the chart code cannot be had.
    bool openChart(const QString& title);
    // The series' points, the axis labels and ranges for points (pair: the second value of each too).
    void showPoints(const std::vector<PathValues::Point>& points, const QList<QPointF>& first,
                    const QList<QPointF>& second, bool pair);
    int patientKey() const;

    PathValues values_;
    QWidget* body_ = nullptr;
    QWidget* inputSide_ = nullptr;
    QWidget* latestSide_ = nullptr;
    QFrame* chartArea_ = nullptr;
    const charts::Api* charts_ = nullptr;  // the chart code, once the first chart is opened
    charts::ValueChart chart_;
    std::vector<QLineEdit*> inputs_;
    std::vector<QLabel*> latest_;
    bool placed_ = false;
};

}  // namespace quorvel
