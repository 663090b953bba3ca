#pragma once
// The program update: a signed package "ver<N>.zip" of the program's files, unpacked by our own code into the
// program's folder. Nothing in the package is ever started. The package must carry the maker's signature
// ("<package>.sig"), name its own version in a manifest inside it (kPackageManifestName, a line "version=<N>"), which
// must be the announced one, and hold plain relative names only (no "..", no absolute paths, no links); otherwise it
// is deleted and nothing is touched.
//
// The update is all or nothing: every file is first unpacked into a folder beside the program's; only when all are
// there is the background service stopped and each new file renamed over the one it replaces, which is kept aside
// first (a second link to it), every step written beforehand into the update's journal (platform/os/ProgramSwap.h):
// no program file is ever missing, and a power cut half way is finished or undone at the next start of any program
// of the system. The running program keeps its old file under "<program>1". A step that fails puts every file back
// as it was and starts the service again; a file that cannot go back is named, and its kept copy stays.
// restoreProgramName gives the program its name back in a folder where an earlier version of the updater left it
// under "<program>1" only.

#include <QString>
#include <QStringList>

namespace quorvel::online {

inline constexpr const char* kProgramFileName = "quorveldesk";
inline constexpr const char* kMovedProgramFileName = "quorveldesk1";
// The package's description of itself, at the top of the zip: lines "key=value", "version" the one required.
inline constexpr const char* kPackageManifestName = "package.manifest";

// The names in a package, each checked: false (with the offending name in error) when the package cannot be read
// or one entry is not a plain relative name of a file or folder.
bool readPackageNames(const QString& package, QStringList* names, QString* error);

struct ProgramInstall {
    QString package;        // Aktualiz/ver<N>.zip
    QString publicKeyFile;  // the maker's key
    QString programDir;     // where the program's files live
    QString version;        // the version the maker announced: the package's manifest must name the same
};

struct ProgramInstallResult {
    bool installed = false;
    bool touched = false;  // the service was stopped and the program's files replaced
    QString error;         // why not
};

// Runs the update in this order: signature, package names, signed version, an earlier update left unfinished ended
// (or, when its files cannot all be put back, this one refused), the files unpacked beside, stop of the service
// QuorvelService, the new files put in place, the running program's file under its second name (an older one
// replaced). A package
// that fails its signature, its names or its version is deleted with its signature, and nothing else happens; a
// later failure leaves the program's folder as it was and the service as it was.
ProgramInstallResult installProgram(const ProgramInstall& install);

// Puts the program's name back where only its second name lies (as an earlier version of the updater left a folder
// whose update brought no new program file): true when it renamed.
bool restoreProgramName(const QString& programDir);

}  // namespace quorvel::online
