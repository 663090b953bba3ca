// The program, workstation and run behind an attachment, as a server is told (platform/db/ProcessMark.h).
#include "platform/db/ProcessMark.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUuid>
#include <mutex>
#include <unistd.h>

#include "platform/core/Settings.h"

namespace quorvel::db {

namespace {

// The settings key of the workstation's own mark, and the one of the marks of a program's runs (its name follows).
constexpr const char* kWorkstationKey = "Database/WorkstationMark";
constexpr const char* kRunsKey = "Database/Runs/";
// How many runs of a program the settings keep: a server lets an attachment whose network fell silent go after about
// two hours, and a program is not started that often meanwhile.
constexpr int kRunsKept = 32;

// Only letters, digits and a few signs: the mark travels in the attachment's parameters and is compared as text.
QString plain(QString text, int most)
{
    static const QRegularExpression other(QStringLiteral("[^A-Za-z0-9._-]"));
    return text.remove(other).left(most);
}

// The computer's identity (the system's machine id), shortened; empty where it cannot be read.
QString machinePart()
{
    for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
        QFile f(QString::fromLatin1(path));
        if (!f.open(QIODevice::ReadOnly)) continue;
        const QByteArray id = f.readAll().trimmed();
        if (!id.isEmpty()) return QString::fromLatin1(QCryptographicHash::hash(id, QCryptographicHash::Sha256).toHex().left(12));
    }
    return {};
}

QString newSettingsPart() { return QUuid::createUuid().toString(QUuid::Id128).left(16); }

// The mark kept in the user's settings, made at its first need. One that cannot be kept (settings that cannot be
// written) is this run's alone: nothing of an earlier run is then taken for this workstation's.
QString settingsPart()
{
    QString mark = plain(Settings::text(QString::fromLatin1(kWorkstationKey)), 32);
    if (mark.isEmpty()) {
        mark = newSettingsPart();
        Settings::setValue(QString::fromLatin1(kWorkstationKey), mark);
    }
    return mark;
}

struct Marks {
    std::mutex lock;
    bool made = false;
    bool claimed = false;
    QString program;      // "<program>"
    QString machine;      // the computer's part ("" where it has none)
    QString runId;        // this run's part
    QString workstation;  // "<program> <workstation>/"
    QString run;          // with the run's own part
    QStringList told;     // every mark this run has had
    QStringList earlier;  // the marks of the program's earlier runs the settings keep
};

Marks& marks()
{
    static Marks m;
    return m;
}

QString runsKey(const Marks& m) { return QString::fromLatin1(kRunsKey) + m.program; }

// Makes the marks at their first need; with the lock held.
void make(Marks& m)
{
    if (m.made) return;
    m.made = true;
    m.program = plain(QCoreApplication::instance() ? QFileInfo(QCoreApplication::applicationFilePath()).fileName()
                                                   : QStringLiteral("quorvel"),
                      40);
    m.machine = machinePart();
    m.runId = QUuid::createUuid().toString(QUuid::Id128).left(16);
    const QString part = settingsPart();
    m.workstation = m.program + QLatin1Char(' ') + (m.machine.isEmpty() ? QString() : m.machine + QLatin1Char('.')) +
                    part + QLatin1Char('/');
    m.run = m.workstation + m.runId;
    m.told << m.run;
}

// Notes the run's current mark among the program's runs in the settings; with the lock held, once claimed.
void keepRun(Marks& m)
{
    QStringList runs = Settings::value(runsKey(m)).toStringList();
    runs.removeAll(m.run);
    runs << m.run;
    while (runs.size() > kRunsKept) runs.removeFirst();
    Settings::setValue(runsKey(m), runs);
}

}  // namespace

void claimEarlierRuns()
{
    Marks& m = marks();
    const std::lock_guard<std::mutex> hold(m.lock);
    make(m);
    if (m.claimed) return;
    m.claimed = true;
    for (const QString& mark : Settings::value(runsKey(m)).toStringList())
        if (!m.told.contains(mark)) m.earlier << mark;
    keepRun(m);
}

namespace detail {

QString runMark()
{
    Marks& m = marks();
    const std::lock_guard<std::mutex> hold(m.lock);
    make(m);
    return m.run;
}

bool isThisRunsMark(const QString& mark)
{
    Marks& m = marks();
    const std::lock_guard<std::mutex> hold(m.lock);
    make(m);
    return m.told.contains(mark);
}

QString programMark()
{
    Marks& m = marks();
    const std::lock_guard<std::mutex> hold(m.lock);
    make(m);
    return m.program + QLatin1Char(' ');
}

bool earlierRunsClaimed()
{
    Marks& m = marks();
    const std::lock_guard<std::mutex> hold(m.lock);
    return m.claimed;
}

QStringList earlierRunMarks()
{
    Marks& m = marks();
    const std::lock_guard<std::mutex> hold(m.lock);
    return m.claimed ? m.earlier : QStringList();
}

void renewWorkstationMark()
{
    Marks& m = marks();
    const std::lock_guard<std::mutex> hold(m.lock);
    make(m);
    const QString part = newSettingsPart();
    Settings::setValue(QString::fromLatin1(kWorkstationKey), part);
    m.workstation = m.program + QLatin1Char(' ') + (m.machine.isEmpty() ? QString() : m.machine + QLatin1Char('.')) +
                    part + QLatin1Char('/');
    m.run = m.workstation + m.runId;
    m.told << m.run;
    if (m.claimed) keepRun(m);
    qInfo("The workstation's mark is in use by another computer's attachment; this workstation's is now %s",
          qPrintable(m.workstation));
}

namespace {
// The address part of what the server shows as an attachment's remote address ("192.0.2.10/50123": the port after
// the slash is that connection's own).
QString hostOf(const QString& address)
{
    const qsizetype slash = address.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? address : address.left(slash);
}
}  // namespace

LeftAttachments leftByEarlierRuns(const std::vector<SeenAttachment>& seen, const QString& ownAddress,
                                  const QStringList& earlier,
                                  const std::function<bool(qint64 pid, const QString& mark)>& runsHere)
{
    const QString run = runMark();
    const QString workstation = run.left(run.lastIndexOf(QLatin1Char('/')) + 1);
    LeftAttachments found;
    for (const SeenAttachment& a : seen) {
        if (isThisRunsMark(a.mark)) continue;
        const bool left = earlier.contains(a.mark) && !hostOf(ownAddress).isEmpty() &&
                          hostOf(a.address) == hostOf(ownAddress) && !runsHere(a.pid, a.mark);
        if (left) found.remove.push_back(a.id);
        else if (a.mark.startsWith(workstation) || earlier.contains(a.mark)) found.workstationInUse = true;
    }
    return found;
}

bool programRunsHere(qint64 pid, const QString& mark)
{
    if (pid <= 0 || pid == qint64(::getpid())) return false;
    // The program the process runs, as the system names its file: the mark's first word is the name of the
    // program that made it.
    const QString exe = QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget();
    if (exe.isEmpty()) {
        // A process of another user of this computer, whose file cannot be read: it runs, and it may be the mark's.
        return QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid));
    }
    const QString program = mark.section(QLatin1Char(' '), 0, 0);
    return plain(QFileInfo(exe.endsWith(QLatin1String(" (deleted)")) ? exe.chopped(10) : exe).fileName(), 40) ==
           program;
}

}  // namespace detail

}  // namespace quorvel::db
