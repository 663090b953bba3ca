#pragma once
// The program update: a signed package "ver<N>.zip" of the program's files, unpacked by our own code into the
// program's folder. Nothing in the package is ever started. The package must carry the maker's signature
// ("<package>.sig") and hold plain relative names only (no "..", no absolute paths, no links); otherwise it is
// deleted and nothing is touched. The background service is stopped, the running program's file is moved aside
// as "<program>1", and each file is written under a temporary name and renamed. The old name comes back when no
// new program file arrived (restoreProgramName).

#include <QString>
#include <QStringList>

namespace quorvel::online {

inline constexpr const char* kProgramFileName = "quorveldesk";
inline constexpr const char* kMovedProgramFileName = "quorveldesk1";

// The names in a package, each checked: false (with the offending name in error) when the package cannot be read
// or one entry is not a plain relative name of a file or folder.
bool readPackageNames(const QString& package, QStringList* names, QString* error);

struct ProgramInstall {
    QString package;        // Aktualiz/ver<N>.zip
    QString publicKeyFile;  // the maker's key
    QString programDir;     // where the program's files live
};

struct ProgramInstallResult {
    bool installed = false;
    bool touched = false;  // the service was stopped and the program file moved
    QString error;         // why not
};

// Runs the update in this order: signature, package names, stop of the service QuorvelService, the program file
// moved aside (an older moved copy deleted first), the files unpacked. A package that fails its signature or its
// names is deleted with its signature, and nothing else happens.
ProgramInstallResult installProgram(const ProgramInstall& install);

// Puts the program's name back when the update brought no new program file: true when it renamed.
bool restoreProgramName(const QString& programDir);

}  // namespace quorvel::online
