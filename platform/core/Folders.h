#pragma once
// Every folder the program names resolves here, so that "beside the program", Data, Aktualiz, the user-data
// folder and the settings folder have one spelling and one place. By default they follow XDG; the
// environment variable QUORVEL_HOME moves all of them under one folder (tests and demonstrations).

#include <QString>

namespace quorvel {

class Folders {
public:
    // The practice folder: what the program calls "beside the program" (control files, LANError.txt, Data).
    static QString programDir();
    static QString dataDir();           // programDir/Data
    static QString localDir();          // programDir/Data/Local (workstation's code-list cache)
    static QString localOriginalDir();  // programDir/Data/LocalOriginal (pristine copies)
    static QString aktualizDir();       // programDir/Aktualiz (downloaded updates)
    static QString defaultArchiveDir(); // programDir/Archive (the exit copies of a new practice, until moved)
    // The user's application-data folder and the program's own folder in it (MedLog.txt, replies, exports).
    static QString appDataDir();
    static QString userDataDir();       // appDataDir/Quorvel
    static QString configDir();         // settings file
    static QString runtimeDir();        // lock files of this user
    static QString cacheDir();          // what the program can make again (the splash window's picture)
    static QString firebirdRoot();      // the embedded engine's own root (firebird.conf in Classic mode)
    // Files shipped with the program (schema scripts, templates); QUORVEL_DATA_DIR overrides.
    static QString shippedDataDir();

    // Joins a folder and a name with one separator.
    static QString join(const QString& dir, const QString& name);
    // Creates the folder when missing; true when it exists afterwards.
    static bool ensure(const QString& dir);
};

}  // namespace quorvel
