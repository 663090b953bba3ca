#pragma once
// Copies of the practice's databases: the ten rotating backups made at exit, the archive copies of the menu
// command "Архив" and the copy to a flash drive, with the shutdown that comes before it; and the removal of
// downloaded updates at exit. Backups are made by Firebird's own gbak, which reads a consistent state of a
// database that other workstations keep using; a live database file is never copied as it lies.
//
// Plain functions over files and Firebird's tools, driven by the main window and by tests. Long jobs report
// their progress and stop when asked.

#include <QDate>
#include <QString>
#include <functional>

#include "platform/db/Database.h"

namespace quorvel::backup {

// How a long job shows its progress and learns that the user wants it stopped. Both are optional.
struct Progress {
    std::function<void(int done, int total, const QString& what)> report;  // total 0: not known
    std::function<bool()> cancelled;
};

struct Result {
    enum class Outcome { Ok, Failed, Cancelled };
    Outcome outcome = Outcome::Failed;
    QString error;  // Failed: what went wrong

    bool ok() const { return outcome == Outcome::Ok; }
    static Result success() { return {Outcome::Ok, {}}; }
    static Result failure(const QString& why) { return {Outcome::Failed, why}; }
    static Result stopped() { return {Outcome::Cancelled, {}}; }
};

// The file name of a database path up to its first dot: "/data/SANVORO.GDB" and "server:/db/SANVORO.x.fdb"
// give "SANVORO", "D:\Data\Base.gdb" gives "Base".
QString baseName(const QString& dbPath);
// The rotating backup of a database for a day: the base name followed by the last digit of the day of the
// month and ".gdb", in the archive folder. Ten files at most; each is replaced ten days later.
QString rotatingBackupPath(const QString& archiveDir, const QString& dbPath, const QDate& day);

// The number of tables of an attached database: the steps of its backup, for the progress bar.
int tableCount(db::Database& db);

// Backs the database up with gbak into target (readable by its owner only). The backup is written beside the
// target under a temporary name and takes the target's place only once gbak has finished without error, so a
// failed or stopped backup leaves the earlier file of that name as it was. tables: see tableCount; 0 when not
// known.
Result backupDatabase(const QString& dbPath, const QString& target, const db::ConnectOptions& account, int tables,
                      const Progress& progress = {});

// Shuts the database down with gfix: new attachments are refused to all but the administrator, and those still
// open are ended after 60 seconds. A gfix that has not finished after timeoutMs is stopped; that is a failure.
Result shutDatabase(const QString& dbPath, const db::ConnectOptions& account, int timeoutMs,
                    const Progress& progress = {});

// Shuts the database down only when nobody else is attached: new attachments are refused at once, and when one
// is still there after waitSeconds gfix calls the shutdown off and the database stays as it was (a failure).
Result shutUnusedDatabase(const QString& dbPath, const db::ConnectOptions& account, int waitSeconds, int timeoutMs);

// Opens a database that shutDatabase shut down to every user again. A gfix that has not finished after timeoutMs
// is stopped; that is a failure.
Result bringOnline(const QString& dbPath, const db::ConnectOptions& account, int timeoutMs);

// The file of that name in folder, whatever the letter case of either (a practice set up with "Sanvoro.gdb" has
// the local database the flash copy names "sanvoro.gdb"); the name as given in folder when there is none.
QString fileIgnoringCase(const QString& folder, const QString& name);

// Copies a file over target by way of a temporary file beside it: a copy that fails or is stopped leaves the
// earlier target as it was.
Result copyFile(const QString& from, const QString& to, const Progress& progress = {});

// Deletes the update downloads in the folder: every file whose name begins with D, M, P, O, S or I, in either
// case. A file that cannot be deleted stays. Returns how many were deleted.
int removeUpdateDownloads(const QString& folder);

}  // namespace quorvel::backup
