#pragma once
// The deferred patient search of the examination window: while the doctor types the start of a personal number
// or of a name, the window offers the practice's patients whose number or name begins with it. The search itself
// runs on the window's search thread over an attachment of its own, kept for the window's life, so typing is
// never held up; the rows come back to the window on its own thread, and a window that has moved on (a newer key,
// a newer search) simply does not take them.

#include <QAbstractTableModel>
#include <QAtomicInt>
#include <QString>
#include <QThread>
#include <atomic>
#include <memory>
#include <optional>
#include <vector>

#include "platform/db/DbError.h"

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

// The window's search thread: one thread and one attachment to the main database for the examination window's
// life, so that a search costs its query and not an attachment. The attachment is made at the first search (and
// again when the window's database changed); one that fails is let go and a fresh one tries the search once more,
// so a lost connection is made again by the next search at the latest.
class ThreadPathientSearch : public QThread {
    Q_OBJECT
public:
    explicit ThreadPathientSearch(TMDIChild* window);
    ~ThreadPathientSearch() override;

    // The window is closing: nothing more reaches it, a call of a search under way (the making of its attachment
    // included) is cut off at once, and the thread ends by itself with its attachment closed, taken over by the
    // data layer (platform/db/ClosingThreads.h), which deletes it; returns at once. The exit's copy waits for it,
    // so that nothing of the window's search is left attached then.
    static void end(ThreadPathientSearch* search);

    // One search, as the window's timer starts it: the kind (PatientSearch::Kind), the typed start of the field,
    // the database to search and the window's search number then. The rows come to the window's SearchAndFill on
    // its own thread; a server found away is told there as every lost connection is.
    void search(int kind, const QString& typed, const QString& databasePath, quint64 generation);
    // The attachments made so far.
    int attachmentsMade() const { return attachments_.loadRelaxed(); }

protected:
    void run() override;

private:
    // On the search thread.
    std::vector<PatientSearchRow> find(int kind, const QString& typed, const QString& databasePath,
                                       std::optional<db::DbError>* lost);
    void attach(const QString& databasePath, int connectTimeoutSeconds);

    TMDIChild* window_;  // null once the window closed; read and written on the window's thread only
    std::atomic<bool> stopping_{false};
    std::atomic<const db::Database*> current_{nullptr};  // the search thread's attachment, for cutting its call off
    QObject* onThread_;  // lives on the search thread: searches are queued to it
    std::unique_ptr<db::Database> db_;  // used on the search thread only
    QAtomicInt attachments_;
};

}  // namespace quorvel
