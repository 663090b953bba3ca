/*
 * Carries out the workstation setup one step per call: run() picks the step's method, which works
 * through the functions in seams_ and answers with a StepReport. The chain keeps no progress of
 * its own; the caller takes the order from steps() and stops after a FilesMissing. What the steps
 * share lies on disk: Firewall and Database read the server from nastr.txt through
 * practiceServer(), and Programs is the step that has nastr.txt made in a new practice.
 */
#include "setup/SetupChain.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHostAddress>
#include <QHostInfo>
#include <QNetworkInterface>

#include "patients/ControlFiles.h"
#include "platform/core/Settings.h"
#include "platform/db/FirebirdTool.h"
#include "platform/os/Firewall.h"
#include "platform/os/SkypeProbe.h"

#ifndef FIREBIRD_SYSTEM_ROOT
#define FIREBIRD_SYSTEM_ROOT "/usr/lib/x86_64-linux-gnu/firebird/3.0"
#endif

namespace quorvel::setup {

namespace {

// Rule names the firewall lists.
const QString kDatabasePortRule = QStringLiteral("FirebirdPort");
const QString kProgramRule = QStringLiteral("QuorvelReception");
const QString kDeskProgram = QStringLiteral("quorveldesk");
const QString kServiceProgram = QStringLiteral("quorvelsvc");

// Leaves missing empty and noSkype false, so a step that needs them sets them on the returned
// report.
StepReport report(SetupStep step, StepReport::Result result, const QString& text)
{
    StepReport r;
    r.step = step;
    r.result = result;
    r.text = text;
    return r;
}

}  // namespace

std::optional<db::ServerPath> practiceServer()
{
    const QStringList first = ControlFiles::lines(ControlFiles::File::Nastr, 1);
    if (first.isEmpty()) return std::nullopt;
    return db::serverPathOf(first.first().trimmed());
}

// Reads what follows the last slash: "server/3051" gives 3051. Text that is no number, or a number
// outside 1 to 65535, falls back without an error, so "server/70000" gives 3050.
int serverPort(const db::ServerPath& server)
{
    const qsizetype slash = server.host.lastIndexOf(QLatin1Char('/'));
    if (slash < 0) return kDefaultServerPort;
    bool ok = false;
    const int port = server.host.mid(slash + 1).toInt(&ok);
    return ok && port > 0 && port <= 65535 ? port : kDefaultServerPort;
}

// Cuts at the same last slash as serverPort(), so the two must change together. A host without a
// slash comes back whole.
QString serverHostName(const db::ServerPath& server)
{
    const qsizetype slash = server.host.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? server.host : server.host.left(slash);
}

bool isThisMachine(const QString& hostIn)
{
    QString host = hostIn.trimmed();
    // An IPv6 address may stand in brackets, which QHostAddress does not parse: "[::1]" becomes
    // "::1". The empty check comes after this, so "[]" is refused too.
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']'))) host = host.mid(1, host.size() - 2);
    if (host.isEmpty()) return false;
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return true;
    const QHostAddress address(host);
    if (!address.isNull()) {
        if (address.isLoopback()) return true;
        // The tolerant comparison lets an IPv4 address match its IPv6-mapped form. An address that
        // matches no interface ends here and is not tried as a name.
        for (const QHostAddress& mine : QNetworkInterface::allAddresses())
            if (mine.isEqual(address, QHostAddress::TolerantConversion)) return true;
        return false;
    }
    // A name: this computer's own, with or without its domain. No name service is asked.
    const QString own = QHostInfo::localHostName();
    // With an empty own name, a host such as ".local" would match, as its part before the first
    // dot is empty too.
    if (own.isEmpty()) return false;
    const QString shortName = host.section(QLatin1Char('.'), 0, 0);
    // With the own name "desk", the host "desk.practice" matches by its first part. The last
    // comparison serves an own name that itself holds a dot, where the first part alone would
    // differ.
    return host.compare(own, Qt::CaseInsensitive) == 0 || shortName.compare(own, Qt::CaseInsensitive) == 0 ||
           host.compare(own + QLatin1Char('.') + QHostInfo::localDomainName(), Qt::CaseInsensitive) == 0;
}

