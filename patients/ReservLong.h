#pragma once
// The window "Запазени часове за преглед": the doctor's appointment book on the separate appointment database
// (the first line of reserv.txt). The chosen days of the calendar show their slots with the booked persons;
// typing a name into a slot books it, "Запис" stores the edited rows, "Премахване" frees the chosen days, and a
// bar chart shows which slots are taken. The work itself is patients/ReservBook.

#include <QDate>
#include <QWidget>
#include <memory>
#include <vector>

#include "patients/PatientCharts.h"
#include "patients/ReservBook.h"
#include "platform/db/Database.h"

class QCalendarWidget;
class QChartView;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTableWidget;

namespace quorvel {

class TDataModule1;

class TReservLong : public QWidget {
    Q_OBJECT
public:
    explicit TReservLong(TDataModule1* dm, QWidget* parent = nullptr);
    ~TReservLong() override;

    // Frees an older "Reserv" of the main window, creates the window owned by it and shows it.
    static TReservLong* open(QWidget* mainWindow, TDataModule1* dm);

    QCalendarWidget* MonthCalendar1;
    QTabWidget* PageControl1;
    QTableWidget* StringGrid1;
    QChartView* Chart1;  // null when the chart code cannot be had (the page then says why)
    QLineEdit* DBEdit1;       // "Продължителност на прегледа"
    QPushButton* BitBtn4;     // "Запис" of the settings
    QPushButton* BitBtn1;     // "Покажи"
    QPushButton* BitBtn2;     // "Запис"
    QPushButton* BitBtn3;     // "Премахване"

    // The chosen days (both today when the window opens); a click chooses one day, a click with Shift held
    // extends the choice to the clicked day.
    QDate selectionStart() const { return selStart_; }
    QDate selectionEnd() const { return selEnd_; }
    void selectDays(const QDate& first, const QDate& last);

    void BitBtn1Click();  // "Покажи"
    void BitBtn2Click();  // "Запис"
    void BitBtn3Click();  // "Премахване"
    void BitBtn4Click();  // "Запис" of the slot length

    bool isConnected() const { return book_.isConnected(); }
    // Rows the doctor edited since the last "Покажи" or save.
    bool hasUnsavedRows() const;
    // Heights of the chart's bars, one a grid row.
    std::vector<int> chartHeights() const;

    static inline const QString kNoBookText = QStringLiteral("Няма връзка с резервационната база данни!");
    // Why the book has no database: reserv.txt missing or its first line empty, with how to name one.
    static QString noBookNamedText();
    // The book's database at path could not be opened: why, and where the path is written.
    static QString bookNotOpenedText(const QString& path, const QString& reason);
    static inline const QString kUnsavedQuestion =
        QStringLiteral("Има незаписани резерваций! Ако желаете да ги запишете натиснете „Добре“.");

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    const charts::Api* charts_ = nullptr;  // the chart code
    bool connectBook();
    void readSettings();
    void fillGrid();
    void fillChart();
    void paintCalendar();
    void cellEdited(int row, int column);
    int doctorId() const;

    TDataModule1* dm_;
    db::Database book_;
    QDate selStart_, selEnd_;
    std::vector<SlotRow> rows_;
    std::vector<int> marks_;  // 1 edited, -1 not; one a grid row
    std::optional<int> periodRead_;
    bool filling_ = false;
};

}  // namespace quorvel
