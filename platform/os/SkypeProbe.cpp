/*
 * Answers whether something on this desktop takes "skype:" links, by reading files only.
 * findClient() goes through the folders that applicationFolders() lists, has handlesScheme() read
 * each desktop entry, and turns to a search of the PATH only when no entry matches;
 * clientPresent() just tests that result for emptiness. Nothing is kept between calls, so each one
 * sees the environment and the files as they are then.
 */
#include "platform/os/SkypeProbe.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTextStream>

namespace quorvel::os {

namespace {

const QString kSchemeType = QStringLiteral("x-scheme-handler/skype");

// The application folders in the order the desktop searches them: the user's own first.
QStringList applicationFolders()
{
    QStringList bases;
    const QString home = qEnvironmentVariable("XDG_DATA_HOME");
    bases << (home.isEmpty() ? QDir::homePath() + QStringLiteral("/.local/share") : home);
    QString dirs = qEnvironmentVariable("XDG_DATA_DIRS");
    if (dirs.isEmpty()) dirs = QStringLiteral("/usr/local/share:/usr/share");
    bases << dirs.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    QStringList out;
    // With both variables unset or empty and the home /home/u, this gives
    // /home/u/.local/share/applications, /usr/local/share/applications and
    // /usr/share/applications.
    for (const QString& b : bases) out << QDir(b).filePath(QStringLiteral("applications"));
    return out;
}

// A desktop entry that declares the scheme in its MimeType line (its main group only; a hidden entry counts
// as removed).
bool handlesScheme(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) return false;
    QTextStream in(&f);
    bool mainGroup = false, declares = false;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            mainGroup = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (!mainGroup) continue;
        // Only the first '=' separates, so a value may hold more of them. A line such as
        // "#MimeType=x" gets the key "#MimeType" and matches neither name below.
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0) continue;
        const QString key = line.left(eq).trimmed(), value = line.mid(eq + 1).trimmed();
        // Returning here even after a match makes the order of the two lines irrelevant; this is
        // why a match is only noted in declares until the whole file is read.
        if (key == QLatin1String("Hidden") && value.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) return false;
        if (key == QLatin1String("MimeType"))
            for (const QString& type : value.split(QLatin1Char(';'), Qt::SkipEmptyParts))
                if (type.trimmed().compare(kSchemeType, Qt::CaseInsensitive) == 0) declares = true;
    }
    return declares;
}

}  // namespace

QString SkypeProbe::findClient()
{
    for (const QString& folder : applicationFolders()) {
        const QDir dir(folder);
        if (!dir.exists()) continue;
        for (const QString& name : dir.entryList({QStringLiteral("*.desktop")}, QDir::Files | QDir::Readable, QDir::Name)) {
            const QString path = dir.filePath(name);
            if (handlesScheme(path)) return path;
        }
    }
    for (const char* program : {"skypeforlinux", "skype"}) {
        const QString path = QStandardPaths::findExecutable(QString::fromLatin1(program));
        if (!path.isEmpty()) return path;
    }
    return {};
}

bool SkypeProbe::clientPresent() { return !findClient().isEmpty(); }

}  // namespace quorvel::os
