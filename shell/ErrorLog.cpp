/*
 * Both writers stamp their lines and pass them to appendLines, which makes the program folder if
 * needed and opens, extends and closes LANError.txt on each call. A caller never learns that an
 * entry was lost.
 */
#include "shell/ErrorLog.h"

#include <QFile>

#include "platform/core/Folders.h"
#include "platform/text/Cp1251.h"
#include "platform/text/Formats.h"

namespace quorvel {

namespace {

void appendLines(const QStringList& lines)
{
    Folders::ensure(Folders::programDir());
    QFile f(lanErrorPath());
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append)) return;  // a log that cannot be written is not fatal
    // The file is opened without text mode, so this CR LF goes out exactly as written.
    for (const QString& l : lines) f.write(text::toCp1251(l) + "\r\n");
}

QString stamp(const QDateTime& when) { return text::shortDate(when.date()) + "  " + text::longTime(when.time()); }

}  // namespace

QString lanErrorPath() { return Folders::join(Folders::programDir(), QStringLiteral("LANError.txt")); }

void appendLanErrorLine(const QDateTime& when) { appendLines({QStringLiteral("No connection to DB : ") + stamp(when)}); }

void appendErrorEntry(const QString& text, const QDateTime& when)
{
    appendLines({QStringLiteral(" "), text + QStringLiteral(" - ") + stamp(when), QStringLiteral(" ")});
}

}  // namespace quorvel
