#pragma once
// Reading of the small control files beside the program (nastr.txt, reserv.txt, DocName.txt ...) and of the lists a
// practice brings in from its own files: Windows-1251 text whose lines end in CR LF, or in LF when a file was written
// by hand on another system; a file that is UTF-8 (as an editor here writes it) is read as UTF-8.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace quorvel {

// The encoding a text file is read in; Guess decides from the bytes (see ControlFileReader::decodeText).
enum class TextEncoding { Guess, Utf8, Cp1251 };

// "UTF-8" or "Windows-1251", as the windows name an encoding.
QString encodingName(TextEncoding encoding);

// A file's text as decoded, the encoding used (never Guess) and the lines, counted from 1, whose bytes are not text
// in that encoding (replaced in text by U+FFFD in UTF-8).
struct DecodedText {
    QString text;
    TextEncoding encoding = TextEncoding::Utf8;
    QList<int> badLines;
};

class ControlFileReader {
public:
    // The file's full path in the program folder.
    static QString path(const QString& fileName);

    // The file's lines from the top, without their line ends; at most maxLines when it is not negative.
    // std::nullopt when the file is missing or cannot be read. A final line without a line end counts; an
    // empty file has no lines.
    static std::optional<QStringList> read(const QString& fileName, int maxLines = -1);

    // The file's text in the encoding given, or in the one its bytes show: UTF-8 when the bytes are UTF-8 (a
    // leading byte-order mark dropped), or UTF-8 apart from a few stray bytes (a file saved here and damaged in one
    // place); Windows-1251 otherwise. The lines with bytes the encoding cannot read are named, so that a list is
    // never taken in with a line garbled.
    static DecodedText decodeText(const QByteArray& bytes, TextEncoding encoding = TextEncoding::Guess);
    // The text as decodeText guesses it.
    static QString decode(const QByteArray& bytes);

    // Splits the file's bytes into lines (CR LF or LF), decoded as decode() does.
    static QStringList splitLines(const QByteArray& bytes, int maxLines = -1);
    // Splits a decoded text into lines as splitLines does.
    static QStringList splitText(const QString& content, int maxLines = -1);

    // "<file>: ред 12 не е текст в кодиране UTF-8" (a few lines named, then how many more), for a file whose
    // decoding named bad lines; empty when there are none.
    static QString badLinesText(const QString& fileName, const DecodedText& decoded);
};

}  // namespace quorvel
