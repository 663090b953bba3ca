/*
 * Runs systemctl for the current user to stop, start and query service units, and turns its
 * one-word answers into ServiceState values. A ServiceManager call first checks the machine name,
 * then asks its backend whether the unit file exists, and only then passes on the stop or start.
 * The systemd backend goes through run(), which holds each systemctl process to a deadline. The
 * recording backend answers from its table instead and swaps itself into the shared manager for
 * its lifetime. Backends are held as plain pointers that the manager does not own, so one must
 * outlive its use there.
 */
#include "platform/os/ServiceManager.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QSysInfo>
#include <QThread>
#include <algorithm>

namespace quorvel::os {
namespace {

// The defaults describe a run that gave no answer: not finished, with an exit code that cannot
// pass for success.
struct RunResult {
    bool finished = false;  // ran to its end within the time left
    int exitCode = -1;
    QString output;
};

// The lower bound matters because QProcess takes -1 as "wait without limit"; an expired deadline
// gives 1 ms instead. The upper bound, 86,400,000 ms, keeps the cast within int.
int msecsLeft(const QDeadlineTimer& deadline)
{
    return int(std::clamp<qint64>(deadline.remainingTime(), 1, 24 * 3600 * 1000));
}

// Starting and finishing draw on the same deadline. A process that overruns is killed and given up
// to one more second to go, so a call can last slightly longer than its limit.
RunResult run(const QString& program, const QStringList& arguments, const QDeadlineTimer& deadline)
{
    RunResult result;
    if (program.isEmpty() || deadline.hasExpired()) return result;
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    process.start();
    if (!process.waitForStarted(msecsLeft(deadline))) {
        process.kill();
        process.waitForFinished(1000);
        return result;
    }
    if (!process.waitForFinished(msecsLeft(deadline))) {
        process.kill();
        process.waitForFinished(1000);
        return result;
    }
    // A crash counts as not finished, while a normal exit with a non-zero code counts as finished;
    // callers judge the code themselves.
    result.finished = process.exitStatus() == QProcess::NormalExit;
    result.exitCode = process.exitCode();
    // Trimming drops the line end systemctl prints, without which "active" would not match in
    // parseActiveState().
    result.output = QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
    return result;
}

ServiceState parseActiveState(const QString& text)
{
    // is-active prints one word per unit; its exit code is non-zero for every state but "active".
    if (text == u"inactive" || text == u"failed") return ServiceState::Stopped;
    if (text == u"active" || text == u"reloading") return ServiceState::Running;
    if (text == u"activating") return ServiceState::Starting;
    if (text == u"deactivating") return ServiceState::Stopping;
    return ServiceState::Unknown;
}

ServiceState queryState(const QString& program, const QString& name, const QDeadlineTimer& deadline)
{
    const RunResult r = run(program, {QStringLiteral("--user"), QStringLiteral("is-active"),
                                      name + QStringLiteral(".service")},
                            deadline);
    return r.finished ? parseActiveState(r.output) : ServiceState::Unknown;
}

ServiceBackend& systemdBackend()
{
    // Built on first use, so PATH is searched for systemctl once and the result kept.
    static SystemdUserBackend backend;
    return backend;
}

}  // namespace

QString systemdUserUnitDir()
{
    const QString overrideDir = qEnvironmentVariable("QUORVEL_SYSTEMD_USER_DIR");
    if (!overrideDir.isEmpty()) return overrideDir;
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
        .filePath(QStringLiteral("systemd/user"));
}

bool isValidServiceName(const QString& name)
{
    // The first character may not be '-' or '.', so "--now" is refused, and '/' is not accepted,
    // so a name cannot lead out of the unit folder.
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9:_@\\\\][A-Za-z0-9:_.@\\\\-]*$"));
    // systemd allows 255 characters for the whole unit name, suffix included.
    return name.size() + 8 <= 255 && pattern.match(name).hasMatch();
}

SystemdUserBackend::SystemdUserBackend(QString program, int timeLimitMs)
    : program_(std::move(program)), timeLimitMs_(timeLimitMs)
{
    if (program_.isEmpty()) program_ = QStandardPaths::findExecutable(QStringLiteral("systemctl"));
}

