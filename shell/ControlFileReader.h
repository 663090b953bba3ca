#pragma once
// Reading of the small control files beside the program (nastr.txt, reserv.txt, DocName.txt ...): Windows-1251
// text whose lines end in CR LF, or in LF when a file was written by hand on another system.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace quorvel {

class ControlFileReader {
public:
    // The file's full path in the program folder.
    static QString path(const QString& fileName);

    // The file's lines from the top, without their line ends; at most maxLines when it is not negative.
    // std::nullopt when the file is missing or cannot be read. A final line without a line end counts; an
    // empty file has no lines.
    static std::optional<QStringList> read(const QString& fileName, int maxLines = -1);

    // Splits Windows-1251 bytes into lines (CR LF or LF).
    static QStringList splitLines(const QByteArray& bytes, int maxLines = -1);
};

}  // namespace quorvel
