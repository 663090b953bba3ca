#pragma once
// Which lines of nastr.txt name databases, read one way for every reader of the file: the log-in's doctor choice,
// the doctor switch and the users window (through shell/DoctorList.h, which pairs them with the names of
// DocName.txt), the code-list update, the price update's second database and the group practice's specification.
// A blank line names no database, and the first kMaxDatabaseLines lines that are not blank are the databases (the
// log-in offers no more doctors than that). The start takes the first of them as the default database, and the
// second as a doctor's second database: blank lines before them change nothing. A file without any ends the program.

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace quorvel::nastr {

inline constexpr int kMaxDatabaseLines = 40;

struct DatabaseLine {
    int line = 0;  // from 1
    QString path;  // trimmed
};

struct DatabaseLines {
    std::vector<DatabaseLine> databases;
    // Lines that are not blank after the kMaxDatabaseLines-th such line: no database of the program, named where a
    // run over the databases would otherwise pass them by without a word.
    int beyond = 0;

    // The paths in the file's order.
    QStringList paths() const;
};

// The database lines among the lines of the file.
DatabaseLines databaseLines(const QStringList& lines);
// The same of nastr.txt beside the program; std::nullopt when the file is missing or cannot be read.
std::optional<DatabaseLines> readDatabaseLines();

}  // namespace quorvel::nastr
