/*
 * Reads the procedure catalogue as plain rows and interprets them one at a time. load() only
 * splits the text, leaving headings and blank rows in place; parse() then takes a single row, uses
 * isBlank() and isHeading() to pass over those, and cuts the rest into code, name and kind.
 * Nothing is kept between calls.
 */
#include "patients/ProcedureCatalogue.h"

#include <QFile>

#include "platform/core/Folders.h"

namespace quorvel {

namespace {

const QString kEightBlanks(8, QLatin1Char(' '));

}  // namespace

QString ProcedureCatalogue::defaultPath()
{
    return Folders::join(Folders::join(Folders::shippedDataDir(), QStringLiteral("codelists")),
                         QStringLiteral("procedure-catalogue.txt"));
}

QStringList ProcedureCatalogue::load(const QString& path, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error) *error = QStringLiteral("Липсва файлът ") + path;
        return {};
    }
    QStringList rows = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    // The file's last line ends with a line break like every other: the empty text after it is no row.
    if (!rows.isEmpty() && rows.last().isEmpty()) rows.removeLast();
    // Only the carriage return of a Windows line break goes; blanks stay.
    for (QString& row : rows)
        if (row.endsWith(QLatin1Char('\r'))) row.chop(1);
    return rows;
}

bool ProcedureCatalogue::isBlank(const QString& row) { return row.trimmed().isEmpty(); }

bool ProcedureCatalogue::isHeading(const QString& row)
{
    return !isBlank(row) && row.startsWith(kEightBlanks);
}

std::optional<CatalogueEntry> ProcedureCatalogue::parse(const QString& row)
{
    if (isBlank(row) || isHeading(row)) return std::nullopt;

    CatalogueEntry entry;
    int pos = row.indexOf(QLatin1Char(' '));
    // A row with a code alone gives an entry with an empty name.
    if (pos < 0) pos = row.size();
    entry.code = row.left(pos);
    if (entry.code.isEmpty()) return std::nullopt;  // a row that starts with a blank names no code
    while (pos < row.size() && row.at(pos) == QLatin1Char(' ')) ++pos;
    const int end = row.indexOf(kEightBlanks, pos);
    // With a name of three letters at position 4 the run starts at 7, so four characters are
    // taken: the name and one blank.
    entry.name = end < 0 ? row.mid(pos) : row.mid(pos, end - pos + 1);

    if (row.contains(QStringLiteral("ХИР_ОРТ")))
        entry.kind = ProcedureKind::SurgeryPackage;
    else if (row.contains(QStringLiteral("ВСД")))
        entry.kind = ProcedureKind::HighlySpecialised;
    return entry;
}

}  // namespace quorvel
