#include "platform/db/FirebirdTool.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTimer>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/db/CallWatch.h"
#include "platform/db/Environment.h"
#include "platform/db/ClientApi.h"
#include "platform/db/ServerSockets.h"

namespace quorvel::db {

#ifndef FIREBIRD_SYSTEM_ROOT
#define FIREBIRD_SYSTEM_ROOT "/usr/lib/x86_64-linux-gnu/firebird/3.0"
#endif

namespace {
// How long a tool that was asked to end may take to let go of the database before it is killed.
constexpr int kStopGraceMs = 5000;

// What the server said when the watch asked it during a tool's silence; written by the probe's own thread.
struct ToolProbe {
    std::mutex lock;
    std::atomic<bool> attached{false};  // the server attached the fresh connection
    bool done = false;
    bool answered = false;
    QElapsedTimer started;
    // The question's sockets: shut down when the watch goes on without its answer, so that its thread ends.
    std::shared_ptr<detail::AttemptSockets> sockets = std::make_shared<detail::AttemptSockets>();
};
}  // namespace

FirebirdTool::FirebirdTool(const QString& program, const QStringList& arguments, const ConnectOptions& account)
    : program_(program), arguments_(arguments), account_(account)
{
}

QString FirebirdTool::locate(const QString& program)
{
    QString path = QStandardPaths::findExecutable(program);
    if (path.isEmpty())
        path = QStandardPaths::findExecutable(program, {QStringLiteral(FIREBIRD_SYSTEM_ROOT "/bin"),
                                                        QStringLiteral("/opt/firebird/bin")});
    return path;
}

ToolResult FirebirdTool::run()
{
    ToolResult result;
    const QString path = locate(program_);
    if (path.isEmpty()) {
        result.error = QStringLiteral("Програмата %1 на Firebird не е инсталирана.").arg(program_);
        return result;
    }

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The tool opens database files with the same engine set-up as the program (Classic mode, shared files).
    env.insert(QStringLiteral("FIREBIRD"), Environment::instance().root());
    env.remove(QStringLiteral("ISC_USER"));
    env.remove(QStringLiteral("ISC_PASSWORD"));
    if (!account_.user.isEmpty()) env.insert(QStringLiteral("ISC_USER"), account_.user);
    if (!account_.password.isEmpty()) env.insert(QStringLiteral("ISC_PASSWORD"), account_.password);

    QProcess process;
    process.setProgram(path);
    process.setArguments(arguments_);
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setStandardInputFile(QProcess::nullDevice());

    QEventLoop loop;
    QStringList lines;
    QElapsedTimer quiet;  // since the tool last printed a line
    quiet.start();
    QByteArray pending;
    bool cancelled = false;
    bool timedOut = false;
    // A tool is asked to end first: killed outright while it holds the engine's shared lock table, it would leave
    // that table locked, and every later attach on this machine would wait for it for ever. Only a tool that
    // does not end within the grace period is killed.
    QTimer killLater;
    killLater.setSingleShot(true);
    killLater.setInterval(kStopGraceMs);
    QObject::connect(&killLater, &QTimer::timeout, &loop, [&] {
        if (process.state() != QProcess::NotRunning) process.kill();
    });
    auto stop = [&] {
        if (process.state() == QProcess::NotRunning || killLater.isActive()) return;
        process.terminate();
        killLater.start();
    };
    auto askCancel = [&] {
        if (!cancelled && cancelRequested && cancelRequested()) {
            cancelled = true;
            stop();
        }
    };
    auto takeLines = [&](bool all) {
        pending += process.readAll();
        qsizetype end;
        while ((end = pending.indexOf('\n')) >= 0 || (all && !pending.isEmpty())) {
            if (end < 0) end = pending.size();
            const QString line = QString::fromLocal8Bit(pending.left(end)).trimmed();
            pending.remove(0, end + 1);
            if (line.isEmpty()) continue;
            lines << line;
            if (lines.size() > 40) lines.removeFirst();
            quiet.restart();
            if (onLine) onLine(line);
            askCancel();
        }
    };
    QObject::connect(&process, &QProcess::readyRead, &loop, [&] { takeLines(false); });
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&process, &QProcess::errorOccurred, &loop, [&](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart) loop.quit();
    });
    QElapsedTimer clock;
    // The watch over a tool that works through a server: the question to the server after its silence.
    std::shared_ptr<ToolProbe> probe;
    QString unanswered;
    QTimer poll;
    poll.setInterval(100);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        askCancel();
        if (timeoutMs > 0 && !timedOut && clock.elapsed() >= timeoutMs) {
            timedOut = true;
            stop();
        }
        if (serverDatabase.isEmpty() || !unanswered.isEmpty() || cancelled || timedOut) return;
        const CallWatchTimes times = callWatchTimes();
        if (!probe) {
            if (quiet.elapsed() < times.silentMs) return;
            probe = std::make_shared<ToolProbe>();
            detail::shutDownServerSocketsAtExit();
            std::thread([probe, path = serverDatabase, account = account_, seconds = times.probeSeconds] {
                const detail::CountedServerThread counted;
                const detail::AttemptScope sockets(probe->sockets);
                const detail::ServerAnswer answer = detail::askServer(path, account, seconds, {}, probe->attached);
                const std::lock_guard<std::mutex> hold(probe->lock);
                probe->done = true;
                probe->answered = answer != detail::ServerAnswer::None;
            }).detach();
            probe->started.start();
            return;
        }
        bool done = false, answered = false;
        {
            const std::lock_guard<std::mutex> hold(probe->lock);
            done = probe->done;
            answered = probe->answered;
        }
        // A server that attached the fresh connection answers, however long its goodbye takes.
        answered = answered || probe->attached;
        const bool late = probe->started.elapsed() > times.probeSeconds * 1000 + 1000;
        if (!done && !late && !probe->attached) return;
        if (!done) probe->sockets->shutDown();
        probe.reset();
        if (answered) {
            quiet.restart();  // a server busy with a large table: more time
            return;
        }
        unanswered = QStringLiteral("Сървърът на базата данни не отговори %1 s (мрежата не пропуска данни); %2 е "
                                    "спряна.")
                         .arg((quiet.elapsed() + 500) / 1000)
                         .arg(program_);
        stop();
    });

    clock.start();
    process.start();
    if (process.state() != QProcess::NotRunning || process.error() != QProcess::FailedToStart) {
        poll.start();
        if (process.state() != QProcess::NotRunning) loop.exec();
        poll.stop();
        if (!process.waitForFinished(kStopGraceMs) && process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
    takeLines(true);
    // A request to stop that came while the tool was finishing still counts: the caller no longer wants it.
    askCancel();

    if (process.error() == QProcess::FailedToStart) {
        result.error = QStringLiteral("%1 не може да бъде стартирана: %2").arg(program_, process.errorString());
        return result;
    }
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    if (!unanswered.isEmpty()) {
        result.outcome = ToolResult::Outcome::Failed;
        result.error = unanswered;
    } else if (cancelled) {
        result.outcome = ToolResult::Outcome::Cancelled;
    } else if (timedOut) {
        result.outcome = ToolResult::Outcome::TimedOut;
        result.error = QStringLiteral("%1 не завърши за %2 секунди.").arg(program_).arg(timeoutMs / 1000);
    } else if (result.exitCode == 0) {
        result.outcome = ToolResult::Outcome::Ok;
    } else {
        QStringList errors;
        for (const QString& l : lines)
            if (l.contains(QLatin1String("ERROR"), Qt::CaseInsensitive)) errors << l;
        result.error = (errors.isEmpty() ? lines.mid(qMax<qsizetype>(0, lines.size() - 5)) : errors).join(QLatin1Char('\n'));
        if (result.error.isEmpty()) result.error = QStringLiteral("%1 завърши с код %2.").arg(program_).arg(result.exitCode);
    }
    return result;
}

}  // namespace quorvel::db
