#pragma once
// A code list brought into the practice's databases: the ICD-10 list (MKB_CODE under its groups MKB_GROUP), the
// specialities, funds, health regions, municipalities, immunisations, health programmes, laboratory tests and
// highly specialised activities. A listed row that the table lacks is added; a row whose name differs takes the
// list's name; a row the list no longer holds is made unusable where its table has a mark for it (ACTIVE_MKB,
// ENABLED_YN) and is otherwise left as it is. Nothing is ever deleted and no key changes: sheets, referrals and
// registers refer to the rows by key. A row is found by its code (a municipality by its code and name, as the
// numbers repeat from one province to the next; a laboratory test by its group and code).
//
// Each database is changed in one transaction: a failure leaves it as it was. The preview works out the same
// counts in a read-only transaction, writing nothing.

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

#include "patients/CodeListFormats.h"

namespace quorvel::db {
class Database;
}

namespace quorvel::online {

struct CodeListCounts {
    int added = 0;        // rows added
    int changed = 0;      // rows whose name was brought in line, or that are usable again
    int deactivated = 0;  // rows no longer listed, made unusable
    int kept = 0;         // rows no longer listed in a table without a mark: left as they are
    int groupsAdded = 0;  // ICD-10 chapters and blocks, laboratory-test groups added

    bool operator==(const CodeListCounts&) const = default;
};

// The column of COMMONDATA that holds the date of the ICD-10 list in force when the maker's list was applied.
inline constexpr const char* kIcdVersionColumn = "MKB_VER";

class CodeListUpdate {
public:
    // version: the date ("dd.mm.yyyy") of a list the maker announced, recorded in MKB_VER with the list; empty for a
    // file the practice brought. The groups of a table-made ICD-10 list come from the shipped sample's chapters and
    // blocks (modelGroups; by default those of data/codelists/mkb10-sample.tsv).
    explicit CodeListUpdate(codelists::List list, QString version = {});
    CodeListUpdate(codelists::List list, QString version, std::vector<codelists::Group> modelGroups);

    // What apply would do to the database now. Nothing is written.
    CodeListCounts preview(db::Database& db) const;
    // Applies the list in one transaction, waiting at most lockTimeoutSeconds for rows another workstation holds.
    // Two workstations that apply at once take turns. Throws db::DbError; the database is then as it was.
    CodeListCounts apply(db::Database& db, int lockTimeoutSeconds = 10) const;

    const codelists::List& list() const { return list_; }

private:
    codelists::List list_;
    QString version_;
    std::vector<codelists::Group> modelGroups_;
};

// The chapters and blocks of the shipped sample; none when it cannot be read.
std::vector<codelists::Group> shippedIcdGroups();

// Whether two paths name the same database file (a relative path taken from the working folder).
bool sameDatabase(const QString& a, const QString& b);

// The databases a code-list update goes through: every line of nastr.txt and the open database, each once, in the
// order of the file (the open database first when the file does not name it).
QStringList codeListDatabases(const QString& openDatabase);

// One database's outcome.
struct DatabaseOutcome {
    QString path;
    bool ok = false;
    CodeListCounts counts;
    QString error;  // why the database was left as it was
};

// Connects to each database in turn (the settings' account) and previews or applies the update; a database that
// fails is left as it was and the others go on. progress(done, total) is called before each database and at the
// end. Never throws.
std::vector<DatabaseOutcome> runOverDatabases(const CodeListUpdate& update, const QStringList& paths, bool write,
                                              const std::function<void(int done, int total)>& progress = {});

}  // namespace quorvel::online
