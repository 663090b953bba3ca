#pragma once
// The window "Кодове": the practice's list of medical procedures (CODEPROCEDURE) with a small editor, and the
// fund's procedure catalogue from which the doctor transfers procedures into the list ("<<Прехвърли"). Created on
// demand, owned by the main window under the name "CodesForm", freed when it closes. Closing refills the
// workstation's code-list cache; during the first-run set-up the counters window follows.
//
// The editor works on a copy of the current row: the row as read is kept beside it, and there is an unsaved
// change when the copy differs from it (or a new row is being typed). The SQL and the checks live in
// ProcedureList; the catalogue's rows in ProcedureCatalogue.

#include <QStringList>
#include <QWidget>
#include <optional>
#include <vector>

#include "patients/ProcedureCatalogue.h"
#include "patients/ProcedureList.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;

namespace quorvel {

class TDataModule1;

class TCodesForm : public QWidget {
    Q_OBJECT
public:
    explicit TCodesForm(TDataModule1& dm, QWidget* parent = nullptr, int lockTimeoutSeconds = -1);
    ~TCodesForm() override;

    // Frees an older "CodesForm" of the main window, creates the window owned by it and shows it centred.
    static TCodesForm* open(QWidget* mainWindow, TDataModule1& dm);

    QGroupBox *GroupBox6, *GroupBox8;
    QTableWidget* DBGrid1;
    QLineEdit *DBEdit14, *DBEdit15, *DBEdit16;
    QCheckBox *DBCheckBox1, *DBCheckBox2;
    QPushButton *BitBtn14, *BitBtn22, *BitBtn13, *BitBtn20, *BitBtn23;
    QLabel* Label17;
    QListWidget* ListBox1;
    QPlainTextEdit* Memo1;

    // "Нов": saves a pending row, otherwise starts a new one.
    void BitBtn14Click();
    // "Запис": saves a pending row.
    void BitBtn22Click();
    // "Отказ": drops the pending change.
    void BitBtn13Click();
    // "Изтрий": discards a new row, otherwise deletes the current row after asking.
    void BitBtn20Click();
    // "<<Прехвърли": the selected catalogue row into the list.
    void BitBtn23Click();
    // The focus left the editor for another control of the window: a pending change is dropped.
    void GroupBox8Exit();
    // Entering the editor: every field of it takes the look of an active field.
    void GroupBox8Enter();
    bool hasActiveLook(const QLineEdit* field) const;

    // True while the editor holds a new row or a change not yet saved.
    bool hasPendingChange() const;
    // The key of the row the editor shows (0 for a new row or none).
    int currentId() const;
    // Why the catalogue could not be read; empty when it was.
    const QString& catalogueError() const { return catalogueError_; }

protected:
    void showEvent(QShowEvent* e) override;
    void setActiveLook(QLineEdit* field, bool active);
    void closeEvent(QCloseEvent* e) override;

private:
    void buildLayout();
    void fillCatalogue();
    // Reads the list again and shows the row of that key (or the first row) in the editor.
    void refill(int keepId);
    void showRow(const std::optional<ProcedureRow>& row);
    void startNewRow(const ProcedureRow& row);
    // The editor's copy as it stands; false when the price is no number.
    bool editedRow(ProcedureRow* row) const;
    // Saves the pending row with the checks; true when nothing is pending any more.
    bool savePending();
    // "Нов" was pressed and nothing typed since.
    bool untouchedNewRow() const;
    void gridRowChosen(int row);
    void userEdited();
    void tellSaveRefusal(const ProcedureOutcome& outcome);

    TDataModule1& dm_;
    ProcedureList list_;
    std::vector<ProcedureRow> rows_;         // the list as last read, in the grid's order
    std::optional<ProcedureRow> original_;   // the row the editor shows, as read; none for a new row
    bool inserting_ = false;                 // the editor holds a new row
    bool resetVsdVersion_ = false;           // the new row is a transferred highly specialised activity
    bool filling_ = false;                   // the window itself is setting its controls
    bool changed_ = false;                   // a code was stored or removed while the window was open
    QStringList catalogue_;
    QObject* catalogueRows_ = nullptr;  // how the catalogue's rows are drawn (CodesForm.cpp)
    QString catalogueError_;
};

}  // namespace quorvel
