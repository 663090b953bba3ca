/*
 * Rewrites a file in place from Windows-1251 to UTF-8, either by its path or by a path read from
 * the first line of another file. Bytes that already form valid UTF-8 are left alone, so a second
 * run changes nothing. An empty result means success; otherwise it is the message to show.
 */
#include "platform/text/FileToUtf.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>

#include "platform/text/Cp1251.h"

namespace quorvel::text {

bool isValidUtf8(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode() is lazy: the conversion to QString does the work, and hasError() knows nothing
    // before it. Stateless makes a sequence cut off at the end an error too.
    const QString decoded = decoder.decode(bytes);
    Q_UNUSED(decoded);
    return !decoder.hasError();
}

QString recodeFileToUtf8(const QString& path)
{
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        return QStringLiteral("Файлът %1 не може да бъде отворен: %2").arg(QDir::toNativeSeparators(path), in.errorString());
    const QByteArray bytes = in.readAll();
    if (in.error() != QFileDevice::NoError)
        return QStringLiteral("Файлът %1 не може да бъде прочетен: %2").arg(QDir::toNativeSeparators(path), in.errorString());
    in.close();
    if (isValidUtf8(bytes)) return {};

    const QByteArray utf8 = fromCp1251(bytes).toUtf8();
    // QSaveFile writes beside the target and replaces it only in commit(), so a failed write
    // leaves the old contents.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return QStringLiteral("Файлът %1 не може да бъде презаписан: %2").arg(QDir::toNativeSeparators(path), out.errorString());
    if (out.write(utf8) != utf8.size() || !out.commit())
        return QStringLiteral("Грешка при запис на файла %1: %2").arg(QDir::toNativeSeparators(path), out.errorString());
    return {};
}

QString fileToUTFfile(const QString& handOffFile)
{
    QFile f(handOffFile);
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("Файлът %1 не може да бъде отворен: %2").arg(QDir::toNativeSeparators(handOffFile), f.errorString());
    QByteArray line = f.readLine();
    while (line.endsWith('\n') || line.endsWith('\r')) line.chop(1);
    // The path may itself be in either encoding.
    const QString path = isValidUtf8(line) ? QString::fromUtf8(line) : fromCp1251(line);
    if (path.isEmpty()) return QStringLiteral("Файлът %1 не съдържа път до отчет.").arg(QDir::toNativeSeparators(handOffFile));
    return recodeFileToUtf8(path);
}

}  // namespace quorvel::text
