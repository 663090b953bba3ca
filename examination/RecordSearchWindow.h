#pragma once
// "Амбулаторни листи": finds the logged-in doctor's saved sheets by patient, number, date and kind of visit, shows
// the chosen columns, reopens a found sheet for editing and prints the list. Other report windows use it as the
// viewer of their own lists through showList().

#include <QWidget>

#include "examination/RecordSearch.h"
#include "platform/report/ReportForm.h"

class QAbstractTableModel;
class QCheckBox;
class QDateEdit;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTableView;

namespace quorvel {

class TDataModule1;
class SearchResultModel;

class TSpravki : public QWidget {
    Q_OBJECT
public:
    explicit TSpravki(TDataModule1* dm = nullptr, QWidget* parent = nullptr);
    ~TSpravki() override;

    // The conditions in words, for the printout.
    QString ConditionsText;

    // A report window's own list: its statement (already built from fixed fragments, values bound), grid columns,
    // conditions text and title. The search's own conditions and buttons are switched off while it is shown; a
    // double click reopens a sheet when the list carries AMBULLIST_ID.
    void showList(const recordsearch::Statement& list);

    // The main menu's command: the search's own controls on, conditions reset, the window shown.
    void openForSearch();

    void BitBtn4Click();  // "Нулиране Условия>>"
    void BitBtn5Click();  // "Нулиране Изход >>"
    void searchClick();   // "Справка >>"
    void printClick();    // "Печат"
    void reopenRow(int row);

    recordsearch::Conditions conditions() const;
    const recordsearch::ResultList& result() const;

    // The list printout of what the grid shows, columns at the grid's proportions.
    report::ReportForm printForm() const;

private:
    void buildUi();
    void setSearchControlsEnabled(bool on);
    void showResult(const recordsearch::Statement& s);

    TDataModule1* dm_;
    QLineEdit *Edit1, *Edit2, *Edit3, *Edit4, *Edit5;
    QRadioButton *RadioButton1, *RadioButton2;
    QDateEdit *DateTimePicker1, *DateTimePicker2, *DateTimePicker3;
    QCheckBox* kinds_[recordsearch::KindCount];
    QCheckBox* columns_[recordsearch::ColumnCount];
    QGroupBox *conditionsGroup_, *columnsGroup_, *resultGroup_, *buttonGroup_;
    QPushButton *BitBtn1, *BitBtn2, *BitBtn3, *BitBtn4, *BitBtn5;
    QTableView* DBGrid1;
    SearchResultModel* model_;
};

// Registers the window's factory and the two menu commands of the sheet searches.
void registerRecordSearch();

}  // namespace quorvel