bool SystemdUserBackend::isInstalled(const QString& name)
{
    return isValidServiceName(name) &&
           QFileInfo::exists(QDir(systemdUserUnitDir()).filePath(name + QStringLiteral(".service")));
}

bool SystemdUserBackend::stop(const QString& name)
{
    if (!isValidServiceName(name)) return false;
    // One deadline covers the stop request and all the polling after it.
    const QDeadlineTimer deadline(timeLimitMs_);
    const RunResult stopped =
        run(program_, {QStringLiteral("--user"), QStringLiteral("stop"), name + QStringLiteral(".service")},
            deadline);
    // The exit code is not looked at; the state queried below decides the result.
    if (!stopped.finished) return false;
    // "stop" waits for the unit as a rule; a unit still shutting down is polled until it is stopped,
    // until it turns to any other state, or until the time is up.
    for (;;) {
        const ServiceState state = queryState(program_, name, deadline);
        if (state == ServiceState::Stopped) return true;
        if (state != ServiceState::Stopping || deadline.hasExpired()) return false;
        // Sleeps no longer than the time left. Once that is used up, run() refuses to start
        // another query, the state comes back as Unknown and the loop ends with false.
        QThread::msleep(std::min(250, msecsLeft(deadline)));
    }
}

bool SystemdUserBackend::start(const QString& name)
{
    if (!isValidServiceName(name)) return false;
    const RunResult started =
        run(program_, {QStringLiteral("--user"), QStringLiteral("start"), QStringLiteral("--no-block"),
                       name + QStringLiteral(".service")},
            QDeadlineTimer(timeLimitMs_));
    // With --no-block systemctl returns once the job is queued, so success says nothing about the
    // service having come up.
    return started.finished && started.exitCode == 0;
}

ServiceState SystemdUserBackend::state(const QString& name)
{
    if (!isValidServiceName(name)) return ServiceState::Unknown;
    return queryState(program_, name, QDeadlineTimer(timeLimitMs_));
}

// The earlier backend is saved before this one replaces it. Nested recorders must therefore be
// destroyed in reverse order, or a pointer to a destroyed one is put back.
RecordingServiceBackend::RecordingServiceBackend() : previous_(ServiceManager::instance().backend())
{
    ServiceManager::instance().setBackend(this);
}

RecordingServiceBackend::~RecordingServiceBackend() { ServiceManager::instance().setBackend(previous_); }

bool RecordingServiceBackend::isInstalled(const QString& name)
{
    calls << QStringLiteral("isInstalled ") + name;
    return states.contains(name);
}

bool RecordingServiceBackend::stop(const QString& name)
{
    // Recorded before the checks, so refused requests show up in calls too.
    calls << QStringLiteral("stop ") + name;
    if (!states.contains(name) || refuseStop.contains(name)) return false;
    states[name] = ServiceState::Stopped;
    return true;
}

bool RecordingServiceBackend::start(const QString& name)
{
    calls << QStringLiteral("start ") + name;
    if (!states.contains(name)) return false;
    states[name] = ServiceState::Running;
    return true;
}

ServiceState RecordingServiceBackend::state(const QString& name)
{
    calls << QStringLiteral("state ") + name;
    return states.value(name, ServiceState::Unknown);
}

ServiceManager::ServiceManager(ServiceBackend* backend) : backend_(backend ? backend : &systemdBackend()) {}

ServiceManager& ServiceManager::instance()
{
    static ServiceManager manager;
    return manager;
}

void ServiceManager::setBackend(ServiceBackend* backend) { backend_ = backend ? backend : &systemdBackend(); }

bool ServiceManager::isThisMachine(const QString& machine)
{
    return machine.isEmpty() || machine.compare(QSysInfo::machineHostName(), Qt::CaseInsensitive) == 0;
}

bool ServiceManager::stopService(const QString& machine, const QString& name)
{
    if (!isThisMachine(machine)) return false;
    // Asked first so that a missing unit costs no systemctl run; a recorder logs "isInstalled x"
    // and then "stop x".
    if (!backend_->isInstalled(name)) return false;
    return backend_->stop(name);
}

bool ServiceManager::startService(const QString& machine, const QString& name)
{
    if (!isThisMachine(machine)) return false;
    if (!backend_->isInstalled(name)) return false;
    return backend_->start(name);
}

}  // namespace quorvel::os
