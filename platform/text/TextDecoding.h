#pragma once
// Text files from outside the program: the control files beside it (nastr.txt, DocName.txt ...), the code lists,
// price lists and drug lists a practice brings in. They come in Windows-1251 (the setup program, older
// workstations, the fund) or in UTF-8 (an editor here); lines end in CR LF, or in LF when a file was written on
// another system. This is the one place that decides which encoding a file is in and reads it so.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace quorvel::text {

// The encoding a text file is read in; Guess decides from the bytes (see decodeText).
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

// The file's text in the encoding given, or in the one its bytes show: UTF-8 when the bytes are UTF-8 (a leading
// byte-order mark dropped), or UTF-8 apart from stray bytes that are fewer than its UTF-8 sequences (a file saved
// here and damaged in a place: only the damaged lines read wrong); Windows-1251 otherwise. The lines with bytes the
// encoding cannot read are named, so that a list is never taken in with a line garbled.
DecodedText decodeText(const QByteArray& bytes, TextEncoding encoding = TextEncoding::Guess);
// The text as decodeText guesses it.
QString decode(const QByteArray& bytes);

// Splits a decoded text into lines (CR LF or LF), without their line ends; at most maxLines when it is not
// negative. A final line without a line end counts; an empty text has no lines.
QStringList splitText(const QString& content, int maxLines = -1);
// The same of a file's bytes, decoded as decode() does.
QStringList splitLines(const QByteArray& bytes, int maxLines = -1);

// "<file>, ред 12: байтове, които не са текст в кодиране UTF-8" (a few lines named, then how many more), for a file
// whose decoding named bad lines; empty when there are none.
QString badLinesText(const QString& fileName, const DecodedText& decoded);

}  // namespace quorvel::text
