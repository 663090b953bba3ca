#pragma once
// The patient-list window ("SetPatList", kept in the main window's PatListForm) and its worker. The window reads
// the fund's workbook or pasted cells into its grid; "Постави" hands a copy of the grid to the worker, which brings
// the register in line with it on an attachment of its own (patients/PatientListImport) while the window shows its
// progress. Questions, messages and label changes of the worker are made on the user-interface thread, which alone
// touches the window; the worker waits for the answers.

#include <QPointer>
#include <QString>
#include <QThread>
#include <QWidget>
#include <functional>

#include "patients/PatientList.h"
#include "patients/PatientListImport.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;

namespace quorvel {

namespace db {
class Database;
}

class TDataModule1;
class PatListAdd;

class TPathListAdd : public QWidget {
    Q_OBJECT
public:
    explicit TPathListAdd(TDataModule1& dm, QWidget* owner = nullptr);
    ~TPathListAdd() override;

    // The main menu's command: creates the window once (remembered in the main window's PatListForm), enables it and
    // shows it.
    static TPathListAdd* open(QWidget* mainWindow, TDataModule1& dm);

    // The file chosen for "Списък с пациенти" (a file-open dialog; a test answers in its place). Empty: cancelled.
    static std::function<QString(QWidget* parent)>& chooseFile();

    // The grid's data rows (row 1 on), as the worker gets them.
    patients::PatientList gridRows() const;
    void setGridRows(const patients::PatientList& rows);
    bool running() const;

    // The buttons' work.
    void readWorkbook();     // "Списък с пациенти"
    void pasteClipboard();   // "Импорт от Excel"
    void clearGrid();        // "Изтрий"
    void startImport();      // "Постави"

    // The program is closing: a run under way is asked to stop at its next row, and this waits until it has
    // ended (the user-interface thread goes on serving the run's last label changes meanwhile). Nobody is left
    // unregistered by a stopped run; the doctor is told that the list must be placed again. Nothing when no run
    // is under way.
    void stopImport();

    // At log-in: a run of an older version killed half-way left its persons marked; they are registered again
    // and the doctor is told to place the list once more. A database error is logged and stops nothing.
    static void repairLeftMarks(db::Database& main);

    QTableWidget* Grid;
    QLabel *StatusLabel, *ProgressCaption, *ProgressLabel;
    QPlainTextEdit* Memo;
    QPushButton *ExitButton, *PutButton, *PasteButton, *ListButton, *ClearButton;

signals:
    // A run ended (whatever its outcome); the window can be closed again.
    void importFinished();

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    friend class PatListAdd;
    void setRunning(bool on);

    TDataModule1& dm_;
    QPointer<PatListAdd> worker_;
    patients::PatientListOutcome lastOutcome_;
    bool listPlaced_ = false;  // a run of this window's life placed the list
    // The rows of the grid's workbook after the blank row that ended its list (none for pasted cells).
    patients::PatientList unreadRows_;
};

// The worker: one run of "Постави" over a copy of the grid, on its own attachment to the window's database. It
// frees itself when it ends.
class PatListAdd : public QThread {
    Q_OBJECT
public:
    PatListAdd(TPathListAdd* window, patients::PatientList rows, patients::PatientList unread, QString databasePath);

protected:
    void run() override;

private:
    QPointer<TPathListAdd> window_;
    patients::PatientList rows_, unread_;
    QString databasePath_;
};

}  // namespace quorvel
