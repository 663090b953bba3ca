#pragma once
// The exchange with the support team's FTP server: both databases sent as consistent copies, report files sent
// with a contact file, and a corrected main database fetched, checked and put in place of the live one. Plain
// functions that run on a worker thread; the window gathers the input, closes and reconnects its connections and
// says the outcome. Paths and the UIN never shape a command: files go by base name through the FTP client.

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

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
        NotADatabase,   // the fetched file is no database of the program
        Damaged,        // it is one, but fails the engine's validation
        OtherPractice,  // it is a sound database of another practice or doctor, or described as one (detail says how)
        BadSignature,   // the signature published beside it does not hold
        Unsigned,       // no description signed by the maker lies beside it
        Unchecked,      // a signature is there but could not be fetched
        Mismatch,       // the maker's signed description does not describe this file (detail says how)
        Older,          // the copy is older than the live database or the last copy taken (detail names the dates)
        AlreadyTaken,   // the copy is the one taken last, published again (detail names its date)
        NotSecure,      // the server offers no TLS or its certificate does not hold: nothing was sent
        InUse,          // another program is attached to the live database (detail names it): nothing was replaced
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
    QString uin;             // the logged-in doctor's: the corrected database must carry it
    QString practiceNumber;  // this practice's registration number; empty: only the UIN is compared
    db::ConnectOptions account;
    QString workDir;
    QString publicKeyFile;   // the maker's key, for the description signed beside the database
    // The copy must have been made after the last corrected copy taken for this doctor (invalid: none yet), and not
    // before the live database was created (invalid: not known).
    QDateTime lastTaken;
    QDateTime liveCreated;
};

// The maker's description of a corrected database, published beside it (kCorrectedDbManifestName) and signed in its
// stead (kCorrectedDbSignatureName): the signature binds the practice, the doctor, the copy's date and the file's
// bytes, so that an older copy of the same practice, once signed, cannot be put back in place of today's data. UTF-8
// text, one "key=value" a line, each of these once (other keys are passed over):
//   practice=<the practice's registration number>
//   uin=<the doctor's UIN>
//   made=<when the copy was made: ISO 8601 with its offset from UTC, e.g. 2025-03-15T10:20:00+02:00>
//   sha256=<the SHA-256 of sanvoro.gdb as published, 64 hexadecimal digits>
struct CorrectedCopyManifest {
    QString practice, uin;
    QDateTime made;
    QByteArray sha256;  // lower-case hexadecimal
};
inline const QString kCorrectedDbManifestName = QStringLiteral("sanvoro.gdb.manifest");
inline const QString kCorrectedDbSignatureName = QStringLiteral("sanvoro.gdb.manifest.sig");
// The description in text; nullopt with the reason in why when it is not one.
std::optional<CorrectedCopyManifest> readCorrectedCopyManifest(const QByteArray& text, QString* why = nullptr);

// A corrected database that passed every check: the file ready to go in place, and when the copy was made.
struct CorrectedCopy {
    QString path;
    QDateTime made;
};
// Fetches the corrected database into the work folder and checks it there, before anything else sees it: the
// maker's signed description beside it must be there, its signature must hold (the support account is shared by every
// practice, so a file there proves nothing by itself), and it must describe this very file for this practice and
// doctor, made after the last copy taken and not before the live database; the file must open as a database (or
// restore as a gbak backup) that holds the practice's main tables, pass the engine's validation, and carry this
// practice's number and the doctor's UIN in a doctor's row of its own. On success copy names the file ready to go in
// place; otherwise the work folder is left without it and the outcome says which check failed.
Outcome fetchCorrectedDatabase(const FetchInput& input, CorrectedCopy* copy, const Progress& progress = {});

// When the database on d was created (invalid when the engine does not say).
QDateTime databaseCreated(db::Database& d);

// Whether the database at path passes the engine's validation (gfix -v -full, changing nothing); why says what the
// engine found when it does not.
bool passesValidation(const QString& path, const db::ConnectOptions& account, QString* why = nullptr);
// Whether the database at path has a doctor with that UIN and, when practiceNumber is not empty, that practice's
// registration number.
bool carriesPractice(const QString& path, const db::ConnectOptions& account, const QString& uin,
                     const QString& practiceNumber);

struct ReplaceInput {
    QString candidate;  // the checked file
    QString liveDbPath;
    QString archiveDir;  // where the live database is backed up first
    db::ConnectOptions account;
};
// Backs the live database up into the archive folder, shuts it down, puts the candidate in its place and brings
// it on line. Every connection of this program must be closed first, and the database goes only while nothing else
// holds it: a program still attached (the background service, another workstation, a tool) is named in an InUse
// outcome and nobody is thrown out. On any failure the live database stays (and is brought on line again).
// backupPath receives the archive copy's path.
Outcome replaceLiveDatabase(const ReplaceInput& input, QString* backupPath, const Progress& progress = {});

// The attachments to the database at path besides the asking one, in words the user may recognise (the program and
// its process number where the engine knows them, the user, another computer's address). Empty when there is none;
// one line saying why when the database cannot be asked.
QStringList otherAttachments(const QString& path, const db::ConnectOptions& account);

// Deletes the corrected database (and its description and signature) on the server once it is in place; a failure is
// only reported.
Outcome removeCorrectedDatabase(const net::FtpSettings& ftp, const QString& uin);

// Whether the database at path opens and holds the practice's main tables.
bool holdsMainTables(const QString& path, const db::ConnectOptions& account);

}  // namespace quorvel::support
