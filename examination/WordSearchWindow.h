#pragma once
// "Справка - търсене на амб. лист по дума в него": sheets of a period whose chosen text contains a word, their
// count, and a line-by-line printout.

#include <QWidget>

#include "examination/RecordSearchPrint.h"
#include "platform/report/ReportForm.h"

class QDateEdit;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QStandardItemModel;
class QTableView;

namespace quorvel {

class TDataModule1;

class TWordSpravForm : public QWidget {
    Q_OBJECT
public:
    explicit TWordSpravForm(TDataModule1* dm = nullptr, QWidget* parent = nullptr);

    void searchClick();  // "Търси"
    void printClick();   // "Печат"
    recordsearch::TextField field() const;
    const recordsearch::ResultList& result() const { return result_.list; }
    report::ReportForm printForm() const { return recordsearch::wordReport(result_.list); }

private:
    TDataModule1* dm_;
    QLineEdit *Edit1, *Edit2;
    QRadioButton* fields_[4];
    QDateEdit *DateTimePicker1, *DateTimePicker2;
    QTableView* DBGrid1;
    QStandardItemModel* model_;
    QPushButton *BitBtn1, *BitBtn2, *BitBtn3;
    recordsearch::WordResult result_;
};

}  // namespace quorvel
