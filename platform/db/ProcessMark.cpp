// The program, workstation and run behind an attachment, as a server is told (platform/db/ProcessMark.h).
#include "platform/db/ProcessMark.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUuid>
#include <atomic>
#include <mutex>

#include "platform/core/Settings.h"

namespace quorvel::db {

namespace {

// The settings key of the workstation's own mark.
constexpr const char* kWorkstationKey = "Database/WorkstationMark";

std::atomic<bool> g_claimed{false};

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

// The mark kept in the user's settings, made at its first need. One that cannot be kept (settings that cannot be
// written) is this run's alone: nothing of an earlier run is then taken for this workstation's.
QString settingsPart()
{
    QString mark = plain(Settings::text(QString::fromLatin1(kWorkstationKey)), 32);
    if (mark.isEmpty()) {
        mark = QUuid::createUuid().toString(QUuid::Id128).left(16);
        Settings::setValue(QString::fromLatin1(kWorkstationKey), mark);
    }
    return mark;
}

struct Marks {
    QString workstation;  // "<program> <workstation>/"
    QString run;          // with the run's own part
};

const Marks& marks()
{
    static const Marks m = [] {
        const QString program = plain(QCoreApplication::instance()
                                          ? QFileInfo(QCoreApplication::applicationFilePath()).fileName()
                                          : QStringLiteral("quorvel"),
                                      40);
        const QString machine = machinePart();
        Marks made;
        made.workstation = program + QLatin1Char(' ') + (machine.isEmpty() ? QString() : machine + QLatin1Char('.')) +
                           settingsPart() + QLatin1Char('/');
        made.run = made.workstation + QUuid::createUuid().toString(QUuid::Id128).left(16);
        return made;
    }();
    return m;
}

}  // namespace

void claimEarlierRuns() { g_claimed = true; }

namespace detail {

QString runMark() { return marks().run; }

QString claimedRunsMark() { return g_claimed ? marks().workstation : QString(); }

}  // namespace detail

}  // namespace quorvel::db
