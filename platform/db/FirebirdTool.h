#pragma once
// Firebird's own command-line tools (gbak for backups, gfix for shutting a database down), run as child
// processes: never through a shell or a batch file, with the embedded engine's root in FIREBIRD so that they
// share the database files with this program, and with the database account in ISC_USER and ISC_PASSWORD, so
// that the password never stands on a command line (where every user of the computer can read it) or in a file.
//
// run() waits in a local event loop: the windows keep painting, a progress window can show each line the
// tool prints and can stop it. A tool that reaches a server is watched as the program's own calls to it are.

#include <QString>
#include <QStringList>
#include <functional>

#include "platform/db/Database.h"

namespace quorvel::db {

struct ToolResult {
    enum class Outcome {
        Ok,         // the tool ended with exit code 0
        Failed,     // it could not start, crashed or ended with another exit code (error holds its words)
        TimedOut,   // it was still running when the time was up; it has been stopped
        Cancelled,  // the caller asked it to stop; it has been stopped
    };
    Outcome outcome = Outcome::Failed;
    int exitCode = -1;
    QString error;   // what went wrong, in the tool's own words where it printed any

    bool ok() const { return outcome == Outcome::Ok; }
};

class FirebirdTool {
public:
    // program: "gbak", "gfix" ...; found on the PATH, else in the Firebird installation.
    FirebirdTool(const QString& program, const QStringList& arguments, const ConnectOptions& account);

    // Each line the tool prints (standard output and error together), as it comes.
    std::function<void(const QString& line)> onLine;
    // Asked every tenth of a second and after every line; true stops the tool.
    std::function<bool()> cancelRequested;
    // 0: no limit.
    int timeoutMs = 0;
    // A tool that works through a database server (its backup service) on this database is watched as the program's
    // own calls to that server are (platform/db/CallWatch.h): when it has printed nothing for the watch's silent time,
    // the server is asked about the tool's own connection (by the tool's process id). One whose connection is proved
    // dead (the server shows nothing of it at work and nothing moves on it), or whose server gives no answer, has
    // the tool stopped, as a failure that says so. Empty: not watched.
    QString serverDatabase;

    ToolResult run();

    // The full path of a Firebird tool, or empty when it is not installed.
    static QString locate(const QString& program);

private:
    QString program_;
    QStringList arguments_;
    ConnectOptions account_;
};

}  // namespace quorvel::db
