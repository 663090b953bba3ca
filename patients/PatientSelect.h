#pragma once
// "Пациенти": the register in the order of the personal numbers, a search by the whole personal number or by the
// start of the first and family names, and the patient card for editing on a double click.
//
// The grid shows the rows read so far, one unbroken run of the register's order, read a page at a time through
// the personal number's indexes (patients/PatientPages.h): the first page when the window opens, the page after
// or before the run as the grid is scrolled near its end, the pages around a patient found by the searches, and
// the first or the last page on Ctrl+Home and Ctrl+End. So the window opens, scrolls and finds a patient in a
// register of any size without reading the rest of it. The run holds at most kKeptRows rows; the pages farthest
// from what is shown are let go. The scroll bar spans the rows read, not the register: the engine can tell
// neither how many patients there are nor where one stands in the order without reading every row before it.
//
// The grid's model never reads: it serves the rows read, and what is missing is read by the window after the
// scroll that asked for it, in a call of its own (never while the grid paints). The rows around the shown one are
// read again when the window is shown and after the card stores a patient, which shows what other workstations
// committed meanwhile.

#include <QAbstractTableModel>
#include <QTimer>
#include <QWidget>
#include <deque>
#include <memory>
#include <vector>

#include "patients/PatientPages.h"

class QLineEdit;
class QPushButton;
class QTableView;

namespace quorvel {

namespace db {
class DbError;
class Transaction;
}  // namespace db

class TDataModule1;
class TPatientForm;

// The rows read so far: name, father's name, family name, personal number.
class PatientSelectModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using Entry = patients::PatientListEntry;

    explicit PatientSelectModel(QObject* parent = nullptr);

    // The run of rows, replaced whole; atStart/atEnd: it begins/ends where the register does.
    void replace(std::vector<Entry> rows, bool atStart, bool atEnd);
    // Rows that follow the run, or precede it.
    void append(std::vector<Entry> rows, bool atEnd);
    void prepend(std::vector<Entry> rows, bool atStart);
    // Lets go of rows at the front or the back of the run.
    void dropFront(int rows);
    void dropBack(int rows);

    bool atStart() const { return atStart_; }
    bool atEnd() const { return atEnd_; }
    const Entry& entry(int row) const { return rows_[size_t(row)]; }
    // The row of that patient; -1 when the run does not hold it.
    int rowOf(int patientId) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation o, int role = Qt::DisplayRole) const override;

private:
    std::deque<Entry> rows_;
    bool atStart_ = true;
    bool atEnd_ = true;
};

class TPatientSelect : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPageRows = 100;   // rows read at a time
    static constexpr int kKeptRows = 2000;  // rows kept at most
    // Rows kept in reserve beyond what is shown (a screen or two), so that scrolling on meets rows already read;
    // the half page read before a patient found is more than that.
    static constexpr int kReserveRows = kPageRows / 4;

    TPatientSelect(TDataModule1& dm, QWidget* owner = nullptr);
    ~TPatientSelect() override;

    static TPatientSelect* open(QWidget* mainWindow, TDataModule1& dm);
    // The card the double click opens (the program's own one unless a test sets one).
    void setCard(TPatientForm* card) { card_ = card; }

    void reload();          // reads the rows around the current patient again, staying on him
    void findByEgn();       // "Да" beside "ЕГН"
    void findByName();      // "Да" beside the names
    void openCurrent();     // double click, Return
    int currentPatientId() const;

    QTableView* Grid;
    QLineEdit *EgnEdit, *NameEdit, *FamilyEdit;
    QPushButton *EgnButton, *NameButton, *ExitButton;

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void foundOnRow();  // a patient found by his number or names
    using Entry = patients::PatientListEntry;

    // Shows the pages around the row (before it, then from it on) and makes the patient of the key current (the
    // nearest row when he is gone). False when the read failed (the user was told).
    bool showAround(const Entry& row, int patientId);
    // The first or the last page, the first or the last row current.
    void showFirst();
    void showLast();
    // Shows a run just read in place of the rows shown; a run read ends what a failed read stopped.
    void showRun(std::vector<Entry> rows, bool atStart, bool atEnd);
    // Reads the page the scrolled grid needs next, when it nears an end of the run that is not the register's.
    void fetchAsNeeded();
    void scheduleFetch();
    // Before a key that moves the current row is handled: reads the page it moves into, when that lies beyond the
    // rows read or within the reserve of their end.
    void readAheadOfKey(int key);
    // The page after or before the run, the rows farthest from it let go.
    void readAfter(patients::PatientPages& pages);
    void readBefore(patients::PatientPages& pages);
    // Changes the run with rows added or let go at its front, keeping the grid on the rows it showed.
    template <class Change>
    void keepingView(Change&& change);
    void selectRow(int row);
    // A failed read: told once, and no further page is read until the window reads a run of rows again (a
    // refresh, a search, Ctrl+Home or Ctrl+End).
    void readFailed(const db::DbError& e);
    // The window's read transaction, started afresh: what others committed since shows.
    db::Transaction& freshRead();
    TPatientForm* card() const;

    TDataModule1& dm_;
    std::unique_ptr<db::Transaction> tra_;
    PatientSelectModel* model_;
    TPatientForm* card_ = nullptr;
    QTimer fetchTimer_;
    bool readFailed_ = false;
};

}  // namespace quorvel
