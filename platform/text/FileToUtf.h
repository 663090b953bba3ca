#pragma once
// The recoding hand-off of the fund's XML reports: a hand-off file names, on its only line, a report file that
// must end up in UTF-8. A file in Windows-1251 is recoded in place; a file that already is valid UTF-8 is left
// exactly as it is, so recoding twice never garbles the Cyrillic.

#include <QByteArray>
#include <QString>

namespace quorvel::text {

// True when the bytes are well-formed UTF-8 (plain ASCII included).
bool isValidUtf8(const QByteArray& bytes);

// Recodes the file at path from Windows-1251 to UTF-8 through a temporary file beside it and a rename, so the
// report is whole in one encoding or the other, never half recoded. Empty on success, else what failed.
QString recodeFileToUtf8(const QString& path);

// Reads the path from the first line of the hand-off file (UTF-8, or Windows-1251 when it is not valid UTF-8)
// and recodes that file. Empty on success, else what failed.
QString fileToUTFfile(const QString& handOffFile);

}  // namespace quorvel::text
