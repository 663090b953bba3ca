#pragma once
// The window "Спецификация" of a general practitioner: the month's statement with its inventory and the
// financial report on user fees. Opened from the menu under the component name "StandReg", owned by the main
// window and freed when closed. The counts, sums and papers are worked out by StatementFigures, StatementSums and
// StatementPapers; the window holds the grids the doctor may correct by hand before printing.

#include <QDate>
#include <QWidget>
#include <functional>

#include "fundreports/StatementNumber.h"
#include "fundreports/StatementSums.h"

class QCheckBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QTabWidget;

namespace quorvel {
class TDataModule1;
}
namespace quorvel::report {
class ReportForm;
}

namespace quorvel::fundreports {

struct StatementCounts;
struct CorrectionFigures;

class TStandReg : public QWidget {
    Q_OBJECT
public:
    explicit TStandReg(TDataModule1& dm, QWidget* parent = nullptr, const QDate& today = QDate::currentDate());

    // Frees an older "StandReg" of the main window, creates the window owned by it and shows it.
    static TStandReg* open(QWidget* mainWindow, TDataModule1& dm);

    QDateEdit *DateTimePicker2, *DateTimePicker3;
    QLabel *Label9, *Label3;
    QLineEdit* Edit1;
    QPushButton* Button1;
    QTabWidget* PageControl1;

    // "Спецификация"
    QTableWidget* StringGrid1;
    QPushButton *BitBtn3, *BitBtn4, *BitBtn2, *BitBtn1;
    QCheckBox *CheckBox3, *CheckBox1, *CheckBox2;
    QLineEdit *Edit3, *Edit4;
    QLabel* Label27;

    // "Корекция"
    QDateEdit *DateTimePicker4, *DateTimePicker5, *DateTimePicker6, *DateTimePicker7;
    QTableWidget *StringGrid2, *StringGrid3;
    QPushButton *BitBtn6, *BitBtn5, *BitBtn9;
    QLabel* Label28;

    // "Финансов отчет"
    QLabel* Label1;
    QTableWidget *StringGrid6, *StringGrid7;
    QPushButton *Button2, *BitBtn10;

    // "Имунизаций"
    QLineEdit* Edit2;
    QDateEdit *DateTimePicker8, *DateTimePicker9;
    QTableWidget *StringGrid4, *StringGrid5;
    QPushButton *BitBtn7, *BitBtn8;
    QLabel* Label29;

    // Where the papers go: the modal preview unless a test looks at the page model itself.
    std::function<void(const report::ReportForm&)> showPaper;

    void BitBtn3Click();                 // "Спецификация" and "Финансов отчет": the month's counts
    void BitBtn4Click();                 // "Изчисли"
    void BitBtn2Click(bool inventory);   // "Печат Спецификация" / "Печат Опис"
    void BitBtn10Click();                // "Печат финансов отчет"
    void BitBtn6Click();                 // "Справка" of the correction: persons by age band and referrals by type
    // "Печат корекция към спецификация" and "... към опис": the inventory's annex when sent by BitBtn9.
    void BitBtn5Click(const QObject* sender);

    void BitBtn7Click();                 // "Справка" of the immunisation plan
    void BitBtn8Click();                 // "Печат" of the immunisation plan

    // The month's name of the last correction computed; empty until then.
    QString CorrectionMonth;

    // A grid's texts by [row][column], and back.
    static TextGrid texts(const QTableWidget* grid);
    static void setTexts(QTableWidget* grid, const TextGrid& texts);
    static QString cell(const QTableWidget* grid, int column, int row);
    static void setCell(QTableWidget* grid, int column, int row, const QString& text);

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void readPrices();
    void writeCounts(const StatementCounts& counts);
    void writeCorrection(const CorrectionFigures& figures);
    void present(const report::ReportForm& form);

    TDataModule1& dm_;
    StatementNumber numbers_;
    bool previewOpen_ = false;
};

}  // namespace quorvel::fundreports
