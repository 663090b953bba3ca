#include "shell/ControlFileReader.h"

#include <QFile>

#include "platform/core/Folders.h"
#include "platform/text/Cp1251.h"

namespace quorvel {

QString ControlFileReader::path(const QString& fileName) { return Folders::join(Folders::programDir(), fileName); }

QStringList ControlFileReader::splitLines(const QByteArray& bytes, int maxLines)
{
    QStringList out;
    qsizetype start = 0;
    while (start < bytes.size() && (maxLines < 0 || out.size() < maxLines)) {
        qsizetype end = bytes.indexOf('\n', start);
        if (end < 0) end = bytes.size();
        QByteArray line = bytes.mid(start, end - start);
        if (line.endsWith('\r')) line.chop(1);
        out << text::fromCp1251(line);
        start = end + 1;
    }
    return out;
}

std::optional<QStringList> ControlFileReader::read(const QString& fileName, int maxLines)
{
    QFile in(path(fileName));
    if (!in.open(QIODevice::ReadOnly)) return std::nullopt;
    return splitLines(in.readAll(), maxLines);
}

}  // namespace quorvel
