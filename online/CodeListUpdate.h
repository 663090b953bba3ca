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
// counts in a read-only transaction, writing nothing, and what they mean against what the database has (a list that
// would retire or rename much of it is warned of). The databases keep text in Windows-1251: a character of the list
// that it lacks is stored by a stated rule (text::cp1251Fallback), named before anything is written, and compared
// in its stored form, so that the same list previews as unchanged once applied.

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

// What the counts mean against what a database had: how much of its list the update would retire or rename, with a
// few examples for the preview's warning.
struct CodeListScale {
    int active = 0;         // the rows of the list's table usable before (diagnoses, tests ...; not their groups)
    int retired = 0;        // of those, the ones the list makes unusable
    int renamed = 0;        // of those, the ones whose name the list changes
    int chaptersAdded = 0;  // of the ICD-10 groups added, the chapters (the others are blocks)
    QStringList retiredExamples;  // a few codes
    QStringList renamedExamples;  // a few "код: „old“ → „new“"
};

// The share of a database's active rows a list may make inactive, and the share it may rename, before the preview
// warns and "Приложи" asks with the figures.
inline constexpr double kRetiredShareWarned = 0.05;
inline constexpr double kRenamedShareWarned = 0.5;

// part of whole in per cent, with the decimal comma, as the warning writes it: never rounded onto or past the limit
// "above" (a share) it lies above, nor to 100 short of all.
QString shareText(int part, int whole, double above);

// The warning, in words with examples, for a list that would make more than kRetiredShareWarned of the active rows
// inactive or rename more than kRenamedShareWarned of them; empty otherwise.
QString massChangeWarning(const CodeListScale& scale);

// A name of the list stored otherwise than the list writes it: its code and the characters the database lacks.
struct StoredOtherwise {
    QString code;
    QString characters;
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
    CodeListCounts preview(db::Database& db, CodeListScale* scale = nullptr) const;
    // Applies the list in one transaction, waiting at most lockTimeoutSeconds for rows another workstation holds.
    // Two workstations that apply at once take turns. Throws db::DbError; the database is then as it was. An
    // ICD-10 list first widens a database's column of names that is narrower than a new database's (as the schema
    // upgrade does at log-in), so that a database nobody has logged in to since the program's update keeps every
    // name whole too.
    CodeListCounts apply(db::Database& db, int lockTimeoutSeconds = 10, CodeListScale* scale = nullptr) const;

    // The list as it is stored: names in the form the database keeps.
    const codelists::List& list() const { return list_; }
    // The names the database cannot keep as the list writes them, in the list's order.
    const std::vector<StoredOtherwise>& storedOtherwise() const { return storedOtherwise_; }

private:
    void storeAsTheDatabaseKeeps();

    codelists::List list_;
    QString version_;
    std::vector<codelists::Group> modelGroups_;
    std::vector<StoredOtherwise> storedOtherwise_;
};

// "C88.0 („ö“), …": the names stored otherwise, for the window; a few named, then how many more. Empty for none.
QString storedOtherwiseText(const std::vector<StoredOtherwise>& names);
// What the user is told of them: the rule the databases keep such characters by, and the names it touches. Empty for
// none.
QString storedOtherwiseNote(const std::vector<StoredOtherwise>& names);
// A text of an outside list as the databases keep it (text::cp1251Fallback); one that this changes is added, with the
// code of its row, to storedOtherwise.
QString keptAsTheDatabasesKeep(const QString& text, const QString& code, std::vector<StoredOtherwise>& storedOtherwise);

// The chapters and blocks of the shipped sample; none when it cannot be read.
std::vector<codelists::Group> shippedIcdGroups();

// Whether two paths name the same database file (a relative path taken from the working folder).
bool sameDatabase(const QString& a, const QString& b);

// The databases a code-list update goes through: the database lines of nastr.txt (shell/DatabaseLines.h) and the
// open database, each once, in the order of the file (the open database first when the file does not name it).
// beyond, when given, receives how many lines past those the file has (no databases of the program's).
QStringList codeListDatabases(const QString& openDatabase, int* beyond = nullptr);

// One database's outcome.
struct DatabaseOutcome {
    QString path;
    bool ok = false;
    CodeListCounts counts;
    CodeListScale scale;
    QString error;       // why the database was left as it was, in the program's words
    QString engineText;  // what the engine said, for the log
};

// Connects to each database in turn (the settings' account) and previews or applies the update; a database that
// fails is left as it was and the others go on. progress(done, total) is called before each database and at the
// end. Never throws.
std::vector<DatabaseOutcome> runOverDatabases(const CodeListUpdate& update, const QStringList& paths, bool write,
                                              const std::function<void(int done, int total)>& progress = {});

}  // namespace quorvel::online
