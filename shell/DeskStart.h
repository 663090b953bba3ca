#pragma once
// What the main window prepares on the workstation when the program starts, before any database is open: the
// version-check library swap, the firewall rules, the start and end markers, and the database paths of the
// control files. Plain functions over files, so that tests drive them without a window.

#include <QDateTime>
#include <QString>
#include <optional>

namespace quorvel::deskstart {

// --- version-check library ---
// A newer library is downloaded as OstrevikNew.dll beside the program, together with OstrevikNew.dll.sha256,
// the SHA-256 digest the download announced (hex, optionally followed by blanks and the file name, as
// sha256sum writes it). Only a file whose digest matches takes the place of Ostrevik.dll; the old library goes
// to Ostrevik2.dll on the way and is deleted. A stale Ostrevik2.dll is deleted in any case.
enum class LibrarySwap {
    NothingToDo,  // no OstrevikNew.dll
    Swapped,      // the new library is now Ostrevik.dll
    Unverified,   // no digest, or a digest that does not match: both files left as they were
    Failed,       // the move failed; the old library was put back
};
LibrarySwap swapVersionLibrary(const QString& folder);
// The SHA-256 of a file in lower-case hex; empty when it cannot be read.
QString sha256Of(const QString& path);

// --- firewall ---
// The ports of the program's file transfers and mail, then the rule for the program itself. Stops at the first
// rule that cannot be added (the remaining ones are skipped); false then.
bool addFirewallRules(const QString& programImage);

// --- start and end markers ---
QString powerPath();   // Power.txt beside the program
QString medLogPath();  // MedLog.txt in the program's folder of the user-data folder
// Rewrites Power.txt with the one line marker ("BegOk" at start, "EndOK" at exit), replacing the file whole.
// flushLater: the file is replaced at once but forced to the disk on a helper thread (start-up does not wait for
// the disk); the next marker waits for that flush first, so the markers reach the disk in their order.
bool writePowerMarker(const QString& marker, bool flushLater = false);
// Appends prefix + date + two blanks + time to MedLog.txt, creating it when missing ("Begin Program: ").
bool appendMedLog(const QString& prefix, const QDateTime& when = QDateTime::currentDateTime());
// Appends "End Program: " + date + one blank + time, then an empty line (the end of a run).
bool appendMedLogEnd(const QDateTime& when = QDateTime::currentDateTime());

// --- database paths ---
struct DatabasePaths {
    bool nastrRead = false;  // false: nastr.txt missing or unreadable, nothing below comes from it
    QString dbPath;          // the first database line of nastr.txt (shell/DatabaseLines.h: blank lines name none)
    QString secondDbPath;    // the second, when the file has one
    QString reservDbPath;    // line 1 of reserv.txt, when it exists
};
DatabasePaths readDatabasePaths();

// --- a main database that cannot be opened ---
// True for "host:path", "host/port:path" and "inet://..." paths: a database on a server of the practice's network,
// which may simply not answer yet. Anything else is a file that the embedded engine opens on this computer.
bool isServerPath(const QString& dbPath);
// Why the main database at dbPath could not be opened, when trying again cannot help and the user must mend
// something: no path, a file that is not there, a folder, a file that is no database or cannot be read. The
// message names the path, the line of nastr.txt it comes from, and says what to do. A server that refuses the
// account (user) is told as that, with the account and the settings file named (never the password). Empty when
// the failure may pass by itself (a server that does not answer, a database shut down for a copy): such a path
// is tried again.
QString lastingConnectProblem(const QString& dbPath, long gdsCode, const QString& engineText, const QString& user = {});

}  // namespace quorvel::deskstart
