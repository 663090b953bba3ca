#pragma once
// The deferred patient search of the examination window: while the doctor types the start of a personal number
// or of a name, the window offers the practice's patients whose number or name begins with it. The search itself
// runs on a worker thread over an attachment of its own, so typing is never held up; the rows come back to the
// window on its own thread, and a window that has moved on (a newer key, a newer search, the window closed)
// simply does not take them.

#include <QAbstractTableModel>
#include <QPointer>
#include <QString>
#include <QThread>
#include <vector>

namespace quorvel {

namespace db {
class Database;
}

class TMDIChild;

struct PatientSearchRow {
    QString egn, name, secondName, familyName;  // empty for a null column
};

class PatientSearch {
public:
    enum Kind { ByEgn = 1, ByName = 2, BySecondName = 3, ByFamilyName = 4 };

    // The PATIENT column of a kind; empty for any other number.
    static QString column(int kind);
    // The prefix as it is searched: names upper-cased (Cyrillic too), the personal number as typed.
    static QString prefix(int kind, const QString& typed);
    // The patients whose column of the kind begins with the typed text, in the database's order.
    static std::vector<PatientSearchRow> run(db::Database& db, int kind, const QString& typed);
};

// The offered patients as the window's list shows them: personal number, first, second and family name.
class PatientSearchModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;
    // Replaces every row (a search with fewer matches leaves nothing of an earlier one).
    void setRows(std::vector<PatientSearchRow> rows);
    const std::vector<PatientSearchRow>& rows() const { return rows_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    std::vector<PatientSearchRow> rows_;
};

// One search: the inputs are set before start(); the thread runs the search on its own attachment to the main
// database, hands the rows to the window's SearchAndFill and deletes itself.
class ThreadPathientSearch : public QThread {
    Q_OBJECT
public:
    ThreadPathientSearch();

    int SearchKind = 0;
    QString EgnPrefix, NamePrefix, SecondNamePrefix, FamilyNamePrefix;
    QPointer<TMDIChild> Window;
    QString DatabasePath;   // the main database the window works on
    quint64 Generation = 0;  // the window's search number when this one started

protected:
    void run() override;
};

}  // namespace quorvel
