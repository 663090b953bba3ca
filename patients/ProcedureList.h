#pragma once
// The practice's list of medical procedures (CODEPROCEDURE) without a window: reading the rows, the editor's
// checks, the save of one row, its delete and the look-up of a code. Each call is one unit of work in a
// transaction of its own, so what it changed is committed (or nothing is) when it returns.
//
// Several workstations share the list. A save of a stored row first compares the row in the database with the
// row as the caller read it and refuses when another workstation changed or deleted it since. Codes are compared
// without trailing blanks (the column is CHAR(10) and others compare it padded); the database's unique key keeps
// one row per code.

#include <QString>
#include <optional>
#include <vector>

namespace quorvel {

namespace db {
class Database;
}  // namespace db

struct ProcedureRow {
    int id = 0;                       // PROCEDURE_ID; 0 for a row not stored yet
    QString code;                     // PROCEDURE_CODE, without the padding of the column
    QString name;                     // PROCEDURE_NAME as stored
    std::optional<double> price;      // PRICE in leva; nothing when empty
    bool highlySpecialised = false;   // VSD = 1 ("ВСД")
    bool surgeryPackage = false;      // SURGERPROCED = 1 (surgery and orthopaedics package)

    // Prices are equal to the stotinka; flags that are NULL in the database read as not set.
    bool operator==(const ProcedureRow& other) const;
    bool operator!=(const ProcedureRow& other) const { return !(*this == other); }
};

struct ProcedureOutcome {
    enum class Result {
        Done,              // stored (or deleted) and committed
        EmptyName,         // the editor's checks: nothing was sent to the database
        EmptyCode,
        Duplicate,         // another row has this code
        ChangedElsewhere,  // another workstation changed the row since it was read
        Vanished,          // another workstation deleted the row since it was read
        Locked,            // another workstation holds the row right now
        InUse,             // a document refers to the row: it cannot be deleted
        Failed,            // any other refusal of the database
    };
    Result result = Result::Failed;
    int id = 0;     // the stored row's key (Done of a save)
    QString error;  // Failed: the database's own text

    bool done() const { return result == Result::Done; }
};

class ProcedureList {
public:
    // lockTimeoutSeconds: how long a save or delete waits for a row another workstation holds.
    explicit ProcedureList(db::Database& db, int lockTimeoutSeconds = 5);

    // The version date of the fund's price list of highly specialised activities that a newly transferred such
    // activity puts back into COMMONDATA.VSD_VER, so that the next price update applies its list again.
    static constexpr const char* kVsdVersionReset = "01.01.2009";

    // Every row in the order they were stored.
    std::vector<ProcedureRow> readAll();
    std::optional<ProcedureRow> read(int id);
    // True when a committed row has this code (trailing blanks do not count).
    bool codeExists(const QString& code);

    // The editor's checks: an empty name, then an empty code. Only an empty text fails; blanks pass.
    static ProcedureOutcome::Result check(const ProcedureRow& row);

    // The price as typed: empty or blanks is no price; otherwise a number of leva with a point or a comma before
    // at most two decimals. False for anything else.
    static bool parsePrice(const QString& text, std::optional<double>* price);
    static QString formatPrice(const std::optional<double>& price);

    // Saves the row after the checks: a row with id 0 goes in with key 0 and takes the key the database gives it
    // (row.id is set only when the save is Done); a stored row is updated when the database still holds it as
    // asRead. resetVsdVersion puts kVsdVersionReset into COMMONDATA.VSD_VER in the same transaction, so the
    // setting changes only together with the row.
    ProcedureOutcome save(ProcedureRow& row, const std::optional<ProcedureRow>& asRead, bool resetVsdVersion = false);

    // Deletes the row. A row that is already gone counts as deleted.
    ProcedureOutcome remove(int id);

private:
    db::Database& db_;
    int lockTimeoutSeconds_;
};

}  // namespace quorvel
