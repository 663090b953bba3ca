#pragma once
// The control files beside the program that list the doctors' databases: nastr.txt (line i: doctor i's main
// database; line 1 the default one), DocName.txt (line i: doctor i's name) and AnkNast.txt (line 1: the
// documents database). They are Windows-1251 text; lines are written with CR LF and read with CR LF or LF.
// Every write replaces the whole file in one step, so a failed write leaves the old file as it was.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace quorvel {

class ControlFiles {
public:
    enum class File { Nastr, DocName, AnkNast };

    static QString fileName(File f);
    // The file's full path in the program folder.
    static QString path(File f);
    static bool exists(File f);

    // The file's lines from the top, without their line ends; at most maxLines when it is not negative.
    // std::nullopt when the file is missing or cannot be read. A final line without a line end counts.
    static std::optional<QStringList> read(File f, int maxLines = -1);
    // The same, with a missing file read as no lines.
    static QStringList lines(File f, int maxLines = -1);

    // Replaces the file with these lines, each ended by CR LF. False when the file could not be written.
    static bool write(File f, const QStringList& lines);
    // Adds one line at the end, after ending the last line when it had no line end. Creates the file when
    // missing. False when the file could not be written.
    static bool append(File f, const QString& line);

    // The file's bytes as they are, std::nullopt when missing; restore() puts such a snapshot back (a
    // snapshot of a missing file removes the file).
    static std::optional<QByteArray> snapshot(File f);
    static bool restore(File f, const std::optional<QByteArray>& content);

    // Splits Windows-1251 bytes into lines (CR LF or LF).
    static QStringList splitLines(const QByteArray& bytes, int maxLines = -1);
};

}  // namespace quorvel
