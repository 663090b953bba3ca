#pragma once
// "Годишен отчет за РЦЗ": the three appendices by diagnosis range and the two free counts of the tab "Общи".
// The window only gathers the inputs and shows what RczCounter works out.

#include <QDate>
#include <functional>
#include <QWidget>

#include "reports/RczCounts.h"

class QCheckBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTableWidget;

namespace quorvel::db {
class Database;
}

namespace quorvel::reports {

class TRCZ : public QWidget {
    Q_OBJECT
public:
    // workingYear places the pickers of "Общи" and the children's bound of the visits count.
    TRCZ(db::Database& db, int workingYear, QWidget* parent = nullptr, const QDate& today = QDate::currentDate());

    QTabWidget* PageControl1;
    QWidget *TabSheet4, *TabSheet3, *TabSheet1, *TabSheet2;
    // "Общи"
    QDateEdit *DateTimePicker1, *DateTimePicker2, *DateTimePicker3, *DateTimePicker4, *DateTimePicker5,
        *DateTimePicker6;
    QCheckBox *CheckBox1, *CheckBox2, *CheckBox3, *CheckBox4, *CheckBox5, *CheckBox6, *CheckBox7, *CheckBox10,
        *CheckBox11;
    QLineEdit *Edit1, *Edit2, *Edit3;
    QLabel* Label9;
    QPushButton *BitBtn1, *BitBtn2, *BitBtn3;
    // appendices 4, 5 and 6
    QDateEdit *DateTimePicker11, *DateTimePicker12, *DateTimePicker10, *DateTimePicker9, *DateTimePicker7,
        *DateTimePicker8;
    QPushButton *BitBtn6, *BitBtn5, *BitBtn4;
    QTableWidget *StringGrid3, *StringGrid2, *StringGrid1;
    QLabel *Label21, *Label16, *Label14;

    void BitBtn1Click();
    void BitBtn3Click();
    void BitBtn4Click();
    void BitBtn5Click();
    void BitBtn6Click();
    void CheckBox4Click();

private:
    QWidget* buildGeneralTab();
    QWidget* buildAppendixTab(Appendix which, const QString& title, const QString& number, QDateEdit*& from,
                              QDateEdit*& to, QPushButton*& run, QTableWidget*& grid, QLabel*& wait,
                              const char* fromName, const char* toName, const char* runName, const char* gridName,
                              const char* waitName);
    void runAppendix(Appendix which, QDateEdit* from, QDateEdit* to, QTableWidget* grid, QLabel* wait);
    void showCount(const std::function<int()>& count);

    db::Database& db_;
    int workingYear_;
};


}  // namespace quorvel::reports
