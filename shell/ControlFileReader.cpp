#include "shell/ControlFileReader.h"

#include <QFile>
#include <QStringDecoder>

#include "platform/core/Folders.h"
#include "platform/text/Cp1251.h"

namespace quorvel {

QString ControlFileReader::path(const QString& fileName) { return Folders::join(Folders::programDir(), fileName); }

QString ControlFileReader::decode(const QByteArray& bytes)
{
    // A file written on this system is UTF-8 (with or without a byte-order mark); one from the setup program or
    // an older workstation is Windows-1251. Cyrillic in Windows-1251 is almost never valid UTF-8, so the whole
    // file decides.
    QByteArray body = bytes;
    if (body.startsWith("\xEF\xBB\xBF")) body.remove(0, 3);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString asUtf8 = utf8.decode(body);
    if (!utf8.hasError()) return asUtf8;
    return text::fromCp1251(bytes);
}

QStringList ControlFileReader::splitLines(const QByteArray& bytes, int maxLines)
{
    const QString content = decode(bytes);
    QStringList out;
    qsizetype start = 0;
    while (start < content.size() && (maxLines < 0 || out.size() < maxLines)) {
        qsizetype end = content.indexOf(QLatin1Char('\n'), start);
        if (end < 0) end = content.size();
        QString line = content.mid(start, end - start);
        if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
        out << line;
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
