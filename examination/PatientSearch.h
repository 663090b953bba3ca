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
#include "platform/db/Query.h"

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
    // The rows an answer brings at a time: the panel's first screens at once, the next ones when the doctor scrolls
    // to the end of those. A prefix that a great part of the register shares (one letter) costs the rows shown,
    // not the rows it matches.
    static constexpr int kPageRows = 50;

    // The PATIENT column of a kind; empty for any other number.
    static QString column(int kind);
    // The characters of a typed first name the database's NORMAL_NAME takes (data/schema/main.sql).
    static constexpr int kNormalNameMost = 80;

    // The prefix as it is sent: the second and family names upper-cased (Cyrillic too), the personal number as
    // typed, the first name as typed, for the database to bring to the stored names' form.
    static QString prefix(int kind, const QString& typed);
    // Whether the typed text starts a search of the kind: an empty box, or one of blanks only, searches nothing
    // (it would offer the whole register), nor does an unknown kind.
    static bool searchable(int kind, const QString& typed);
    // The first letter of the typed text that the database's character set cannot hold, and so no stored name holds
    // either (a whole character, both halves of one outside the basic plane); empty when there is none. Such a text
    // is not searched: the doctor is told why instead (unsearchableText).
    static QString unsearchableLetter(const QString& typed);
    static QString unsearchableText(const QString& letter);
    // The first rows (at most rows) of the patients whose column of the kind begins with the typed text, in the
    // order of that column; the first name whatever its case, its blanks or a Latin letter that looks like a
    // Cyrillic one, in the stored name or in the typed text.
    static std::vector<PatientSearchRow> run(db::Database& db, int kind, const QString& typed, int rows = kPageRows);
};

// One search's rows, read as they are asked for from one cursor along the column's index, in a read-only
// transaction of its own that lasts as long as the cursor. Nothing is read before the first next().
class PatientSearchCursor {
public:
    PatientSearchCursor(db::Database& db, int kind, const QString& typed);
    PatientSearchCursor(const PatientSearchCursor&) = delete;
    PatientSearchCursor& operator=(const PatientSearchCursor&) = delete;

    // The next rows, at most rows of them; fewer once the matches end.
    std::vector<PatientSearchRow> next(int rows);
    // No row is left to read.
    bool atEnd() const { return opened_ && q_.eof(); }

private:
    QString sql_, prefix_;
    db::Transaction tra_;
    db::Query q_;
    bool opened_ = false;
};

// The offered patients as the window's list shows them: personal number, first, second and family name.
class PatientSearchModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;
    // Replaces every row (a search with fewer matches leaves nothing of an earlier one).
    void setRows(std::vector<PatientSearchRow> rows);
    // The further rows of the same search, after those shown.
    void appendRows(std::vector<PatientSearchRow> rows);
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
    // the database to search and the window's search number then. Its first rows come to the window's
    // SearchAndFill on its own thread; a server found away is told there as every lost connection is. The search's
    // cursor is kept for more() until the next search.
    void search(int kind, const QString& typed, const QString& databasePath, quint64 generation);
    // The next rows of the search of that number, to the window's SearchMore; nothing when a newer search
    // replaced it.
    void more(quint64 generation);
    // The attachments made so far.
    int attachmentsMade() const { return attachments_.loadRelaxed(); }

protected:
    void run() override;

private:
    // On the search thread.
    std::vector<PatientSearchRow> find(int kind, const QString& typed, const QString& databasePath,
                                       std::optional<db::DbError>* lost);
    // A search's database error: its connection let go, the error logged and, when the connection was lost, kept
    // for the window to tell.
    void failed(const db::DbError& e, const QString& databasePath, std::optional<db::DbError>* lost);
    // Hands rows to the window, on its thread, once no call to the server waits there.
    void deliver(std::vector<PatientSearchRow> rows, quint64 generation, bool more, bool appended,
                 std::optional<db::DbError> lost);
    void attach(const QString& databasePath, int connectTimeoutSeconds);

    TMDIChild* window_;  // null once the window closed; read and written on the window's thread only
    std::atomic<bool> stopping_{false};
    std::atomic<const db::Database*> current_{nullptr};  // the search thread's attachment, for cutting its call off
    QObject* onThread_;  // lives on the search thread: searches are queued to it
    std::unique_ptr<db::Database> db_;  // used on the search thread only
    std::unique_ptr<PatientSearchCursor> cursor_;  // the latest search's, on db_; search thread only
    quint64 cursorGeneration_ = 0;
    QAtomicInt attachments_;
};

}  // namespace quorvel