// The first candidate that is a regular, executable file wins, so a copy beside this program goes
// before the build folders. An empty result means that none was found.
QString locateProductProgram(const QString& name)
{
    const QDir here(QCoreApplication::applicationDirPath());
    // Installed, the programs lie together; in a build folder each lies in the folder of its part.
    for (const QString& candidate : {here.filePath(name), here.filePath(QStringLiteral("../app/") + name),
                                     here.filePath(QStringLiteral("../service/") + name)}) {
        const QFileInfo info(candidate);
        if (info.isFile() && info.isExecutable()) return QDir::cleanPath(info.absoluteFilePath());
    }
    return {};
}

SetupSeams SetupSeams::real(const std::function<QString()>& defaultPrinter)
{
    using os::Firewall;
    SetupSeams s;
    s.openPort = [](const QString& name, int port) {
        return Firewall::OpenFirewallPort(name, port, Firewall::Protocol::Tcp, Firewall::Scope::LocalSubnet, true);
    };
    s.authorizeProgram = [](const QString& image, const QString& name) {
        return Firewall::AuthorizeFirewallApp(image, name, Firewall::Scope::LocalSubnet, Firewall::IpVersion::Any, true);
    };
    s.locateProgram = &locateProductProgram;
    // Each entry names what is lacking together with its package, ready for the report and the
    // window's message. An empty list lets database() go on.
    s.missingDatabaseFiles = [] {
        QStringList missing;
        const QString engine = QStringLiteral(FIREBIRD_SYSTEM_ROOT "/plugins/libEngine12.so");
        if (!QFileInfo::exists(engine)) missing << engine + QStringLiteral(" (firebird3.0-server-core)");
        for (const char* tool : {"gbak", "gfix"})
            if (db::FirebirdTool::locate(QString::fromLatin1(tool)).isEmpty())
                missing << QString::fromLatin1(tool) + QStringLiteral(" (firebird3.0-utils)");
        return missing;
    };
    s.changeServerPassword = &setup::changeServerPassword;
    // The lambda keeps its own copy of defaultPrinter, since the seams may outlive the reference
    // passed in.
    s.prepareProgram = [defaultPrinter] { return prepareFirstUse(defaultPrinter); };
    s.skypePresent = &os::SkypeProbe::clientPresent;
    s.isThisMachine = &setup::isThisMachine;
    return s;
}

// The order matters: a missing engine ends the chain at Database, before Programs sets up
// databases that need it. In a new practice Firewall and Database run before nastr.txt exists, so
// they find no server.
QList<SetupStep> SetupChain::steps()
{
    return {SetupStep::Firewall, SetupStep::DateFormat, SetupStep::Database, SetupStep::Programs, SetupStep::Skype};
}

QString SetupChain::stepName(SetupStep step)
{
    switch (step) {
    case SetupStep::Firewall: return QStringLiteral("Защитна стена");
    case SetupStep::DateFormat: return QStringLiteral("Формат на датата");
    case SetupStep::Database: return QStringLiteral("База данни");
    case SetupStep::Programs: return QStringLiteral("Програми");
    case SetupStep::Skype: return QStringLiteral("Skype");
    }
    return {};
}

StepReport SetupChain::run(SetupStep step)
{
    switch (step) {
    case SetupStep::Firewall: return firewall();
    case SetupStep::DateFormat:
        // The programs write every date themselves as dd.MM.yyyy: the system's regional settings stay as they are.
        return report(step, StepReport::Result::Done,
                      QStringLiteral("не е нужна промяна: програмите записват датите във вида дд.ММ.гггг."));
    case SetupStep::Database: return database();
    case SetupStep::Programs: return programs();
    case SetupStep::Skype: return skype();
    }
    return {};
}

// A rule that cannot be written makes the whole step Failed, yet the other rule is still tried,
// and the text then lists the failures alone. With a server "localhost/3051" the port rule is for
// 3051; with a remote server or a local file no port is opened.
StepReport SetupChain::firewall()
{
    const SetupStep step = SetupStep::Firewall;
    QStringList done, failed;
    // The database port only on the computer that serves the practice's database, and for the local network only.
    if (const auto server = practiceServer(); server && seams_.isThisMachine(serverHostName(*server))) {
        const int port = serverPort(*server);
        if (seams_.openPort(kDatabasePortRule, port)) done << QStringLiteral("порт %1 на базата данни (локална мрежа)").arg(port);
        else failed << QStringLiteral("порт %1 на базата данни").arg(port);
    }
    const QString desk = seams_.locateProgram(kDeskProgram);
    if (desk.isEmpty()) failed << QStringLiteral("програмата %1 не е намерена").arg(kDeskProgram);
    else if (seams_.authorizeProgram(desk, kProgramRule)) done << QStringLiteral("програмата ") + desk + QStringLiteral(" (локална мрежа)");
    else failed << QStringLiteral("програмата ") + desk;
    if (!failed.isEmpty())
        return report(step, StepReport::Result::Failed, QStringLiteral("не са записани правилата за: ") + failed.join(QStringLiteral("; ")));
    // done cannot be empty here: without a failure, the desk program's rule has been added to it.
    return report(step, StepReport::Result::Done, QStringLiteral("разрешени: ") + done.join(QStringLiteral("; ")) + QLatin1Char('.'));
}

