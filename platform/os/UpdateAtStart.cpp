#include "platform/os/UpdateAtStart.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvel::os {

namespace {

// Tells the started copy what its starter found: "<outcome> <version>", read once and taken out of the environment,
// so that a program the started copy runs in turn does not take it for its own.
constexpr const char* kRecoveredVariable = "QUORVEL_UPDATE_RECOVERED";

QByteArray outcomeWord(UpdateRecovery::Outcome outcome)
{
    return outcome == UpdateRecovery::Outcome::Finished ? "finished" : "undone";
}

// What the copy that started this one had found, as that copy would have told it; None when it found nothing.
UpdateRecovery takeStartersRecovery()
{
    UpdateRecovery r;
    const QByteArray said = qgetenv(kRecoveredVariable);
    if (said.isNull()) return r;
    ::unsetenv(kRecoveredVariable);
    // Only the program's own words go into a message: a known outcome and a version made of plain characters.
    static const QRegularExpression shape(QStringLiteral("^(finished|undone) ([0-9A-Za-z._-]{0,32})$"));
    const QRegularExpressionMatch m = shape.match(QString::fromLatin1(said));
    if (!m.hasMatch()) return r;
    r.outcome = m.captured(1) == QLatin1String("finished") ? UpdateRecovery::Outcome::Finished
                                                           : UpdateRecovery::Outcome::RolledBack;
    r.version = m.captured(2);
    return r;
}

// Starts program in this process; returns only when that failed, with the system's reason.
QString restart(const QString& program, const CommandLine& commandLine, const UpdateRecovery& found)
{
    const QByteArray note = outcomeWord(found.outcome) + ' ' + found.version.toLatin1();
    ::setenv(kRecoveredVariable, note.constData(), 1);
    std::vector<QByteArray> arguments = commandLine.arguments();
    const QByteArray file = QFile::encodeName(program);
    if (arguments.empty()) arguments.push_back(file);
    std::vector<char*> argv;
    for (QByteArray& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::fflush(stdout);
    std::fflush(stderr);
    ::execv(file.constData(), argv.data());
    const int err = errno;
    ::unsetenv(kRecoveredVariable);
    return QString::fromLocal8Bit(std::strerror(err));
}

}  // namespace

CommandLine::CommandLine(int argc, char** argv)
{
    for (int i = 0; i < argc && argv[i]; ++i) arguments_.emplace_back(argv[i]);
}

bool runsReplacedFile(const QString& path)
{
    struct stat running {}, onDisk {};
    if (::stat("/proc/self/exe", &running) != 0 || ::stat(QFile::encodeName(path).constData(), &onDisk) != 0)
        return false;
    return running.st_dev != onDisk.st_dev || running.st_ino != onDisk.st_ino;
}

UpdateAtStart endUnfinishedUpdate(const QString& program, const CommandLine& commandLine, int waitMs)
{
    UpdateAtStart result;
    const UpdateRecovery starters = takeStartersRecovery();
    const QString folder = QFileInfo(program).absolutePath();
    result.recovery = recoverProgramUpdate(folder, false, waitMs);
    using Outcome = UpdateRecovery::Outcome;
    const Outcome outcome = result.recovery.outcome;
    if (outcome == Outcome::None && starters.outcome != Outcome::None) {
        // Started again by the copy that ended the update: this is the program now on the disk.
        result.recovery = starters;
        result.message = starters.message(folder) +
                         (starters.outcome == Outcome::Finished
                              ? QStringLiteral(" Програмата е стартирана отново: работите с новата версия.")
                              : QStringLiteral(" Програмата е стартирана отново: работите с версията отпреди "
                                               "актуализацията."));
        return result;
    }
    result.message = result.recovery.message(folder);
    if ((outcome == Outcome::Finished || outcome == Outcome::RolledBack) && runsReplacedFile(program)) {
        // A copy that was itself started again never starts another: the file changed under it once more.
        const QString why = starters.outcome == Outcome::None
                                ? restart(program, commandLine, result.recovery)
                                : QStringLiteral("файлът на програмата се смени отново");
        result.restartFailed = true;
        result.message += QStringLiteral(" Програмата, която работи в момента, не е тази от файла %1 и не можа да "
                                         "бъде стартирана отново (%2). Стартирайте програмата отново.")
                              .arg(QDir::toNativeSeparators(program), why);
    }
    return result;
}

}  // namespace quorvel::os
