#include "platform/db/FirebirdTool.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTimer>
#include <optional>
#include <set>
#include <unistd.h>
#include <vector>

#include "platform/db/CallWatch.h"
#include "platform/db/Environment.h"
#include "platform/db/ServerSockets.h"
#include "platform/os/TcpConnections.h"

namespace quorvel::db {

#ifndef FIREBIRD_SYSTEM_ROOT
#define FIREBIRD_SYSTEM_ROOT "/usr/lib/x86_64-linux-gnu/firebird/3.0"
#endif

namespace {
// How long a tool that was asked to end may take to let go of the database before it is killed.
constexpr int kStopGraceMs = 5000;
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
    // A tool that works through a server is watched as the program's own calls to it are, its connection asked about
    // by the tool's process id, and each line it prints a sign that it goes on: the watch closing it stops the tool.
    std::optional<detail::WatchedCall> watched;
    QStringList lines;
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
            if (watched) watched->heardFrom();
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
    QString unanswered;
    // The tool's own connections to the server, taken into this process as they are made: they carry the same
    // watch over their path as the program's own (keep-alive, a time-out on data the server does not acknowledge),
    // and what moves on them is read with the program's when the server is asked about the tool.
    std::vector<int> toolSockets;
    std::set<quint64> toolSocketNumbers;
    const auto takeToolSockets = [&] {
        if (!watched || process.processId() <= 0) return;
        const std::vector<int> taken = os::duplicateSocketsOf(qint64(process.processId()), toolSocketNumbers);
        std::vector<quint64> numbers;
        for (const int socket : taken) {
            os::watchPath(socket, detail::kKeepAliveIdleSeconds, detail::kUnacknowledgedMs);
            toolSockets.push_back(socket);
            numbers.push_back(os::socketInode(socket));
            toolSocketNumbers.insert(numbers.back());
        }
        if (!taken.empty()) watched->toolConnectionSeen(numbers);
    };
    QTimer poll;
    poll.setInterval(100);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        askCancel();
        takeToolSockets();
        if (timeoutMs > 0 && !timedOut && clock.elapsed() >= timeoutMs) {
            timedOut = true;
            stop();
        }
        if (!watched || !unanswered.isEmpty() || cancelled || timedOut || !watched->aborted()) return;
        QString reason = watched->abortReason();
        if (!reason.isEmpty()) reason[0] = reason[0].toUpper();
        unanswered = QStringLiteral("%1; %2 е спряна.").arg(reason, program_);
        // A tool that works through the server holds nothing of this computer's engine (no lock table to leave
        // locked), and one whose connection is dead would not hear a request to end: it is ended at once.
        if (process.state() != QProcess::NotRunning) process.kill();
    });

    clock.start();
    process.start();
    if (process.state() != QProcess::NotRunning || process.error() != QProcess::FailedToStart) {
        if (!serverDatabase.isEmpty()) watched.emplace(nullptr, nullptr, 0, serverDatabase, account_, detail::CallKind::Tool);
        poll.start();
        if (process.state() != QProcess::NotRunning) loop.exec();
        poll.stop();
        if (!process.waitForFinished(kStopGraceMs) && process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
    if (watched) watched->ended();
    watched.reset();
    for (const int socket : toolSockets) ::close(socket);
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