StepReport SetupChain::database()
{
    const SetupStep step = SetupStep::Database;
    const QStringList missing = seams_.missingDatabaseFiles();
    if (!missing.isEmpty()) {
        StepReport r = report(step, StepReport::Result::FilesMissing, QStringLiteral("липсват: ") + missing.join(QStringLiteral(", ")));
        r.missing = missing;
        return r;
    }
    const auto server = practiceServer();
    if (!server)
        return report(step, StepReport::Result::Done,
                      QStringLiteral("Firebird е намерен; базата данни е на този компютър (без сървър)."));

    // The user falls back to SYSDBA and is trimmed, while both passwords are taken exactly as set,
    // since a blank at either end would be part of the password.
    const QString user = Settings::text(QString::fromLatin1(Settings::DbUser), QStringLiteral("SYSDBA")).trimmed();
    const QString next = Settings::text(QString::fromLatin1(Settings::DbPassword));
    const QString current = Settings::text(QString::fromLatin1(kServerPasswordKey));
    // Uses server, so it may be called only after the check above. The report names the setting's
    // key and no value; with both passwords unset, DbPassword is the one reported.
    auto unset = [&](const char* key) {
        return report(step, StepReport::Result::Failed,
                      QStringLiteral("паролата на сървъра %1 не е сменена: настройката %2 не е зададена.")
                          .arg(server->host, QString::fromLatin1(key)));
    };
    if (next.isEmpty()) return unset(Settings::DbPassword);
    if (current.isEmpty()) return unset(kServerPasswordKey);
    // On a second run the server refuses the old password and takes the new one, which gives
    // AlreadySet, so repeating the setup still ends as Done.
    const ServerPasswordResult r = seams_.changeServerPassword(server->serviceManager(), user, current, next);
    switch (r.outcome) {
    case ServerPasswordResult::Outcome::Changed:
        return report(step, StepReport::Result::Done,
                      QStringLiteral("паролата на %1 на сървъра %2 е сменена.").arg(user, server->host));
    case ServerPasswordResult::Outcome::AlreadySet:
        return report(step, StepReport::Result::Done,
                      QStringLiteral("сървърът %1 вече приема паролата от настройките за %2.").arg(server->host, user));
    case ServerPasswordResult::Outcome::Failed: break;
    }
    return report(step, StepReport::Result::Failed,
                  QStringLiteral("паролата на сървъра %1 не е сменена: %2").arg(server->host, r.error));
}

// Both programs must be found before the practice folder is touched: if either is lacking,
// prepareProgram is not called and the chain ends.
StepReport SetupChain::programs()
{
    const SetupStep step = SetupStep::Programs;
    QStringList missing;
    for (const QString& p : {kDeskProgram, kServiceProgram})
        if (seams_.locateProgram(p).isEmpty()) missing << p;
    if (!missing.isEmpty()) {
        StepReport r = report(step, StepReport::Result::FilesMissing, QStringLiteral("липсват: ") + missing.join(QStringLiteral(", ")));
        r.missing = missing;
        return r;
    }
    const FirstUseResult r = seams_.prepareProgram();
    switch (r.outcome) {
    case FirstUseResult::Outcome::AlreadyPrepared:
        return report(step, StepReport::Result::Done, QStringLiteral("папката на практиката вече е подготвена и не е променена."));
    case FirstUseResult::Outcome::Prepared: return report(step, StepReport::Result::Done, r.message);
    case FirstUseResult::Outcome::Failed: break;
    }
    return report(step, StepReport::Result::Failed, r.message);
}

// A missing client is still Done, with noSkype raised, so it brings up the message without
// counting as a failed step.
StepReport SetupChain::skype()
{
    if (seams_.skypePresent()) return report(SetupStep::Skype, StepReport::Result::Done, QStringLiteral("намерен."));
    StepReport r = report(SetupStep::Skype, StepReport::Result::Done, QStringLiteral("не е намерен."));
    r.noSkype = true;
    return r;
}

}  // namespace quorvel::setup
