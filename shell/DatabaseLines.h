#pragma once
// Which lines of nastr.txt name databases, read one way for every reader of the file: the log-in's doctor choice,
// the doctor switch, the code-list update and the group practice's specification. Line i names the main database
// of the doctor on line i of DocName.txt; a blank line names no database, and the first kMaxDatabaseLines lines that
// are not blank are the databases (the log-in offers no more doctors than that). The start (line 1 the default
// database, line 2 the second one) and the price update (line 2) read their lines by position, which lie within
// these.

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
    // The path of line i (from 1) by position, empty for a blank or missing line; the log-in's choice.
    QStringList byPosition() const;
};

// The database lines among the lines of the file.
DatabaseLines databaseLines(const QStringList& lines);
// The same of nastr.txt beside the program; std::nullopt when the file is missing or cannot be read.
std::optional<DatabaseLines> readDatabaseLines();

}  // namespace quorvel::nastr
