#pragma once
// The two windows that show a patient's dispensary observation beside the examination: "Дейности по програма
// Диспансерно наблюдение" (TDispIzsledv, this year's dispensary sheets of the lead diagnosis, with a warning at
// the limit of DispControl.txt) and "Диспансерен контрол" (TDispControlForm, what the programme file requires and
// what the records show). Both only read; the rules and the statements are in DispProgramme.

#include <QDate>
#include <QString>
#include <QWidget>

#include "registers/DispProgramme.h"

class QComboBox;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QStandardItemModel;
class QTabWidget;
class QTableView;
class QTreeWidget;

namespace quorvel {

struct SheetDiagnoses;

namespace db {
class Database;
}  // namespace db

class TDispIzsledv : public QWidget {
    Q_OBJECT
public:
    explicit TDispIzsledv(QWidget* owner, db::Database* db = nullptr);

    // The query's parameters as the opener sets them, then opens it.
    int PId = 0;
    int lmkb = 0;
    QDate BegDate, EndDate;
    void setDatabase(db::Database* db) { db_ = db; }
    void openQuery();
    bool queryOpen() const { return queryOpen_; }
    // The lead diagnosis code the warning looks up; empty from an opener that gives none.
    QString LeadCode;

    // "Подробно>>": the hidden control window of the same owner comes up, this list goes out of sight.
    void BitBtn1Click();

    QLabel *Label1, *Label2, *Label3, *Label4;
    QTableView* DBGrid1;
    QStandardItemModel* model;
    QPushButton* BitBtn1;

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void checkLimit();
    db::Database* db_;
    bool queryOpen_ = false;
};

class TDispControlForm : public QWidget {
    Q_OBJECT
public:
    explicit TDispControlForm(QWidget* owner, db::Database* db = nullptr);

    void setDatabase(db::Database* db) { db_ = db; }
    // The day the periods are worked out from; today unless a test sets it.
    QDate Today = QDate::currentDate();
    // The patient of the last filling; 0 before the first.
    int PatientId = 0;
    // Fills the window (secondMkbId -1: none); shows or hides nothing.
    void GetDispData(int patientId, int leadMkbId, int secondMkbId);
    // The doctor chose another diagnosis of the sheet: the window is filled for it with no second code.
    void ComboBox1Change();

    QLabel* Label17;
    QComboBox* ComboBox1;
    QTabWidget* PageControl1;
    QLabel *Label12, *Label14, *Label19, *Label22, *Label24, *Label26;
    QPlainTextEdit* Memo1;
    QListWidget *ListBox1, *ListBox2, *ListBox3, *ListBox4, *ListBox6, *ListBox7, *ListBox9;
    QTreeWidget *TreeView1, *TreeView2, *TreeView3;

protected:
    bool event(QEvent* e) override;

private:
    void fill(const dispprogramme::ControlView& v);
    db::Database* db_;
};

// The openers the examination window reaches through its hooks.
void showDispensaryActivities(QWidget* owner, const SheetDiagnoses& sheet);
void rebuildDispensaryControl(QWidget* owner, const SheetDiagnoses& sheet);

}  // namespace quorvel
