#include "patients/ControlFiles.h"

#include <QFile>
#include <QSaveFile>

#include "platform/core/Folders.h"
#include "platform/text/Cp1251.h"
#include "platform/text/TextDecoding.h"
#include "shell/ControlFileReader.h"

namespace quorvel {

namespace {

const QByteArray kCrLf("\r\n");

// A line never carries a line break of its own: it would split one entry into two and shift every later line.
QByteArray encodeLine(const QString& line)
{
    QString clean = line;
    clean.replace(QLatin1Char('\r'), QLatin1Char(' '));
    clean.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text::toCp1251(clean) + kCrLf;
}

bool writeBytes(const QString& path, const QByteArray& bytes)
{
    Folders::ensure(Folders::programDir());
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly)) return false;
    if (out.write(bytes) != bytes.size()) {
        out.cancelWriting();
        return false;
    }
    return out.commit();
}

}  // namespace

QString ControlFiles::fileName(File f)
{
    switch (f) {
    case File::Nastr: return QStringLiteral("nastr.txt");
    case File::DocName: return QStringLiteral("DocName.txt");
    case File::AnkNast: return QStringLiteral("AnkNast.txt");
    }
    return {};
}

QString ControlFiles::path(File f) { return ControlFileReader::path(fileName(f)); }

bool ControlFiles::exists(File f) { return QFile::exists(path(f)); }

QStringList ControlFiles::splitLines(const QByteArray& bytes, int maxLines)
{
    return text::splitLines(bytes, maxLines);
}

std::optional<QStringList> ControlFiles::read(File f, int maxLines)
{
    const auto bytes = snapshot(f);
    if (!bytes) return std::nullopt;
    return splitLines(*bytes, maxLines);
}

QStringList ControlFiles::lines(File f, int maxLines) { return read(f, maxLines).value_or(QStringList()); }

bool ControlFiles::write(File f, const QStringList& lines)
{
    QByteArray bytes;
    for (const QString& l : lines) bytes += encodeLine(l);
    return writeBytes(path(f), bytes);
}

bool ControlFiles::append(File f, const QString& line)
{
    const std::optional<QByteArray> old = snapshot(f);
    if (!old && exists(f)) return false;  // present but unreadable: never overwrite what could not be read
    QByteArray bytes = old.value_or(QByteArray());
    // A file written here in UTF-8 would turn into a mix of two encodings with a Windows-1251 line added:
    // its lines are written again, all in Windows-1251.
    if (!bytes.isEmpty() && text::decode(bytes) != text::fromCp1251(bytes)) {
        QStringList lines = splitLines(bytes);
        lines << line;
        return write(f, lines);
    }
    if (!bytes.isEmpty() && !bytes.endsWith('\n')) bytes += kCrLf;
    bytes += encodeLine(line);
    return writeBytes(path(f), bytes);
}

std::optional<QByteArray> ControlFiles::snapshot(File f)
{
    QFile in(path(f));
    if (!in.open(QIODevice::ReadOnly)) return std::nullopt;
    return in.readAll();
}

bool ControlFiles::restore(File f, const std::optional<QByteArray>& content)
{
    if (!content) return !exists(f) || QFile::remove(path(f));
    return writeBytes(path(f), *content);
}

}  // namespace quorvel
