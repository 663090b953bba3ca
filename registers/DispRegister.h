#pragma once
// The dispensary register as its editor works on it, without a window: every entry with its patient and code, the
// active codes of the two diagnosis lookups, and the editor's writes (a changed entry, a removed one, the copy
// "Добави" makes). Every read and write runs in the editor's own transaction on the main database and ends with
// it committed, so nothing the editor does touches a transaction another window works in.
//
// Several workstations edit the register: a changed entry is written only while its stored row is still the one
// the editor read (checked on the locked row), so another workstation's change is never overwritten unseen.

#include <QDate>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <utility>
#include <vector>

namespace quorvel {

namespace db {
class Database;
class Transaction;
}  // namespace db

// One entry of the grid: the columns of the register's list statement (upper-case names).
using DispEntry = QVariantMap;

class DispRegister {
public:
    // The reasons for ending an entry, in the order the editor offers them.
    static const QStringList& reasons();
    // The columns of DISP_PATIENTS the edit group changes.
    static const QStringList& editedColumns();

    explicit DispRegister(db::Transaction& tra);

    // Every entry with its patient and diagnosis, as the database returns them.
    std::vector<DispEntry> entries();
    // The statement entries() runs (the grid's), for a reader that works in a transaction of its own.
    static const QString& entriesSql();
    // The active diagnosis codes: MKB_ID and MKB_CODE.
    std::vector<std::pair<int, QString>> activeCodes();

    enum class SaveResult { Saved, Gone, ChangedElsewhere };
    // Writes the edited columns of entry DISP_ID = dispId. asRead: the entry as the editor read it (the edited
    // columns); stored receives the row as now stored when it is not the one read.
    SaveResult save(int dispId, const QVariantMap& asRead, const QVariantMap& edited, QVariantMap* stored = nullptr);
    // Deletes the entry; false when it was not there any more.
    bool remove(int dispId);
    // A new entry with the dossier number, disease, patient and begin date of the given one; its DISP_ID.
    int addCopy(const DispEntry& from);

    // The first row at or after from whose EGN begins with prefix; -1 when none.
    static int findEgn(const std::vector<DispEntry>& rows, const QString& prefix, int from);

private:
    db::Transaction& tra_;
};

}  // namespace quorvel
