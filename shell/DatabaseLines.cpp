/*
 * Turns the lines of nastr.txt into numbered, trimmed database paths; reading the file and sorting
 * its lines are separate steps, so the sorting also works on lines already at hand.
 */
#include "shell/DatabaseLines.h"

#include "shell/ControlFileReader.h"

namespace quorvel::nastr {

QStringList DatabaseLines::paths() const
{
    QStringList out;
    for (const DatabaseLine& d : databases) out << d.path;
    return out;
}

DatabaseLines databaseLines(const QStringList& lines)
{
    DatabaseLines out;
    for (int i = 0; i < lines.size(); ++i) {
        const QString path = lines.at(i).trimmed();
        if (path.isEmpty()) continue;
        // Lines "", "a", "", "b" give {2, "a"} and {4, "b"}.
        if (int(out.databases.size()) < kMaxDatabaseLines) out.databases.push_back({i + 1, path});
        else ++out.beyond;
    }
    return out;
}

std::optional<DatabaseLines> readDatabaseLines()
{
    const std::optional<QStringList> lines = ControlFileReader::read(QStringLiteral("nastr.txt"));
    if (!lines) return std::nullopt;
    return databaseLines(*lines);
}

}  // namespace quorvel::nastr
