#pragma once
// The window "Спецификация" of a specialist's practice: the month's payment kinds, the referral standards and the
// financial report in editable grids. Opened from the menu under the component name "SpecZaMed", owned by the main
// window; closing only hides it until the next use of the command frees it. The figures are worked out by
// SpecialistFigures; the window writes them, fills the prices and forms the sums of "Изчисли".

#include <QDate>
#include <QWidget>
#include <functional>

#include "fundreports/StatementNumber.h"
#include "fundreports/StatementSums.h"
#include "platform/report/ReportForm.h"

class QCheckBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTableWidget;
class QTabWidget;

namespace quorvel {
class TDataModule1;
}

namespace quorvel::fundreports {

struct SpecialistCounts;
struct SpecialistPaperData;

class TSpecZaMed : public QWidget {
    Q_OBJECT
public:
    explicit TSpecZaMed(TDataModule1& dm, QWidget* parent = nullptr, const QDate& today = QDate::currentDate());

    // Frees an older "SpecZaMed" of the main window, creates the window owned by it and shows it.
    static TSpecZaMed* open(QWidget* mainWindow, TDataModule1& dm);

    // "Условия"
    QGroupBox* GroupBox1;
    QDateEdit *DateTimePicker1, *DateTimePicker2, *DateTimePicker3, *DateTimePicker4, *DateTimePicker5;
    QLineEdit *Edit1, *Edit2, *Edit3;
    QCheckBox *CheckBox3, *CheckBox1, *CheckBox2;
    QPushButton *BitBtn1, *BitBtn5;
    QLabel* Label7;

    QTabWidget* PageControl1;
    QTableWidget *StringGrid1, *StringGrid2, *StringGrid3, *StringGrid4;

    QPushButton *BitBtn2, *BitBtn3, *BitBtn6, *BitBtn11, *BitBtn8, *BitBtn4;
    QGroupBox* GroupBox2;
    QListWidget* ListBox1;
    QPushButton *BitBtn7, *BitBtn10, *BitBtn9;

    void SetPriceSimp();  // the unit prices of the payment kinds from the practice settings
    void BitBtn1Click();  // "Справка инд. практ.": the figures of the logged-in doctor
    void BitBtn5Click();  // "Справка гр. практ.": the joint figures of the databases in nastr.txt
    void BitBtn2Click();  // "Изчисли"
    // "Печат - Спецификация", or with `oneDoctor` "Печат - Опис": the same two pages as one doctor's report.
    void BitBtn3Click(bool oneDoctor);
    void BitBtn11Click();  // "Печат Финансов отчет"
    void BitBtn8Click();   // "Запис": the counts of both grids into a file of saved sums
    void BitBtn7Click();   // "Добавяне": a file of saved sums onto the list
    void BitBtn10Click();  // "Премахване": the selected line off the list
    void BitBtn9Click();   // "Обща сума": the listed files added up into the grids, priced and summed

    // The file dialogs of the saved sums; set, they answer in place of the dialogs (tests, other front ends). An
    // empty answer is "Cancel". The save dialog asks before it replaces a file.
    std::function<QString()> askSaveFile, askOpenFile;

    // Where the papers go: set, it receives each paper in place of the preview (tests, other front ends).
    std::function<void(const report::ReportForm&)> showPaper;

    // "Изчисли" on the texts of the payment-kinds grid (4 columns, 51 rows) and the financial sums (4 by 4).
    static void calculate(const StatementNumber& numbers, TextGrid& grid1, TextGrid& grid4);

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    // The counts into the grids; the joint figures of a group practice label the procedure rows by code alone
    // and have no financial report.
    void writeCounts(const SpecialistCounts& counts, bool group = false);
    bool gatherPaper(SpecialistPaperData& d);
    void present(const report::ReportForm& form, bool minimise);

    TDataModule1& dm_;
    StatementNumber numbers_;
    bool previewOpen_ = false;
};

}  // namespace quorvel::fundreports
