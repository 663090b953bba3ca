/*
 * Reads a program-folder file whole as raw bytes and leaves decoding and the line limit to
 * text::splitLines.
 */
#include "shell/ControlFileReader.h"

#include <QFile>

#include "platform/core/Folders.h"
#include "platform/text/TextDecoding.h"

namespace quorvel {

QString ControlFileReader::path(const QString& fileName) { return Folders::join(Folders::programDir(), fileName); }

std::optional<QStringList> ControlFileReader::read(const QString& fileName, int maxLines)
{
    QFile in(path(fileName));
    // Opened without QIODevice::Text, so CR LF reaches splitLines unchanged.
    if (!in.open(QIODevice::ReadOnly)) return std::nullopt;
    return text::splitLines(in.readAll(), maxLines);
}

}  // namespace quorvel
