#pragma once
// The reference lists that ship with the program (data/codelists): the medical specialities (CODEDOCTORS), the
// regional funds (RZOKCODES), the health regions (HEALTREGCODES) and the municipalities (OBSHINACODES). A new main
// database receives them, so that the doctor record and the first-run page can be filled in at the first log-in;
// the code-list updates bring the lists in force later.

#include <QString>

namespace quorvel {

namespace db {
class Database;
}

struct ReferenceListsResult {
    int specialities = 0;
    int funds = 0;
    int regions = 0;
    int municipalities = 0;
    // The samples of laboratory tests (groups and priced tests) and of highly specialised activities, loaded when
    // their files ship.
    int labGroups = 0;
    int labTests = 0;
    int activities = 0;
    // The common health programmes (maternal and child health) and the immunisation calendar.
    int programmes = 0;
    int immunisations = 0;
};

class ReferenceLists {
public:
    // data/codelists of the shipped data folder.
    static QString defaultFolder();
    // True when every list file is in the folder.
    static bool shipped(const QString& folder = defaultFolder());

    // Loads every list into its table while that table is still empty, all in one transaction; a table that has
    // rows already is left alone. A missing or malformed file throws db::DbError (a client error naming the file
    // and line), and nothing is written.
    static ReferenceListsResult loadInto(db::Database& db, const QString& folder = defaultFolder());
};

}  // namespace quorvel
