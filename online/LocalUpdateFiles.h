#pragma once
// A price list or the fund's drug list that the practice has as files (no update server within reach, or the
// fund's own download): the files the user chose are checked as a download is and put into Aktualiz, from where
// the importer takes them exactly as it takes a download. Each file must carry the name it is published under (the
// kind's three letters and the date, "MDD01032025.txt"), from which the importer reads the list's version; a
// signature of the maker lying beside a file ("<name>.sig") must hold, as a published one must for a download.

#include <QString>
#include <QStringList>

namespace quorvel::online {

struct LocalFiles {
    QStringList files;  // in Aktualiz, in the importer's order (the drug list: drugs, relation, restrictions)
    QString error;      // why nothing was taken; empty when the files are in place
};

// kind: 1 to 4 (one file) or 6 (the drug list's three files of one date).
LocalFiles takeLocalFiles(int kind, const QStringList& chosen, const QString& aktualizDir, const QString& publicKeyFile);

}  // namespace quorvel::online
