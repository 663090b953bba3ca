#pragma once
// The sample of the ICD-10 code list that ships with the program (data/codelists/mkb10-sample.tsv): the chapters
// and blocks as MKB_GROUP rows and a few hundred codes with their Bulgarian names as MKB_CODE rows, so that a new
// practice can choose diagnoses before the first code-list update brings the full list. The local code-list
// cache mirrors these tables at the next log-in.

#include <QString>

namespace quorvel {

namespace db {
class Database;
}

struct DiagnosisSampleResult {
    int groups = 0;
    int codes = 0;
};

class DiagnosisSample {
public:
    // data/codelists/mkb10-sample.tsv of the shipped data folder.
    static QString defaultPath();

    // Loads the sample into a database whose MKB_CODE is still empty, in one transaction; a database that has
    // codes already is left alone (nothing loaded). A missing or malformed file throws db::DbError (a client
    // error naming the file and line), and nothing is written.
    static DiagnosisSampleResult loadInto(db::Database& db, const QString& path = defaultPath());
};

}  // namespace quorvel
