#pragma once
// Reading of the small control files beside the program (nastr.txt, reserv.txt, DocName.txt ...): Windows-1251 text
// whose lines end in CR LF, or in LF when a file was written by hand on another system; a file that is UTF-8 (as an
// editor here writes it) is read as UTF-8. The encoding is decided by platform/text/TextDecoding, which reads the
// code lists a practice brings in the same way.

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
};

}  // namespace quorvel
