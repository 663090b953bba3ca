#pragma once
// The exchange with the support team's FTP server: both databases sent as consistent copies, report files sent
// with a contact file, and a corrected main database fetched, checked and put in place of the live one. Plain
// functions that run on a worker thread; the window gathers the input, closes and reconnects its connections and
// says the outcome. Paths and the UIN never shape a command: files go by base name through the FTP client.

#include <QString>
#include <QStringList>

#include <functional>

#include "platform/db/Database.h"
#include "platform/net/FtpClient.h"

namespace quorvel::support {

struct Progress {
    std::function<void(int percent, const QString& what)> report;  // percent -1: not known
    std::function<bool()> cancelled;
};

struct Outcome {
    enum class Kind {
        Ok,
        LoginRefused,   // the server refused the account
        CopyFailed,     // a database copy could not be made
        TransferFailed, // the server could not be reached or refused a transfer
        NotFound,       // no corrected database waits on the server
        NotADatabase,   // the fetched file is no database of the practice
        NotSecure,      // the server offers no TLS or its certificate does not hold: nothing was sent
        ReplaceFailed,  // the live database could not be replaced (it is as it was)
        Cancelled,
    };
    Kind kind = Kind::TransferFailed;
    QString detail;
    bool ok() const { return kind == Kind::Ok; }
};

// A UIN names folders and files of the exchange: it must be digits only.
bool isValidUin(const QString& uin);

// The names of the sent copies: the UIN followed by "Med.gdb" and "Doc.gdb".
QString mainCopyName(const QString& uin);
QString documentsCopyName(const QString& uin);
// The server's folders that hold the corrected database for a UIN, and its name.
QStringList correctedDbFolders(const QString& uin);
inline const QString kCorrectedDbName = QStringLiteral("sanvoro.gdb");

struct Contact {
    QString doctorName, uin, telephone, email, skype;
};
// The contact file's text: the five fields, then each chosen file's full path, one a line (CR LF).
QByteArray contactFileText(const Contact& contact, const QStringList& files);
// The contact file's name: n followed by "ftpdoctor.txt".
QString contactFileName(int n);

struct DbSendInput {
    net::FtpSettings ftp;
    QString uin;
    QString mainDbPath, documentsDbPath;  // documents: empty when the practice has none
    db::ConnectOptions account;
    QString workDir;  // where the copies are made (and removed again)
};
// Backs both databases up with gbak (while they stay in use) under the copy names and sends them. The copies are
// removed whatever the outcome.
Outcome sendDatabases(const DbSendInput& input, const Progress& progress = {});

struct FileSendInput {
    net::FtpSettings ftp;
    Contact contact;
    QStringList files;
    QString workDir;  // where the contact file is written (and removed again)
    int contactNumber = 0;
};
// Sends the contact file first, then each file under its base name.
Outcome sendFiles(const FileSendInput& input, const Progress& progress = {});

struct FetchInput {
    net::FtpSettings ftp;
    QString uin;
    db::ConnectOptions account;
    QString workDir;
};
// Fetches the corrected database into the work folder and checks it: it must open as a database, or restore as
// a gbak backup, and hold the practice's main tables. On success candidate names the file ready to go in place.
Outcome fetchCorrectedDatabase(const FetchInput& input, QString* candidate, const Progress& progress = {});

struct ReplaceInput {
    QString candidate;  // the checked file
    QString liveDbPath;
    QString archiveDir;  // where the live database is backed up first
    db::ConnectOptions account;
};
// Backs the live database up into the archive folder, shuts it down, puts the candidate in its place and brings
// it on line. Every connection of this program must be closed first. On any failure the live database stays (and
// is brought on line again). backupPath receives the archive copy's path.
Outcome replaceLiveDatabase(const ReplaceInput& input, QString* backupPath, const Progress& progress = {});

// Deletes the corrected database on the server once it is in place; a failure is only reported.
Outcome removeCorrectedDatabase(const net::FtpSettings& ftp, const QString& uin);

// Whether the database at path opens and holds the practice's main tables.
bool holdsMainTables(const QString& path, const db::ConnectOptions& account);

}  // namespace quorvel::support
