#pragma once
// The first use of a workstation: what the installer of the practice's programs leaves behind, made here from
// the program's own schema scripts and table definitions. It runs only while the practice has no nastr.txt
// beside the program, and writes nastr.txt last, so that a run that stops half-way is simply run again.

#include <QString>
#include <functional>

namespace quorvel::setup {

// Settings of the initial log-in account (the log-in window's hint names the same values).
constexpr const char* kFirstUserNameKey = "FirstUse/UserName";
constexpr const char* kFirstPasswordKey = "FirstUse/Password";
constexpr const char* kDefaultFirstUserName = "doctor";
constexpr const char* kDefaultFirstPassword = "2859";

struct FirstUseResult {
    enum class Outcome {
        AlreadyPrepared,  // nastr.txt exists: nothing was touched
        Prepared,  // message: what the user logs in with (never the password)
        Failed,  // nothing of this run is left but the local tables; message says why
    };
    Outcome outcome = Outcome::Failed;
    QString message;
};

// The main and documents databases of a new practice.
QString firstMainDatabasePath();       // Data/Sanvoro.gdb
QString firstDocumentsDatabasePath();  // Data/DOCUMENTS.gdb

// Prepares the practice folder: the folders, the two databases with the initial account (its password
// stored as a salted hash), the local tables and the workstation row with a new identifier, and the control
// files nastr.txt, DocName.txt and AnkNast.txt. defaultPrinter names the system's default printer for the
// workstation's printer choices (empty or unset: none).
FirstUseResult prepareFirstUse(const std::function<QString()>& defaultPrinter = {});

}  // namespace quorvel::setup
