#include "platform/os/ProcessList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace quorvel::os {

namespace {

// Upper-cases a-z only, as the name test wants: other letters keep their case.
QString upperAscii(const QString& text)
{
    QString out = text;
    for (QChar& c : out)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z')) c = QChar(c.unicode() - 'a' + 'A');
    return out;
}

QString fileNamePart(const QString& path)
{
    const qsizetype slash = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return slash < 0 ? path : path.mid(slash + 1);
}

// The names a process is known by: the program of its command line and the target of its executable link.
QStringList namesOf(const QString& processDir)
{
    QStringList names;
    QFile cmdline(processDir + QStringLiteral("/cmdline"));
    if (cmdline.open(QIODevice::ReadOnly)) {
        const QByteArray all = cmdline.read(4096);
        const QByteArray first = all.left(all.indexOf('\0') < 0 ? all.size() : all.indexOf('\0'));
        if (!first.isEmpty()) names << QString::fromLocal8Bit(first);
    }
    const QString exe = QFileInfo(processDir + QStringLiteral("/exe")).symLinkTarget();
    if (!exe.isEmpty()) {
        // A program replaced on disk while it runs is shown with " (deleted)" after its path.
        QString path = exe;
        if (path.endsWith(QLatin1String(" (deleted)"))) path.chop(10);
        names << path;
    }
    if (names.isEmpty()) {
        // A kernel thread or a process that is ending: its short name alone.
        QFile comm(processDir + QStringLiteral("/comm"));
        if (comm.open(QIODevice::ReadOnly)) names << QString::fromLocal8Bit(comm.readAll()).trimmed();
    }
    return names;
}

}  // namespace

bool processNameMatches(const QString& executable, const QString& sought)
{
    if (sought.isEmpty() || executable.isEmpty()) return false;
    const QString wanted = upperAscii(sought);
    return upperAscii(fileNamePart(executable)) == wanted || upperAscii(executable) == wanted;
}

bool processExists(const QString& sought, const QString& procRoot)
{
    const QDir root(procRoot);
    for (const QString& entry : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool numeric = false;
        entry.toLongLong(&numeric);
        if (!numeric) continue;
        for (const QString& name : namesOf(root.filePath(entry)))
            if (processNameMatches(name, sought)) return true;
    }
    return false;
}

QString programOfProcess(qint64 pid, const QString& procRoot)
{
    if (pid <= 0) return {};
    const QStringList names = namesOf(QDir(procRoot).filePath(QString::number(pid)));
    // The executable's path is the surer of the two: a program may set its command line's first word to anything.
    return names.isEmpty() ? QString() : fileNamePart(names.last());
}

}  // namespace quorvel::os
