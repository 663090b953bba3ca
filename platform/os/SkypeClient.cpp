/*
 * Finds, starts and calls through the desktop's Skype client, behind an interface whose current
 * implementation can be swapped. The desktop version resolves what SkypeProbe finds to a program,
 * looks for it among the running processes, and hands calls to the desktop as skype: links. The
 * recording version takes its place while it exists and notes requests instead of carrying them
 * out.
 */
#include "platform/os/SkypeClient.h"

#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTextStream>
#include <QUrl>

#include "platform/os/ProcessList.h"
#include "platform/os/SkypeProbe.h"

namespace quorvel::os {

namespace {

// Returns a reference to the pointer itself, so the recorder can assign through it to replace the
// client and later restore it.
SkypeClient*& current()
{
    static DesktopSkypeClient desktop;
    static SkypeClient* client = &desktop;
    return client;
}

// The program a desktop entry starts: the first word of its Exec line, found on the PATH.
QString programOf(const QString& found)
{
    if (!found.endsWith(QLatin1String(".desktop"))) return found;
    QFile f(found);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
    QTextStream in(&f);
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (!line.startsWith(QLatin1String("Exec="))) continue;
        // "Exec=/usr/bin/abc %U" gives "/usr/bin/abc", used as it is; "Exec=abc %U" gives "abc",
        // which is searched for on the PATH. The first Exec line settles the result.
        const QString first = line.mid(5).section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty).remove(QLatin1Char('"'));
        return QFileInfo(first).isAbsolute() ? first : QStandardPaths::findExecutable(first);
    }
    return {};
}

}  // namespace

SkypeClient& SkypeClient::instance() { return *current(); }

QString SkypeClient::callLink(const QString& contact)
{
    // '?', '&' and spaces are refused, so a contact cannot add to the link's query; "live:abc"
    // becomes "skype:live:abc?call". An empty result means the contact was refused.
    static const QRegularExpression name(QStringLiteral("^[A-Za-z0-9._,:@-]{1,128}$"));
    if (!name.match(contact).hasMatch()) return {};
    return QStringLiteral("skype:") + QString::fromLatin1(QUrl::toPercentEncoding(contact, "@:")) +
           QStringLiteral("?call");
}

bool DesktopSkypeClient::installed() { return SkypeProbe::clientPresent(); }

bool DesktopSkypeClient::isRunning()
{
    const QString program = programOf(SkypeProbe::findClient());
    if (!program.isEmpty() && processExists(QFileInfo(program).fileName())) return true;
    // Fallback names, for when the probe finds no program or the process runs under another name
    // than the program found.
    return processExists(QStringLiteral("skypeforlinux")) || processExists(QStringLiteral("skype"));
}

bool DesktopSkypeClient::start(bool minimised)
{
    Q_UNUSED(minimised)  // the Linux client has no switch for it; it starts in its tray when set up so
    if (isRunning()) return true;
    const QString program = programOf(SkypeProbe::findClient());
    if (program.isEmpty()) return false;
    return QProcess::startDetached(program, {});
}

bool DesktopSkypeClient::openCall(const QString& contact)
{
    const QString link = callLink(contact);
    return !link.isEmpty() && QDesktopServices::openUrl(QUrl(link));
}

RecordingSkypeClient::RecordingSkypeClient() : previous_(current()) { current() = this; }

RecordingSkypeClient::~RecordingSkypeClient() { current() = previous_; }

bool RecordingSkypeClient::start(bool minimised)
{
    calls << (minimised ? QStringLiteral("start minimised") : QStringLiteral("start"));
    if (startsRunning) running = true;
    return isInstalled;
}

bool RecordingSkypeClient::openCall(const QString& contact)
{
    // A refused contact is still recorded, as "call " with nothing after it, and the answer is
    // then false whatever callAccepted says.
    calls << QStringLiteral("call ") + callLink(contact);
    return callAccepted && !callLink(contact).isEmpty();
}

}  // namespace quorvel::os
